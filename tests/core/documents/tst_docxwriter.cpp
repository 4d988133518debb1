/*
 * Tests the DOCX writing path end to end: XML escaping, temporary-folder naming and the scoped
 * TempDirectory guard, each package part against golden files, the five zip entries, LibreOffice
 * read-back of output from three producers, cleanup after a failed write, and parallel writes. The
 * anonymous-namespace helpers inspect the file system and XML so the slots can state their checks
 * in one line each. Each data-driven slot has a matching _data function that builds rows, and
 * QFETCH in the body reads those rows back by column name.
 */
#include "docxwriter.h"
#include "markdowndocxbuilder.h"
#include "ocrservice.h"
#include "pdftowordservice.h"
#include "tempfolder.h"

#include "testsupport.h"

#include <QDir>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTest>
#include <QXmlStreamReader>

#include <thread>

namespace {

// Lists entries of the system temp folder, hidden ones included, whose names start with
// "tekstoria-" plus the prefix and a dash; an empty result means no such folder outlived the call
// under test.
QStringList leftovers(const QString &prefix)
{
    return QDir(QDir::tempPath())
        .entryList({u"tekstoria-"_qs + prefix + u"-*"_qs}, QDir::AllEntries | QDir::Hidden);
}

// Reads every token so that any syntax error anywhere in the buffer is found; error is written
// only on failure, so it must be non-null whenever the XML may be malformed.
bool wellFormed(const QByteArray &xml, QString *error)
{
    QXmlStreamReader reader(xml);
    while (!reader.atEnd())
        reader.readNext();
    if (reader.hasError())
        *error = reader.errorString() + u" at line "_qs + QString::number(reader.lineNumber());
    return !reader.hasError();
}

// The folder's entries other than the ones named.
QStringList otherEntries(const QString &folder, const QStringList &expected)
{
    // Hidden is passed so a leftover dot-file still counts as an unexpected entry, while
    // NoDotAndDotDot keeps "." and ".." out of the result.
    QStringList entries = QDir(folder).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden);
    for (const QString &name : expected)
        entries.removeAll(name);
    return entries;
}

} // namespace

class TestDocxWriter : public QObject
{
    Q_OBJECT

private slots:
    void escapeXML_data();
    void escapeXML();
    void tempDirectoryName();
    void tempDirectoryGuardIsPrivateAndRemoved();

    void parts_data();
    void parts();
    void packageHoldsExactlyFiveParts();
    void readBackByWordProcessor_data();
    void readBackByWordProcessor();
    void failureLeavesNothing_data();
    void failureLeavesNothing();
    void concurrentWritesDoNotDisturbEachOther();
};

void TestDocxWriter::escapeXML_data()
{
    QTest::addColumn<QString>("input");
    QTest::addColumn<QString>("expected");

    // All five markup characters are escaped, so an existing entity is escaped again; characters
    // outside the XML 1.0 set are dropped (controls below 0x20 other than tab, LF and CR, U+FFFE,
    // U+FFFF and unpaired surrogates), while DEL, C1 controls, U+FFFD and valid surrogate pairs
    // pass through.
    QTest::newRow("markup") << u"a<b & 'c'"_qs << u"a&lt;b &amp; &apos;c&apos;"_qs;
    QTest::newRow("quotes and >") << u"\"x\" > y"_qs << u"&quot;x&quot; &gt; y"_qs;
    QTest::newRow("entities not recognised") << u"&amp;"_qs << u"&amp;amp;"_qs;
    QTest::newRow("tab LF CR kept") << u"a\tb\nc\rd"_qs << u"a\tb\nc\rd"_qs;
    QTest::newRow("form feed, NUL, U+FFFF dropped")
        << (u"a"_qs + QChar(0x0C) + QChar(0) + u"b"_qs + QChar(0xFFFF) + QChar(0xFFFE)) << u"ab"_qs;
    QTest::newRow("only controls") << (QString(QChar(1)) + QChar(2) + QChar(0x1F)) << QString();
    QTest::newRow("outside the BMP kept") << u"ok 😀 𝄞"_qs << u"ok 😀 𝄞"_qs;
    QTest::newRow("lone surrogates dropped")
        << (u"a"_qs + QChar(0xD800) + u"b"_qs + QChar(0xDC00)) << u"ab"_qs;
    QTest::newRow("Polish letters and U+FFFD kept")
        << (u"zażółć"_qs + QChar(0xFFFD)) << (u"zażółć"_qs + QChar(0xFFFD));
    QTest::newRow("DEL and C1 kept") << (u"a"_qs + QChar(0x7F) + QChar(0x85))
                                     << (u"a"_qs + QChar(0x7F) + QChar(0x85));
}

