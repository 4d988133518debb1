#include "atomicfile.h"

#include "filenames.h"
#include "naming.h"
#include "tempfolder.h"
#include "trash.h"
#include "writeproblem.h"

#include <QFile>
#include <QFileInfo>
#include <QSet>

#include <cerrno>
#include <cstdio>
#include <dirent.h>
#include <fcntl.h>
#include <mutex>
#include <string>
#include <string_view>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace {

// The process's umask without changing it (umask() would race with other threads). Read once:
// the program never changes it.
mode_t readUmask()
{
    QFile status(QStringLiteral("/proc/self/status"));
    if (status.open(QIODevice::ReadOnly)) {
        while (!status.atEnd()) {
            const QByteArray line = status.readLine();
            if (line.startsWith("Umask:"))
                return mode_t(line.mid(6).trimmed().toUInt(nullptr, 8));
        }
    }
    return 022;
}

mode_t currentUmask()
{
    static const mode_t mask = readUmask();
    return mask;
}

// Writes all `size` bytes to `fd`; on failure records the cause for WriteProblem.
bool writeAll(int fd, const char *data, qint64 size)
{
    while (size > 0) {
        const ssize_t written = ::write(fd, data, size_t(size));
        if (written < 0 && errno == EINTR)
            continue;
        if (written <= 0) {
            WriteProblem::record(written < 0 ? errno : ENOSPC);
            return false;
        }
        data += written;
        size -= written;
    }
    return true;
}

// Once per folder and process: the folder's leftovers do not come back while we run.
void removeAbandonedOnce(const QString &folder)
{
    static std::mutex lock;
    static QSet<QString> cleaned;
    {
        const std::lock_guard guard(lock);
        if (cleaned.contains(folder))
            return;
        cleaned.insert(folder);
    }
    AtomicFile::removeAbandoned(folder);
}

} // namespace

int openEmptied(const QString &path, bool create)
{
    const int fd =
        ::open(FileNames::encode(path).constData(), O_WRONLY | O_CLOEXEC | (create ? O_CREAT : 0), 0666);
    if (fd < 0) {
        WriteProblem::record(errno);
        return -1;
    }
    struct stat status;
    if (::fstat(fd, &status) != 0 || (status.st_size > 0 && ::ftruncate(fd, 0) != 0)) {
        WriteProblem::record(errno);
        ::close(fd);
        return -1;
    }
    return fd;
}

bool writeContents(const QString &path, const char *data, qint64 size)
{
    const int fd = openEmptied(path);
    if (fd < 0)
        return false;
    if (!writeAll(fd, data, size)) {
        ::close(fd);
        return false;
    }
    if (::close(fd) != 0) {
        WriteProblem::record(errno);
        return false;
    }
    return true;
}

bool copyContents(const QString &source, const QString &path)
{
    const int in = ::open(FileNames::encode(source).constData(), O_RDONLY | O_CLOEXEC);
    if (in < 0)
        return false;
    const int out = openEmptied(path);
    if (out < 0) {
        ::close(in);
        return false;
    }
    bool ok = true;
    char buffer[1 << 16];
    for (ssize_t n; ok && (n = ::read(in, buffer, sizeof buffer)) != 0;)
        ok = n < 0 ? errno == EINTR : writeAll(out, buffer, n);
    ::close(in);
    if (::close(out) != 0 && ok) {
        WriteProblem::record(errno);
        ok = false;
    }
    return ok;
}

AtomicFile::AtomicFile(QString targetPath, Claim claim)
    : m_targetPath(std::move(targetPath)), m_requestedPath(m_targetPath), m_claim(claim)
{}

AtomicFile::~AtomicFile()
{
    // Removed while still locked, so no other run takes it for abandoned in between.
    if (!m_committed && !m_unnamed && !m_tempPath.isEmpty())
        ::unlink(FileNames::encode(m_tempPath).constData());
    if (m_fd >= 0)
        ::close(m_fd);
}

