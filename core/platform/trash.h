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

// Where an output goes, and the line that tells the user what became of a file that was there.
struct Place
{
    QString path;
    std::optional<QString> notice;
};
// Makes way for an output about to be renamed to `target`: with nothing there, the target; a
// file there is moved to the trash ("Poprzedni plik „X” przeniesiono do kosza"); where no trash
// can take it, the output takes the free name uniquePath gives ("Plik „X” już istnieje —
// zapisano jako „Y”"). Call it once the output is complete, just before it is put in place.
Place makeWayFor(const QString &target);

} // namespace Trash
