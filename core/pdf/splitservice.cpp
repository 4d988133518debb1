/*
 * Copies chosen pages of a PDF into one new PDF or into one file per page, then sums up the
 * outcome in one message. parseRange turns the user's text into zero-based page indices.
 * extractPages opens the file, extractPagesOf settles signatures through
 * Signatures::beforeRewrite, and writePages writes and returns Records. For separate files, the
 * Records follow the requested pages one for one. resultText reads the Records back, taking
 * failure reasons from WriteProblem, which writePages clears before it writes.
 */
#include "splitservice.h"

#include "atomicfile.h"
#include "naming.h"
#include "pdfdocument.h"
#include "plural.h"
#include "textutil.h"
#include "writeproblem.h"

#include <QFileInfo>

#include <algorithm>
#include <map>
#include <memory>
#include <vector>

// Returns zero-based indices, e.g. "1-3, 5, 9" with 6 pages gives {0, 1, 2, 4}. Parts that do not
// parse, or that name no page in 1..pageCount, are dropped without error, and duplicates collapse
// in the set.
QSet<int> SplitService::parseRange(const QString &text, int pageCount)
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
            // A range needs exactly two numbers, so "4-" or "1-2-3" is skipped; a reversed range
            // such as "5-2" adds nothing, since lower exceeds upper.
            if (numbers.size() != 2)
                continue;
            // The ends are clamped, so "0-100" with 10 pages gives indices 0 to 9.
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

QList<SplitService::Record> SplitService::extractPages(const QString &path, const QList<int> &pages,
                                                       bool separateFiles, const QString &folder,
                                                       const QString &baseName,
                                                       Signatures::SignedInput signedInput)
{
    // An unwritable folder gives a single failure record in either mode.
    if (const std::optional<QString> problem = WriteProblem::ofFolder(folder))
        return {Record{false, std::nullopt, *problem}};
    PdfDocument::OpenFailure why = PdfDocument::OpenFailure::damaged;
    const std::unique_ptr<PdfDocument> document = PdfDocument::open(path, true, &why);
    // An empty selection gives no records; otherwise there is one failure per page for separate
    // files, or one for a single file, each with the open failure text.
    if (!document)
        return pages.isEmpty() ? QList<Record>()
                               : QList<Record>(separateFiles ? pages.size() : 1,
                                               Record{false, std::nullopt, PdfDocument::failureText(why)});
    return extractPagesOf(*document, pages, separateFiles, folder, baseName, signedInput);
}

QList<SplitService::Record> SplitService::extractPagesOf(PdfDocument &document, const QList<int> &pages,
                                                         bool separateFiles, const QString &folder,
                                                         const QString &baseName,
                                                         Signatures::SignedInput signedInput)
{
    // Repeated here for callers that pass an already open document directly.
    if (const std::optional<QString> problem = WriteProblem::ofFolder(folder))
        return {Record{false, std::nullopt, *problem}};
    const Signatures::Rewrite rewrite =
        Signatures::beforeRewrite(document, signedInput, Signatures::Change::extract);
    if (rewrite.refusal)
        return {Record{false, std::nullopt, *rewrite.refusal}};
    if (rewrite.failed)
        return {Record{false, std::nullopt, {}}};
    QList<Record> records = writePages(document, pages, separateFiles, folder, baseName);
    // Notes go on the first record only; resultText gathers notes from every record, so each shows
    // once.
    if (!records.isEmpty())
        records.first().notes = rewrite.notes;
    return records;
}

