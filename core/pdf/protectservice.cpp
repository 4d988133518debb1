/*
 * Makes password-protected outputs. encryptPdf writes an encrypted copy of one PDF after
 * Signatures::beforeRewrite has refused its signatures or stripped them. createEncryptedZip packs
 * any files into one encrypted archive. Both check the folder with WriteProblem, take a free name
 * from uniquePath, and clear WriteProblem right before writing so that a failure can be explained
 * afterwards.
 */
#include "protectservice.h"

#include "inputfile.h"
#include "naming.h"
#include "pdfdocument.h"
#include "writeproblem.h"
#include "zippackage.h"

#include <QFileInfo>

ProtectService::Record ProtectService::encryptPdf(const QString &path, const QString &folder,
                                                  const QString &password,
                                                  Signatures::SignedInput signedInput)
{
    const QString name = QFileInfo(path).fileName();
    // Starting failure kind, reported if open leaves it unchanged.
    PdfDocument::OpenFailure why = PdfDocument::OpenFailure::damaged;
    const std::unique_ptr<PdfDocument> document = PdfDocument::open(path, true, &why);
    if (!document)
        return {false, std::nullopt, PdfDocument::cannotOpen(path, why)};
    // Runs before the folder check: a refused signed PDF stops here, and with removeSignatures the
    // signatures leave only this open copy.
    const Signatures::Rewrite rewrite =
        Signatures::beforeRewrite(*document, signedInput, Signatures::Change::protect);
    if (rewrite.refusal)
        return {false, std::nullopt, *rewrite.refusal};
    if (rewrite.failed)
        return {false, std::nullopt, u"Szyfrowanie nie powiodło się: " + name};
    if (const std::optional<QString> problem = WriteProblem::ofFolder(folder))
        return {false, std::nullopt, u"Szyfrowanie nie powiodło się: " + name + u" — " + *problem};
    const QString output =
        uniquePath(folder + u'/' + fittedName(QFileInfo(path).completeBaseName(), u"_zabezpieczony.pdf"_qs));
    const QByteArray secret = password.toUtf8();
    WriteProblem::clear();
    // The same UTF-8 bytes are given twice, once per password slot.
    const std::optional<QString> written = document->writeEncrypted(output, secret, secret);
    if (!written)
        return {false, std::nullopt,
                WriteProblem::withReason(u"Szyfrowanie nie powiodło się: " + name, folder)};
    // Only a success carries notes, such as a removed signature or a detached signature file
    // beside the original.
    return {true, *written, std::nullopt, rewrite.notes};
}

ProtectService::Record ProtectService::createEncryptedZip(const QStringList &files, const QString &folder,
                                                          const QString &password)
{
    // One file names the archive after itself, e.g. report.pdf gives report.zip; several files
    // share the fixed base.
    const QString base =
        files.size() == 1 ? QFileInfo(files.first()).completeBaseName() : u"zabezpieczone"_qs;
    // A FIFO would keep the archive waiting for good; a missing file would be named by libzip only.
    for (const QString &file : files) {
        // Every input is checked before anything is named or written; the first problem ends the
        // call.
        if (const std::optional<InputFile::Problem> problem = InputFile::check(file))
            return {false, std::nullopt,
                    u"Nie można dodać do archiwum: " + QFileInfo(file).fileName() + u" — " +
                        InputFile::text(*problem)};
    }
    const QString archive = uniquePath(folder + u'/' + fittedName(base, u".zip"_qs));
    if (const std::optional<QString> problem = WriteProblem::ofFolder(folder))
        return {false, std::nullopt,
                u"ZIP: nie można utworzyć pliku " + QFileInfo(archive).fileName() + u" — " + *problem};
    WriteProblem::clear();
    QString written;
    if (const std::optional<QString> error = writeEncryptedZip(files, archive, password.toUtf8(), &written)) {
        // When WriteProblem has no reason for the folder, the error from writeEncryptedZip is
        // shown as it is.
        const QString reason = WriteProblem::explain(folder);
        return {false, std::nullopt,
                reason.isEmpty()
                    ? *error
                    : u"ZIP: nie można zapisać pliku " + QFileInfo(archive).fileName() + u" — " + reason};
    }
    return {true, written, std::nullopt};
}
