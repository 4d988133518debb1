#pragma once

#include <QObject>
#include <QPointer>
#include <QStringList>
#include <QUrl>

#include <optional>

#include "appstate.h"

// A batch of files from outside, with the action that names its tool (if any).
struct OpenRequest
{
    std::optional<QString> action;
    QList<QUrl> files;
};

// Receives files and "tekstoria" URLs from outside the application. Until the main window has
// started (startupDrain), they are parked in memory and in the request file in the home folder;
// afterwards they are routed at once. Every failure here is silent. Main thread only.
class AppDelegate : public QObject
{
    Q_OBJECT

public:
    explicit AppDelegate(QString requestFile = defaultRequestFile(), QObject *parent = nullptr);

    // "~/.tekstoria-open".
    static QString defaultRequestFile();
    QString requestFile() const { return m_requestFile; }

    // Parses a "tekstoria" URL given as text: the host is the action, each "file" query item an
    // absolute path. Nothing when the scheme is not exactly "tekstoria"; no files when the URL
    // cannot be parsed or names none.
    static std::optional<OpenRequest> parseUrl(const QString &url);

    // Turns the items of an open-documents event (paths or file:// URLs) into file URLs.
    static QList<QUrl> fileUrlsFromItems(const QStringList &items);

    // Command-line arguments of a launch: "tekstoria:" URLs go the URL way, everything else
    // (absolute paths, file:// URLs) is one open-documents event. A launch without arguments
    // while the window exists asks for the window to be activated.
    void handleArguments(const QStringList &arguments);
    // Files opened with the application.
    void handleOpenDocuments(const QStringList &items);
    // URLs handed to the application; only the first "tekstoria" URL is used.
    void openUrls(const QStringList &urls);
    // The application became active: delivers what a request file holds.
    void applicationDidBecomeActive();
    // Run once when the main window's content first appears: links the state and drains what
    // was parked.
    void startupDrain(AppState *state);

    // Reads the request file and removes it when it held any line. Unreadable, oversized or
    // non-UTF-8 files give nothing and stay.
    OpenRequest readAndDeleteRequestFile();
    // Atomically writes the lines (joined by LF, no trailing LF); false on failure.
    bool writeRequestFile(const QStringList &lines) const;

    AppState *appState() const { return m_appState; }
    const std::optional<OpenRequest> &earlyOpenFiles() const { return m_earlyOpenFiles; }

signals:
    // Bring the main window forward.
    void activationRequested();

private:
    static QStringList requestLines(const OpenRequest &request);

    QString m_requestFile;
    QPointer<AppState> m_appState;
    std::optional<OpenRequest> m_earlyOpenFiles;
};
