// PDF to Word: the text extraction into our own DOCX, LibreOffice's PDF import (real, and a fake
// that hangs), and the screen's rules.

#include "pdftowordviewmodel.h"

#include "convertservice.h"
#include "testsupport.h"

#include <QDir>
#include <QPainter>
#include <QPdfWriter>
#include <QSettings>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QXmlStreamReader>

#include <zip.h>

namespace {

// A PDF whose pages hold the given lines; an empty list gives a page without text.
bool writePdf(const QString &path, const QList<QStringList> &pages)
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    QPdfWriter writer(path);
    writer.setResolution(72);
    writer.setPageSize(QPageSize(QPageSize::A4));
    QPainter painter;
    if (!painter.begin(&writer))
        return false;
    painter.setFont(QFont(u"DejaVu Sans"_qs, 12));
    for (qsizetype page = 0; page < pages.size(); ++page) {
        if (page > 0)
            writer.newPage();
        int y = 60;
        for (const QString &line : pages[page]) {
            const int indent = line.startsWith(u'\t') ? 40 : 0;
            painter.drawText(50 + indent, y, line.trimmed());
            y += 20;
        }
    }
    return painter.end();
}

// The paragraphs of a DOCX as read back from word/document.xml (libzip + an XML reader): texts,
// with "<break>" for a page break.
QStringList docxParagraphs(const QString &docx)
{
    int error = 0;
    zip_t *archive = zip_open(QFile::encodeName(docx).constData(), ZIP_RDONLY, &error);
    if (!archive)
        return {u"<not a zip>"_qs};
    zip_stat_t stat;
    zip_stat(archive, "word/document.xml", 0, &stat);
    QByteArray xml(qsizetype(stat.size), Qt::Uninitialized);
    zip_file_t *file = zip_fopen(archive, "word/document.xml", 0);
    zip_fread(file, xml.data(), stat.size);
    zip_fclose(file);
    zip_discard(archive);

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
        else if (reader.name() == u"br" && reader.attributes().value(u"w:type"_qs) == u"page")
            paragraphs.last() = u"<break>"_qs;
    }
    if (reader.hasError())
        return {u"<bad xml: "_qs + reader.errorString() + u'>'};
    return paragraphs;
}

} // namespace

class TestPdfToWordViewModel : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();

    void extractionRules();
    void noBreakAfterTheLastTextPage();
    void extractionFailures();
    void realPolishDocument();
    void outputFolderAndFreeNames();
    void latestErrorIsShown();
    void libreOfficeImport();
    void libreOfficeThatHangsIsEnded();

private:
    QTemporaryDir m_dir;
};

void TestPdfToWordViewModel::initTestCase()
{
    QVERIFY(m_dir.isValid());
}

void TestPdfToWordViewModel::init()
{
    QSettings().clear();
    ConvertService::setSofficePathsOverride(std::nullopt);
}

void TestPdfToWordViewModel::extractionRules()
{
    const QString pdf = m_dir.filePath(u"rules/trzy strony.pdf"_qs);
    QVERIFY(writePdf(pdf, {{u"Pierwsza strona"_qs, u"\tWcięty wiersz"_qs},
                           {},
                           {u"Trzecia & <znaki> \"cudzysłów\" 'apostrof'"_qs, u"Zażółć gęślą jaźń"_qs}}));
    const PdfToWordViewModel::Outcome outcome = PdfToWordViewModel::convertNative(pdf, m_dir.filePath(u"rules"_qs));
    QVERIFY2(outcome.success, qPrintable(outcome.error.value_or(QString())));
    QCOMPARE(outcome.url->toLocalFile(), m_dir.filePath(u"rules/trzy strony.docx"_qs));
    const QStringList paragraphs = docxParagraphs(outcome.url->toLocalFile());
    // Poppler ends each page's text with a line feed: an empty paragraph per page.
    QCOMPARE(paragraphs, (QStringList{u"Pierwsza strona"_qs, u"Wcięty wiersz"_qs, QString(), u"<break>"_qs,
                                      u"Trzecia & <znaki> \"cudzysłów\" 'apostrof'"_qs, u"Zażółć gęślą jaźń"_qs,
                                      QString()}));
    // What reaches the file is escaped.
    const QString body = PdfToWordViewModel::buildDocumentXML({u"a & b < c \"d\""_qs});
    QCOMPARE(body, u"<w:p><w:r><w:t xml:space=\"preserve\">a &amp; b &lt; c &quot;d&quot;</w:t></w:r></w:p>\n"_qs);

    // LibreOffice reads the document back: the text in order, on two pages.
    QString pageSize;
    const QString text = TestSupport::documentText(outcome.url->toLocalFile(), &pageSize);
    TEKSTORIA_REQUIRE(!text.isEmpty(), "LibreOffice to read the document back");
    QCOMPARE(text, u"Pierwsza strona\nWcięty wiersz\fTrzecia & <znaki> \"cudzysłów\" 'apostrof'\nZażółć gęślą jaźń"_qs);
    QVERIFY2(pageSize.contains(u"A4"), qPrintable(pageSize));
}

