/*
 * Writes files safely against interruption by creating a hidden temporary file beside the target,
 * filling and syncing it, and then renaming it over the target, so the target is replaced in one
 * step. An AtomicFile removes its temporary file on destruction unless commit succeeded. open must
 * come before commit, and write runs the whole sequence for a byte array.
 */
#include "atomicfile.h"

#include <QFile>
#include <QFileInfo>
#include <QTemporaryFile>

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
            // The value is read as octal, as in a line such as Umask: 0022.
            if (line.startsWith("Umask:"))
                return mode_t(line.mid(6).trimmed().toUInt(nullptr, 8));
        }
    }
    // Without the status file, the common default of 022 is assumed.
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
    if (fd < 0)
        return false;
    const bool ok = ::fsync(fd) == 0;
    ::close(fd);
    return ok;
}

} // namespace

AtomicFile::AtomicFile(QString targetPath) : m_targetPath(std::move(targetPath)) {}

AtomicFile::~AtomicFile()
{
    if (!m_committed && !m_tempPath.isEmpty())
        QFile::remove(m_tempPath);
}

bool AtomicFile::open()
{
    const QFileInfo target(m_targetPath);
    // The dot prefix hides the file, and keeping it in the target's folder keeps the rename on one
    // file system.
    QTemporaryFile temp(target.absolutePath() + u"/." + target.fileName() + u".XXXXXX.part");
    temp.setAutoRemove(false);
    if (!temp.open())
        return false;
    // The path is kept for commit and for the destructor. QTemporaryFile creates its file for the
    // owner only, so the mode is then widened to what a plain new file would get: 0666 with umask
    // 022 gives 0644.
    m_tempPath = temp.fileName();
    ::fchmod(temp.handle(), 0666 & ~currentUmask());
    return true;
}

bool AtomicFile::commit(bool alreadyFlushed)
{
    if (m_tempPath.isEmpty() || m_committed)
        return false;
    // A caller that has already flushed, for example with flushFileSystem, skips the per-file
    // fsync.
    if (!alreadyFlushed && !syncFile(m_tempPath))
        return false;
    if (std::rename(QFile::encodeName(m_tempPath).constData(), QFile::encodeName(m_targetPath).constData()) !=
        0)
        return false;
    m_committed = true;
    return true;
}

bool AtomicFile::write(const QString &path, const QByteArray &data)
{
    AtomicFile file(path);
    if (!file.open())
        return false;
    QFile out(file.tempPath());
    if (!out.open(QIODevice::WriteOnly | QIODevice::Truncate) || out.write(data) != data.size())
        return false;
    out.close();
    if (out.error() != QFileDevice::NoError)
        return false;
    return file.commit();
}

bool AtomicFile::flushFileSystem(const QString &folder)
{
    const int fd = ::open(QFile::encodeName(folder).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0)
        return false;
    const bool ok = ::syncfs(fd) == 0;
    ::close(fd);
    return ok;
}
