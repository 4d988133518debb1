/*
 * Writes a ZIP archive whose entries are all encrypted with the traditional PKWARE scheme under
 * one password, using libzip in this process. An AtomicFile for archivePath supplies a temporary
 * path, and libzip writes the whole archive there. commit is called only after zip_close succeeds.
 * Failures return a message starting with "ZIP: ", and system-level libzip errors are also passed
 * to WriteProblem with their errno.
 */
#include "encryptedzip.h"

#include "atomicfile.h"
#include "writeproblem.h"

#include <QFile>
#include <QFileInfo>

#include <zip.h>

std::optional<QString> writeEncryptedZip(const QStringList &files, const QString &archivePath,
                                         const QByteArray &password)
{
    const auto libzipError = [](zip_error_t *error) -> QString {
        return u"ZIP: " + QString::fromLocal8Bit(zip_error_strerror(error));
    };
    // The AtomicFile must be opened first, since its tempPath is the name libzip is given for the
    // archive.
    AtomicFile file(archivePath);
    if (!file.open())
        return u"ZIP: nie można utworzyć pliku " + QFileInfo(archivePath).fileName();

    const QByteArray tempName = QFile::encodeName(file.tempPath());
    zip_error_t error;
    zip_error_init(&error);
    int code = 0;
    zip_t *archive = zip_open(tempName.constData(), ZIP_CREATE | ZIP_TRUNCATE, &code);
    if (!archive) {
        zip_error_init_with_code(&error, code);
        const QString message = libzipError(&error);
        zip_error_fini(&error);
        return message;
    }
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
        const QByteArray name = QFileInfo(path).fileName().toUtf8();
        const QByteArray source = QFile::encodeName(path);
        // Read when the archive is closed; a missing file shows up here already.
        zip_source_t *data = zip_source_file(archive, source.constData(), 0, -1);
        if (!data)
            return fail();
        // Entry names are the plain file name as UTF-8; without ZIP_FL_OVERWRITE, a second file
        // with the same name makes zip_file_add fail and ends the write.
        const zip_int64_t index = zip_file_add(archive, name.constData(), data, ZIP_FL_ENC_UTF_8);
        if (index < 0) {
            zip_source_free(data);
            return fail();
        }
        if (zip_file_set_encryption(archive, zip_uint64_t(index), ZIP_EM_TRAD_PKWARE, password.constData()) <
            0)
            return fail();
    }
    // On failure the archive is discarded and the AtomicFile is never committed.
    if (zip_close(archive) < 0)
        return fail();
    zip_error_fini(&error);
    // commit can still fail after a good archive, and that failure gets its own message naming the
    // target file.
    if (!file.commit())
        return u"ZIP: nie można zapisać pliku " + QFileInfo(archivePath).fileName();
    return std::nullopt;
}
