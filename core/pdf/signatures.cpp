/*
 * Decides what a rewriting tool may do with a signed PDF, and builds the texts it shows about
 * signatures. In beforeRewrite a signed document is refused, or its signatures are stripped from
 * the open copy before the tool goes on. The refusal and removal messages share signersText, so
 * every message shows signers in the same form. isRefusal recognises a refusal by the fixed words
 * that refusal() puts around the signer list.
 */
#include "signatures.h"

#include "pdfdocument.h"

#include <QFileInfo>
#include <QLocale>

namespace Signatures {

namespace {

QString afterChange(Change change)
{
    switch (change) {
    case Change::merge:
        return u"Po scaleniu"_qs;
    case Change::extract:
        return u"Po wyodrębnieniu stron"_qs;
    case Change::compress:
        return u"Po kompresji"_qs;
    case Change::protect:
        return u"Po zabezpieczeniu hasłem"_qs;
    case Change::textLayer:
        return u"Po dodaniu warstwy tekstowej"_qs;
    }
    // Reached only for a value outside the listed cases, since each case returns.
    return u"Po tej operacji"_qs;
}

QString signerText(const Signature &signature)
{
    QStringList parts;
    parts.append(signature.signer.isEmpty() ? u"podpisujący nieznany"_qs : signature.signer);
    if (signature.signedAt.isValid())
        parts.append(signature.signedAt.toLocalTime().toString(u"d.M.yyyy"_qs));
    return parts.join(u", ");
}

} // namespace

QList<Signature> of(const QString &path)
{
    const std::unique_ptr<PdfDocument> document = PdfDocument::open(path);
    return document ? document->signatures() : QList<Signature>();
}

Rewrite beforeRewrite(PdfDocument &document, SignedInput signedInput, Change change)
{
    Rewrite rewrite;
    if (const QList<Signature> signatures = document.signatures(); !signatures.isEmpty()) {
        if (signedInput == SignedInput::refuse) {
            // Returns without notes, so a refused document yields only the refusal line.
            rewrite.refusal = refusal(document.path(), signatures, change);
            return rewrite;
        }
        // On failure nothing is noted and the caller sees only failed.
        if (!document.removeSignatures()) {
            rewrite.failed = true;
            return rewrite;
        }
        rewrite.notes.append(removedNote(document.path(), signatures));
    }
    // Detached-signature notes are added whether or not the PDF itself was signed.
    rewrite.notes += detachedNotes(document.path());
    return rewrite;
}

bool isRefusal(const QString &message)
{
    return message.startsWith(u"Dokument ") && message.contains(u" jest podpisany elektronicznie (");
}

QStringList detachedBeside(const QString &path)
{
    QStringList found;
    for (const QString extension : {u".xades"_qs, u".sig"_qs, u".p7s"_qs, u".pades"_qs}) {
        // The extension is appended to the whole name, so umowa.pdf is looked up as
        // umowa.pdf.xades, umowa.pdf.sig and so on, in this fixed order.
        const QString candidate = path + extension;
        if (QFileInfo(candidate).isFile())
            found.append(candidate);
    }
    return found;
}

QString signersText(const QList<Signature> &signatures)
{
    QStringList signers;
    for (const Signature &signature : signatures)
        signers.append(signerText(signature));
    // Two signatures by the same signer on the same day appear once.
    signers.removeDuplicates();
    return signers.join(u"; ");
}

QString refusal(const QString &path, const QList<Signature> &signatures, Change change)
{
    // Two or more signatures switch the sentence to the plural.
    const bool several = signatures.size() > 1;
    return u"Dokument " + QFileInfo(path).fileName() + u" jest podpisany elektronicznie (" +
           signersText(signatures) + u"). " + afterChange(change) +
           (several ? u" podpisy nie będą ważne."_qs : u" podpis nie będzie ważny."_qs);
}

QString removedNote(const QString &path, const QList<Signature> &signatures)
{
    // Same plural rule as refusal; the original file is named by its file name only.
    const bool several = signatures.size() > 1;
    return (several ? u"Usunięto podpisy elektroniczne ("_qs : u"Usunięto podpis elektroniczny ("_qs) +
           signersText(signatures) + u") z wyniku — oryginał " + QFileInfo(path).fileName() +
           u" pozostaje podpisany.";
}

QString detachedNote(const QString &detached)
{
    return u"Plik podpisu " + QFileInfo(detached).fileName() +
           u" dotyczy oryginału i nie obejmuje nowego pliku.";
}

QStringList detachedNotes(const QString &path)
{
    QStringList notes;
    for (const QString &detached : detachedBeside(path))
        notes.append(detachedNote(detached));
    return notes;
}

} // namespace Signatures
