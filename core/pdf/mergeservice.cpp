#include "mergeservice.h"

#include "pdfdocument.h"
#include "plural.h"
#include "writeproblem.h"

#include <QCollator>
#include <QDir>
#include <QFileInfo>

#include <algorithm>
#include <memory>
#include <vector>

namespace {

// Above this many inputs the files are reopened for each read instead of all staying open.
constexpr qsizetype keepFilesOpenLimit = 200;

QString fileName(const QString &path)
{
    return QFileInfo(path).fileName();
}

} // namespace

std::optional<MergeService::SortOrder> MergeService::sortOrder(const QString &rawValue)
{
    for (SortOrder order : {SortOrder::name, SortOrder::date, SortOrder::none}) {
        if (MergeService::rawValue(order) == rawValue)
            return order;
    }
    return std::nullopt;
}

QString MergeService::rawValue(SortOrder order)
{
    switch (order) {
    case SortOrder::name:
        return u"name"_qs;
    case SortOrder::date:
        return u"date"_qs;
    case SortOrder::none:
        break;
    }
    return u"none"_qs;
}

void MergeService::sortByName(QStringList &paths)
{
    QCollator collator{QLocale(QLocale::Polish, QLocale::Poland)};
    collator.setNumericMode(true);
    collator.setCaseSensitivity(Qt::CaseInsensitive);
    std::stable_sort(paths.begin(), paths.end(), [&](const QString &a, const QString &b) {
        return collator.compare(fileName(a), fileName(b)) < 0;
    });
}

void MergeService::sortByDate(QStringList &paths)
{
    std::vector<std::pair<qint64, QString>> dated;
    dated.reserve(paths.size());
    for (const QString &path : std::as_const(paths)) {
        const QDateTime modified = QFileInfo(path).lastModified();
        dated.emplace_back(
            modified.isValid() ? modified.toMSecsSinceEpoch() : std::numeric_limits<qint64>::min(), path);
    }
    std::stable_sort(dated.begin(), dated.end(),
                     [](const auto &a, const auto &b) { return a.first < b.first; });
    for (qsizetype i = 0; i < paths.size(); ++i)
        paths[i] = dated[size_t(i)].second;
}

MergeService::Result MergeService::merge(const QStringList &files, const QString &output, SortOrder sort,
                                         Signatures::SignedInput signedInput, const Extras &extras)
{
    QStringList ordered = files;
    if (sort == SortOrder::name)
        sortByName(ordered);
    else if (sort == SortOrder::date)
        sortByDate(ordered);

    const auto failure = [](const QString &error, qint64 pages = 0) {
        return Result{std::nullopt, pages, false, error, std::nullopt};
    };

    // The sources must stay open until the output has been written.
    std::vector<std::unique_ptr<PdfDocument>> sources;
    PdfWriter writer;
    qint64 pageCount = 0;
    const bool keepOpen = ordered.size() <= keepFilesOpenLimit;
    QStringList refusals;
    QStringList notes;
    QList<Bookmark> bookmarks;
    for (const QString &path : std::as_const(ordered)) {
        if (!QFileInfo::exists(path))
            return failure(u"Plik nie istnieje: " + fileName(path));
        PdfDocument::OpenFailure why = PdfDocument::OpenFailure::damaged;
        std::unique_ptr<PdfDocument> document = PdfDocument::open(path, keepOpen, &why);
        if (!document)
            return failure(u"Nie można otworzyć PDF: " + fileName(path) + u" — " +
                           PdfDocument::failureText(why));
        // Every signed input is named before anything is written.
        const Signatures::Rewrite rewrite =
            Signatures::beforeRewrite(*document, signedInput, Signatures::Change::merge);
        if (rewrite.refusal) {
            refusals.append(*rewrite.refusal);
            continue;
        }
        if (rewrite.failed)
            return failure(u"Nie można usunąć podpisu z pliku: " + fileName(path));
        notes += rewrite.notes;
        if (!refusals.isEmpty())
            continue;
        const int pages = document->pageCount();
        // Where each page went in the new file; -1 for one that could not be copied.
        std::vector<int> placed(size_t(std::max(pages, 0)), -1);
        for (int index = 0; index < pages; ++index) {
            if (writer.insertPage(*document, index))
                placed[size_t(index)] = int(pageCount++);
        }
        writer.copyNamedDestinations(*document);
        const QList<Bookmark> own = keptBookmarks(document->bookmarks(), [&](int index) {
            return index >= 0 && index < pages ? placed[size_t(index)] : -1;
        });
        if (extras.bookmarkPerFile) {
            const auto first = std::find_if(placed.begin(), placed.end(), [](int page) { return page >= 0; });
            if (first != placed.end())
                bookmarks.append(Bookmark{QFileInfo(path).completeBaseName(), *first, {}, false, own});
        } else {
            bookmarks += own;
        }
        sources.push_back(std::move(document));
    }

    if (!refusals.isEmpty()) {
        Result refused = failure(refusals.join(u'\n'));
        refused.refusals = refusals;
        return refused;
    }
    if (pageCount < 1)
        return failure(u"Brak stron do scalenia"_qs);
    writer.setBookmarks(bookmarks);
    if (!extras.pageNumbers.isEmpty() && !writer.numberPages(extras.pageNumbers, extras.position))
        return failure(u"Nie udało się ponumerować stron"_qs, pageCount);

    const QString folder = QFileInfo(output).absolutePath();
    WriteProblem::clear();
    const std::optional<Trash::Place> place = writer.writeKeepingExisting(output);
    if (!place)
        return failure(WriteProblem::withReason(u"Nie udało się zapisać pliku wynikowego"_qs, folder),
                       pageCount);
    return Result{place->path, pageCount, true, std::nullopt, place->notice, notes};
}

QString MergeService::successMessage(qint64 pageCount, const QString &outputFilename)
{
    return u"Scalono " + Plural::pagesAccusative(pageCount) + u" → " + outputFilename;
}
