/*
 * Checks PdfDocument's reading side, and the writers built on it, against fixtures made once in a
 * temporary folder. It covers which files open and the failure text for those that do not, page
 * boxes and rotation, rendered and thumbnail sizes, page text, password-protected output and JPEG
 * pages written by PdfWriter. The fixtures come from TestSupport helpers and the qpdf command-line
 * tool, and later slots reopen them, so initTestCase must run first. Files written by the tests
 * are checked with qpdf, pdftotext and pdfimages, and are also reopened with PdfDocument.
 */
#include "pdfdocument.h"

#include "testsupport.h"

#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QImageWriter>
#include <QTemporaryDir>
#include <QTest>

#include <sys/stat.h>

class TestPdfDocument : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void open_data();
    void open();
    void boxesAndRotation();
    void render();
    void thumbnailFits();
    void text();
    void writeEncrypted();
    void jpegPageKeepsBoxesAndRotation();
    void jpegPageRefusesBadData();

private:
    QString fixture(const QString &name) const { return m_dir.filePath(name); }
    // Holds every fixture and output, and is removed with the test object, so nothing outlives the
    // run.
    QTemporaryDir m_dir;
};

void TestPdfDocument::initTestCase()
{
    QVERIFY(TestSupport::writeFile(fixture(u"pusty.pdf"_qs), QByteArray()));
    // A named pipe with no writer: a reader that opens it blocks, so the row for it passes only if
    // open rejects it before reading.
    QCOMPARE(::mkfifo(QFile::encodeName(fixture(u"kolejka.pdf"_qs)).constData(), 0600), 0);
    QVERIFY(QDir().mkpath(fixture(u"katalog.pdf"_qs)));
    // Three pages; later checks expect page n to carry the text A-n.
    QVERIFY(TestSupport::makePdf(fixture(u"A.pdf"_qs), u"A"_qs, 3));
    // One US Letter page of 612 by 792 points, so the render sizes below follow from a plain scale
    // factor.
    QVERIFY(TestSupport::makePdf(fixture(u"letter.pdf"_qs), u"L"_qs, 1, QSizeF(612, 792)));
    // Sets a 90-degree rotation on page 1 of a copy of the Letter file.
    QCOMPARE(TestSupport::run(u"qpdf"_qs,
                              {fixture(u"letter.pdf"_qs), u"--rotate=+90:1"_qs, fixture(u"obrocony.pdf"_qs)}),
             0);
    // Empty user password with an owner password: the file opens without a password, which the
    // owner-password row expects to succeed.
    QCOMPARE(TestSupport::run(u"qpdf"_qs, {u"--encrypt"_qs, QString(), u"wlasciciel"_qs, u"256"_qs, u"--"_qs,
                                           fixture(u"A.pdf"_qs), fixture(u"wlasciciel.pdf"_qs)}),
             0);
    // User and owner password are the same, so opening without it must fail.
    QCOMPARE(TestSupport::run(u"qpdf"_qs, {u"--encrypt"_qs, u"tajne"_qs, u"tajne"_qs, u"256"_qs, u"--"_qs,
                                           fixture(u"A.pdf"_qs), fixture(u"haslo.pdf"_qs)}),
             0);
    // 5000 bytes of x: the file is not empty, so it must reach the damaged-file reason rather than
    // the empty-file one.
    QVERIFY(TestSupport::writeFile(fixture(u"zly.pdf"_qs), QByteArray(5000, 'x')));
}

void TestPdfDocument::open_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<int>("pages");      // -1: cannot be opened
    QTest::addColumn<QString>("reason"); // why not

    QTest::newRow("plain") << u"A.pdf"_qs << 3 << QString();
    QTest::newRow("owner password only") << u"wlasciciel.pdf"_qs << 3 << QString();
    QTest::newRow("user password") << u"haslo.pdf"_qs << -1 << u"Plik jest chroniony hasłem"_qs;
    QTest::newRow("garbage") << u"zly.pdf"_qs << -1 << u"Plik jest uszkodzony lub nie jest plikiem PDF"_qs;
    QTest::newRow("missing") << u"brak.pdf"_qs << -1 << u"Plik nie istnieje"_qs;
    QTest::newRow("empty") << u"pusty.pdf"_qs << -1 << u"Plik jest pusty"_qs;
    QTest::newRow("FIFO, never read") << u"kolejka.pdf"_qs << -1 << u"To nie jest zwykły plik"_qs;
    QTest::newRow("folder") << u"katalog.pdf"_qs << -1 << u"To nie jest zwykły plik"_qs;
}

