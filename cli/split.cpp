/*
 * Runs the split command on exactly one PDF. It opens the file, turns the --pages range into a
 * sorted list of page numbers, and extracts those pages through SplitService into one file or,
 * with --separate, into one file per page. A single refused record for a signed input ends with
 * the remove-signatures hint. Otherwise the written paths, the summary and the signature notes are
 * printed.
 */
#include "cli.h"
#include "naming.h"
#include "pdfdocument.h"
#include "plural.h"
#include "splitservice.h"

#include <QFileInfo>

#include <algorithm>
#include <utility>

namespace Cli {

namespace {

int runSplit(const QStringList &arguments)
{
    Parsed parsed;
    QString error;
    if (!parse(arguments, {u"--pages"_qs, u"--outdir"_qs}, {u"--separate"_qs, removeSignaturesOption}, parsed,
               error))
        return usage(error);
    if (!parsed.options.contains(u"--pages"_qs))
        return usage(u"podaj strony: --pages ZAKRES (np. 1-5, 8, 12)."_qs);
    if (parsed.files.size() != 1)
        return usage(u"podaj dokładnie jeden plik PDF."_qs);

    const QString path = absolutePath(parsed.files.first());
    const QString name = QFileInfo(path).fileName();
    // why starts as damaged, so a file rejected by the extension check, for which open is never
    // called, still gets a reason text.
    PdfDocument::OpenFailure why = PdfDocument::OpenFailure::damaged;
    const std::unique_ptr<PdfDocument> document =
        lowerExtension(path) == u"pdf" ? PdfDocument::open(path, true, &why) : std::unique_ptr<PdfDocument>();
    if (!document) {
        err(u"Nie można otworzyć PDF: " + name + u" — " + PdfDocument::failureText(why));
        return someFailed;
    }
    // The page count is passed along with the range; when nothing is selected, the error message
    // states how many pages the document has.
    const QSet<int> selected =
        SplitService::parseRange(parsed.options.value(u"--pages"_qs), document->pageCount());
    if (selected.isEmpty())
        return usage(u"zakres „" + parsed.options.value(u"--pages"_qs) +
                     u"” nie wskazuje żadnej strony (dokument ma " +
                     Plural::pagesAccusative(document->pageCount()) + u").");
    // A set has no order, so the pages are sorted: a selection of 8, 1, 2 and 3 is extracted as 1,
    // 2, 3, 8.
    QList<int> pages(selected.begin(), selected.end());
    std::sort(pages.begin(), pages.end());

    const QString folder = outputFolder(parsed, path);
    const bool separate = parsed.options.contains(u"--separate"_qs);
    const QList<SplitService::Record> records =
        SplitService::extractPagesOf(*document, pages, separate, folder, QFileInfo(path).completeBaseName(),
                                     removesSignatures(parsed) ? Signatures::SignedInput::removeSignatures
                                                               : Signatures::SignedInput::refuse);
    if (records.size() == 1 && Signatures::isRefusal(records.first().reason)) {
        err(records.first().reason);
        hintRemoveSignatures();
        return someFailed;
    }
    // The outcome on its line, then the notes of the signatures, each on a line of its own.
    QList<SplitService::Record> outcome = records;
    QStringList notes;
    // Notes are moved out of the copy, so resultText sees records without them, while records
    // stays whole for the output loop below.
    for (SplitService::Record &record : outcome)
        notes += std::exchange(record.notes, {});
    bool isError = false;
    // Through isError, resultText also tells whether the outcome counts as a failure; that choice
    // picks the output stream and the exit code.
    const QString message = SplitService::resultText(outcome, separate, int(pages.size()), &isError);
    for (const SplitService::Record &record : records) {
        if (record.success)
            out(field(*record.output));
    }
    if (isError)
        err(field(QFileInfo(path).fileName()) + u'\t' + message);
    else
        out(message);
    for (const QString &note : std::as_const(notes))
        err(note);
    return isError ? someFailed : success;
}

} // namespace

Command splitCommand()
{
    return {u"split"_qs,
            u"split --pages ZAKRES [--separate] [--remove-signatures] [--outdir KATALOG] PLIK.pdf"_qs,
            u"Wyodrębnia wybrane strony (np. „1-5, 8, 12”) do jednego pliku lub, z --separate, do pliku na "
            u"stronę; "
            u"z pliku podpisanego elektronicznie tylko z --remove-signatures."_qs,
            runSplit};
}

} // namespace Cli
