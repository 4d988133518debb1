// The LibreOffice kept for a batch, with the real LibreOffice: one process for many documents and
// for the next batch, a document that takes too long, a LibreOffice killed from outside, the end
// of an idle worker and of all of them, the way back to one LibreOffice per document, and a
// profile whose next start is quicker.

#include "convertservice.h"
#include "libreoffice.h"
#include "officeworker.h"
#include "pdfdocument.h"
#include "testsupport.h"

#include <QDir>
#include <QFile>
#include <QSettings>
#include <QtConcurrent/QtConcurrentRun>
#include <QTemporaryDir>
#include <QTest>
#include <QUrl>

#include <csignal>
#include <unistd.h>

using namespace std::chrono_literals;
using Orientation = ConvertService::PageOrientation;

class TestOfficeWorker : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanup();
    void oneLibreOfficeForBatchAfterBatch();
    void documentOverTheTimeLimitIsEndedAndTheBatchGoesOn();
    void killedLibreOfficeIsReplaced_data();
    void killedLibreOfficeIsReplaced();
    void idleWorkerEndsWithNothingLeft();
    void endingAllWaitsForABusyOne();
    void workerThatDoesNotComeUpFallsBack();
    void nextStartOfAProfileSkipsTheSelfTests();

private:
    QString copy(const QString &corpusRelative, const QString &name = {});
    QString outFolder(const QString &name);
    QTemporaryDir m_dir;
};

namespace {

// A worker and everything it started are gone.
bool groupIsGone(qint64 group)
{
    return TestSupport::processGroupMembers(group).isEmpty();
}

// The LibreOffice processes (not the worker program itself) of a worker's group.
QList<qint64> officeProcesses(qint64 group)
{
    QList<qint64> found;
    for (const qint64 pid : TestSupport::processGroupMembers(group)) {
        if (pid != group)
            found.append(pid);
    }
    return found;
}

// The profile folder a running worker gave its LibreOffice (its second argument).
QString profileOf(qint64 worker)
{
    const QList<QByteArray> arguments = TestSupport::commandLine(worker);
    return arguments.size() > 2 ? QUrl(QString::fromUtf8(arguments[2])).toLocalFile() : QString();
}

} // namespace

void TestOfficeWorker::initTestCase()
{
    QVERIFY(m_dir.isValid());
    QSettings().clear();
    TEKSTORIA_REQUIRE(ConvertService::isSofficeAvailable(), "LibreOffice (soffice)");
}

void TestOfficeWorker::cleanup()
{
    const QList<qint64> running = OfficeWorker::processIds();
    OfficeWorker::endAll();
    for (const qint64 group : running)
        QVERIFY2(groupIsGone(group), qPrintable(QString::number(group)));
}

QString TestOfficeWorker::copy(const QString &corpusRelative, const QString &name)
{
    const QString source = TestSupport::corpusPath(corpusRelative);
    const QString target = m_dir.filePath(u"in/" + (name.isEmpty() ? QFileInfo(source).fileName() : name));
    QDir().mkpath(m_dir.filePath(u"in"_qs));
    QFile::remove(target);
    QFile::copy(source, target);
    QFile::setPermissions(target, QFile::ReadOwner | QFile::WriteOwner);
    return target;
}

QString TestOfficeWorker::outFolder(const QString &name)
{
    const QString folder = m_dir.filePath(name);
    QDir().mkpath(folder);
    return folder;
}

void TestOfficeWorker::oneLibreOfficeForBatchAfterBatch()
{
    const QStringList first{copy(u"word-processing/bug65649.docx"_qs),
                            copy(u"spreadsheets/51626_contact.xlsx"_qs),
                            copy(u"presentations/LibreOfficeImpress_odp_1.3.odp"_qs)};
    QList<qint64> seen;
    const auto note = [&](int, int, const ConvertService::Result &) { seen += OfficeWorker::processIds(); };
    const QList<ConvertService::Result> results =
        ConvertService::convertBatch(first, outFolder(u"first"_qs), Orientation::automatic, note);
    for (const ConvertService::Result &result : results) {
        QVERIFY2(result.success, qPrintable(result.input + u": " + result.error.value_or(QString())));
        QVERIFY(PdfDocument::open(*result.output)->pageCount() > 0);
    }
    // One worker for the whole batch, kept afterwards.
    QCOMPARE(seen.size(), 3);
    QCOMPARE(QSet<qint64>(seen.begin(), seen.end()).size(), 1);
    QCOMPARE(OfficeWorker::processIds(), QList<qint64>{seen.first()});
    QVERIFY(!officeProcesses(seen.first()).isEmpty());

    // The next batch, a moment later, starts no LibreOffice.
    const QStringList second{copy(u"web-text/sample_pl.txt"_qs), copy(u"spreadsheets/testCSV.csv"_qs)};
    const QList<ConvertService::Result> again =
        ConvertService::convertBatch(second, outFolder(u"second"_qs), Orientation::automatic);
    for (const ConvertService::Result &result : again)
        QVERIFY2(result.success, qPrintable(result.input + u": " + result.error.value_or(QString())));
    QCOMPARE(OfficeWorker::processIds(), QList<qint64>{seen.first()});
}

