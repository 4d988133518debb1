#include "splitviewmodel.h"

#include "pdfdocument.h"
#include "testsupport.h"
#include "thumbnailstore.h"

#include <QDir>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

#include <qpdf/QPDF.hh>
#include <qpdf/QPDFPageDocumentHelper.hh>
#include <qpdf/QPDFWriter.hh>

namespace {

QSet<int> pages(std::initializer_list<int> oneBased)
{
    QSet<int> set;
    for (int page : oneBased)
        set.insert(page - 1);
    return set;
}

// A document whose pages all point at one resource dictionary holding every page's image,
// as some producers write them: each page uses one image but carries them all.
bool makeSharedResourcePdf(const QString &path, int pageCount, int imageBytes)
{
    QPDF pdf;
    pdf.emptyPDF();
    QPDFObjectHandle xobjects = QPDFObjectHandle::newDictionary();
    std::string noise(size_t(imageBytes), '\0');
    quint32 state = 12345;
    for (int i = 0; i < pageCount; ++i) {
        for (char &c : noise) {
            state = state * 1103515245u + 12345u;
            c = char(state >> 24);
        }
        QPDFObjectHandle image = QPDFObjectHandle::newStream(&pdf, noise);
        image.replaceDict(QPDFObjectHandle::parse(
            "<< /Type /XObject /Subtype /Image /Width " + std::to_string(imageBytes / 3 / 100) +
            " /Height 100 /ColorSpace /DeviceRGB /BitsPerComponent 8 >>"));
        xobjects.replaceKey("/Im" + std::to_string(i), pdf.makeIndirectObject(image));
    }
    QPDFObjectHandle resources = pdf.makeIndirectObject(QPDFObjectHandle::newDictionary());
    resources.replaceKey("/XObject", xobjects);
    for (int i = 0; i < pageCount; ++i) {
        QPDFObjectHandle page = QPDFObjectHandle::parse("<< /Type /Page /MediaBox [0 0 595 842] >>");
        page.replaceKey("/Resources", resources);
        page.replaceKey("/Contents", QPDFObjectHandle::newStream(&pdf, "q 500 0 0 300 50 400 cm /Im" +
                                                                           std::to_string(i) + " Do Q"));
        QPDFPageDocumentHelper(pdf).addPage(QPDFPageObjectHelper(pdf.makeIndirectObject(page)), false);
    }
    const QByteArray name = QFile::encodeName(path);
    QPDFWriter writer(pdf, name.constData());
    writer.setCompressStreams(false);
    writer.write();
    return true;
}

} // namespace

class TestSplitViewModel : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void parseRange_data();
    void parseRange();
    void loadRefusesNonPdfAndDamaged();
    void thumbnailsArriveInOrder();
    void replacedFileDropsItsThumbnails();
    void extract_data();
    void extract();
    void secondExtractionGetsCounter();
    void customFolderRules();
    void pageNotYieldedFails();
    void rangeReplacesClicks();
    void pagesTakeOnlyTheirResources();

private:
    QString fixture(const QString &name) const { return m_dir.filePath(name); }
    QTemporaryDir m_dir;
};

void TestSplitViewModel::initTestCase()
{
    QVERIFY(TestSupport::makePdf(fixture(u"umowa.pdf"_qs), u"U"_qs, 10));
    QVERIFY(TestSupport::makePdf(fixture(u"krotki.pdf"_qs), u"K"_qs, 3));
    QVERIFY(TestSupport::writeFile(fixture(u"zly.pdf"_qs), "%PDF-1.7\ngarbage"));
    QVERIFY(TestSupport::writeFile(fixture(u"notatka.txt"_qs), "tekst"));
}

