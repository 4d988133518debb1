// Local text recognition with the real Tesseract: accuracy against known text next to the
// command-line pipeline, skewed and grainy pages, page breaks, pictures of every kind and the
// failure messages.

#include "ocrservice.h"

#include "testsupport.h"

#include <QDir>
#include <QPainter>
#include <QPdfWriter>
#include <QRandomGenerator>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>
#include <QXmlStreamReader>

#include <qpdf/QPDF.hh>
#include <qpdf/QPDFPageDocumentHelper.hh>
#include <qpdf/QPDFWriter.hh>

#include <cmath>
#include <vector>

namespace {

// simplified() trims the ends and turns each run of whitespace into one space, so line breaks and
// spacing do not count as errors.
QString normalized(const QString &text)
{
    return text.simplified();
}

// Character error rate of `ocr` against `truth`: edit distance over the length of the truth.
// With `partOfTruth` the OCR text is matched against the best stretch of the truth (a scan that
// holds one part of a longer text), and the rate is over the OCR text's length.
double characterErrorRate(const QString &ocrText, const QString &truthText, bool partOfTruth = false)
{
    // Levenshtein distance computed row by row over the OCR text (i) and the truth (j), keeping
    // only two rows. Without partOfTruth the first row is 0..n, so a match has to start at the
    // first character of the truth. With it the first row is all zeros and the minimum of the last
    // row is taken, so the match may start and end anywhere in the truth. For example, OCR "abc"
    // against truth "xxabcxx" gives a rate of 0 with partOfTruth and 4/7 without it.
    const QString a = normalized(ocrText);
    const QString b = normalized(truthText);
    std::vector<int> previous(size_t(b.size()) + 1);
    std::vector<int> current(size_t(b.size()) + 1);
    for (qsizetype j = 0; j <= b.size(); ++j)
        previous[size_t(j)] = partOfTruth ? 0 : int(j);
    for (qsizetype i = 1; i <= a.size(); ++i) {
        current[0] = int(i);
        for (qsizetype j = 1; j <= b.size(); ++j) {
            // The three choices are: a character of the OCR text left unmatched, a character of
            // the truth left unmatched, or the two characters paired at a cost of 0 if they are
            // equal and 1 if not.
            current[size_t(j)] = std::min({previous[size_t(j)] + 1, current[size_t(j - 1)] + 1,
                                           previous[size_t(j - 1)] + (a[i - 1] == b[j - 1] ? 0 : 1)});
        }
        std::swap(previous, current);
    }
    const int distance = partOfTruth ? *std::min_element(previous.begin(), previous.end()) : previous.back();
    // The max with 1 keeps an empty text from causing a division by zero.
    return double(distance) / double(std::max<qsizetype>(1, partOfTruth ? a.size() : b.size()));
}

// The paragraphs of a written document ("<break>" for a page break), read with an XML reader.
QStringList documentParagraphs(const QString &docx)
{
    // Each p start element opens a new, empty paragraph, each t element appends its text to the
    // newest paragraph, and a br element replaces the newest paragraph with the break marker.
    // name() is the local name, so w:p matches "p".
    QByteArray xml;
    TestSupport::run(u"unzip"_qs, {u"-p"_qs, docx, u"word/document.xml"_qs}, &xml);
    QStringList paragraphs;
    QXmlStreamReader reader(xml);
    while (!reader.atEnd()) {
        reader.readNext();
        if (!reader.isStartElement())
            continue;
        if (reader.name() == u"p")
            paragraphs.append(QString());
        else if (reader.name() == u"t")
            paragraphs.last() += reader.readElementText();
        else if (reader.name() == u"br")
            paragraphs.last() = u"<break>"_qs;
    }
    return paragraphs;
}

QString documentText(const QString &docx)
{
    QStringList paragraphs = documentParagraphs(docx);
    // Drops the page-break markers so the text can be compared with the truth, which has none.
    paragraphs.removeAll(u"<break>"_qs);
    return paragraphs.join(u'\n');
}

// What the command line makes of a picture: `tesseract IMAGE stdout -l pol+eng`.
QString commandLineText(const QString &image)
{
    QByteArray output;
    // Runs with the same languages that the results are compared under, so the command line serves
    // as a reference.
    TestSupport::run(u"tesseract"_qs, {image, u"stdout"_qs, u"-l"_qs, u"pol+eng"_qs}, &output, 300000);
    return QString::fromUtf8(output);
}

// Known Polish text on an A4 page at 300 dpi: ink `ink` on paper `paper`, turned by `degrees`,
// with grain of `grain` grey levels (standard deviation).
QString renderPage(const QString &path, const QStringList &lines, double degrees, int ink, int paper,
                   double grain, quint32 seed)
{
    // 2480 × 3508 pixels is A4 at 300 dpi, and 11811 dots per metre is the same 300 dpi. Storing
    // the resolution in the file lets a reader know the scale.
    QImage page(2480, 3508, QImage::Format_RGB32);
    page.fill(QColor(paper, paper, paper));
    page.setDotsPerMeterX(11811);
    page.setDotsPerMeterY(11811);
    {
        QPainter painter(&page);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setRenderHint(QPainter::TextAntialiasing);
        // Moving to the centre, rotating and moving back turns the page about its centre, so a
        // skewed line stays on the page.
        painter.translate(page.width() / 2.0, page.height() / 2.0);
        painter.rotate(degrees);
        painter.translate(-page.width() / 2.0, -page.height() / 2.0);
        QFont font(u"DejaVu Serif"_qs);
        font.setPixelSize(46); // 11 points at 300 dpi
        painter.setFont(font);
        painter.setPen(QColor(ink, ink, ink));
        // Lines start 250 pixels from the left and 300 pixels from the top, with their baselines
        // 80 pixels apart.
        int y = 300;
        for (const QString &line : lines) {
            painter.drawText(250, y, line);
            y += 80;
        }
    }
    // Grain: every pixel moves by a normal deviate of `grain` grey levels.
    QRandomGenerator random(seed);
    // With grain 0 the page is left untouched. The seed is fixed, so the same call always produces
    // the same picture.
    if (grain > 0) {
        for (int y = 0; y < page.height(); ++y) {
            auto *line = reinterpret_cast<QRgb *>(page.scanLine(y));
            // Box-Muller gives two deviates per draw, so x advances by two. The bound on k keeps
            // the second deviate off the end of a line of odd width.
            for (int x = 0; x < page.width(); x += 2) {
                // Box-Muller: two deviates per draw.
                const double u1 = std::max(random.generateDouble(), 1e-12);
                const double u2 = random.generateDouble();
                const double r = std::sqrt(-2.0 * std::log(u1)) * grain;
                const double deviates[2] = {r * std::cos(2 * M_PI * u2), r * std::sin(2 * M_PI * u2)};
                for (int k = 0; k < 2 && x + k < page.width(); ++k) {
                    // The value is taken through qGray and clamped to 0..255, so every pixel stays
                    // a valid grey.
                    const int value = std::clamp(qGray(line[x + k]) + int(deviates[k]), 0, 255);
                    line[x + k] = qRgb(value, value, value);
                }
            }
        }
    }
    page.save(path);
    // The text that was drawn, one line per row, serves as the truth for the error rate.
    return lines.join(u'\n');
}

QStringList polishLines()
{
    // Ten lines full of Polish diacritics, numbers and punctuation.
    // generatedPagesMatchTheCommandLine draws five of them on each of two pages.
    return {u"Zażółć gęślą jaźń — pchnąć w tę łódź jeża lub ośm skrzyń fig."_qs,
            u"Umowa najmu lokalu mieszkalnego nr 14/2026 zawarta w Łodzi."_qs,
            u"Wynajmujący: Grzegorz Brzęczyszczykiewicz, ul. Źródlana 7."_qs,
            u"Najemca zobowiązuje się płacić czynsz do dziesiątego dnia miesiąca."_qs,
            u"Kaucja wynosi 3 500,00 zł i podlega zwrotowi po opróżnieniu lokalu."_qs,
            u"Strony ustalają, że wszelkie zmiany wymagają formy pisemnej."_qs,
            u"Spór rozstrzyga sąd właściwy dla miejsca położenia nieruchomości."_qs,
            u"Załączniki: protokół zdawczo-odbiorczy, kopia aktu własności."_qs,
            u"Źdźbło trawy, żółw i ćma siedzą na gałęzi obok dziupli."_qs,
            u"Świadczenia dodatkowe obejmują wodę, gaz, ogrzewanie i wywóz śmieci."_qs};
}

} // namespace