void TestPdfToWordViewModel::noBreakAfterTheLastTextPage()
{
    const QString pdf = m_dir.filePath(u"trailing/puste na końcu.pdf"_qs);
    QVERIFY(writePdf(pdf, {{}, {u"Jedyna strona z tekstem"_qs}, {}, {}}));
    const std::optional<QStringList> paragraphs = PdfToWordViewModel::extractParagraphs(pdf);
    QVERIFY(paragraphs);
    QVERIFY(!paragraphs->contains(PdfToWordViewModel::pageBreakMarker.toString()));
    QCOMPARE(paragraphs->first(), u"Jedyna strona z tekstem"_qs);
}

void TestPdfToWordViewModel::extractionFailures()
{
    const QString out = m_dir.filePath(u"failures"_qs);
    QDir().mkpath(out);
    PdfToWordViewModel::Outcome outcome =
        PdfToWordViewModel::convertNative(TestSupport::corpusPath(u"pdf/c02-22.pdf"_qs), out);
    QCOMPARE(outcome.error, u"Nie znaleziono tekstu w pliku (skan? użyj OCR): c02-22.pdf"_qs);
    outcome = PdfToWordViewModel::convertNative(TestSupport::corpusPath(u"nasty/im_empty.pdf"_qs), out);
    QCOMPARE(outcome.error, u"Nie można otworzyć: im_empty.pdf"_qs);
    QVERIFY(!outcome.url);
    const QString text = m_dir.filePath(u"failures/tekst.pdf"_qs);
    QVERIFY(writePdf(text, {{u"tekst"_qs}}));
    outcome = PdfToWordViewModel::convertNative(text, m_dir.filePath(u"failures/brak"_qs));
    QCOMPARE(outcome.error, u"Nie udało się utworzyć pliku DOCX"_qs);
    QCOMPARE(QDir(out).entryList(QDir::Files).size(), 1);
}

void TestPdfToWordViewModel::realPolishDocument()
{
    // A 12-page ruling: every page's text, in order, with a break between each two pages.
    const QString pdf = TestSupport::corpusPath(u"pdf/kio_sample.pdf"_qs);
    const QString out = m_dir.filePath(u"kio"_qs);
    QDir().mkpath(out);
    const PdfToWordViewModel::Outcome outcome = PdfToWordViewModel::convertNative(pdf, out);
    QVERIFY(outcome.success);
    const QStringList paragraphs = docxParagraphs(outcome.url->toLocalFile());
    QCOMPARE(paragraphs.count(u"<break>"_qs), 11);
    const QStringList pages = TestSupport::pdfPageTexts(pdf);
    QCOMPARE(pages.size(), 12);
    const QString joined = paragraphs.join(u'\n');
    qsizetype at = 0;
    for (const QString &page : pages) {
        const QString firstLine = page.section(u'\n', 0, 0).trimmed();
        const qsizetype found = joined.indexOf(firstLine, at);
        QVERIFY2(found >= at, qPrintable(firstLine));
        at = found;
    }
    QVERIFY(joined.contains(u"Krajowa Izba Odwoławcza"));

    // LibreOffice reads the document back with the pages' first lines in the same order.
    // Long lines wrap at the document's margins: compare with blanks and line ends folded.
    const QString readBack = TestSupport::documentText(outcome.url->toLocalFile()).simplified();
    TEKSTORIA_REQUIRE(!readBack.isEmpty(), "LibreOffice to read the document back");
    at = 0;
    for (const QString &page : pages) {
        const QString firstLine = page.section(u'\n', 0, 0).simplified();
        const qsizetype found = readBack.indexOf(firstLine, at);
        QVERIFY2(found >= at, qPrintable(firstLine));
        at = found;
    }
}

