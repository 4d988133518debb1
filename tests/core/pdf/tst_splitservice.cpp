/*
 * Checks SplitService. parseRange turns page-range text into a set of zero-based page indices
 * clipped to the page count. extractPages writes the chosen pages as separate files or as one file
 * and reports each output through a record. Fixtures come from TestSupport, plus one built
 * directly with qpdf in which every page shares a resource dictionary holding all pages' images,
 * so a size limit on an extracted file shows whether unused resources were dropped. Outputs are
 * checked with qpdf, PdfDocument and their header line.
 */
#include "splitservice.h"

#include "pdfdocument.h"
#include "testsupport.h"

#include <QDir>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

#include <qpdf/QPDF.hh>
#include <qpdf/QPDFPageDocumentHelper.hh>
#include <qpdf/QPDFWriter.hh>

namespace {

// Turns one-based page numbers into the zero-based set that parseRange returns, so the rows read
// as a user would type them.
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
    // Each image gets imageBytes bytes from a linear congruential generator whose state carries
    // over between images, so no two images are the same.
    std::string noise(size_t(imageBytes), '\0');
    quint32 state = 12345;
    for (int i = 0; i < pageCount; ++i) {
        for (char &c : noise) {
            state = state * 1103515245u + 12345u;
            c = char(state >> 24);
        }
        QPDFObjectHandle image = QPDFObjectHandle::newStream(&pdf, noise);
        // Width is imageBytes / 3 / 100 with 100 rows of RGB: for 500 * 1024 bytes that is 1706
        // pixels, needing 511800 of the 512000 bytes.
        image.replaceDict(QPDFObjectHandle::parse(
            "<< /Type /XObject /Subtype /Image /Width " + std::to_string(imageBytes / 3 / 100) +
            " /Height 100 /ColorSpace /DeviceRGB /BitsPerComponent 8 >>"));
        xobjects.replaceKey("/Im" + std::to_string(i), pdf.makeIndirectObject(image));
    }
    // One indirect dictionary shared by every page, so each page refers to all the images although
    // its content draws only its own.
    QPDFObjectHandle resources = pdf.makeIndirectObject(QPDFObjectHandle::newDictionary());
    resources.replaceKey("/XObject", xobjects);
    for (int i = 0; i < pageCount; ++i) {
        QPDFObjectHandle page = QPDFObjectHandle::parse("<< /Type /Page /MediaBox [0 0 595 842] >>");
        page.replaceKey("/Resources", resources);
        // Draws image i scaled to 500 by 300 points at (50, 400).
        page.replaceKey("/Contents", QPDFObjectHandle::newStream(&pdf, "q 500 0 0 300 50 400 cm /Im" +
                                                                           std::to_string(i) + " Do Q"));
        QPDFPageDocumentHelper(pdf).addPage(QPDFPageObjectHelper(pdf.makeIndirectObject(page)), false);
    }
    const QByteArray name = QFile::encodeName(path);
    QPDFWriter writer(pdf, name.constData());
    // Streams stay uncompressed, so the file size follows the image bytes: 100 images of 512000
    // bytes come to over 51 million.
    writer.setCompressStreams(false);
    writer.write();
    return true;
}

} // namespace

class TestSplitService : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void parseRange_data();
    void parseRange();
    void pageNotYieldedFails();
    void pagesTakeOnlyTheirResources();
    void outputsKeepTheSourceVersion();

private:
    QString fixture(const QString &name) const { return m_dir.filePath(name); }
    QTemporaryDir m_dir;
};

void TestSplitService::initTestCase()
{
    QVERIFY(TestSupport::makePdf(fixture(u"umowa.pdf"_qs), u"U"_qs, 10));
    QVERIFY(TestSupport::makePdf(fixture(u"krotki.pdf"_qs), u"K"_qs, 3));
}

void TestSplitService::parseRange_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QSet<int>>("expected");

    // 12 is past the ten pages and is dropped; the rest stay.
    QTest::newRow("pages and a range past the end") << u"1-5, 8, 12"_qs << pages({1, 2, 3, 4, 5, 8});
    QTest::newRow("range clipped at the end") << u"8-20"_qs << pages({8, 9, 10});
    // A range may start at zero, but page zero on its own yields nothing.
    QTest::newRow("range from zero") << u"0-3"_qs << pages({1, 2, 3});
    QTest::newRow("reversed range") << u"5-3"_qs << QSet<int>();
    // Malformed text, such as three bounds, a leading minus or letters, gives an empty set.
    QTest::newRow("three bounds") << u"1-2-3"_qs << QSet<int>();
    QTest::newRow("leading minus") << u"-4"_qs << QSet<int>();
    QTest::newRow("letters") << u"abc"_qs << QSet<int>();
    QTest::newRow("empty") << QString() << QSet<int>();
    // Spaces and tabs around numbers and dashes are ignored, but a line break and a blank between
    // digits are not.
    QTest::newRow("blanks and tabs") << u" \t2 ,\t 4 , 6 - 7 "_qs << pages({2, 4, 6, 7});
    QTest::newRow("plus sign") << u"+3, +5-+6"_qs << pages({3, 5, 6});
    QTest::newRow("3a") << u"3a"_qs << QSet<int>();
    QTest::newRow("2.5") << u"2.5"_qs << QSet<int>();
    QTest::newRow("inner blank") << u"1 2"_qs << QSet<int>();
    QTest::newRow("line break is not trimmed") << u"3\n"_qs << QSet<int>();
    // 2^63 does not fit and is rejected; 2^63 - 1 parses but lies past the end, and as an upper
    // bound it clips to the last page.
    QTest::newRow("past 2^63") << u"9223372036854775808"_qs << QSet<int>();
    QTest::newRow("2^63 - 1 is a number, past the end") << u"9223372036854775807"_qs << QSet<int>();
    QTest::newRow("range to past 2^63 has one bound") << u"1-9223372036854775808"_qs << QSet<int>();
    QTest::newRow("range to 2^63 - 1") << u"9-9223372036854775807"_qs << pages({9, 10});
    QTest::newRow("page zero") << u"0"_qs << QSet<int>();
    // Empty parts between commas are skipped, yet 200000 commas with nothing else give an empty
    // set.
    QTest::newRow("empty parts") << u"1,,2,"_qs << pages({1, 2});
    QTest::newRow("long text of commas") << QString(200000, u',') << QSet<int>();
    // Duplicates collapse because the result is a set.
    QTest::newRow("duplicates") << u"2, 2, 1-3"_qs << pages({1, 2, 3});
}

