/*
 * Finds the soffice program and runs one headless conversion with it. A run first takes a
 * ProfileSlot, an flock on one of four lock files that picks the cached profile folder passed to
 * soffice, so concurrent runs in any process never share a profile. Output goes to a fresh working
 * folder, and the produced file is then moved to the place Trash::makeWayFor gives. After an
 * abnormal end, OSL_PIPE sockets that nothing listens on are removed. The candidate path list can
 * be replaced under a mutex, and findSoffice re-reads the settings on every call.
 */
#include "libreoffice.h"

#include "atomicfile.h"
#include "docxwriter.h"
#include "processrunner.h"
#include "settings.h"
#include "writeproblem.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStandardPaths>
#include <QThread>
#include <QVersionNumber>

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <mutex>
#include <stdio.h>
#include <sys/file.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

namespace LibreOffice {

namespace {

// Enough for the tools that may convert at the same time; a further run waits for a free slot.
constexpr int profileSlots = 4;

// Function-local statics, so the mutex and the override exist from their first use.
std::mutex &overrideMutex()
{
    static std::mutex mutex;
    return mutex;
}

std::optional<QStringList> &pathsOverride()
{
    static std::optional<QStringList> paths;
    return paths;
}

// A LibreOffice profile of our own, kept in the cache folder for warm starts. Its slot is held
// with flock, which the kernel releases when a process dies, so a killed run never blocks it.
class ProfileSlot
{
public:
    // Tries slots 0 to 3 in order and keeps the first lock file it can flock without waiting; its
    // descriptor stays open for the object's life, which is what holds the lock.
    ProfileSlot()
    {
        const QString root = QStandardPaths::writableLocation(QStandardPaths::CacheLocation);
        createPrivateDirectory(root);
        // All slots busy: wait for one (each run is bounded by its time limit). No lock file
        // that can be opened at all: give up.
        while (m_fd < 0) {
            bool anyOpened = false;
            for (int slot = 0; slot < profileSlots && m_fd < 0; ++slot) {
                const QString base = root + u"/libreoffice-profile-" + QString::number(slot);
                const int fd = ::open(QFile::encodeName(base + u".lock").constData(),
                                      O_RDWR | O_CREAT | O_CLOEXEC, 0600);
                if (fd < 0)
                    continue;
                anyOpened = true;
                if (::flock(fd, LOCK_EX | LOCK_NB) == 0) {
                    m_fd = fd;
                    m_path = base;
                } else {
                    ::close(fd);
                }
            }
            // No lock file could be opened at all: m_fd stays -1, so isValid is false.
            if (!anyOpened)
                break;
            // Every slot is held by another run, so the whole round is retried after 100 ms.
            if (m_fd < 0)
                QThread::msleep(100);
        }
    }
    // Closing the descriptor releases the flock and frees the slot for the next run.
    ~ProfileSlot()
    {
        if (m_fd >= 0)
            ::close(m_fd);
    }
    ProfileSlot(const ProfileSlot &) = delete;
    ProfileSlot &operator=(const ProfileSlot &) = delete;

