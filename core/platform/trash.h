#pragma once

#include <QString>

#include <optional>

// The desktop's trash (the freedesktop.org trash: $XDG_DATA_HOME/Trash for files on the home
// file system, $topdir/.Trash-$uid on others), so that a file an output replaces can be taken
// back. Our own: Qt's moveToTrash of this Qt version drops the file into the working folder when
// the home trash cannot be made. Blocking; any thread.
namespace Trash {

// Moves `path` (a regular file) to the trash of its file system; the path it now has there, or
// nothing when no trash can take it (the file is then untouched).
std::optional<QString> moveToTrash(const QString &path);

// Where an output went, and the line that tells the user what became of a file that held its name
// (see Claim::trashHolder).
struct Place
{
    QString path;
    std::optional<QString> notice;
};
} // namespace Trash
