/*
 * Converts office files, web pages and text to PDF by running LibreOffice headless, and falls back
 * to convertNative for nativeExtensions only when no soffice is found. convert checks the input
 * and target folder, may prepare a patched copy, builds a SofficeRun (with an input filter for
 * text and CSV) and hands it to runSoffice. runSoffice takes a cross-process profile slot and a
 * private output folder, runs the process under a deadline and moves the produced PDF over the
 * target. The program comes from a custom path in QSettings, else the first executable of
 * sofficePaths, which a test override can replace.
 */
#include "convertservice.h"

#include "atomicfile.h"
#include "docxwriter.h"
#include "processrunner.h"
#include "textutil.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSettings>
#include <QStandardPaths>
#include <QThread>
#include <QVersionNumber>

#include <cerrno>
#include <fcntl.h>
#include <mutex>
#include <stdio.h>
#include <sys/file.h>
#include <unistd.h>

namespace {

const QString customPathKey = u"soffice.customPath"_qs;
// Enough for the tools that may convert at the same time; a further run waits for a free slot.
constexpr int profileSlots = 4;

// Function-local statics are built on first use; the override below is read and written only while
// holding this mutex.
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

ConvertService::Result failure(const QString &input, const QString &message)
{
    return {input, std::nullopt, false, message};
}

// A LibreOffice profile of our own, kept in the cache folder for warm starts. Its slot is held
// with flock, which the kernel releases when a process dies, so a killed run never blocks it.
class ProfileSlot
{
public:
    // Tries slots 0 to 3 in order; the first lock file whose exclusive lock succeeds keeps its
    // descriptor open for the object's life, and the profile folder is the same base name without
    // ".lock".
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
                // LOCK_NB makes a busy slot return immediately, so the scan moves on instead of
                // blocking on a slot that another run holds.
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
    // Closing the descriptor drops the flock and frees the slot for the next run.
    ~ProfileSlot()
    {
        if (m_fd >= 0)
            ::close(m_fd);
    }
    // Copying is deleted because two copies would close the same descriptor.
    ProfileSlot(const ProfileSlot &) = delete;
    ProfileSlot &operator=(const ProfileSlot &) = delete;

    bool isValid() const { return m_fd >= 0; }
    QString option() const
    {
        // UserInstallation takes a URL, so the folder path is given as a percent-encoded file URL.
        return u"-env:UserInstallation=" + QUrl::fromLocalFile(m_path).toString(QUrl::FullyEncoded);
    }

private:
    int m_fd = -1;
    QString m_path;
};

// Moves a finished output over `target`: a rename where possible, else a copy written beside the
// target and renamed, so the target is never half-written.
bool moveIntoPlace(const QString &source, const QString &target)
{
    // A rename replaces the target in one step; EXDEV means source and target lie on different
    // file systems, and any other error fails.
    if (::rename(QFile::encodeName(source).constData(), QFile::encodeName(target).constData()) == 0)
        return true;
    if (errno != EXDEV)
        return false;
    QFile in(source);
    if (!in.open(QIODevice::ReadOnly))
        return false;
    AtomicFile out(target);
    if (!out.open())
        return false;
    QFile temp(out.tempPath());
    if (!temp.open(QIODevice::WriteOnly))
        return false;
    char buffer[1 << 16];
    // Copies in 64 KiB chunks into the AtomicFile's temporary path; a short write returns false
    // before commit.
    for (qint64 n; (n = in.read(buffer, sizeof buffer)) > 0;) {
        if (temp.write(buffer, n) != n)
            return false;
    }
    temp.close();
    return out.commit();
}

// The separator of a CSV file, from its first lines: the most frequent of ";", "," and tab
// outside quotes, "," when none is seen.
int csvSeparator(const QByteArray &head)
{
    // Counting stops at the tenth newline; a quote toggles the quoted state, so separators inside
    // a quoted field are skipped, and a doubled quote toggles twice and changes nothing.
    int semicolons = 0, commas = 0, tabs = 0, lines = 0;
    bool quoted = false;
    for (const char c : head) {
        if (c == '"')
            quoted = !quoted;
        else if (quoted)
            continue;
        else if (c == ';')
            ++semicolons;
        else if (c == ',')
            ++commas;
        else if (c == '\t')
            ++tabs;
        else if (c == '\n' && ++lines == 10)
            break;
    }
    // Returns the character code of the separator. With 3 semicolons, 3 commas and no tabs the
    // result is 44, since semicolons must outnumber commas; semicolons tied with tabs give 59, and
    // tabs tied with commas give 44.
    if (semicolons > commas && semicolons >= tabs)
        return 59;
    if (tabs > commas && tabs > semicolons)
        return 9;
    return 44;
}

} // namespace

