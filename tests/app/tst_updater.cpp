// The update check against a local HTTP server that plays the feed.

#include "settings.h"
#include "updater.h"

#include "httpserver.h"

#include <QDateTime>
#include <QSettings>
#include <QSignalSpy>
#include <QTest>

namespace {

// Answers every request with the status and body it is given.
class FeedServer : public TestSupport::HttpServer
{
public:
    // The answer reads the status and body members at request time through the captured this, so a
    // test can change the body between checks.
    FeedServer()
    {
        setAnswer([this](const TestSupport::HttpRequest &) {
            return TestSupport::HttpAnswer{status, {{"Content-Type", "application/xml"}}, body};
        });
    }
    // The path is fixed, and the tests check it on the received request.
    QUrl url() const { return QUrl(base() + u"/appcast.xml"); }

    QByteArray status = "200 OK";
    QByteArray body;
};

// Builds an RSS appcast with one item per (version, link) pair. The version goes into the title
// and into sparkle:version on the enclosure, and the link becomes the item's link.
QByteArray feed(const QList<std::pair<QString, QString>> &items)
{
    QByteArray xml = R"(<?xml version="1.0" encoding="utf-8"?>
<rss version="2.0" xmlns:sparkle="http://www.andymatuschak.org/xml-namespaces/sparkle"><channel><title>Tekstoria</title>)";
    for (const auto &[version, link] : items) {
        xml +=
            "<item><title>Tekstoria " + version.toUtf8() + "</title><link>" + link.toUtf8() +
            "</link><enclosure url=\"https://tekstoria.example.invalid/tekstoria.deb\" sparkle:version=\"" +
            version.toUtf8() + "\" length=\"1\" type=\"application/octet-stream\"/></item>";
    }
    return xml + "</channel></rss>";
}

} // namespace

class TestUpdater : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void compareVersions_data();
    void compareVersions();
    void outcomes_data();
    void outcomes();
    void unreachableServer();
    void flagDuringACheck();
    void noFeedNoCheck();
    void automaticAtMostDaily();
    void viewModelShowsWhatMatters();
};

// Clearing QSettings leaves the last-check time unset at the start of each test.
void TestUpdater::init()
{
    QSettings().clear();
}

// sign is the expected sign of the comparison. Parts compare as numbers, so 2.10.0 beats 2.9.1 and
// 10.0 beats 9.99.99. A missing part equals zero, so 2.4 equals 2.4.0.
void TestUpdater::compareVersions_data()
{
    QTest::addColumn<QString>("a");
    QTest::addColumn<QString>("b");
    QTest::addColumn<int>("sign");
    QTest::newRow("2.10.0 > 2.9.1") << u"2.10.0"_qs << u"2.9.1"_qs << 1;
    QTest::newRow("equal") << u"2.4.2"_qs << u"2.4.2"_qs << 0;
    QTest::newRow("shorter equal") << u"2.4"_qs << u"2.4.0"_qs << 0;
    QTest::newRow("older") << u"2.4.1"_qs << u"2.4.2"_qs << -1;
    QTest::newRow("major") << u"10.0"_qs << u"9.99.99"_qs << 1;
}

void TestUpdater::compareVersions()
{
    QFETCH(QString, a);
    QFETCH(QString, b);
    QFETCH(int, sign);
    const int result = Updater::compareVersions(a, b);
    // Reduces the result to -1, 0 or 1 because only its sign is checked.
    QCOMPARE((result > 0) - (result < 0), sign);
}

