// The built-in renderer and its document readers (DOCX, RTF, Word 97, HTML, text), also on
// damaged files.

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

#include <unistd.h>

using namespace std::chrono_literals;
using Orientation = ConvertService::PageOrientation;

namespace {

// Words of the first page with their boxes, through pdftotext -bbox.
struct Word
{
    // Word text exactly as pdftotext prints it inside the element; entities such as &amp; are not
    // unescaped here.
    QString text;
    // Left and top edges of the word's box, in the units pdftotext -bbox reports; the tests read
    // them as points from the page's top-left corner.
    double xMin;
    double yMin;
};

// Runs pdftotext on page 1 only, writing its HTML to stdout ("-"), then pulls each <word> element
// out by regex; a page with no text, or output the pattern misses, gives an empty list.
QList<Word> firstPageWords(const QString &pdf)
{
    QByteArray html;
    TestSupport::run(u"pdftotext"_qs, {u"-bbox"_qs, u"-f"_qs, u"1"_qs, u"-l"_qs, u"1"_qs, pdf, u"-"_qs},
                     &html);
    QList<Word> words;
    // The pattern expects xMin right before yMin, and text without '<'; a word in another
    // attribute order is silently skipped.
    const QRegularExpression pattern(uR"re(<word xMin="([\d.]+)" yMin="([\d.]+)"[^>]*>([^<]*)</word>)re"_qs);
    for (auto it = pattern.globalMatch(QString::fromUtf8(html)); it.hasNext();) {
        const QRegularExpressionMatch match = it.next();
        words.append({match.captured(3), match.captured(1).toDouble(), match.captured(2).toDouble()});
    }
    return words;
}

// Pages are joined with a form feed, so a count over the whole document still sees where each page
// ends.
QString pdfText(const QString &pdf)
{
    return TestSupport::pdfPageTexts(pdf).join(u'\f');
}

} // namespace

// Drives the built-in renderer through ConvertService with no LibreOffice, and calls
// DocumentReaders::read directly on corrupted inputs.
class TestDocumentReaders : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();

    void nativeRenderer_data();
    void nativeRenderer();
    void nativeRendererPagesAndNames();
    void nativeRendererFailures();
    void readersSurviveDamagedFiles();

private:
    // Supplies the test's temporary folder, paths inside it and copies of corpus files into a work
    // area.
    ConvertFixture m_dir;
};

void TestDocumentReaders::initTestCase()
{
    // Every test writes below this folder, so the suite stops if it cannot be set up.
    QVERIFY(m_dir.useOwnTempFolder());
}

void TestDocumentReaders::init()
{
    // Cleared before and after each test so no stored setting from one test reaches the next.
    QSettings().clear();
}

void TestDocumentReaders::cleanup()
{
    QSettings().clear();
}

// A file is either a corpus path or "generated:" plus a name the test writes itself; every
// expected fragment must appear in the PDF's text.
void TestDocumentReaders::nativeRenderer_data()
{
    QTest::addColumn<QString>("file");
    QTest::addColumn<QStringList>("expected");
    // Its first paragraph is an empty line.
    QTest::newRow("docx") << u"word-processing/stress017.docx"_qs
                          << QStringList{u"Regionalna Dyrekcja Lasów Państwowych"_qs,
                                         u"Puszczy Białowieskiej"_qs};
    QTest::newRow("rtf cp1250") << u"word-processing/testRTFWindowsCodepage1250.rtf"_qs
                                << QStringList{u"zażółć gęślą jaźń"_qs, u"ZAŻÓŁĆ GĘŚLĄ JAŹŃ"_qs};
    QTest::newRow("doc")
        << u"word-processing/au.edu.utas.www___data_assets_word_doc_0003_154335_International-Travel-Approval-Request-Form.doc"_qs
        << QStringList{u"International Travel"_qs, u"Approval"_qs};
    QTest::newRow("htm") << u"web-text/test.htm"_qs << QStringList{u"Test document"_qs};
    QTest::newRow("txt utf-8") << u"web-text/sample_pl.txt"_qs
                               << QStringList{u"„Pchnąć w tę łódź” jeża"_qs, u"ZMRUŻEŃ CZĘŚĆ ŁÓDŹ"_qs};
    QTest::newRow("txt cp1250") << u"generated:cp1250.txt"_qs << QStringList{u"Ulica Holszańska, Łódź"_qs};
    QTest::newRow("html utf-8 without a declaration")
        << u"generated:polski.html"_qs << QStringList{u"Żółta gęś"_qs, u"Komórka 1"_qs};
    QTest::newRow("rtf unicode escapes") << u"generated:unicode.rtf"_qs << QStringList{u"Źdźbło ćmy"_qs};
}

