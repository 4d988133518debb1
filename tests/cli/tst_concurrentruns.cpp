// Two runs at the same moment on the same output names lose nothing, and a run killed at any
// moment leaves nothing of ours: not in the output folder, not in the temporary folder once the
// next run has started. Through the command line, as a script beside the application would.

#include "testsupport.h"

#include <QDir>
#include <QElapsedTimer>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>
#include <QThread>

#include <csignal>

namespace {

struct Output
{
    int pages = 0;
    QString path;
};

// Every PDF and ZIP in `folder` and in the trash `trash`, except `inputs`, with its page count
// (0 for an archive, -1 for a PDF that is damaged).
QList<Output> outputsIn(const QStringList &folders, const QStringList &inputs)
{
    QList<Output> found;
    for (const QString &folder : folders) {
        // Hidden files are listed too, so a leftover hidden file in the output folder adds an
        // entry and breaks the page comparison.
        for (const QFileInfo &file : QDir(folder).entryInfoList(QDir::Files | QDir::Hidden, QDir::Name)) {
            // Names ending in .trashinfo are not outputs and stay out of the count.
            if (inputs.contains(file.fileName()) || file.fileName().endsWith(u".trashinfo"))
                continue;
            int pages = 0;
            if (file.fileName().contains(u".pdf")) {
                QByteArray count;
                // qpdf exits 0 and prints the page count only when it can open the file; any other
                // exit is recorded as -1.
                pages = TestSupport::run(u"qpdf"_qs, {u"--show-npages"_qs, file.filePath()}, &count) == 0
                            ? count.trimmed().toInt()
                            : -1;
            }
            found.append({pages, file.filePath()});
        }
    }
    return found;
}

// Matches files and folders, hidden or not, whose names start with "tekstoria-" or ".tekstoria-",
// anywhere directly in `folder`.
QStringList ofOurs(const QString &folder)
{
    return QDir(folder).entryList({u".tekstoria-*"_qs, u"tekstoria-*"_qs},
                                  QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot);
}

} // namespace

class TestConcurrentRuns : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void twoRunsOneName_data();
    void twoRunsOneName();
    void killedMergeLeavesNothing_data();
    void killedMergeLeavesNothing();
    void killedRunsLeaveNoWorkingFolders_data();
    void killedRunsLeaveNoWorkingFolders();

private:
    // Starts the command-line program in `folder` with the shared environment, feeding `input` on
    // standard input, and returns without waiting.
    QProcess *start(const QStringList &arguments, const QString &folder, const QByteArray &input = {});

    // Holds the sample inputs, the tmp and dane folders and each test's own folder; it is removed
    // when the test object goes.
    QTemporaryDir m_dir;
    QProcessEnvironment m_environment;
};

void TestConcurrentRuns::initTestCase()
{
    QVERIFY(m_dir.isValid());
    QVERIFY(QDir().mkpath(m_dir.filePath(u"tmp"_qs)));
    // Every child gets this environment, so the trash and the temporary working folders land
    // inside m_dir, where the tests can inspect and clear them.
    m_environment = QProcessEnvironment::systemEnvironment();
    m_environment.insert(u"XDG_DATA_HOME"_qs, m_dir.filePath(u"dane"_qs));
    m_environment.insert(u"TMPDIR"_qs, m_dir.filePath(u"tmp"_qs));
    // The two sources differ by one page, so the two merged outputs of the first row are told
    // apart: 2 × 12 = 24 and 2 × 13 = 26.
    QVERIFY(TestSupport::makePdf(m_dir.filePath(u"krotki.pdf"_qs), u"K"_qs, 12));
    QVERIFY(TestSupport::makePdf(m_dir.filePath(u"dlugi.pdf"_qs), u"D"_qs, 13));
    QVERIFY(QFile::copy(TestSupport::corpusPath(u"pdf/c02-22.pdf"_qs), m_dir.filePath(u"raport.pdf"_qs)));
    // A large document: its merge takes long enough to be killed in the middle of writing.
    QVERIFY(TestSupport::makePdf(m_dir.filePath(u"tom.pdf"_qs), u"Tom"_qs, 2000));
}

QProcess *TestConcurrentRuns::start(const QStringList &arguments, const QString &folder,
                                    const QByteArray &input)
{
    // Parented to the test object; the callers also delete each process once it has been waited
    // for.
    auto *process = new QProcess(this);
    process->setProcessEnvironment(m_environment);
    process->setWorkingDirectory(folder);
    process->start(QStringLiteral(TEKSTORIA_CLI), arguments);
    // Closing the write channel after the input gives the child end-of-file on standard input, so
    // a run that reads it does not wait for more.
    process->write(input);
    process->closeWriteChannel();
    return process;
}

