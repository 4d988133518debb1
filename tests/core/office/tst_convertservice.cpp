// The conversion service without LibreOffice itself: the checks before a conversion, finding
// soffice, and its run against fake programs. Real LibreOffice conversions are in
// tst_convertlibreoffice, page setup in tst_convertpagesetup, the built-in renderer and its
// readers in tst_documentreaders.

#include "convertfixture.h"
#include "convertservice.h"
#include "documentreaders.h"
#include "docxwriter.h"
#include "pdfdocument.h"
#include "testsupport.h"
#include "zippackage.h"

#include <QDir>
#include <QFile>
#include <QRandomGenerator>
#include <QRegularExpression>
#include <QSettings>
#include <QTemporaryDir>
#include <QTest>
#include <QTextDocument>

#include <cstring>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

using namespace std::chrono_literals;
using Orientation = ConvertService::PageOrientation;

// Qt Test driver for the checks ConvertService makes before converting, the search for soffice,
// and runs against shell scripts posing as soffice. The slots run in order with init and cleanup
// around each one.
class TestConvertService : public QObject
{
    Q_OBJECT

private slots:
    // A failed QVERIFY here stops the whole run before any test.
    void initTestCase();
    void init();
    void cleanup();

    void checksBeforeConverting();
    void passwordProtectedDocumentsNeverReachLibreOffice();
    void deadLibreOfficeSocketsAreRemoved();
    void findSofficeOrder();
    void sofficeRunArgumentsAndOutput();
    void sofficeFailures();
    void timeLimitEndsTheWholeProgram();
    void batchReportsEveryFile();
    void inputFilters_data();
    void inputFilters();

private:
    ConvertFixture m_dir;
};

void TestConvertService::initTestCase()
{
    QVERIFY(m_dir.useOwnTempFolder());
    // A trash of its own for the files conversions replace.
    qputenv("XDG_DATA_HOME", QFile::encodeName(m_dir.filePath(u"data"_qs)));
}

// Clearing the settings on both sides of each test keeps a custom soffice path set by one test out
// of the others.
void TestConvertService::init()
{
    QSettings().clear();
}

void TestConvertService::cleanup()
{
    QSettings().clear();
}