QList<SplitService::Record> SplitService::writePages(const PdfDocument &document, const QList<int> &pages,
                                                     bool separateFiles, const QString &folder,
                                                     const QString &baseName)
{
    QList<Record> records;
    WriteProblem::clear();
    const int count = document.pageCount();
    // Pages that share their resources would each carry all of them; pages with their own
    // resources are copied as they are (looking at every content stream costs more than the copy).
    const bool trim = document.pagesShareResources();
    // Used by the single-file route: trims resources when trim is set, writes under a free name
    // and turns the outcome into a Record.
    const auto write = [&](PdfWriter &writer, const QString &suffix) {
        if (trim)
            writer.removeUnreferencedResources();
        const QString output = uniquePath(folder + u'/' + fittedName(baseName, suffix));
        const std::optional<QString> written = writer.write(output);
        return written ? Record{true, *written, {}}
                       : Record{false, std::nullopt, WriteProblem::explain(folder)};
    };

    if (separateFiles) {
        // Every page is written to its temporary file first; one flush then makes them all
        // durable before they are given their names (a flush per file costs more than the copy).
        // A temporary file holds a descriptor until then: a few hundred pages at a time.
        constexpr size_t pagesPerFlush = 256;
        std::vector<std::pair<qsizetype, std::unique_ptr<AtomicFile>>> written;
        // Flushes the folder once, then commits each pending file to its name. If the flush fails,
        // every pending row gets the same reason and none is committed. With 600 pages it runs
        // after pages 256 and 512, then at the end for the last 88.
        const auto settle = [&] {
            if (written.empty())
                return;
            if (!AtomicFile::flushFileSystem(folder)) {
                const QString reason = WriteProblem::explain(folder);
                for (auto &[row, file] : written)
                    records[row].reason = reason;
            } else {
                for (auto &[row, file] : written) {
                    if (file->commit(true))
                        records[row] = {true, file->targetPath(), {}};
                    else
                        records[row].reason = WriteProblem::explain(folder);
                }
            }
            written.clear();
        };
        for (int index : pages) {
            // A record is appended for every requested page before anything is tried, so row r
            // always belongs to pages[r]; a bad index or failed insert leaves it failed with no
            // reason.
            records.append({false, std::nullopt, {}});
            PdfWriter writer;
            if (index < 0 || index >= count || !writer.insertPage(document, index))
                continue;
            if (trim)
                writer.removeUnreferencedResources();
            auto file = std::make_unique<AtomicFile>(uniquePath(
                folder + u'/' + fittedName(baseName, u"_strona_" + QString::number(index + 1) + u".pdf")));
            // A file that cannot be opened or filled is dropped, and its row gets the folder's
            // reason at once.
            if (file->open() && writer.writeInto(*file))
                written.emplace_back(records.size() - 1, std::move(file));
            else
                records.last().reason = WriteProblem::explain(folder);
            if (written.size() == pagesPerFlush)
                settle();
        }
        settle();
        return records;
    }

    if (pages.isEmpty())
        return records;
    PdfWriter writer;
    // Source page index to its position in the new document; for a page requested twice, emplace
    // keeps the first position.
    std::map<int, int> placed;
    for (int index : pages) {
        if (index >= 0 && index < count && writer.insertPage(document, index))
            placed.emplace(index, writer.pageCount() - 1);
    }
    // A document of no pages would be a failure reported as success.
    if (writer.pageCount() == 0)
        return {Record{false, std::nullopt, {}}};
    // The bookmarks that lead into the pages taken, now leading to them here.
    writer.setBookmarks(keptBookmarks(document.bookmarks(), [&](int index) {
        const auto found = placed.find(index);
        // Bookmarks into pages that were not taken get -1.
        return found == placed.end() ? -1 : found->second;
    }));
    // Named from the first and last pages in the given order, not the lowest and highest: indices
    // {2, 3, 4} give _strony_3-5.pdf, and a single index 6 gives _strona_7.pdf.
    const QString part = pages.size() == 1 ? QString(u"strona_" + QString::number(pages.first() + 1))
                                           : QString(u"strony_" + QString::number(pages.first() + 1) + u'-' +
                                                     QString::number(pages.last() + 1));
    records.append(write(writer, u'_' + part + u".pdf"));
    return records;
}

// isError must point to a bool; it is written on every call.
QString SplitService::resultText(const QList<Record> &records, bool separateFiles, int selectedCount,
                                 bool *isError)
{
    // An empty list counts as failure, so zero written files never read as success.
    const bool allSucceeded = !records.isEmpty() && std::all_of(records.begin(), records.end(),
                                                                [](const Record &r) { return r.success; });
    *isError = !allSucceeded;
    if (!allSucceeded) {
        // The first failure that has a reason supplies the text; failures without one add nothing.
        const auto explained = std::find_if(records.begin(), records.end(), [](const Record &r) {
            return !r.success && !r.reason.isEmpty();
        });
        return u"Wyodrębnianie nie powiodło się"_qs +
               (explained == records.end() ? QString() : u" — " + explained->reason);
    }
    QStringList lines;
    // Separate files count the records; a single file counts selectedCount, since its one record
    // stands for all its pages.
    if (separateFiles)
        lines.append(u"Wyodrębniono " + Plural::pagesAccusative(records.size()) + u" jako osobne pliki");
    else
        lines.append(u"Wyodrębniono " + Plural::pagesAccusative(selectedCount) + u" → " +
                     QFileInfo(*records.first().output).fileName());
    for (const Record &record : records)
        lines += record.notes;
    return lines.join(u'\n');
}