class TestOCRService : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void generatedPagesMatchTheCommandLine();
    void skewedGrainyPages_data();
    void skewedGrainyPages();
    void corpusScansMatchTheCommandLine();
    void searchablePdfReadsAsTheDocument();
    void threePagePdf();
    void blankPageAndEscaping();
    void picturesOfEveryKind();
    void failures_data();
    void failures();
    void neverFewerPages();
    void batchAndNames();

private:
    QTemporaryDir m_dir;
};

void TestOCRService::initTestCase()
{
    QVERIFY(m_dir.isValid());
    TEKSTORIA_REQUIRE(!QStandardPaths::findExecutable(u"tesseract"_qs).isEmpty(), "tesseract");
    // The test stops here unless the environment limits OpenMP to one thread.
    QVERIFY2(qgetenv("OMP_THREAD_LIMIT") == "1", "tests run with OMP_THREAD_LIMIT=1");
}

void TestOCRService::generatedPagesMatchTheCommandLine()
{
    const QStringList lines = polishLines();
    for (int page = 0; page < 2; ++page) {
        const QString image = m_dir.filePath(u"clean-" + QString::number(page) + u".png");
        const QStringList half = page == 0 ? lines.mid(0, 5) : lines.mid(5);
        // Black ink on white paper with light grain (4 grey levels), and a different seed for each
        // page.
        const QString truth = renderPage(image, half, 0, 0, 255, 4, 7 + page);
        const OCRService::Result result = OCRService::recognize(image, std::nullopt);
        QVERIFY2(result.success, qPrintable(result.error.value_or(QString())));
        const double ours = characterErrorRate(documentText(*result.output), truth);
        const double theirs = characterErrorRate(commandLineText(image), truth);
        qInfo("clean page %d: CER ours %.4f, command line %.4f", page, ours, theirs);
        // Our error rate may be at most half a percentage point above the command line's, and it
        // must also stay under 1%.
        QVERIFY2(ours <= theirs + 0.005, qPrintable(QString::number(ours)));
        QVERIFY2(ours < 0.01, qPrintable(documentText(*result.output)));
    }
}

