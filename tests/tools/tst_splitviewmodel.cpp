/*
 * Tests the split screen's model. It loads one PDF, lists its pages with thumbnails that arrive
 * later, keeps a page selection made by clicks or by range text, and extracts the chosen pages
 * into one PDF or one file per page. A refused load leaves the shown document and its selection as
 * they were and reports why; a load made while a result is showing starts afresh. Fixtures,
 * including a qpdf-encrypted copy and a FIFO, are made once in m_dir. Extraction tests copy the
 * source into a folder of their own so output names start from nothing.
 */
#include "splitviewmodel.h"

#include "testsupport.h"
#include "thumbnailstore.h"

#include <QDir>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

#include <sys/stat.h>

class TestSplitViewModel : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void loadRefusesNonPdfAndDamaged();
    void openFailuresAreShown_data();
    void openFailuresAreShown();
    void thumbnailsArriveInOrder();
    void replacedFileDropsItsThumbnails();
    void extract_data();
    void extract();
    void secondExtractionGetsCounter();
    void customFolderRules();
    void rangeReplacesClicks();

private:
    QString fixture(const QString &name) const { return m_dir.filePath(name); }
    QTemporaryDir m_dir;
};

void TestSplitViewModel::initTestCase()
{
    // Ten pages. extract_data expects page n of this file to read "U-n".
    QVERIFY(TestSupport::makePdf(fixture(u"umowa.pdf"_qs), u"U"_qs, 10));
    QVERIFY(TestSupport::makePdf(fixture(u"krotki.pdf"_qs), u"K"_qs, 3));
    // Begins like a PDF but the rest is junk, so it is refused as damaged.
    QVERIFY(TestSupport::writeFile(fixture(u"zly.pdf"_qs), "%PDF-1.7\ngarbage"));
    QVERIFY(TestSupport::writeFile(fixture(u"notatka.txt"_qs), "tekst"));
    // A zero-length file, reported as empty rather than as damaged.
    QVERIFY(TestSupport::writeFile(fixture(u"pusty.pdf"_qs), QByteArray()));
    // qpdf writes a 256-bit encrypted copy of krotki.pdf with "tajne" as both the user and the
    // owner password.
    QCOMPARE(TestSupport::run(u"qpdf"_qs, {u"--encrypt"_qs, u"tajne"_qs, u"tajne"_qs, u"256"_qs, u"--"_qs,
                                           fixture(u"krotki.pdf"_qs), fixture(u"haslo.pdf"_qs)}),
             0);
    // A named pipe with a .pdf name. Opening it for reading would block until something writes to
    // it.
    QCOMPARE(::mkfifo(QFile::encodeName(fixture(u"kolejka.pdf"_qs)).constData(), 0600), 0);
}

void TestSplitViewModel::loadRefusesNonPdfAndDamaged()
{
    SplitViewModel model;
    model.loadFile(QUrl::fromLocalFile(fixture(u"krotki.pdf"_qs)));
    // Selects index 1 so the test can check that refused loads leave the selection alone.
    model.togglePage(1);
    QSignalSpy changed(&model, &SplitViewModel::documentChanged);
    for (const QString &name : {u"notatka.txt"_qs, u"zly.pdf"_qs, u"brak.pdf"_qs})
        model.loadFile(QUrl::fromLocalFile(fixture(name)));
    // None of the three refused files emits documentChanged.
    QCOMPARE(changed.size(), 0);
    QCOMPARE(model.file(), QUrl::fromLocalFile(fixture(u"krotki.pdf"_qs)));
    QCOMPARE(model.pageCount(), 3);
    QCOMPARE(model.selectedPages(), QList<int>{1});
}

void TestSplitViewModel::openFailuresAreShown_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("reason");
    QTest::newRow("password") << u"haslo.pdf"_qs << u"Plik jest chroniony hasłem"_qs;
    QTest::newRow("empty") << u"pusty.pdf"_qs << u"Plik jest pusty"_qs;
    QTest::newRow("damaged") << u"zly.pdf"_qs << u"Plik jest uszkodzony lub nie jest plikiem PDF"_qs;
    QTest::newRow("missing") << u"brak.pdf"_qs << u"Plik nie istnieje"_qs;
    QTest::newRow("FIFO") << u"kolejka.pdf"_qs << u"To nie jest zwykły plik"_qs;
}

