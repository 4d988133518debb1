/*
 * Runs the merge command: it validates the bookmark, page-number, sort and output options and
 * requires at least two inputs. The inputs, with absolute paths, go to MergeService in a single
 * call. Signed inputs are refused unless the remove-signatures flag is given, and each refusal is
 * printed before one hint. On success it prints the page count and the output name, then any
 * notice and the notes.
 */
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
    if (!parse(arguments,
               {u"-o"_qs, u"--output"_qs, u"--sort"_qs, u"--page-numbers"_qs, u"--page-numbers-position"_qs},
               {removeSignaturesOption, u"--bookmarks"_qs, u"--no-bookmarks"_qs}, parsed, error))
        return usage(error);
    MergeService::Extras extras;
    // The two flags contradict each other, so giving both is an invocation error rather than
    // letting one of them win.
    if (parsed.options.contains(u"--bookmarks"_qs) && parsed.options.contains(u"--no-bookmarks"_qs))
        return usage(u"--bookmarks i --no-bookmarks wykluczają się."_qs);
    // Bookmarks per file are on by default; only --no-bookmarks turns them off, so --bookmarks
    // merely confirms the default.
    extras.bookmarkPerFile = !parsed.options.contains(u"--no-bookmarks"_qs);
    extras.pageNumbers = parsed.options.value(u"--page-numbers"_qs);
    // The template is checked only when the option is given; without --page-numbers the empty
    // value is passed on unchecked.
    if (parsed.options.contains(u"--page-numbers"_qs) && !extras.pageNumbers.contains(u"{n}"))
        return usage(u"szablon numeru strony musi zawierać {n} (np. „strona {n} z {N}”)."_qs);
    const QString position = parsed.options.value(u"--page-numbers-position"_qs, u"center"_qs);
    if (position != u"center" && position != u"right")
        return usage(u"nieznane położenie numeru „" + position + u"” (dozwolone: center, right).");
    extras.position =
        position == u"right" ? PageNumberPosition::bottomRight : PageNumberPosition::bottomCentre;
    // -o wins over --output when both are given; with neither, output is empty and the command
    // stops here.
    const QString output = parsed.options.value(u"-o"_qs, parsed.options.value(u"--output"_qs));
    if (output.isEmpty())
        return usage(u"podaj plik wynikowy: -o PLIK."_qs);
    const QString sortText = parsed.options.value(u"--sort"_qs, u"none"_qs);
    // The sort text is resolved by MergeService; an unknown value yields no order and leads to a
    // usage error.
    const std::optional<MergeService::SortOrder> sort = MergeService::sortOrder(sortText);
    if (!sort)
        return usage(u"nieznany porządek „" + sortText + u"” (dozwolone: name, date, none).");
    if (parsed.files.size() < 2)
        return usage(u"Potrzeba min. 2 plików"_qs);

    QStringList files;
    for (const QString &file : std::as_const(parsed.files))
        files.append(absolutePath(file));
    const QString outputPath = Cli::outputPath(output);

    const MergeService::Result result =
        MergeService::merge(files, outputPath, *sort,
                            removesSignatures(parsed) ? Signatures::SignedInput::removeSignatures
                                                      : Signatures::SignedInput::refuse,
                            extras);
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
    // The service may report the path it actually wrote; the requested path is used only when it
    // reports none.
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
        u"merge [--sort name|date|none] [--no-bookmarks] [--page-numbers SZABLON [--page-numbers-position "
        u"center|right]] [--remove-signatures] -o WYNIK.pdf PLIK.pdf PLIK.pdf..."_qs,
        u"Scala pliki PDF w jeden (kolejność: podana, wg nazwy lub daty; istniejący WYNIK trafia do kosza), "
        u"z "
        u"zakładką dla każdego pliku nad jego własnymi (--no-bookmarks: tylko własne) i, z --page-numbers, "
        u"numerami stron na dole (np. 'strona {n} z {N}'). Pliku podpisanego elektronicznie nie zmienia, "
        u"chyba "
        u"że podano --remove-signatures."_qs,
        runMerge};
}

} // namespace Cli
