#pragma once

#include <QObject>
#include <QtQml/qqmlregistration.h>
#include <QUrl>

#include <functional>
#include <optional>

// State of the protect screen: PDFs are encrypted one by one, anything else (or everything, when
// forced) goes into one password-protected ZIP archive. The password lives only in memory.
// Main thread only; the work runs on worker threads.
class ProtectViewModel : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(QList<QUrl> files READ files WRITE setFiles NOTIFY filesChanged)
    Q_PROPERTY(QString password READ password WRITE setPassword NOTIFY passwordChanged)
    Q_PROPERTY(QString passwordConfirm READ passwordConfirm WRITE setPasswordConfirm NOTIFY passwordChanged)
    Q_PROPERTY(bool isProcessing READ isProcessing NOTIFY isProcessingChanged)
    Q_PROPERTY(int progressDone READ progressDone NOTIFY progressChanged)
    Q_PROPERTY(int progressTotal READ progressTotal NOTIFY progressChanged)
    Q_PROPERTY(QString resultMessage READ resultMessage NOTIFY resultChanged)
    Q_PROPERTY(bool hasResult READ hasResult NOTIFY resultChanged)
    Q_PROPERTY(bool resultIsError READ resultIsError NOTIFY resultChanged)
    Q_PROPERTY(QList<QUrl> lastOutputURLs READ lastOutputURLs NOTIFY resultChanged)
    Q_PROPERTY(bool forceZip READ forceZip WRITE setForceZip NOTIFY optionsChanged)
    Q_PROPERTY(bool useCustomOutputDir MEMBER m_useCustomOutputDir NOTIFY optionsChanged)
    Q_PROPERTY(QUrl outputDir MEMBER m_outputDir NOTIFY optionsChanged)
    Q_PROPERTY(bool canProcess READ canProcess NOTIFY stateChanged)
    Q_PROPERTY(bool passwordMismatch READ passwordMismatch NOTIFY passwordChanged)
    Q_PROPERTY(bool willUsePDFEncryption READ willUsePDFEncryption NOTIFY stateChanged)
    Q_PROPERTY(bool allFilesArePdf READ allFilesArePdf NOTIFY filesChanged)
    Q_PROPERTY(bool hasDefaultPassword READ hasDefaultPassword CONSTANT)

public:
    struct Record
    {
        bool success = false;
        std::optional<QString> output;
        std::optional<QString> error;
    };

    explicit ProtectViewModel(QObject *parent = nullptr);

    QList<QUrl> files() const { return m_files; }
    void setFiles(const QList<QUrl> &files);
    QString password() const { return m_password; }
    void setPassword(const QString &password);
    QString passwordConfirm() const { return m_passwordConfirm; }
    void setPasswordConfirm(const QString &password);
    bool isProcessing() const { return m_isProcessing; }
    int progressDone() const { return m_progressDone; }
    int progressTotal() const { return m_progressTotal; }
    QString resultMessage() const { return m_resultMessage.value_or(QString()); }
    bool hasResult() const { return m_resultMessage.has_value(); }
    bool resultIsError() const { return m_resultIsError; }
    QList<QUrl> lastOutputURLs() const { return m_lastOutputURLs; }
    bool forceZip() const { return m_forceZip; }
    void setForceZip(bool force);

    bool canProcess() const;
    bool passwordMismatch() const { return !m_passwordConfirm.isEmpty() && m_passwordConfirm != m_password; }
    bool willUsePDFEncryption() const { return !m_forceZip && allFilesArePdf(); }
    bool allFilesArePdf() const;
    // Whether the secret store holds a non-empty default password (read when the screen opens).
    bool hasDefaultPassword() const { return m_hasDefaultPassword; }

    Q_INVOKABLE void addFiles(const QList<QUrl> &urls);
    Q_INVOKABLE void protect();
    Q_INVOKABLE void chooseOutputDir();
    // Reads the stored default password again and, when not empty, fills both fields.
    Q_INVOKABLE void useDefaultPassword();
    // Closes the banner: files, outputs and both password fields are emptied.
    Q_INVOKABLE void dismissResult();

    using EncryptFunction = std::function<Record(const QString &, const QString &, const QString &)>;
    // What protect() runs for each PDF from now on; an empty function restores encryptPdf. For
    // the screenshot tool.
    static void setEncryptFunction(EncryptFunction encrypt);

    // "<name>_zabezpieczony.pdf" in `folder`, made free, with both passwords; blocking, any thread.
    static Record encryptPdf(const QString &path, const QString &folder, const QString &password);
    // One archive "<name>.zip" (one file) or "zabezpieczone.zip" in `folder`, made free; blocking.
    static Record createEncryptedZip(const QStringList &files, const QString &folder,
                                     const QString &password);

signals:
    void filesChanged();
    void passwordChanged();
    void isProcessingChanged();
    void progressChanged();
    void resultChanged();
    void optionsChanged();
    void stateChanged();
    void finished();

private:
    QString resolveOutputDir() const;
    void encryptNext(int index, const QString &folder, const QString &password,
                     std::optional<QString> lastError, int successes);
    void finish(std::optional<QString> message, bool isError);
    void setResult(std::optional<QString> message, bool isError);

    QList<QUrl> m_files;
    QString m_password;
    QString m_passwordConfirm;
    bool m_isProcessing = false;
    int m_progressDone = 0;
    int m_progressTotal = 0;
    std::optional<QString> m_resultMessage;
    bool m_resultIsError = false;
    QList<QUrl> m_lastOutputURLs;
    bool m_forceZip = false;
    bool m_useCustomOutputDir = false;
    QUrl m_outputDir;
    bool m_hasDefaultPassword = false;
};