// The installed version is 2.9.1. The newest item is chosen numerically whatever its position, so
// 2.10.0 wins over 2.9.9 and 2.4.2. Equal or older versions count as up to date. Unparsable XML, a
// non-feed page, a version that is not numeric, or a non-web link all give the invalid-feed
// failure. HTTP 500 gives a failure that names the code.
void TestUpdater::outcomes_data()
{
    QTest::addColumn<QByteArray>("status");
    QTest::addColumn<QByteArray>("body");
    QTest::addColumn<Updater::Outcome>("outcome");
    QTest::addColumn<QString>("message");
    const QString page = u"https://tekstoria.example.invalid/pobierz"_qs;
    QTest::newRow("newer, numerically")
        << QByteArray("200 OK") << feed({{u"2.9.9"_qs, page}, {u"2.10.0"_qs, page}, {u"2.4.2"_qs, page}})
        << Updater::Outcome::newer << u"Dostępna jest nowa wersja 2.10.0 (masz 2.9.1)."_qs;
    QTest::newRow("same") << QByteArray("200 OK") << feed({{u"2.9.1"_qs, page}}) << Updater::Outcome::upToDate
                          << u"Masz najnowszą wersję"_qs;
    QTest::newRow("older") << QByteArray("200 OK") << feed({{u"2.8.0"_qs, page}})
                           << Updater::Outcome::upToDate << u"Masz najnowszą wersję"_qs;
    QTest::newRow("malformed")
        << QByteArray("200 OK") << QByteArray("<rss><channel><item><title>x") << Updater::Outcome::failed
        << u"Nie udało się sprawdzić aktualizacji: nieprawidłowy kanał aktualizacji"_qs;
    QTest::newRow("not a feed")
        << QByteArray("200 OK") << QByteArray("<html><body>404</body></html>") << Updater::Outcome::failed
        << u"Nie udało się sprawdzić aktualizacji: nieprawidłowy kanał aktualizacji"_qs;
    QTest::newRow("no version in items")
        << QByteArray("200 OK") << feed({{u"nowa"_qs, page}}) << Updater::Outcome::failed
        << u"Nie udało się sprawdzić aktualizacji: nieprawidłowy kanał aktualizacji"_qs;
    QTest::newRow("download page that is no web page")
        << QByteArray("200 OK") << feed({{u"3.0"_qs, u"file:///etc/passwd"_qs}}) << Updater::Outcome::failed
        << u"Nie udało się sprawdzić aktualizacji: nieprawidłowy kanał aktualizacji"_qs;
    QTest::newRow("server error")
        << QByteArray("500 Internal Server Error") << QByteArray("oops") << Updater::Outcome::failed
        << u"Nie udało się sprawdzić aktualizacji: serwer odpowiedział kodem 500"_qs;
}

void TestUpdater::outcomes()
{
    QFETCH(QByteArray, status);
    QFETCH(QByteArray, body);
    QFETCH(Updater::Outcome, outcome);
    QFETCH(QString, message);
    FeedServer server;
    server.status = status;
    server.body = body;
    Updater updater(server.url(), u"2.9.1"_qs);
    QSignalSpy finished(&updater, &Updater::checkFinished);
    updater.checkForUpdates();
    QVERIFY(finished.wait(120000));
    const auto result = finished.first().first().value<Updater::Result>();
    QCOMPARE(result.outcome, outcome);
    QCOMPARE(result.message, message);
    // The download page is taken from the winning item's link.
    if (outcome == Updater::Outcome::newer)
        QCOMPARE(result.downloadPage, QUrl(u"https://tekstoria.example.invalid/pobierz"_qs));
    // Exactly one GET per check, sent as HTTP/1.1 to the feed path.
    QCOMPARE(server.requests.size(), 1);
    QCOMPARE(server.requests.first().method, QByteArray("GET"));
    QCOMPARE(server.requests.first().path, QByteArray("/appcast.xml"));
    QCOMPARE(server.requests.first().protocol, QByteArray("HTTP/1.1"));
    // The flag is true again after the check ends, whatever the outcome.
    QVERIFY(updater.canCheckForUpdates());
}

// Listening on a port and then closing it leaves a local port with nothing behind it, so the
// connection is refused.
void TestUpdater::unreachableServer()
{
    quint16 port;
    {
        QTcpServer closed;
        closed.listen(QHostAddress::LocalHost);
        port = closed.serverPort();
    }
    Updater updater(QUrl(u"http://127.0.0.1:"_qs + QString::number(port) + u"/feed"), u"2.4.2"_qs);
    QSignalSpy finished(&updater, &Updater::checkFinished);
    updater.checkForUpdates();
    QVERIFY(finished.wait(120000));
    const auto result = finished.first().first().value<Updater::Result>();
    QCOMPARE(result.outcome, Updater::Outcome::failed);
    QCOMPARE(result.message,
             u"Nie udało się sprawdzić aktualizacji: brak połączenia z serwerem aktualizacji"_qs);
    // A failed check is not a check: the next automatic one is still due.
    QVERIFY(!Settings().lastUpdateCheck().isValid());
}

