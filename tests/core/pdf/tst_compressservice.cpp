/*
 * Tests CompressService's two routes: the default text-keeping rewrite and the raster route, which
 * draws each page into an image. initTestCase builds the fixtures in m_dir with qpdf, both the
 * library and the command line: a rotated and cropped file, undrawable pages, files padded with
 * uncompressed zeros, a signed file, encrypted files, an empty file, a non-PDF and an already
 * compact file. The derived fixtures are made from tekst.pdf, so it must be written first. The
 * outputs are checked with independent tools: pdftotext for text, qpdf --check, pdfimages for
 * image sizes, and a Structure snapshot compared before and after. The summary tests feed
 * hand-made CompressFileInfo rows to the message builder.
 */
#include "compressservice.h"

#include "pdfdocument.h"
#include "testsupport.h"

#include <QDir>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QThread>

#include <qpdf/QPDF.hh>
#include <qpdf/QPDFAcroFormDocumentHelper.hh>
#include <qpdf/QPDFAnnotationObjectHelper.hh>
#include <qpdf/QPDFPageDocumentHelper.hh>
#include <qpdf/QPDFPageObjectHelper.hh>
#include <qpdf/QPDFWriter.hh>

namespace {

// Page 1 turned by 90 degrees with a crop box, page 2 plain.
bool makeRotatedCropped(const QString &source, const QString &path)
{
    QPDF pdf;
    const QByteArray in = QFile::encodeName(source);
    pdf.processFile(in.constData());
    auto pages = QPDFPageDocumentHelper(pdf).getAllPages();
    QPDFObjectHandle first = pages[0].getObjectHandle();
    first.replaceKey("/Rotate", QPDFObjectHandle::newInteger(90));
    // Page 1 is cropped to 400 x 670 points. At 150 dpi that is 400/72*150 = 833.3 by 670/72*150 =
    // 1395.8, which rasterBoxesAndRotationKept expects as an 833 x 1395 image, with the fractions
    // dropped.
    first.replaceKey("/CropBox", QPDFObjectHandle::newFromRectangle({20, 30, 420, 700}));
    const QByteArray out = QFile::encodeName(path);
    QPDFWriter writer(pdf, out.constData());
    writer.write();
    // qpdf reports a failure to read or write by throwing, so reaching this line means the file
    // was written.
    return true;
}

// Pages 2 and 3 that cannot be drawn: a 0 x 0 box and one of 200000 points.
bool makeUndrawable(const QString &source, const QString &path)
{
    QPDF pdf;
    const QByteArray in = QFile::encodeName(source);
    pdf.processFile(in.constData());
    auto pages = QPDFPageDocumentHelper(pdf).getAllPages();
    // Index 1 is page 2, which gets a media box with no area. It is the first undrawable page, and
    // badInputs names it in the expected error.
    pages[1].getObjectHandle().replaceKey("/MediaBox", QPDFObjectHandle::newFromRectangle({0, 0, 0, 0}));
    pages[2].getObjectHandle().replaceKey("/MediaBox",
                                          QPDFObjectHandle::newFromRectangle({0, 0, 200000, 200000}));
    const QByteArray out = QFile::encodeName(path);
    QPDFWriter writer(pdf, out.constData());
    writer.write();
    return true;
}

// The document with a large uncompressed stream of zeros hanging from its catalog: bytes that
// either route makes smaller, so that an output is written.
bool makePadded(const QString &source, const QString &path, int bytes = 1'500'000)
{
    QPDF pdf;
    const QByteArray in = QFile::encodeName(source);
    pdf.processFile(in.constData());
    // The stream hangs from an ad hoc catalog key, so it changes no page. By default it holds
    // 1,500,000 zero bytes.
    pdf.getRoot().replaceKey("/Zapas", QPDFObjectHandle::newStream(&pdf, std::string(size_t(bytes), '\0')));
    const QByteArray out = QFile::encodeName(path);
    QPDFWriter writer(pdf, out.constData());
    // With stream compression off, the zeros stay raw in the file. Any recompression shrinks them
    // a great deal, so both routes have bytes to save and write an output.
    writer.setCompressStreams(false);
    writer.write();
    return true;
}

// The first page carries a signed signature field.
bool makeSigned(const QString &source, const QString &path)
{
    QPDF pdf;
    const QByteArray in = QFile::encodeName(source);
    pdf.processFile(in.constData());
    QPDFObjectHandle page = QPDFPageDocumentHelper(pdf).getAllPages()[0].getObjectHandle();
    // A single indirect object serves as both the signature field and its widget annotation. Its
    // /V dictionary carries a made-up ByteRange and Contents, plus the signer name and time that
    // the service's messages quote.
    QPDFObjectHandle field = pdf.makeIndirectObject(QPDFObjectHandle::parse(
        "<< /FT /Sig /T (Podpis) /Type /Annot /Subtype /Widget /Rect [0 0 0 0] /F 132 "
        "/V << /Type /Sig /Filter /Adobe.PPKLite /SubFilter /adbe.pkcs7.detached "
        "/ByteRange [0 10 20 30] /Contents <00> /Name (Jan Nowak) /M (D:20261201093000+01'00') >> >>"));
    // The same object is placed in the page's /Annots and in the AcroForm /Fields, and /P points
    // it back to the page.
    field.replaceKey("/P", page);
    page.replaceKey("/Annots", QPDFObjectHandle::newArray({field}));
    pdf.getRoot().replaceKey("/AcroForm", QPDFObjectHandle::parse("<< /SigFlags 3 >>"));
    pdf.getRoot().getKey("/AcroForm").replaceKey("/Fields", QPDFObjectHandle::newArray({field}));
    // 100,000 raw zero bytes, so that removing the signature still leaves enough to compress for
    // an output to be written.
    pdf.getRoot().replaceKey("/Zapas", QPDFObjectHandle::newStream(&pdf, std::string(100'000, '\0')));
    const QByteArray out = QFile::encodeName(path);
    QPDFWriter writer(pdf, out.constData());
    writer.setCompressStreams(false);
    writer.write();
    return true;
}

// What a text-keeping compression must leave as it was: the pages' boxes and turn, the form
// fields, the links.
struct Structure
{
    // Each list holds one entry per page, in page order. fields counts the document's form fields,
    // and links holds one serialized target per link annotation.
    QList<QRectF> mediaBoxes;
    QList<QRectF> cropBoxes;
    QList<int> rotations;
    qsizetype fields = 0;
    QList<QByteArray> links;

    // The defaulted == compares every member, so a single QCOMPARE covers boxes, rotation, fields
    // and links together.
    bool operator==(const Structure &) const = default;
};

Structure structureOf(const QString &path)
{
    Structure structure;
    QPDF pdf;
    // Warnings are silenced because damaged corpus inputs would otherwise flood the test log.
    pdf.setSuppressWarnings(true);
    const QByteArray name = QFile::encodeName(path);
    pdf.processFile(name.constData());
    for (QPDFPageObjectHelper &page : QPDFPageDocumentHelper(pdf).getAllPages()) {
        // Builds the QRectF from qpdf's lower-left and upper-right corners, so the rectangle's
        // "top" is the PDF's lower y value.
        const auto rect = [](QPDFObjectHandle box) {
            const auto r = box.getArrayAsRectangle();
            return QRectF(QPointF(r.llx, r.lly), QPointF(r.urx, r.ury));
        };
        structure.mediaBoxes.append(rect(page.getMediaBox()));
        structure.cropBoxes.append(rect(page.getCropBox()));
        QPDFObjectHandle rotate = page.getAttribute("/Rotate", false);
        // A /Rotate that is missing or not an integer counts as 0.
        structure.rotations.append(rotate.isInteger() ? int(rotate.getIntValue()) : 0);
        for (QPDFAnnotationObjectHelper &annotation : page.getAnnotations("/Link")) {
            QPDFObjectHandle action = annotation.getObjectHandle().getKey("/A");
            QPDFObjectHandle dest = annotation.getObjectHandle().getKey("/Dest");
            // A link with an action dictionary is recorded by its /URI, and any other link by its
            // /Dest. In both cases the unparsed form is stored, so a changed target changes the
            // Structure.
            structure.links.append(QByteArray::fromStdString(
                action.isDictionary() ? action.getKey("/URI").unparseResolved() : dest.unparseResolved()));
        }
    }
    structure.fields = qsizetype(QPDFAcroFormDocumentHelper(pdf).getFormFields().size());
    return structure;
}

QByteArray textOf(const QString &pdf)
{
    QByteArray text;
    // pdftotext writes to standard output ("-"), which run captures. The exit status is not
    // checked.
    TestSupport::run(u"pdftotext"_qs, {pdf, u"-"_qs}, &text);
    return text;
}

// `qpdf --check` of an output: clean, or no worse than its input (a damaged input's stream
// that cannot be decoded is carried over as it is).
bool checksLikeInput(const QString &output, const QString &input)
{
    const int result = TestSupport::run(u"qpdf"_qs, {u"--check"_qs, output});
    // qpdf exits with 3 when the check finds only warnings. That is accepted for the output only
    // when the input itself checks with 3.
    return result == 0 || (result == 3 && TestSupport::run(u"qpdf"_qs, {u"--check"_qs, input}) == 3);
}

// Width and height of each image, by pdfimages.
QList<QSize> imageSizes(const QString &pdf)
{
    QByteArray list;
    TestSupport::run(u"pdfimages"_qs, {u"-list"_qs, pdf}, &list);
    QList<QSize> sizes;
    const QList<QByteArray> lines = list.split('\n');
    // pdfimages -list prints a header line and a rule first, so the data starts at index 2.
    // Columns 3 and 4 are width and height.
    for (qsizetype i = 2; i < lines.size(); ++i) {
        const QList<QByteArray> fields = lines[i].simplified().split(' ');
        // Lines with too few columns, such as the empty last line, are skipped.
        if (fields.size() > 4)
            sizes.append(QSize(fields[3].toInt(), fields[4].toInt()));
    }
    return sizes;
}

double meanDifference(const QImage &a, const QImage &b)
{
    // 255 is the largest possible gray difference, so images of different sizes fail any tolerance
    // check.
    if (a.size() != b.size())
        return 255;
    double total = 0;
    for (int y = 0; y < a.height(); ++y)
        for (int x = 0; x < a.width(); ++x)
            total += std::abs(qGray(a.pixel(x, y)) - qGray(b.pixel(x, y)));
    // The mean absolute gray difference per pixel, from 0 to 255.
    return total / (a.width() * a.height());
}

// A hand-made summary row named a.pdf. An output URL is set only when a compressed size is given,
// as it would be for a written file.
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

// Registering the metatype lets a QTest data column hold CompressFileInfo values.
Q_DECLARE_METATYPE(CompressFileInfo)

class TestCompressService : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void keepsTextAndStructure_data();
    void keepsTextAndStructure();
    void scansNoLargerThanRaster_data();
    void scansNoLargerThanRaster();
    void alreadyCompactIsNotWritten();
    void signedDocumentIsRefusedOrStripped();
    void progressCoversEveryPage();
    void rasterLevels_data();
    void rasterLevels();
    void rasterBoxesAndRotationKept();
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
    // Three US Letter pages of 612 x 792 points. The later fixtures are derived from this file.
    QVERIFY(TestSupport::makePdf(fixture(u"tekst.pdf"_qs), u"T"_qs, 3, QSizeF(612, 792)));
    QVERIFY(makeRotatedCropped(fixture(u"tekst.pdf"_qs), fixture(u"obrocony.pdf"_qs)));
    QVERIFY(makeUndrawable(fixture(u"tekst.pdf"_qs), fixture(u"strony.pdf"_qs)));
    // qpdf --empty writes a valid PDF that has no pages.
    QCOMPARE(TestSupport::run(u"qpdf"_qs, {u"--empty"_qs, fixture(u"pusty.pdf"_qs)}), 0);
    QVERIFY(TestSupport::writeFile(fixture(u"zly.pdf"_qs), "nie PDF"));
    // Setting both the user and the owner password means the file cannot be opened without one.
    QCOMPARE(TestSupport::run(u"qpdf"_qs, {u"--encrypt"_qs, u"tajne"_qs, u"tajne"_qs, u"256"_qs, u"--"_qs,
                                           fixture(u"tekst.pdf"_qs), fixture(u"haslo.pdf"_qs)}),
             0);
    // Opens without a password, but its author restricted it.
    QCOMPARE(TestSupport::run(u"qpdf"_qs,
                              {u"--encrypt"_qs, u""_qs, u"wlasciciel"_qs, u"256"_qs, u"--print=none"_qs,
                               u"--"_qs, fixture(u"tekst.pdf"_qs), fixture(u"ograniczony.pdf"_qs)}),
             0);
    // The two padded fixtures come from the plain file and from the rotated one, so the raster
    // route has bytes to save on each.
    QVERIFY(makePadded(fixture(u"tekst.pdf"_qs), fixture(u"gruby.pdf"_qs)));
    QVERIFY(makePadded(fixture(u"obrocony.pdf"_qs), fixture(u"obrocony-gruby.pdf"_qs)));
    QVERIFY(makeSigned(fixture(u"tekst.pdf"_qs), fixture(u"podpisany.pdf"_qs)));
    // Already as small as qpdf makes it.
    QCOMPARE(TestSupport::run(u"qpdf"_qs, {u"--object-streams=generate"_qs, u"--recompress-flate"_qs,
                                           u"--compression-level=9"_qs, fixture(u"tekst.pdf"_qs),
                                           fixture(u"zwarty.pdf"_qs)}),
             0);
}

void TestCompressService::keepsTextAndStructure_data()
{
    QTest::addColumn<QString>("file");
    QTest::addColumn<int>("level");
    // Four corpus documents, each at the low and the high level. The row name is the path and the
    // level's integer.
    for (const QString &file : {u"pdf/kio_sample.pdf"_qs, u"pdf/GeoTopo-komprimiert.pdf"_qs,
                                u"pdf/pdflatex-forms.pdf"_qs, u"pdf/pdf20-utf8-test.pdf"_qs}) {
        for (const int level : {int(CompressionLevel::low), int(CompressionLevel::high)})
            QTest::addRow("%s %d", qPrintable(file), level) << file << level;
    }
}

// Real documents: the text byte for byte, the fields, links, boxes and page count as they were,
// a smaller file that qpdf and Poppler read.
void TestCompressService::keepsTextAndStructure()
{
    QFETCH(QString, file);
    QFETCH(int, level);
    const QString input = TestSupport::corpusPath(file);
    QTemporaryDir out;
    // No method is given, which is the text-keeping route.
    const auto result = CompressService::compressFile(input, out.path(), CompressionLevel(level));
    QVERIFY2(result.success, qPrintable(result.error.value_or(u"not written"_qs)));
    // The output must be strictly smaller than the input, and its reported size must match the
    // real file.
    QVERIFY(*result.size < QFileInfo(input).size());
    QCOMPARE(*result.size, QFileInfo(*result.output).size());
    QVERIFY(checksLikeInput(*result.output, input));
    QCOMPARE(textOf(*result.output), textOf(input));
    const Structure before = structureOf(input);
    QCOMPARE(structureOf(*result.output), before);
    // These guards keep the Structure comparison from passing trivially: the forms file really has
    // its 3 fields, and the report really has links.
    if (file.contains(u"forms"))
        QCOMPARE(before.fields, 3);
    if (file.contains(u"GeoTopo"))
        QVERIFY(!before.links.isEmpty());
    const auto source = PdfDocument::open(input);
    const auto output = PdfDocument::open(*result.output);
    QVERIFY(output);
    QCOMPARE(output->pageCount(), source->pageCount());
    // Page 0 is drawn at scale 0.2 to show that Poppler can render the output.
    QVERIFY(!output->render(0, 0.2).isNull());
}

void TestCompressService::scansNoLargerThanRaster_data()
{
    QTest::addColumn<QString>("file");
    QTest::addColumn<int>("level");
    for (const QString &file : {u"pdf/c02-22.pdf"_qs, u"pdf/scan-bad.pdf"_qs}) {
        for (const int level :
             {int(CompressionLevel::low), int(CompressionLevel::medium), int(CompressionLevel::high)})
            QTest::addRow("%s %d", qPrintable(file), level) << file << level;
    }
}

// A scan comes out no larger than every page drawn into a JPEG would make it, and never larger
// than it was.
void TestCompressService::scansNoLargerThanRaster()
{
    QFETCH(QString, file);
    QFETCH(int, level);
    const QString input = TestSupport::corpusPath(file);
    QTemporaryDir out;
    QTemporaryDir rasterOut;
    // The raster route writes to its own folder, and its result sets the bound for the default
    // route.
    const auto raster = CompressService::compressFile(input, rasterOut.path(), CompressionLevel(level), {},
                                                      CompressionMethod::raster);
    const auto result = CompressService::compressFile(input, out.path(), CompressionLevel(level));
    const qint64 inputSize = QFileInfo(input).size();
    // The bound is the smaller of the raster output and the input. For example, a 2,000,000-byte
    // input with an 800,000-byte raster output gives 800,000. Without a raster output, the bound
    // is the input size.
    const qint64 bound = raster.success ? std::min(*raster.size, inputSize) : inputSize;
    // The raster route must either write a file or find nothing to gain. An error fails the test.
    QVERIFY(raster.success || raster.alreadyCompact);
    // If the default route finds nothing to gain, the raster route must not have written anything
    // smaller either.
    if (result.alreadyCompact) {
        QVERIFY(!raster.success);
        return;
    }
    QVERIFY2(result.success, qPrintable(result.error.value_or(QString())));
    QVERIFY2(*result.size <= bound, qPrintable(QStringLiteral("%1 > %2").arg(*result.size).arg(bound)));
    QVERIFY(checksLikeInput(*result.output, input));
    QCOMPARE(textOf(*result.output), textOf(input));
    // For scans, only the media boxes are compared.
    QCOMPARE(structureOf(*result.output).mediaBoxes, structureOf(input).mediaBoxes);
}

// A text PDF already packed as tightly as the rewrite packs it: nothing is written, and the
// result says so rather than failing or succeeding.
void TestCompressService::alreadyCompactIsNotWritten()
{
    for (const CompressionMethod method : {CompressionMethod::keepText, CompressionMethod::raster}) {
        QTemporaryDir out;
        const auto result = CompressService::compressFile(fixture(u"zwarty.pdf"_qs), out.path(),
                                                          CompressionLevel::high, {}, method);
        QVERIFY(result.alreadyCompact);
        // "Already compact" is neither a success nor an error, and it names no output.
        QVERIFY(!result.success && !result.error && !result.output);
        // Hidden entries are listed too, so no leftover temporary file can pass.
        QCOMPARE(QDir(out.path()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden),
                 QStringList());
    }
    // The message names the file by its base name only.
    QCOMPARE(CompressService::alreadyCompactText(fixture(u"zwarty.pdf"_qs)),
             u"Plik jest już skompresowany: zwarty.pdf"_qs);
}

// A signature that Poppler cannot read (its bytes are made up) still counts, named as its
// dictionary names it: the file is refused unless the user lets the signature go, and then the
// output has no signature field left.
void TestCompressService::signedDocumentIsRefusedOrStripped()
{
    QTemporaryDir out;
    const auto refused =
        CompressService::compressFile(fixture(u"podpisany.pdf"_qs), out.path(), CompressionLevel::medium);
    QVERIFY(!refused.success);
    QCOMPARE(refused.error,
             std::optional(u"Dokument podpisany.pdf jest podpisany elektronicznie (Jan Nowak, 1.12.2026). Po "
                           u"kompresji podpis nie będzie ważny."_qs));
    // A refused file leaves the output folder empty.
    QVERIFY(QDir(out.path()).isEmpty());

    const auto stripped =
        CompressService::compressFile(fixture(u"podpisany.pdf"_qs), out.path(), CompressionLevel::medium, {},
                                      CompressionMethod::keepText, Signatures::SignedInput::removeSignatures);
    QVERIFY2(stripped.success, qPrintable(stripped.error.value_or(u"not written"_qs)));
    QCOMPARE(stripped.warning,
             std::optional(u"Usunięto podpis elektroniczny (Jan Nowak, 1.12.2026) z wyniku — "
                           u"oryginał podpisany.pdf pozostaje podpisany."_qs));
    // After the signature is removed, the output has no form field at all.
    QCOMPARE(structureOf(*stripped.output).fields, 0);
    // Every object written out plainly: no trace of the signature is left anywhere.
    const QString plain = out.filePath(u"plain.pdf"_qs);
    // With object streams disabled and qdf mode on, objects are not packed into compressed object
    // streams, so the byte search below sees every key name.
    QCOMPARE(
        TestSupport::run(u"qpdf"_qs, {u"--qdf"_qs, u"--object-streams=disable"_qs, *stripped.output, plain}),
        0);
    const QByteArray bytes = TestSupport::readFile(plain);
    QVERIFY(!bytes.contains("/SigFlags"));
    QVERIFY(!bytes.contains("/ByteRange"));

    const auto unsigned_ =
        CompressService::compressFile(fixture(u"gruby.pdf"_qs), out.path(), CompressionLevel::medium);
    // A file with no signature gets no warning.
    QVERIFY(unsigned_.success && !unsigned_.warning);
}

// Pages are reported in order up to the last, on the calling thread.
void TestCompressService::progressCoversEveryPage()
{
    QTemporaryDir out;
    QList<int> done;
    // The callback compares each caller against this thread, recording any difference.
    QThread *caller = QThread::currentThread();
    bool sameThread = true;
    const auto result =
        CompressService::compressFile(TestSupport::corpusPath(u"pdf/GeoTopo-komprimiert.pdf"_qs), out.path(),
                                      CompressionLevel::low, [&](int page, int total) {
                                          sameThread = sameThread && QThread::currentThread() == caller;
                                          // A failed QCOMPARE here records the failure and returns
                                          // only from the callback.
                                          QCOMPARE(total, 117);
                                          done.append(page);
                                      });
    QVERIFY(result.success);
    QVERIFY(sameThread);
    QList<int> expected;
    for (int page = 1; page <= 117; ++page)
        expected.append(page);
    // The exact sequence 1..117 rules out skipped, repeated or out-of-order pages.
    QCOMPARE(done, expected);
}

void TestCompressService::rasterLevels_data()
{
    QTest::addColumn<int>("level");
    QTest::addColumn<QSize>("pixels"); // of a US Letter page
    // On a 612 x 792 point page, low gives 72 dpi. Medium gives 150 dpi, since 612/72*150 = 1275,
    // and high gives 300 dpi, since 612/72*300 = 2550.
    QTest::newRow("Niska") << int(CompressionLevel::low) << QSize(612, 792);
    QTest::newRow("Średnia") << int(CompressionLevel::medium) << QSize(1275, 1650);
    QTest::newRow("Wysoka") << int(CompressionLevel::high) << QSize(2550, 3300);
}

void TestCompressService::rasterLevels()
{
    QFETCH(int, level);
    QFETCH(QSize, pixels);
    QTemporaryDir out;
    const auto result = CompressService::compressFile(fixture(u"gruby.pdf"_qs), out.path(),
                                                      CompressionLevel(level), {}, CompressionMethod::raster);
    QVERIFY2(result.success, qPrintable(result.error.value_or(QString())));
    // The output name is the input's base name with _skompresowany.pdf, written in the given
    // folder.
    QCOMPARE(*result.output, out.filePath(u"gruby_skompresowany.pdf"_qs));
    QCOMPARE(*result.size, QFileInfo(*result.output).size());
    QVERIFY(TestSupport::qpdfCheck(*result.output));
    // Each of the three pages becomes exactly one image of that size.
    QCOMPARE(imageSizes(*result.output), (QList<QSize>{pixels, pixels, pixels}));
    // Pictures of the pages: the text is still there to see, no longer to select.
    const auto back = PdfDocument::open(*result.output);
    QCOMPARE(back->pageCount(), 3);
    // Page 0 has no extractable text left.
    QVERIFY(back->text(0).value_or(QString()).trimmed().isEmpty());
}

void TestCompressService::rasterBoxesAndRotationKept()
{
    QTemporaryDir out;
    const auto result =
        CompressService::compressFile(fixture(u"obrocony-gruby.pdf"_qs), out.path(), CompressionLevel::medium,
                                      {}, CompressionMethod::raster);
    QVERIFY(result.success);
    // The keep-text route keeps them as well.
    QTemporaryDir keptOut;
    const auto kept = CompressService::compressFile(fixture(u"obrocony-gruby.pdf"_qs), keptOut.path(),
                                                    CompressionLevel::medium);
    QVERIFY(kept.success);
    // The reference is the unpadded rotated file, since padding touches no page.
    QCOMPARE(structureOf(*kept.output), structureOf(fixture(u"obrocony.pdf"_qs)));
    const auto source = PdfDocument::open(fixture(u"obrocony.pdf"_qs));
    const auto output = PdfDocument::open(*result.output);
    QCOMPARE(output->pageCount(), 3);
    for (int page = 0; page < 3; ++page) {
        // The media box, crop box and rotation are compared page by page against the unpadded
        // source.
        QCOMPARE(output->mediaBox(page), source->mediaBox(page));
        QCOMPARE(output->cropBox(page), source->cropBox(page));
        QCOMPARE(output->rotation(page), source->rotation(page));
    }
    QCOMPARE(output->rotation(0), 90);
    // The visible part at 150 dpi, 400 x 670 points.
    QCOMPARE(imageSizes(*result.output).first(), QSize(833, 1395));

    // The turned, cropped page looks as it did.
    const QImage before = source->render(0, 0.5);
    const QImage after = output->render(0, 0.5);
    QCOMPARE(after.size(), before.size());
    // The 400 x 670 crop, turned by 90 degrees, is shown wider than tall.
    QVERIFY(before.width() > before.height()); // turned to landscape
    const double difference = meanDifference(before, after);
    // The pages may differ by less than 6 of 255 gray levels on average.
    QVERIFY2(difference < 6, qPrintable(QString::number(difference)));
}

void TestCompressService::badInputs_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<int>("method");
    QTest::addColumn<QString>("error");
    for (const int method : {int(CompressionMethod::keepText), int(CompressionMethod::raster)}) {
        const char *route = method == int(CompressionMethod::raster) ? "raster" : "keep text";
        // A file with no pages gets the generic failure text, without a reason after it.
        QTest::addRow("zero pages, %s", route)
            << u"pusty.pdf"_qs << method << u"Kompresja nie powiodła się: pusty.pdf"_qs;
        QTest::addRow("not a PDF, %s", route)
            << u"zly.pdf"_qs << method
            << u"Nie można otworzyć: zly.pdf — Plik jest uszkodzony lub nie jest plikiem PDF"_qs;
        QTest::addRow("password, %s", route)
            << u"haslo.pdf"_qs << method << u"Nie można otworzyć: haslo.pdf — Plik jest chroniony hasłem"_qs;
        // A rewrite would drop the author's restrictions.
        QTest::addRow("owner password only, %s", route)
            << u"ograniczony.pdf"_qs << method
            << u"Nie można otworzyć: ograniczony.pdf — Plik jest chroniony hasłem"_qs;
        // A file that does not exist fails at opening.
        QTest::addRow("missing, %s", route)
            << u"brak.pdf"_qs << method << u"Nie można otworzyć: brak.pdf — Plik nie istnieje"_qs;
    }
    // Never a shorter file reported as a success.
    QTest::newRow("pages that cannot be drawn")
        << u"strony.pdf"_qs << int(CompressionMethod::raster)
        << u"Kompresja nie powiodła się: strony.pdf — nie można narysować strony 2"_qs;
}

void TestCompressService::badInputs()
{
    QFETCH(QString, name);
    QFETCH(int, method);
    QFETCH(QString, error);
    QTemporaryDir out;
    const auto result = CompressService::compressFile(fixture(name), out.path(), CompressionLevel::low, {},
                                                      CompressionMethod(method));
    QVERIFY(!result.success);
    QCOMPARE(result.error, std::optional(error));
    // Every failure leaves the output folder completely empty.
    QCOMPARE(QDir(out.path()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden),
             QStringList());
}

void TestCompressService::summary_data()
{
    QTest::addColumn<QList<CompressFileInfo>>("rows");
    QTest::addColumn<QString>("message");
    QTest::addColumn<bool>("isError");

    // 3000 bytes in and 1740 out saves 1260, which is 42%.
    QTest::newRow("saving") << QList<CompressFileInfo>{row(1000, 580), row(2000, 1160)}
                            << u"Skompresowano 2 pliki — oszczędność 42%"_qs << false;
    // Never a negative figure.
    QTest::newRow("grown") << QList<CompressFileInfo>{row(1000, 1120)}
                           << u"Skompresowano 1 plik — oszczędność 0%"_qs << false;
    // An already compact row has no compressed size and so no output URL.
    CompressFileInfo compact = row(500, std::nullopt);
    compact.url = QUrl::fromLocalFile(u"/x/b.pdf"_qs);
    compact.alreadyCompact = true;
    QTest::newRow("only compact") << QList<CompressFileInfo>{compact}
                                  << u"Plik jest już skompresowany: b.pdf"_qs << false;
    // The compact file's bytes are not in the saving.
    QTest::newRow("written and compact")
        << QList<CompressFileInfo>{row(1000, 500), compact}
        << u"Skompresowano 1 plik — oszczędność 50%\nPlik jest już skompresowany: b.pdf"_qs << false;
    // 1000 bytes to 800 is a 20% saving. The row's warning follows on its own line.
    CompressFileInfo signedRow = row(1000, 800);
    signedRow.warning = u"Podpis cyfrowy nie jest ważny w pliku po kompresji: a_skompresowany.pdf"_qs;
    QTest::newRow("warning")
        << QList<CompressFileInfo>{signedRow}
        << u"Skompresowano 1 plik — oszczędność 20%\nPodpis cyfrowy nie jest ważny w pliku po kompresji: "
           u"a_skompresowany.pdf"_qs
        << false;
    // A failed row makes the summary an error, and its message replaces everything else.
    QTest::newRow("failure beside compact")
        << QList<CompressFileInfo>{compact, row(10, std::nullopt, u"A"_qs)} << u"A"_qs << true;
    // A row with zero input bytes shows 0%.
    QTest::newRow("no input bytes") << QList<CompressFileInfo>{row(0, 500)}
                                    << u"Skompresowano 1 plik — oszczędność 0%"_qs << false;
    // Among several failures the first one is shown, and a successful row does not turn the
    // summary into a success.
    QTest::newRow("first failure shown")
        << QList<CompressFileInfo>{row(10, 5), row(10, std::nullopt, u"A"_qs), row(10, std::nullopt, u"B"_qs)}
        << u"A"_qs << true;
    // A failed row with no error text gets the generic failure message.
    QTest::newRow("failure without text")
        << QList<CompressFileInfo>{row(10, std::nullopt)} << u"Kompresja nie powiodła się"_qs << true;
}

void TestCompressService::summary()
{
    QFETCH(QList<CompressFileInfo>, rows);
    QFETCH(QString, message);
    QFETCH(bool, isError);
    bool error = false;
    // summary returns the message and reports through the pointer whether it is an error.
    QCOMPARE(CompressService::summary(rows, &error), message);
    QCOMPARE(error, isError);
    // 1,500,000 bytes shows as 1,5, with a decimal comma, so a megabyte here is 1,000,000 bytes.
    // With 1,048,576 it would read 1,4.
    QCOMPARE(CompressService::formatSize(1'500'000), u"1,5 MB"_qs);
}

QTEST_MAIN(TestCompressService)
#include "tst_compressservice.moc"
