#include "pictures.h"

#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QImageReader>

#include <libheif/heif.h>

#include <vector>

namespace {

QImage loadHeic(const QString &path)
{
    heif_context *context = heif_context_alloc();
    QImage result;
    heif_image_handle *handle = nullptr;
    heif_image *image = nullptr;
    if (heif_context_read_from_file(context, QFile::encodeName(path).constData(), nullptr).code ==
            heif_error_Ok &&
        heif_context_get_primary_image_handle(context, &handle).code == heif_error_Ok &&
        heif_decode_image(handle, &image, heif_colorspace_RGB, heif_chroma_interleaved_RGB, nullptr).code ==
            heif_error_Ok) {
        int stride = 0;
        const uint8_t *data = heif_image_get_plane_readonly(image, heif_channel_interleaved, &stride);
        const int width = heif_image_get_width(image, heif_channel_interleaved);
        const int height = heif_image_get_height(image, heif_channel_interleaved);
        if (data && width > 0 && height > 0)
            result = QImage(data, width, height, stride, QImage::Format_RGB888).copy();
    }
    if (image)
        heif_image_release(image);
    if (handle)
        heif_image_handle_release(handle);
    heif_context_free(context);
    return result;
}

// Whether every page of a TIFF lies within the file. A file cut short keeps its first pages
// readable while the chain to the next page, or a page's strips, points past its end, and the
// reader then reports fewer pages rather than an error. Files that are not classic TIFF pass.
bool tiffComplete(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return false;
    const qint64 size = file.size();
    const uchar *data = size >= 8 ? file.map(0, size) : nullptr;
    if (!data)
        return size >= 8;
    const bool little = data[0] == 'I' && data[1] == 'I';
    if (!little && !(data[0] == 'M' && data[1] == 'M'))
        return true;
    const auto u16 = [&](qint64 at) -> std::optional<quint32> {
        if (at < 0 || at + 2 > size)
            return std::nullopt;
        return little ? quint32(data[at] | data[at + 1] << 8) : quint32(data[at] << 8 | data[at + 1]);
    };
    const auto u32 = [&](qint64 at) -> std::optional<quint32> {
        const auto low = u16(little ? at : at + 2);
        const auto high = u16(little ? at + 2 : at);
        if (!low || !high)
            return std::nullopt;
        return *high << 16 | *low;
    };
    if (u16(2) != 42u)
        return true; // BigTIFF and others: no opinion
    std::optional<quint32> ifd = u32(4);
    for (int pages = 0; ifd && *ifd != 0; ++pages) {
        const std::optional<quint32> count = u16(*ifd);
        if (!count || pages > 100000)
            return false;
        // Offsets (strips or tiles) and their byte counts, tag by tag.
        QHash<quint32, std::vector<quint32>> values;
        for (quint32 i = 0; i < *count; ++i) {
            const qint64 entry = qint64(*ifd) + 2 + 12 * qint64(i);
            const auto tag = u16(entry), type = u16(entry + 2), n = u32(entry + 4);
            if (!tag || !type || !n)
                return false;
            if (*tag != 273 && *tag != 279 && *tag != 324 && *tag != 325)
                continue;
            const int width = *type == 3 ? 2 : 4;
            const qint64 at =
                qint64(*n) * width <= 4 ? entry + 8 : qint64(u32(entry + 8).value_or(quint32(-1)));
            for (quint32 k = 0; k < *n; ++k) {
                const auto value = width == 2 ? u16(at + 2 * qint64(k)) : u32(at + 4 * qint64(k));
                if (!value)
                    return false;
                values[*tag].push_back(*value);
            }
        }
        for (const auto &[offsets, counts] : {std::pair(273u, 279u), std::pair(324u, 325u)}) {
            const std::vector<quint32> &starts = values[offsets];
            const std::vector<quint32> &lengths = values[counts];
            for (size_t k = 0; k < std::min(starts.size(), lengths.size()); ++k) {
                if (qint64(starts[k]) + lengths[k] > size)
                    return false;
            }
        }
        ifd = u32(qint64(*ifd) + 2 + 12 * qint64(*count));
    }
    return ifd.has_value();
}

// A TIFF file (by its name) with pages that cannot all be read.
bool tiffCutShort(const QString &path)
{
    const QString extension = QFileInfo(path).suffix().toLower();
    return (extension == u"tif" || extension == u"tiff") && !tiffComplete(path);
}

} // namespace

namespace Pictures {

bool forEach(const QString &path, const std::function<bool(const Frame &frame)> &take)
{
    const bool heic = QFileInfo(path).suffix().toLower() == u"heic";
    // A picture that cannot be read fails the file, also after others: never fewer pages.
    if (!heic && tiffCutShort(path))
        return false;
    QImageReader reader(path);
    reader.setAutoTransform(true);
    const int count = heic ? 1 : std::max(1, reader.imageCount());
    for (int index = 0; index < count; ++index) {
        if (index > 0 && !reader.jumpToImage(index))
            return false;
        Frame frame{heic ? loadHeic(path) : reader.read(), index, count,
                    !heic && reader.transformation() != QImageIOHandler::TransformationNone};
        if (frame.image.isNull() || !take(frame))
            return false;
    }
    return true;
}

int dotsPerInch(const QImage &image)
{
    return qRound(image.dotsPerMeterX() * 0.0254);
}

} // namespace Pictures