void TestOCRService::skewedGrainyPages_data()
{
    QTest::addColumn<double>("degrees");
    QTest::newRow("1 degree") << 1.0;
    QTest::newRow("-1.8 degrees") << -1.8;
    QTest::newRow("2.5 degrees") << 2.5;
}

void TestOCRService::skewedGrainyPages()
{
    QFETCH(double, degrees);
    const QString image = m_dir.filePath(u"skewed-"_qs + QString::number(degrees) + u".png");
    // Grey ink on grey paper (a hundred levels apart) under heavy grain.
    const QString truth =
        renderPage(image, polishLines(), degrees, 90, 190, 20, quint32(degrees * 100 + 1000));
    const OCRService::Result result = OCRService::recognize(image, std::nullopt);
    QVERIFY2(result.success, qPrintable(result.error.value_or(QString())));
    const double rate = characterErrorRate(documentText(*result.output), truth);
    qInfo("%.1f degrees: CER ours %.4f, command line %.4f", degrees, rate,
          characterErrorRate(commandLineText(image), truth));
    QVERIFY2(rate < 0.01, qPrintable(documentText(*result.output)));
}

void TestOCRService::corpusScansMatchTheCommandLine()
{
    const QString truth =
        QString::fromUtf8(TestSupport::readFile(TestSupport::corpusPath(u"web-text/sample_pl.txt"_qs)));
    for (const QString &scan : {u"images/sample_pl-part2-helvetica-scanner_HP_DeskJet_F4180_300dpi.tif"_qs,
                                u"images/sample_pl-part1-times-digital_cam.tif"_qs}) {
        // Each scan is copied into the temporary folder so the .docx written next to it lands
        // there too. Each scan holds only a part of the sample text, so the rate is computed with
        // partOfTruth.
        const QString input = m_dir.filePath(u"corpus/"_qs + QFileInfo(scan).fileName());
        QDir().mkpath(m_dir.filePath(u"corpus"_qs));
        QVERIFY(QFile::copy(TestSupport::corpusPath(scan), input));
        const OCRService::Result result = OCRService::recognize(input, std::nullopt);
        QVERIFY2(result.success, qPrintable(result.error.value_or(QString())));
        const double ours = characterErrorRate(documentText(*result.output), truth, true);
        const double theirs = characterErrorRate(commandLineText(input), truth, true);
        qInfo("%s: CER ours %.4f, command line %.4f", qPrintable(QFileInfo(scan).fileName()), ours, theirs);
        QVERIFY2(ours <= theirs + 0.005, qPrintable(QString::number(ours)));
    }
}

