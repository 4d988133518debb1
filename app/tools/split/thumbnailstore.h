#pragma once

#include <QImage>
#include <QQuickImageProvider>
#include <QString>

// Rendered page images kept for QML under keys "<owner>/<name>", served as
// "image://thumbnail/<owner>/<name>". Thread-safe.
namespace ThumbnailStore {

void insert(const QString &key, const QImage &image);
QImage image(const QString &key);
// Drops every image whose key starts with "<owner>/".
void removeOwner(const QString &owner);
qsizetype count();

} // namespace ThumbnailStore

class ThumbnailProvider : public QQuickImageProvider
{
public:
    ThumbnailProvider() : QQuickImageProvider(QQuickImageProvider::Image) {}
    QImage requestImage(const QString &id, QSize *size, const QSize &requestedSize) override;
};
