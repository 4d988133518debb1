#pragma once

#include <QByteArray>
#include <QString>
#include <QUrl>

// File names are bytes. Names that are not valid UTF-8 (from older systems, e.g. ISO-8859-2 on a
// disk or in an archive) would be lost in Qt's conversion to text and back; here each byte of an
// invalid sequence is kept as a character of its own (U+DC80 + byte - 0x80, which valid UTF-8
// never gives), so that the bytes come back as they were. Such a name is shown with U+FFFD.
// Thread-safe.
namespace FileNames {

QString decode(const QByteArray &bytes);
QByteArray encode(const QString &name);
// Whether `path` holds bytes that are not UTF-8 (see decode).
bool hasRawBytes(const QString &path);

// `path` (decoded) as a name that Qt and the libraries can open: itself, or for a name that is
// not UTF-8, a link of ours in a private working folder to the file or folder it names (kept
// until the program ends). A path that names nothing is returned as it is.
QString openable(const QString &path);
// The folder beside a file: for a link of openable's, the folder of the file it stands for (itself
// made openable).
QString folderOf(const QString &path);
// The file a local file URL names, its bytes kept (QUrl::toLocalFile would lose those that are
// not UTF-8), made openable; any other URL as it is.
QUrl openableUrl(const QUrl &url);
// Removes the links openable made, for a program that ends without running destructors.
void removeLinks();
// Makes the folder `path` with its parents, as mkdir -p; false when it cannot.
bool makePath(const QString &path);

// `path` as the user knows it, for a line on screen or in a message: a link of openable's
// replaced by what it stands for, and bytes that are not UTF-8 as U+FFFD.
QString shown(const QString &path);

} // namespace FileNames