bool AtomicFile::open()
{
    if (m_fd >= 0)
        return false;
    const QString folder = QFileInfo(m_targetPath).absolutePath();
    removeAbandonedOnce(folder);
    const QByteArray folderName = FileNames::encode(folder);

    // An unnamed file needs /proc to be named later (linkat without privileges).
    static const bool procAvailable = ::access("/proc/self/fd", X_OK) == 0;
    if (procAvailable) {
        const int fd = ::open(folderName.constData(), O_TMPFILE | O_RDWR | O_CLOEXEC, 0666);
        if (fd >= 0) {
            m_fd = fd;
            m_unnamed = true;
            m_tempPath = u"/proc/self/fd/" + QString::number(fd);
            return true;
        }
        // Other errors (no folder, no right to write) are the same for a named file.
        if (errno != EOPNOTSUPP && errno != EISDIR && errno != EINVAL) {
            WriteProblem::record(errno);
            return false;
        }
    }

    // A name of its own rather than one made from the target's: that may already be as long as
    // the file system allows.
    for (int attempt = 0; attempt < 10; ++attempt) {
        QByteArray name = folderName + "/.tekstoria-XXXXXX.part";
        const int fd = ::mkostemps(name.data(), 5, O_CLOEXEC);
        if (fd < 0) {
            WriteProblem::record(errno);
            return false;
        }
        ::fchmod(fd, 0666 & ~currentUmask());
        if (lockWhereMade(fd, name)) {
            m_fd = fd;
            m_tempPath = FileNames::decode(name);
            return true;
        }
        ::close(fd);
    }
    WriteProblem::record(EAGAIN);
    return false;
}

int AtomicFile::place(const QByteArray &target)
{
    if (m_unnamed) {
        const QByteArray self = FileNames::encode(m_tempPath);
        return ::linkat(AT_FDCWD, self.constData(), AT_FDCWD, target.constData(), AT_SYMLINK_FOLLOW) == 0
                   ? 0
                   : errno;
    }
    const QByteArray temp = FileNames::encode(m_tempPath);
    if (::renameat2(AT_FDCWD, temp.constData(), AT_FDCWD, target.constData(), RENAME_NOREPLACE) == 0)
        return 0;
    if (errno != EINVAL && errno != ENOSYS)
        return errno;
    // A file system that cannot rename without replacing: a link never replaces either.
    if (::link(temp.constData(), target.constData()) == 0) {
        ::unlink(temp.constData());
        return 0;
    }
    if (errno == EEXIST)
        return errno;
    // Neither (some network and FUSE file systems): look first, the best that is left.
    struct stat status;
    if (::lstat(target.constData(), &status) == 0)
        return EEXIST;
    return std::rename(temp.constData(), target.constData()) == 0 ? 0 : errno;
}

bool AtomicFile::claimName()
{
    const QString requestedName = QFileInfo(m_requestedPath).fileName();
    bool tookFreeName = false;
    int trashed = 0;
    for (int attempt = 0; attempt < 1000; ++attempt) {
        const int error = place(FileNames::encode(m_targetPath));
        if (error == 0) {
            if (tookFreeName)
                m_notice = u"Plik „" + requestedName + u"” już istnieje — zapisano jako „" +
                           QFileInfo(m_targetPath).fileName() + u"”";
            else if (trashed > 0)
                m_notice = u"Poprzedni plik „" + requestedName + u"” przeniesiono do kosza";
            return true;
        }
        if (error != EEXIST) {
            WriteProblem::record(error);
            return false;
        }
        // Another run may put its output there again at once: a few rounds, then a free name.
        if (m_claim == Claim::trashHolder && !tookFreeName && trashed < 10 &&
            Trash::moveToTrash(m_targetPath)) {
            ++trashed;
            continue;
        }
        tookFreeName = m_claim == Claim::trashHolder;
        m_targetPath = uniquePath(m_requestedPath);
    }
    WriteProblem::record(EEXIST);
    return false;
}