QString ConvertService::rawValue(PageOrientation orientation)
{
    // The switch has no default, so the compiler can warn about a new value; landscape falls
    // through to the return below.
    switch (orientation) {
    case PageOrientation::automatic:
        return u"Automatycznie"_qs;
    case PageOrientation::portrait:
        return u"Pionowo"_qs;
    case PageOrientation::landscape:
        break;
    }
    return u"Poziomo"_qs;
}

// A linear scan over the three values; any text that matches none, including a different spelling,
// gives nullopt.
std::optional<ConvertService::PageOrientation> ConvertService::orientationFromRawValue(const QString &raw)
{
    for (const PageOrientation value :
         {PageOrientation::automatic, PageOrientation::portrait, PageOrientation::landscape}) {
        if (rawValue(value) == raw)
            return value;
    }
    return std::nullopt;
}

const QStringList &ConvertService::supportedExtensions()
{
    static const QStringList list{u"docx"_qs, u"dotx"_qs, u"doc"_qs,  u"dot"_qs,  u"rtf"_qs,  u"odt"_qs,
                                  u"ott"_qs,  u"xls"_qs,  u"xlsx"_qs, u"xlsm"_qs, u"ods"_qs,  u"ppt"_qs,
                                  u"pptx"_qs, u"odp"_qs,  u"html"_qs, u"htm"_qs,  u"txt"_qs,  u"csv"_qs};
    return list;
}

const QStringList &ConvertService::nativeExtensions()
{
    static const QStringList list{u"docx"_qs, u"doc"_qs, u"rtf"_qs, u"html"_qs, u"htm"_qs, u"txt"_qs};
    return list;
}

const QStringList &ConvertService::spreadsheetExtensions()
{
    static const QStringList list{u"xlsx"_qs, u"xlsm"_qs, u"xls"_qs, u"ods"_qs, u"csv"_qs};
    return list;
}

QStringList ConvertService::sofficePaths()
{
    {
        const std::lock_guard lock(overrideMutex());
        // A set override is returned as it is, skipping both the fixed list and the /opt scan.
        if (pathsOverride())
            return *pathsOverride();
    }
    QStringList paths{u"/usr/bin/soffice"_qs, u"/usr/lib/libreoffice/program/soffice"_qs,
                      u"/usr/local/bin/soffice"_qs, u"/opt/libreoffice/program/soffice"_qs};
    // The vendor's own packages install as /opt/libreoffice7.6 and the like: newest first.
    QStringList versions = QDir(u"/opt"_qs).entryList({u"libreoffice?*"_qs}, QDir::Dirs | QDir::NoDotAndDotDot);
    // Strips the "libreoffice" prefix and compares numerically, so 24.2 sorts before 7.6, unlike
    // plain string order.
    const auto version = [](const QString &name) {
        return QVersionNumber::fromString(QStringView(name).mid(QStringView(u"libreoffice").size()));
    };
    std::sort(versions.begin(), versions.end(),
              [&](const QString &a, const QString &b) { return version(a) > version(b); });
    // Only the newest versioned folder is added, after the fixed paths, so those are tried first.
    if (!versions.isEmpty())
        paths.append(u"/opt/" + versions.first() + u"/program/soffice");
    paths.append(u"/snap/bin/libreoffice"_qs);
    return paths;
}