    bool isValid() const { return m_fd >= 0; }
    // Points soffice at the slot's profile folder, the lock file's path without ".lock", as a
    // fully encoded file URL so spaces and non-ASCII characters in the cache path survive.
    QString option() const
    {
        return u"-env:UserInstallation=" + QUrl::fromLocalFile(m_path).toString(QUrl::FullyEncoded);
    }

private:
    int m_fd = -1;
    QString m_path;
};

} // namespace

QStringList sofficePaths()
{
    {
        // The lock covers only the read of the override; the default list is built outside it.
        const std::lock_guard lock(overrideMutex());
        if (pathsOverride())
            return *pathsOverride();
    }
    QStringList paths{u"/usr/bin/soffice"_qs, u"/usr/lib/libreoffice/program/soffice"_qs,
                      u"/usr/local/bin/soffice"_qs, u"/opt/libreoffice/program/soffice"_qs};
    // The vendor's own packages install as /opt/libreoffice7.6 and the like: newest first.
    QStringList versions =
        QDir(u"/opt"_qs).entryList({u"libreoffice?*"_qs}, QDir::Dirs | QDir::NoDotAndDotDot);
    // Compares the part after "libreoffice" as a version, so "libreoffice24.2" sorts before
    // "libreoffice7.6" because 24 > 7. The pattern needs at least one character after the prefix,
    // which leaves /opt/libreoffice itself to the fixed list.
    const auto version = [](const QString &name) {
        return QVersionNumber::fromString(QStringView(name).mid(QStringView(u"libreoffice").size()));
    };
    std::sort(versions.begin(), versions.end(),
              [&](const QString &a, const QString &b) { return version(a) > version(b); });
    // Only the newest such folder is added.
    if (!versions.isEmpty())
        paths.append(u"/opt/" + versions.first() + u"/program/soffice");
    paths.append(u"/snap/bin/libreoffice"_qs);
    return paths;
}

void setSofficePathsOverride(std::optional<QStringList> paths)
{
    const std::lock_guard lock(overrideMutex());
    pathsOverride() = std::move(paths);
}

bool isExecutableFile(const QString &path)
{
    const QFileInfo info(path);
    return info.isFile() && info.isExecutable();
}

std::optional<QString> detectedSoffice()
{
    for (const QString &path : sofficePaths()) {
        if (isExecutableFile(path))
            return path;
    }
    return std::nullopt;
}

std::optional<QString> findSoffice()
{
    // The custom path is used only when it is set, non-empty and an executable file; otherwise
    // detection runs.
    const std::optional<QString> custom = Settings().customSofficePath();
    if (custom && !custom->isEmpty() && isExecutableFile(*custom))
        return custom;
    return detectedSoffice();
}

QUrl downloadURL()
{
    return QUrl(u"https://www.libreoffice.org/download/download-libreoffice/"_qs);
}

bool moveIntoPlace(const QString &source, const QString &target)
{
    // A plain rename first, which replaces target in one step when both are on one file system.
    if (::rename(QFile::encodeName(source).constData(), QFile::encodeName(target).constData()) == 0)
        return true;
    // Any error other than a cross-device move is recorded for WriteProblem and ends the move,
    // with the source left where it is.
    if (errno != EXDEV) {
        WriteProblem::record(errno);
        return false;
    }
    // Across file systems, the data is copied into an AtomicFile's temporary file and committed;
    // the source file is left in place.
    AtomicFile out(target);
    return out.open() && copyContents(source, out.tempPath()) && out.commit();
}

void removeDeadPipes(const QString &folder)
{
    // Only sockets named for this user id are considered; uid 1000, for example, gives the prefix
    // "OSL_PIPE_1000_".
    const QString prefix = u"OSL_PIPE_" + QString::number(::getuid()) + u'_';
    // Sockets are not regular files, so System is needed for QDir to list them.
    const QStringList names = QDir(folder).entryList({prefix + u'*'}, QDir::System | QDir::Hidden);
    for (const QString &name : names) {
        const QByteArray path = QFile::encodeName(folder + u'/' + name);
        struct stat info;
        sockaddr_un address = {};
        // Skips anything that is not a socket owned by this user, and any path too long for
        // sun_path with room for the terminating zero that the zero-initialized address supplies.
        if (::lstat(path.constData(), &info) != 0 || !S_ISSOCK(info.st_mode) || info.st_uid != ::getuid() ||
            size_t(path.size()) >= sizeof address.sun_path)
            continue;
        address.sun_family = AF_UNIX;
        std::memcpy(address.sun_path, path.constData(), size_t(path.size()));
        // Without a socket to probe with, no further name can be checked, so the function stops.
        const int probe = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
        if (probe < 0)
            return;
        // Only ECONNREFUSED counts as dead. errno is read before close can change it, and any
        // other failure leaves the file alone.
        const bool dead =
            ::connect(probe, reinterpret_cast<const sockaddr *>(&address), sizeof address) != 0 &&
            errno == ECONNREFUSED;
        ::close(probe);
        if (dead)
            ::unlink(path.constData());
    }
}

std::optional<QString> convert(const Run &run, Trash::Place *placed)
{
    // The profile slot is taken first and held until convert returns, so a waiting run blocks
    // here, before soffice starts.
    ProfileSlot profile;
    TempDirectory output(u"soffice-out"_qs);
    if (!profile.isValid() || !output.isValid())
        return u"Nie udało się uruchomić LibreOffice: brak katalogu roboczego"_qs;

    ProcessRun process;
    process.program = run.soffice;
    // Argument order: profile option, the fixed switches, the run's own arguments, then the output
    // folder, with the source last.
    process.arguments = QStringList{profile.option(), u"--norestore"_qs, u"--headless"_qs} + run.arguments +
                        QStringList{u"--outdir"_qs, output.path(), run.source};
    const ProcessResult ended = runProcess(process, run.timeLimit);
    // Ended by force or by a crash, it could not remove its socket.
    if (ended.timedOut || ended.crashed || ended.exitCode != 0)
        removeDeadPipes();
    // Checked in this order so that a run that never started, one cut off at the deadline and one
    // that failed each get their own message.
    if (!ended.started)
        return u"Nie udało się uruchomić LibreOffice: " + ended.errorText;
    if (ended.timedOut)
        return u"Konwersja przekroczyła limit czasu (" + QString::number(run.timeLimit.count()) + u"s)";
    if (ended.crashed || ended.exitCode != 0)
        return u"LibreOffice zakończył się z kodem " + QString::number(ended.exitCode);

    const QString produced = output.filePath(run.producedName);
    // A missing or empty file counts as no output, even after a clean exit.
    if (!QFileInfo(produced).isFile() || QFileInfo(produced).size() == 0)
        return run.missingOutputMessage;
    const Trash::Place place = Trash::makeWayFor(run.targetPath);
    // Cleared so that a reason found afterwards belongs to this move alone.
    WriteProblem::clear();
    if (!moveIntoPlace(produced, place.path))
        return WriteProblem::withReason(run.moveFailedMessage + place.path,
                                        QFileInfo(place.path).absolutePath());
    // `placed` is written only on success.
    if (placed)
        *placed = place;
    return std::nullopt;
}

} // namespace LibreOffice