// The text layer of the PDF route holds what the Word route writes, as pdftotext reads it: the
// same pages recognised the same way, at most 0.2 percentage points more errors.
void TestOCRService::searchablePdfReadsAsTheDocument()
{
    const QString truth =
        QString::fromUtf8(TestSupport::readFile(TestSupport::corpusPath(u"web-text/sample_pl.txt"_qs)));
    QDir().mkpath(m_dir.filePath(u"warstwa"_qs));
    for (const QString &scan : {u"images/sample_pl-part2-helvetica-scanner_HP_DeskJet_F4180_300dpi.tif"_qs,
                                u"images/sample_pl-part1-times-digital_cam.tif"_qs}) {
        const QString input = m_dir.filePath(u"warstwa/"_qs + QFileInfo(scan).fileName());
        QVERIFY(QFile::copy(TestSupport::corpusPath(scan), input));
        const OCRService::Result word = OCRService::recognize(input, std::nullopt);
        const OCRService::Result pdf =
            OCRService::recognize(input, std::nullopt, OCRService::Output::searchablePdf);
        QVERIFY2(word.success && pdf.success, qPrintable(pdf.error.value_or(word.error.value_or(QString()))));
        QVERIFY(pdf.output->endsWith(u"_OCR.pdf"));
        QByteArray layer;
        // The "-" argument makes pdftotext print the text layer to standard output, and the test
        // requires it to exit with 0.
        QCOMPARE(TestSupport::run(u"pdftotext"_qs, {*pdf.output, u"-"_qs}, &layer), 0);
        const double wordRate = characterErrorRate(documentText(*word.output), truth, true);
        const double pdfRate = characterErrorRate(QString::fromUtf8(layer), truth, true);
        qInfo("%s: CER Word %.4f, PDF layer %.4f", qPrintable(QFileInfo(scan).fileName()), wordRate, pdfRate);
        QVERIFY2(pdfRate <= wordRate + 0.002, qPrintable(QString::fromUtf8(layer)));
    }
}