void ConvertService::setSofficePathsOverride(std::optional<QStringList> paths)
{
    const std::lock_guard lock(overrideMutex());
    pathsOverride() = std::move(paths);
}

std::optional<QString> ConvertService::customSofficePath()
{
    // Absent key gives nullopt; a stored empty string comes back empty, which findSoffice treats
    // as no custom path.
    const QVariant value = QSettings().value(customPathKey);
    if (!value.isValid())
        return std::nullopt;
    return value.toString();
}

void ConvertService::setCustomSofficePath(const std::optional<QString> &path)
{
    QSettings settings;
    // nullopt removes the key, so customSofficePath reports absent again.
    if (path)
        settings.setValue(customPathKey, *path);
    else
        settings.remove(customPathKey);
}

QUrl ConvertService::libreOfficeDownloadURL()
{
    return QUrl(u"https://www.libreoffice.org/download/download-libreoffice/"_qs);
}

bool ConvertService::isExecutableFile(const QString &path)
{
    const QFileInfo info(path);
    // QFileInfo::isFile follows symbolic links, so a link to the program counts.
    return info.isFile() && info.isExecutable();
}

std::optional<QString> ConvertService::detectedSoffice()
{
    for (const QString &path : sofficePaths()) {
        if (isExecutableFile(path))
            return path;
    }
    return std::nullopt;
}

std::optional<QString> ConvertService::findSoffice()
{
    const std::optional<QString> custom = customSofficePath();
    // A custom path that is not executable is passed over without notice, and detection decides.
    if (custom && !custom->isEmpty() && isExecutableFile(*custom))
        return custom;
    return detectedSoffice();
}

std::optional<QString> ConvertService::inputFilter(const QString &file)
{
    const QString extension = QFileInfo(file).suffix().toLower();
    if (extension != u"txt" && extension != u"csv")
        return std::nullopt;
    QFile in(file);
    if (!in.open(QIODevice::ReadOnly))
        return std::nullopt;
    // Reads the whole file to check UTF-8.
    const QByteArray bytes = in.readAll();
    const bool utf8 = isValidUtf8(bytes);
    // UTF-8 text needs no filter; other text is read as MS_1250 with LF line ends.
    if (extension == u"txt")
        return utf8 ? std::nullopt : std::optional<QString>(u"Text (encoded):MS_1250,LF,,,"_qs);
    // The separator is judged from the first 64 KiB only. The third token depends only on whether
    // the bytes are valid UTF-8, and 34 is the double quote's code; a UTF-8 file separated by
    // semicolons gives "CSV:59,34,76,1".
    return u"CSV:" + QString::number(csvSeparator(bytes.left(64 * 1024))) + u",34," +
           (utf8 ? u"76"_qs : u"33"_qs) + u",1";
}

