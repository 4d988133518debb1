/*
 * Checks PDF compression by rasterizing: every page of the output must be an image whose pixel
 * size follows the chosen level, with media box, crop box and rotation copied from the source and
 * its look kept. initTestCase builds all inputs once in m_dir with the qpdf library and command: a
 * three-page text PDF, a rotated and cropped copy, a copy with pages that cannot be drawn, an
 * empty PDF, a non-PDF and a password-protected one. Image sizes come from parsing pdfimages
 * -list, and likeness from meanDifference on renders of both files. The summary test builds
 * CompressFileInfo rows with row() and checks the batch message and its error flag.
 */
#include "compressservice.h"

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

// Page 1 turned by 90 degrees with a crop box, page 2 plain.
bool makeRotatedCropped(const QString &source, const QString &path)
{
    // Opens the source and sets /Rotate 90 and a 400 x 670 point crop box on page 1 only, then
    // writes the result to path; pages 2 and 3 stay as they were.
    QPDF pdf;
    const QByteArray in = QFile::encodeName(source);
    pdf.processFile(in.constData());
    auto pages = QPDFPageDocumentHelper(pdf).getAllPages();
    QPDFObjectHandle first = pages[0].getObjectHandle();
    first.replaceKey("/Rotate", QPDFObjectHandle::newInteger(90));
    first.replaceKey("/CropBox", QPDFObjectHandle::newFromRectangle({20, 30, 420, 700}));
    const QByteArray out = QFile::encodeName(path);
    QPDFWriter writer(pdf, out.constData());
    writer.write();
    return true;
}

// Pages 2 and 3 that cannot be drawn: a 0 x 0 box and one of 200000 points.
bool makeUndrawable(const QString &source, const QString &path)
{
    // Page indexes 1 and 2 are pages 2 and 3, so the source must have at least three pages, as
    // tekst.pdf does.
    QPDF pdf;
    const QByteArray in = QFile::encodeName(source);
    pdf.processFile(in.constData());
    auto pages = QPDFPageDocumentHelper(pdf).getAllPages();
    pages[1].getObjectHandle().replaceKey("/MediaBox", QPDFObjectHandle::newFromRectangle({0, 0, 0, 0}));
    pages[2].getObjectHandle().replaceKey("/MediaBox",
                                          QPDFObjectHandle::newFromRectangle({0, 0, 200000, 200000}));
    const QByteArray out = QFile::encodeName(path);
    QPDFWriter writer(pdf, out.constData());
    writer.write();
    return true;
}

// Width and height of each image, by pdfimages.
QList<QSize> imageSizes(const QString &pdf)
{
    QByteArray list;
    TestSupport::run(u"pdfimages"_qs, {u"-list"_qs, pdf}, &list);
    QList<QSize> sizes;
    const QList<QByteArray> lines = list.split('\n');
    for (qsizetype i = 2; i < lines.size(); ++i) {
        const QList<QByteArray> fields = lines[i].simplified().split(' ');
        if (fields.size() > 4)
            sizes.append(QSize(fields[3].toInt(), fields[4].toInt()));
    }
    return sizes;
}

// Average absolute gray difference per pixel, from 0 to 255. Images of different sizes return the
// maximum 255, so any threshold a caller uses fails for them.
double meanDifference(const QImage &a, const QImage &b)
{
    if (a.size() != b.size())
        return 255;
    double total = 0;
    for (int y = 0; y < a.height(); ++y)
        for (int x = 0; x < a.width(); ++x)
            total += std::abs(qGray(a.pixel(x, y)) - qGray(b.pixel(x, y)));
    return total / (a.width() * a.height());
}

// Builds a summary row for /x/a.pdf. The output URL is set only when a compressed size is given,
// as for a successful file.
CompressFileInfo row(qint64 before, std::optional<qint64> after, std::optional<QString> error = std::nullopt)
{
    CompressFileInfo info;
    info.url = QUrl::fromLocalFile(u"/x/a.pdf"_qs);
    info.originalSize = before;
    info.compressedSize = after;
    if (after)
        info.outputURL = QUrl::fromLocalFile(u"/x/a_skompresowany.pdf"_qs);
    info.error = error;
    return info;
}

} // namespace

// Lets QList<CompressFileInfo> be used as a QTest data column in summary_data.
Q_DECLARE_METATYPE(CompressFileInfo)

class TestCompressService : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void levels_data();
    void levels();
    void boxesAndRotationKept();
    void badInputs_data();
    void badInputs();
    void summary_data();
    void summary();

