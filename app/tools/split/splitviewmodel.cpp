#include "splitviewmodel.h"
#include "outputfolder.h"

#include "filetypes.h"
#include "naming.h"
#include "panelhelper.h"
#include "pdfdocument.h"
#include "textutil.h"
#include "thumbnailstore.h"

#include <QCoreApplication>
#include <QFileInfo>
#include <QFutureWatcher>
#include <QPointer>
#include <QtConcurrent/QtConcurrentRun>
#include <QThreadPool>

#include <algorithm>

namespace {

SplitViewModel::ExtractFunction &extractFunction()
{
    static SplitViewModel::ExtractFunction extract;
    return extract;
}

} // namespace

void SplitViewModel::setExtractFunction(ExtractFunction extract)
{
    extractFunction() = std::move(extract);
}

int SplitPagesModel::rowCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : int(m_pages.size());
}

QVariant SplitPagesModel::data(const QModelIndex &index, int role) const
{
    if (!index.isValid() || index.row() >= m_pages.size())
        return {};
    const Page &page = m_pages[index.row()];
    switch (role) {
    case pageNumberRole:
        return index.row() + 1;
    case selectedRole:
        return page.selected;
    case thumbnailRole:
        return page.thumbnail;
    case aspectRatioRole:
        return page.aspectRatio;
    default:
        return {};
    }
}

QHash<int, QByteArray> SplitPagesModel::roleNames() const
{
    return {{pageNumberRole, "pageNumber"},
            {selectedRole, "isSelected"},
            {thumbnailRole, "thumbnail"},
            {aspectRatioRole, "aspectRatio"}};
}

void SplitPagesModel::reset(const QList<double> &aspectRatios)
{
    beginResetModel();
    m_pages.clear();
    for (double ratio : aspectRatios)
        m_pages.append(Page{ratio, {}, false});
    endResetModel();
}

void SplitPagesModel::setThumbnail(int row, const QString &source)
{
    if (row < 0 || row >= m_pages.size())
        return;
    m_pages[row].thumbnail = source;
    emit dataChanged(index(row), index(row), {thumbnailRole});
}

void SplitPagesModel::setSelection(const QSet<int> &selected)
{
    for (qsizetype row = 0; row < m_pages.size(); ++row) {
        const bool isSelected = selected.contains(int(row));
        if (m_pages[row].selected != isSelected) {
            m_pages[row].selected = isSelected;
            emit dataChanged(index(int(row)), index(int(row)), {selectedRole});
        }
    }
}

SplitViewModel::SplitViewModel(QObject *parent) : QObject(parent)
{
    connect(this, &SplitViewModel::documentChanged, this, &SplitViewModel::canProcessChanged);
    connect(this, &SplitViewModel::selectedPagesChanged, this, &SplitViewModel::canProcessChanged);
    connect(this, &SplitViewModel::isProcessingChanged, this, &SplitViewModel::canProcessChanged);
}

SplitViewModel::~SplitViewModel()
{
    stopThumbnails();
    ThumbnailStore::removeOwner(ownerKey());
}

QString SplitViewModel::ownerKey() const
{
    return u"split-" + QString::number(quintptr(this), 16);
}

int SplitViewModel::pageCount() const
{
    return m_document ? m_document->pageCount() : 0;
}

QList<int> SplitViewModel::selectedPages() const
{
    QList<int> pages(m_selected.begin(), m_selected.end());
    std::sort(pages.begin(), pages.end());
    return pages;
}

void SplitViewModel::loadFile(const QUrl &url)
{
    if (m_resultMessage)
        clear();
    if (lowerExtension(url) != u"pdf")
        return;
    std::unique_ptr<PdfDocument> document = PdfDocument::open(url.toLocalFile());
    if (!document)
        return;

    stopThumbnails();
    ThumbnailStore::removeOwner(ownerKey());
    m_file = url;
    m_document = std::move(document);
    // Placeholders take the shape each page will have once drawn.
    QList<double> ratios;
    for (int i = 0; i < m_document->pageCount(); ++i) {
        const QRectF box = m_document->cropBox(i).value_or(QRectF(0, 0, 595, 842));
        const bool turned = m_document->rotation(i) % 180 != 0;
        const double ratio = turned ? box.height() / box.width() : box.width() / box.height();
        ratios.append(std::isfinite(ratio) && ratio > 0 ? ratio : 0.75);
    }
    m_pages.reset(ratios);
    m_thumbnailCount = 0;
    setSelection({});
    setResult(std::nullopt, false, {});
    emit documentChanged();
    emit thumbnailsChanged();
    startThumbnails();
}

