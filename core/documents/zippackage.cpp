/*
 * Wraps libzip for four jobs: building an archive in a memory buffer, reading one entry out of an
 * archive file, unpacking an archive into a folder, and packing files or folders into a new
 * archive. It also writes a password-encrypted archive that is put in place through AtomicFile.
 * Readers open the archive through openZip, whose ZipArchive handle discards the archive on every
 * return path, so nothing is written back to the file being read. Writers hand libzip file or
 * buffer sources that are read only when zip_close runs, so the data behind them must outlive that
 * call.
 */
#include "zippackage.h"

#include "atomicfile.h"
#include "filenames.h"
#include "tempfolder.h"
#include "writeproblem.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <memory>

#include <zip.h>

namespace {

// Upper bound on the entry count unpackZip accepts; an archive that reports more is refused before
// any entry is created.
constexpr zip_int64_t maxEntries = 100000;

// Turns a libzip error structure into text, reading the message libzip formats in the local 8-bit
// encoding.
QString errorText(zip_error_t *error)
{
    return QString::fromLocal8Bit(zip_error_strerror(error));
}

// An entry name that stays inside the folder it is unpacked into.
bool isSafeEntryName(const QString &name)
{
    // Empty names, names starting with either slash and names with an embedded NUL are refused
    // outright.
    if (name.isEmpty() || name.startsWith(u'/') || name.startsWith(u'\\') || name.contains(QChar(0)))
        return false;
    // Backslashes count as separators too, so "a\..\..\b" is split into "a", "..", "..", "b" and
    // refused like "a/../../b"; ".." only as part of a longer component, as in "a..b", passes.
    const QStringList parts = QString(name).replace(u'\\', u'/').split(u'/');
    return !parts.contains(u".."_qs);
}

// Deleter for ZipArchive: zip_discard closes the archive without writing any change back.
struct ZipCloser
{
    void operator()(zip_t *archive) const { zip_discard(archive); }
};
using ZipArchive = std::unique_ptr<zip_t, ZipCloser>;

// Opens read-only; libzip's error code is dropped, so callers only see a null handle on failure.
ZipArchive openZip(const QString &file)
{
    int error = 0;
    return ZipArchive(zip_open(QFile::encodeName(file).constData(), ZIP_RDONLY, &error));
}

// Adds `relative` (a file or a folder, folders recursively) below `folder` to the archive,
// as "zip -r" would: folder entries too.
bool addToArchive(zip_t *archive, const QString &folder, const QString &relative)
{
    // `relative` always uses '/' and is also the entry name, so the archive mirrors the layout
    // below `folder`.
    const QFileInfo info(folder + u'/' + relative);
    if (info.isDir()) {
        // A folder's entry is written before the entries inside it.
        if (zip_dir_add(archive, relative.toUtf8().constData(), ZIP_FL_ENC_UTF_8) < 0)
            return false;
        // Hidden and system entries are included, and the order is whatever the file system gives,
        // so entry order inside a folder can differ between runs.
        const QStringList children =
            QDir(info.filePath())
                .entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden | QDir::System,
                           QDir::Unsorted);
        // The first failing child stops the whole walk; entries already added stay in the archive
        // until the caller discards it.
        for (const QString &child : children) {
            if (!addToArchive(archive, folder, relative + u'/' + child))
                return false;
        }
        return true;
    }
    // Start 0 and length -1 take the whole file.
    zip_source_t *source = zip_source_file(archive, QFile::encodeName(info.filePath()).constData(), 0, -1);
    if (!source)
        return false;
    const zip_int64_t index = zip_file_add(archive, relative.toUtf8().constData(), source, ZIP_FL_ENC_UTF_8);
    // The archive did not take ownership of the source, so it has to be freed here.
    if (index < 0) {
        zip_source_free(source);
        return false;
    }
    // OpenDocument readers expect "mimetype" stored, not deflated.
    if (relative == u"mimetype")
        zip_set_file_compression(archive, zip_uint64_t(index), ZIP_CM_STORE, 0);
    return true;
}

} // namespace