void TestSplitService::parseRange()
{
    QFETCH(QString, text);
    QFETCH(QSet<int>, expected);
    QCOMPARE(SplitService::parseRange(text, 10), expected);
    // With no pages, every input gives an empty set.
    QCOMPARE(SplitService::parseRange(text, 0), QSet<int>());
}

void TestSplitService::pageNotYieldedFails()
{
    QTemporaryDir dir;
    bool isError = false;
    // Indices 1 and 5 of a three-page file as separate files: one record each, with the second
    // failing, and the summary for two requested pages is the failure text.
    const auto separate =
        SplitService::extractPages(fixture(u"krotki.pdf"_qs), {1, 5}, true, dir.path(), u"k"_qs);
    QCOMPARE(separate.size(), 2);
    QVERIFY(separate[0].success && !separate[1].success);
    QCOMPARE(SplitService::resultText(separate, true, 2, &isError), u"Wyodrębnianie nie powiodło się"_qs);
    QVERIFY(isError);
    // One file with no page the document yields is a failure, not an empty PDF.
    const auto none = SplitService::extractPages(fixture(u"krotki.pdf"_qs), {7}, false, dir.path(), u"k"_qs);
    QCOMPARE(none.size(), 1);
    QVERIFY(!none[0].success);
    // Index 7 would be page 8; no file for it may be left behind.
    QVERIFY(!QFile::exists(dir.filePath(u"k_strona_8.pdf"_qs)));
    // A folder that is not there.
    const auto missing =
        SplitService::extractPages(fixture(u"krotki.pdf"_qs), {0}, false, dir.filePath(u"brak"_qs), u"k"_qs);
    // An output folder that does not exist also fails the record.
    QVERIFY(!missing[0].success);
}

void TestSplitService::pagesTakeOnlyTheirResources()
{
    QTemporaryDir dir;
    const QString big = dir.filePath(u"duzy.pdf"_qs);
    // 100 pages with 512000 bytes of image each, so the source is over 50 MB.
    QVERIFY(makeSharedResourcePdf(big, 100, 500 * 1024));
    const qint64 bigSize = QFileInfo(big).size();
    QVERIFY(bigSize > 50'000'000);

    // Takes indices 10 and 60 into one file.
    const auto records = SplitService::extractPages(big, {10, 60}, false, dir.path(), u"duzy"_qs);
    QVERIFY(records.first().success);
    const qint64 partSize = QFileInfo(*records.first().output).size();
    qInfo("100 pages: %lld bytes; 2 pages taken: %lld bytes", bigSize, partSize);
    // Two images come to about 1 MB, so staying under 1.2 MB means the other 98 images stayed out.
    QVERIFY2(partSize < 1'200'000, qPrintable(QString::number(partSize)));
    QVERIFY(TestSupport::qpdfCheck(*records.first().output));
    const auto back = PdfDocument::open(*records.first().output);
    // The part must still pass qpdf's check and open with exactly two pages.
    QCOMPARE(back->pageCount(), 2);
}

void TestSplitService::outputsKeepTheSourceVersion()
{
    // What the pages use may need the source's version: the outputs declare it too.
    QTemporaryDir dir;
    const QString source = dir.filePath(u"nowy.pdf"_qs);
    // Rewrites the three-page fixture with a forced 1.7 version header.
    QCOMPARE(TestSupport::run(u"qpdf"_qs, {u"--force-version=1.7"_qs, fixture(u"krotki.pdf"_qs), source}), 0);
    for (const bool separate : {true, false}) {
        const auto records = SplitService::extractPages(source, {0, 2}, separate, dir.path(), u"n"_qs);
        // Separate mode gives one record per page; single mode gives one record for both pages.
        QCOMPARE(records.size(), separate ? 2 : 1);
        for (const auto &record : records) {
            QVERIFY(record.success);
            // Each output's first eight bytes must be the same version header.
            QCOMPARE(TestSupport::readFile(*record.output).left(8), QByteArray("%PDF-1.7"));
            QVERIFY(TestSupport::qpdfCheck(*record.output));
        }
    }
}

QTEST_MAIN(TestSplitService)
#include "tst_splitservice.moc"