void TestOfficeWorker::documentOverTheTimeLimitIsEndedAndTheBatchGoesOn()
{
    // Five and a half megabytes of text: LibreOffice lays out thousands of pages, for far longer
    // than the short limit.
    QByteArray text;
    for (int line = 0; line < 60000; ++line)
        text +=
            "Zażółć gęślą jaźń, wiersz " + QByteArray::number(line) + " długiego dokumentu do konwersji.\n";
    const QString slow = m_dir.filePath(u"in/długi.txt"_qs);
    QVERIFY(TestSupport::writeFile(slow, text));
    const QString before = copy(u"web-text/sample_pl.txt"_qs);
    const QString after = copy(u"word-processing/stress017.docx"_qs);
    const QString out = outFolder(u"limit"_qs);

    // Started beforehand, so that the short limit is the documents' alone.
    QVERIFY(ConvertService::convert(before, outFolder(u"warm"_qs), Orientation::automatic).success);
    const qint64 worker = OfficeWorker::processIds().value(0);
    QVERIFY(worker > 0);

    QElapsedTimer clock;
    clock.start();
    const QList<ConvertService::Result> results =
        ConvertService::convertBatch({before, slow, after}, out, Orientation::automatic, {}, 4s);
    QVERIFY2(clock.elapsed() < 40000, qPrintable(QString::number(clock.elapsed())));
    QCOMPARE(results.size(), 3);
    QVERIFY2(results[0].success, qPrintable(results[0].error.value_or(QString())));
    QCOMPARE(results[1].error, u"Konwersja przekroczyła limit czasu (4s)"_qs);
    QVERIFY(!results[1].output);
    QVERIFY(!QFile::exists(out + u"/długi.pdf"));
    QVERIFY2(results[2].success, qPrintable(results[2].error.value_or(QString())));
    QVERIFY(PdfDocument::open(*results[2].output)->pageCount() > 0);
    // The worker that ran out of time was ended with all it started; a new one took over.
    QVERIFY(groupIsGone(worker));
    QCOMPARE(OfficeWorker::processIds().size(), 1);
    QVERIFY(OfficeWorker::processIds().first() != worker);
}

void TestOfficeWorker::killedLibreOfficeIsReplaced_data()
{
    QTest::addColumn<bool>("wholeGroup");
    QTest::newRow("LibreOffice alone") << false;
    QTest::newRow("the worker and LibreOffice") << true;
}

void TestOfficeWorker::killedLibreOfficeIsReplaced()
{
    QFETCH(bool, wholeGroup);
    const QStringList files{copy(u"web-text/sample_pl.txt"_qs), copy(u"word-processing/stress017.docx"_qs),
                            copy(u"spreadsheets/51626_contact.xlsx"_qs)};
    qint64 killed = 0;
    // After the first document, from outside, as a user's `kill` or the system's OOM killer would.
    const auto kill = [&](int done, int, const ConvertService::Result &) {
        if (done != 1)
            return;
        killed = OfficeWorker::processIds().value(0);
        if (wholeGroup) {
            ::kill(pid_t(-killed), SIGKILL);
        } else {
            for (const qint64 pid : officeProcesses(killed))
                ::kill(pid_t(pid), SIGKILL);
        }
    };
    const QList<ConvertService::Result> results = ConvertService::convertBatch(
        files, outFolder(wholeGroup ? u"killed-all"_qs : u"killed-office"_qs), Orientation::automatic, kill);
    QVERIFY(killed > 0);
    QCOMPARE(results.size(), 3);
    for (const ConvertService::Result &result : results) {
        QVERIFY2(result.success, qPrintable(result.input + u": " + result.error.value_or(QString())));
        QVERIFY(PdfDocument::open(*result.output)->pageCount() > 0);
    }
    QVERIFY(groupIsGone(killed));
    QCOMPARE(OfficeWorker::processIds().size(), 1);
    QVERIFY(OfficeWorker::processIds().first() != killed);
}

