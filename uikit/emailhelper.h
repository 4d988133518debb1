#pragma once

#include <QObject>
#include <QtQml/qqmlregistration.h>
#include <QUrl>

#include <functional>

// Hands files to the user's mail program as attachments of a new message. Failures are silent.
class EmailHelper : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON

public:
    using QObject::QObject;

    // The arguments of xdg-email for the files: one "--attach PATH" pair per local file.
    static QStringList arguments(const QList<QUrl> &urls);
    Q_INVOKABLE static void sendViaEmail(const QList<QUrl> &urls);

    // Seam for tests: what starts a program (detached).
    static void setLauncher(std::function<void(const QString &, const QStringList &)> launcher);
};
