/*
 * Tests AppDelegate, which turns tekstoria URLs, open-document events, command-line arguments and
 * a request file into open requests for an AppState. init gives each test its own temporary
 * directory holding the request file, so a file left by one test never reaches the next. Before
 * startupDrain, open-document events and accepted URLs are written to the request file instead of
 * being delivered. startupDrain reads and deletes that file and routes its content into the
 * AppState. After it, events are routed at once and activation re-reads the request file.
 */
#include "appdelegate.h"
#include "appstate.h"

#include "testsupport.h"

#include <QFile>
#include <QRandomGenerator>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

using TestSupport::urls;

class TestAppDelegate : public QObject
{
    Q_OBJECT

private slots:
    // Qt Test calls this before every test function, so each test starts with no request file.
    void init();

    void parseUrl_data();
    void parseUrl();
    void fileUrlsFromItems_data();
    void fileUrlsFromItems();

    void requestFile_data();
    void requestFile();
    void requestFileGarbageIsIgnored_data();
    void requestFileGarbageIsIgnored();

    void coldStartByOpenDocumentsDeliversOnce();
    void coldStartByUrlGoesThroughRequestFile();
    void eventsAfterStartAreRoutedAtOnce();
    void activationDeliversRequestFile();
    void urlWithoutFilesChangesNothing();
    void argumentsSplitIntoEventsAndUrls();

private:
    // Replacing the pointer destroys the previous QTemporaryDir, which removes that directory and
    // anything a test left in it.
    std::unique_ptr<QTemporaryDir> m_home;
    QString m_requestFile;
};

void TestAppDelegate::init()
{
    m_home = std::make_unique<QTemporaryDir>();
    m_requestFile = m_home->filePath(u".tekstoria-open"_qs);
}

