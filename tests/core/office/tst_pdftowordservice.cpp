// PDF to Word: the text extraction into our own DOCX and LibreOffice's PDF import ended on time.

#include "pdftowordservice.h"

#include "libreoffice.h"
#include "testsupport.h"

#include <QDir>
#include <QPainter>
#include <QPdfWriter>
#include <QSettings>
#include <QTemporaryDir>
#include <QTest>
#include <QXmlStreamReader>

#include <zip.h>

namespace {

// The paragraphs of a DOCX as read back from word/document.xml (libzip + an XML reader): texts,
// with "<break>" for a page break.
QStringList docxParagraphs(const QString &docx)
{
    // Opens the archive read-only. If it cannot be opened, the result is a one-item list holding a
    // marker, so a QCOMPARE against the expected paragraphs fails and shows that marker.
    int error = 0;
    zip_t *archive = zip_open(QFile::encodeName(docx).constData(), ZIP_RDONLY, &error);
    if (!archive)
        return {u"<not a zip>"_qs};
    // The stat of the document part gives its uncompressed size, which sizes the buffer exactly.
    // The buffer can stay uninitialized because zip_fread fills all of it.
    zip_stat_t stat;
    zip_stat(archive, "word/document.xml", 0, &stat);
    QByteArray xml(qsizetype(stat.size), Qt::Uninitialized);
    zip_file_t *file = zip_fopen(archive, "word/document.xml", 0);
    zip_fread(file, xml.data(), stat.size);
    zip_fclose(file);
    // The archive was only read, so it is closed with zip_discard, which writes nothing back.
    zip_discard(archive);

    QStringList paragraphs;
    QXmlStreamReader reader(xml);
    // Walks the start elements by local name, without the w: prefix. Each "p" opens a new entry,
    // and each "t" run is appended to the current one, so a paragraph split into several runs
    // reads as one string. A page-type "br" replaces its paragraph's text with the marker.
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
    // A parse error turns the whole result into a single marker that carries the reader's message,
    // so the comparison shows why it failed.
    if (reader.hasError())
        return {u"<bad xml: "_qs + reader.errorString() + u'>'};
    return paragraphs;
}

} // namespace

// QTest calls the private slots in declaration order. m_dir is shared by every test and lives as
// long as the test object, so fixtures from one test stay on disk for the later ones.
class TestPdfToWordService : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();

    void extractionRules();
    void noBreakAfterTheLastTextPage();
    void extractionFailures();
    void realPolishDocument();
    void libreOfficeThatHangsIsEnded();

private:
    QTemporaryDir m_dir;
};

void TestPdfToWordService::initTestCase()
{
    // Every fixture and output path is built under m_dir, so nothing after this can run without
    // it.
    QVERIFY(m_dir.isValid());
}

void TestPdfToWordService::init()
{
    // QTest runs init before each test function, so each one starts with the application's
    // settings emptied.
    QSettings().clear();
}

void TestPdfToWordService::extractionRules()
{
    const QString pdf = m_dir.filePath(u"rules/trzy strony.pdf"_qs);
    // The three pages are two lines, then nothing, then characters that XML must escape followed
    // by Polish letters. The second line starts with a tab.
    QVERIFY(TestSupport::writeTextPdf(
        pdf, {{u"Pierwsza strona"_qs, u"\tWcięty wiersz"_qs},
              {},
              {u"Trzecia & <znaki> \"cudzysłów\" 'apostrof'"_qs, u"Zażółć gęślą jaźń"_qs}}));
    const PdfToWordService::Outcome outcome =
        PdfToWordService::convertNative(pdf, m_dir.filePath(u"rules"_qs));
    QVERIFY2(outcome.success, qPrintable(outcome.error.value_or(QString())));
    QCOMPARE(outcome.url->toLocalFile(), m_dir.filePath(u"rules/trzy strony.docx"_qs));
    // The empty second page adds neither a paragraph nor a second break, and the leading tab of
    // the indented line is not in the paragraph read back.
    const QStringList paragraphs = docxParagraphs(outcome.url->toLocalFile());
    // Poppler ends each page's text with a line feed: an empty paragraph per page.
    QCOMPARE(paragraphs, (QStringList{u"Pierwsza strona"_qs, u"Wcięty wiersz"_qs, QString(), u"<break>"_qs,
                                      u"Trzecia & <znaki> \"cudzysłów\" 'apostrof'"_qs,
                                      u"Zażółć gęślą jaźń"_qs, QString()}));
    // What reaches the file is escaped.
    const QString body = PdfToWordService::buildDocumentXML({u"a & b < c \"d\""_qs});
    // Each paragraph becomes one w:p holding one run, whose w:t has xml:space="preserve" so blanks
    // at its ends are kept. &, < and " become entities, and each paragraph ends with a line feed.
    QCOMPARE(body,
             u"<w:p><w:r><w:t xml:space=\"preserve\">a &amp; b &lt; c &quot;d&quot;</w:t></w:r></w:p>\n"_qs);

    // LibreOffice reads the document back: the text in order, on two pages.
    QString pageSize;
    // documentText also fills pageSize through the pointer. In the text it returns, a page break
    // shows up as a form feed.
    const QString text = TestSupport::documentText(outcome.url->toLocalFile(), &pageSize);
    TEKSTORIA_REQUIRE(!text.isEmpty(), "LibreOffice to read the document back");
    // In LibreOffice's reading the trailing empty paragraphs are gone, and the single break
    // becomes one \f between the second and third lines.
    QCOMPARE(
        text,
        u"Pierwsza strona\nWcięty wiersz\fTrzecia & <znaki> \"cudzysłów\" 'apostrof'\nZażółć gęślą jaźń"_qs);
    QVERIFY2(pageSize.contains(u"A4"), qPrintable(pageSize));
}

