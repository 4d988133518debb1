#pragma once

#include <QColor>
#include <QObject>
#include <QtQml/qqmlregistration.h>
#include <QUrl>

// The list operations and look-ups behind the kit's widgets. Pure; main thread for QML.
class VarlenKit : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON

public:
    using QObject::QObject;

    // "pdf" → "doc.fill"; "docx", "dotx" → "doc.richtext.fill"; "jpg", "jpeg", "png", "tiff" →
    // "photo"; anything else (also "tif") → "doc".
    Q_INVOKABLE static QString symbolForFile(const QUrl &url);
    Q_INVOKABLE static QString fileName(const QUrl &url);
    // The URL's extension in lower case without the dot; empty when its name has none.
    static QString extension(const QUrl &url);
    Q_INVOKABLE static QString localPath(const QUrl &url);
    // The list with the entry at `index` swapped with its neighbour; unchanged at the ends.
    Q_INVOKABLE static QList<QUrl> movedUp(const QList<QUrl> &files, int index);
    Q_INVOKABLE static QList<QUrl> movedDown(const QList<QUrl> &files, int index);
    Q_INVOKABLE static QList<QUrl> removed(const QList<QUrl> &files, int index);
    // "image://icon/<symbol>/<AARRGGBB>" for an Image.
    Q_INVOKABLE static QString iconSource(const QString &symbol, const QColor &color);
    // The drop-zone hint for one or several files.
    Q_INVOKABLE static QString dropHint(bool multiple);
};