// Builds the archive into a growable libzip buffer source and closes it so the bytes land there.
// It then reopens that source to copy them into a QByteArray. Every exit before the final read
// frees both the archive and the buffer.
std::optional<QByteArray> zipInMemory(const QList<ZipEntry> &entries, QString *error)
{
    zip_error_t zipError;
    zip_error_init(&zipError);
    // Single exit for errors: fills `error` only when the caller passed one, then releases
    // zipError; callers compute the text as the argument, before that release.
    const auto fail = [&](const QString &text) -> std::optional<QByteArray> {
        if (error)
            *error = text;
        zip_error_fini(&zipError);
        return std::nullopt;
    };

    // An empty buffer with no initial data; the archive written through it grows it.
    zip_source_t *buffer = zip_source_buffer_create(nullptr, 0, 0, &zipError);
    if (!buffer)
        return fail(errorText(&zipError));
    // ZIP_TRUNCATE starts from an empty archive instead of trying to read one from the empty
    // buffer.
    zip_t *archive = zip_open_from_source(buffer, ZIP_TRUNCATE, &zipError);
    if (!archive) {
        // Opening failed, so the buffer is still held by this function alone.
        zip_source_free(buffer);
        return fail(errorText(&zipError));
    }
    // The archive is written back into `buffer` on close; keep it alive to read it out.
    zip_source_keep(buffer);

    // Entries are added in the order of `entries` with libzip's default compression; the first one
    // libzip refuses stops the packing.
    for (const ZipEntry &entry : entries) {
        // The entry data is only read when the archive is closed, and `entries` outlives that.
        zip_source_t *source =
            zip_source_buffer(archive, entry.data.constData(), zip_uint64_t(entry.data.size()), 0);
        // When zip_source_buffer succeeded but zip_file_add failed, the archive did not take the
        // source, so it is freed; the message is read from the archive before zip_discard destroys
        // it.
        if (!source || zip_file_add(archive, entry.name.toUtf8().constData(), source, ZIP_FL_ENC_UTF_8) < 0) {
            if (source)
                zip_source_free(source);
            const QString text = QString::fromLocal8Bit(zip_strerror(archive));
            // Discarding the archive drops its reference to buffer, and zip_source_free drops the
            // one added by zip_source_keep.
            zip_discard(archive);
            zip_source_free(buffer);
            return fail(text);
        }
    }
    // zip_close is where the entry data is compressed and written into buffer; on failure the
    // archive is still open and must be discarded.
    if (zip_close(archive) < 0) {
        const QString text = QString::fromLocal8Bit(zip_strerror(archive));
        zip_discard(archive);
        zip_source_free(buffer);
        return fail(text);
    }

    QByteArray bytes;
    zip_stat_t stat;
    // The buffer is opened for reading from its start, and its stat gives the total archive size
    // in bytes.
    if (zip_source_open(buffer) < 0 || zip_source_stat(buffer, &stat) < 0) {
        zip_source_free(buffer);
        return fail(u"ZIP: nie można odczytać archiwum"_qs);
    }
    // For example, an archive of 1200 bytes resizes `bytes` to 1200 and asks for exactly that many
    // in one read.
    bytes.resize(qsizetype(stat.size));
    const zip_int64_t read = zip_source_read(buffer, bytes.data(), stat.size);
    zip_source_close(buffer);
    zip_source_free(buffer);
    // zipError is released here on the success path as well.
    zip_error_fini(&zipError);
    // The error is set directly rather than through fail, because fail would release zipError a
    // second time.
    if (read != zip_int64_t(stat.size)) {
        if (error)
            *error = u"ZIP: nie można odczytać archiwum"_qs;
        return std::nullopt;
    }
    return bytes;
}

