/*
 * Turns a failed write into a short Polish reason a user can act on. A writer stores its errno in
 * a per-thread slot through record. explain reads and clears that slot and maps it through
 * fromError. When the error is none of the known kinds, it falls back to causeInFolder, which
 * inspects the folder itself. withReason appends the reason to a message.
 */
#include "writeproblem.h"

#include <QFile>
#include <QFileInfo>

#include <cerrno>
#include <sys/statvfs.h>
#include <unistd.h>

namespace {

// Per thread, so only explain on the thread that recorded the error sees it; zero means nothing is
// recorded.
thread_local int recordedError = 0;

using WriteProblem::Cause;

// Only these errno values have a cause. Any other, zero included, gives nothing, so the caller
// looks at the folder instead.
std::optional<Cause> fromError(int error)
{
    switch (error) {
    case ENOSPC:
    case EDQUOT:
    case EFBIG:
        return Cause::noSpace;
    case EROFS:
        return Cause::readOnly;
    case EACCES:
    case EPERM:
        return Cause::noPermission;
    default:
        return std::nullopt;
    }
}

} // namespace

namespace WriteProblem {

QString text(Cause cause)
{
    switch (cause) {
    case Cause::folderMissing:
        return u"Folder nie istnieje"_qs;
    case Cause::notAFolder:
        return u"To nie jest folder"_qs;
    case Cause::readOnly:
        return u"System plików jest tylko do odczytu"_qs;
    case Cause::noPermission:
        return u"Brak uprawnień do zapisu"_qs;
    case Cause::noSpace:
        return u"Brak miejsca na dysku"_qs;
    }
    return {};
}

// The checks run from coarsest to finest: existence, kind, read-only mount, write and search
// access, then free blocks.
std::optional<Cause> causeInFolder(const QString &folder)
{
    const QFileInfo info(folder);
    if (!info.exists())
        return Cause::folderMissing;
    if (!info.isDir())
        return Cause::notAFolder;
    const QByteArray name = QFile::encodeName(folder);
    struct statvfs fs;
    const bool known = ::statvfs(name.constData(), &fs) == 0;
    if (known && (fs.f_flag & ST_RDONLY))
        return Cause::readOnly;
    // access() asks the kernel, so it knows about ACLs and read-only mounts that mode bits do not.
    if (::access(name.constData(), W_OK | X_OK) != 0)
        return fromError(errno).value_or(Cause::noPermission);
    // The superuser may still use the blocks kept in reserve.
    if (known && (::geteuid() == 0 ? fs.f_bfree : fs.f_bavail) == 0)
        return Cause::noSpace;
    return std::nullopt;
}

std::optional<QString> ofFolder(const QString &folder)
{
    if (const std::optional<Cause> cause = causeInFolder(folder))
        return text(*cause);
    return std::nullopt;
}

void record(int error)
{
    recordedError = error;
}

void clear()
{
    recordedError = 0;
}

QString explain(const QString &folder)
{
    // Read and cleared before anything else, so a second explain on this thread goes by the
    // folder's state alone.
    const int error = recordedError;
    clear();
    if (const std::optional<Cause> cause = fromError(error))
        return text(*cause);
    return ofFolder(folder).value_or(QString());
}

QString withReason(const QString &message, const QString &folder)
{
    const QString reason = explain(folder);
    // For example, "Nie można zapisać" becomes "Nie można zapisać — Brak miejsca na dysku".
    return reason.isEmpty() ? message : message + u" — " + reason;
}

} // namespace WriteProblem
