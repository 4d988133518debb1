#include "filetypes.h"

const QSet<QString> &convertibleExtensions()
{
    static const QSet<QString> set{
        u"docx"_qs, u"dotx"_qs, u"doc"_qs,  u"dot"_qs,  u"rtf"_qs, u"odt"_qs,
        u"ott"_qs,  u"xls"_qs,  u"xlsx"_qs, u"xlsm"_qs, u"ods"_qs, u"ppt"_qs,
        u"pptx"_qs, u"odp"_qs,  u"html"_qs, u"htm"_qs,  u"txt"_qs, u"csv"_qs,
    };
    return set;
}

const QSet<QString> &ocrImageExtensions()
{
    static const QSet<QString> set{u"jpg"_qs, u"jpeg"_qs, u"png"_qs, u"tiff"_qs,
                                   u"tif"_qs, u"bmp"_qs,  u"heic"_qs};
    return set;
}

QString lowerExtension(const QString &path)
{
    const qsizetype slash = path.lastIndexOf(u'/');
    const qsizetype dot = path.lastIndexOf(u'.');
    if (dot <= slash + 1)
        return {};
    return path.mid(dot + 1).toLower();
}

QString lowerExtension(const QUrl &url)
{
    return lowerExtension(url.path());
}