void TestSplitViewModel::parseRange_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QSet<int>>("expected");

    QTest::newRow("pages and a range past the end") << u"1-5, 8, 12"_qs << pages({1, 2, 3, 4, 5, 8});
    QTest::newRow("range clipped at the end") << u"8-20"_qs << pages({8, 9, 10});
    QTest::newRow("range from zero") << u"0-3"_qs << pages({1, 2, 3});
    QTest::newRow("reversed range") << u"5-3"_qs << QSet<int>();
    QTest::newRow("three bounds") << u"1-2-3"_qs << QSet<int>();
    QTest::newRow("leading minus") << u"-4"_qs << QSet<int>();
    QTest::newRow("letters") << u"abc"_qs << QSet<int>();
    QTest::newRow("empty") << QString() << QSet<int>();
    QTest::newRow("blanks and tabs") << u" \t2 ,\t 4 , 6 - 7 "_qs << pages({2, 4, 6, 7});
    QTest::newRow("plus sign") << u"+3, +5-+6"_qs << pages({3, 5, 6});
    QTest::newRow("3a") << u"3a"_qs << QSet<int>();
    QTest::newRow("2.5") << u"2.5"_qs << QSet<int>();
    QTest::newRow("inner blank") << u"1 2"_qs << QSet<int>();
    QTest::newRow("line break is not trimmed") << u"3\n"_qs << QSet<int>();
    QTest::newRow("past 2^63") << u"9223372036854775808"_qs << QSet<int>();
    QTest::newRow("2^63 - 1 is a number, past the end") << u"9223372036854775807"_qs << QSet<int>();
    QTest::newRow("range to past 2^63 has one bound") << u"1-9223372036854775808"_qs << QSet<int>();
    QTest::newRow("range to 2^63 - 1") << u"9-9223372036854775807"_qs << pages({9, 10});
    QTest::newRow("page zero") << u"0"_qs << QSet<int>();
    QTest::newRow("empty parts") << u"1,,2,"_qs << pages({1, 2});
    QTest::newRow("long text of commas") << QString(200000, u',') << QSet<int>();
    QTest::newRow("duplicates") << u"2, 2, 1-3"_qs << pages({1, 2, 3});
}

void TestSplitViewModel::parseRange()
{
    QFETCH(QString, text);
    QFETCH(QSet<int>, expected);
    QCOMPARE(SplitViewModel::parseRange(text, 10), expected);
    QCOMPARE(SplitViewModel::parseRange(text, 0), QSet<int>());
}

void TestSplitViewModel::loadRefusesNonPdfAndDamaged()
{
    SplitViewModel model;
    model.loadFile(QUrl::fromLocalFile(fixture(u"krotki.pdf"_qs)));
    model.togglePage(1);
    QSignalSpy changed(&model, &SplitViewModel::documentChanged);
    for (const QString &name : {u"notatka.txt"_qs, u"zly.pdf"_qs, u"brak.pdf"_qs})
        model.loadFile(QUrl::fromLocalFile(fixture(name)));
    QCOMPARE(changed.size(), 0);
    QCOMPARE(model.file(), QUrl::fromLocalFile(fixture(u"krotki.pdf"_qs)));
    QCOMPARE(model.pageCount(), 3);
    QCOMPARE(model.selectedPages(), QList<int>{1});
}

