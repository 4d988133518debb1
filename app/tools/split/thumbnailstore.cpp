/*
 * Keeps rendered page images in one process-wide hash behind a single mutex, so worker threads can
 * insert while QML's image provider reads. The provider treats the request id as a key and scales
 * any image it finds to the requested size.
 */
#include "thumbnailstore.h"

#include <QHash>
#include <QMutex>

namespace {

QMutex mutex;

QHash<QString, QImage> &images()
{
    static QHash<QString, QImage> map;
    return map;
}

} // namespace

namespace ThumbnailStore {

void insert(const QString &key, const QImage &image)
{
    QMutexLocker lock(&mutex);
    images().insert(key, image);
}

QImage image(const QString &key)
{
    QMutexLocker lock(&mutex);
    return images().value(key);
}

void removeOwner(const QString &owner)
{
    QMutexLocker lock(&mutex);
    const QString prefix = owner + u'/';
    // The trailing slash keeps owner "a" from dropping the keys of owner "ab", since "ab/x" does
    // not start with "a/".
    images().removeIf([&](const auto &entry) { return entry.key().startsWith(prefix); });
}

qsizetype count()
{
    QMutexLocker lock(&mutex);
    return images().size();
}

} // namespace ThumbnailStore

QImage ThumbnailProvider::requestImage(const QString &id, QSize *size, const QSize &requestedSize)
{
    QImage image = ThumbnailStore::image(id);
    if (!image.isNull() && requestedSize.isValid() && !requestedSize.isEmpty())
        image = image.scaled(requestedSize, Qt::KeepAspectRatio, Qt::SmoothTransformation);
    if (size)
        *size = image.size();
    return image;
}
