/*
 * Tests single-instance handling: the message format that Instance encodes and decodes, how
 * relative arguments are made absolute, and how InstanceServer::startOrForward chooses between
 * becoming the primary listener, forwarding to a running one, or failing. The forwarding call
 * blocks, so the second server runs on a QThread while the test thread's event loop serves the
 * first. The realBinary tests launch the built app through startApp, which points its home and
 * runtime folders at a per-test temporary directory. They read the deliveries the app prints, one
 * per line, on standard output. cleanup kills whatever is still running.
 */
#include "instance.h"
#include "windowactivation.h"

#include "testsupport.h"

#include <QLocalSocket>
#include <QProcess>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QThread>

#include <csignal>

class TestInstance : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void decode_data();
    void decode();
    void absoluteArguments_data();
    void absoluteArguments();

    void forwardsToRunningServer();
    void badClientsAreCutOff_data();
    void badClientsAreCutOff();
    void staleSocketIsReplaced();
    void slowInstanceIsWaitedFor();
    void liveInstanceThatNeverAnswersIsNotReplaced();
    void startupMessages();

    void realBinarySecondStartForwards();
    void realBinaryStartsOverStaleSocket();
    void realBinarySecondStartWithoutFilesActivates();

private:
    QProcess *startApp(const QStringList &arguments);
    QList<QByteArray> deliveries(QProcess *process, int count);

    // Recreated in each init, so every test gets a fresh folder and socket path; assigning the new
    // one deletes the previous folder.
    std::unique_ptr<QTemporaryDir> m_dir;
    QString m_socket;
    // Every process started by startApp, kept so cleanup can kill any that a failing test left
    // running.
    QList<QProcess *> m_processes;
};

// Kills and waits before deleting, so no app is still using the temporary folder when the next
// init replaces it.
void TestInstance::cleanup()
{
    for (QProcess *process : std::as_const(m_processes)) {
        process->kill();
        process->waitForFinished();
    }
    qDeleteAll(m_processes);
    m_processes.clear();
}

void TestInstance::init()
{
    m_dir = std::make_unique<QTemporaryDir>();
    m_socket = m_dir->filePath(u"tekstoria.sock"_qs);
}

void TestInstance::decode_data()
{
    QTest::addColumn<QByteArray>("message");
    QTest::addColumn<bool>("valid");

    QTest::newRow("round trip") << Instance::encode({u"/a b/ą.pdf"_qs, u"tekstoria://x?file=%2F"_qs}) << true;
    QTest::newRow("no arguments") << Instance::encode({}) << true;
    // The invalid rows cover an empty message, a wrong prefix, a header cut short, a declared
    // length larger or smaller than the data, and a length far too large; each must give no value
    // at all rather than a partial list.
    QTest::newRow("empty") << QByteArray() << false;
    QTest::newRow("wrong magic") << QByteArray("XXXX\0\0\0\0", 8) << false;
    QTest::newRow("short header") << QByteArray("TKS1\0\0", 6) << false;
    QTest::newRow("length beyond data") << QByteArray("TKS1\0\0\0\x09/a.pdf", 14) << false;
    QTest::newRow("data beyond length") << QByteArray("TKS1\0\0\0\x01/a.pdf", 14) << false;
    QTest::newRow("huge length") << QByteArray("TKS1\xff\xff\xff\xff", 8) << false;
}

void TestInstance::decode()
{
    QFETCH(QByteArray, message);
    QFETCH(bool, valid);
    const std::optional<QStringList> arguments = Instance::decode(message);
    QCOMPARE(arguments.has_value(), valid);
    // Valid messages must also re-encode to exactly the same bytes, so encode and decode stay
    // inverses of each other.
    if (valid)
        QCOMPARE(Instance::encode(*arguments), message);
}

void TestInstance::absoluteArguments_data()
{
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<QStringList>("expected");

    // Relative paths resolve against the given folder with dot segments collapsed, so "../b/c.pdf"
    // climbs out of the docs folder into its parent's b folder.
    QTest::newRow("relative made absolute")
        << QStringList{u"a.pdf"_qs, u"../b/c.pdf"_qs, u"./d e.pdf"_qs}
        << QStringList{u"/home/ala/docs/a.pdf"_qs, u"/home/ala/b/c.pdf"_qs, u"/home/ala/docs/d e.pdf"_qs};
    QTest::newRow("absolute and URLs unchanged")
        << QStringList{u"/x/y.pdf"_qs, u"file:///z.pdf"_qs, u"tekstoria://merge?file=/q.pdf"_qs}
        << QStringList{u"/x/y.pdf"_qs, u"file:///z.pdf"_qs, u"tekstoria://merge?file=/q.pdf"_qs};
    // An empty argument is dropped rather than resolved to the folder itself.
    QTest::newRow("empty dropped") << QStringList{QString()} << QStringList{};
}