// Checks the entry's declared size against maxBytes before opening it, then reads it in one call
// and accepts it only when exactly that many bytes arrive. For example, maxBytes 1000 refuses an
// entry of 1001 bytes without reading any of it.
std::optional<QByteArray> readZipEntry(const QString &file, const QString &entry, qint64 maxBytes)
{
    const ZipArchive archive = openZip(file);
    if (!archive)
        return std::nullopt;
    zip_stat_t stat;
    zip_stat_init(&stat);
    // Also fails when the name is not found or the archive does not record the size.
    if (zip_stat(archive.get(), entry.toUtf8().constData(), 0, &stat) != 0 || !(stat.valid & ZIP_STAT_SIZE) ||
        stat.size > zip_uint64_t(maxBytes))
        return std::nullopt;
    zip_file_t *handle = zip_fopen(archive.get(), entry.toUtf8().constData(), 0);
    if (!handle)
        return std::nullopt;
    QByteArray bytes(qsizetype(stat.size), Qt::Uninitialized);
    const zip_int64_t n = zip_fread(handle, bytes.data(), stat.size);
    zip_fclose(handle);
    if (n < 0 || zip_uint64_t(n) != stat.size)
        return std::nullopt;
    return bytes;
}

// Walks entries by index, creating folders for names ending in '/' and streaming every other entry
// through one 64 KiB buffer into a truncated file. Stops at the first failure, leaving whatever it
// already wrote in `folder`.
bool unpackZip(const QString &file, const QString &folder, qint64 maxBytes)
{
    const ZipArchive archive = openZip(file);
    if (!archive)
        return false;
    const zip_int64_t count = zip_get_num_entries(archive.get(), 0);
    if (count < 0 || count > maxEntries)
        return false;
    qint64 total = 0;
    // 1 << 16 = 65536 bytes, reused for every entry.
    QByteArray buffer(1 << 16, Qt::Uninitialized);
    for (zip_int64_t i = 0; i < count; ++i) {
        const char *rawName = zip_get_name(archive.get(), zip_uint64_t(i), ZIP_FL_ENC_GUESS);
        if (!rawName)
            return false;
        const QString name = QString::fromUtf8(rawName);
        // The whole unpack fails on the first unsafe name; files from earlier entries are already
        // on disk.
        if (!isSafeEntryName(name))
            return false;
        const QString path = folder + u'/' + name;
        if (name.endsWith(u'/')) {
            if (!QDir().mkpath(path))
                return false;
            continue;
        }
        // Parent folders are created even when the archive has no folder entries for them.
        if (!QDir().mkpath(QFileInfo(path).absolutePath()))
            return false;
        zip_file_t *entry = zip_fopen_index(archive.get(), zip_uint64_t(i), 0);
        if (!entry)
            return false;
        QFile out(path);
        bool ok = out.open(QIODevice::WriteOnly | QIODevice::Truncate);
        // The loop ends on a read error (n < 0), the end of the entry (n == 0), the byte limit or
        // a short write.
        while (ok) {
            const zip_int64_t n = zip_fread(entry, buffer.data(), zip_uint64_t(buffer.size()));
            if (n < 0)
                ok = false;
            if (n <= 0)
                break;
            // `total` counts decompressed bytes across all entries, so the limit bounds the whole
            // unpack. With maxBytes 100000 and full chunks of 65536 bytes, the second chunk brings
            // total to 131072, and the loop stops before writing it.
            total += n;
            ok = total <= maxBytes && out.write(buffer.constData(), n) == n;
        }
        // The entry is closed on every path out of the loop before the result is checked.
        zip_fclose(entry);
        if (!ok)
            return false;
    }
    return true;
}

// ZIP_EXCL makes the open fail when `output` already exists, so no existing file is changed.
bool packZip(const QString &folder, const QStringList &names, const QString &output)
{
    int error = 0;
    zip_t *archive = zip_open(QFile::encodeName(output).constData(), ZIP_CREATE | ZIP_EXCL, &error);
    if (!archive)
        return false;
    // Only the first "mimetype" is moved. For example, {"content.xml", "mimetype", "META-INF"}
    // becomes {"mimetype", "content.xml", "META-INF"}, making it the first entry.
    QStringList ordered = names;
    if (ordered.removeOne(u"mimetype"_qs))
        ordered.prepend(u"mimetype"_qs);
    for (const QString &name : std::as_const(ordered)) {
        if (!addToArchive(archive, folder, name)) {
            zip_discard(archive);
            return false;
        }
    }
    // A failing zip_close leaves the archive open, so the comma expression discards it and then
    // yields false.
    return zip_close(archive) == 0 || (zip_discard(archive), false);
}

