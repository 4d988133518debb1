/*
 * Backs the split screen. SplitPagesModel lists page placeholders with their thumbnail sources and
 * selection flags. SplitViewModel holds one opened PDF, the set of selected page indexes and the
 * range hint. Loading a file rebuilds the placeholders from the page shapes and starts a pool task
 * that renders thumbnails into ThumbnailStore under an owner and generation key. The generation
 * counter and a shared cancel flag drop the thumbnails of a replaced file. extract passes the
 * sorted selection to the extract function on a worker thread.
 */
#include "splitviewmodel.h"

#include "pdfdocument.h"
#include "plural.h"
#include "thumbnailstore.h"

#include <QCoreApplication>
#include <QFileInfo>
#include <QPointer>
#include <QThreadPool>

#include <algorithm>

// A flat list: only the invisible root has rows.
int SplitPagesModel::rowCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : int(m_pages.size());
}

QVariant SplitPagesModel::data(const QModelIndex &index, int role) const
{
    // Invalid or out-of-range indexes give an empty QVariant instead of reading past the list.
    if (!index.isValid() || index.row() >= m_pages.size())
        return {};
    const Page &page = m_pages[index.row()];
    switch (role) {
    case pageNumberRole:
        // Page numbers start at one: row 0 shows page 1.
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

// These are the names QML delegates read; selectedRole is exposed as isSelected.
QHash<int, QByteArray> SplitPagesModel::roleNames() const
{
    return {{pageNumberRole, "pageNumber"},
            {selectedRole, "isSelected"},
            {thumbnailRole, "thumbnail"},
            {aspectRatioRole, "aspectRatio"}};
}

// Every page starts unselected and without a thumbnail. A full reset is used because the row count
// changes with the document.
void SplitPagesModel::reset(const QList<double> &aspectRatios)
{
    beginResetModel();
    m_pages.clear();
    for (double ratio : aspectRatios)
        m_pages.append(Page{ratio, {}, false});
    endResetModel();
}

// Rows out of range are ignored, and only the thumbnail role of the changed row is announced.
void SplitPagesModel::setThumbnail(int row, const QString &source)
{
    if (row < 0 || row >= m_pages.size())
        return;
    m_pages[row].thumbnail = source;
    emit dataChanged(index(row), index(row), {thumbnailRole});
}

// Emits dataChanged only for rows whose flag flips, so toggling one page updates one delegate.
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

SplitViewModel::SplitViewModel(QObject *parent)
    : SplitViewModel(ExtractFunction(&SplitService::extractPages), parent)
{}

// canProcess depends on the document and on the selection, so a change to either announces it
// again.
SplitViewModel::SplitViewModel(ExtractFunction extract, QObject *parent)
    : BatchViewModel({u"pdf"_qs}, parent), m_extract(std::move(extract))
{
    connect(this, &SplitViewModel::documentChanged, this, &SplitViewModel::canProcessChanged);
    connect(this, &SplitViewModel::selectedPagesChanged, this, &SplitViewModel::canProcessChanged);
    // this-> is needed because the constructor parameter extract hides the member function inside
    // this lambda.
    watchSignatures(Signatures::Change::extract, [this] { this->extract(); });
}

// Cancels the running renderer and removes every thumbnail stored under this object's owner key.
SplitViewModel::~SplitViewModel()
{
    stopThumbnails();
    ThumbnailStore::removeOwner(ownerKey());
}

// The key comes from the object's address in hex, so two screens open at once keep their
// thumbnails apart.
QString SplitViewModel::ownerKey() const
{
    return u"split-" + QString::number(quintptr(this), 16);
}

QString SplitViewModel::pageCountText() const
{
    return Plural::pages(pageCount());
}

int SplitViewModel::pageCount() const
{
    return m_document ? m_document->pageCount() : 0;
}

// A QSet has no order; sorting gives ascending pages, so {7, 2, 4} becomes [2, 4, 7].
QList<int> SplitViewModel::selectedPages() const
{
    QList<int> pages(m_selected.begin(), m_selected.end());
    std::sort(pages.begin(), pages.end());
    return pages;
}

// Only the first URL the screen accepts is loaded, because it shows one document.
void SplitViewModel::addFiles(const QList<QUrl> &urls)
{
    for (const QUrl &url : urls) {
        if (accepts(url)) {
            loadFile(url);
            return;
        }
    }
}

void SplitViewModel::loadFile(const QUrl &url)
{
    if (isProcessing())
        return;
    // A file that could not be opened left only its message: the document shown stays.
    if (m_showsLoadFailure)
        clearResult();
    else if (hasResult())
        clear();
    m_showsLoadFailure = false;
    if (!accepts(url))
        return;
    // damaged is the reason shown if open does not set one.
    PdfDocument::OpenFailure failure = PdfDocument::OpenFailure::damaged;
    std::unique_ptr<PdfDocument> document = PdfDocument::open(url.toLocalFile(), true, &failure);
    if (!document) {
        refuse(u"Nie można otworzyć: " + QFileInfo(url.toLocalFile()).fileName() + u" — " +
               PdfDocument::failureText(failure));
        m_showsLoadFailure = true;
        return;
    }
    // The opened document is parked for filesDidChange, which takes it instead of opening the file
    // a second time.
    m_loaded = std::move(document);
    // The same file again starts over too: a fresh selection and fresh thumbnails.
    if (files() == QList<QUrl>{url})
        filesDidChange();
    else
        setFiles({url});
}

// Takes the document parked by loadFile, or opens the listed file when none is parked. It then
// resets the placeholders, the thumbnail count and the selection before announcing the change.
void SplitViewModel::filesDidChange()
{
    stopThumbnails();
    ThumbnailStore::removeOwner(ownerKey());
    m_document = std::move(m_loaded);
    if (!m_document && !files().isEmpty())
        m_document = PdfDocument::open(file().toLocalFile());
    // Placeholders take the shape each page will have once drawn.
    QList<double> ratios;
    // Example: a 595 by 842 crop box with rotation 90 or 270 gives 842 / 595, about 1.415. A box
    // with a zero side gives a ratio that is not finite or not positive, which falls back to 0.75.
    for (int i = 0; i < pageCount(); ++i) {
        const QRectF box = m_document->cropBox(i).value_or(QRectF(0, 0, 595, 842));
        const bool turned = m_document->rotation(i) % 180 != 0;
        const double ratio = turned ? box.height() / box.width() : box.width() / box.height();
        ratios.append(std::isfinite(ratio) && ratio > 0 ? ratio : 0.75);
    }
    m_pages.reset(ratios);
    m_thumbnailCount = 0;
    setSelection({});
    emit documentChanged();
    emit thumbnailsChanged();
    // Without a document no renderer starts, and the list stays empty.
    if (m_document)
        startThumbnails();
}

void SplitViewModel::startThumbnails()
{
    // The renderer opens the file for itself: a document is used by one thread at a time.
    auto cancel = std::make_shared<std::atomic<bool>>(false);
    // Stored so stopThumbnails can set it; the task keeps its own shared copy.
    m_cancelThumbnails = cancel;
    // The generation goes into both the store key and the delivery check, so pages from an earlier
    // task never land in the new list.
    const int generation = ++m_generation;
    const QString path = file().toLocalFile();
    const QString owner = ownerKey();
    // The QPointer lets the queued delivery see that the view model has been destroyed.
    const QPointer<SplitViewModel> self(this);
    QThreadPool::globalInstance()->start([=] {
        const std::unique_ptr<PdfDocument> document = PdfDocument::open(path);
        if (!document)
            return;
        const int count = document->pageCount();
        // The flag is checked before each page and again after each render, so a cancelled task
        // stores nothing more.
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
                    // self is null once the view model is destroyed. The generation differs after
                    // stopThumbnails or a newer start.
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

// Bumps the generation even when no task is running, so any delivery still queued is refused.
void SplitViewModel::stopThumbnails()
{
    if (m_cancelThumbnails)
        *m_cancelThumbnails = true;
    m_cancelThumbnails.reset();
    ++m_generation;
}

// QSet::remove reports whether the page was there, so one call both tests and removes. Toggling 3
// in {1, 3} gives {1}; in {1} it gives {1, 3}.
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
    const QSet<int> pages = SplitService::parseRange(text, pageCount());
    // A typing slip must not wipe a selection made page by page.
    if (pages.isEmpty()) {
        setRangeHint(u"Zakres nie wskazuje żadnej strony (dokument ma " +
                     Plural::pagesAccusative(pageCount()) + u"), np. 1-5, 8, 12");
        return;
    }
    // A valid range clears the hint and replaces the whole selection with the parsed set.
    setRangeHint({});
    setSelection(pages);
}

void SplitViewModel::setRangeHint(const QString &hint)
{
    if (hint == m_rangeHint)
        return;
    m_rangeHint = hint;
    emit rangeHintChanged();
}

// An equal set does nothing. Otherwise the set and the model rows are updated before
// selectedPagesChanged, so listeners see both in step.
void SplitViewModel::setSelection(const QSet<int> &selected)
{
    if (selected == m_selected)
        return;
    m_selected = selected;
    m_pages.setSelection(selected);
    emit selectedPagesChanged();
}

// Ignored during a run. It clears the load-failure flag, then empties the files and the result
// through the base dismissal.
void SplitViewModel::clear()
{
    if (isProcessing())
        return;
    m_showsLoadFailure = false;
    BatchViewModel::dismissResult();
}

// After a load failure only the message is cleared, so the document shown beneath it stays. Other
// banners are dismissed in full.
void SplitViewModel::dismissResult()
{
    if (!m_showsLoadFailure) {
        BatchViewModel::dismissResult();
        return;
    }
    m_showsLoadFailure = false;
    clearResult();
}

// The selection and the separate-files option are read once here, so clicks during the run do not
// change what is extracted. beginRun counts the selected pages, but the worker ignores the
// progress callback.
void SplitViewModel::extract()
{
    if (!canProcess() || askAboutSignatures())
        return;
    const QList<int> pages = selectedPages();
    const bool separate = m_extractAsSeparateFiles;
    beginRun(int(pages.size()));
    runInBackground<QList<Record>>(
        [extract = m_extract, path = file().toLocalFile(), pages, separate, folder = resolveOutputDir(),
         baseName = QFileInfo(file().toLocalFile()).completeBaseName(), signedInput = signedInput()](
            const Progress &) { return extract(path, pages, separate, folder, baseName, signedInput); },
        [this, separate, count = int(pages.size())](const QList<Record> &records) {
            // Only successful records with an output path become output links. resultText builds
            // the message and sets whether it is an error.
            QList<QUrl> outputs;
            for (const Record &record : records) {
                if (record.success && record.output)
                    outputs.append(QUrl::fromLocalFile(*record.output));
            }
            bool isError = false;
            const QString message = SplitService::resultText(records, separate, count, &isError);
            endRun(message, isError, outputs);
        });
}
