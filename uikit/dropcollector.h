#pragma once

#include <QObject>
#include <QPointer>
#include <QtQml/qqmlregistration.h>
#include <QUrl>

// Turns one drop into one list of accepted files. Each dropped item is looked at on a worker
// thread (a file on a slow mount must not freeze the window): folders and files with an
// extension outside `allowedExtensions` are refused; an empty set accepts every file. The
// answers meet in one guarded list; `collected` is emitted once per drop, on the main thread,
// and only when something was accepted.
class DropCollector : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(QStringList allowedExtensions READ allowedExtensions WRITE setAllowedExtensions NOTIFY
                   allowedExtensionsChanged)

public:
    using QObject::QObject;

    QStringList allowedExtensions() const { return m_allowedExtensions; }
    void setAllowedExtensions(const QStringList &extensions);

    // Whether one URL would be accepted (blocking: looks at the file system).
    static bool accepts(const QUrl &url, const QStringList &allowedExtensions);

    Q_INVOKABLE void collect(const QList<QUrl> &urls);

signals:
    void allowedExtensionsChanged();
    void collected(const QList<QUrl> &files);

private:
    QStringList m_allowedExtensions;
};