// The soffice path points to a program that does not exist, so every error here must come from the
// checks made before any run. The messages are compared exactly, in Polish.
void TestConvertService::checksBeforeConverting()
{
    ConvertService::setCustomSofficePath(m_dir.filePath(u"no-such-soffice"_qs));
    const QString zip = m_dir.filePath(u"archive.zip"_qs);
    // The two bytes written to the archive are never looked at; the .zip extension alone is
    // refused.
    TestSupport::writeFile(zip, "PK");
    ConvertService::Result result =
        ConvertService::convert(zip, std::nullopt, Orientation::automatic, ConvertService::defaultTimeLimit,
                                ConvertFixture::scripted);
    QCOMPARE(result.error, u"Nieobsługiwany format: .zip"_qs);
    QCOMPARE(result.input, zip);
    QVERIFY(!result.success && !result.output);

    // The extension is upper case and the file is missing; the missing file is what gets reported.
    result = ConvertService::convert(m_dir.filePath(u"Missing.DOCX"_qs), std::nullopt, Orientation::automatic,
                                     ConvertService::defaultTimeLimit, ConvertFixture::scripted);
    QCOMPARE(result.error, u"Plik nie istnieje"_qs);

    // An empty document is not turned into a blank PDF; a FIFO is never read (it would wait for
    // good), also not to guess its orientation.
    const QString empty = m_dir.filePath(u"pusty.docx"_qs);
    TestSupport::writeFile(empty, QByteArray());
    QCOMPARE(ConvertService::convert(empty, std::nullopt, Orientation::automatic,
                                     ConvertService::defaultTimeLimit, ConvertFixture::scripted)
                 .error,
             u"Plik jest pusty"_qs);
    const QString fifo = m_dir.filePath(u"kolejka.csv"_qs);
    // 0600 gives read and write to the owner only. Opening a FIFO for reading would block until a
    // writer appears, so both convert and detectOrientation must decide without reading it.
    QCOMPARE(::mkfifo(QFile::encodeName(fifo).constData(), 0600), 0);
    QCOMPARE(ConvertService::convert(fifo, std::nullopt, Orientation::automatic,
                                     ConvertService::defaultTimeLimit, ConvertFixture::scripted)
                 .error,
             u"To nie jest zwykły plik"_qs);
    QCOMPARE(ConvertService::detectOrientation(fifo), Orientation::portrait);

    // Known before LibreOffice starts: a missing folder, and one that may not be written.
    const QString missing = m_dir.filePath(u"gone"_qs);
    const QString text = m_dir.filePath(u"note.txt"_qs);
    TestSupport::writeFile(text, "Zażółć gęślą jaźń");
    result = ConvertService::convert(text, missing, Orientation::automatic, ConvertService::defaultTimeLimit,
                                     ConvertFixture::scripted);
    QCOMPARE(result.error, u"Folder nie istnieje: " + missing);
    // Root ignores directory permissions, so the read-only case can only be shown for other users.
    if (geteuid() != 0) {
        const QString readOnly = m_dir.filePath(u"read-only"_qs);
        QDir().mkpath(readOnly);
        // Owner read and execute without write: the folder can be listed but nothing can be
        // created in it.
        QFile::setPermissions(readOnly, QFile::ReadOwner | QFile::ExeOwner);
        result = ConvertService::convert(text, readOnly, Orientation::automatic,
                                         ConvertService::defaultTimeLimit, ConvertFixture::scripted);
        QCOMPARE(result.error, u"Brak uprawnień do zapisu w katalogu: " + readOnly);
    }

    // With no soffice found, a spreadsheet is refused. Text, as sofficeFailures shows, can still
    // be rendered by the built-in renderer.
    const QString sheet = m_dir.filePath(u"Q3 report.XLSX"_qs);
    TestSupport::writeFile(sheet, "x");
    result = ConvertService::convert(sheet, std::nullopt, Orientation::automatic,
                                     ConvertService::defaultTimeLimit, ConvertFixture::scripted);
    QCOMPARE(result.error, u"Format .xlsx wymaga LibreOffice do konwersji"_qs);
}