void TestInstance::absoluteArguments()
{
    QFETCH(QStringList, arguments);
    QFETCH(QStringList, expected);
    QCOMPARE(Instance::absoluteArguments(arguments, u"/home/ala/docs"_qs), expected);
}

void TestInstance::forwardsToRunningServer()
{
    InstanceServer first;
    // The first server gets no arguments and takes the socket path as primary.
    QCOMPARE(first.startOrForward(m_socket, {}), InstanceServer::Start::primary);
    QSignalSpy received(&first, &InstanceServer::argumentsReceived);

    // The forwarding side blocks, so it runs on another thread while this one serves.
    const QStringList arguments{u"/a.pdf"_qs, u"tekstoria://merge?file=%2Fb.pdf"_qs};
    // Starts as failed, so the later check passes only if the thread's call really returned
    // forwarded.
    InstanceServer::Start result = InstanceServer::Start::failed;
    std::unique_ptr<QThread> thread(QThread::create([&] {
        InstanceServer second;
        // The third argument travels with the file list and arrives as the signal's second
        // argument, as checked below.
        result = second.startOrForward(m_socket, arguments, u"kwin-1234_TIME99"_qs);
    }));
    thread->start();
    // QTRY_VERIFY keeps this thread's event loop running so first can accept the connection;
    // blocking on the thread instead would leave the forwarding call unanswered.
    QTRY_VERIFY(thread->isFinished());
    QCOMPARE(result, InstanceServer::Start::forwarded);
    QCOMPARE(received.size(), 1);
    QCOMPARE(received.first().at(0).toStringList(), arguments);
    QCOMPARE(received.first().at(1).toString(), u"kwin-1234_TIME99"_qs);
}

void TestInstance::badClientsAreCutOff_data()
{
    QTest::addColumn<QByteArray>("sent");
    // The rows send an unrelated protocol, a message promising more data than ever comes, a length
    // too large to accept, and nothing at all; each connection must be closed by the server
    // without the signal firing.
    QTest::newRow("garbage") << QByteArray("GET / HTTP/1.1\r\n\r\n");
    QTest::newRow("never finishes") << QByteArray("TKS1\0\0\0\x20/a", 10);
    QTest::newRow("oversized length") << QByteArray("TKS1\x7f\0\0\0", 8);
    QTest::newRow("nothing") << QByteArray();
}

void TestInstance::badClientsAreCutOff()
{
    QFETCH(QByteArray, sent);
    InstanceServer server(300);
    QCOMPARE(server.startOrForward(m_socket, {}), InstanceServer::Start::primary);
    QSignalSpy received(&server, &InstanceServer::argumentsReceived);

    QLocalSocket client;
    client.connectToServer(m_socket);
    QVERIFY(client.waitForConnected(1000));
    client.write(sent);
    client.flush();
    // Waits up to 2000 ms for the server, not the client, to drop the connection.
    QTRY_COMPARE_WITH_TIMEOUT(client.state(), QLocalSocket::UnconnectedState, 2000);
    QCOMPARE(received.size(), 0);

    // The server still serves a good client afterwards.
    QLocalSocket good;
    good.connectToServer(m_socket);
    QVERIFY(good.waitForConnected(1000));
    good.write(Instance::encode({u"/ok.pdf"_qs}));
    QTRY_COMPARE(received.size(), 1);
    // Waits until the server has answered or closed the good connection, so the test does not end
    // while it is still being handled.
    QTRY_VERIFY(good.bytesAvailable() > 0 || good.state() == QLocalSocket::UnconnectedState);
}

void TestInstance::staleSocketIsReplaced()
{
    {
        // A listening socket whose owner vanished without cleaning up leaves the file behind.
        QLocalServer dead;
        dead.setSocketOptions(QLocalServer::UserAccessOption);
        QVERIFY(dead.listen(m_socket));
    }
    QVERIFY(TestSupport::writeFile(m_socket, "stale")); // a plain file where the socket was
    InstanceServer server;
    // Nobody answers at the path, so the call must replace the leftover file and become primary
    // instead of forwarding or failing.
    QCOMPARE(server.startOrForward(m_socket, {u"/a.pdf"_qs}, {}, 500), InstanceServer::Start::primary);
    QVERIFY(server.isListening());
}