// Builds the archive under a fixed name in a fresh working folder and marks each entry for PKWARE
// encryption with the same password. zip_close then reads and encrypts the files, and only after
// that is the result placed at archivePath through AtomicFile::moveFrom.
std::optional<QString> writeEncryptedZip(const QStringList &files, const QString &archivePath,
                                         const QByteArray &password, QString *written)
{
    const auto libzipError = [](zip_error_t *error) -> QString {
        return u"ZIP: " + QString::fromLocal8Bit(zip_error_strerror(error));
    };
    // libzip writes beside the name it is given and renames into it: that name is in a working
    // folder of ours, so nothing of it is ever seen in the user's folder.
    TempDirectory work(u"zip"_qs);
    if (!work.isValid())
        return u"ZIP: nie można utworzyć pliku " + QFileInfo(archivePath).fileName();

    const QByteArray tempName = QFile::encodeName(work.filePath(u"archiwum.zip"_qs));
    zip_error_t error;
    zip_error_init(&error);
    int code = 0;
    // ZIP_TRUNCATE starts the working file empty.
    zip_t *archive = zip_open(tempName.constData(), ZIP_CREATE | ZIP_TRUNCATE, &code);
    if (!archive) {
        // zip_open reports only an integer code, which is wrapped in the error structure to get
        // libzip's message.
        zip_error_init_with_code(&error, code);
        const QString message = libzipError(&error);
        zip_error_fini(&error);
        return message;
    }
    // Used only once the archive is open. A system-level cause is passed to WriteProblem with its
    // errno, and the message is taken before the archive is discarded.
    const auto fail = [&]() -> std::optional<QString> {
        const zip_error_t *cause = zip_get_error(archive);
        if (zip_error_system_type(cause) == ZIP_ET_SYS)
            WriteProblem::record(zip_error_code_system(cause));
        const QString message = u"ZIP: " + QString::fromLocal8Bit(zip_strerror(archive));
        zip_discard(archive);
        zip_error_fini(&error);
        return message;
    };

    for (const QString &path : files) {
        // A name that is not UTF-8 as it is shown (see FileNames): entries are marked UTF-8.
        const QByteArray name = FileNames::shown(QFileInfo(path).fileName()).toUtf8();
        const QByteArray source = QFile::encodeName(path);
        // Read when the archive is closed; a missing file shows up here already.
        zip_source_t *data = zip_source_file(archive, source.constData(), 0, -1);
        if (!data)
            return fail();
        // Without ZIP_FL_OVERWRITE, libzip refuses a second entry whose name is already present,
        // so two paths with the same shown file name end the whole write here.
        const zip_int64_t index = zip_file_add(archive, name.constData(), data, ZIP_FL_ENC_UTF_8);
        if (index < 0) {
            zip_source_free(data);
            return fail();
        }
        // Each entry is marked separately with the same password; the data itself is encrypted
        // during zip_close.
        if (zip_file_set_encryption(archive, zip_uint64_t(index), ZIP_EM_TRAD_PKWARE, password.constData()) <
            0)
            return fail();
    }
    // zip_close reads, compresses and encrypts every source file into the working file; a file
    // that disappeared after it was added fails here.
    if (zip_close(archive) < 0)
        return fail();
    zip_error_fini(&error);
    // A file already at archivePath is kept, so the archive can end up under another name, which
    // targetPath() reports.
    const std::unique_ptr<AtomicFile> placed =
        AtomicFile::moveFrom(work.filePath(u"archiwum.zip"_qs), archivePath, Claim::freeName);
    if (!placed)
        return u"ZIP: nie można zapisać pliku " + QFileInfo(archivePath).fileName();
    if (written)
        *written = placed->targetPath();
    return std::nullopt;
}