void TestConcurrentRuns::twoRunsOneName_data()
{
    QTest::addColumn<QStringList>("first");
    QTest::addColumn<QStringList>("second");
    QTest::addColumn<QByteArray>("input");
    // The page counts of the outputs of both runs together.
    QTest::addColumn<QList<int>>("pages");

    // One entry of 1 per page: a 12-page split with --separate gives 12 one-page files per run, so
    // twelve(2) is 24 ones.
    const auto twelve = [](int runs) {
        QList<int> pages;
        for (int page = 0; page < 12 * runs; ++page)
            pages.append(1);
        return pages;
    };
    QTest::newRow("merge onto one name")
        << QStringList{u"merge"_qs, u"-o"_qs, u"wynik/razem.pdf"_qs, u"krotki.pdf"_qs, u"krotki.pdf"_qs}
        << QStringList{u"merge"_qs, u"-o"_qs, u"wynik/razem.pdf"_qs, u"dlugi.pdf"_qs, u"dlugi.pdf"_qs}
        << QByteArray() << QList<int>{24, 26};
    QTest::newRow("split into one folder")
        << QStringList{u"split"_qs,    u"--pages"_qs, u"1-12"_qs,      u"--separate"_qs,
                       u"--outdir"_qs, u"wynik"_qs,   u"krotki.pdf"_qs}
        << QStringList{u"split"_qs,    u"--pages"_qs, u"1-12"_qs,      u"--separate"_qs,
                       u"--outdir"_qs, u"wynik"_qs,   u"krotki.pdf"_qs}
        << QByteArray() << twelve(2);
    QTest::newRow("compress") << QStringList{u"compress"_qs, u"--outdir"_qs, u"wynik"_qs, u"raport.pdf"_qs}
                              << QStringList{u"compress"_qs, u"--outdir"_qs, u"wynik"_qs, u"raport.pdf"_qs}
                              << QByteArray() << QList<int>{1, 1};
    QTest::newRow("protect") << QStringList{u"protect"_qs, u"--outdir"_qs, u"wynik"_qs, u"dlugi.pdf"_qs}
                             << QStringList{u"protect"_qs, u"--outdir"_qs, u"wynik"_qs, u"dlugi.pdf"_qs}
                             << QByteArray("tajne\n") << QList<int>{-1, -1};
    QTest::newRow("protect as ZIP") << QStringList{u"protect"_qs, u"--zip"_qs, u"--outdir"_qs, u"wynik"_qs,
                                                   u"dlugi.pdf"_qs}
                                    << QStringList{u"protect"_qs, u"--zip"_qs, u"--outdir"_qs, u"wynik"_qs,
                                                   u"dlugi.pdf"_qs}
                                    << QByteArray("tajne\n") << QList<int>{0, 0};
}

void TestConcurrentRuns::twoRunsOneName()
{
    QFETCH(QStringList, first);
    QFETCH(QStringList, second);
    QFETCH(QByteArray, input);
    QFETCH(QList<int>, pages);

    // Started together and a little apart: the other run takes the name at any moment.
    for (const int delay : {0, 5, 15, 40}) {
        // A fresh folder for each delay, removed when the iteration ends, so one round's outputs
        // never mix with the next.
        QTemporaryDir work(m_dir.filePath(u"runXXXXXX"_qs));
        const QString folder = work.path();
        QVERIFY(QDir().mkpath(folder + u"/wynik"));
        for (const QString &name : {u"krotki.pdf"_qs, u"dlugi.pdf"_qs, u"raport.pdf"_qs})
            QVERIFY(QFile::copy(m_dir.filePath(name), folder + u'/' + name));
        // The trash is counted with the output folder and emptied before each round, so an output
        // moved aside by the other run is still found and only this round's files count.
        const QString trash = m_dir.filePath(u"dane/Trash/files"_qs);
        QDir(trash).removeRecursively();

        QProcess *a = start(first, folder, input);
        QThread::msleep(delay);
        QProcess *b = start(second, folder, input);
        for (QProcess *run : {a, b}) {
            // Up to five minutes per run; both must succeed, and stderr is shown if one does not.
            QVERIFY(run->waitForFinished(300000));
            QVERIFY2(run->exitCode() == 0, run->readAllStandardError().constData());
        }
        // A protected file does not open without its password: counted as -1.
        QList<int> found;
        for (const Output &output : outputsIn({folder + u"/wynik", trash}, {}))
            found.append(output.pages);
        // Which run wins the name and the listing order are arbitrary, so both lists are sorted
        // and compared as multisets.
        std::sort(found.begin(), found.end());
        QList<int> expected = pages;
        std::sort(expected.begin(), expected.end());
        QVERIFY2(found == expected, qPrintable(u"after " + QString::number(delay) + u" ms: " +
                                               QString::number(found.size()) + u" outputs"));
        // No working file of either run remains beside the outputs.
        QCOMPARE(ofOurs(folder + u"/wynik"), QStringList());
        delete a;
        delete b;
    }
}

void TestConcurrentRuns::killedMergeLeavesNothing_data()
{
    QTest::addColumn<int>("after");
    // Kill times spread from the start of the run to well into writing the output.
    for (const int after : {20, 80, 200, 400, 800})
        QTest::addRow("%d ms", after) << after;
}

