#pragma once

#include "signatures.h"

#include <QString>
#include <QStringList>

#include <optional>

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
        // What became of a file that stood at the output's name (see Trash::makeWayFor).
        std::optional<QString> notice;
        // What the user must know about the output: signatures removed from it, detached
        // signatures that do not cover it.
        QStringList notes = {};
        // When signed inputs stopped the merge: a line for each (`error` holds them joined).
        QStringList refusals = {};
    };

    // Orders `files` by `sort` (stable), copies every page of each into a new document and writes
    // it atomically to `output`, creating its folder. A file there, also one of the inputs, is
    // moved to the trash once the new one is complete (without a trash the output takes a free
    // name); `outputPath` and `notice` say which. The first bad input ends the run with nothing
    // written; so do signed inputs (one line each in `error`) unless `signedInput` says to remove
    // their signatures. Blocking; safe to run on any thread, several at once.
    static Result merge(const QStringList &files, const QString &output, SortOrder sort,
                        Signatures::SignedInput signedInput = Signatures::SignedInput::refuse);

    // "Scalono 7 stron → Scalony.pdf".
    static QString successMessage(qint64 pageCount, const QString &outputFilename);

    // The file-manager order of names: Polish collation, case-insensitive, numbers by value.
    static void sortByName(QStringList &paths);
    // Oldest modification first; unreadable dates first of all.
    static void sortByDate(QStringList &paths);
};
