#pragma once

#include "batchviewmodel.h"
#include "protectservice.h"

#include <functional>

// State of the protect screen: PDFs are encrypted one by one, anything else (or everything, when
// forced) goes into one password-protected ZIP archive. The password lives only in memory. The
// work runs on a worker thread.
class ProtectViewModel : public BatchViewModel
{
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("Made by ToolFactory")
    Q_PROPERTY(QString password READ password WRITE setPassword NOTIFY passwordChanged)
    Q_PROPERTY(QString passwordConfirm READ passwordConfirm WRITE setPasswordConfirm NOTIFY passwordChanged)
    Q_PROPERTY(bool forceZip READ forceZip WRITE setForceZip NOTIFY forceZipChanged)
    Q_PROPERTY(bool passwordMismatch READ passwordMismatch NOTIFY passwordChanged)
    Q_PROPERTY(bool willUsePDFEncryption READ willUsePDFEncryption NOTIFY modeChanged)
    Q_PROPERTY(bool allFilesArePdf READ allFilesArePdf NOTIFY filesChanged)
    Q_PROPERTY(bool hasDefaultPassword READ hasDefaultPassword CONSTANT)

public:
    using Record = ProtectService::Record;
    // The two jobs (ProtectService's); blocking, on a worker thread.
    struct Services
    {
        std::function<Record(const QString &path, const QString &folder, const QString &password,
                             Signatures::SignedInput signedInput)>
            encryptPdf;
        std::function<Record(const QStringList &files, const QString &folder, const QString &password)>
            createEncryptedZip;
    };

    // With ProtectService's jobs.
    explicit ProtectViewModel(QObject *parent = nullptr);
    ProtectViewModel(Services services, QObject *parent);

    QString password() const { return m_password; }
    void setPassword(const QString &password);
    QString passwordConfirm() const { return m_passwordConfirm; }
    void setPasswordConfirm(const QString &password);
    bool forceZip() const { return m_forceZip; }
    void setForceZip(bool force);

    bool canProcess() const override;
    bool passwordMismatch() const { return !m_passwordConfirm.isEmpty() && m_passwordConfirm != m_password; }
    bool willUsePDFEncryption() const { return !m_forceZip && allFilesArePdf(); }
    bool allFilesArePdf() const;
    // Whether the secret store holds a non-empty default password (read when the screen opens).
    bool hasDefaultPassword() const { return m_hasDefaultPassword; }

    // Encrypts the PDFs, asking first when one is signed (the ZIP route keeps them as they are),
    // or packs the files into an encrypted archive.
    Q_INVOKABLE void protect();
    // Also takes SignatureAnswer::useZip: the files go into an archive instead.
    void answerSignatureQuestion(int answer) override;
    // Reads the stored default password again and, when not empty, fills both fields.
    Q_INVOKABLE void useDefaultPassword();
    // Closes the banner: files, outputs and both password fields are emptied.
    void dismissResult() override;

signals:
    void passwordChanged();
    void forceZipChanged();
    void modeChanged();

private:
    void encryptPDFs();
    void createEncryptedZip();

    Services m_services;
    QString m_password;
    QString m_passwordConfirm;
    bool m_forceZip = false;
    bool m_hasDefaultPassword = false;
};
