#include "ocrservice.h"
#include "pdfdocument.h"

#include "testsupport.h"

#include <QBuffer>
#include <QCryptographicHash>
#include <QDir>
#include <QFontMetricsF>
#include <QImageReader>
#include <QPainter>
#include <QPdfWriter>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTest>

#include <qpdf/QPDF.hh>
#include <qpdf/QPDFPageDocumentHelper.hh>
#include <qpdf/QPDFPageObjectHelper.hh>
#include <qpdf/QPDFWriter.hh>

namespace {

constexpr int dpi = 300;
const QString marked = u"Umowa"_qs;

// An A4 scan at 300 dpi of a few Polish lines, turned by `degrees` about its middle; the box of
// `marked` on the page as printed, in points from the top left.
QRectF drawScan(QImage &page, double degrees)
{
    page = QImage(2480, 3508, QImage::Format_RGB32);
    page.fill(Qt::white);
    page.setDotsPerMeterX(11811);
    page.setDotsPerMeterY(11811);
    QPainter painter(&page);
    painter.setRenderHint(QPainter::TextAntialiasing);
    QFont font(u"DejaVu Serif"_qs);
    font.setPixelSize(50);
    painter.setFont(font);
    painter.translate(page.width() / 2.0, page.height() / 2.0);
    painter.rotate(degrees);
    painter.translate(-page.width() / 2.0, -page.height() / 2.0);
    const QStringList lines{u"Zażółć gęślą jaźń — pchnąć w tę łódź jeża."_qs,
                            marked + u" najmu lokalu mieszkalnego nr 14/2026 w Łodzi."_qs,
                            u"Czynsz płatny do dziesiątego dnia każdego miesiąca."_qs};
    int y = 900;
    for (const QString &line : lines) {
        painter.drawText(400, y, line);
        y += 90;
    }
    const QRectF word = QFontMetricsF(font).tightBoundingRect(marked).translated(400, 990);
    const QRectF shown = painter.transform().mapRect(word);
    return QRectF(shown.topLeft() * 72.0 / dpi, shown.size() * 72.0 / dpi);
}

// The box that pdftotext gives `word` on the first page, in points from the top left of the
// page as shown.
std::optional<QRectF> wordBox(const QString &pdf, const QString &word)
{
    QByteArray html;
    TestSupport::run(u"pdftotext"_qs, {u"-bbox"_qs, u"-f"_qs, u"1"_qs, u"-l"_qs, u"1"_qs, pdf, u"-"_qs},
                     &html);
    static const QRegularExpression pattern(QStringLiteral(
        "<word xMin=\"([\\d.]+)\" yMin=\"([\\d.]+)\" xMax=\"([\\d.]+)\" yMax=\"([\\d.]+)\">([^<]*)</word>"));
    for (const QRegularExpressionMatch &match : pattern.globalMatch(QString::fromUtf8(html))) {
        if (match.captured(5) == word)
            return QRectF(QPointF(match.captured(1).toDouble(), match.captured(2).toDouble()),
                          QPointF(match.captured(3).toDouble(), match.captured(4).toDouble()));
    }
    return std::nullopt;
}

// A scanner's PDF: the picture as a JPEG over a page of its size at 300 dpi.
bool scanPdf(const QImage &picture, const QString &path)
{
    QByteArray jpeg;
    QBuffer buffer(&jpeg);
    buffer.open(QIODevice::WriteOnly);
    if (!picture.save(&buffer, "JPEG", 85))
        return false;
    PdfWriter writer;
    return writer.addJpegPage(jpeg,
                              QRectF(0, 0, picture.width() * 72.0 / dpi, picture.height() * 72.0 / dpi)) &&
           writer.write(path);
}

// Every image stream of a PDF, raw, in the order qpdf lists the objects.
QList<QByteArray> imageStreams(const QString &path)
{
    QPDF pdf;
    pdf.setSuppressWarnings(true);
    pdf.processFile(QFile::encodeName(path).constData());
    QList<QByteArray> streams;
    for (QPDFObjectHandle &object : pdf.getAllObjects()) {
        if (object.isStream() && object.getDict().getKey("/Subtype").isNameAndEquals("/Image")) {
            const auto data = object.getRawStreamData();
            streams.append(QCryptographicHash::hash(
                QByteArrayView(data->getBuffer(), qsizetype(data->getSize())), QCryptographicHash::Sha256));
        }
    }
    std::sort(streams.begin(), streams.end());
    return streams;
}

QList<QSizeF> pageSizes(const QString &path)
{
    QPDF pdf;
    pdf.setSuppressWarnings(true);
    pdf.processFile(QFile::encodeName(path).constData());
    QList<QSizeF> sizes;
    for (QPDFPageObjectHelper &page : QPDFPageDocumentHelper(pdf).getAllPages()) {
        const auto box = page.getCropBox().getArrayAsRectangle();
        sizes.append(QSizeF(box.urx - box.llx, box.ury - box.lly));
    }
    return sizes;
}

QString pageText(const QString &pdf, int page)
{
    QByteArray text;
    TestSupport::run(u"pdftotext"_qs,
                     {u"-f"_qs, QString::number(page), u"-l"_qs, QString::number(page), pdf, u"-"_qs}, &text);
    return QString::fromUtf8(text).trimmed();
}

// Changes the first page of `path` in place.
void editFirstPage(const QString &path, const std::function<void(QPDFObjectHandle)> &edit)
{
    QPDF pdf;
    pdf.processFile(QFile::encodeName(path).constData());
    edit(QPDFPageDocumentHelper(pdf).getAllPages().front().getObjectHandle());
    const QString edited = path + u".nowy"_qs;
    // The writer keeps the name's pointer: the bytes must outlive it.
    const QByteArray name = QFile::encodeName(edited);
    QPDFWriter writer(pdf, name.constData());
    writer.write();
    QFile::remove(path);
    QFile::rename(edited, path);
}

} // namespace

