/*
 * Provides the extension sets used for routing, each built once from its service's list on first
 * use and held in a function-local static, and computes the lower-cased extension of a path or
 * URL.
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
        images.remove(u"pdf"_qs);
        return images;
    }();
    return set;
}

QString lowerExtension(const QString &path)
{
    const qsizetype slash = path.lastIndexOf(u'/');
    const qsizetype dot = path.lastIndexOf(u'.');
    // The dot must come after the first character of the last path component. "dir/.bashrc" (slash
    // 3, dot 4) and "a.b/c" give empty, "file." gives an empty mid, and "x.tar.GZ" gives "gz".
    if (dot <= slash + 1)
        return {};
    return path.mid(dot + 1).toLower();
}

QString lowerExtension(const QUrl &url)
{
    return lowerExtension(url.path());
}
