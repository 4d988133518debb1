#pragma once

#include <QByteArray>
#include <QImage>
#include <QSize>

#include <optional>

// JPEG files as the PDF side reads and writes them. Pure; any thread.
namespace Jpeg {

struct Frame
{
    QSize size;
    int components = 0;
};

// Size and colour components from the start-of-frame segment; nothing for data that is not a
// baseline or progressive JPEG.
std::optional<Frame> frame(const QByteArray &jpeg);

// The quality (1-100) a JPEG was written at, judged from its first quantisation table against
// the standard one that encoders scale by quality; -1 when it has none that can be read.
int quality(const QByteArray &jpeg);

// The picture as a JPEG at `quality` (0-100); `optimize` picks the Huffman tables for the
// picture: a few percent smaller, a little slower. Empty on failure.
QByteArray encode(const QImage &picture, int quality, bool optimize = true);

} // namespace Jpeg