private:
    QString fixture(const QString &name) const { return m_dir.filePath(name); }
    QTemporaryDir m_dir;
};

void TestCompressService::initTestCase()
{
    QVERIFY(TestSupport::makePdf(fixture(u"tekst.pdf"_qs), u"T"_qs, 3, QSizeF(612, 792)));
    QVERIFY(makeRotatedCropped(fixture(u"tekst.pdf"_qs), fixture(u"obrocony.pdf"_qs)));
    QVERIFY(makeUndrawable(fixture(u"tekst.pdf"_qs), fixture(u"strony.pdf"_qs)));
    QCOMPARE(TestSupport::run(u"qpdf"_qs, {u"--empty"_qs, fixture(u"pusty.pdf"_qs)}), 0);
    QVERIFY(TestSupport::writeFile(fixture(u"zly.pdf"_qs), "nie PDF"));
    QCOMPARE(TestSupport::run(u"qpdf"_qs, {u"--encrypt"_qs, u"tajne"_qs, u"tajne"_qs, u"256"_qs, u"--"_qs,
                                           fixture(u"tekst.pdf"_qs), fixture(u"haslo.pdf"_qs)}),
             0);
}

void TestCompressService::levels_data()
{
    QTest::addColumn<int>("level");
    QTest::addColumn<QSize>("pixels"); // of a US Letter page
    // The page is 612 x 792 points. Low gives 72 dpi (612 x 792 pixels), medium 150 dpi (612 / 72
    // * 150 = 1275 and 792 / 72 * 150 = 1650), and high 300 dpi (2550 x 3300).
    QTest::newRow("Niska") << int(CompressionLevel::low) << QSize(612, 792);
    QTest::newRow("Średnia") << int(CompressionLevel::medium) << QSize(1275, 1650);
    QTest::newRow("Wysoka") << int(CompressionLevel::high) << QSize(2550, 3300);
}

void TestCompressService::levels()
{
    QFETCH(int, level);
    QFETCH(QSize, pixels);
    QTemporaryDir out;
    const auto result =
        CompressService::compressFile(fixture(u"tekst.pdf"_qs), out.path(), CompressionLevel(level));
    // Any error text becomes the failure message.
    QVERIFY2(result.success, qPrintable(result.error.value_or(QString())));
    // The output goes into the chosen folder, under the input's base name with "_skompresowany"
    // added.
    QCOMPARE(*result.output, out.filePath(u"tekst_skompresowany.pdf"_qs));
    // The reported size must equal the written file's real size.
    QCOMPARE(*result.size, QFileInfo(*result.output).size());
    QVERIFY(TestSupport::qpdfCheck(*result.output));
    // There is one image per page, all at the level's pixel size.
    QCOMPARE(imageSizes(*result.output), (QList<QSize>{pixels, pixels, pixels}));
    // Pictures of the pages: the text is still there to see, no longer to select.
    const auto back = PdfDocument::open(*result.output);
    QCOMPARE(back->pageCount(), 3);
    // No extractable text is left on the first page, because the page is now only a picture.
    QVERIFY(back->text(0).value_or(QString()).trimmed().isEmpty());
}

void TestCompressService::boxesAndRotationKept()
{
    QTemporaryDir out;
    const auto result =
        CompressService::compressFile(fixture(u"obrocony.pdf"_qs), out.path(), CompressionLevel::medium);
    QVERIFY(result.success);
    const auto source = PdfDocument::open(fixture(u"obrocony.pdf"_qs));
    const auto output = PdfDocument::open(*result.output);
    QCOMPARE(output->pageCount(), 3);
    for (int page = 0; page < 3; ++page) {
        // Boxes and rotation must match page by page, including on the two pages that were not
        // changed.
        QCOMPARE(output->mediaBox(page), source->mediaBox(page));
        QCOMPARE(output->cropBox(page), source->cropBox(page));
        QCOMPARE(output->rotation(page), source->rotation(page));
    }
    // The first image is sized from the crop box before rotation. At 150 dpi, 400 points gives 400
    // * 150 / 72 = 833.3 and 670 points gives 670 * 150 / 72 = 1395.8, both cut to whole pixels:
    // 833 x 1395.
    QCOMPARE(output->rotation(0), 90);
    // The visible part at 150 dpi, 400 x 670 points.
    QCOMPARE(imageSizes(*result.output).first(), QSize(833, 1395));

    // The turned, cropped page looks as it did.
    const QImage before = source->render(0, 0.5);
    const QImage after = output->render(0, 0.5);
    QCOMPARE(after.size(), before.size());
    QVERIFY(before.width() > before.height()); // turned to landscape
    const double difference = meanDifference(before, after);
    // A mean gray difference below 6 out of 255 allows for resampling, but catches a lost rotation
    // or crop.
    QVERIFY2(difference < 6, qPrintable(QString::number(difference)));
}