void TestSplitViewModel::openFailuresAreShown()
{
    QFETCH(QString, name);
    QFETCH(QString, reason);
    SplitViewModel model;
    model.loadFile(QUrl::fromLocalFile(fixture(u"krotki.pdf"_qs)));
    // togglePage takes a 0-based index, so 2 is the third page.
    model.togglePage(2);
    // A FIFO would keep a reader waiting for good: it must be refused without being opened.
    model.loadFile(QUrl::fromLocalFile(fixture(name)));
    QVERIFY(model.resultIsError());
    // The message is "Nie można otworzyć: ", the bare file name, " — " and the reason.
    QCOMPARE(model.resultMessage(), QString(u"Nie można otworzyć: " + name + u" — " + reason));
    // The document shown before stays, with its selection.
    QCOMPARE(model.file(), QUrl::fromLocalFile(fixture(u"krotki.pdf"_qs)));
    QCOMPARE(model.selectedPages(), QList<int>{2});
    model.dismissResult();
    QVERIFY(!model.hasResult());
    QVERIFY(model.hasDocument());
    // After the error is dismissed the old document is still usable: its selection survives, so
    // extraction is allowed.
    QVERIFY(model.canProcess());
    // A good file after a refused one replaces the document and clears the message.
    model.loadFile(QUrl::fromLocalFile(fixture(name)));
    model.loadFile(QUrl::fromLocalFile(fixture(u"umowa.pdf"_qs)));
    QVERIFY(!model.hasResult());
    QCOMPARE(model.pageCount(), 10);
}

void TestSplitViewModel::thumbnailsArriveInOrder()
{
    SplitViewModel model;
    QElapsedTimer clock;
    clock.start();
    model.loadFile(QUrl::fromLocalFile(fixture(u"umowa.pdf"_qs)));
    QVERIFY(model.hasDocument());
    QCOMPARE(model.pageCount(), 10);
    // Rows exist at once for every page; thumbnails fill in later through dataChanged.
    QCOMPARE(model.pages()->rowCount(), 10);
    QList<int> order;
    connect(model.pages(), &QAbstractItemModel::dataChanged, this,
            [&](const QModelIndex &from, const QModelIndex &, const QList<int> &roles) {
                // Only changes that carry thumbnailRole are recorded, so updates to other roles do
                // not enter the order.
                if (roles.contains(SplitPagesModel::thumbnailRole))
                    order.append(from.row());
            });
    // The rows of the thumbnail changes must come in page order, 0 to 9.
    QTRY_COMPARE(model.thumbnailCount(), 10);
    QCOMPARE(order, (QList<int>{0, 1, 2, 3, 4, 5, 6, 7, 8, 9}));
    const QString source =
        model.pages()->data(model.pages()->index(3), SplitPagesModel::thumbnailRole).toString();
    const QImage image = ThumbnailStore::image(source.mid(QStringLiteral("image://thumbnail/").size()));
    QVERIFY(!image.isNull());
    QVERIFY(image.width() <= 151 && image.height() <= 201);
    // A4 placeholder shape before and after.
    QCOMPARE(model.pages()->data(model.pages()->index(3), SplitPagesModel::aspectRatioRole).toDouble(),
             595.0 / 842);
}

void TestSplitViewModel::replacedFileDropsItsThumbnails()
{
    SplitViewModel model;
    model.loadFile(QUrl::fromLocalFile(fixture(u"umowa.pdf"_qs)));
    model.loadFile(QUrl::fromLocalFile(fixture(u"krotki.pdf"_qs)));
    // Only krotki.pdf's three thumbnails count.
    QTRY_COMPARE(model.thumbnailCount(), 3);
    // After a further wait the count is still 3, so none of umowa.pdf's ten arrived late.
    QTest::qWait(300);
    QCOMPARE(model.thumbnailCount(), 3);
    QCOMPARE(model.pages()->rowCount(), 3);
    // clear() removes both the rows and the thumbnails.
    model.clear();
    QTest::qWait(100);
    QCOMPARE(model.thumbnailCount(), 0);
    QCOMPARE(model.pages()->rowCount(), 0);
}