void TestDocumentReaders::nativeRenderer()
{
    QFETCH(QString, file);
    QFETCH(QStringList, expected);
    ConvertService::setCustomSofficePath(m_dir.filePath(u"no-such-soffice"_qs));
    const ConvertService::Office none{QStringList()};
    QVERIFY(!ConvertService::isSofficeAvailable(none));

    QString input;
    if (file.startsWith(u"generated:")) {
        // mid(10) drops the 10 characters of "generated:", so "generated:cp1250.txt" becomes
        // native/cp1250.txt.
        input = m_dir.filePath(u"native/" + file.mid(10));
        if (input.endsWith(u".txt"))
            TestSupport::writeFile(input, "Ulica Holsza\xf1ska, \xa3\xf3"
                                          "d\x9f\n");
        else if (input.endsWith(u".html"))
            TestSupport::writeFile(
                input, u"<h1>Żółta gęś</h1><table><tr><td>Komórka 1</td><td>Komórka 2</td></tr></table>"_qs
                           .toUtf8());
        else
            TestSupport::writeFile(input, "{\\rtf1\\ansi\\uc1 \\u377?d\\u378?b\\u322?o \\u263?my\\par}");
    } else {
        input = m_dir.copyToWork(file);
    }
    const QString out = m_dir.filePath(u"native-out"_qs);
    QDir().mkpath(out);
    const ConvertService::Result result =
        ConvertService::convert(input, out, Orientation::landscape, ConvertService::defaultTimeLimit, none);
    QVERIFY2(result.success, qPrintable(result.error.value_or(QString())));
    QVERIFY(TestSupport::qpdfCheck(*result.output));

    const std::unique_ptr<PdfDocument> pdf = PdfDocument::open(*result.output);
    QVERIFY(pdf && pdf->pageCount() >= 1);
    QCOMPARE(pdf->mediaBox(0), QRectF(0, 0, 595, 842)); // A4, whatever was asked
    // simplified() collapses line breaks and runs of spaces, so a fragment split across lines
    // still matches.
    const QString text = pdfText(*result.output).simplified();
    for (const QString &part : std::as_const(expected))
        QVERIFY2(text.contains(part), qPrintable(text.left(600)));

    const QList<Word> words = firstPageWords(*result.output);
    QVERIFY(!words.isEmpty());
    // Start values far above any page coordinate; the list is non-empty, so both are replaced by
    // real minima.
    double left = 1e9;
    double top = 1e9;
    for (const Word &word : words) {
        left = std::min(left, word.xMin);
        top = std::min(top, word.yMin);
    }
    // The leftmost word must sit at a left margin of about 50 points (49 to 53).
    QVERIFY2(left >= 49 && left < 53, qPrintable(QString::number(left)));
    // stress017 opens with an empty paragraph, so its first text sits one 12-point line lower: the
    // top edge is accepted in 61–68 instead of 49–56.
    const double lineHeight = file.contains(u"stress017") ? 12 : 0;
    QVERIFY2(top >= 49 + lineHeight && top < 56 + lineHeight, qPrintable(QString::number(top)));
}

void TestDocumentReaders::nativeRendererPagesAndNames()
{
    const QString folder = m_dir.filePath(u"pages"_qs);
    QString threePages;
    // 150 lines that must fill exactly three pages, which means a page holds at least 50 and fewer
    // than 75 lines.
    for (int line = 1; line <= 150; ++line)
        threePages += u"Wiersz " + QString::number(line) + u" — zażółć\n";
    TestSupport::writeFile(folder + u"/long.txt", threePages.toUtf8());
    TestSupport::writeFile(folder + u"/short.txt", "Jedna linia");
    // A PDF already sitting where short.txt's output would go; it must stay untouched and the
    // output must take the name "short (2).pdf".
    TestSupport::writeFile(folder + u"/short.pdf", "user's own file");

    ConvertService::Result result = ConvertService::convertNative(folder + u"/long.txt", folder);
    QVERIFY(result.success);
    QCOMPARE(PdfDocument::open(*result.output)->pageCount(), 3);
    const QStringList pages = TestSupport::pdfPageTexts(*result.output);
    QVERIFY(pages[0].startsWith(u"Wiersz 1 —"));
    QVERIFY(pages[2].contains(u"Wiersz 150 — zażółć"));
    // No line is cut between pages.
    const QString all = pdfText(*result.output);
    QVERIFY2(all.count(u"Wiersz"_qs) == 150, qPrintable(all));

    result = ConvertService::convertNative(folder + u"/short.txt", folder);
    QVERIFY(result.success);
    QCOMPARE(result.output, QString(folder + u"/short (2).pdf"));
    QCOMPARE(PdfDocument::open(*result.output)->pageCount(), 1);
    QCOMPARE(TestSupport::readFile(folder + u"/short.pdf"), QByteArray("user's own file"));
}

