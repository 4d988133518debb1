#pragma once

#include "pdfdocument.h"
#include "signatures.h"

#include <QString>
#include <QStringList>

#include <optional>

// What a merged file carries besides the pages.
struct MergeExtras
{
    // Each input under a bookmark of its own, named after the file and leading to its first
    // page, with the input's own bookmarks under it; without, the inputs' bookmarks one after
    // another.
    bool bookmarkPerFile = true;
    // Page numbers: "strona {n} z {N}" ({n} the page, {N} the number of pages); empty: none.
    QString pageNumbers;
    PageNumberPosition position = PageNumberPosition::bottomCentre;
};

// Joins the pages of several PDFs, in a given or computed order, into one new PDF.
class MergeService
{
public:
    enum class SortOrder { name, date, none };
    // "name", "date", "none"; an unknown text gives nothing.
    static std::optional<SortOrder> sortOrder(const QString &rawValue);
    static QString rawValue(SortOrder order);

    struct Result
    {
        std::optional<QString> outputPath; // on success only
        qint64 pageCount = 0;
        bool success = false;
        std::optional<QString> error; // Polish, on failure only
        // What became of a file that stood at the output's name (see Claim::trashHolder).
        std::optional<QString> notice;
        // What the user must know about the output: signatures removed from it, detached
        // signatures that do not cover it.
        QStringList notes = {};
        // When signed inputs stopped the merge: a line for each (`error` holds them joined).
        QStringList refusals = {};
    };

    using Extras = MergeExtras;

    // Orders `files` by `sort` (stable), copies every page of each into a new document and writes
    // it atomically to `output`, creating its folder. A file there, also one of the inputs, is
    // moved to the trash once the new one is complete (without a trash the output takes a free
    // name); `outputPath` and `notice` say which. The first bad input ends the run with nothing
    // written; so do signed inputs (one line each in `error`) unless `signedInput` says to remove
    // their signatures. Every input's bookmarks and named destinations are kept, pointing at its
    // pages in the new file. Blocking; safe to run on any thread, several at once.
    static Result merge(const QStringList &files, const QString &output, SortOrder sort,
                        Signatures::SignedInput signedInput = Signatures::SignedInput::refuse,
                        const Extras &extras = {});

    // "Scalono 7 stron → Scalony.pdf".
    static QString successMessage(qint64 pageCount, const QString &outputFilename);

    // The file-manager order of names: Polish collation, case-insensitive, numbers by value.
    static void sortByName(QStringList &paths);
    // Oldest modification first; unreadable dates first of all.
    static void sortByDate(QStringList &paths);
};
