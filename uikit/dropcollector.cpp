/*
 * Checks each dropped URL as its own task on the global thread pool, so file system lookups stay
 * off the caller's thread. The tasks of one drop share a Drop block holding a mutex-guarded
 * accepted list and an atomic count of unanswered URLs. The task that brings the count to zero
 * queues the emission back to the collector's thread.
 */
#include "dropcollector.h"

#include "varlenkit.h"

#include <QFileInfo>
#include <QMutex>
#include <QThreadPool>

#include <atomic>
#include <memory>

void DropCollector::setAllowedExtensions(const QStringList &extensions)
{
    QStringList lower;
    for (const QString &extension : extensions)
        lower.append(extension.toLower());
    // Extensions are stored lowercase, so {"PDF"} and {"pdf"} count as the same set and give no
    // change signal.
    if (lower == m_allowedExtensions)
        return;
    m_allowedExtensions = lower;
    emit allowedExtensionsChanged();
}

bool DropCollector::accepts(const QUrl &url, const QStringList &allowedExtensions)
{
    // URLs other than local files are refused before the file system is looked at.
    if (!url.isLocalFile())
        return false;
    const QFileInfo info(url.toLocalFile());
    if (info.isDir())
        return false;
    // The extension comes from VarlenKit::extension and must match an entry of the list exactly.
    return allowedExtensions.isEmpty() || allowedExtensions.contains(VarlenKit::extension(url));
}

void DropCollector::collect(const QList<QUrl> &urls)
{
    struct Drop
    {
        QMutex mutex;
        QList<QUrl> accepted;
        std::atomic<qsizetype> pending;
    };
    // An empty drop starts no tasks and so emits nothing.
    if (urls.isEmpty())
        return;
    auto drop = std::make_shared<Drop>();
    // The count is set before any task starts, so no task can reach zero while others are still
    // being queued.
    drop->pending = urls.size();
    // Each task gets its own copy of the set, taken now, so a change made during the drop does not
    // affect it.
    const QStringList allowed = m_allowedExtensions;
    const QPointer<DropCollector> self(this);
    for (const QUrl &url : urls) {
        QThreadPool::globalInstance()->start([drop, url, allowed, self] {
            if (accepts(url, allowed)) {
                QMutexLocker lock(&drop->mutex);
                drop->accepted.append(url);
            }
            // Only the task whose decrement leaves zero goes on; with three URLs, the third to
            // finish emits the list.
            if (--drop->pending > 0)
                return;
            // The last answer hands the list to the main thread, where the owner is.
            QMetaObject::invokeMethod(
                self.data(),
                [drop, self] {
                    // Runs on the collector's thread; a collector already destroyed, or a drop
                    // with nothing accepted, emits nothing.
                    if (self && !drop->accepted.isEmpty())
                        emit self->collected(drop->accepted);
                },
                Qt::QueuedConnection);
        });
    }
}
