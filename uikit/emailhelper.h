#pragma once

#include <QJSValue>
#include <QObject>
#include <QtQml/qqmlregistration.h>
#include <QUrl>

#include <functional>
#include <optional>

// Hands files to the user's mail program as attachments of a new message, through xdg-email
// (Launcher); when no mail program took them, the caller hears why.
class EmailHelper : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON

public:
    using QObject::QObject;

    // The arguments of xdg-email for the files: one "--attach PATH" pair per local file.
    static QStringList arguments(const QList<QUrl> &urls);
    static void sendViaEmail(const QList<QUrl> &urls, std::function<void(const QString &message)> problem);
    Q_INVOKABLE static void sendViaEmail(const QList<QUrl> &urls, const QJSValue &onProblem = QJSValue());
    // Why no message was made, from the exit status of xdg-email (nothing: it could not start).
    static QString sendProblem(std::optional<int> exitCode);
};