void TestPdfToWordViewModel::outputFolderAndFreeNames()
{
    ConvertService::setSofficePathsOverride(QStringList());
    ConvertService::setCustomSofficePath(m_dir.filePath(u"no-soffice"_qs));
    const QString a = m_dir.filePath(u"one/a.pdf"_qs);
    const QString b = m_dir.filePath(u"two/b.pdf"_qs);
    QVERIFY(writePdf(a, {{u"A"_qs}}));
    QVERIFY(writePdf(b, {{u"B"_qs}}));
    PdfToWordViewModel model;
    QVERIFY(!model.isLibreOfficeInstalled());
    model.addFiles(TestSupport::urls({a, b, a, m_dir.filePath(u"one/notes.txt"_qs)}));
    QCOMPARE(model.files().size(), 2);
    QSignalSpy finished(&model, &PdfToWordViewModel::finished);
    model.convert();
    QVERIFY(finished.wait(20000));
    QCOMPARE(model.resultMessage(), u"Przekonwertowano 2 plik(ów) na Word"_qs);
    QVERIFY(!model.resultIsError());
    QCOMPARE(model.lastOutputURLs(),
             TestSupport::urls({m_dir.filePath(u"one/a.docx"_qs), m_dir.filePath(u"one/b.docx"_qs)}));

    // Again: free names, nothing overwritten; the old result makes way for the new batch.
    model.addFiles({QUrl::fromLocalFile(a)});
    QCOMPARE(model.files().size(), 1);
    QVERIFY(!model.hasResult());
    model.convert();
    QVERIFY(finished.wait(20000));
    QCOMPARE(model.lastOutputURLs(), TestSupport::urls({m_dir.filePath(u"one/a (2).docx"_qs)}));
}

void TestPdfToWordViewModel::latestErrorIsShown()
{
    ConvertService::setSofficePathsOverride(QStringList());
    ConvertService::setCustomSofficePath(m_dir.filePath(u"no-soffice"_qs));
    const QString good = m_dir.filePath(u"errors/dobry.pdf"_qs);
    QVERIFY(writePdf(good, {{u"Tekst"_qs}}));
    const QString scan = TestSupport::corpusPath(u"pdf/c02-22.pdf"_qs);
    const QString empty = TestSupport::corpusPath(u"nasty/im_empty.pdf"_qs);

    PdfToWordViewModel model;
    model.setUseCustomOutputDir(true);
    model.setOutputDir(QUrl::fromLocalFile(m_dir.filePath(u"errors"_qs)));
    QSignalSpy finished(&model, &PdfToWordViewModel::finished);
    model.addFiles(TestSupport::urls({good, scan}));
    model.convert();
    QVERIFY(finished.wait(20000));
    QVERIFY(model.resultIsError());
    QCOMPARE(model.resultMessage(), u"Nie znaleziono tekstu w pliku (skan? użyj OCR): c02-22.pdf"_qs);
    QCOMPARE(model.lastOutputURLs().size(), 1);

    model.addFiles(TestSupport::urls({empty, scan, good}));
    model.convert();
    QVERIFY(finished.wait(20000));
    QCOMPARE(model.resultMessage(), u"Nie znaleziono tekstu w pliku (skan? użyj OCR): c02-22.pdf"_qs);

    model.addFiles(TestSupport::urls({scan, empty}));
    model.convert();
    QVERIFY(finished.wait(20000));
    QCOMPARE(model.resultMessage(), u"Nie można otworzyć: im_empty.pdf"_qs);
    QVERIFY(model.lastOutputURLs().isEmpty());
}