void TestDocumentReaders::nativeRendererFailures()
{
    const QString folder = m_dir.filePath(u"failures"_qs);
    QDir().mkpath(folder);
    // Counts only files, so the output folder itself is not counted.
    const auto entries = [&] { return QDir(folder).entryList(QDir::Files).size(); };

    TestSupport::writeFile(folder + u"/empty.txt", "");
    ConvertService::Result result = ConvertService::convertNative(folder + u"/empty.txt", folder);
    QCOMPARE(result.error, u"Plik jest pusty lub nie można odczytać zawartości"_qs);
    // Only empty.txt is there, so the failed conversion left no PDF behind.
    QCOMPARE(entries(), 1);

    QFile::copy(TestSupport::corpusPath(u"nasty/testWordPerfect_42.doc"_qs), folder + u"/wordperfect.doc");
    QFile::copy(TestSupport::corpusPath(u"nasty/bug53475-password-is-pass.docx"_qs),
                folder + u"/secret.docx");
    TestSupport::writeFile(folder + u"/broken.rtf", "not rtf at all");
    // Three inputs the readers must refuse: WordPerfect data under a .doc name, a
    // password-protected .docx and an .rtf without an RTF header. Each needs the fixed error
    // prefix and no output.
    for (const QString &name : {u"wordperfect.doc"_qs, u"secret.docx"_qs, u"broken.rtf"_qs}) {
        result = ConvertService::convertNative(folder + u'/' + name, folder);
        QVERIFY2(result.error && result.error->startsWith(u"Nie udało się odczytać pliku: "),
                 qPrintable(result.error.value_or(QString())));
        QVERIFY(!result.output);
    }
    // The four inputs alone, so none of the refusals wrote a PDF.
    QCOMPARE(entries(), 4);
}

void TestDocumentReaders::readersSurviveDamagedFiles()
{
    // Cut short and bit-flipped copies of real files: read or refused, never a crash or a read
    // outside the data (the sanitizer build watches).
    const QList<std::pair<QString, QString>> sources{
        {u"word-processing/au.edu.utas.www___data_assets_word_doc_0003_154335_International-Travel-Approval-Request-Form.doc"_qs,
         u"doc"_qs},
        {u"word-processing/testRTFWindowsCodepage1250.rtf"_qs, u"rtf"_qs},
        {u"word-processing/stress017.docx"_qs, u"docx"_qs},
        {u"web-text/test.htm"_qs, u"htm"_qs}};
    // A fixed seed gives the same damaged variants on every run, so a failure can be repeated.
    QRandomGenerator random(20261212);
    const QString path = m_dir.filePath(u"damaged/input"_qs);
    for (const auto &[source, extension] : sources) {
        const QByteArray original = TestSupport::readFile(TestSupport::corpusPath(source));
        QVERIFY(!original.isEmpty());
        QList<QByteArray> variants;
        // 24 truncations at 1/25 to 24/25 of the size; for 1000 bytes that is 40, 80, … 960 bytes,
        // never empty and never whole.
        for (int i = 1; i <= 24; ++i)
            variants.append(original.left(original.size() * i / 25));
        // 40 copies with 8 random bytes each overwritten; a position can be hit twice, and a byte
        // can keep its value.
        for (int i = 0; i < 40; ++i) {
            QByteArray flipped = original;
            for (int k = 0; k < 8; ++k)
                flipped[qsizetype(random.bounded(quint32(flipped.size())))] = char(random.bounded(256));
            variants.append(flipped);
        }
        for (const QByteArray &variant : std::as_const(variants)) {
            // One path per extension, overwritten for each variant; the extension picks the
            // reader.
            QVERIFY(TestSupport::writeFile(path + u'.' + extension, variant));
            QTextDocument document;
            QString error;
            const bool read = DocumentReaders::read(path + u'.' + extension, document, &error);
            // Refusing is allowed only with a non-empty error message; a successful read needs
            // none.
            QVERIFY(read || !error.isEmpty());
        }
    }
}

QTEST_MAIN(TestDocumentReaders)
#include "tst_documentreaders.moc"
