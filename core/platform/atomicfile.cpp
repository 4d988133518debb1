#include "atomicfile.h"

#include "writeproblem.h"

#include <QFile>
#include <QFileInfo>
#include <QTemporaryFile>

#include <cerrno>
#include <cstdio>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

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

bool syncFile(const QString &path)
{
    const int fd = ::open(QFile::encodeName(path).constData(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
        WriteProblem::record(errno);
        return false;
    }
    const bool ok = ::fsync(fd) == 0;
    if (!ok)
        WriteProblem::record(errno);
    ::close(fd);
    return ok;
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

} // namespace

int openEmptied(const QString &path, bool create)
{
    const int fd =
        ::open(QFile::encodeName(path).constData(), O_WRONLY | O_CLOEXEC | (create ? O_CREAT : 0), 0666);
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
    const int in = ::open(QFile::encodeName(source).constData(), O_RDONLY | O_CLOEXEC);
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

AtomicFile::AtomicFile(QString targetPath) : m_targetPath(std::move(targetPath)) {}

AtomicFile::~AtomicFile()
{
    if (!m_committed && !m_tempPath.isEmpty())
        QFile::remove(m_tempPath);
}

bool AtomicFile::open()
{
    // A name of its own rather than one made from the target's: that may already be as long as
    // the file system allows.
    QTemporaryFile temp(QFileInfo(m_targetPath).absolutePath() + u"/.tekstoria-XXXXXX.part");
    temp.setAutoRemove(false);
    if (!temp.open()) {
        WriteProblem::record(errno);
        return false;
    }
    m_tempPath = temp.fileName();
    ::fchmod(temp.handle(), 0666 & ~currentUmask());
    return true;
}

bool AtomicFile::commit(bool alreadyFlushed)
{
    if (m_tempPath.isEmpty() || m_committed)
        return false;
    if (!alreadyFlushed && !syncFile(m_tempPath))
        return false;
    if (std::rename(QFile::encodeName(m_tempPath).constData(), QFile::encodeName(m_targetPath).constData()) !=
        0) {
        WriteProblem::record(errno);
        return false;
    }
    m_committed = true;
    return true;
}

bool AtomicFile::write(const QString &path, const QByteArray &data)
{
    AtomicFile file(path);
    return file.open() && writeContents(file.tempPath(), data.constData(), data.size()) && file.commit();
}

bool AtomicFile::flushFileSystem(const QString &folder)
{
    const int fd = ::open(QFile::encodeName(folder).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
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