void TestAppDelegate::parseUrl_data()
{
    QTest::addColumn<QString>("url");
    QTest::addColumn<bool>("ours");
    QTest::addColumn<QString>("action"); // "-" for none
    QTest::addColumn<QStringList>("paths");

    QTest::newRow("one file") << u"tekstoria://protect?file=/home/ala/umowa.docx"_qs << true << u"protect"_qs
                              << QStringList{u"/home/ala/umowa.docx"_qs};
    QTest::newRow("several files in order")
        << u"tekstoria://merge?file=/a/2.pdf&file=/a/1.pdf&file=/a/3.pdf"_qs << true << u"merge"_qs
        << QStringList{u"/a/2.pdf"_qs, u"/a/1.pdf"_qs, u"/a/3.pdf"_qs};
    // Every escape in the query value is decoded, including %26, %23, %2B, %25 and %3D, so these
    // characters reach the path literally and do not split the query.
    QTest::newRow("blank, Polish letters, & # + % =")
        << u"tekstoria://ocr?file=/home/ala/Dokumenty/skan%20%C5%BC%C3%B3%C5%82w%20%26%20%23%2B1%25%3D.pdf"_qs
        << true << u"ocr"_qs << QStringList{u"/home/ala/Dokumenty/skan żółw & #+1%=.pdf"_qs};
    // A literal plus is not read as a form-encoded blank.
    QTest::newRow("literal plus stays a plus")
        << u"tekstoria://ocr?file=/a/b+c.pdf"_qs << true << u"ocr"_qs << QStringList{u"/a/b+c.pdf"_qs};
    QTest::newRow("unencoded Polish letters") << u"tekstoria://split?file=/tmp/źdźbło.pdf"_qs << true
                                              << u"split"_qs << QStringList{u"/tmp/źdźbło.pdf"_qs};
    // A URL with a missing or empty host is still accepted and keeps its files; only the action is
    // absent.
    QTest::newRow("no host has no action")
        << u"tekstoria:?file=/a.pdf"_qs << true << u"-"_qs << QStringList{u"/a.pdf"_qs};
    QTest::newRow("empty host has no action")
        << u"tekstoria://?file=/a.pdf"_qs << true << u"-"_qs << QStringList{u"/a.pdf"_qs};
    QTest::newRow("host kept as written")
        << u"tekstoria://PDFTOWORD?file=/a.pdf"_qs << true << u"PDFTOWORD"_qs << QStringList{u"/a.pdf"_qs};
    // Only items whose key is exactly "file" and whose value is non-empty count, so "files",
    // "File" and a bare "file" are skipped.
    QTest::newRow("other items and empty values ignored")
        << u"tekstoria://merge?x=1&file&file=&files=/b.pdf&File=/c.pdf&file=/d.pdf"_qs << true << u"merge"_qs
        << QStringList{u"/d.pdf"_qs};
    QTest::newRow("no file items") << u"tekstoria://merge"_qs << true << u"merge"_qs << QStringList{};
    // Relative paths are dropped, but the URL is still accepted with an empty file list.
    QTest::newRow("relative path refused")
        << u"tekstoria://merge?file=a.pdf&file=../etc/passwd"_qs << true << u"merge"_qs << QStringList{};
    // A decoded NUL drops only that item; later valid items are kept.
    QTest::newRow("NUL in path refused") << u"tekstoria://merge?file=/a.pdf%00.txt&file=/b.pdf"_qs << true
                                         << u"merge"_qs << QStringList{u"/b.pdf"_qs};
    QTest::newRow("dot segments kept whole")
        << u"tekstoria://ocr?file=/a/../b.pdf"_qs << true << u"ocr"_qs << QStringList{u"/a/../b.pdf"_qs};
    QTest::newRow("malformed percent escape")
        << u"tekstoria://merge?file=/a%zz.pdf"_qs << true << u"merge"_qs << QStringList{};
    // An invalid host keeps its text as the action, but all files are dropped.
    QTest::newRow("invalid host") << u"tekstoria://mer ge?file=/a.pdf"_qs << true << u"mer ge"_qs
                                  << QStringList{};
    // Only the exact lowercase scheme is accepted; anything else, including an empty string, gives
    // no request at all.
    QTest::newRow("scheme is case-sensitive")
        << u"Tekstoria://merge?file=/a.pdf"_qs << false << u"-"_qs << QStringList{};
    QTest::newRow("other scheme") << u"https://merge?file=/a.pdf"_qs << false << u"-"_qs << QStringList{};
    QTest::newRow("scheme prefix only")
        << u"tekstoriax://merge?file=/a.pdf"_qs << false << u"-"_qs << QStringList{};
    QTest::newRow("empty") << QString() << false << u"-"_qs << QStringList{};
    QTest::newRow("very long") << u"tekstoria://merge?file=/"_qs + QString(200000, u'a') << true
                               << u"merge"_qs << QStringList{u"/"_qs + QString(200000, u'a')};
}

void TestAppDelegate::parseUrl()
{
    QFETCH(QString, url);
    QFETCH(bool, ours);
    QFETCH(QString, action);
    QFETCH(QStringList, paths);

    const std::optional<OpenRequest> request = AppDelegate::parseUrl(url);
    // has_value is compared first, and the other fields are checked only when a request came back.
    QCOMPARE(request.has_value(), ours);
    if (!request)
        return;
    QCOMPARE(request->action.value_or(u"-"_qs), action);
    QCOMPARE(request->files, urls(paths));
}

void TestAppDelegate::fileUrlsFromItems_data()
{
    QTest::addColumn<QStringList>("items");
    QTest::addColumn<QStringList>("paths");

    QTest::newRow("paths") << QStringList{u"/a/b.pdf"_qs, u"/c d/ą.docx"_qs}
                           << QStringList{u"/a/b.pdf"_qs, u"/c d/ą.docx"_qs};
    // A local file URL is decoded to its path, so %20 becomes a blank and %C4%85 becomes ą.
    QTest::newRow("file URLs decoded")
        << QStringList{u"file:///c%20d/%C4%85.docx"_qs} << QStringList{u"/c d/ą.docx"_qs};
    QTest::newRow("empty and relative skipped")
        << QStringList{QString(), u"b.pdf"_qs, u"/x.pdf"_qs} << QStringList{u"/x.pdf"_qs};
    // A file URL with a host is not local and is skipped.
    QTest::newRow("remote file URL skipped") << QStringList{u"file://server/share/a.pdf"_qs} << QStringList{};
    // When an item does not parse as a file URL it is kept as plain text, and that text is not an
    // absolute path, so it is dropped.
    QTest::newRow("broken file URL taken as path, not absolute")
        << QStringList{u"file://%zz/a.pdf"_qs} << QStringList{};
    // Items are not checked against the file system.
    QTest::newRow("path that does not exist still delivered")
        << QStringList{u"/nie/ma/takiego.pdf"_qs} << QStringList{u"/nie/ma/takiego.pdf"_qs};
}

