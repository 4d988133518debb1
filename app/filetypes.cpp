/*
 * Builds each extension set once, on first use, from what the convert and text-recognition
 * services report, and hands out references to it.
 */
#include "filetypes.h"

#include "convertservice.h"
#include "ocrservice.h"

const QSet<QString> &convertibleExtensions()
{
    static const QSet<QString> set(ConvertService::supportedExtensions().cbegin(),
                                   ConvertService::supportedExtensions().cend());
    return set;
}

const QSet<QString> &ocrImageExtensions()
{
    static const QSet<QString> set = [] {
        QSet<QString> images(OCRService::supportedExtensions().cbegin(),
                             OCRService::supportedExtensions().cend());
        // PDF is removed so routing can count PDFs apart from images.
        images.remove(u"pdf"_qs);
        return images;
    }();
    return set;
}