// The server holds the request open. A second call while the first is pending must send nothing
// and emit no second finish. The flag must change exactly twice: false at the start and true at
// the end.
void TestUpdater::flagDuringACheck()
{
    FeedServer server;
    server.body = feed({{u"2.4.2"_qs, u"https://tekstoria.example.invalid/"_qs}});
    server.setHold(true);
    Updater updater(server.url(), u"2.4.2"_qs);
    QList<bool> flags;
    connect(&updater, &Updater::canCheckForUpdatesChanged, this,
            [&] { flags.append(updater.canCheckForUpdates()); });
    QVERIFY(updater.canCheckForUpdates());
    QSignalSpy finished(&updater, &Updater::checkFinished);
    updater.checkForUpdates();
    QVERIFY(!updater.canCheckForUpdates());
    updater.checkForUpdates(); // ignored while one runs
    // Waits until the server holds the request, then gives the updater 100 ms in which it must not
    // finish.
    QTRY_COMPARE(server.waiting(), 1);
    QTest::qWait(100);
    QVERIFY(finished.isEmpty());
    server.setHold(false);
    QVERIFY(finished.wait(120000));
    QCOMPARE(finished.size(), 1);
    QCOMPARE(flags, (QList<bool>{false, true}));
}

// An empty URL, plain http to a named host, and ftp are all refused. Checking is then never
// possible, and neither kind of call emits a result.
void TestUpdater::noFeedNoCheck()
{
    for (const QUrl &feed :
         {QUrl(), QUrl(u"http://updates.example.invalid/feed.xml"_qs), QUrl(u"ftp://x/y"_qs)}) {
        Updater updater(feed, u"2.4.2"_qs);
        QVERIFY(!updater.canCheckForUpdates());
        QSignalSpy finished(&updater, &Updater::checkFinished);
        updater.checkForUpdates();
        QVERIFY(!updater.checkAutomaticallyIfDue());
        // The short wait lets any queued signal arrive before the spy is checked.
        QTest::qWait(50);
        QVERIFY(finished.isEmpty());
    }
}

void TestUpdater::automaticAtMostDaily()
{
    FeedServer server;
    server.body = feed({{u"2.4.2"_qs, u"https://tekstoria.example.invalid/"_qs}});
    Updater updater(server.url(), u"2.4.2"_qs);
    QSignalSpy finished(&updater, &Updater::checkFinished);
    QVERIFY(updater.checkAutomaticallyIfDue()); // never checked
    QVERIFY(finished.wait(120000));
    // The second argument of checkFinished is false for an automatic check.
    QCOMPARE(finished.first().at(1).toBool(), false);
    QVERIFY(!updater.checkAutomaticallyIfDue()); // just checked
    // A check 23 hours ago is not due yet; one 25 hours ago is.
    Settings().setLastUpdateCheck(QDateTime::currentDateTimeUtc().addSecs(-23 * 3600));
    QVERIFY(!updater.checkAutomaticallyIfDue());
    Settings().setLastUpdateCheck(QDateTime::currentDateTimeUtc().addSecs(-25 * 3600));
    QVERIFY(updater.checkAutomaticallyIfDue());
    QVERIFY(finished.wait(120000));
    // A clock set back does not stop checks for good.
    Settings().setLastUpdateCheck(QDateTime::currentDateTimeUtc().addDays(30));
    QVERIFY(updater.checkAutomaticallyIfDue());
    QVERIFY(finished.wait(120000));
}

// Manual checks always emit showResult. Automatic checks emit it only when they find a newer
// version.
void TestUpdater::viewModelShowsWhatMatters()
{
    FeedServer server;
    server.body = feed({{u"2.4.2"_qs, u"https://tekstoria.example.invalid/"_qs}});
    Updater updater(server.url(), u"2.4.2"_qs);
    CheckForUpdatesViewModel model(&updater);
    QSignalSpy shown(&model, &CheckForUpdatesViewModel::showResult);
    QSignalSpy finished(&updater, &Updater::checkFinished);

    // An automatic check with nothing new stays quiet.
    updater.checkForUpdates(false);
    QVERIFY(finished.wait(120000));
    QVERIFY(shown.isEmpty());
    // The user asked: the answer is shown.
    QVERIFY(model.canCheckForUpdates());
    model.checkForUpdates();
    QVERIFY(!model.canCheckForUpdates());
    QVERIFY(shown.wait(120000));
    QCOMPARE(model.resultText(), u"Masz najnowszą wersję"_qs);
    QVERIFY(!model.newerAvailable() && !model.resultIsError());
    QVERIFY(model.canCheckForUpdates());
    // An automatic check that finds a new version speaks up.
    server.body = feed({{u"2.5.0"_qs, u"https://tekstoria.example.invalid/2.5"_qs}});
    updater.checkForUpdates(false);
    QVERIFY(shown.wait(120000));
    QVERIFY(model.newerAvailable());
    QCOMPARE(model.downloadPage(), QUrl(u"https://tekstoria.example.invalid/2.5"_qs));
}

QTEST_MAIN(TestUpdater)
#include "tst_updater.moc"
