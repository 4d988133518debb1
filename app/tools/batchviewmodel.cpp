#include "batchviewmodel.h"

#include "naming.h"
#include "outputfolder.h"
#include "panelhelper.h"

#include <QFileInfo>

BatchViewModel::BatchViewModel(QStringList extensions, QObject *parent)
    : QObject(parent), m_extensions(std::move(extensions))
{
    connect(this, &BatchViewModel::filesChanged, this, &BatchViewModel::canProcessChanged);
    connect(this, &BatchViewModel::isProcessingChanged, this, &BatchViewModel::canProcessChanged);
}

void BatchViewModel::setFiles(const QList<QUrl> &files)
{
    if (m_isProcessing || files == m_files)
        return;
    m_files = files;
    emit filesChanged();
    filesDidChange();
    // The user removed the last file: the old result goes with it.
    if (m_files.isEmpty() && (m_resultMessage || !m_lastOutputURLs.isEmpty()))
        clearResult();
}

void BatchViewModel::setUseCustomOutputDir(bool use)
{
    if (use == m_useCustomOutputDir)
        return;
    m_useCustomOutputDir = use;
    emit outputDirChanged();
}

void BatchViewModel::setOutputDir(const QUrl &folder)
{
    if (folder == m_outputDir)
        return;
    m_outputDir = folder;
    emit outputDirChanged();
}

bool BatchViewModel::accepts(const QUrl &url) const
{
    return m_extensions.isEmpty() || m_extensions.contains(lowerExtension(url));
}

void BatchViewModel::addFiles(const QList<QUrl> &urls)
{
    if (m_isProcessing)
        return;
    QList<QUrl> files = m_files;
    if (m_resultMessage) {
        files.clear();
        clearResult();
    }
    for (const QUrl &url : urls) {
        if (accepts(url) && !files.contains(url))
            files.append(url);
    }
    setFiles(files);
}

void BatchViewModel::removeFile(int index)
{
    if (index < 0 || index >= m_files.size())
        return;
    QList<QUrl> files = m_files;
    files.removeAt(index);
    setFiles(files);
}

void BatchViewModel::chooseOutputDir()
{
    const QUrl folder = PanelHelper::chooseDirectory();
    if (!folder.isEmpty())
        setOutputDir(folder);
}

void BatchViewModel::dismissResult()
{
    clearResult();
    setFiles({});
}

void BatchViewModel::clearResult()
{
    setResult(std::nullopt, false, {}, {});
}

QString BatchViewModel::resolveOutputDir() const
{
    return OutputFolder::resolve(m_useCustomOutputDir, m_outputDir, m_files.value(0));
}

std::optional<QString> BatchViewModel::chosenOrDefaultOutputDir() const
{
    return OutputFolder::chosenOrDefault(m_useCustomOutputDir, m_outputDir);
}

QStringList BatchViewModel::filePaths() const
{
    QStringList paths;
    for (const QUrl &url : m_files)
        paths.append(url.toLocalFile());
    return paths;
}

void BatchViewModel::beginRun(int total)
{
    m_isProcessing = true;
    emit isProcessingChanged();
    clearResult();
    setProgress(0, total);
}

QString BatchViewModel::failureLine(const QString &path, const std::optional<QString> &reason)
{
    const QString name = QFileInfo(path).fileName();
    const QString why = reason.value_or(u"Nieznany błąd"_qs);
    return why.contains(name) ? why : name + u": " + why;
}

void BatchViewModel::endRun(const QString &message, bool isError, const QList<QUrl> &outputs,
                            const QStringList &failureLines)
{
    setResult(message, isError, outputs, failureLines);
    m_isProcessing = false;
    emit isProcessingChanged();
    emit finished();
}

void BatchViewModel::refuse(const QString &message)
{
    setResult(message, true, {}, {});
    emit finished();
}

void BatchViewModel::setProgress(int done, int total)
{
    if (done == m_progressDone && total == m_progressTotal)
        return;
    m_progressDone = done;
    m_progressTotal = total;
    emit progressChanged();
}

void BatchViewModel::setResult(std::optional<QString> message, bool isError, const QList<QUrl> &outputs,
                               const QStringList &failureLines)
{
    if (message == m_resultMessage && isError == m_resultIsError && outputs == m_lastOutputURLs &&
        failureLines == m_failureLines)
        return;
    m_resultMessage = std::move(message);
    m_resultIsError = isError;
    m_lastOutputURLs = outputs;
    m_failureLines = failureLines;
    emit resultChanged();
}