ConvertService::Result ConvertService::convert(const QString &file, const std::optional<QString> &outdir,
                                               PageOrientation orientation, std::chrono::seconds timeLimit)
{
    const QFileInfo info(file);
    const QString extension = info.suffix().toLower();
    if (!supportedExtensions().contains(extension))
        return failure(file, u"Nieobsługiwany format: ." + extension);
    if (!info.exists())
        return failure(file, u"Plik nie istnieje"_qs);
    const QString targetDir = outdir ? *outdir : info.absolutePath();
    if (!QFileInfo(targetDir).isWritable())
        return failure(file, u"Brak uprawnień do zapisu w katalogu: " + targetDir);

    if (const std::optional<QString> soffice = findSoffice()) {
        std::optional<Preparation> prepared;
        // Spreadsheets are always prepared, with automatic taken as landscape; other formats only
        // with a chosen orientation. A nullopt preparation leaves the original file as the source.
        if (spreadsheetExtensions().contains(extension)) {
            prepared = prepareForConversion(
                file, orientation == PageOrientation::automatic ? PageOrientation::landscape : orientation);
        } else if (orientation != PageOrientation::automatic) {
            prepared = prepareForConversion(file, orientation);
        }
        SofficeRun run;
        run.soffice = *soffice;
        run.arguments = QStringList{u"--convert-to"_qs, u"pdf"_qs};
        // The filter goes first, ahead of the conversion arguments.
        if (const std::optional<QString> filter = inputFilter(file))
            run.arguments.prepend(u"--infilter=" + *filter);
        run.source = prepared ? prepared->filePath : info.absoluteFilePath();
        // runSoffice looks for exactly this name in its output folder, so it must match what
        // LibreOffice writes for run.source.
        run.producedName = info.completeBaseName() + u".pdf";
        run.targetPath = QDir(targetDir).filePath(run.producedName);
        run.timeLimit = timeLimit;
        run.missingOutputMessage = u"Plik PDF nie został utworzony"_qs;
        run.moveFailedMessage = u"Nie udało się zapisać PDF: "_qs;
        Result result = runSoffice(file, run);
        // The work folder is removed whether the run succeeded or failed, after runSoffice has
        // moved any output out of it.
        if (prepared)
            removeTempDirectory(prepared->workDir);
        return result;
    }
    // The native renderer is used only when no soffice exists at all; a failed LibreOffice run is
    // not retried natively.
    if (nativeExtensions().contains(extension))
        return convertNative(file, targetDir);
    return failure(file, u"Format ." + extension + u" wymaga LibreOffice do konwersji");
}

ConvertService::Result ConvertService::runSoffice(const QString &input, const SofficeRun &run)
{
    // The slot stays locked until this function returns, keeping the profile to this run alone.
    ProfileSlot profile;
    TempDirectory output(u"soffice-out"_qs);
    if (!profile.isValid() || !output.isValid())
        return failure(input, u"Nie udało się uruchomić LibreOffice: brak katalogu roboczego"_qs);

    ProcessRun process;
    process.program = run.soffice;
    // Order: profile option and fixed flags, the caller's arguments, the output folder, and the
    // source last.
    process.arguments = QStringList{profile.option(), u"--norestore"_qs, u"--headless"_qs} + run.arguments +
                        QStringList{u"--outdir"_qs, output.path(), run.source};
    process.deadline = run.timeLimit;
    const ProcessResult ended = runProcess(process);
    if (!ended.started)
        return failure(input, u"Nie udało się uruchomić LibreOffice: " + ended.errorText);
    // Checked before the exit code, so a run stopped at the deadline reports the limit, for
    // example "(120s)" with the default.
    if (ended.timedOut) {
        return failure(input, u"Konwersja przekroczyła limit czasu (" + QString::number(run.timeLimit.count()) +
                                  u"s)");
    }
    if (ended.crashed || ended.exitCode != 0)
        return failure(input, u"LibreOffice zakończył się z kodem " + QString::number(ended.exitCode));

    const QString produced = output.filePath(run.producedName);
    // An empty output file counts as missing.
    if (!QFileInfo(produced).isFile() || QFileInfo(produced).size() == 0)
        return failure(input, run.missingOutputMessage);
    if (!moveIntoPlace(produced, run.targetPath))
        return failure(input, run.moveFailedMessage + run.targetPath);
    return {input, run.targetPath, true, std::nullopt};
}

QList<ConvertService::Result> ConvertService::convertBatch(const QStringList &files,
                                                           const std::optional<QString> &outdir,
                                                           PageOrientation orientation, const Progress &progress,
                                                           std::chrono::seconds timeLimit)
{
    // Files are converted one at a time in input order; a failure does not stop the batch, and
    // progress receives the 1-based count after each file.
    QList<Result> results;
    results.reserve(files.size());
    for (const QString &file : files) {
        results.append(convert(file, outdir, orientation, timeLimit));
        if (progress)
            progress(int(results.size()), int(files.size()), results.last());
    }
    return results;
}
