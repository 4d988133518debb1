/*
 * Runs the ocr command: it validates the flags, then recognizes the whole batch in one of two
 * ways. With --layout it goes through the Azure document service; otherwise it uses the local
 * OCRService, which produces Word or, with --pdf, a searchable PDF. Both ways report each finished
 * file through one shared callback. That callback prints the result, counts failures, records
 * signature refusals and moves the progress on to the next file.
 */
#include "azuredocumentservice.h"
#include "cli.h"
#include "ocrservice.h"

#include <QFileInfo>

namespace Cli {

int runOcr(const QStringList &arguments)
{
    Parsed parsed;
    QString error;
    if (!parse(arguments, {u"--outdir"_qs}, {u"--layout"_qs, u"--pdf"_qs, removeSignaturesOption}, parsed,
               error))
        return usage(error);
    if (parsed.files.isEmpty())
        return usage(u"podaj co najmniej jeden plik (PDF, JPG, PNG, TIFF, BMP, HEIC)."_qs);
    QStringList files;
    for (const QString &file : std::as_const(parsed.files))
        files.append(absolutePath(file));
    // As on the screen: each document beside its input unless a folder is given.
    const std::optional<QString> outdir = chosenOutputFolder(parsed);

    // The layer of words is laid by the engine on this machine: the cloud writes Word only.
    const bool pdf = parsed.options.contains(u"--pdf"_qs);
    // The cloud path writes Word only, so asking for a PDF text layer together with --layout is
    // refused before any work starts.
    if (pdf && parsed.options.contains(u"--layout"_qs))
        return usage(u"--layout i --pdf wykluczają się: PDF z warstwą tekstu powstaje na tym komputerze."_qs);
    const bool layout = parsed.options.contains(u"--layout"_qs);
    if (layout) {
        // Settings are loaded from the store first; without an address and a key the batch fails
        // before touching any file.
        AzureDocumentService::configureFromStore();
        if (!AzureDocumentService::isConfigured()) {
            err(u"Azure API nie skonfigurowane: ustaw adres i klucz w Ustawieniach programu."_qs);
            return someFailed;
        }
    }
    Progress progress;
    // Progress for the first file is started here because the callback only announces the file
    // after the one it has just reported.
    progress.file(1, int(files.size()), QFileInfo(files.first()).fileName());
    int failures = 0;
    bool refusedSigned = false;
    const auto report = [&](int done, int total, const QString &input, bool ok,
                            const std::optional<QString> &output, const std::optional<QString> &message,
                            const QStringList &notes) {
        progress.finish();
        const QString name = QFileInfo(input).fileName();
        if (ok && output) {
            out(field(name) + u'\t' + field(*output));
            for (const QString &note : notes)
                err(note);
        } else {
            ++failures;
            // The error text is matched against the signature refusal wording, so that the
            // remove-signatures hint is printed once, after the whole batch.
            refusedSigned = refusedSigned || Signatures::isRefusal(message.value_or(QString()));
            err(field(name) + u'\t' + message.value_or(u"Rozpoznawanie nie powiodło się"_qs));
        }
        // done counts finished files, so files[done] is the next one: after the first of three,
        // done is 1 and files[1] is shown as 2/3.
        if (done < total)
            progress.file(done + 1, total, QFileInfo(files[done]).fileName());
    };
    if (layout) {
        AzureDocumentService::analyzeBatch(files, outdir,
                                           [&](int done, int total, const AzureDocumentService::Result &r) {
                                               report(done, total, r.input, r.success, r.output, r.error, {});
                                           });
    } else {
        OCRService::recognizeBatch(
            files, outdir,
            [&](int done, int total, const OCRService::Result &r) {
                report(done, total, r.input, r.success, r.output, r.error, r.notes);
            },
            pdf ? OCRService::Output::searchablePdf : OCRService::Output::word, {},
            removesSignatures(parsed) ? Signatures::SignedInput::removeSignatures
                                      : Signatures::SignedInput::refuse);
    }
    if (refusedSigned)
        hintRemoveSignatures();
    return failures == 0 ? success : someFailed;
}

} // namespace Cli
