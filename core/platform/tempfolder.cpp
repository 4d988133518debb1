/*
 * Makes private per-run working folders in the temporary folder and sweeps those left by processes
 * that are gone. A TempDirectory names a folder with a random UUID, creates it with mode 0700,
 * opens it and holds an exclusive flock on it for its whole life. The first construction in a
 * process removes matching folders owned by this user whose lock can be taken.
 */
#include "tempfolder.h"

#include <QDir>
#include <QFile>
#include <QRegularExpression>
#include <QUuid>

#include <fcntl.h>
#include <mutex>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

QString createTempDirectory(const QString &prefix)
{
    // The UUID is upper-cased and the prefix must be lower-case letters and hyphens, or the
    // sweep's pattern never matches the folder.
    return QDir::tempPath() + u"/tekstoria-" + prefix + u'-' +
           QUuid::createUuid().toString(QUuid::WithoutBraces).toUpper();
}

void removeTempDirectory(const QString &path)
{
    if (!path.isEmpty())
        QDir(path).removeRecursively();
}

bool createPrivateDirectory(const QString &path)
{
    if (QDir(path).exists())
        return true;
    const QString parent = QDir::cleanPath(path + u"/..");
    if (parent != path && !QDir(parent).exists() && !createPrivateDirectory(parent))
        return false;
    // If mkdir fails because another thread created the folder meanwhile, existence still counts
    // as success.
    return ::mkdir(QFile::encodeName(path).constData(), 0700) == 0 || QDir(path).exists();
}

bool lockWhereMade(int fd, const QByteArray &path)
{
    ::flock(fd, LOCK_EX);
    struct stat held, there;
    // Compares device and inode of the locked descriptor with what the path names now; if a sweep
    // removed the folder before the lock, these differ or stat fails, and the result is false.
    return ::fstat(fd, &held) == 0 && ::stat(path.constData(), &there) == 0 && held.st_dev == there.st_dev &&
           held.st_ino == there.st_ino;
}

void removeAbandonedTempDirectories()
{
    static const QRegularExpression ours(
        u"^tekstoria-[a-z-]+-[0-9A-F]{8}-[0-9A-F]{4}-[0-9A-F]{4}-[0-9A-F]{4}-[0-9A-F]{12}$"_qs);
    const QString temp = QDir::tempPath();
    const QStringList names = QDir(temp).entryList({u"tekstoria-*"_qs}, QDir::Dirs | QDir::Hidden);
    for (const QString &name : names) {
        // The glob also matches other names; only the exact generated form is considered.
        if (!ours.match(name).hasMatch())
            continue;
        const QString path = temp + u'/' + name;
        const int fd =
            ::open(QFile::encodeName(path).constData(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
        if (fd < 0)
            continue;
        struct stat status;
        // A live process holds its folder's lock until the folder is gone.
        if (::fstat(fd, &status) == 0 && status.st_uid == ::getuid() && ::flock(fd, LOCK_EX | LOCK_NB) == 0)
            QDir(path).removeRecursively();
        ::close(fd);
    }
}

TempDirectory::TempDirectory(const QString &prefix)
{
    static std::once_flag cleaned;
    // The sweep runs once per process, before the first folder is made.
    std::call_once(cleaned, removeAbandonedTempDirectories);
    // Up to ten fresh names are tried when a sweep wins the race; a failure to create or open
    // returns at once with m_valid false.
    for (int attempt = 0; attempt < 10 && !m_valid; ++attempt) {
        m_path = createTempDirectory(prefix);
        if (!createPrivateDirectory(m_path))
            return;
        m_lock = ::open(QFile::encodeName(m_path).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        if (m_lock < 0)
            return;
        m_valid = lockWhereMade(m_lock, QFile::encodeName(m_path));
        if (!m_valid) {
            ::close(m_lock);
            m_lock = -1;
        }
    }
}

TempDirectory::~TempDirectory()
{
    // Removed while still locked, so no other run takes it for abandoned in between.
    if (m_valid)
        removeTempDirectory(m_path);
    // The lock is released only after removal.
    if (m_lock >= 0)
        ::close(m_lock);
}
