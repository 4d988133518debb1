#pragma once

#include "signatures.h"

#include <QString>
#include <QStringList>

#include <optional>

// Password protection: an encrypted copy of a PDF, or one encrypted ZIP archive of any files.
// Static and blocking; any thread. The password never leaves the process.
class ProtectService
{
public:
    struct Record
    {
        bool success = false;
        std::optional<QString> output;
        std::optional<QString> error;
        // What the user must know about a written output: a signature removed from it, a
        // detached signature that does not cover it.
        QStringList notes = {};
    };

    // "<name>_zabezpieczony.pdf" in `folder`, made free, with the password as user and owner
    // password. A signed PDF is refused unless `signedInput` says to remove its signatures (the
    // ZIP route keeps a signed file as it is).
    static Record encryptPdf(const QString &path, const QString &folder, const QString &password,
                             Signatures::SignedInput signedInput = Signatures::SignedInput::refuse);
    // One archive "<name>.zip" (one file) or "zabezpieczone.zip" in `folder`, made free.
    static Record createEncryptedZip(const QStringList &files, const QString &folder,
                                     const QString &password);
};