void TestConvertService::passwordProtectedDocumentsNeverReachLibreOffice()
{
    const QString started = m_dir.filePath(u"soffice-started"_qs);
    // The fake soffice leaves a marker file when started and exits with 3. The marker proves
    // whether a file ever got as far as LibreOffice.
    m_dir.fakeSoffice("touch '" + QFile::encodeName(started) + "'\nexit 3\n");

    // An encrypted OOXML package, under each OOXML extension.
    const QString encrypted = TestSupport::corpusPath(u"nasty/bug53475-password-is-pass.docx"_qs);
    QStringList locked;
    // The same encrypted bytes under each extension. QFile::copy does not overwrite an existing
    // target, so any earlier copy is removed first.
    for (const QString &name : {u"umowa.docx"_qs, u"budżet.xlsx"_qs, u"slajdy.pptx"_qs}) {
        locked.append(m_dir.filePath(name));
        QFile::remove(locked.last());
        QVERIFY(QFile::copy(encrypted, locked.last()));
    }
    // An ODF package whose manifest lists an encrypted entry.
    const auto odf = [&](const QString &name, bool withEncryption) {
        const QByteArray encryption =
            withEncryption
                ? "<manifest:encryption-data manifest:checksum-type=\"SHA1/1K\" "
                  "manifest:checksum=\"AAAA\"><manifest:algorithm "
                  "manifest:algorithm-name=\"Blowfish CFB\" manifest:initialisation-vector=\"AAAA\"/>"
                  "</manifest:encryption-data>"
                : "";
        const QByteArray manifest =
            "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<manifest:manifest "
            "xmlns:manifest=\"urn:oasis:names:tc:opendocument:xmlns:manifest:1.0\">"
            "<manifest:file-entry manifest:full-path=\"/\" "
            "manifest:media-type=\"application/vnd.oasis.opendocument.text\"/>"
            "<manifest:file-entry manifest:full-path=\"content.xml\" manifest:media-type=\"text/xml\">" +
            encryption + "</manifest:file-entry></manifest:manifest>";
        const std::optional<QByteArray> package = zipInMemory(
            {{u"mimetype"_qs, "application/vnd.oasis.opendocument.text"},
             {u"content.xml"_qs, withEncryption ? QByteArray(512, '\x9c') : "<office:document-content/>"},
             {u"META-INF/manifest.xml"_qs, manifest}});
        const QString path = m_dir.filePath(name);
        return package && TestSupport::writeFile(path, *package) ? path : QString();
    };
    locked.append(odf(u"tajne.odt"_qs, true));

    // Each locked file must be refused with the password message before the marker is created.
    for (const QString &path : std::as_const(locked)) {
        const ConvertService::Result result =
            ConvertService::convert(path, std::nullopt, Orientation::automatic,
                                    ConvertService::defaultTimeLimit, ConvertFixture::scripted);
        QCOMPARE(result.error, u"Plik jest chroniony hasłem"_qs);
        QVERIFY2(!QFile::exists(started), qPrintable(path));
    }

    // Open documents of the same containers still go to LibreOffice.
    for (
        const QString &path :
        {odf(u"jawne.odt"_qs, false), TestSupport::corpusPath(u"word-processing/bug65649.docx"_qs),
         TestSupport::corpusPath(
             u"word-processing/au.edu.utas.www___data_assets_word_doc_0003_154335_International-Travel-Approval-Request-Form.doc"_qs)}) {
        // The marker is removed first so that each file proves on its own that it started soffice.
        // The fake then exits with 3, so any error other than the password one is accepted.
        QFile::remove(started);
        const ConvertService::Result result =
            ConvertService::convert(path, m_dir.path(), Orientation::portrait,
                                    ConvertService::defaultTimeLimit, ConvertFixture::scripted);
        QVERIFY2(QFile::exists(started), qPrintable(path));
        QVERIFY(result.error != u"Plik jest chroniony hasłem"_qs);
    }
}

void TestConvertService::deadLibreOfficeSocketsAreRemoved()
{
    const QString folder = m_dir.filePath(u"pipes"_qs);
    QVERIFY(QDir().mkpath(folder));
    // Socket names follow LibreOffice's pipe pattern for the current user id, so only these count
    // as this user's.
    const QString prefix = folder + u"/OSL_PIPE_" + QString::number(::getuid()) + u"_SingleOfficeIPC_";
    // A socket whose LibreOffice was killed: bound, then left without a listener.
    const auto socketFile = [](const QString &path, bool listening) {
        const int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
        sockaddr_un address = {};
        address.sun_family = AF_UNIX;
        const QByteArray name = QFile::encodeName(path);
        std::memcpy(address.sun_path, name.constData(), size_t(name.size()));
        if (::bind(fd, reinterpret_cast<const sockaddr *>(&address), sizeof address) != 0)
            return -1;
        if (listening) {
            ::listen(fd, 1);
            return fd;
        }
        ::close(fd);
        return 0;
    };
    QCOMPARE(socketFile(prefix + u"dead", false), 0);
    const int live = socketFile(prefix + u"live", true);
    QVERIFY(live > 0);
    QVERIFY(TestSupport::writeFile(prefix + u"plain", "not a socket"));
    // A dead socket under another user's id must survive, because only this user's pipes are
    // considered.
    QCOMPARE(socketFile(folder + u"/OSL_PIPE_12345_other_user", false), 0);

    // The live socket is closed only after the cleanup, so it still has a listener while
    // removeDeadPipes checks it.
    LibreOffice::removeDeadPipes(folder);
    ::close(live);
    // Kept: the live one, the one that is no socket, and another user's.
    QStringList left = QDir(folder).entryList(QDir::System | QDir::Files | QDir::Hidden);
    QStringList kept{u"OSL_PIPE_12345_other_user"_qs,
                     u"OSL_PIPE_" + QString::number(::getuid()) + u"_SingleOfficeIPC_live",
                     u"OSL_PIPE_" + QString::number(::getuid()) + u"_SingleOfficeIPC_plain"};
    left.sort();
    kept.sort();
    QCOMPARE(left, kept);
}