void TestOCRService::threePagePdf()
{
    const QString pdf = m_dir.filePath(u"trzy/SKAN.PDF"_qs);
    QDir().mkpath(m_dir.filePath(u"trzy"_qs));
    {
        QPdfWriter writer(pdf);
        // At 72 dpi a pixel is one point, so the font size and drawing positions are in PDF
        // points.
        writer.setResolution(72);
        QPainter painter(&writer);
        QFont font(u"DejaVu Sans"_qs);
        font.setPixelSize(14);
        painter.setFont(font);
        for (int page = 1; page <= 3; ++page) {
            if (page > 1)
                writer.newPage();
            painter.drawText(60, 80, u"Strona numer " + QString::number(page) + u" — żółć");
            painter.drawText(60, 110, u"Druga linia strony " + QString::number(page));
        }
    }
    const OCRService::Result result = OCRService::recognize(pdf, std::nullopt);
    QVERIFY2(result.success, qPrintable(result.error.value_or(QString())));
    QCOMPARE(result.output, m_dir.filePath(u"trzy/SKAN.docx"_qs));
    const QStringList paragraphs = documentParagraphs(*result.output);
    // Three pages give exactly two breaks.
    QCOMPARE(paragraphs.count(u"<break>"_qs), 2);
    // In page order, each break between the last line of a page and the first of the next.
    QCOMPARE(paragraphs, (QStringList{u"Strona numer 1 — żółć"_qs, u"Druga linia strony 1"_qs, u"<break>"_qs,
                                      u"Strona numer 2 — żółć"_qs, u"Druga linia strony 2"_qs, u"<break>"_qs,
                                      u"Strona numer 3 — żółć"_qs, u"Druga linia strony 3"_qs}));
}

void TestOCRService::blankPageAndEscaping()
{
    const QString blank = m_dir.filePath(u"pusta.png"_qs);
    // A white page without lines or grain should give one empty paragraph rather than none.
    renderPage(blank, {}, 0, 0, 255, 0, 1);
    OCRService::Result result = OCRService::recognize(blank, std::nullopt);
    QVERIFY(result.success);
    QCOMPARE(documentParagraphs(*result.output), QStringList{QString()});

    const QString marks = m_dir.filePath(u"znaki.png"_qs);
    renderPage(marks, {u"Kowalski & Syn <spółka> \"cytat\""_qs}, 0, 0, 255, 0, 2);
    result = OCRService::recognize(marks, std::nullopt);
    QVERIFY(result.success);
    // The XML reader returns the text with entities decoded, so the paragraph matches what was
    // drawn. The raw XML checked next shows that & and < were written escaped.
    QCOMPARE(documentParagraphs(*result.output), QStringList{u"Kowalski & Syn <spółka> \"cytat\""_qs});
    QByteArray xml;
    TestSupport::run(u"unzip"_qs, {u"-p"_qs, *result.output, u"word/document.xml"_qs}, &xml);
    QVERIFY(xml.contains("Kowalski &amp; Syn &lt;sp"));
}

void TestOCRService::picturesOfEveryKind()
{
    // Every page of a multi-page TIFF, a page break between them.
    OCRService::Result result =
        OCRService::recognize(TestSupport::corpusPath(u"images/testTIFF_multipage.tif"_qs), m_dir.path());
    QVERIFY2(result.success, qPrintable(result.error.value_or(QString())));
    const QStringList paragraphs = documentParagraphs(*result.output);
    QCOMPARE(paragraphs.count(u"<break>"_qs), 1);
    const QString text = paragraphs.join(u' ');
    // Page 2 has to come after the break, so the pages keep their order.
    QVERIFY2(text.indexOf(u"Page 1") >= 0 && text.indexOf(u"Page 2") > text.indexOf(u"<break>"),
             qPrintable(text));

    // HEIC through libheif (a desk photo: little or no text), BMP, a PNG without resolution.
    for (const QString &picture :
         {u"images/IMG_1034.heic"_qs, u"images/python.bmp"_qs, u"images/typewriter.png"_qs}) {
        result = OCRService::recognize(TestSupport::corpusPath(picture), m_dir.path());
        QVERIFY2(result.success, qPrintable(picture + u": " + result.error.value_or(QString())));
    }
    // After the loop, result holds the last picture in the list, the PNG, so this checks that text
    // was read from it.
    QVERIFY(documentText(*result.output).contains(u"Linzensoep a la Waterman"));
    QCOMPARE(OCRService::loadImages(TestSupport::corpusPath(u"images/IMG_1034.heic"_qs)).first().size(),
             QSize(4032, 3024));
    QCOMPARE(OCRService::loadImages(TestSupport::corpusPath(u"images/testTIFF_multipage.tif"_qs)).size(), 2);
}