void TestPdfDocument::open()
{
    QFETCH(QString, name);
    QFETCH(int, pages);
    QFETCH(QString, reason);
    // Preset so failureText always receives a defined value; each failing row then compares the
    // text for whatever open stored.
    PdfDocument::OpenFailure failure = PdfDocument::OpenFailure::missing;
    const auto document = PdfDocument::open(fixture(name), true, &failure);
    // A row expects a document exactly when its page count is not -1.
    QCOMPARE(document != nullptr, pages >= 0);
    if (!document)
        QCOMPARE(PdfDocument::failureText(failure), reason);
    if (document) {
        QCOMPARE(document->pageCount(), pages);
        QVERIFY(document->render(0, 0.5).width() > 0); // the reading side opens too
    }
}

void TestPdfDocument::boxesAndRotation()
{
    const auto letter = PdfDocument::open(fixture(u"letter.pdf"_qs));
    QVERIFY(letter);
    QCOMPARE(letter->mediaBox(0), std::optional(QRectF(0, 0, 612, 792)));
    QCOMPARE(letter->cropBox(0), std::optional(QRectF(0, 0, 612, 792)));
    QCOMPARE(letter->rotation(0), 0);
    // The file has one page, so index 1 and a negative index give no box rather than a default
    // rectangle.
    QCOMPARE(letter->mediaBox(1), std::nullopt);
    QCOMPARE(letter->mediaBox(-1), std::nullopt);

    const auto rotated = PdfDocument::open(fixture(u"obrocony.pdf"_qs));
    QVERIFY(rotated);
    QCOMPARE(rotated->rotation(0), 90);
}

void TestPdfDocument::render()
{
    const auto rotated = PdfDocument::open(fixture(u"obrocony.pdf"_qs));
    QVERIFY(rotated);
    // At scale 2.0 the 612 by 792 page becomes 1224 by 1584 pixels; with the 90-degree rotation
    // applied, the sides swap to 1584 by 1224.
    const QImage shown = rotated->render(0, 2.0);
    QCOMPARE(shown.size(), QSize(1584, 1224)); // turned: landscape
    // The corner pixel must be white, so the page background is painted.
    QCOMPARE(QColor(shown.pixel(5, 5)), QColor(Qt::white));
    // The third argument asks for the page without its rotation, so the sides stay portrait.
    const QImage upright = rotated->render(0, 2.0, true);
    QCOMPARE(upright.size(), QSize(1224, 1584));
    // An index past the last page and a zero scale both give a null image.
    QVERIFY(rotated->render(1, 1.0).isNull());
    QVERIFY(rotated->render(0, 0).isNull());
}

void TestPdfDocument::thumbnailFits()
{
    const auto document = PdfDocument::open(fixture(u"A.pdf"_qs));
    const QImage thumbnail = document->thumbnail(1, QSize(150, 200));
    QVERIFY(!thumbnail.isNull());
    // The thumbnail must fit in 150 by 200, allowing one pixel of rounding.
    QVERIFY(thumbnail.width() <= 151 && thumbnail.height() <= 201);
    // It must also fill one side to within two pixels, so the page's aspect ratio decides which
    // side is the limit.
    QVERIFY(thumbnail.height() >= 198 || thumbnail.width() >= 148);
}

void TestPdfDocument::text()
{
    const auto document = PdfDocument::open(fixture(u"A.pdf"_qs));
    // Page index 1 is the second page, whose text is A-2; trimming drops the surrounding
    // whitespace.
    QCOMPARE(document->text(1).value_or(QString()).trimmed(), u"A-2"_qs);
    // Index 3 is past the three pages, so there is no text at all, not an empty string.
    QCOMPARE(document->text(3), std::nullopt);
}

