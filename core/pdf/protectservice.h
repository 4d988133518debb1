#pragma once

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
    };

    // "<name>_zabezpieczony.pdf" in `folder`, made free, with the password as user and owner
    // password.
    static Record encryptPdf(const QString &path, const QString &folder, const QString &password);
    // One archive "<name>.zip" (one file) or "zabezpieczone.zip" in `folder`, made free.
    static Record createEncryptedZip(const QStringList &files, const QString &folder,
                                     const QString &password);
};
