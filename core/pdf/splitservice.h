#pragma once

#include "signatures.h"

#include <QList>
#include <QSet>
#include <QString>

#include <optional>

// Extraction of chosen pages of a PDF into one new PDF or one PDF per page. Static; any thread.
class PdfDocument;

class SplitService
{
public:
    // The outcome of writing one output.
    struct Record
    {
        bool success = false;
        std::optional<QString> output;
        // Why a failed output could not be written, when known.
        QString reason;
        // What the user must know about the outputs (a signature removed from them, a detached
        // signature that does not cover them); on the first record only.
        QStringList notes = {};
    };

    // The 0-based pages a range text ("1-5, 8, 12") names for a document of `pageCount` pages;
    // parts that cannot be read are left out. Pure.
    static QSet<int> parseRange(const QString &text, int pageCount);
    // Writes the pages (0-based, ascending) of `path` into `folder`, one file per page or one
    // for all, under free names made from `baseName`. A signed document gives one failed record
    // that says so, unless `signedInput` says to remove its signatures. Blocking.
    static QList<Record> extractPages(const QString &path, const QList<int> &pages, bool separateFiles,
                                      const QString &folder, const QString &baseName,
                                      Signatures::SignedInput signedInput = Signatures::SignedInput::refuse);
    // The same for a document the caller has open (it is not read again; its signatures may be
    // taken out of it).
    static QList<Record>
    extractPagesOf(PdfDocument &document, const QList<int> &pages, bool separateFiles, const QString &folder,
                   const QString &baseName,
                   Signatures::SignedInput signedInput = Signatures::SignedInput::refuse);
    // The banner text for finished records, and whether it reports an error: the outcome, then
    // the records' notes.
    static QString resultText(const QList<Record> &records, bool separateFiles, int selectedCount,
                              bool *isError);

private:
    static QList<Record> writePages(const PdfDocument &document, const QList<int> &pages, bool separateFiles,
                                    const QString &folder, const QString &baseName);
};