void TestPdfToWordService::noBreakAfterTheLastTextPage()
{
    const QString pdf = m_dir.filePath(u"trailing/puste na końcu.pdf"_qs);
    // The only text is on page 2, with one empty page before it and two after.
    QVERIFY(TestSupport::writeTextPdf(pdf, {{}, {u"Jedyna strona z tekstem"_qs}, {}, {}}));
    // Paragraph extraction on its own, without writing a DOCX. An empty optional means it failed.
    const std::optional<QStringList> paragraphs = PdfToWordService::extractParagraphs(pdf);
    QVERIFY(paragraphs);
    // No break at all, so neither the leading empty page nor the two trailing ones produced one.
    // The next check shows the leading page did not leave an empty first paragraph either.
    QVERIFY(!paragraphs->contains(PdfToWordService::pageBreakMarker.toString()));
    QCOMPARE(paragraphs->first(), u"Jedyna strona z tekstem"_qs);
}

void TestPdfToWordService::extractionFailures()
{
    const QString out = m_dir.filePath(u"failures"_qs);
    QDir().mkpath(out);
    PdfToWordService::Outcome outcome =
        PdfToWordService::convertNative(TestSupport::corpusPath(u"pdf/c02-22.pdf"_qs), out);
    QCOMPARE(outcome.error, u"Nie znaleziono tekstu w pliku (skan? użyj OCR): c02-22.pdf"_qs);
    // An empty file fails at opening, and the result then carries no URL.
    outcome = PdfToWordService::convertNative(TestSupport::corpusPath(u"nasty/im_empty.pdf"_qs), out);
    QCOMPARE(outcome.error, u"Nie można otworzyć: im_empty.pdf — Plik jest pusty"_qs);
    QVERIFY(!outcome.url);
    const QString text = m_dir.filePath(u"failures/tekst.pdf"_qs);
    QVERIFY(TestSupport::writeTextPdf(text, {{u"tekst"_qs}}));
    // The target folder "brak" is never created, so writing the DOCX fails.
    outcome = PdfToWordService::convertNative(text, m_dir.filePath(u"failures/brak"_qs));
    QCOMPARE(outcome.error, u"Nie udało się utworzyć pliku DOCX — Folder nie istnieje"_qs);
    // The only file in the folder is the text PDF made for the third case, so none of the failed
    // conversions left a DOCX or partial file behind.
    QCOMPARE(QDir(out).entryList(QDir::Files).size(), 1);

    // A locked PDF: the reason, for both methods, without starting LibreOffice for it.
    const QString locked = m_dir.filePath(u"failures/haslo.pdf"_qs);
    // Encrypts with 256-bit keys, using "tajne" as both user and owner password, so the file
    // cannot be opened without it. The run helper returns qpdf's exit status.
    QCOMPARE(TestSupport::run(u"qpdf"_qs,
                              {u"--encrypt"_qs, u"tajne"_qs, u"tajne"_qs, u"256"_qs, u"--"_qs, text, locked}),
             0);
    const QString reason = u"Nie można otworzyć: haslo.pdf — Plik jest chroniony hasłem"_qs;
    QCOMPARE(PdfToWordService::convertNative(locked, out).error, reason);
    // /bin/false stands in for soffice. Had it been started, it would have exited with a nonzero
    // code. Getting the same reason as the native route shows that the lock was found before any
    // program was run.
    QCOMPARE(PdfToWordService::convertWithLibreOffice(u"/bin/false"_qs, locked, out).error, reason);
}

