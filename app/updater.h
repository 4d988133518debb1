#pragma once

#include <QNetworkAccessManager>
#include <QObject>
#include <QtQml/qqmlregistration.h>
#include <QUrl>

#include <optional>

// Checks an appcast feed (RSS items carrying a version and a download page) for a version newer
// than this one. One check at a time; `canCheckForUpdates` is false while one runs and when no
// feed is configured. Automatic checks happen at most once a day. Main thread only.
class Updater : public QObject
{
    Q_OBJECT
    Q_PROPERTY(bool canCheckForUpdates READ canCheckForUpdates NOTIFY canCheckForUpdatesChanged)

public:
    enum class Outcome { upToDate, newer, failed };
    struct Result
    {
        Outcome outcome = Outcome::failed;
        QString version;   // the newest version of the feed (when read)
        QUrl downloadPage; // where to get it (newer only)
        QString message;   // Polish, for the user
    };
    struct Item
    {
        QString version;
        QUrl downloadPage;
    };

    static constexpr int timeoutMs = 15000;

    Updater(const QUrl &feed, const QString &currentVersion, QObject *parent = nullptr);

    bool canCheckForUpdates() const { return m_feed.isValid() && !m_feed.isEmpty() && !m_checking; }
    QUrl feed() const { return m_feed; }

    // Starts a check; `checkFinished` reports it. Does nothing while one runs.
    void checkForUpdates(bool userInitiated = true);
    // Starts a quiet check when the last one is a day old or more (or there was none).
    bool checkAutomaticallyIfDue();

    // The newest item of a feed, or nothing with a Polish reason in `error`.
    static std::optional<Item> newestItem(const QByteArray &feed, QString *error = nullptr);
    // Numeric comparison, part by part ("2.10.0" is newer than "2.9.1"): <0, 0, >0.
    static int compareVersions(const QString &a, const QString &b);
    // A feed or download address the program may use: https, or http to this machine.
    static bool isAllowedUrl(const QUrl &url);

signals:
    void canCheckForUpdatesChanged();
    void checkFinished(const Updater::Result &result, bool userInitiated);

private:
    void finish(const Result &result, bool userInitiated);

    QUrl m_feed;
    QString m_currentVersion;
    bool m_checking = false;
    QNetworkAccessManager m_network;
};

// The menu item's model: mirrors the updater's flag and keeps the last user-initiated outcome
// for the dialog that shows it.
class CheckForUpdatesViewModel : public QObject
{
    Q_OBJECT
    Q_PROPERTY(bool canCheckForUpdates READ canCheckForUpdates NOTIFY canCheckForUpdatesChanged)
    Q_PROPERTY(QString resultText READ resultText NOTIFY resultChanged)
    Q_PROPERTY(bool resultIsError READ resultIsError NOTIFY resultChanged)
    Q_PROPERTY(bool newerAvailable READ newerAvailable NOTIFY resultChanged)
    Q_PROPERTY(QUrl downloadPage READ downloadPage NOTIFY resultChanged)

public:
    explicit CheckForUpdatesViewModel(Updater *updater, QObject *parent = nullptr);

    bool canCheckForUpdates() const { return m_canCheckForUpdates; }
    QString resultText() const { return m_result.message; }
    bool resultIsError() const { return m_result.outcome == Updater::Outcome::failed; }
    bool newerAvailable() const { return m_result.outcome == Updater::Outcome::newer; }
    QUrl downloadPage() const { return m_result.downloadPage; }

    Q_INVOKABLE void checkForUpdates();
    Q_INVOKABLE void openDownloadPage();

signals:
    void canCheckForUpdatesChanged();
    void resultChanged();
    // A result to show: every user-initiated one, and an automatic one that found a new version.
    void showResult();

private:
    Updater *m_updater;
    bool m_canCheckForUpdates = false;
    Updater::Result m_result;
};