void TestOfficeWorker::idleWorkerEndsWithNothingLeft()
{
    ConvertService::Office briefly;
    briefly.idleTime = 1s;
    const QString input = copy(u"web-text/sample_pl.txt"_qs);
    QVERIFY(ConvertService::convert(input, outFolder(u"idle"_qs), Orientation::automatic,
                                    ConvertService::defaultTimeLimit, briefly)
                .success);
    const QList<qint64> running = OfficeWorker::processIds();
    QCOMPARE(running.size(), 1);
    QVERIFY(!officeProcesses(running.first()).isEmpty());
    QTRY_VERIFY_WITH_TIMEOUT(OfficeWorker::processIds().isEmpty(), 20000);
    QVERIFY(groupIsGone(running.first()));
    // Its socket went with it.
    const QString socketPrefix =
        u"OSL_PIPE_" + QString::number(::getuid()) + u"_tekstoria-" + QString::number(::getpid()) + u'-';
    QCOMPARE(QDir(u"/tmp"_qs).entryList({socketPrefix + u'*'}, QDir::System | QDir::Hidden), QStringList());
}

void TestOfficeWorker::endingAllWaitsForABusyOne()
{
    // As the application does when it closes during a conversion: that one finishes, and its
    // LibreOffice is not kept.
    const QString input = copy(u"word-processing/bug65649.docx"_qs);
    QFuture<ConvertService::Result> running = QtConcurrent::run(
        [&] { return ConvertService::convert(input, outFolder(u"busy"_qs), Orientation::automatic); });
    QTRY_VERIFY_WITH_TIMEOUT(OfficeWorker::processIds().size() == 1, 60000);
    const qint64 busy = OfficeWorker::processIds().first();
    OfficeWorker::endAll();
    QVERIFY(!running.isFinished());
    const ConvertService::Result result = running.result();
    QVERIFY2(result.success, qPrintable(result.error.value_or(QString())));
    QCOMPARE(OfficeWorker::processIds(), QList<qint64>());
    QVERIFY(groupIsGone(busy));
}

void TestOfficeWorker::workerThatDoesNotComeUpFallsBack()
{
    // A LibreOffice that cannot be driven (it leaves at once when asked to listen), but converts
    // when run for one document: the batch is converted the old way.
    const QString log = m_dir.filePath(u"fallback.log"_qs);
    const QString soffice = m_dir.filePath(u"soffice-bez-interfejsu"_qs);
    QVERIFY(TestSupport::writeFile(
        soffice, "#!/bin/sh\n"
                 "for a; do case \"$a\" in --accept=*) echo accept >> \"" +
                     QFile::encodeName(log) +
                     "\"; exit 0;; esac; done\n"
                     "while [ $# -gt 1 ]; do [ \"$1\" = --outdir ] && out=\"$2\"; shift; done\n"
                     "echo convert >> \"" +
                     QFile::encodeName(log) +
                     "\"\n"
                     "name=$(basename \"$1\"); printf '%%PDF-1.4' > \"$out/${name%.*}.pdf\"\n"));
    QFile::setPermissions(soffice, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    ConvertService::setCustomSofficePath(soffice);
    const auto restore = qScopeGuard([] { ConvertService::setCustomSofficePath(std::nullopt); });

    const QStringList files{copy(u"web-text/sample_pl.txt"_qs, u"a.txt"_qs),
                            copy(u"web-text/sample_pl.txt"_qs, u"b.txt"_qs)};
    const QList<ConvertService::Result> results =
        ConvertService::convertBatch(files, outFolder(u"fallback"_qs), Orientation::automatic);
    for (const ConvertService::Result &result : results)
        QVERIFY2(result.success, qPrintable(result.error.value_or(QString())));
    // One try at a worker, then one LibreOffice per document.
    QCOMPARE(TestSupport::readFile(log), QByteArray("accept\nconvert\nconvert\n"));
    QCOMPARE(OfficeWorker::processIds(), QList<qint64>());
}

void TestOfficeWorker::nextStartOfAProfileSkipsTheSelfTests()
{
    // LibreOffice runs its graphics self-tests, most of its start, until its profile says that
    // this version has run; the worker records it, so the next start of that profile skips them.
    const QString input = copy(u"web-text/sample_pl.txt"_qs);
    QVERIFY(ConvertService::convert(input, outFolder(u"first-start"_qs), Orientation::automatic).success);
    QCOMPARE(OfficeWorker::processIds().size(), 1);
    const QString profile = profileOf(OfficeWorker::processIds().first());
    QVERIFY(!profile.isEmpty());
    OfficeWorker::endAll();
    QVERIFY(
        TestSupport::readFile(profile + u"/user/registrymodifications.xcu").contains("ooSetupLastVersion"));

    const QString selfTestLog = profile + u"/user/GraphicsRenderTests.log";
    QFile::remove(selfTestLog);
    QVERIFY(ConvertService::convert(input, outFolder(u"next-start"_qs), Orientation::automatic).success);
    QCOMPARE(OfficeWorker::processIds().size(), 1);
    QCOMPARE(profileOf(OfficeWorker::processIds().first()), profile);
    QVERIFY(!QFile::exists(selfTestLog));
}

QTEST_MAIN(TestOfficeWorker)
#include "tst_officeworker.moc"
