#include "cli.h"
#include "mergeservice.h"

#include <QDir>
#include <QFileInfo>

namespace Cli {

namespace {

int runMerge(const QStringList &arguments)
{
    Parsed parsed;
    QString error;
    if (!parse(arguments, {u"-o"_qs, u"--output"_qs, u"--sort"_qs}, {removeSignaturesOption}, parsed, error))
        return usage(error);
    const QString output = parsed.options.value(u"-o"_qs, parsed.options.value(u"--output"_qs));
    if (output.isEmpty())
        return usage(u"podaj plik wynikowy: -o PLIK."_qs);
    const QString sortText = parsed.options.value(u"--sort"_qs, u"none"_qs);
    const std::optional<MergeService::SortOrder> sort = MergeService::sortOrder(sortText);
    if (!sort)
        return usage(u"nieznany porządek „" + sortText + u"” (dozwolone: name, date, none).");
    if (parsed.files.size() < 2)
        return usage(u"Potrzeba min. 2 plików"_qs);

    QStringList files;
    for (const QString &file : std::as_const(parsed.files))
        files.append(absolutePath(file));
    const QString outputPath = absolutePath(output);
    // As command-line tools do, the output's folder is made when missing.
    QDir().mkpath(QFileInfo(outputPath).absolutePath());

    const MergeService::Result result =
        MergeService::merge(files, outputPath, *sort,
                            removesSignatures(parsed) ? Signatures::SignedInput::removeSignatures
                                                      : Signatures::SignedInput::refuse);
    if (!result.success) {
        // Every signed input has its line.
        if (!result.refusals.isEmpty()) {
            for (const QString &line : result.refusals)
                err(line);
            hintRemoveSignatures();
            return someFailed;
        }
        err(result.error.value_or(u"Nieznany błąd"_qs));
        return someFailed;
    }
    out(MergeService::successMessage(result.pageCount,
                                     QFileInfo(result.outputPath.value_or(outputPath)).fileName()));
    if (result.notice)
        out(*result.notice);
    for (const QString &note : result.notes)
        err(note);
    return success;
}

} // namespace

Command mergeCommand()
{
    return {
        u"merge"_qs,
        u"merge [--sort name|date|none] [--remove-signatures] -o WYNIK.pdf PLIK.pdf PLIK.pdf..."_qs,
        u"Scala pliki PDF w jeden (kolejność: podana, wg nazwy lub daty; istniejący WYNIK trafia do kosza). "
        u"Pliku podpisanego elektronicznie nie zmienia, chyba że podano --remove-signatures."_qs,
        runMerge};
}

} // namespace Cli