void TestInstance::slowInstanceIsWaitedFor()
{
    InstanceServer first;
    QCOMPARE(first.startOrForward(m_socket, {}), InstanceServer::Start::primary);
    QSignalSpy received(&first, &InstanceServer::argumentsReceived);

    // The running instance answers only after the second one's time-out has passed many times.
    InstanceServer::Start result = InstanceServer::Start::failed;
    std::unique_ptr<QThread> thread(QThread::create([&] {
        InstanceServer second;
        // The main thread sleeps 1500 ms below, several times the 200 passed here, and the call
        // must still end as forwarded, so one unanswered 200 is not taken as a dead instance.
        result = second.startOrForward(m_socket, {u"/a.pdf"_qs}, {}, 200, 20000);
    }));
    thread->start();
    QThread::msleep(1500); // busy: no events handled
    // Still blocked after the sleep: the second instance has not given up.
    QVERIFY(!thread->isFinished());
    // Events run again here, first accepts the connection, and the forward completes.
    QTRY_VERIFY(thread->isFinished());
    QCOMPARE(result, InstanceServer::Start::forwarded);
    // Sent once, received once.
    QTest::qWait(300);
    QCOMPARE(received.size(), 1);
    QCOMPARE(received.first().at(0).toStringList(), QStringList{u"/a.pdf"_qs});
}

void TestInstance::liveInstanceThatNeverAnswersIsNotReplaced()
{
    InstanceServer first;
    QCOMPARE(first.startOrForward(m_socket, {}), InstanceServer::Start::primary);
    // Not even its socket: it was removed, as by a cleaner of the runtime folder.
    QVERIFY(QFile::remove(m_socket));
    // Starts as primary, unlike the expected value, so the comparison fails unless the call itself
    // reported failure.
    InstanceServer::Start result = InstanceServer::Start::primary;
    std::unique_ptr<QThread> thread(QThread::create([&] {
        InstanceServer second;
        // The path is free, yet the first server is still alive; the second must not start
        // listening over it and must report failure.
        result = second.startOrForward(m_socket, {u"/a.pdf"_qs}, {}, 200, 800);
        QVERIFY(!second.isListening());
    }));
    thread->start();
    QTRY_VERIFY(thread->isFinished());
    QCOMPARE(result, InstanceServer::Start::failed);
}