void SplitViewModel::startThumbnails()
{
    // The renderer opens the file for itself: a document is used by one thread at a time.
    auto cancel = std::make_shared<std::atomic<bool>>(false);
    m_cancelThumbnails = cancel;
    const int generation = ++m_generation;
    const QString path = m_file.toLocalFile();
    const QString owner = ownerKey();
    const QPointer<SplitViewModel> self(this);
    QThreadPool::globalInstance()->start([=] {
        const std::unique_ptr<PdfDocument> document = PdfDocument::open(path);
        if (!document)
            return;
        const int count = document->pageCount();
        for (int index = 0; index < count && !*cancel; ++index) {
            const QImage image = document->thumbnail(index, thumbnailSize);
            if (image.isNull() || *cancel)
                continue;
            const QString key = owner + u'/' + QString::number(generation) + u'/' + QString::number(index);
            ThumbnailStore::insert(key, image);
            // Delivered in page order on the main thread; a replaced file's pages are dropped.
            QMetaObject::invokeMethod(
                QCoreApplication::instance(),
                [self, generation, index, key] {
                    if (!self || self->m_generation != generation)
                        return;
                    self->m_pages.setThumbnail(index, u"image://thumbnail/" + key);
                    ++self->m_thumbnailCount;
                    emit self->thumbnailsChanged();
                },
                Qt::QueuedConnection);
        }
    });
}

void SplitViewModel::stopThumbnails()
{
    if (m_cancelThumbnails)
        *m_cancelThumbnails = true;
    m_cancelThumbnails.reset();
    ++m_generation;
}

void SplitViewModel::togglePage(int index)
{
    QSet<int> selected = m_selected;
    if (!selected.remove(index))
        selected.insert(index);
    setSelection(selected);
}

void SplitViewModel::selectAll()
{
    QSet<int> all;
    for (int i = 0; i < pageCount(); ++i)
        all.insert(i);
    setSelection(all);
}

void SplitViewModel::deselectAll()
{
    setSelection({});
}

void SplitViewModel::selectRange(const QString &text)
{
    setSelection(parseRange(text, pageCount()));
}

QSet<int> SplitViewModel::parseRange(const QString &text, int pageCount)
{
    QSet<int> pages;
    for (QStringView rawPart : QStringView(text).split(u',')) {
        const QStringView part = trimmedBlanks(rawPart);
        if (part.contains(u'-')) {
            QList<qint64> numbers;
            for (QStringView piece : part.split(u'-')) {
                piece = trimmedBlanks(piece);
                if (piece.isEmpty())
                    continue;
                if (const auto number = parseWholeNumber(piece))
                    numbers.append(*number);
            }
            if (numbers.size() != 2)
                continue;
            const qint64 lower = std::max<qint64>(numbers[0], 1);
            const qint64 upper = std::min<qint64>(numbers[1], pageCount);
            for (qint64 page = lower; page <= upper; ++page)
                pages.insert(int(page - 1));
            continue;
        }
        const auto number = parseWholeNumber(part);
        if (number && *number >= 1 && *number <= pageCount)
            pages.insert(int(*number - 1));
    }
    return pages;
}

void SplitViewModel::setSelection(const QSet<int> &selected)
{
    if (selected == m_selected)
        return;
    m_selected = selected;
    m_pages.setSelection(selected);
    emit selectedPagesChanged();
}

void SplitViewModel::clear()
{
    stopThumbnails();
    ThumbnailStore::removeOwner(ownerKey());
    m_file = QUrl();
    m_document.reset();
    m_pages.reset({});
    m_thumbnailCount = 0;
    setSelection({});
    setResult(std::nullopt, false, {});
    emit documentChanged();
    emit thumbnailsChanged();
}

void SplitViewModel::chooseOutputDir()
{
    const QUrl folder = PanelHelper::chooseDirectory();
    if (folder.isEmpty())
        return;
    m_outputDir = folder;
    emit optionsChanged();
}

