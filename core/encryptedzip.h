#pragma once

#include <QString>
#include <QStringList>

#include <optional>

// Packs `files` (names without folders, in order) into a ZIP archive at `archivePath`, every
// entry encrypted with the traditional PKWARE password encryption (what `zip -P` writes, which
// every common unpacker opens). Written in-process, so the password never reaches a command
// line; written beside the target and renamed into place. Nothing on success, else "ZIP: "
// and libzip's error text. Blocking; any thread.
std::optional<QString> writeEncryptedZip(const QStringList &files, const QString &archivePath,
                                         const QByteArray &password);
