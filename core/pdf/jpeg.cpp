#include "jpeg.h"

#include <QBuffer>
#include <QImageWriter>

#include <algorithm>

namespace Jpeg {

std::optional<Frame> frame(const QByteArray &jpeg)
{
    const auto byte = [&](qsizetype i) { return quint8(jpeg[i]); };
    if (jpeg.size() < 4 || byte(0) != 0xFF || byte(1) != 0xD8)
        return std::nullopt;
    qsizetype i = 2;
    while (i + 4 <= jpeg.size()) {
        if (byte(i) != 0xFF)
            return std::nullopt;
        const quint8 marker = byte(i + 1);
        if (marker == 0xFF) {
            ++i;
            continue;
        }
        const qsizetype length = (byte(i + 2) << 8) | byte(i + 3);
        const bool startOfFrame =
            marker >= 0xC0 && marker <= 0xCF && marker != 0xC4 && marker != 0xC8 && marker != 0xCC;
        if (startOfFrame) {
            if (i + 10 > jpeg.size())
                return std::nullopt;
            const int height = (byte(i + 5) << 8) | byte(i + 6);
            const int width = (byte(i + 7) << 8) | byte(i + 8);
            if (width == 0 || height == 0)
                return std::nullopt;
            return Frame{QSize(width, height), byte(i + 9)};
        }
        if (length < 2)
            return std::nullopt;
        i += 2 + length;
    }
    return std::nullopt;
}

int quality(const QByteArray &jpeg)
{
    static constexpr int standard[64] = {
        16, 11,  10,  16, 24, 40, 51, 61, 12,  12,  14,  19,  26, 58, 60, 55,  14,  13,  16,  24, 40, 57,
        69, 56,  14,  17, 22, 29, 51, 87, 80,  62,  18,  22,  37, 56, 68, 109, 103, 77,  24,  35, 55, 64,
        81, 104, 113, 92, 49, 64, 78, 87, 103, 121, 120, 101, 72, 92, 95, 98,  112, 100, 103, 99};
    qsizetype at = 2;
    if (!jpeg.startsWith("\xff\xd8"))
        return -1;
    while (at + 4 <= jpeg.size() && quint8(jpeg[at]) == 0xff) {
        const quint8 marker = quint8(jpeg[at + 1]);
        const int length = (quint8(jpeg[at + 2]) << 8) | quint8(jpeg[at + 3]);
        // DQT with an 8-bit table 0 first (the luminance one).
        if (marker == 0xdb && length >= 67 && at + 4 + 65 <= jpeg.size() && quint8(jpeg[at + 4]) == 0) {
            double sum = 0;
            double reference = 0;
            for (int i = 0; i < 64; ++i) {
                sum += quint8(jpeg[at + 5 + i]);
                reference += standard[i];
            }
            const double scale = 100.0 * sum / reference;
            const double quality = scale <= 100 ? (200 - scale) / 2 : 5000 / scale;
            return std::clamp(int(quality + 0.5), 1, 100);
        }
        if (marker == 0xda)
            break;
        at += 2 + length;
    }
    return -1;
}

QByteArray encode(const QImage &picture, int quality, bool optimize)
{
    QByteArray jpeg;
    QBuffer buffer(&jpeg);
    buffer.open(QIODevice::WriteOnly);
    QImageWriter writer(&buffer, "jpeg");
    writer.setQuality(quality);
    writer.setOptimizedWrite(optimize);
    return writer.write(picture) ? jpeg : QByteArray();
}

} // namespace Jpeg