void TestConvertService::findSofficeOrder()
{
    QTemporaryDir dir;
    const auto program = [&](const QString &name, bool executable) {
        const QString path = dir.filePath(name);
        TestSupport::writeFile(path, "#!/bin/sh\n");
        QFile::setPermissions(path, executable ? QFile::ReadOwner | QFile::ExeOwner : QFile::ReadOwner);
        return path;
    };
    const QString fixed1 = program(u"fixed1"_qs, false);
    const QString fixed2 = program(u"fixed2"_qs, true);
    const QString custom = program(u"custom"_qs, true);
    // The first fixed path is not executable, so the second one must be chosen.
    const LibreOffice::Installation fixed{QStringList{fixed1, fixed2}};
    QCOMPARE(ConvertService::findSoffice(fixed), fixed2);
    // A custom path is preferred over the fixed list and is stored under soffice.customPath.
    ConvertService::setCustomSofficePath(custom);
    QCOMPARE(ConvertService::findSoffice(fixed), custom);
    QCOMPARE(QSettings().value(u"soffice.customPath"_qs).toString(), custom);
    // A custom path that cannot be executed, or an empty one, is passed over in favour of the
    // fixed list.
    ConvertService::setCustomSofficePath(program(u"not-executable"_qs, false));
    QCOMPARE(ConvertService::findSoffice(fixed), fixed2);
    ConvertService::setCustomSofficePath(QString());
    QCOMPARE(ConvertService::findSoffice(fixed), fixed2);
    // nullopt removes the stored key entirely, unlike an empty string.
    ConvertService::setCustomSofficePath(std::nullopt);
    QVERIFY(!QSettings().contains(u"soffice.customPath"_qs));
    // Installed while the program runs: found at the next call.
    const LibreOffice::Installation later{QStringList{dir.filePath(u"later"_qs)}};
    QVERIFY(!ConvertService::isSofficeAvailable(later));
    program(u"later"_qs, true);
    QVERIFY(ConvertService::isSofficeAvailable(later));

    // The real list starts with Debian's place.
    QCOMPARE(LibreOffice::Installation().sofficePaths().first(), u"/usr/bin/soffice"_qs);
    QCOMPARE(LibreOffice::Installation().sofficePaths().last(), u"/snap/bin/libreoffice"_qs);
}