void TestSplitViewModel::thumbnailsArriveInOrder()
{
    SplitViewModel model;
    QElapsedTimer clock;
    clock.start();
    model.loadFile(QUrl::fromLocalFile(fixture(u"umowa.pdf"_qs)));
    QVERIFY(model.hasDocument());
    QCOMPARE(model.pageCount(), 10);
    QCOMPARE(model.pages()->rowCount(), 10);
    QList<int> order;
    connect(model.pages(), &QAbstractItemModel::dataChanged, this,
            [&](const QModelIndex &from, const QModelIndex &, const QList<int> &roles) {
                if (roles.contains(SplitPagesModel::thumbnailRole))
                    order.append(from.row());
            });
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
    QTRY_COMPARE(model.thumbnailCount(), 3);
    QTest::qWait(300);
    QCOMPARE(model.thumbnailCount(), 3);
    QCOMPARE(model.pages()->rowCount(), 3);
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
                              << u"Wyodrębniono 1 stron → umowa_strona_3.pdf"_qs;
    QTest::newRow("clicked 2 then 1")
        << QList<int>{2, 1} << false << QStringList{u"umowa_strony_1-2.pdf"_qs}
        << QList<QStringList>{{u"U-1"_qs, u"U-2"_qs}} << u"Wyodrębniono 2 stron → umowa_strony_1-2.pdf"_qs;
    QTest::newRow("gaps do not show in the name")
        << QList<int>{7, 3, 4} << false << QStringList{u"umowa_strony_3-7.pdf"_qs}
        << QList<QStringList>{{u"U-3"_qs, u"U-4"_qs, u"U-7"_qs}}
        << u"Wyodrębniono 3 stron → umowa_strony_3-7.pdf"_qs;
    QTest::newRow("separate files") << QList<int>{7, 3, 4} << true
                                    << QStringList{u"umowa_strona_3.pdf"_qs, u"umowa_strona_4.pdf"_qs,
                                                   u"umowa_strona_7.pdf"_qs}
                                    << QList<QStringList>{{u"U-3"_qs}, {u"U-4"_qs}, {u"U-7"_qs}}
                                    << u"Wyodrębniono 3 stron jako osobne pliki"_qs;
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
    QVERIFY(model.isProcessing());
    QVERIFY(finished.wait(20000));
    QCOMPARE(model.resultMessage(), message);
    QVERIFY(!model.resultIsError());
    QList<QUrl> expected;
    for (const QString &name : outputs)
        expected.append(QUrl::fromLocalFile(dir.filePath(name)));
    QCOMPARE(model.lastOutputURLs(), expected);
    for (qsizetype i = 0; i < outputs.size(); ++i) {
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
    model.selectRange(u"1-2"_qs);
    QSignalSpy finished(&model, &SplitViewModel::finished);
    model.extract();
    QVERIFY(finished.wait(20000));
    model.extract();
    QVERIFY(finished.wait(20000));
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
    QVERIFY(finished.wait(20000));
    QCOMPARE(model.lastOutputURLs().first(), QUrl::fromLocalFile(dir.filePath(u"krotki_strona_1.pdf"_qs)));

    model.setProperty("outputDir", QUrl::fromLocalFile(dir.filePath(u"wyniki"_qs)));
    model.extract();
    QVERIFY(finished.wait(20000));
    QCOMPARE(model.lastOutputURLs().first(),
             QUrl::fromLocalFile(dir.filePath(u"wyniki/krotki_strona_1.pdf"_qs)));

    model.setProperty("useCustomOutputDir", false); // the chosen folder is kept but not used
    model.extract();
    QVERIFY(finished.wait(20000));
    QCOMPARE(model.lastOutputURLs().first(),
             QUrl::fromLocalFile(dir.filePath(u"krotki_strona_1 (2).pdf"_qs)));
}

void TestSplitViewModel::pageNotYieldedFails()
{
    QTemporaryDir dir;
    bool isError = false;
    const auto separate =
        SplitViewModel::extractPages(fixture(u"krotki.pdf"_qs), {1, 5}, true, dir.path(), u"k"_qs);
    QCOMPARE(separate.size(), 2);
    QVERIFY(separate[0].success && !separate[1].success);
    QCOMPARE(SplitViewModel::resultText(separate, true, 2, &isError), u"Wyodrębnianie nie powiodło się"_qs);
    QVERIFY(isError);
    // One file with no page the document yields is a failure, not an empty PDF.
    const auto none =
        SplitViewModel::extractPages(fixture(u"krotki.pdf"_qs), {7}, false, dir.path(), u"k"_qs);
    QCOMPARE(none.size(), 1);
    QVERIFY(!none[0].success);
    QVERIFY(!QFile::exists(dir.filePath(u"k_strona_8.pdf"_qs)));
    // A folder that is not there.
    const auto missing = SplitViewModel::extractPages(fixture(u"krotki.pdf"_qs), {0}, false,
                                                      dir.filePath(u"brak"_qs), u"k"_qs);
    QVERIFY(!missing[0].success);
}

void TestSplitViewModel::rangeReplacesClicks()
{
    SplitViewModel model;
    model.loadFile(QUrl::fromLocalFile(fixture(u"umowa.pdf"_qs)));
    model.togglePage(0);
    model.togglePage(9);
    model.selectRange(u"3-4"_qs);
    QCOMPARE(model.selectedPages(), (QList<int>{2, 3}));
    model.togglePage(2);
    QCOMPARE(model.selectedPages(), QList<int>{3});
    model.selectAll();
    QCOMPARE(model.selectedPages().size(), 10);
    QVERIFY(model.pages()->data(model.pages()->index(5), SplitPagesModel::selectedRole).toBool());
    model.deselectAll();
    QVERIFY(!model.canProcess());
}

void TestSplitViewModel::pagesTakeOnlyTheirResources()
{
    QTemporaryDir dir;
    const QString big = dir.filePath(u"duzy.pdf"_qs);
    QVERIFY(makeSharedResourcePdf(big, 100, 500 * 1024));
    const qint64 bigSize = QFileInfo(big).size();
    QVERIFY(bigSize > 50'000'000);

    const auto records = SplitViewModel::extractPages(big, {10, 60}, false, dir.path(), u"duzy"_qs);
    QVERIFY(records.first().success);
    const qint64 partSize = QFileInfo(*records.first().output).size();
    qInfo("100 pages: %lld bytes; 2 pages taken: %lld bytes", bigSize, partSize);
    QVERIFY2(partSize < 1'200'000, qPrintable(QString::number(partSize)));
    QVERIFY(TestSupport::qpdfCheck(*records.first().output));
    const auto back = PdfDocument::open(*records.first().output);
    QCOMPARE(back->pageCount(), 2);
}

QTEST_MAIN(TestSplitViewModel)
#include "tst_splitviewmodel.moc"