bool AtomicFile::commit(bool alreadyFlushed)
{
    if (m_fd < 0 || m_committed)
        return false;
    if (!alreadyFlushed && ::fsync(m_fd) != 0) {
        WriteProblem::record(errno);
        return false;
    }
    if (!claimName())
        return false;
    m_committed = true;
    ::close(m_fd);
    m_fd = -1;
    return true;
}

std::unique_ptr<AtomicFile> AtomicFile::moveFrom(const QString &source, const QString &target, Claim claim)
{
    auto file = std::make_unique<AtomicFile>(target, claim);
    const int fd = ::open(FileNames::encode(source).constData(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
        WriteProblem::record(errno);
        return nullptr;
    }
    struct stat from, folder;
    if (::fstat(fd, &from) == 0 &&
        ::stat(FileNames::encode(QFileInfo(target).absolutePath()).constData(), &folder) == 0 &&
        from.st_dev == folder.st_dev) {
        // On the same file system the file is given its name where it is, made durable first.
        ::fchmod(fd, 0666 & ~currentUmask());
        if (::fsync(fd) != 0) {
            WriteProblem::record(errno);
            ::close(fd);
            return nullptr;
        }
        file->m_fd = fd;
        file->m_tempPath = source;
        if (!file->claimName())
            return nullptr;
        file->m_committed = true;
        return file;
    }
    ::close(fd);
    if (!file->open() || !copyContents(source, file->tempPath()) || !file->commit())
        return nullptr;
    return file;
}

std::optional<QString> AtomicFile::write(const QString &path, const QByteArray &data, Claim claim)
{
    AtomicFile file(path, claim);
    if (!file.open() || !writeContents(file.tempPath(), data.constData(), data.size()) || !file.commit())
        return std::nullopt;
    return file.targetPath();
}

void AtomicFile::removeAbandoned(const QString &folder)
{
    const int dirFd = ::open(FileNames::encode(folder).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (dirFd < 0)
        return;
    DIR *dir = ::fdopendir(dirFd);
    if (!dir) {
        ::close(dirFd);
        return;
    }
    // ".tekstoria-XXXXXX.part", and what an earlier version's ZIP writer left beside it
    // (".tekstoria-XXXXXX.part.XXXXXX").
    constexpr std::string_view prefix = ".tekstoria-";
    constexpr std::string_view part = ".part";
    const uid_t user = ::getuid();
    std::vector<std::string> names;
    while (const dirent *entry = ::readdir(dir)) {
        const std::string_view name = entry->d_name;
        if (name.starts_with(prefix) && name.size() >= prefix.size() + 6 + part.size() &&
            name.substr(prefix.size() + 6, part.size()) == part &&
            (name.size() == prefix.size() + 6 + part.size() || name[prefix.size() + 6 + part.size()] == '.'))
            names.emplace_back(name);
    }
    for (const std::string &name : names) {
        const std::string base = name.substr(0, prefix.size() + 6 + part.size());
        struct stat status;
        if (::fstatat(dirFd, name.c_str(), &status, AT_SYMLINK_NOFOLLOW) != 0 || !S_ISREG(status.st_mode) ||
            status.st_uid != user)
            continue;
        const int fd = ::openat(dirFd, base.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
        if (fd < 0) {
            // A leftover whose own file is gone: nobody writes it any more.
            if (errno == ENOENT && name != base)
                ::unlinkat(dirFd, name.c_str(), 0);
            continue;
        }
        // A live writer holds its lock until the file has its name or is removed.
        if (::flock(fd, LOCK_EX | LOCK_NB) == 0)
            ::unlinkat(dirFd, name.c_str(), 0);
        ::close(fd);
    }
    ::closedir(dir);
}

bool AtomicFile::flushFileSystem(const QString &folder)
{
    const int fd = ::open(FileNames::encode(folder).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) {
        WriteProblem::record(errno);
        return false;
    }
    const bool ok = ::syncfs(fd) == 0;
    if (!ok)
        WriteProblem::record(errno);
    ::close(fd);
    return ok;
}