void TestConvertService::sofficeRunArgumentsAndOutput()
{
    // Records its arguments and writes a PDF where LibreOffice would.
    m_dir.fakeSoffice("printf '%s\\n' \"$@\" > \"$FAKE_ARGS\"\n"
                      "while [ $# -gt 1 ]; do [ \"$1\" = --outdir ] && out=\"$2\"; shift; done\n"
                      "name=$(basename \"$1\"); printf '%%PDF-1.4 fake' > \"$out/${name%.*}.pdf\"\n");
    const QString args = m_dir.filePath(u"args.txt"_qs);
    qputenv("FAKE_ARGS", QFile::encodeName(args));

    const QString docx = m_dir.copyToWork(u"word-processing/stress017.docx"_qs);
    const QString out = m_dir.filePath(u"out"_qs);
    QDir().mkpath(out);
    // An old PDF with the output's name, to show how a replaced file is handled.
    TestSupport::writeFile(out + u"/stress017.pdf", "old");
    ConvertService::Result result = ConvertService::convert(
        docx, out, Orientation::automatic, ConvertService::defaultTimeLimit, ConvertFixture::scripted);
    QVERIFY2(result.success, qPrintable(result.error.value_or(QString())));
    QCOMPARE(result.output, QString(out + u"/stress017.pdf"));
    QCOMPARE(TestSupport::readFile(*result.output), QByteArray("%PDF-1.4 fake"));
    // The PDF that was there is in the trash, where the desktop can put it back.
    const QString trash = m_dir.filePath(u"data/Trash"_qs);
    // The old file goes to the trash under XDG_DATA_HOME, and its trashinfo records the original
    // path percent-encoded with "/" kept.
    QCOMPARE(TestSupport::readFile(trash + u"/files/stress017.pdf"), QByteArray("old"));
    QVERIFY(TestSupport::readFile(trash + u"/info/stress017.pdf.trashinfo")
                .contains(QByteArray("Path=" + QUrl::toPercentEncoding(out + u"/stress017.pdf", "/"))));
    QCOMPARE(result.notice, u"Poprzedni plik „stress017.pdf” przeniesiono do kosza"_qs);
    QStringList received = QString::fromUtf8(TestSupport::readFile(args)).split(u'\n', Qt::SkipEmptyParts);
    // Eight arguments: the private profile URL, four fixed options, --outdir with its folder, and
    // the input.
    QCOMPARE(received.size(), 8);
    QVERIFY2(received[0].startsWith(u"-env:UserInstallation=file:///"), qPrintable(received[0]));
    QCOMPARE(received.mid(1, 4),
             (QStringList{u"--norestore"_qs, u"--headless"_qs, u"--convert-to"_qs, u"pdf"_qs}));
    QCOMPARE(received[5], u"--outdir"_qs);
    QVERIFY(received[6] != out); // written privately, then moved into place
    QCOMPARE(received[7], docx); // automatic orientation: the document itself

    // A chosen orientation converts a patched copy of the same name; no outdir writes beside it.
    result = ConvertService::convert(docx, std::nullopt, Orientation::landscape,
                                     ConvertService::defaultTimeLimit, ConvertFixture::scripted);
    QVERIFY(result.success);
    QCOMPARE(result.output, QString(QFileInfo(docx).absolutePath() + u"/stress017.pdf"));
    received = QString::fromUtf8(TestSupport::readFile(args)).split(u'\n', Qt::SkipEmptyParts);
    QVERIFY(received.last() != docx);
    QCOMPARE(QFileInfo(received.last()).fileName(), u"stress017.docx"_qs);
    QVERIFY(!QFile::exists(received.last())); // its working folder is gone
    QCOMPARE(m_dir.workingFoldersLeft(), QString());

    // Without a usable trash, the new PDF takes a free name and the old one stays.
    TestSupport::writeFile(out + u"/stress017.pdf", "old again");
    QVERIFY(QDir(trash).removeRecursively());
    TestSupport::writeFile(trash, "a file where the trash should be");
    result = ConvertService::convert(docx, out, Orientation::automatic, ConvertService::defaultTimeLimit,
                                     ConvertFixture::scripted);
    QVERIFY(result.success);
    QCOMPARE(result.output, QString(out + u"/stress017 (2).pdf"));
    QCOMPARE(TestSupport::readFile(out + u"/stress017.pdf"), QByteArray("old again"));
    QCOMPARE(result.notice, u"Plik „stress017.pdf” już istnieje — zapisano jako „stress017 (2).pdf”"_qs);
    QFile::remove(trash);
    // The variable is cleared so that later tests start without it.
    qunsetenv("FAKE_ARGS");
}

