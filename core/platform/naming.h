#pragma once

#include <QString>
#include <QUrl>

// The application's version text, shown in the help window and the about panel; the project's
// version from the build.
inline constexpr char appVersion[] = TEKSTORIA_VERSION;

// Returns `path` unchanged when nothing (file, folder, dangling link) exists there; otherwise the
// first free "stem (n).ext" in the same folder, n counting from 2. A name without an extension
// gets "stem (n)". Creates nothing; the caller writes later, so a race with another process is
// not detected. Thread-safe.
QString uniquePath(const QString &path);

// `stem` followed by `suffix` as a file name that fits the file system's limit of 255 bytes, with
// room left for the counter uniquePath may add: the stem is cut at a character boundary, the
// suffix ("_strona_3.pdf", ".docx") is kept whole. Pure.
QString fittedName(const QString &stem, const QString &suffix);

// The lower-cased extension of a path or file URL, without the dot; empty when there is none.
QString lowerExtension(const QString &path);
QString lowerExtension(const QUrl &url);
