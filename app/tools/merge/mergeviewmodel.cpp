#include "mergeviewmodel.h"
#include "outputfolder.h"

#include "filetypes.h"

#include <QFileInfo>
#include <QFutureWatcher>
#include <QtConcurrent/QtConcurrentRun>

namespace {

MergeViewModel::MergeFunction &defaultMerge()
{
    static MergeViewModel::MergeFunction merge;
    return merge;
}

} // namespace

MergeViewModel::MergeViewModel(QObject *parent)
    : MergeViewModel(defaultMerge() ? defaultMerge() : MergeFunction(&MergeService::merge), parent)
{}

void MergeViewModel::setDefaultMerge(MergeFunction merge)
{
    defaultMerge() = std::move(merge);
}

MergeViewModel::MergeViewModel(MergeFunction merge, QObject *parent)
    : QObject(parent), m_merge(std::move(merge))
{
    connect(this, &MergeViewModel::filesChanged, this, &MergeViewModel::canProcessChanged);
    connect(this, &MergeViewModel::isProcessingChanged, this, &MergeViewModel::canProcessChanged);
    connect(this, &MergeViewModel::filesChanged, this, &MergeViewModel::outputFolderTextChanged);
    connect(this, &MergeViewModel::outputDirChanged, this, &MergeViewModel::outputFolderTextChanged);
}

void MergeViewModel::setFiles(const QList<QUrl> &files)
{
    updateFiles(files);
}

void MergeViewModel::updateFiles(const QList<QUrl> &files)
{
    if (files == m_files)
        return;
    m_files = files;
    emit filesChanged();
    if (m_files.isEmpty() && !m_isProcessing)
        setResult(std::nullopt, false, {});
}

void MergeViewModel::setOutputFilename(const QString &name)
{
    if (name == m_outputFilename)
        return;
    m_outputFilename = name;
    emit outputFilenameChanged();
}

void MergeViewModel::setOutputDir(const QUrl &folder)
{
    if (folder == m_outputDir)
        return;
    m_outputDir = folder;
    emit outputDirChanged();
}

QString MergeViewModel::outputFolder() const
{
    if (m_files.isEmpty() && m_outputDir.isEmpty())
        return {};
    return OutputFolder::resolve(true, m_outputDir, m_files.value(0));
}

QString MergeViewModel::successMessage(qint64 pageCount, const QString &outputFilename)
{
    return u"Scalono " + QString::number(pageCount) + u" stron → " + outputFilename;
}

QString MergeViewModel::outputFolderText() const
{
    const QString folder = outputFolder();
    return folder.isEmpty() ? u"—"_qs : folder;
}

void MergeViewModel::addFiles(const QList<QUrl> &urls)
{
    QList<QUrl> files = m_files;
    if (m_resultMessage) {
        files.clear();
        setResult(std::nullopt, false, {});
    }
    for (const QUrl &url : urls) {
        if (lowerExtension(url) == u"pdf" && !files.contains(url))
            files.append(url);
    }
    updateFiles(files);
}

void MergeViewModel::sortByName()
{
    sortPaths(&MergeService::sortByName);
}

void MergeViewModel::sortByDate()
{
    sortPaths(&MergeService::sortByDate);
}

void MergeViewModel::sortPaths(void (*sort)(QStringList &))
{
    QStringList paths;
    for (const QUrl &url : std::as_const(m_files))
        paths.append(url.toLocalFile());
    sort(paths);
    QList<QUrl> files;
    for (const QString &path : std::as_const(paths))
        files.append(QUrl::fromLocalFile(path));
    updateFiles(files);
}

void MergeViewModel::moveFile(int from, int to)
{
    if (from < 0 || from >= m_files.size() || to < 0 || to >= m_files.size() || from == to)
        return;
    QList<QUrl> files = m_files;
    files.move(from, to);
    updateFiles(files);
}

void MergeViewModel::removeFile(int index)
{
    if (index < 0 || index >= m_files.size())
        return;
    QList<QUrl> files = m_files;
    files.removeAt(index);
    updateFiles(files);
}

void MergeViewModel::dismissResult()
{
    setResult(std::nullopt, false, {});
    updateFiles({});
}

void MergeViewModel::merge()
{
    if (!canProcess())
        return;
    setProcessing(true);
    // The buttons of an earlier result must not offer its file beside a new failure.
    setResult(std::nullopt, false, {});

    QStringList paths;
    for (const QUrl &url : std::as_const(m_files))
        paths.append(url.toLocalFile());
    const QString output = outputFolder() + u'/' + m_outputFilename;

    auto *watcher = new QFutureWatcher<MergeService::Result>(this);
    connect(watcher, &QFutureWatcher<MergeService::Result>::finished, this, [this, watcher, output] {
        const MergeService::Result result = watcher->result();
        watcher->deleteLater();
        if (result.success) {
            setResult(successMessage(result.pageCount, m_outputFilename), false, QUrl::fromLocalFile(output));
        } else {
            setResult(result.error.value_or(u"Nieznany błąd"_qs), true, {});
        }
        setProcessing(false);
        emit finished();
    });
    watcher->setFuture(QtConcurrent::run(
        [merge = m_merge, paths, output] { return merge(paths, output, MergeService::SortOrder::none); }));
}

void MergeViewModel::setResult(std::optional<QString> message, bool isError, const QUrl &output)
{
    if (message == m_resultMessage && isError == m_resultIsError && output == m_lastOutputURL)
        return;
    m_resultMessage = std::move(message);
    m_resultIsError = isError;
    m_lastOutputURL = output;
    emit resultChanged();
}

void MergeViewModel::setProcessing(bool processing)
{
    if (processing == m_isProcessing)
        return;
    m_isProcessing = processing;
    emit isProcessingChanged();
}