void TestAppDelegate::fileUrlsFromItems()
{
    QFETCH(QStringList, items);
    QFETCH(QStringList, paths);
    QCOMPARE(AppDelegate::fileUrlsFromItems(items), urls(paths));
}

void TestAppDelegate::requestFile_data()
{
    QTest::addColumn<QByteArray>("content");
    QTest::addColumn<QString>("action"); // "-" for none
    QTest::addColumn<QStringList>("paths");
    QTest::addColumn<bool>("removed");

    QTest::newRow("action then paths")
        << QByteArray("split\n/a/x.pdf") << u"split"_qs << QStringList{u"/a/x.pdf"_qs} << true;
    QTest::newRow("no action line") << QByteArray("/a/x.pdf\n/a/y.pdf") << u"-"_qs
                                    << QStringList{u"/a/x.pdf"_qs, u"/a/y.pdf"_qs} << true;
    QTest::newRow("empty lines and trailing LF")
        << QByteArray("\n\nmerge\n\n/a.pdf\n\n/b.pdf\n") << u"merge"_qs
        << QStringList{u"/a.pdf"_qs, u"/b.pdf"_qs} << true;
    QTest::newRow("action only") << QByteArray("ocr") << u"ocr"_qs << QStringList{} << true;
    // A first line that is not a known action is read as a path; "shred" is relative, so it is
    // dropped and the result has no action.
    QTest::newRow("unknown first line is a path, relative skipped")
        << QByteArray("shred\n/a.pdf") << u"-"_qs << QStringList{u"/a.pdf"_qs} << true;
    // Lines are not trimmed, so inner and trailing blanks stay part of the path.
    QTest::newRow("whole line is the path")
        << QByteArray("/a b/c  d.pdf ") << u"-"_qs << QStringList{u"/a b/c  d.pdf "_qs} << true;
    QTest::newRow("Polish UTF-8") << QByteArray("/tmp/za\xc5\xbc\xc3\xb3\xc5\x82\xc4\x87.pdf") << u"-"_qs
                                  << QStringList{u"/tmp/zażółć.pdf"_qs} << true;
    // The CR stays on the first line, so "compress\r" is no known action and is dropped as a
    // relative path.
    QTest::newRow("CR LF makes the action line no action")
        << QByteArray("compress\r\n/a.pdf") << u"-"_qs << QStringList{u"/a.pdf"_qs} << true;
    // Per these rows, the file is deleted whenever it has any non-empty line and is left in place
    // otherwise.
    QTest::newRow("only empty lines stays") << QByteArray("\n\n\n") << u"-"_qs << QStringList{} << false;
    QTest::newRow("empty file stays") << QByteArray() << u"-"_qs << QStringList{} << false;
}

void TestAppDelegate::requestFile()
{
    QFETCH(QByteArray, content);
    QFETCH(QString, action);
    QFETCH(QStringList, paths);
    QFETCH(bool, removed);

    QVERIFY(TestSupport::writeFile(m_requestFile, content));
    AppDelegate delegate(m_requestFile);
    const OpenRequest request = delegate.readAndDeleteRequestFile();
    QCOMPARE(request.action.value_or(u"-"_qs), action);
    QCOMPARE(request.files, urls(paths));
    QCOMPARE(!QFile::exists(m_requestFile), removed);
}

void TestAppDelegate::requestFileGarbageIsIgnored_data()
{
    QTest::addColumn<QByteArray>("content");

    // The fixed seed makes the 64 KiB of garbage the same on every run.
    QByteArray binary(64 * 1024, Qt::Uninitialized);
    QRandomGenerator generator(7);
    for (char &c : binary)
        c = char(generator.bounded(256));
    QTest::newRow("binary garbage") << binary;
    QTest::newRow("invalid UTF-8") << QByteArray("/a/\xff\xfe.pdf");
    // 10·1024·1024/7 = 1497965 copies of the 7-byte line make 10485755 bytes; a file this big must
    // yield no request even though every line is valid.
    QTest::newRow("10 MB") << QByteArray("/a.pdf\n").repeated(10 * 1024 * 1024 / 7);
}