void TestOCRService::failures_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QByteArray>("content");
    QTest::addColumn<QString>("message");
    QTest::newRow("unsupported before missing")
        << u"notatki.txt"_qs << QByteArray() << u"Nieobsługiwany format: .txt"_qs;
    // A file without an extension is still reported as an unsupported format, with just the dot
    // shown.
    QTest::newRow("no extension") << u"skan"_qs << QByteArray("x") << u"Nieobsługiwany format: ."_qs;
    QTest::newRow("word document") << u"skan.DOCX"_qs << QByteArray("x")
                                   << u"Nieobsługiwany format: .docx"_qs;
    // The extension is matched in any case: .PDF passes the format check and fails only because
    // the file does not exist.
    QTest::newRow("missing") << u"brak.PDF"_qs << QByteArray() << u"Plik nie istnieje"_qs;
    QTest::newRow("unreadable picture")
        << u"zepsuty.png"_qs << QByteArray("\x89PNG\r\n garbage") << u"Nie udało się wczytać obrazu"_qs;
    QTest::newRow("unreadable heic") << u"zepsuty.heic"_qs << QByteArray("ftypheic")
                                     << u"Nie udało się wczytać obrazu"_qs;
    QTest::newRow("empty PDF file") << u"pusty.pdf"_qs << QByteArray("") << u"Plik jest pusty"_qs;
    QTest::newRow("PDF that is not one") << u"nie.pdf"_qs << QByteArray("%PDF-1.4 broken")
                                         << u"Błąd OCR: Plik jest uszkodzony lub nie jest plikiem PDF"_qs;
    QTest::newRow("password-protected PDF")
        << u"zamknięty.pdf"_qs
        << TestSupport::readFile(TestSupport::corpusPath(u"pdf/libreoffice-writer-password.pdf"_qs))
        << u"Błąd OCR: Plik jest chroniony hasłem"_qs;
}

void TestOCRService::failures()
{
    QFETCH(QString, name);
    QFETCH(QByteArray, content);
    QFETCH(QString, message);
    const QString path = m_dir.filePath(u"failures/"_qs + name);
    // Rows with empty content leave the file unwritten, except the row whose name starts with
    // "pusty", which needs an empty file that exists. In the first row the file is never written,
    // so the format error has to come before the existence check.
    if (!content.isEmpty() || name.startsWith(u"pusty"))
        QVERIFY(TestSupport::writeFile(path, content));
    const OCRService::Result result = OCRService::recognize(path, std::nullopt);
    QVERIFY(!result.success && !result.output);
    QCOMPARE(result.error, message);
    // Even a failed result keeps the input path it was given.
    QCOMPARE(result.input, path);
}

