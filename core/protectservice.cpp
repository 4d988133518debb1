/*
 * Builds the two protected outputs: an encrypted copy of one PDF, and an encrypted ZIP of one or
 * more files. Each returns a Record of success, output path and Polish error text.
 */
#include "protectservice.h"

#include "encryptedzip.h"
#include "naming.h"
#include "pdfdocument.h"

#include <QFileInfo>

ProtectService::Record ProtectService::encryptPdf(const QString &path, const QString &folder,
                                                  const QString &password)
{
    const QString name = QFileInfo(path).fileName();
    // The reason shown when opening fails, unless open reports another one through `why`.
    PdfDocument::OpenFailure why = PdfDocument::OpenFailure::damaged;
    const std::unique_ptr<PdfDocument> document = PdfDocument::open(path, true, &why);
    if (!document)
        return {false, std::nullopt, u"Nie można otworzyć: " + name + u" — " + PdfDocument::failureText(why)};
    const QString output =
        uniquePath(folder + u'/' + fittedName(QFileInfo(path).completeBaseName(), u"_zabezpieczony.pdf"_qs));
    // The same UTF-8 bytes go in as both secrets of writeEncrypted.
    const QByteArray secret = password.toUtf8();
    if (!document->writeEncrypted(output, secret, secret))
        return {false, std::nullopt, u"Szyfrowanie nie powiodło się: " + name};
    return {true, output, std::nullopt};
}

ProtectService::Record ProtectService::createEncryptedZip(const QStringList &files, const QString &folder,
                                                          const QString &password)
{
    // A single file names the archive after itself, so "umowa.docx" gives the base "umowa";
    // several files share the base "zabezpieczone".
    const QString base =
        files.size() == 1 ? QFileInfo(files.first()).completeBaseName() : u"zabezpieczone"_qs;
    const QString archive = uniquePath(folder + u'/' + fittedName(base, u".zip"_qs));
    if (const std::optional<QString> error = writeEncryptedZip(files, archive, password.toUtf8()))
        return {false, std::nullopt, *error};
    return {true, archive, std::nullopt};
}
