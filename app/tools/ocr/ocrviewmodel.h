#pragma once

#include "azuredocumentservice.h"

#include <QObject>
#include <QUrl>
#include <QtQml/qqmlregistration.h>

#include <memory>
#include <optional>

// State of the OCR screen: local recognition, or the cloud layout analysis when the user keeps
// the formatting and the cloud is configured. Main thread only; a run goes on a worker thread and
// reports back through queued calls that a closed screen no longer gets (its cloud analysis is
// then cancelled).
class OCRViewModel : public QObject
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
    Q_PROPERTY(bool useCustomOutputDir MEMBER m_useCustomOutputDir NOTIFY optionsChanged)
    Q_PROPERTY(QUrl outputDir MEMBER m_outputDir NOTIFY optionsChanged)
    Q_PROPERTY(bool preserveFormatting MEMBER m_preserveFormatting NOTIFY optionsChanged)
    Q_PROPERTY(bool cloudConfigured READ cloudConfigured NOTIFY cloudConfiguredChanged)
    Q_PROPERTY(QStringList extensions READ extensions CONSTANT)
    Q_PROPERTY(bool canProcess READ canProcess NOTIFY canProcessChanged)

public:
    // One outcome per file, in input order.
    struct Outcome
    {
        bool success = false;
        std::optional<QString> output;
        std::optional<QString> error;
    };

    explicit OCRViewModel(QObject *parent = nullptr);
    ~OCRViewModel() override;

    QList<QUrl> files() const { return m_files; }
    void setFiles(const QList<QUrl> &files);
    bool isProcessing() const { return m_isProcessing; }
    int progressDone() const { return m_progressDone; }
    int progressTotal() const { return m_progressTotal; }
    QString resultMessage() const { return m_resultMessage.value_or(QString()); }
    bool hasResult() const { return m_resultMessage.has_value(); }
    bool resultIsError() const { return m_resultIsError; }
    QList<QUrl> lastOutputURLs() const { return m_lastOutputURLs; }
    bool preserveFormatting() const { return m_preserveFormatting; }
    void setPreserveFormatting(bool preserve);
    void setUseCustomOutputDir(bool use);
    void setOutputDir(const QUrl &folder);
    bool cloudConfigured() const { return AzureDocumentService::isConfigured(); }
    static QStringList extensions();
    bool canProcess() const { return !m_files.isEmpty() && !m_isProcessing; }
    // Which engine the last run used: true for the cloud.
    bool lastRunUsedCloud() const { return m_lastRunUsedCloud; }

    Q_INVOKABLE void addFiles(const QList<QUrl> &urls);
    Q_INVOKABLE void recognize();
    Q_INVOKABLE void chooseOutputDir();
    Q_INVOKABLE void dismissResult();
    // The cloud configuration may change in the settings while the screen is open.
    Q_INVOKABLE void refreshCloud();

    void processResults(const QList<Outcome> &outcomes);

signals:
    void filesChanged();
    void isProcessingChanged();
    void progressChanged();
    void resultChanged();
    void optionsChanged();
    void cloudConfiguredChanged();
    void canProcessChanged();
    void finished();

private:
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
    bool m_preserveFormatting = true;
    bool m_lastRunUsedCloud = false;
    std::shared_ptr<AzureDocumentService::Cancel> m_cancel;
};
