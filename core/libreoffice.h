#pragma once

#include "trash.h"

#include <QString>
#include <QStringList>
#include <QUrl>

#include <chrono>
#include <optional>

// LibreOffice as an outside program: where `soffice` is, and one headless conversion run with a
// private profile and a deadline. Used by the conversion to PDF and by PDF to Word. Blocking; any
// thread.
namespace LibreOffice {

// Where soffice is looked for, in order: the fixed places, the newest /opt/libreoffice*, snap.
QStringList sofficePaths();
// Tests replace the fixed places; nothing restores the real ones.
void setSofficePathsOverride(std::optional<QStringList> paths);
// The first of sofficePaths that is a program.
std::optional<QString> detectedSoffice();
// The user's chosen soffice when it is a program, else detectedSoffice. Not cached: a
// LibreOffice installed while the application runs is found.
std::optional<QString> findSoffice();
bool isExecutableFile(const QString &path);
QUrl downloadURL();

// One conversion: soffice runs headless with a profile of our own (one slot per concurrent run,
// locked across processes, reused for warm starts) in its own process group, writing into a
// private folder; the file `producedName` it writes there is then moved to `targetPath`.
struct Run
{
    QString soffice;
    // Those between "--headless" and the source, e.g. "--convert-to", "pdf".
    QStringList arguments;
    QString source;
    QString producedName;
    QString targetPath;
    std::chrono::seconds timeLimit;
    QString missingOutputMessage;
    QString moveFailedMessage; // followed by the target's path
};
// Nothing when the output was put in place, else the Polish reason. A file at `targetPath` is
// kept (see Trash::makeWayFor); `placed` tells where the output went and what became of it.
std::optional<QString> convert(const Run &run, Trash::Place *placed = nullptr);

// LibreOffice listens on a socket named OSL_PIPE_<uid>_... in /tmp while it runs; one that was
// killed leaves the file behind. Removes this user's such sockets in `folder` that nothing
// listens on (a running LibreOffice keeps its own).
void removeDeadPipes(const QString &folder = u"/tmp"_qs);

// Moves a finished file over `target`: a rename where possible, else a copy written beside the
// target and renamed, so the target is never half-written. False on failure.
bool moveIntoPlace(const QString &source, const QString &target);

} // namespace LibreOffice