void TestAppDelegate::requestFileGarbageIsIgnored()
{
    QFETCH(QByteArray, content);
    QVERIFY(TestSupport::writeFile(m_requestFile, content));
    AppDelegate delegate(m_requestFile);
    QElapsedTimer clock;
    clock.start();
    const OpenRequest request = delegate.readAndDeleteRequestFile();
    QVERIFY(request.files.isEmpty());
    QVERIFY(!request.action);
    // The one-second limit shows that large or binary content is rejected without parsing it line
    // by line.
    QVERIFY(clock.elapsed() < 1000);
}

void TestAppDelegate::coldStartByOpenDocumentsDeliversOnce()
{
    AppState state;
    QSignalSpy delivered(&state, &AppState::filesDelivered);
    AppDelegate delegate(m_requestFile);
    QSignalSpy activated(&delegate, &AppDelegate::activationRequested);

    // The second item is a file URL, so the request file holds its decoded path. Lines are joined
    // by LF with no action line and no trailing LF.
    delegate.handleOpenDocuments({u"/dane/a.pdf"_qs, u"file:///dane/b%20c.pdf"_qs});
    QVERIFY(delegate.earlyOpenFiles());
    QCOMPARE(TestSupport::readFile(m_requestFile), QByteArray("/dane/a.pdf\n/dane/b c.pdf"));

    // startupDrain consumes the file and clears earlyOpenFiles. Files without an action are
    // buffered, so delivery is awaited with QTRY. Two PDFs route to merge.
    delegate.startupDrain(&state);
    QVERIFY(!delegate.earlyOpenFiles());
    QVERIFY(!QFile::exists(m_requestFile));
    QTRY_COMPARE(delivered.size(), 1);
    QCOMPARE(state.selectedItem(), SidebarItem::merge);
    QCOMPARE(state.pendingFiles(), urls({u"/dane/a.pdf"_qs, u"/dane/b c.pdf"_qs}));

    // Once the request file is gone, activation delivers nothing and does not emit
    // activationRequested. The wait outlasts bufferDelayMs, so any buffered batch would have shown
    // up.
    delegate.applicationDidBecomeActive();
    QTest::qWait(AppState::bufferDelayMs + 100);
    QCOMPARE(delivered.size(), 1);
    QCOMPARE(activated.size(), 0);
}

void TestAppDelegate::coldStartByUrlGoesThroughRequestFile()
{
    AppState state;
    QSignalSpy delivered(&state, &AppState::filesDelivered);
    AppDelegate delegate(m_requestFile);

    // The https URL is ignored and only the split request is written; the later merge URL is
    // absent from the file. Unlike open-document events, URLs leave earlyOpenFiles false.
    delegate.openUrls({u"https://x?file=/a.pdf"_qs, u"tekstoria://split?file=/a%26b.pdf"_qs,
                       u"tekstoria://merge?file=/c.pdf"_qs});
    QVERIFY(!delegate.earlyOpenFiles());
    QCOMPARE(TestSupport::readFile(m_requestFile), QByteArray("split\n/a&b.pdf"));

    delegate.startupDrain(&state);
    QCOMPARE(delivered.size(), 1); // an action delivers at once
    QCOMPARE(state.selectedItem(), SidebarItem::split);
    QCOMPARE(state.pendingFiles(), urls({u"/a&b.pdf"_qs}));
    QVERIFY(!QFile::exists(m_requestFile));
}