void TestSplitViewModel::extract_data()
{
    QTest::addColumn<QList<int>>("clicks"); // 1-based, in click order
    QTest::addColumn<bool>("separate");
    QTest::addColumn<QStringList>("outputs");
    QTest::addColumn<QList<QStringList>>("contents");
    QTest::addColumn<QString>("message");

    QTest::newRow("one page") << QList<int>{3} << false << QStringList{u"umowa_strona_3.pdf"_qs}
                              << QList<QStringList>{{u"U-3"_qs}}
                              << u"Wyodrębniono 1 stronę → umowa_strona_3.pdf"_qs;
    // Clicked 2 then 1, the output still holds page 1 before page 2.
    QTest::newRow("clicked 2 then 1")
        << QList<int>{2, 1} << false << QStringList{u"umowa_strony_1-2.pdf"_qs}
        << QList<QStringList>{{u"U-1"_qs, u"U-2"_qs}} << u"Wyodrębniono 2 strony → umowa_strony_1-2.pdf"_qs;
    // Clicks 7, 3, 4: the name shows the lowest and highest page, 3-7, and pages are written in
    // page order, not click order.
    QTest::newRow("gaps do not show in the name")
        << QList<int>{7, 3, 4} << false << QStringList{u"umowa_strony_3-7.pdf"_qs}
        << QList<QStringList>{{u"U-3"_qs, u"U-4"_qs, u"U-7"_qs}}
        << u"Wyodrębniono 3 strony → umowa_strony_3-7.pdf"_qs;
    // Separate files also come in page order, each named after its own page.
    QTest::newRow("separate files") << QList<int>{7, 3, 4} << true
                                    << QStringList{u"umowa_strona_3.pdf"_qs, u"umowa_strona_4.pdf"_qs,
                                                   u"umowa_strona_7.pdf"_qs}
                                    << QList<QStringList>{{u"U-3"_qs}, {u"U-4"_qs}, {u"U-7"_qs}}
                                    << u"Wyodrębniono 3 strony jako osobne pliki"_qs;
}

void TestSplitViewModel::extract()
{
    QFETCH(QList<int>, clicks);
    QFETCH(bool, separate);
    QFETCH(QStringList, outputs);
    QFETCH(QList<QStringList>, contents);
    QFETCH(QString, message);

    QTemporaryDir dir;
    QVERIFY(QFile::copy(fixture(u"umowa.pdf"_qs), dir.filePath(u"umowa.pdf"_qs)));
    SplitViewModel model;
    model.loadFile(QUrl::fromLocalFile(dir.filePath(u"umowa.pdf"_qs)));
    for (int page : clicks)
        model.togglePage(page - 1);
    model.setProperty("extractAsSeparateFiles", separate);
    QVERIFY(model.canProcess());
    QSignalSpy finished(&model, &SplitViewModel::finished);
    model.extract();
    // extract() returns with processing already on; the work ends later with finished.
    QVERIFY(model.isProcessing());
    QVERIFY(finished.wait(120000));
    QCOMPARE(model.resultMessage(), message);
    QVERIFY(!model.resultIsError());
    QList<QUrl> expected;
    for (const QString &name : outputs)
        expected.append(QUrl::fromLocalFile(dir.filePath(name)));
    QCOMPARE(model.lastOutputURLs(), expected);
    for (qsizetype i = 0; i < outputs.size(); ++i) {
        // Each output's page texts must match the row, and the file must pass
        // TestSupport::qpdfCheck.
        QCOMPARE(TestSupport::pdfPageTexts(dir.filePath(outputs[i])), contents[i]);
        QVERIFY(TestSupport::qpdfCheck(dir.filePath(outputs[i])));
    }
}