void TestCompressService::badInputs_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("error");
    // Errors name the file, then give the cause after " — ". A PDF with zero pages gets the
    // generic failure text with no cause.
    QTest::newRow("zero pages") << u"pusty.pdf"_qs << u"Kompresja nie powiodła się: pusty.pdf"_qs;
    QTest::newRow("not a PDF")
        << u"zly.pdf"_qs << u"Nie można otworzyć: zly.pdf — Plik jest uszkodzony lub nie jest plikiem PDF"_qs;
    QTest::newRow("password") << u"haslo.pdf"_qs
                              << u"Nie można otworzyć: haslo.pdf — Plik jest chroniony hasłem"_qs;
    // brak.pdf is never created. In the last row only page 2, the first of the two pages that
    // cannot be drawn, is named, numbered from 1.
    QTest::newRow("missing") << u"brak.pdf"_qs << u"Nie można otworzyć: brak.pdf — Plik nie istnieje"_qs;
    // Never a shorter file reported as a success.
    QTest::newRow("pages that cannot be drawn")
        << u"strony.pdf"_qs << u"Kompresja nie powiodła się: strony.pdf — nie można narysować strony 2"_qs;
}

// Every bad input must fail with exactly the expected text and must leave the output folder
// untouched.
void TestCompressService::badInputs()
{
    QFETCH(QString, name);
    QFETCH(QString, error);
    QTemporaryDir out;
    const auto result = CompressService::compressFile(fixture(name), out.path(), CompressionLevel::low);
    QVERIFY(!result.success);
    // The error must match exactly, not just contain the expected text.
    QCOMPARE(result.error, std::optional(error));
    // Hidden entries are listed too, so no partial or temporary file may be left behind by a
    // failed run.
    QCOMPARE(QDir(out.path()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden),
             QStringList());
}

void TestCompressService::summary_data()
{
    QTest::addColumn<QList<CompressFileInfo>>("rows");
    QTest::addColumn<QString>("message");
    QTest::addColumn<bool>("isError");

    // 3000 bytes go in and 580 + 1160 = 1740 come out, so the saving is (3000 - 1740) / 3000 =
    // 42%.
    QTest::newRow("saving") << QList<CompressFileInfo>{row(1000, 580), row(2000, 1160)}
                            << u"Skompresowano 2 pliki — oszczędność 42%"_qs << false;
    // Going from 1000 to 1120 bytes is reported as a negative saving of -12%, and it is still not
    // an error.
    QTest::newRow("grown") << QList<CompressFileInfo>{row(1000, 1120)}
                           << u"Skompresowano 1 plik — oszczędność -12%"_qs << false;
    // Zero input bytes give 0% instead of a division by zero.
    QTest::newRow("no input bytes") << QList<CompressFileInfo>{row(0, 500)}
                                    << u"Skompresowano 1 plik — oszczędność 0%"_qs << false;
    // With one success and two failures, only the first error text, A, becomes the message, and
    // the flag is set.
    QTest::newRow("first failure shown")
        << QList<CompressFileInfo>{row(10, 5), row(10, std::nullopt, u"A"_qs), row(10, std::nullopt, u"B"_qs)}
        << u"A"_qs << true;
    // A failure that has no text of its own falls back to the generic failure message.
    QTest::newRow("failure without text")
        << QList<CompressFileInfo>{row(10, std::nullopt)} << u"Kompresja nie powiodła się"_qs << true;
}

void TestCompressService::summary()
{
    QFETCH(QList<CompressFileInfo>, rows);
    QFETCH(QString, message);
    QFETCH(bool, isError);
    bool error = false;
    QCOMPARE(CompressService::summary(rows, &error), message);
    QCOMPARE(error, isError);
    // 1,500,000 bytes is shown as 1,5 MB: it is divided by 1,000,000 and written with a decimal
    // comma.
    QCOMPARE(CompressService::formatSize(1'500'000), u"1,5 MB"_qs);
}

QTEST_MAIN(TestCompressService)
#include "tst_compressservice.moc"