void TestAppDelegate::eventsAfterStartAreRoutedAtOnce()
{
    AppState state;
    QSignalSpy delivered(&state, &AppState::filesDelivered);
    AppDelegate delegate(m_requestFile);
    QSignalSpy activated(&delegate, &AppDelegate::activationRequested);
    // After startupDrain no request file is written; events go straight to the AppState.
    delegate.startupDrain(&state);

    // A URL with an action is delivered synchronously and also emits activationRequested.
    delegate.openUrls({u"tekstoria://protect?file=/x/y.txt"_qs});
    QCOMPARE(delivered.size(), 1);
    QCOMPARE(state.selectedItem(), SidebarItem::protect);
    QCOMPARE(activated.size(), 1);

    // An open-document event emits activationRequested at once, but its files wait for the buffer.
    // One PDF routes to OCR.
    delegate.handleOpenDocuments({u"/x/1.png"_qs});
    QCOMPARE(activated.size(), 2);
    QTRY_COMPARE(delivered.size(), 2);
    QCOMPARE(state.selectedItem(), SidebarItem::ocr);
    QVERIFY(!QFile::exists(m_requestFile));
}

void TestAppDelegate::activationDeliversRequestFile()
{
    AppState state;
    QSignalSpy delivered(&state, &AppState::filesDelivered);
    AppDelegate delegate(m_requestFile);
    QSignalSpy activated(&delegate, &AppDelegate::activationRequested);

    // Before the window exists activation does nothing, not even read the file.
    QVERIFY(TestSupport::writeFile(m_requestFile, "compress\n/a.pdf"));
    delegate.applicationDidBecomeActive();
    QVERIFY(QFile::exists(m_requestFile));

    delegate.startupDrain(&state);
    // startupDrain emits no activationRequested; only the later activation below is counted.
    QCOMPARE(delivered.size(), 1);
    QVERIFY(!QFile::exists(m_requestFile));

    QVERIFY(TestSupport::writeFile(m_requestFile, "pdftoword\n/b.pdf"));
    // After startupDrain, activation reads and deletes the request file and delivers synchronously
    // because the file names an action.
    delegate.applicationDidBecomeActive();
    QCOMPARE(delivered.size(), 2);
    QCOMPARE(state.selectedItem(), SidebarItem::pdfToWord);
    QCOMPARE(activated.size(), 1);
}

void TestAppDelegate::urlWithoutFilesChangesNothing()
{
    AppState state;
    state.setSelectedItem(SidebarItem::split);
    AppDelegate delegate(m_requestFile);
    QSignalSpy activated(&delegate, &AppDelegate::activationRequested);

    // A URL with no file items writes no request file.
    delegate.openUrls({u"tekstoria://merge"_qs});
    QVERIFY(!QFile::exists(m_requestFile));
    delegate.startupDrain(&state);
    // After startup, a URL without files changes nothing, and the ocr URL with a file that follows
    // it leaves the selection at split and emits no activation either.
    delegate.openUrls({u"tekstoria://merge?name=x"_qs, u"tekstoria://ocr?file=/a.png"_qs});
    QTest::qWait(AppState::bufferDelayMs + 100);
    QCOMPARE(state.selectedItem(), SidebarItem::split);
    QCOMPARE(activated.size(), 0);
}

void TestAppDelegate::argumentsSplitIntoEventsAndUrls()
{
    AppState state;
    QSignalSpy delivered(&state, &AppState::filesDelivered);
    AppDelegate delegate(m_requestFile);
    delegate.startupDrain(&state);

    // The plain path and the file URL go the open-document way and are buffered; the tekstoria URL
    // goes the URL way.
    delegate.handleArguments({u"/a.pdf"_qs, u"tekstoria://compress?file=/c.pdf"_qs, u"file:///b.pdf"_qs});
    // The URL's action delivers at once and drops the files still gathering.
    QCOMPARE(delivered.size(), 1);
    QCOMPARE(state.selectedItem(), SidebarItem::compress);
    // After the buffer delay there is still one delivery, so neither file argument, not even the
    // one listed after the URL, makes a later batch.
    QTest::qWait(AppState::bufferDelayMs + 100);
    QCOMPARE(delivered.size(), 1);
    QCOMPARE(state.pendingFiles(), urls({u"/c.pdf"_qs}));
}

// Runs on a QCoreApplication without a GUI; qWait and QTRY spin its event loop so AppState timers
// can fire.
QTEST_GUILESS_MAIN(TestAppDelegate)
#include "tst_appdelegate.moc"