void TestConvertService::sofficeFailures()
{
    const QString text = m_dir.filePath(u"plain.txt"_qs);
    TestSupport::writeFile(text, "tekst");

    // A non-zero exit is reported with its code.
    m_dir.fakeSoffice("exit 3\n");
    ConvertService::Result result =
        ConvertService::convert(text, std::nullopt, Orientation::automatic, ConvertService::defaultTimeLimit,
                                ConvertFixture::scripted);
    QCOMPARE(result.error, u"LibreOffice zakończył się z kodem 3"_qs);

    m_dir.fakeSoffice("exit 0\n"); // as LibreOffice does when no filter fits
    result = ConvertService::convert(text, std::nullopt, Orientation::automatic,
                                     ConvertService::defaultTimeLimit, ConvertFixture::scripted);
    QCOMPARE(result.error, u"Plik PDF nie został utworzony"_qs);
    QVERIFY(!result.output);

    // No place for the private profile (the cache folder's parent is a file): an error at once.
    m_dir.fakeSoffice("exit 0\n");
    // The cache folder is placed under a regular file, so the private profile folder cannot be
    // created. The variable is restored before QCOMPARE, because a failing compare returns at once
    // and would leave the environment changed.
    const QByteArray cache = qgetenv("XDG_CACHE_HOME");
    TestSupport::writeFile(m_dir.filePath(u"not-a-folder"_qs), "x");
    qputenv("XDG_CACHE_HOME", QFile::encodeName(m_dir.filePath(u"not-a-folder/cache"_qs)));
    result = ConvertService::convert(text, std::nullopt, Orientation::automatic,
                                     ConvertService::defaultTimeLimit, ConvertFixture::scripted);
    if (cache.isNull())
        qunsetenv("XDG_CACHE_HOME");
    else
        qputenv("XDG_CACHE_HOME", cache);
    QCOMPARE(result.error, u"Nie udało się uruchomić LibreOffice: brak katalogu roboczego"_qs);

    // A custom path that is a folder is not a program; with no other LibreOffice, text is
    // rendered by the built-in renderer.
    ConvertService::setCustomSofficePath(m_dir.path());
    result = ConvertService::convert(text, std::nullopt, Orientation::automatic,
                                     ConvertService::defaultTimeLimit, ConvertFixture::scripted);
    QVERIFY2(result.success, qPrintable(result.error.value_or(QString())));
    QCOMPARE(m_dir.workingFoldersLeft(), QString());
}

void TestConvertService::timeLimitEndsTheWholeProgram()
{
    // Like soffice: a launcher that starts the real process; both hang.
    const QString pids = m_dir.filePath(u"pids.txt"_qs);
    // The fake launcher starts a background sleep, records its pid and then sleeps itself, like a
    // launcher that starts the real process and waits.
    m_dir.fakeSoffice("sleep 300 &\necho $! > \"" + QFile::encodeName(pids) + "\"\nsleep 300\n");
    const QString sheet = m_dir.copyToWork(u"spreadsheets/51626_contact.xlsx"_qs);
    QElapsedTimer clock;
    clock.start();
    const ConvertService::Result result =
        ConvertService::convert(sheet, std::nullopt, Orientation::automatic, 2s, ConvertFixture::scripted);
    QVERIFY2(clock.elapsed() < 10000, qPrintable(QString::number(clock.elapsed())));
    QCOMPARE(result.error, u"Konwersja przekroczyła limit czasu (2s)"_qs);
    QVERIFY(!result.output);
    QCOMPARE(m_dir.workingFoldersLeft(), QString());
    const QString child = QString::fromUtf8(TestSupport::readFile(pids).trimmed());
    QVERIFY(!child.isEmpty());
    // The child has ended when /proc has no stat for it, or when the state letter two characters
    // after the last ")" is Z, meaning it has exited but has not been reaped.
    const auto ended = [&] {
        const QByteArray stat = TestSupport::readFile(u"/proc/" + child + u"/stat");
        const qsizetype close = stat.lastIndexOf(')');
        return stat.isEmpty() || (close > 0 && stat.mid(close + 2, 1) == "Z");
    };
    // Retried for up to 5 seconds, since ending the child need not be immediate.
    QTRY_VERIFY_WITH_TIMEOUT(ended(), 5000);
    QVERIFY(!QFile::exists(QFileInfo(sheet).absolutePath() + u"/51626_contact.pdf"));
    // Without an explicit limit, a conversion may run for 120 seconds.
    QCOMPARE(ConvertService::defaultTimeLimit, 120s);
}