QList<SplitViewModel::Record> SplitViewModel::extractPages(const QString &path, const QList<int> &pages,
                                                           bool separateFiles, const QString &folder,
                                                           const QString &baseName)
{
    QList<Record> records;
    const std::unique_ptr<PdfDocument> document = PdfDocument::open(path);
    const int count = document ? document->pageCount() : 0;
    const auto write = [&](PdfWriter &writer, const QString &name) {
        writer.removeUnreferencedResources();
        const QString output = uniquePath(folder + u'/' + name);
        return writer.write(output) ? Record{true, output} : Record{false, std::nullopt};
    };

    if (separateFiles) {
        for (int index : pages) {
            PdfWriter writer;
            if (index < 0 || index >= count || !writer.insertPage(*document, index)) {
                records.append({false, std::nullopt});
                continue;
            }
            records.append(write(writer, baseName + u"_strona_" + QString::number(index + 1) + u".pdf"));
        }
        return records;
    }

    if (pages.isEmpty())
        return records;
    PdfWriter writer;
    for (int index : pages) {
        if (index >= 0 && index < count)
            writer.insertPage(*document, index);
    }
    // A document of no pages would be a failure reported as success.
    if (writer.pageCount() == 0)
        return {Record{false, std::nullopt}};
    const QString part = pages.size() == 1 ? QString(u"strona_" + QString::number(pages.first() + 1))
                                           : QString(u"strony_" + QString::number(pages.first() + 1) + u'-' +
                                                     QString::number(pages.last() + 1));
    records.append(write(writer, baseName + u'_' + part + u".pdf"));
    return records;
}

QString SplitViewModel::resultText(const QList<Record> &records, bool separateFiles, int selectedCount,
                                   bool *isError)
{
    const bool allSucceeded = !records.isEmpty() && std::all_of(records.begin(), records.end(),
                                                                [](const Record &r) { return r.success; });
    *isError = !allSucceeded;
    if (!allSucceeded)
        return u"Wyodrębnianie nie powiodło się"_qs;
    if (separateFiles)
        return u"Wyodrębniono " + QString::number(records.size()) + u" stron jako osobne pliki";
    return u"Wyodrębniono " + QString::number(selectedCount) + u" stron → " +
           QFileInfo(*records.first().output).fileName();
}

void SplitViewModel::extract()
{
    if (!m_document || m_file.isEmpty() || !canProcess())
        return;
    m_isProcessing = true;
    emit isProcessingChanged();
    setResult(std::nullopt, false, {});

    const QList<int> pages = selectedPages();
    const QString folder = OutputFolder::resolve(m_useCustomOutputDir, m_outputDir, m_file);
    const QString baseName = QFileInfo(m_file.toLocalFile()).completeBaseName();
    const bool separate = m_extractAsSeparateFiles;
    const QString path = m_file.toLocalFile();

    auto *watcher = new QFutureWatcher<QList<Record>>(this);
    connect(watcher, &QFutureWatcher<QList<Record>>::finished, this, [this, watcher, separate, pages] {
        const QList<Record> records = watcher->result();
        watcher->deleteLater();
        QList<QUrl> outputs;
        for (const Record &record : records) {
            if (record.success && record.output)
                outputs.append(QUrl::fromLocalFile(*record.output));
        }
        bool isError = false;
        const QString message = resultText(records, separate, int(pages.size()), &isError);
        setResult(message, isError, outputs);
        m_isProcessing = false;
        emit isProcessingChanged();
        emit finished();
    });
    const ExtractFunction run = extractFunction() ? extractFunction() : ExtractFunction(&extractPages);
    watcher->setFuture(QtConcurrent::run([run, path, pages, separate, folder, baseName] {
        return run(path, pages, separate, folder, baseName);
    }));
}

void SplitViewModel::setResult(std::optional<QString> message, bool isError, const QList<QUrl> &outputs)
{
    if (message == m_resultMessage && isError == m_resultIsError && outputs == m_lastOutputURLs)
        return;
    m_resultMessage = std::move(message);
    m_resultIsError = isError;
    m_lastOutputURLs = outputs;
    emit resultChanged();
}
