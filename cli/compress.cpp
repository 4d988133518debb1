/*
 * The "compress" subcommand. It checks the options and the level, makes every file path absolute
 * and picks one output folder for the batch. Each file is then run through CompressService, with
 * progress on a terminal, and gets one tab-separated line on standard output: name, size before,
 * size after or "—", then the saving or the reason. At the end, a summary built from the collected
 * rows goes to standard error or standard output, and the exit code follows it.
 */
#include "cli.h"
#include "compressservice.h"
#include "naming.h"

#include <QFileInfo>

namespace Cli {

namespace {

int runCompress(const QStringList &arguments)
{
    Parsed parsed;
    QString error;
    if (!parse(arguments, {u"--level"_qs, u"--outdir"_qs}, {u"--raster"_qs, removeSignaturesOption}, parsed,
               error))
        return usage(error);
    // Defaults to "srednia". Case is folded, and both spellings of the middle level are accepted.
    const QString levelText = parsed.options.value(u"--level"_qs, u"srednia"_qs).toLower();
    const QHash<QString, CompressionLevel> levels{{u"niska"_qs, CompressionLevel::low},
                                                  {u"srednia"_qs, CompressionLevel::medium},
                                                  {u"średnia"_qs, CompressionLevel::medium},
                                                  {u"wysoka"_qs, CompressionLevel::high}};
    if (!levels.contains(levelText))
        return usage(u"nieznany poziom „" + levelText + u"” (dozwolone: niska, srednia, wysoka).");
    // Must come before files.first() below, which needs at least one file.
    if (parsed.files.isEmpty())
        return usage(u"podaj co najmniej jeden plik PDF."_qs);

    // A file of another type fails alone, as a file the tool cannot open does.
    QStringList files;
    for (const QString &file : std::as_const(parsed.files))
        files.append(absolutePath(file));
    // One folder for the batch, as on the screen: the chosen one, else the first file's.
    const QString folder = outputFolder(parsed, files.first());

    const CompressionMethod method =
        parsed.options.contains(u"--raster"_qs) ? CompressionMethod::raster : CompressionMethod::keepText;
    const Signatures::SignedInput signedInput = removesSignatures(parsed)
                                                    ? Signatures::SignedInput::removeSignatures
                                                    : Signatures::SignedInput::refuse;
    bool refusedSigned = false;
    Progress progress;
    QList<CompressFileInfo> rows;
    for (qsizetype i = 0; i < files.size(); ++i) {
        const QString name = QFileInfo(files[i]).fileName();
        progress.file(int(i + 1), int(files.size()), name);
        CompressFileInfo row;
        row.url = QUrl::fromLocalFile(files[i]);
        row.originalSize = std::max<qint64>(QFileInfo(files[i]).size(), 0);
        // Any file whose extension is not "pdf" fails here without reaching the service, and the
        // batch goes on.
        const auto result =
            lowerExtension(files[i]) != u"pdf"
                ? CompressService::FileResult::failure(u"Nie jest plikiem PDF: " + name)
                : CompressService::compressFile(
                      files[i], folder, levels.value(levelText),
                      [&](int done, int total) { progress.page(done, total); }, method, signedInput);
        // Called after every file, successful or not: it clears the progress line before the
        // result line and stops here if the run was interrupted.
        progress.finish();
        if (result.success) {
            row.outputURL = QUrl::fromLocalFile(*result.output);
            row.compressedSize = result.size.value_or(0);
            row.warning = result.warning;
            // Sizes come from formatSize; the saving is rounded to a whole percent by "%.0f".
            out(field(name) + u'\t' + CompressService::formatSize(row.originalSize) + u'\t' +
                CompressService::formatSize(*row.compressedSize) + u'\t' +
                QString::asprintf("%.0f", CompressService::saving(row.originalSize, *row.compressedSize)) +
                u'%');
            if (row.warning) {
                for (const QString &note : row.warning->split(u'\n'))
                    err(note);
            }
        } else if (result.alreadyCompact) {
            // Not written, not failed: the input stays the smallest version.
            row.alreadyCompact = true;
            // The em dash stands where the compressed size would be, since nothing was written.
            out(field(name) + u'\t' + CompressService::formatSize(row.originalSize) + u"\t—\t" +
                CompressService::alreadyCompactText(files[i]));
        } else {
            row.error = result.error;
            // The flag stays set once any file is refused, so the hint is printed once, after the
            // summary.
            refusedSigned = refusedSigned || Signatures::isRefusal(result.error.value_or(QString()));
            out(field(name) + u'\t' + CompressService::formatSize(row.originalSize) + u"\t—\t" +
                result.error.value_or(QString()));
        }
        rows.append(row);
    }
    // The notes were written with their files.
    for (CompressFileInfo &row : rows)
        row.warning.reset();
    bool isError = false;
    const QString message = CompressService::summary(rows, &isError);
    (isError ? err(message) : out(message));
    if (refusedSigned)
        hintRemoveSignatures();
    // someFailed (1) when the summary reports an error, else success (0).
    return isError ? someFailed : success;
}

} // namespace

Command compressCommand()
{
    return {
        u"compress"_qs,
        u"compress [--level niska|srednia|wysoka] [--raster] [--remove-signatures] [--outdir KATALOG] PLIK.pdf..."_qs,
        u"Kompresuje pliki PDF, zachowując tekst i formularze (--raster: strony jako obrazy JPEG); wypisuje "
        u"nazwę, rozmiar przed i po oraz oszczędność. Pliku, którego nie da się zmniejszyć, nie zapisuje; "
        u"pliku podpisanego elektronicznie nie zmienia, chyba że podano --remove-signatures."_qs,
        runCompress};
}

} // namespace Cli