void TestConvertService::batchReportsEveryFile()
{
    // The same fake as in sofficeRunArgumentsAndOutput, without recording the arguments.
    m_dir.fakeSoffice("while [ $# -gt 1 ]; do [ \"$1\" = --outdir ] && out=\"$2\"; shift; done\n"
                      "name=$(basename \"$1\"); printf '%%PDF' > \"$out/${name%.*}.pdf\"\n");
    const QString a = m_dir.filePath(u"batch/a.txt"_qs);
    const QString c = m_dir.filePath(u"batch/c.rtf"_qs);
    TestSupport::writeFile(a, "a");
    TestSupport::writeFile(c, "{\\rtf1 c}");
    // b.docx is never written, so the middle file fails while the others still convert.
    const QStringList files{a, m_dir.filePath(u"batch/b.docx"_qs), c};
    QList<std::pair<int, int>> calls;
    // The callback runs once per file in input order, with a 1-based count of files done and the
    // total. It receives the result of the file just finished.
    const QList<ConvertService::Result> results = ConvertService::convertBatch(
        files, std::nullopt, Orientation::automatic,
        [&](int done, int total, const ConvertService::Result &result) {
            calls.append({done, total});
            QCOMPARE(result.input, files[done - 1]);
        },
        ConvertService::defaultTimeLimit, ConvertFixture::scripted);
    // The missing file still triggers its callback, so progress reaches 3 of 3.
    QCOMPARE(calls, (QList<std::pair<int, int>>{{1, 3}, {2, 3}, {3, 3}}));
    QCOMPARE(results.size(), 3);
    QVERIFY(results[0].success && !results[1].success && results[2].success);
    QCOMPARE(results[1].error, u"Plik nie istnieje"_qs);
    QCOMPARE(results[2].output, m_dir.filePath(u"batch/c.pdf"_qs));
}

// The expected LibreOffice import filter for each content. An empty string stands for no filter.
// In the CSV rows, the first number follows the separator the data uses: 59 with semicolons, 44
// with commas and in the one-column default, 9 with tabs. The third is 76 in the UTF-8 rows and 33
// in the cp1250 row.
void TestConvertService::inputFilters_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QByteArray>("content");
    QTest::addColumn<QString>("filter");
    // Valid UTF-8 text needs no filter, while cp1250 bytes that are not valid UTF-8 get an
    // encoded-text filter naming MS_1250.
    QTest::newRow("utf-8 text") << u"a.txt"_qs << QByteArray("Za\xc5\xbc\xc3\xb3\xc5\x82\xc4\x87")
                                << QString();
    QTest::newRow("cp1250 text") << u"a.TXT"_qs << QByteArray("Za\xbf\xf3\xb3\xe6")
                                 << u"Text (encoded):MS_1250,LF,,,"_qs;
    QTest::newRow("utf-8 csv, semicolons")
        << u"a.csv"_qs << QByteArray("Imi\xc4\x99;Nazwisko;Miasto\nJan;Kowalski;\"Gda\xc5\x84sk, Polska\"\n")
        << u"CSV:59,34,76,1"_qs;
    // The byte order mark is accepted, and the semicolon inside quotes does not count, so commas
    // are chosen.
    QTest::newRow("utf-8 csv with a mark, commas")
        << u"a.csv"_qs << QByteArray("\xef\xbb\xbfImi\xc4\x99,Nazwisko\nJan,\"Nowak; s.c.\"\n")
        << u"CSV:44,34,76,1"_qs;
    QTest::newRow("cp1250 csv, semicolons") << u"a.csv"_qs
                                            << QByteArray("Imi\xea;Nazwisko\n\xa3ukasz;\xaf"
                                                          "ak\n")
                                            << u"CSV:59,34,33,1"_qs;
    QTest::newRow("tab separated") << u"a.csv"_qs << QByteArray("a\tb\tc\n1\t2\t3\n") << u"CSV:9,34,76,1"_qs;
    // With no separator at all, the comma form is used.
    QTest::newRow("one column") << u"a.csv"_qs << QByteArray("a\nb\n") << u"CSV:44,34,76,1"_qs;
    QTest::newRow("other formats") << u"a.docx"_qs << QByteArray("\xff") << QString();
}

// The optional result is compared as text, so an empty expected value means no filter was
// returned.
void TestConvertService::inputFilters()
{
    QFETCH(QString, name);
    QFETCH(QByteArray, content);
    QFETCH(QString, filter);
    const QString path = m_dir.filePath(u"filters/"_qs + name);
    QVERIFY(TestSupport::writeFile(path, content));
    QCOMPARE(ConvertService::inputFilter(path).value_or(QString()), filter);
}

// Generates main() for the test. The moc include is needed because the QObject class is declared
// in this .cpp file.
QTEST_MAIN(TestConvertService)
#include "tst_convertservice.moc"
