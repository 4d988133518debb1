/*
 * Runs the pdf2word command: each file of the batch is converted to .docx in one output folder,
 * chosen from the first file. It uses LibreOffice when it is found and --text-only is absent, and
 * the native converter otherwise. A file without a .pdf suffix fails on its own line while the
 * rest continue.
 */
#include "cli.h"
#include "convertservice.h"
#include "pdftowordservice.h"

#include <QFileInfo>

namespace Cli {

namespace {

int runPdfToWord(const QStringList &arguments)
{
    Parsed parsed;
    QString error;
    if (!parse(arguments, {u"--outdir"_qs}, {u"--text-only"_qs}, parsed, error))
        return usage(error);
    if (parsed.files.isEmpty())
        return usage(u"podaj co najmniej jeden plik PDF."_qs);
    // A file of another type fails alone, as a file the tool cannot open does.
    QStringList files;
    for (const QString &file : std::as_const(parsed.files))
        files.append(absolutePath(file));
    // As on the screen: one folder for the batch, and one look for LibreOffice.
    const QString folder = outputFolder(parsed, files.first());
    // LibreOffice is looked up once for the whole batch; --text-only skips the lookup, so the
    // native converter is used for every file.
    const std::optional<QString> soffice =
        parsed.options.contains(u"--text-only"_qs) ? std::nullopt : ConvertService::findSoffice();

    Progress progress;
    int failures = 0;
    int index = 0;
    for (const QString &file : std::as_const(files)) {
        const QString name = QFileInfo(file).fileName();
        progress.file(++index, int(files.size()), name);
        // The suffix check ignores case, so report.PDF is accepted; a non-PDF gets an outcome with
        // no URL and a message naming the file.
        const PdfToWordService::Outcome outcome =
            QFileInfo(file).suffix().toLower() != u"pdf"
                ? PdfToWordService::Outcome{false, std::nullopt, u"Nie jest plikiem PDF: " + name}
            : soffice ? PdfToWordService::convertWithLibreOffice(*soffice, file, folder)
                      : PdfToWordService::convertNative(file, folder);
        progress.finish();
        // Success also needs a URL, since its local file path is what gets printed.
        if (outcome.success && outcome.url) {
            out(field(name) + u'\t' + field(outcome.url->toLocalFile()));
        } else {
            ++failures;
            err(field(name) + u'\t' + outcome.error.value_or(u"Konwersja nie powiodła się"_qs));
        }
    }
    return failures == 0 ? success : someFailed;
}

} // namespace

Command pdfToWordCommand()
{
    return {u"pdf2word"_qs, u"pdf2word [--outdir KATALOG] [--text-only] PLIK.pdf..."_qs,
            u"Zamienia pliki PDF na dokumenty Word (.docx): przez LibreOffice, a z --text-only lub bez "
            u"LibreOffice jako tekst stron, akapit na wiersz."_qs,
            runPdfToWord};
}

} // namespace Cli
