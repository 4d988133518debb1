#pragma once

#include <QJSValue>
#include <QObject>
#include <QtQml/qqmlregistration.h>
#include <QUrl>

#include <functional>
#include <optional>

// Open panels, the folder panel, opening files and revealing them in the file manager. Main
// thread. Opening goes through xdg-open (Launcher); when nothing could open the file, the caller
// hears why in one Polish sentence. Tests replace the launcher and the D-Bus service name.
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

    // Told, later and only on failure, why nothing was opened.
    using Problem = std::function<void(const QString &message)>;

    // Shows the first URL selected in the file manager (org.freedesktop.FileManager1); where no
    // file manager answers, opens its folder. Only the first URL is used; none does nothing.
    static void revealInFinder(const QList<QUrl> &urls, Problem problem);
    Q_INVOKABLE static void revealInFinder(const QList<QUrl> &urls, const QJSValue &onProblem = QJSValue());
    // Opens a file or address with its default application.
    static void openFile(const QUrl &url, Problem problem);
    Q_INVOKABLE static void openFile(const QUrl &url, const QJSValue &onProblem = QJSValue());

    // Why `url` was not opened, from the exit status of xdg-open (nothing: it could not start):
    // "Nie znaleziono programu do otwierania plików PDF" and the like.
    static QString openProblem(const QUrl &url, std::optional<int> exitCode);
    // A QML function as a Problem.
    static Problem callback(const QJSValue &function);

    // Seam for tests: which D-Bus service reveals files.
    static void setFileManagerService(const QString &service);
};
