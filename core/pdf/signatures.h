#pragma once

#include <QDateTime>
#include <QList>
#include <QString>
#include <QStringList>

#include <optional>

class PdfDocument;

// Electronic signatures of a PDF and what the tools that rewrite one say about them. A signature
// covers the document's bytes as they were signed: merging, extracting pages, compressing,
// encrypting or adding a text layer writes other bytes, so the result can never carry it. Pure
// except where a function says it reads a file.
namespace Signatures {

// One signature found in a document.
struct Signature
{
    // The signer's name from the certificate; empty when it cannot be read.
    QString signer;
    // Invalid when the signature does not say.
    QDateTime signedAt;
    // The signed byte ranges reach the end of the file (nothing was added after signing).
    bool coversWholeFile = false;
};

// What a tool does with a signed input.
enum class SignedInput {
    // Stops before writing anything and says why (the default everywhere).
    refuse,
    // Writes the result without any signature field, and says so.
    removeSignatures,
};

// The change a tool makes, for its message.
enum class Change { merge, extract, compress, protect, textLayer };

// What a tool that rewrites `document` goes on with (see beforeRewrite).
struct Rewrite
{
    // Set when the document is signed and `signedInput` refuses: the line that says so.
    std::optional<QString> refusal;
    // The signatures could not be taken out of the document.
    bool failed = false;
    // What the result is to say: signatures removed, detached signatures beside the file.
    QStringList notes;
};
// Before a tool rewrites the open `document` by `change`: refuses a signed one, or takes its
// signatures out of it (the file is not touched), as `signedInput` says.
Rewrite beforeRewrite(PdfDocument &document, SignedInput signedInput, Change change);

// The signatures of the PDF at `path`; empty when it has none or cannot be opened. Reads the file.
QList<Signature> of(const QString &path);

// Whether `message` is a refusal (see refusal).
bool isRefusal(const QString &message);

// Files of a detached signature that lie beside `path` ("umowa.pdf.xades", ".sig", ".p7s",
// ".pades"), as paths. Reads the folder.
QStringList detachedBeside(const QString &path);

// "Jan Kowalski, 1.12.2026", the signers joined with "; ".
QString signersText(const QList<Signature> &signatures);

// "Dokument umowa.pdf jest podpisany elektronicznie (Jan Kowalski, 1.12.2026). Po scaleniu podpis
// nie będzie ważny."
QString refusal(const QString &path, const QList<Signature> &signatures, Change change);
// "Usunięto podpis elektroniczny z wyniku (umowa.pdf). Oryginał zachowuje ważny podpis."
QString removedNote(const QString &path, const QList<Signature> &signatures);
// "Plik podpisu umowa.pdf.xades dotyczy oryginału i nie obejmuje nowego pliku."
QString detachedNote(const QString &detached);
// The detached notes for every file beside `path`. Reads the folder.
QStringList detachedNotes(const QString &path);

} // namespace Signatures