void TestPdfToWordViewModel::libreOfficeImport()
{
    const std::optional<QString> soffice = ConvertService::findSoffice();
    TEKSTORIA_REQUIRE(soffice.has_value(), "LibreOffice (soffice)");
    const QString out = m_dir.filePath(u"libreoffice"_qs);
    const QString pdf = m_dir.filePath(u"libreoffice/ruling.pdf"_qs);
    QDir().mkpath(out);
    // Three pages of the ruling: LibreOffice lays its import out slowly, frame by frame.
    QCOMPARE(TestSupport::run(u"qpdf"_qs, {u"--empty"_qs, u"--pages"_qs, TestSupport::corpusPath(u"pdf/kio_sample.pdf"_qs),
                                           u"1-3"_qs, u"--"_qs, pdf}),
             0);
    TestSupport::writeFile(out + u"/ruling.docx", "the user's own document");
    const PdfToWordViewModel::Outcome outcome = PdfToWordViewModel::convertWithLibreOffice(*soffice, pdf, out);
    QVERIFY2(outcome.success, qPrintable(outcome.error.value_or(QString())));
    QCOMPARE(outcome.url->toLocalFile(), QString(out + u"/ruling (2).docx"));
    QCOMPARE(TestSupport::readFile(out + u"/ruling.docx"), QByteArray("the user's own document"));
    QVERIFY(TestSupport::zipEntries(outcome.url->toLocalFile()).contains(u"word/document.xml"_qs));
    // The import keeps the words, though as one frame per line, all three pages on one.
    const QString text = TestSupport::documentText(outcome.url->toLocalFile());
    QVERIFY2(text.contains(u"Sygn. akt: KIO") && text.contains(u"Przewodniczący"), qPrintable(text.left(400)));

    // With LibreOffice present the screen uses it, one look per run.
    PdfToWordViewModel model;
    QVERIFY(model.isLibreOfficeInstalled());
    model.addFiles({QUrl::fromLocalFile(pdf)});
    QSignalSpy finished(&model, &PdfToWordViewModel::finished);
    model.convert();
    QVERIFY(finished.wait(180000));
    QVERIFY2(!model.resultIsError(), qPrintable(model.resultMessage()));
    QCOMPARE(model.lastOutputURLs(), TestSupport::urls({out + u"/ruling (3).docx"}));
}

void TestPdfToWordViewModel::libreOfficeThatHangsIsEnded()
{
    const QString soffice = m_dir.filePath(u"hanging-soffice"_qs);
    TestSupport::writeFile(soffice, "#!/bin/sh\nsleep 300 &\nsleep 300\n");
    QFile::setPermissions(soffice, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    const QString pdf = m_dir.filePath(u"hang/a.pdf"_qs);
    QVERIFY(writePdf(pdf, {{u"A"_qs}}));
    QElapsedTimer clock;
    clock.start();
    const PdfToWordViewModel::Outcome outcome =
        PdfToWordViewModel::convertWithLibreOffice(soffice, pdf, m_dir.filePath(u"hang"_qs), std::chrono::seconds(1));
    QVERIFY(clock.elapsed() < 10000);
    QCOMPARE(outcome.error, u"Konwersja przekroczyła limit czasu (1s)"_qs);
    QCOMPARE(QDir(m_dir.filePath(u"hang"_qs)).entryList(QDir::Files), QStringList{u"a.pdf"_qs});
    QCOMPARE(PdfToWordViewModel::libreOfficeTimeLimit, std::chrono::seconds(600));

    // A program that exits without writing anything.
    TestSupport::writeFile(soffice, "#!/bin/sh\nexit 0\n");
    QCOMPARE(PdfToWordViewModel::convertWithLibreOffice(soffice, pdf, m_dir.filePath(u"hang"_qs)).error,
             u"Plik DOCX nie został utworzony"_qs);
    TestSupport::writeFile(soffice, "#!/bin/sh\nexit 7\n");
    QCOMPARE(PdfToWordViewModel::convertWithLibreOffice(soffice, pdf, m_dir.filePath(u"hang"_qs)).error,
             u"LibreOffice zakończył się z kodem 7"_qs);
}

QTEST_MAIN(TestPdfToWordViewModel)
#include "tst_pdftowordviewmodel.moc"
