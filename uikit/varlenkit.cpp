/*
 * Static, stateless helpers used from QML. They map file URLs to names, extensions and icon
 * symbols. They return changed copies of a file list. They build icon URLs in the form that
 * IconProvider parses.
 */
#include "varlenkit.h"

#include <QColor>
#include <QFileInfo>

QString VarlenKit::symbolForFile(const QUrl &url)
{
    const QString ext = extension(url);
    // The extension is already lower case, so "A.PDF" also matches.
    if (ext == u"pdf")
        return u"doc.fill"_qs;
    if (ext == u"docx" || ext == u"dotx")
        return u"doc.richtext.fill"_qs;
    if (ext == u"jpg" || ext == u"jpeg" || ext == u"png" || ext == u"tiff")
        return u"photo"_qs;
    return u"doc"_qs;
}

QString VarlenKit::extension(const QUrl &url)
{
    const QString name = fileName(url);
    const qsizetype dot = name.lastIndexOf(u'.');
    // A dot at index 0 counts as no extension, so ".profile" gives an empty string. "x.TAR.GZ"
    // gives "gz".
    return dot <= 0 ? QString() : name.mid(dot + 1).toLower();
}

QString VarlenKit::fileName(const QUrl &url)
{
    // Only the URL path is used, so a query or fragment never affects the name.
    return QFileInfo(url.path()).fileName();
}

QString VarlenKit::localPath(const QUrl &url)
{
    // Non-local URLs are returned in full as text.
    return url.isLocalFile() ? url.toLocalFile() : url.toString();
}

QList<QUrl> VarlenKit::movedUp(const QList<QUrl> &files, int index)
{
    QList<QUrl> list = files;
    // The result is always a new list; an index of 0 or one out of range returns an unchanged
    // copy.
    if (index > 0 && index < list.size())
        list.swapItemsAt(index, index - 1);
    return list;
}

QList<QUrl> VarlenKit::movedDown(const QList<QUrl> &files, int index)
{
    QList<QUrl> list = files;
    // The last index and any out-of-range index leave the list unchanged.
    if (index >= 0 && index + 1 < list.size())
        list.swapItemsAt(index, index + 1);
    return list;
}

QList<QUrl> VarlenKit::removed(const QList<QUrl> &files, int index)
{
    QList<QUrl> list = files;
    // An invalid index returns an unchanged copy.
    if (index >= 0 && index < list.size())
        list.removeAt(index);
    return list;
}

QString VarlenKit::iconSource(const QString &symbol, const QColor &color)
{
    // Without the "#": in a URL it would start the fragment.
    return u"image://icon/" + symbol + u'/' + color.name(QColor::HexArgb).mid(1);
}

QString VarlenKit::dropHint(bool multiple)
{
    return multiple ? u"Przeciągnij pliki tutaj lub kliknij aby wybrać"_qs
                    : u"Przeciągnij plik tutaj lub kliknij aby wybrać"_qs;
}