void TestConcurrentRuns::killedMergeLeavesNothing()
{
    QFETCH(int, after);
    QTemporaryDir work(m_dir.filePath(u"killXXXXXX"_qs));
    const QString folder = work.path();
    QVERIFY(QFile::copy(m_dir.filePath(u"tom.pdf"_qs), folder + u"/tom.pdf"));
    // An older file under the output's name is never damaged.
    QVERIFY(QFile::copy(m_dir.filePath(u"krotki.pdf"_qs), folder + u"/razem.pdf"));

    QProcess *merge = start(
        {u"merge"_qs, u"-o"_qs, u"razem.pdf"_qs, u"tom.pdf"_qs, u"tom.pdf"_qs, u"tom.pdf"_qs, u"tom.pdf"_qs},
        folder);
    // The process id must be valid before the signal is sent.
    QVERIFY(merge->waitForStarted());
    QThread::msleep(after);
    ::kill(pid_t(merge->processId()), SIGKILL);
    QVERIFY(merge->waitForFinished(60000));
    delete merge;

    // Either the old file or the whole new one, and nothing else of ours.
    QByteArray count;
    QCOMPARE(TestSupport::run(u"qpdf"_qs, {u"--show-npages"_qs, folder + u"/razem.pdf"}, &count), 0);
    // 12 means the old file is intact, 8000 the complete new one; any other count is a partial
    // write.
    QVERIFY2(count.trimmed() == "12" || count.trimmed() == "8000", count.constData());
    // Beyond the page count, the structure of whichever file remains must pass qpdf's check.
    QVERIFY(TestSupport::qpdfCheck(folder + u"/razem.pdf"));
    // No temporary file of the killed merge remains in the folder.
    QCOMPARE(ofOurs(folder), QStringList());
}

void TestConcurrentRuns::killedRunsLeaveNoWorkingFolders_data()
{
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<QString>("working");
    QTest::newRow("compress as pictures")
        << QStringList{u"compress"_qs, u"--raster"_qs, u"mapa.pdf"_qs} << u"tekstoria-compress-"_qs;
    QTest::newRow("searchable PDF") << QStringList{u"ocr"_qs, u"--pdf"_qs, u"skan.tif"_qs}
                                    << u"tekstoria-ocr-"_qs;
    QTest::newRow("conversion") << QStringList{u"convert"_qs, u"arkusz.xlsx"_qs}
                                << u"tekstoria-soffice-out-"_qs;
}

void TestConcurrentRuns::killedRunsLeaveNoWorkingFolders()
{
    QFETCH(QStringList, arguments);
    QFETCH(QString, working);
    // Only the conversion row depends on soffice being found.
    if (arguments.first() == u"convert")
        TEKSTORIA_REQUIRE(!TestSupport::sofficePath().isEmpty(), "LibreOffice (soffice)");
    // The same folder the children receive as TMPDIR.
    const QString temp = m_dir.filePath(u"tmp"_qs);
    QTemporaryDir work(m_dir.filePath(u"workXXXXXX"_qs));
    const QString folder = work.path();
    QVERIFY(QFile::copy(m_dir.filePath(u"tom.pdf"_qs), folder + u"/tom.pdf"));
    // Each takes seconds: long enough to be killed at work.
    QVERIFY(QFile::copy(TestSupport::corpusPath(u"pdf/GeoTopo-komprimiert.pdf"_qs), folder + u"/mapa.pdf"));
    QVERIFY(QFile::copy(
        TestSupport::corpusPath(u"images/sample_pl-part2-helvetica-scanner_HP_DeskJet_F4180_300dpi.tif"_qs),
        folder + u"/skan.tif"));
    QVERIFY(QFile::copy(TestSupport::corpusPath(u"spreadsheets/51626_contact.xlsx"_qs),
                        folder + u"/arkusz.xlsx"));

    // Killed while its working folder is in use.
    QProcess *run = start(arguments, folder);
    QVERIFY(run->waitForStarted());
    QElapsedTimer waited;
    waited.start();
    // Polls every 2 ms, for up to two minutes, until a folder with the tool's working prefix
    // appears in TMPDIR; the kill follows even if none appeared.
    while (QDir(temp).entryList({working + u'*'}, QDir::Dirs).isEmpty() && waited.elapsed() < 120000)
        QThread::msleep(2);
    ::kill(pid_t(run->processId()), SIGKILL);
    QVERIFY(run->waitForFinished(60000));
    // Any exit other than a crash means the run finished before the signal reached it, so the
    // check below would prove nothing.
    if (run->exitStatus() != QProcess::CrashExit)
        QSKIP("The run ended before it could be killed at work");
    delete run;
    // The killed run must have left something behind, or the cleanup by the next run is not
    // tested.
    QVERIFY(!ofOurs(temp).isEmpty());

    // The next run of any tool removes what the killed one left.
    QProcess *next = start({u"protect"_qs, u"--zip"_qs, u"tom.pdf"_qs}, folder, "tajne\n");
    QVERIFY(next->waitForFinished(120000));
    QCOMPARE(next->exitCode(), 0);
    delete next;
    // After the next run, neither TMPDIR nor the working folder holds anything matching the
    // prefixes.
    QCOMPARE(ofOurs(temp), QStringList());
    QCOMPARE(ofOurs(folder), QStringList());
}

QTEST_MAIN(TestConcurrentRuns)
#include "tst_concurrentruns.moc"
