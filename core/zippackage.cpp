/*
 * Builds a ZIP archive entirely in memory with libzip. An empty growable buffer source becomes the
 * archive, and each entry is added as a source over its own bytes. Closing the archive writes into
 * the buffer, which is then opened and read out into a QByteArray. Each failure path releases what
 * was made so far.
 */
#include "zippackage.h"

#include <zip.h>

namespace {

QString errorText(zip_error_t *error)
{
    return QString::fromLocal8Bit(zip_error_strerror(error));
}

} // namespace

std::optional<QByteArray> zipInMemory(const QList<ZipEntry> &entries, QString *error)
{
    zip_error_t zipError;
    zip_error_init(&zipError);
    // Sets the caller's text when asked and releases zipError; the early returns go through it.
    const auto fail = [&](const QString &text) -> std::optional<QByteArray> {
        if (error)
            *error = text;
        zip_error_fini(&zipError);
        return std::nullopt;
    };

    zip_source_t *buffer = zip_source_buffer_create(nullptr, 0, 0, &zipError);
    if (!buffer)
        return fail(errorText(&zipError));
    zip_t *archive = zip_open_from_source(buffer, ZIP_TRUNCATE, &zipError);
    if (!archive) {
        // The archive did not take the buffer, so it is freed here.
        zip_source_free(buffer);
        return fail(errorText(&zipError));
    }
    // The archive is written back into `buffer` on close; keep it alive to read it out.
    zip_source_keep(buffer);

    for (const ZipEntry &entry : entries) {
        // The entry data is only read when the archive is closed, and `entries` outlives that.
        zip_source_t *source =
            zip_source_buffer(archive, entry.data.constData(), zip_uint64_t(entry.data.size()), 0);
        if (!source || zip_file_add(archive, entry.name.toUtf8().constData(), source, ZIP_FL_ENC_UTF_8) < 0) {
            // A source is freed by hand only when zip_file_add refused it; an added one belongs to
            // the archive.
            if (source)
                zip_source_free(source);
            const QString text = QString::fromLocal8Bit(zip_strerror(archive));
            zip_discard(archive);
            // Drops the extra reference that zip_source_keep added.
            zip_source_free(buffer);
            return fail(text);
        }
    }
    if (zip_close(archive) < 0) {
        const QString text = QString::fromLocal8Bit(zip_strerror(archive));
        zip_discard(archive);
        zip_source_free(buffer);
        return fail(text);
    }

    QByteArray bytes;
    zip_stat_t stat;
    if (zip_source_open(buffer) < 0 || zip_source_stat(buffer, &stat) < 0) {
        zip_source_free(buffer);
        return fail(u"ZIP: nie można odczytać archiwum"_qs);
    }
    bytes.resize(qsizetype(stat.size));
    const zip_int64_t read = zip_source_read(buffer, bytes.data(), stat.size);
    zip_source_close(buffer);
    zip_source_free(buffer);
    zip_error_fini(&zipError);
    // A short read gives nothing rather than a truncated archive.
    if (read != zip_int64_t(stat.size)) {
        if (error)
            *error = u"ZIP: nie można odczytać archiwum"_qs;
        return std::nullopt;
    }
    return bytes;
}