void TestDocxWriter::escapeXML()
{
    QFETCH(QString, input);
    QFETCH(QString, expected);
    // The global qualifier is needed because inside this member the unqualified name would resolve
    // to the test slot of the same name.
    QCOMPARE(::escapeXML(input), expected);
}

void TestDocxWriter::tempDirectoryName()
{
    // The expected name is the "tekstoria-ocr-" prefix followed by an uppercase GUID shape
    // directly under the temp path, and two calls must give different names.
    const QString a = createTempDirectory(u"ocr"_qs);
    const QString b = createTempDirectory(u"ocr"_qs);
    QVERIFY(a != b);
    const QRegularExpression form(
        u"^tekstoria-ocr-[0-9A-F]{8}-[0-9A-F]{4}-[0-9A-F]{4}-[0-9A-F]{4}-[0-9A-F]{12}$"_qs);
    QVERIFY2(form.match(QFileInfo(a).fileName()).hasMatch(), qPrintable(a));
    QCOMPARE(QFileInfo(a).absolutePath(), QDir(QDir::tempPath()).absolutePath());
    QVERIFY(!QFileInfo::exists(a)); // only named
    removeTempDirectory(a);         // missing: ignored
}

void TestDocxWriter::tempDirectoryGuardIsPrivateAndRemoved()
{
    QString path;
    {
        TempDirectory dir(u"test-guard"_qs);
        QVERIFY(dir.isValid());
        path = dir.path();
        // The user flags repeat the owner flags for the owning user, so they are masked out; what
        // remains must be exactly owner read, write and execute with nothing for group or others.
        QCOMPARE(QFileInfo(path).permissions() & ~(QFile::ReadUser | QFile::WriteUser | QFile::ExeUser),
                 QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        // A file two folders deep shows that leaving the scope removes the tree recursively, not
        // just an empty folder.
        QVERIFY(TestSupport::writeFile(dir.filePath(u"a/b/c.txt"_qs), "x"));
    }
    QVERIFY(!QFileInfo::exists(path));
}

void TestDocxWriter::parts_data()
{
    QTest::addColumn<QString>("golden");
    QTest::addColumn<QByteArray>("xml");

    using namespace DocxWriter;
    QTest::newRow("content types") << u"docx/content-types.xml"_qs << contentTypesXml();
    QTest::newRow("package rels") << u"docx/rels.xml"_qs << packageRelationshipsXml();
    QTest::newRow("document rels") << u"docx/document-rels.xml"_qs << documentRelationshipsXml();
    QTest::newRow("plain styles") << u"docx/styles-plain.xml"_qs << stylesXml(Styles::plain);
    QTest::newRow("compact styles") << u"docx/styles-compact.xml"_qs << stylesXml(Styles::compact);
    QTest::newRow("heading styles") << u"docx/styles-headings.xml"_qs << stylesXml(Styles::headings);
    // The first OCR page holds a blank line and an indent, the second a '<' that must come out
    // escaped.
    QTest::newRow("OCR document") << u"docx/document-ocr.xml"_qs
                                  << documentXml(Head::standard,
                                                 OCRService::buildDocumentXML(
                                                     {u"Umowa nr 1\n\n  wcięcie"_qs, u"a < b"_qs}));
    // The input mixes an empty page, the literal page-break marker and an ampersand that must be
    // escaped.
    QTest::newRow("PDF-to-Word document")
        << u"docx/document-pdftoword.xml"_qs
        << documentXml(Head::extended,
                       PdfToWordService::buildDocumentXML(
                           {u"Strona 1"_qs, QString(), u"__PAGE_BREAK__"_qs, u"Strona 2 & koniec"_qs}));
}

void TestDocxWriter::parts()
{
    QFETCH(QString, golden);
    QFETCH(QByteArray, xml);

    QString error;
    QVERIFY2(wellFormed(xml, &error), qPrintable(error));
    // The declaration must be byte-exact and followed by a single LF, and no CR may appear, so
    // output is identical on every platform and comparable with the golden files.
    QVERIFY(xml.startsWith("<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\n<"));
    QVERIFY(!xml.contains('\r'));
    const QString diff = TestSupport::compareGolden(golden, xml);
    QVERIFY2(diff.isEmpty(), qPrintable(diff));
}

void TestDocxWriter::packageHoldsExactlyFiveParts()
{
    QTemporaryDir dir;
    const QString output = dir.filePath(u"wynik.docx"_qs);
    QVERIFY(OCRService::generateDOCX({u"tekst"_qs}, output));
    QStringList entries = TestSupport::zipEntries(output);
    // Sorted because only the set of entry names is checked, not their order in the archive.
    entries.sort();
    QCOMPARE(entries,
             (QStringList{u"[Content_Types].xml"_qs, u"_rels/.rels"_qs, u"word/_rels/document.xml.rels"_qs,
                          u"word/document.xml"_qs, u"word/styles.xml"_qs}));
    // Nothing but the finished package may remain beside it, so any temporary file used while
    // writing must be gone.
    QCOMPARE(otherEntries(dir.path(), {u"wynik.docx"_qs}), QStringList());
    QCOMPARE(QFileInfo(output).permissions() & (QFile::ReadOwner | QFile::WriteOwner),
             QFile::ReadOwner | QFile::WriteOwner);
}

void TestDocxWriter::readBackByWordProcessor_data()
{
    QTest::addColumn<int>("writer");
    QTest::addColumn<QString>("expected");

    // The writer column picks the producer in the switch: 0 OCR, 1 PDF-to-Word, 2 Markdown; in the
    // expected text \f marks a page boundary and \n a paragraph end.
    QTest::newRow("plain styles, standard head (OCR)")
        << 0 << u"Zażółć gęślą jaźń\nwcięty\fDruga strona <&>"_qs;
    QTest::newRow("compact styles, extended head (PDF to Word)") << 1 << u"Pierwsza\fDruga \"strona\""_qs;
    // Bold markers vanish, the ragged pipe row reads as two cells, HTML cells are joined by
    // spaces, and the page-break comment becomes \f.
    QTest::newRow("heading styles (Markdown)")
        << 2
        << u"Umowa najmu\nKwota 1000 zł brutto\nLp Nazwa Cena\n1 Krzesło\nImię Nazwisko\nJan Kowalski\fKoniec"_qs;
}

void TestDocxWriter::readBackByWordProcessor()
{
    QFETCH(int, writer);
    QFETCH(QString, expected);
    TEKSTORIA_REQUIRE(!TestSupport::sofficePath().isEmpty(), "LibreOffice (soffice)");

    QTemporaryDir dir;
    const QString output = dir.filePath(u"dokument.docx"_qs);
    bool written = false;
    switch (writer) {
    case 0:
        written =
            OCRService::generateDOCX({u"Zażółć gęślą jaźń\n\n  wcięty"_qs, u"Druga strona <&>"_qs}, output)
                .has_value();
        break;
    case 1:
        written = PdfToWordService::writeDocx(
                      {u"Pierwsza"_qs, QString(), u"__PAGE_BREAK__"_qs, u"Druga \"strona\""_qs}, output)
                      .has_value();
        break;
    case 2:
        written = MarkdownDocxBuilder::generate(u"# Umowa najmu\nKwota **1000 zł** brutto\n\n"
                                                u"| Lp | Nazwa | Cena |\n|---|:---:|---|\n| 1 | Krzesło |\n\n"
                                                u"<table><tr><th>Imię</th><th>Nazwisko</th></tr>\n"
                                                u"<tr><td>Jan</td><td>Kowalski</td></tr></table>\n\n"
                                                u"<!-- PageBreak -->\n\nKoniec"_qs,
                                                output)
                      .has_value();
        break;
    }
    QVERIFY(written);
    QString pageSize;
    const QString text = TestSupport::documentText(output, &pageSize);
    QVERIFY2(!text.isEmpty(), "LibreOffice could not read the document");
    QCOMPARE(text, expected);
    // All three producers must lay the document out on A4, given here in points.
    QCOMPARE(pageSize, u"595.304 x 841.89 pts (A4)"_qs);
}

void TestDocxWriter::failureLeavesNothing_data()
{
    QTest::addColumn<bool>("readOnly");
    QTest::newRow("missing folder") << false;
    QTest::newRow("read-only folder") << true;
}

void TestDocxWriter::failureLeavesNothing()
{
    QFETCH(bool, readOnly);
    QTemporaryDir dir;
    QString folder = dir.filePath(u"brak"_qs);
    if (readOnly) {
        QVERIFY(QDir().mkdir(folder));
        QFile::setPermissions(folder, QFile::ReadOwner | QFile::ExeOwner);
        // If the permission change did not make the folder unwritable, the test switches to
        // /proc/self, where creating a file fails regardless.
        if (QFileInfo(folder).isWritable() || ::geteuid() == 0) {
            // root writes anywhere; a folder on a read-only mount is not at hand, so use /proc.
            folder = u"/proc/self"_qs;
        }
    }
    const QString output = folder + u"/wynik.docx"_qs;
    QVERIFY(!MarkdownDocxBuilder::generate(u"# Tytuł"_qs, output));
    QVERIFY(!QFileInfo::exists(output));
    // /proc/self is not the test's own folder, so its entries are not inspected.
    if (folder != u"/proc/self")
        QCOMPARE(otherEntries(folder, {}), QStringList());
    // A failed generate must also leave no temporary folder with the "azure" prefix in the temp
    // folder.
    QCOMPARE(leftovers(u"azure"_qs), QStringList());
}

void TestDocxWriter::concurrentWritesDoNotDisturbEachOther()
{
    QTemporaryDir dir;
    constexpr int count = 8;
    // Each thread writes only its own slot, and all are joined before any slot is read, so no
    // locking is needed.
    bool results[count] = {};
    std::vector<std::thread> threads;
    for (int i = 0; i < count; ++i) {
        threads.emplace_back([&, i] {
            // Every thread writes 2000 copies of its own letter, 'a' to 'h', so each document
            // differs from the others.
            results[i] = OCRService::generateDOCX({QString(2000, QChar(u'a' + i))},
                                                  dir.filePath(QStringLiteral("d%1.docx").arg(i)))
                             .has_value();
        });
    }
    for (std::thread &t : threads)
        t.join();
    for (int i = 0; i < count; ++i) {
        QVERIFY(results[i]);
        QCOMPARE(TestSupport::zipEntries(dir.filePath(QStringLiteral("d%1.docx").arg(i))).size(), 5);
    }
    // Exactly count files, hidden ones included, proves no writer left a temporary file in the
    // shared output folder.
    QCOMPARE(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden).size(), count);
}

QTEST_GUILESS_MAIN(TestDocxWriter)
#include "tst_docxwriter.moc"