void TestInstance::startupMessages()
{
    // The number after _TIME is taken as the startup time; a token without it gives 0.
    QCOMPARE(WindowActivation::startupTime(u"kwin-4321-pc-tekstoria-0_TIME1234567"_qs), 1234567u);
    QCOMPARE(WindowActivation::startupTime(u"bez-czasu"_qs), 0u);
    // A short message fits one piece: the text padded with zero bytes to 20.
    QCOMPARE(WindowActivation::startupRemovePieces(u"abc"_qs),
             QList<QByteArray>{QByteArray("remove: ID=abc\0\0\0\0\0\0", 20)});
    // A value with a space or a quote is quoted and the inner quote escaped; the message spans
    // several 20-byte pieces, and the pieces joined, cut at the first zero byte, give back the
    // full text.
    const QList<QByteArray> pieces = WindowActivation::startupRemovePieces(u"a b\"c_TIME1"_qs);
    QByteArray joined;
    for (const QByteArray &piece : pieces) {
        QCOMPARE(piece.size(), 20);
        joined += piece;
    }
    QCOMPARE(joined.left(joined.indexOf('\0')), QByteArray(R"(remove: ID="a b\"c_TIME1")"));
}

QProcess *TestInstance::startApp(const QStringList &arguments)
{
    auto *process = new QProcess;
    m_processes.append(process);
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    // Home and runtime folder point at the per-test directory, so the socket file appears inside
    // it, as realBinaryStartsOverStaleSocket checks.
    env.insert(u"HOME"_qs, m_dir->path());
    env.insert(u"XDG_RUNTIME_DIR"_qs, m_dir->path());
    // The offscreen platform lets the app run without a display.
    env.insert(u"QT_QPA_PLATFORM"_qs, u"offscreen"_qs);
    // Makes the app print each delivery as one JSON line on standard output, which deliveries
    // reads.
    env.insert(u"TEKSTORIA_TEST_PRINT_DELIVERIES"_qs, u"1"_qs);
    process->setProcessEnvironment(env);
    // Relative arguments resolve against this folder, which is why the expected files start with
    // its path.
    process->setWorkingDirectory(m_dir->path());
    process->start(QStringLiteral(TEKSTORIA_BINARY), arguments);
    return process;
}

// Collects up to count lines for at most 15 s overall; on time-out it returns what it has, so the
// caller's comparison shows what did arrive.
QList<QByteArray> TestInstance::deliveries(QProcess *process, int count)
{
    QList<QByteArray> lines;
    QDeadlineTimer deadline(15000);
    while (lines.size() < count && !deadline.hasExpired()) {
        // A whole buffered line is read before waiting, since waitForReadyRead only wakes on new
        // data.
        if (process->canReadLine() || process->waitForReadyRead(200)) {
            while (process->canReadLine())
                lines.append(process->readLine().trimmed());
        }
    }
    return lines;
}

void TestInstance::realBinarySecondStartForwards()
{
    QProcess *first = startApp({u"raport.pdf"_qs, u"skan.pdf"_qs});
    QVERIFY(first->waitForStarted());
    const QString folder = m_dir->path();
    // Two PDFs given on the command line arrive as one delivery for the merge tool, with paths
    // made absolute.
    QCOMPARE(deliveries(first, 1), QList<QByteArray>{(u"{\"files\":[\"" + folder + u"/raport.pdf\",\"" +
                                                      folder + u"/skan.pdf\"],\"tool\":\"merge\"}")
                                                         .toUtf8()});

    QElapsedTimer clock;
    clock.start();
    // The URL carries a percent-encoded path with non-ASCII letters, a space, an ampersand and a
    // plus.
    QProcess *second = startApp({u"tekstoria://protect?file=/tmp/%C5%BC%C3%B3%C5%82w%20%26%20%2B.docx"_qs});
    QVERIFY(second->waitForFinished(5000));
    // The second start must hand off and exit well inside 2000 ms, with nothing printed of its
    // own.
    QVERIFY2(clock.elapsed() < 2000, qPrintable(QString::number(clock.elapsed())));
    QCOMPARE(second->exitStatus(), QProcess::NormalExit);
    QCOMPARE(second->exitCode(), 0);
    QCOMPARE(second->readAllStandardOutput(), QByteArray());

    // The first instance receives the decoded path together with the tool named in the URL.
    QCOMPARE(deliveries(first, 1),
             QList<QByteArray>{u"{\"files\":[\"/tmp/żółw & +.docx\"],\"tool\":\"protect\"}"_qs.toUtf8()});
    QVERIFY(!QFile::exists(m_dir->filePath(u".tekstoria-open"_qs)));
    first->kill();
    first->waitForFinished();
}

void TestInstance::realBinaryStartsOverStaleSocket()
{
    QProcess *crashed = startApp({});
    QVERIFY(crashed->waitForStarted());
    QTRY_VERIFY_WITH_TIMEOUT(QFile::exists(m_dir->filePath(u"tekstoria.sock"_qs)), 10000);
    ::kill(pid_t(crashed->processId()), SIGKILL);
    QVERIFY(crashed->waitForFinished());
    // The app was killed with SIGKILL, so it had no chance to remove its socket, and the file is
    // still there.
    QVERIFY(QFile::exists(m_dir->filePath(u"tekstoria.sock"_qs)));

    QProcess *next = startApp({u"/x/a.png"_qs});
    // The next start finds no one answering, takes over, and handles its own image.
    QCOMPARE(deliveries(next, 1), QList<QByteArray>{QByteArray(R"({"files":["/x/a.png"],"tool":"ocr"})")});
    // Still running, so it became the primary rather than exiting after a forward.
    QCOMPARE(next->state(), QProcess::Running);
    next->kill();
    next->waitForFinished();
}

void TestInstance::realBinarySecondStartWithoutFilesActivates()
{
    // startApp copies the environment at call time, so the variable is set just for this launch
    // and removed right after.
    qputenv("TEKSTORIA_TEST_PRINT_ACTIVATIONS", "1");
    QProcess *first = startApp({});
    qunsetenv("TEKSTORIA_TEST_PRINT_ACTIVATIONS");
    QVERIFY(first->waitForStarted());
    QTRY_VERIFY_WITH_TIMEOUT(QFile::exists(m_dir->filePath(u"tekstoria.sock"_qs)), 10000);
    QTest::qWait(500); // the window's content is up
    // Nothing asked for the window yet.
    QCOMPARE(first->readAllStandardOutput(), QByteArray());

    // Launched by the desktop, with its token for bringing a window forward.
    qputenv("XDG_ACTIVATION_TOKEN", "token-z-pulpitu");
    QProcess *second = startApp({});
    qunsetenv("XDG_ACTIVATION_TOKEN");
    QVERIFY(second->waitForFinished(5000));
    QCOMPARE(second->exitCode(), 0);
    // With no files, the second start asks the first to come forward, passing its activation token
    // along.
    QCOMPARE(deliveries(first, 1),
             QList<QByteArray>{QByteArray(R"({"activated":true,"token":"token-z-pulpitu"})")});
    first->kill();
    first->waitForFinished();
}

QTEST_GUILESS_MAIN(TestInstance)
#include "tst_instance.moc"
