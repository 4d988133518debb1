#pragma once

#include "convertservice.h"

#include <QObject>
#include <QtQml/qqmlregistration.h>
#include <QUrl>

#include <optional>

// State of the convert screen. Main thread only; conversions and the orientation detection run
// on worker threads and report back through queued calls that a closed screen no longer gets.
class ConvertViewModel : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(QList<QUrl> files READ files WRITE setFiles NOTIFY filesChanged)
    Q_PROPERTY(bool isProcessing READ isProcessing NOTIFY isProcessingChanged)
    Q_PROPERTY(int progressDone READ progressDone NOTIFY progressChanged)
    Q_PROPERTY(int progressTotal READ progressTotal NOTIFY progressChanged)
    Q_PROPERTY(QString resultMessage READ resultMessage NOTIFY resultChanged)
    Q_PROPERTY(bool hasResult READ hasResult NOTIFY resultChanged)
    Q_PROPERTY(bool resultIsError READ resultIsError NOTIFY resultChanged)
    Q_PROPERTY(QList<QUrl> lastOutputURLs READ lastOutputURLs NOTIFY resultChanged)
    Q_PROPERTY(bool useCustomOutputDir READ useCustomOutputDir WRITE setUseCustomOutputDir NOTIFY optionsChanged)
    Q_PROPERTY(QUrl outputDir READ outputDir WRITE setOutputDir NOTIFY optionsChanged)
    Q_PROPERTY(int orientation READ orientationIndex WRITE setOrientationIndex NOTIFY optionsChanged)
    Q_PROPERTY(QStringList orientationNames READ orientationNames CONSTANT)
    Q_PROPERTY(QStringList extensions READ extensions CONSTANT)
    // "Wykryto: poziomo" / "Wykryto: pionowo", empty while nothing is detected.
    Q_PROPERTY(QString detectedOrientationText READ detectedOrientationText NOTIFY detectedOrientationChanged)
    Q_PROPERTY(bool isLibreOfficeInstalled READ isLibreOfficeInstalled NOTIFY isLibreOfficeInstalledChanged)
    Q_PROPERTY(QUrl libreOfficeDownloadURL READ libreOfficeDownloadURL CONSTANT)
    Q_PROPERTY(bool canProcess READ canProcess NOTIFY canProcessChanged)

public:
    using Orientation = ConvertService::PageOrientation;

    explicit ConvertViewModel(QObject *parent = nullptr);

    QList<QUrl> files() const { return m_files; }
    void setFiles(const QList<QUrl> &files);
    bool isProcessing() const { return m_isProcessing; }
    int progressDone() const { return m_progressDone; }
    int progressTotal() const { return m_progressTotal; }
    QString resultMessage() const { return m_resultMessage.value_or(QString()); }
    bool hasResult() const { return m_resultMessage.has_value(); }
    bool resultIsError() const { return m_resultIsError; }
    QList<QUrl> lastOutputURLs() const { return m_lastOutputURLs; }
    bool useCustomOutputDir() const { return m_useCustomOutputDir; }
    void setUseCustomOutputDir(bool use);
    QUrl outputDir() const { return m_outputDir; }
    void setOutputDir(const QUrl &folder);
    Orientation orientation() const { return m_orientation; }
    void setOrientation(Orientation orientation);
    int orientationIndex() const { return int(m_orientation); }
    void setOrientationIndex(int index);
    static QStringList orientationNames();
    static QStringList extensions() { return ConvertService::supportedExtensions(); }
    std::optional<Orientation> detectedOrientation() const { return m_detectedOrientation; }
    QString detectedOrientationText() const;
    bool isLibreOfficeInstalled() const { return m_isLibreOfficeInstalled; }
    static QUrl libreOfficeDownloadURL() { return ConvertService::libreOfficeDownloadURL(); }
    bool canProcess() const { return !m_files.isEmpty() && !m_isProcessing; }

    Q_INVOKABLE void addFiles(const QList<QUrl> &urls);
    Q_INVOKABLE void updateDetectedOrientation();
    Q_INVOKABLE void convert();
    Q_INVOKABLE void chooseOutputDir();
    // Closes the banner and starts over (also after handing the PDFs to the merge tool).
    Q_INVOKABLE void dismissResult();
    // Looks for LibreOffice again (when the screen is shown).
    Q_INVOKABLE void refreshLibreOffice();

signals:
    void filesChanged();
    void isProcessingChanged();
    void progressChanged();
    void resultChanged();
    void optionsChanged();
    void detectedOrientationChanged();
    void isLibreOfficeInstalledChanged();
    void canProcessChanged();
    void finished();

private:
    void finish(const QList<ConvertService::Result> &results);
    void setResult(std::optional<QString> message, bool isError);

    QList<QUrl> m_files;
    bool m_isProcessing = false;
    int m_progressDone = 0;
    int m_progressTotal = 0;
    std::optional<QString> m_resultMessage;
    bool m_resultIsError = false;
    QList<QUrl> m_lastOutputURLs;
    bool m_useCustomOutputDir = false;
    QUrl m_outputDir;
    Orientation m_orientation = Orientation::automatic;
    std::optional<Orientation> m_detectedOrientation;
    int m_detectionRound = 0;
    bool m_isLibreOfficeInstalled = false;
};
