#pragma once

#include <QImage>
#include <QString>

#include <functional>

// The pictures of an image file: JPEG, PNG, TIFF (every page), BMP through Qt's readers, turned
// as the file asks for showing; HEIC through libheif.
namespace Pictures {

struct Frame
{
    QImage image;
    int index = 0;
    int count = 1;                 // pictures in the file
    bool turnedForShowing = false; // the file asked for the picture to be turned
};

// Reads the pictures one at a time, in order, and hands each to `take`. False when one cannot be
// read (a file cut short fails also after its first pages: never fewer pages) or when `take`
// returns false. Blocking; any thread.
bool forEach(const QString &path, const std::function<bool(const Frame &frame)> &take);

// The picture's resolution as stored, 0 when it has none.
int dotsPerInch(const QImage &image);

} // namespace Pictures