void TestPdfToWordService::realPolishDocument()
{
    // A 12-page ruling: every page's text, in order, with a break between each two pages.
    const QString pdf = TestSupport::corpusPath(u"pdf/kio_sample.pdf"_qs);
    const QString out = m_dir.filePath(u"kio"_qs);
    QDir().mkpath(out);
    const PdfToWordService::Outcome outcome = PdfToWordService::convertNative(pdf, out);
    QVERIFY(outcome.success);
    const QStringList paragraphs = docxParagraphs(outcome.url->toLocalFile());
    // 12 pages give 11 page breaks, one between each pair of neighbours.
    QCOMPARE(paragraphs.count(u"<break>"_qs), 11);
    const QStringList pages = TestSupport::pdfPageTexts(pdf);
    QCOMPARE(pages.size(), 12);
    // The paragraphs are joined into one text, and each page's first line is searched for from
    // where the previous one was found. indexOf returns -1 when the line is missing, which fails
    // found >= at. Keeping at = found, rather than found + 1, lets two pages that begin with the
    // same line pass.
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
        // The first line is simplified in the same way as the read-back text, so both sides have
        // single blanks.
        const QString firstLine = page.section(u'\n', 0, 0).simplified();
        const qsizetype found = readBack.indexOf(firstLine, at);
        QVERIFY2(found >= at, qPrintable(firstLine));
        at = found;
    }
}

void TestPdfToWordService::libreOfficeThatHangsIsEnded()
{
    const QString soffice = m_dir.filePath(u"hanging-soffice"_qs);
    // The script starts a background sleep and then sleeps in the foreground, both for 300
    // seconds. The conversion must still come back within the one-second limit.
    TestSupport::writeFile(soffice, "#!/bin/sh\nsleep 300 &\nsleep 300\n");
    // Owner-only read, write and execute bits, so the script can be started as a program.
    QFile::setPermissions(soffice, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    const QString pdf = m_dir.filePath(u"hang/a.pdf"_qs);
    QVERIFY(TestSupport::writeTextPdf(pdf, {{u"A"_qs}}));
    QElapsedTimer clock;
    clock.start();
    const PdfToWordService::Outcome outcome = PdfToWordService::convertWithLibreOffice(
        soffice, pdf, m_dir.filePath(u"hang"_qs), std::chrono::seconds(1));
    // Ten seconds allows for process start-up while staying far below the 300 seconds the script
    // would sleep.
    QVERIFY(clock.elapsed() < 10000);
    QCOMPARE(outcome.error, u"Konwersja przekroczyła limit czasu (1s)"_qs);
    // After the timeout, the input is the only file left in the folder.
    QCOMPARE(QDir(m_dir.filePath(u"hang"_qs)).entryList(QDir::Files), QStringList{u"a.pdf"_qs});
    // The service's own limit, used elsewhere, is ten minutes.
    QCOMPARE(PdfToWordService::libreOfficeTimeLimit, std::chrono::seconds(600));

    // A program that exits without writing anything.
    TestSupport::writeFile(soffice, "#!/bin/sh\nexit 0\n");
    // A program that exits with code 0 but writes no DOCX is still a failure, reported as the file
    // not having been created.
    QCOMPARE(PdfToWordService::convertWithLibreOffice(soffice, pdf, m_dir.filePath(u"hang"_qs)).error,
             u"Plik DOCX nie został utworzony"_qs);
    TestSupport::writeFile(soffice, "#!/bin/sh\nexit 7\n");
    // A nonzero exit code is reported by its number.
    QCOMPARE(PdfToWordService::convertWithLibreOffice(soffice, pdf, m_dir.filePath(u"hang"_qs)).error,
             u"LibreOffice zakończył się z kodem 7"_qs);
}

QTEST_MAIN(TestPdfToWordService)
#include "tst_pdftowordservice.moc"
