#pragma once

#include <QObject>
#include <QtQml/qqmlregistration.h>
#include <QUrl>

#include <functional>

// Open panels, the folder panel, opening files and revealing them in the file manager. Main
// thread. Tests replace the opener and the D-Bus service name.
class PanelHelper : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON

public:
    using QObject::QObject;

    // Blocking panels; empty results on cancel.
    Q_INVOKABLE static QList<QUrl> chooseFiles(const QStringList &extensions);
    Q_INVOKABLE static QUrl chooseSingleFile(const QStringList &extensions);
    Q_INVOKABLE static QUrl chooseDirectory();
    // One existing file (a program), starting in `startFolder`, titled with `message`.
    static QUrl chooseExecutable(const QString &startFolder, const QString &message, const QString &prompt);
    // "Pliki (*.pdf *.PDF)", or every file for an empty set.
    static QStringList nameFilters(const QStringList &extensions);

    // Shows the first URL selected in the file manager (org.freedesktop.FileManager1); where no
    // file manager answers, opens its folder. Only the first URL is used; none does nothing.
    Q_INVOKABLE static void revealInFinder(const QList<QUrl> &urls);
    // Opens a file with its default application.
    Q_INVOKABLE static void openFile(const QUrl &url);

    // Seams for tests: what opens URLs, and which D-Bus service reveals files.
    static void setOpener(std::function<void(const QUrl &)> opener);
    static void setFileManagerService(const QString &service);
};
