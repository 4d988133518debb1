#pragma once

#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringList>

#include <optional>

// A file of a ZIP archive: its path inside the archive and its content.
struct ZipEntry
{
    QString name;
    QByteArray data;
};

// Packs the entries, in order and deflated, into a ZIP archive in memory. Nothing on failure,
// with libzip's error text in `error` when given. Thread-safe.
std::optional<QByteArray> zipInMemory(const QList<ZipEntry> &entries, QString *error = nullptr);

// The entry `entry` of the ZIP archive `file`, whole; nothing when the archive or the entry cannot
// be read or the entry is larger than `maxBytes`. Thread-safe.
std::optional<QByteArray> readZipEntry(const QString &file, const QString &entry, qint64 maxBytes);

// Unpacks every entry of `file` below `folder`; false for names that would leave the folder
// (absolute or with ".."), too many entries, more than `maxBytes` unpacked, or any read or
// write error.
bool unpackZip(const QString &file, const QString &folder, qint64 maxBytes);

// Packs `names` (files or folders below `folder`, folders recursively, as "zip -r" would) into a
// new archive `output`; an OpenDocument "mimetype" goes first and stored. False on any error.
bool packZip(const QString &folder, const QStringList &names, const QString &output);

// Packs `files` (names without folders, in order) into a ZIP archive at `archivePath`, every
// entry encrypted with the traditional PKWARE password encryption (what `zip -P` writes, which
// every common unpacker opens). Written in-process, so the password never reaches a command
// line; written in a working folder of ours and put in place as an AtomicFile (a file at the path
// keeps it), its name in `written`. Nothing on success, else "ZIP: " and libzip's error text.
// Blocking; any thread.
std::optional<QString> writeEncryptedZip(const QStringList &files, const QString &archivePath,
                                         const QByteArray &password, QString *written);
