#pragma once

#include "libreoffice.h"

#include <QObject>
#include <QTimer>
#include <QtQml/qqmlregistration.h>

// The settings window: default output folder, default page orientation, the OCR option's default,
// the protect tool's default password (secret store), LibreOffice's location and the cloud
// analysis (endpoint in the settings, key in the secret store). Stored settings change as soon as
// they are edited; the secret store only on "Zapisz", "Wyczyść" or the reset. Main thread only.
class SettingsViewModel : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(
        QString defaultOutputDirPath READ defaultOutputDirPath WRITE setDefaultOutputDirPath NOTIFY changed)
    Q_PROPERTY(int orientation READ orientationIndex WRITE setOrientationIndex NOTIFY changed)
    Q_PROPERTY(QStringList orientationNames READ orientationNames CONSTANT)
    Q_PROPERTY(bool preserveFormatting READ preserveFormatting WRITE setPreserveFormatting NOTIFY changed)
    Q_PROPERTY(QString defaultPassword READ defaultPassword WRITE setDefaultPassword NOTIFY changed)
    Q_PROPERTY(bool savedPasswordConfirmation READ savedPasswordConfirmation NOTIFY changed)
    // The store was found to hold the default password: read back after "Zapisz", or read when shown.
    Q_PROPERTY(bool passwordStored READ passwordStored NOTIFY changed)
    // Why the last "Zapisz" kept nothing (no secret store, or a locked one); empty otherwise.
    Q_PROPERTY(QString passwordStoreProblem READ passwordStoreProblem NOTIFY changed)
    Q_PROPERTY(QString customSofficePath READ customSofficePath WRITE setCustomSofficePath NOTIFY changed)
    Q_PROPERTY(QString detectedSofficePath READ detectedSofficePath NOTIFY changed)
    // "custom-ok", "custom-bad", "auto" or "none": which mark the LibreOffice row shows.
    Q_PROPERTY(QString sofficeStatus READ sofficeStatus NOTIFY changed)
    Q_PROPERTY(QString azureEndpoint READ azureEndpoint WRITE setAzureEndpoint NOTIFY changed)
    Q_PROPERTY(bool azureEndpointValid READ azureEndpointValid NOTIFY changed)
    Q_PROPERTY(QString azureKey READ azureKey WRITE setAzureKey NOTIFY changed)
    Q_PROPERTY(bool savedAzureConfirmation READ savedAzureConfirmation NOTIFY changed)
    Q_PROPERTY(bool azureConfigured READ azureConfigured NOTIFY changed)

public:
    static constexpr int confirmationMs = 2000;

    explicit SettingsViewModel(QObject *parent = nullptr);
    // LibreOffice looked for as `office` says instead of in the system's places.
    explicit SettingsViewModel(LibreOffice::Installation office, QObject *parent = nullptr);

    QString defaultOutputDirPath() const { return m_defaultOutputDirPath; }
    void setDefaultOutputDirPath(const QString &path);
    int orientationIndex() const { return m_orientation; }
    void setOrientationIndex(int index);
    static QStringList orientationNames();
    bool preserveFormatting() const { return m_preserveFormatting; }
    void setPreserveFormatting(bool preserve);
    QString defaultPassword() const { return m_defaultPassword; }
    void setDefaultPassword(const QString &password);
    bool savedPasswordConfirmation() const { return m_savedPasswordConfirmation; }
    bool passwordStored() const { return m_passwordStored; }
    QString passwordStoreProblem() const { return m_passwordStoreProblem; }
    QString customSofficePath() const { return m_customSofficePath; }
    void setCustomSofficePath(const QString &path);
    QString detectedSofficePath() const { return m_detectedSofficePath; }
    QString sofficeStatus() const;
    QString azureEndpoint() const { return m_azureEndpoint; }
    void setAzureEndpoint(const QString &endpoint);
    bool azureEndpointValid() const;
    QString azureKey() const { return m_azureKey; }
    void setAzureKey(const QString &key);
    bool savedAzureConfirmation() const { return m_savedAzureConfirmation; }
    bool azureConfigured() const;

    // When the window's content is shown: the detected soffice and the stored secrets again.
    Q_INVOKABLE void refresh();
    Q_INVOKABLE void chooseDefaultOutputDir();
    Q_INVOKABLE void savePassword();
    Q_INVOKABLE void clearPassword();
    Q_INVOKABLE void chooseSoffice();
    // Stores the endpoint and key and gives them to the cloud client at once.
    Q_INVOKABLE void saveAzure();
    Q_INVOKABLE void resetAllSettings();

signals:
    void changed();

private:
    void applyAzure();

    QString m_defaultOutputDirPath;
    int m_orientation = 0;
    bool m_preserveFormatting = true;
    QString m_defaultPassword;
    bool m_savedPasswordConfirmation = false;
    bool m_passwordStored = false;
    QString m_passwordStoreProblem;
    QString m_customSofficePath;
    LibreOffice::Installation m_office;
    QString m_detectedSofficePath;
    QString m_azureEndpoint;
    QString m_azureKey;
    bool m_savedAzureConfirmation = false;
    QTimer m_passwordMark;
    QTimer m_azureMark;
};