class TestSearchablePdf : public QObject
{
    Q_OBJECT

private slots:
    void wordSitsInItsBox_data();
    void wordSitsInItsBox();
    void pagesStayAsTheyWere();
    void pageWithTextKeepsItsOwn();
    void picturesKeepTheirBytes();

private:
    QTemporaryDir m_dir;
};

void TestSearchablePdf::wordSitsInItsBox_data()
{
    QTest::addColumn<QString>("kind");
    QTest::newRow("straight picture file") << u"png"_qs;
    QTest::newRow("scanned PDF page") << u"pdf"_qs;
    QTest::newRow("page turned by /Rotate") << u"rotated"_qs;
    QTest::newRow("page with a crop box") << u"cropped"_qs;
    QTest::newRow("skewed scan") << u"skewed"_qs;
}

// The recognised word lies where the word is printed on the page as shown, within a few points:
// through the page's turn, its crop box and the straightening of a skewed scan.
void TestSearchablePdf::wordSitsInItsBox()
{
    QFETCH(QString, kind);
    const QString folder = m_dir.filePath(kind);
    QDir().mkpath(folder);
    QImage page;
    QRectF expected = drawScan(page, kind == u"skewed" ? 1.5 : 0);
    QString input = folder + u"/skan.png";
    if (kind == u"png") {
        QVERIFY(page.save(input));
    } else {
        // The scanner's PDF; a turned page stores its picture turned back.
        input = folder + u"/skan.pdf";
        QVERIFY(scanPdf(kind == u"rotated" ? page.transformed(QTransform().rotate(-90)) : page, input));
        if (kind == u"rotated")
            editFirstPage(
                input, [](QPDFObjectHandle p) { p.replaceKey("/Rotate", QPDFObjectHandle::newInteger(90)); });
        if (kind == u"cropped") {
            // 40 points off the left, 60 off the top of the 842-point page.
            editFirstPage(input, [](QPDFObjectHandle p) {
                p.replaceKey("/CropBox", QPDFObjectHandle::newFromRectangle({40, 0, 595.2, 842 - 60}));
            });
            // pdftotext places words in the media box's frame: the word stays where it is printed.
        }
    }
    const OCRService::Result result =
        OCRService::recognize(input, std::nullopt, OCRService::Output::searchablePdf);
    QVERIFY2(result.success, qPrintable(result.error.value_or(QString())));
    QCOMPARE(QFileInfo(*result.output).fileName(), u"skan_OCR.pdf"_qs);
    QCOMPARE(TestSupport::run(u"qpdf"_qs, {u"--check"_qs, *result.output}), 0);
    const std::optional<QRectF> found = wordBox(*result.output, marked);
    QVERIFY2(found, qPrintable(pageText(*result.output, 1)));
    // Starts where the printed word starts, ends within it (the engine's boxes run a little
    // short), and stands on its line.
    const auto describe = [](const QRectF &r) {
        return QStringLiteral("%1,%2 to %3,%4").arg(r.left()).arg(r.top()).arg(r.right()).arg(r.bottom());
    };
    QVERIFY2(std::abs(found->left() - expected.left()) < 4 && found->right() < expected.right() + 4 &&
                 found->width() > expected.width() * 0.6 &&
                 std::abs(found->center().y() - expected.center().y()) < 4,
             qPrintable(u"found " + describe(*found) + u", printed " + describe(expected)));
    QVERIFY(pageText(*result.output, 1).contains(u"Łodzi"));
}

