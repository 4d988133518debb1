/*
 * Runs the convert command: it checks the orientation option and the file list, then converts each
 * document to PDF one at a time through ConvertService. Each file gets one tab-separated line, on
 * standard output when it succeeds or on the error stream when it fails. A failed file does not
 * stop the batch; the exit code only tells whether any file failed.
 */
#include "cli.h"
#include "convertservice.h"

#include <QFileInfo>

namespace Cli {

namespace {

int runConvert(const QStringList &arguments)
{
    Parsed parsed;
    QString error;
    if (!parse(arguments, {u"--orientation"_qs, u"--outdir"_qs}, {}, parsed, error))
        return usage(error);
    const QHash<QString, ConvertService::PageOrientation> orientations{
        {u"auto"_qs, ConvertService::PageOrientation::automatic},
        {u"portrait"_qs, ConvertService::PageOrientation::portrait},
        {u"landscape"_qs, ConvertService::PageOrientation::landscape}};
    // Case is ignored and a missing option means auto, so --orientation Landscape maps to
    // landscape, and no option at all maps to automatic.
    const QString orientationText = parsed.options.value(u"--orientation"_qs, u"auto"_qs).toLower();
    if (!orientations.contains(orientationText))
        return usage(u"nieznana orientacja „" + orientationText +
                     u"” (dozwolone: auto, portrait, landscape).");
    if (parsed.files.isEmpty())
        return usage(u"podaj co najmniej jeden dokument."_qs);

    QStringList files;
    for (const QString &file : std::as_const(parsed.files))
        files.append(absolutePath(file));
    // Like the screen: each PDF beside its document unless a folder is given.
    const std::optional<QString> outdir = chosenOutputFolder(parsed);

    Progress progress;
    int failures = 0;
    int index = 0;
    for (const QString &file : std::as_const(files)) {
        // The counter starts at 1, so three files are shown as 1/3, 2/3 and 3/3.
        progress.file(++index, int(files.size()), QFileInfo(file).fileName());
        const ConvertService::Result result =
            ConvertService::convert(file, outdir, orientations.value(orientationText));
        progress.finish();
        if (result.success) {
            // On success the output path is dereferenced without a check; a notice, when the
            // service gives one, follows on its own line.
            out(field(QFileInfo(file).fileName()) + u'\t' + field(*result.output));
            if (result.notice)
                out(*result.notice);
        } else {
            ++failures;
            err(field(QFileInfo(file).fileName()) + u'\t' +
                result.error.value_or(u"Konwersja nie powiodła się"_qs));
        }
    }
    return failures == 0 ? success : someFailed;
}

} // namespace

Command convertCommand()
{
    return {
        u"convert"_qs, u"convert [--orientation auto|portrait|landscape] [--outdir KATALOG] PLIK..."_qs,
        u"Konwertuje dokumenty (DOCX, DOC, RTF, ODT, XLS, XLSX, ODS, CSV, PPT, PPTX, ODP, HTML, TXT) do PDF "
        u"przez LibreOffice, a bez niego (DOCX, DOC, RTF, HTML, TXT) wbudowanym modułem."_qs,
        runConvert};
}

} // namespace Cli