void TestPdfDocument::writeEncrypted()
{
    const auto document = PdfDocument::open(fixture(u"A.pdf"_qs));
    const QString output = m_dir.filePath(u"zaszyfrowany.pdf"_qs);
    QVERIFY(document->writeEncrypted(output, "hasło", "hasło"));
    // Without a password the new file must not open.
    QVERIFY(!PdfDocument::open(output));
    QByteArray report;
    QCOMPARE(TestSupport::run(u"qpdf"_qs, {u"--password=hasło"_qs, u"--show-encryption"_qs, output}, &report),
             0);
    // R = 6 with AESv3 is how qpdf reports 256-bit AES encryption.
    QVERIFY2(report.contains("R = 6") && report.contains("AESv3"), report.constData());
    // Decrypting with the user password must give back the last page's text.
    QCOMPARE(TestSupport::run(u"pdftotext"_qs, {u"-upw"_qs, u"hasło"_qs, output, u"-"_qs}, &report), 0);
    QVERIFY(report.contains("A-3"));
    // Writing into a folder that does not exist must report failure.
    QVERIFY(!document->writeEncrypted(m_dir.filePath(u"brak/x.pdf"_qs), "a", "a"));
}

void TestPdfDocument::jpegPageKeepsBoxesAndRotation()
{
    // A 300 by 400 white image with one red pixel, encoded as JPEG at quality 50 into memory.
    QImage image(300, 400, QImage::Format_RGB32);
    image.fill(Qt::white);
    image.setPixel(10, 10, qRgb(255, 0, 0));
    QByteArray jpeg;
    QBuffer buffer(&jpeg);
    buffer.open(QIODevice::WriteOnly);
    QImageWriter writer(&buffer, "jpeg");
    writer.setQuality(50);
    QVERIFY(writer.write(image));

    PdfWriter pdf;
    // A Letter media box, a 90-degree rotation and a crop box inside it; each must survive the
    // round trip below.
    QVERIFY(pdf.addJpegPage(jpeg, QRectF(0, 0, 612, 792), 90, QRectF(10, 20, 300, 400)));
    QCOMPARE(pdf.pageCount(), 1);
    const QString output = m_dir.filePath(u"jpeg.pdf"_qs);
    QVERIFY(pdf.write(output));
    QVERIFY(TestSupport::qpdfCheck(output));

    QByteArray images;
    QCOMPARE(TestSupport::run(u"pdfimages"_qs, {u"-list"_qs, output}, &images), 0);
    // pdfimages must list the image as JPEG data with the source's 300 by 400 size and RGB colour.
    QVERIFY2(images.contains("jpeg") && images.contains("300   400  rgb"), images.constData());
    QFile file(output);
    QVERIFY(file.open(QIODevice::ReadOnly));
    QVERIFY2(file.readAll().contains(jpeg), "the JPEG is embedded byte for byte");

    // Reading the page back through PdfDocument shows that the boxes and the rotation were written
    // where readers look for them.
    const auto back = PdfDocument::open(output);
    QCOMPARE(back->rotation(0), 90);
    QCOMPARE(back->mediaBox(0), std::optional(QRectF(0, 0, 612, 792)));
    QCOMPARE(back->cropBox(0), std::optional(QRectF(10, 20, 300, 400)));
}

void TestPdfDocument::jpegPageRefusesBadData()
{
    PdfWriter pdf;
    // Plain text and a header cut off after six bytes are both refused, and neither adds a page.
    QVERIFY(!pdf.addJpegPage("not a jpeg", QRectF(0, 0, 100, 100)));
    QVERIFY(!pdf.addJpegPage(QByteArray("\xff\xd8\xff\xe0\x00\x02", 6), QRectF(0, 0, 100, 100)));
    QCOMPARE(pdf.pageCount(), 0);
}

QTEST_MAIN(TestPdfDocument)
#include "tst_pdfdocument.moc"