void TestSplitViewModel::secondExtractionGetsCounter()
{
    QTemporaryDir dir;
    QVERIFY(QFile::copy(fixture(u"umowa.pdf"_qs), dir.filePath(u"umowa.pdf"_qs)));
    SplitViewModel model;
    model.loadFile(QUrl::fromLocalFile(dir.filePath(u"umowa.pdf"_qs)));
    // Range text is 1-based: "1-2" selects the first two pages.
    model.selectRange(u"1-2"_qs);
    QSignalSpy finished(&model, &SplitViewModel::finished);
    model.extract();
    QVERIFY(finished.wait(120000));
    // The same selection a second time keeps the first file and names the new one with " (2)".
    model.extract();
    QVERIFY(finished.wait(120000));
    QCOMPARE(model.lastOutputURLs(),
             QList<QUrl>{QUrl::fromLocalFile(dir.filePath(u"umowa_strony_1-2 (2).pdf"_qs))});
    QVERIFY(QFile::exists(dir.filePath(u"umowa_strony_1-2.pdf"_qs)));

    // A showing result: the next load starts afresh, even when the file is refused.
    model.loadFile(QUrl::fromLocalFile(fixture(u"notatka.txt"_qs)));
    QVERIFY(!model.hasDocument());
    QVERIFY(!model.hasResult());
}

void TestSplitViewModel::customFolderRules()
{
    QTemporaryDir dir;
    QVERIFY(QFile::copy(fixture(u"krotki.pdf"_qs), dir.filePath(u"krotki.pdf"_qs)));
    QVERIFY(QDir(dir.path()).mkdir(u"wyniki"_qs));
    SplitViewModel model;
    model.loadFile(QUrl::fromLocalFile(dir.filePath(u"krotki.pdf"_qs)));
    model.togglePage(0);
    QSignalSpy finished(&model, &SplitViewModel::finished);

    model.setProperty("useCustomOutputDir", true); // no folder chosen: the input's folder
    model.extract();
    QVERIFY(finished.wait(120000));
    QCOMPARE(model.lastOutputURLs().first(), QUrl::fromLocalFile(dir.filePath(u"krotki_strona_1.pdf"_qs)));

    // Now a folder is set while the switch is on, so the output goes into wyniki.
    model.setProperty("outputDir", QUrl::fromLocalFile(dir.filePath(u"wyniki"_qs)));
    model.extract();
    QVERIFY(finished.wait(120000));
    QCOMPARE(model.lastOutputURLs().first(),
             QUrl::fromLocalFile(dir.filePath(u"wyniki/krotki_strona_1.pdf"_qs)));

    model.setProperty("useCustomOutputDir", false); // the chosen folder is kept but not used
    model.extract();
    QVERIFY(finished.wait(120000));
    // Back in the input's folder, where the first run's krotki_strona_1.pdf still is, hence "
    // (2)".
    QCOMPARE(model.lastOutputURLs().first(),
             QUrl::fromLocalFile(dir.filePath(u"krotki_strona_1 (2).pdf"_qs)));
}

void TestSplitViewModel::rangeReplacesClicks()
{
    SplitViewModel model;
    model.loadFile(QUrl::fromLocalFile(fixture(u"umowa.pdf"_qs)));
    model.togglePage(0);
    model.togglePage(9);
    // The range replaces the clicked indexes 0 and 9 instead of adding to them, leaving 2 and 3.
    model.selectRange(u"3-4"_qs);
    QCOMPARE(model.selectedPages(), (QList<int>{2, 3}));
    // Clicking a selected page removes it from the selection.
    model.togglePage(2);
    QCOMPARE(model.selectedPages(), QList<int>{3});
    model.selectAll();
    QCOMPARE(model.selectedPages().size(), 10);
    QVERIFY(model.pages()->data(model.pages()->index(5), SplitPagesModel::selectedRole).toBool());
    model.deselectAll();
    QVERIFY(!model.canProcess());

    // A range that names no page keeps what was chosen and says why; a good one clears the hint.
    model.selectRange(u"2, 5"_qs);
    // Letters, a range beyond the tenth page and an empty string all name no page.
    for (const QString &slip : {u"abc"_qs, u"11-20"_qs, u""_qs}) {
        model.selectRange(slip);
        QCOMPARE(model.selectedPages(), (QList<int>{1, 4}));
        QCOMPARE(model.rangeHint(),
                 u"Zakres nie wskazuje żadnej strony (dokument ma 10 stron), np. 1-5, 8, 12"_qs);
    }
    // A valid range replaces the selection and empties the hint.
    model.selectRange(u"7"_qs);
    QCOMPARE(model.selectedPages(), QList<int>{6});
    QVERIFY(model.rangeHint().isEmpty());
}

QTEST_MAIN(TestSplitViewModel)
#include "tst_splitviewmodel.moc"