void TestOCRService::neverFewerPages()
{
    // A two-page TIFF cut short: its second page cannot be read, so the file fails.
    const QByteArray tiff =
        TestSupport::readFile(TestSupport::corpusPath(u"images/testTIFF_multipage.tif"_qs));
    TEKSTORIA_REQUIRE(!tiff.isEmpty(), "the shared corpus");
    QCOMPARE(OCRService::loadImages(TestSupport::corpusPath(u"images/testTIFF_multipage.tif"_qs)).size(), 2);
    const QString cut = m_dir.filePath(u"never/uciety.tif"_qs);
    QDir().mkpath(m_dir.filePath(u"never"_qs));
    // Keeping 99% of the bytes cuts into the last page. The whole file must then fail, not come
    // back with a single page.
    QVERIFY(TestSupport::writeFile(cut, tiff.left(tiff.size() * 99 / 100)));
    OCRService::Result result = OCRService::recognize(cut, std::nullopt);
    QVERIFY(!result.success && !result.output);
    QCOMPARE(result.error, u"Nie udało się wczytać obrazu"_qs);

    // A PDF whose second page cannot be drawn: a page box of nothing, or of 50 metres (Poppler
    // would draw a blank piece of it, read as a page without text).
    QVERIFY(TestSupport::makePdf(m_dir.filePath(u"never/dobry.pdf"_qs), u"S"_qs, 3));
    // Loads the three-page PDF with qpdf, gives its second page (index 1) a new MediaBox and empty
    // contents, and writes the result under a new name.
    const auto withSecondBox = [&](const QString &name, QPDFObjectHandle::Rectangle box) {
        QPDF source;
        const QByteArray in = QFile::encodeName(m_dir.filePath(u"never/dobry.pdf"_qs));
        source.processFile(in.constData());
        QPDFObjectHandle page = QPDFPageDocumentHelper(source).getAllPages()[1].getObjectHandle();
        page.replaceKey("/MediaBox", QPDFObjectHandle::newFromRectangle(box));
        // Without text, so that the searchable PDF does not leave it as it is.
        page.replaceKey("/Contents", source.newStream(""));
        const QByteArray out = QFile::encodeName(m_dir.filePath(u"never/"_qs + name));
        QPDFWriter writer(source, out.constData());
        writer.write();
        return m_dir.filePath(u"never/"_qs + name);
    };
    const QString empty = withSecondBox(u"pusta.pdf"_qs, {0, 0, 0, 0});
    // 141732 points ÷ 72 × 2.54 ≈ 5000 cm, the size the expected message names.
    const QString huge = withSecondBox(u"olbrzymia.pdf"_qs, {0, 0, 141732, 141732});
    const QString tooBig =
        u"Błąd OCR: nie można narysować strony 2 — ma 5000 × 5000 cm, za dużo do rozpoznania"_qs;
    // The oversized page is tried with both output kinds, and each of them has to fail with the
    // same message.
    for (const auto &[input, output, message] :
         {std::tuple(empty, OCRService::Output::word, u"Błąd OCR: nie można narysować strony 2"_qs),
          std::tuple(huge, OCRService::Output::word, tooBig),
          std::tuple(huge, OCRService::Output::searchablePdf, tooBig)}) {
        result = OCRService::recognize(input, std::nullopt, output);
        QVERIFY(!result.success && !result.output);
        QCOMPARE(result.error, message);
    }
    // None of the failures may leave a .docx or an _OCR.pdf behind.
    QCOMPARE(QDir(m_dir.filePath(u"never"_qs)).entryList({u"*.docx"_qs, u"*_OCR.pdf"_qs}), QStringList());
}

void TestOCRService::batchAndNames()
{
    const QString folder = m_dir.filePath(u"batch"_qs);
    QDir().mkpath(folder);
    const QString a = folder + u"/skan.png";
    renderPage(a, {u"Pierwszy dokument"_qs}, 0, 0, 255, 0, 3);
    // A file already holds the first output name, so the first result is expected under a numbered
    // name and this file must come through unchanged.
    TestSupport::writeFile(folder + u"/skan.docx", "the user's own document");
    const QStringList files{a, folder + u"/opis.txt", a};
    QList<std::pair<int, int>> calls;
    const QList<OCRService::Result> results = OCRService::recognizeBatch(
        files, std::nullopt, [&](int done, int total, const OCRService::Result &result) {
            calls.append({done, total});
            QCOMPARE(result.input, files[done - 1]);
        });
    QCOMPARE(calls, (QList<std::pair<int, int>>{{1, 3}, {2, 3}, {3, 3}}));
    QCOMPARE(results[0].output, QString(folder + u"/skan (2).docx"));
    QCOMPARE(results[1].error, u"Nieobsługiwany format: .txt"_qs);
    // The same picture listed twice gets a new name each time, the next number after the first
    // run's.
    QCOMPARE(results[2].output, QString(folder + u"/skan (3).docx"));
    QCOMPARE(TestSupport::readFile(folder + u"/skan.docx"), QByteArray("the user's own document"));
    QCOMPARE(documentParagraphs(*results[2].output), QStringList{u"Pierwszy dokument"_qs});
}

QTEST_MAIN(TestOCRService)
#include "tst_ocrservice.moc"
