#include "libreoffice.h"

#include "atomicfile.h"
#include "filenames.h"
#include "officeworker.h"
#include "processrunner.h"
#include "settings.h"
#include "tempfolder.h"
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

QString timeLimitMessage(std::chrono::seconds limit)
{
    return u"Konwersja przekroczyła limit czasu (" + QString::number(limit.count()) + u"s)";
}

QString exitCodeMessage(int code)
{
    return u"LibreOffice zakończył się z kodem " + QString::number(code);
}

} // namespace

ProfileSlot::ProfileSlot()
{
    const QString root = QStandardPaths::writableLocation(QStandardPaths::CacheLocation);
    createPrivateDirectory(root);
    // All slots busy: wait for one (each run is bounded by its time limit). No lock file that can
    // be opened at all: give up.
    while (m_fd < 0) {
        bool anyOpened = false;
        for (int slot = 0; slot < profileSlots && m_fd < 0; ++slot) {
            const QString base = root + u"/libreoffice-profile-" + QString::number(slot);
            const int fd =
                ::open(QFile::encodeName(base + u".lock").constData(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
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
        if (!anyOpened)
            break;
        if (m_fd < 0)
            QThread::msleep(100);
    }
}

ProfileSlot::~ProfileSlot()
{
    if (m_fd >= 0)
        ::close(m_fd);
}

QStringList Installation::sofficePaths() const
{
    if (fixedPlaces)
        return *fixedPlaces;
    QStringList paths{u"/usr/bin/soffice"_qs, u"/usr/lib/libreoffice/program/soffice"_qs,
                      u"/usr/local/bin/soffice"_qs, u"/opt/libreoffice/program/soffice"_qs};
    // The vendor's own packages install as /opt/libreoffice7.6 and the like: newest first.
    QStringList versions =
        QDir(u"/opt"_qs).entryList({u"libreoffice?*"_qs}, QDir::Dirs | QDir::NoDotAndDotDot);
    const auto version = [](const QString &name) {
        return QVersionNumber::fromString(QStringView(name).mid(QStringView(u"libreoffice").size()));
    };
    std::sort(versions.begin(), versions.end(),
              [&](const QString &a, const QString &b) { return version(a) > version(b); });
    if (!versions.isEmpty())
        paths.append(u"/opt/" + versions.first() + u"/program/soffice");
    paths.append(u"/snap/bin/libreoffice"_qs);
    return paths;
}

bool isExecutableFile(const QString &path)
{
    const QFileInfo info(path);
    return info.isFile() && info.isExecutable();
}

std::optional<QString> Installation::detectedSoffice() const
{
    for (const QString &path : sofficePaths()) {
        if (isExecutableFile(path))
            return path;
    }
    return std::nullopt;
}

std::optional<QString> Installation::findSoffice() const
{
    const std::optional<QString> custom = Settings().customSofficePath();
    if (custom && !custom->isEmpty() && isExecutableFile(*custom))
        return custom;
    return detectedSoffice();
}

QUrl downloadURL()
{
    return QUrl(u"https://www.libreoffice.org/download/download-libreoffice/"_qs);
}

void removeDeadPipes(const QString &folder)
{
    const QString prefix = u"OSL_PIPE_" + QString::number(::getuid()) + u'_';
    const QStringList names = QDir(folder).entryList({prefix + u'*'}, QDir::System | QDir::Hidden);
    for (const QString &name : names) {
        const QByteArray path = QFile::encodeName(folder + u'/' + name);
        struct stat info;
        sockaddr_un address = {};
        if (::lstat(path.constData(), &info) != 0 || !S_ISSOCK(info.st_mode) || info.st_uid != ::getuid() ||
            size_t(path.size()) >= sizeof address.sun_path)
            continue;
        address.sun_family = AF_UNIX;
        std::memcpy(address.sun_path, path.constData(), size_t(path.size()));
        const int probe = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
        if (probe < 0)
            return;
        const bool dead =
            ::connect(probe, reinterpret_cast<const sockaddr *>(&address), sizeof address) != 0 &&
            errno == ECONNREFUSED;
        ::close(probe);
        if (dead)
            ::unlink(path.constData());
    }
}

namespace {

// The document's own export filter for the kinds we make; nothing where the worker has no name.
std::optional<QString> exportFilter(const QString &convertTo)
{
    if (convertTo == u"pdf")
        return QString();
    if (convertTo == u"docx")
        return u"MS Word 2007 XML"_qs;
    return std::nullopt;
}

// Through the kept worker; nothing when there is none to have.
std::optional<OfficeWorker::Result> convertByWorker(const Run &run, const QString &produced)
{
    const std::optional<QString> filter = exportFilter(run.convertTo);
    if (!filter)
        return std::nullopt;
    OfficeWorker::Job job;
    job.soffice = run.soffice;
    job.source = run.source;
    if (run.inputFilter) {
        const qsizetype colon = run.inputFilter->indexOf(u':');
        job.inputFilter = run.inputFilter->left(colon);
        job.filterOptions = colon < 0 ? QString() : run.inputFilter->mid(colon + 1);
    }
    job.exportFilter = *filter;
    job.target = produced;
    job.timeLimit = run.timeLimit;
    job.idleTime = run.idleTime;
    const OfficeWorker::Result result = OfficeWorker::convert(job);
    if (result.outcome == OfficeWorker::Outcome::unavailable)
        return std::nullopt;
    return result;
}

// One soffice of its own for this document.
std::optional<QString> convertByProcess(const Run &run, const QString &outputFolder)
{
    ProfileSlot profile;
    if (!profile.isValid())
        return u"Nie udało się uruchomić LibreOffice: brak katalogu roboczego"_qs;
    ProcessRun process;
    process.program = run.soffice;
    process.arguments = QStringList{profile.option(), u"--norestore"_qs, u"--headless"_qs};
    if (run.inputFilter)
        process.arguments.append(u"--infilter=" + *run.inputFilter);
    process.arguments +=
        QStringList{u"--convert-to"_qs, run.convertTo, u"--outdir"_qs, outputFolder, run.source};
    const ProcessResult ended = runProcess(process, run.timeLimit);
    // Ended by force or by a crash, it could not remove its socket.
    if (ended.timedOut || ended.crashed || ended.exitCode != 0)
        removeDeadPipes();
    if (!ended.started)
        return u"Nie udało się uruchomić LibreOffice: " + ended.errorText;
    if (ended.timedOut)
        return timeLimitMessage(run.timeLimit);
    if (ended.crashed || ended.exitCode != 0)
        return exitCodeMessage(ended.exitCode);
    return std::nullopt;
}

} // namespace

std::optional<QString> convert(const Run &given, Trash::Place *placed)
{
    TempDirectory output(u"soffice-out"_qs);
    if (!output.isValid())
        return u"Nie udało się uruchomić LibreOffice: brak katalogu roboczego"_qs;
    // LibreOffice puts a lock file ".~lock.NAME#" beside the document it opens; for a name near
    // the file system's limit there is none, and it then opens nothing. Such a document is read
    // from a short name of ours: a link where the file system allows one, else a copy.
    Run run = given;
    // The same for a name that is not UTF-8 (see FileNames): LibreOffice reads it from a URL.
    if (QFile::encodeName(QFileInfo(run.source).fileName()).size() > 200 ||
        FileNames::hasRawBytes(run.source) || FileNames::hasRawBytes(run.producedName)) {
        const QString shortName = u"dokument." + QFileInfo(run.source).suffix();
        const QString copy = output.filePath(u"zrodlo/"_qs + shortName);
        if (!QDir().mkpath(output.filePath(u"zrodlo"_qs)) ||
            (::link(QFile::encodeName(run.source).constData(), QFile::encodeName(copy).constData()) != 0 &&
             !QFile::copy(run.source, copy)))
            return run.missingOutputMessage;
        run.source = copy;
        run.producedName = u"dokument." + QFileInfo(run.producedName).suffix();
    }
    const QString produced = output.filePath(run.producedName);

    std::optional<OfficeWorker::Result> kept;
    if (run.keptRunning)
        kept = convertByWorker(run, produced);
    if (kept) {
        if (kept->outcome == OfficeWorker::Outcome::timedOut)
            return timeLimitMessage(run.timeLimit);
        if (kept->outcome == OfficeWorker::Outcome::crashed)
            return exitCodeMessage(kept->exitCode);
    } else if (const std::optional<QString> error = convertByProcess(run, output.path())) {
        return error;
    }

    // LibreOffice says "done" also when it read or wrote nothing: the file is the proof.
    if (!QFileInfo(produced).isFile() || QFileInfo(produced).size() == 0)
        return run.missingOutputMessage;
    WriteProblem::clear();
    const std::unique_ptr<AtomicFile> moved =
        AtomicFile::moveFrom(produced, run.targetPath, Claim::trashHolder);
    if (!moved)
        return WriteProblem::withReason(run.moveFailedMessage + run.targetPath,
                                        QFileInfo(run.targetPath).absolutePath());
    if (placed)
        *placed = {moved->targetPath(), moved->notice()};
    return std::nullopt;
}

} // namespace LibreOffice
