#include "ocrviewmodel.h"

#include "ocrservice.h"
#include "outputfolder.h"
#include "panelhelper.h"
#include "tools/batchsummary.h"

#include <QCoreApplication>
#include <QFileInfo>
#include <QPointer>
#include <QSettings>
#include <QtConcurrent/QtConcurrentRun>

OCRViewModel::OCRViewModel(QObject *parent) : QObject(parent)
{
    m_preserveFormatting = QSettings().value(u"ocr.preserveFormatting"_qs, true).toBool();
    connect(this, &OCRViewModel::filesChanged, this, &OCRViewModel::canProcessChanged);
    connect(this, &OCRViewModel::isProcessingChanged, this, &OCRViewModel::canProcessChanged);
}

OCRViewModel::~OCRViewModel()
{
    // A closed screen does not keep the cloud busy.
    if (m_cancel)
        m_cancel->store(true);
}

void OCRViewModel::setFiles(const QList<QUrl> &files)
{
    if (files == m_files)
        return;
    m_files = files;
    emit filesChanged();
    if (m_files.isEmpty() && !m_isProcessing && (m_resultMessage || !m_lastOutputURLs.isEmpty())) {
        m_lastOutputURLs.clear();
        setResult(std::nullopt, false);
    }
}

void OCRViewModel::setPreserveFormatting(bool preserve)
{
    m_preserveFormatting = preserve;
    emit optionsChanged();
}

void OCRViewModel::setUseCustomOutputDir(bool use)
{
    m_useCustomOutputDir = use;
    emit optionsChanged();
}

void OCRViewModel::setOutputDir(const QUrl &folder)
{
    m_outputDir = folder;
    emit optionsChanged();
}

QStringList OCRViewModel::extensions()
{
    return OCRService::supportedExtensions();
}

void OCRViewModel::addFiles(const QList<QUrl> &urls)
{
    QList<QUrl> files = m_files;
    if (m_resultMessage) {
        files.clear();
        m_lastOutputURLs.clear();
        setResult(std::nullopt, false);
    }
    for (const QUrl &url : urls) {
        const QString extension = QFileInfo(url.toLocalFile()).suffix().toLower();
        if (OCRService::supportedExtensions().contains(extension) && !files.contains(url))
            files.append(url);
    }
    setFiles(files);
}

void OCRViewModel::recognize()
{
    if (!canProcess())
        return;
    m_isProcessing = true;
    emit isProcessingChanged();
    setResult(std::nullopt, false);
    m_progressDone = 0;
    m_progressTotal = int(m_files.size());
    emit progressChanged();

    QStringList paths;
    for (const QUrl &url : std::as_const(m_files))
        paths.append(url.toLocalFile());
    const std::optional<QString> outdir = OutputFolder::chosenOrDefault(m_useCustomOutputDir, m_outputDir);
    const bool cloud = m_preserveFormatting && AzureDocumentService::isConfigured();
    m_lastRunUsedCloud = cloud;
    m_cancel = std::make_shared<AzureDocumentService::Cancel>(false);

    QPointer<OCRViewModel> self(this);
    const auto report = [self](int done, int total) {
        QMetaObject::invokeMethod(
            qApp,
            [self, done, total] {
                if (!self)
                    return;
                self->m_progressDone = done;
                self->m_progressTotal = total;
                emit self->progressChanged();
            },
            Qt::QueuedConnection);
    };
    (void)QtConcurrent::run([self, paths, outdir, cloud, report, cancel = m_cancel] {
        QList<Outcome> outcomes;
        if (cloud) {
            const auto results = AzureDocumentService::analyzeBatch(
                paths, outdir, [&](int done, int total, const AzureDocumentService::Result &) { report(done, total); },
                cancel.get());
            for (const auto &result : results)
                outcomes.append({result.success, result.output, result.error});
        } else {
            const auto results = OCRService::recognizeBatch(
                paths, outdir, [&](int done, int total, const OCRService::Result &) { report(done, total); });
            for (const auto &result : results)
                outcomes.append({result.success, result.output, result.error});
        }
        QMetaObject::invokeMethod(
            qApp,
            [self, outcomes] {
                if (self)
                    self->processResults(outcomes);
            },
            Qt::QueuedConnection);
    });
}

void OCRViewModel::processResults(const QList<Outcome> &outcomes)
{
    const BatchSummary summary = summarizeBatch(outcomes);
    m_lastOutputURLs = summary.outputs;
    if (summary.allSucceeded)
        setResult(u"Rozpoznano " + QString::number(outcomes.size()) + u" plik(ów)", false);
    else
        setResult(summary.firstError.value_or(u"Rozpoznawanie nie powiodło się"_qs), true);
    m_isProcessing = false;
    emit isProcessingChanged();
    emit finished();
}

void OCRViewModel::chooseOutputDir()
{
    const QUrl folder = PanelHelper::chooseDirectory();
    if (!folder.isEmpty())
        setOutputDir(folder);
}

void OCRViewModel::dismissResult()
{
    m_lastOutputURLs.clear();
    setResult(std::nullopt, false);
    setFiles({});
}

void OCRViewModel::refreshCloud()
{
    emit cloudConfiguredChanged();
}

void OCRViewModel::setResult(std::optional<QString> message, bool isError)
{
    m_resultMessage = std::move(message);
    m_resultIsError = isError;
    emit resultChanged();
}