// A scanned PDF keeps its pages: their number, sizes and pictures byte for byte; the layer adds
// little.
void TestSearchablePdf::pagesStayAsTheyWere()
{
    for (const QString &scan : {u"pdf/c02-22.pdf"_qs, u"pdf/scan-bad.pdf"_qs}) {
        const QString input = TestSupport::corpusPath(scan);
        QTemporaryDir out;
        const OCRService::Result result =
            OCRService::recognize(input, out.path(), OCRService::Output::searchablePdf);
        QVERIFY2(result.success, qPrintable(result.error.value_or(QString())));
        QCOMPARE(pageSizes(*result.output), pageSizes(input));
        QCOMPARE(imageStreams(*result.output), imageStreams(input));
        QCOMPARE(TestSupport::run(u"qpdf"_qs, {u"--check"_qs, *result.output}), 0);
        QVERIFY2(QFileInfo(*result.output).size() <= QFileInfo(input).size() * 105 / 100 + 8000,
                 qPrintable(QString::number(QFileInfo(*result.output).size())));
    }
}

// A page that already has text (typed, or recognised before) is not given a second layer; the
// scanned page beside it is.
void TestSearchablePdf::pageWithTextKeepsItsOwn()
{
    const QString folder = m_dir.filePath(u"mieszany"_qs);
    QDir().mkpath(folder);
    QImage page;
    drawScan(page, 0);
    QVERIFY(scanPdf(page, folder + u"/skan.pdf"));
    {
        QPdfWriter writer(folder + u"/tekst.pdf");
        writer.setResolution(72);
        QPainter painter(&writer);
        painter.drawText(60, 80, u"Strona z własnym tekstem"_qs);
    }
    const QString input = folder + u"/oba.pdf";
    QCOMPARE(TestSupport::run(u"qpdf"_qs, {u"--empty"_qs, u"--pages"_qs, folder + u"/tekst.pdf",
                                           folder + u"/skan.pdf", u"--"_qs, input}),
             0);
    const OCRService::Result result =
        OCRService::recognize(input, std::nullopt, OCRService::Output::searchablePdf);
    QVERIFY2(result.success, qPrintable(result.error.value_or(QString())));
    QCOMPARE(pageText(*result.output, 1), u"Strona z własnym tekstem"_qs);
    QVERIFY(pageText(*result.output, 2).contains(marked));
    // The untouched page keeps its content streams as they were.
    QPDF before;
    before.processFile(QFile::encodeName(input).constData());
    QPDF after;
    after.processFile(QFile::encodeName(*result.output).constData());
    QCOMPARE(QPDFPageDocumentHelper(after)
                 .getAllPages()[0]
                 .getObjectHandle()
                 .getKey("/Contents")
                 .unparseResolved(),
             QPDFPageDocumentHelper(before)
                 .getAllPages()[0]
                 .getObjectHandle()
                 .getKey("/Contents")
                 .unparseResolved());
}

// Picture files become pages of their own size: a JPEG goes in byte for byte, a TIFF page by page.
void TestSearchablePdf::picturesKeepTheirBytes()
{
    QTemporaryDir out;
    const QString jpeg = TestSupport::corpusPath(u"images/baiona_color.jpg"_qs);
    const OCRService::Result photo =
        OCRService::recognize(jpeg, out.path(), OCRService::Output::searchablePdf);
    QVERIFY2(photo.success, qPrintable(photo.error.value_or(QString())));
    QCOMPARE(imageStreams(*photo.output), QList<QByteArray>{QCryptographicHash::hash(
                                              TestSupport::readFile(jpeg), QCryptographicHash::Sha256)});
    const QImage picture(jpeg);
    const int found = qRound(picture.dotsPerMeterX() * 0.0254);
    const double shownAt = found >= 70 && found <= 2400 ? found : 300;
    QCOMPARE(pageSizes(*photo.output),
             QList<QSizeF>{QSizeF(picture.width() * 72.0 / shownAt, picture.height() * 72.0 / shownAt)});

    const OCRService::Result tiff =
        OCRService::recognize(TestSupport::corpusPath(u"images/testTIFF_multipage.tif"_qs), out.path(),
                              OCRService::Output::searchablePdf);
    QVERIFY2(tiff.success, qPrintable(tiff.error.value_or(QString())));
    QImageReader reader(TestSupport::corpusPath(u"images/testTIFF_multipage.tif"_qs));
    QCOMPARE(pageSizes(*tiff.output).size(), reader.imageCount());
    QCOMPARE(TestSupport::run(u"qpdf"_qs, {u"--check"_qs, *tiff.output}), 0);
}

QTEST_MAIN(TestSearchablePdf)
#include "tst_searchablepdf.moc"
