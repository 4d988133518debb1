// Page orientation and page setup: the rules, the office packages they patch, and packages that
// must be refused.

#include "convertfixture.h"
#include "convertservice.h"
#include "documentreaders.h"
#include "pdfdocument.h"
#include "tempfolder.h"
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

// Qt Test driver for the page-setup side of ConvertService. Each data function feeds rows to the
// test slot of the same name without the suffix, and Qt Test calls init and cleanup around every
// test function.
class TestConvertPageSetup : public QObject
{
    Q_OBJECT

private slots:
    // A failed QVERIFY here stops the whole run before any test, so no test ever writes into a
    // shared temporary folder.
    void initTestCase();
    // Clearing the settings before and after each test keeps a value stored by one test, such as a
    // custom soffice path, from changing the next one.
    void init();
    void cleanup();

    void pageSetupRules_data();
    void pageSetupRules();
    void packageModifiers_data();
    void packageModifiers();
    void detectOrientation_data();
    void detectOrientation();
    void preparedPackages();
    void preparationRefusesUnsafePackages_data();
    void preparationRefusesUnsafePackages();

private:
    // Fixture that gives the tests their own folder, copies corpus files into a work area and
    // reports the working folders left behind.
    ConvertFixture m_dir;
};

void TestConvertPageSetup::initTestCase()
{
    QVERIFY(m_dir.useOwnTempFolder());
}

void TestConvertPageSetup::init()
{
    QSettings().clear();
}

void TestConvertPageSetup::cleanup()
{
    QSettings().clear();
}

// Each row names a rule, the input XML and the exact expected text. Whitespace is part of the
// expectation, so the spaces left behind by removed attributes must stay as they are.
void TestConvertPageSetup::pageSetupRules_data()
{
    QTest::addColumn<QString>("rule");
    QTest::addColumn<QString>("in");
    QTest::addColumn<QString>("out");

    // The element the fit rule inserts when the sheet properties have no page setup properties of
    // their own.
    const QString fit = uR"(<pageSetUpPr fitToPage="1"/>)"_qs;
    QTest::newRow("fit: attribute 0 becomes 1")
        << u"fit"_qs << uR"(<sheetPr><pageSetUpPr fitToPage="0"/></sheetPr>)"_qs
        << uR"(<sheetPr><pageSetUpPr fitToPage="1"/></sheetPr>)"_qs;
    QTest::newRow("fit: attribute 1 stays")
        << u"fit"_qs << uR"(<sheetPr><pageSetUpPr fitToPage="1"/></sheetPr>)"_qs
        << uR"(<sheetPr><pageSetUpPr fitToPage="1"/></sheetPr>)"_qs;
    // When pageSetUpPr exists without fitToPage, the attribute is put first, before the attributes
    // already there.
    QTest::newRow("fit: page setup properties gain it")
        << u"fit"_qs << uR"(<sheetPr><pageSetUpPr autoPageBreaks="0"/></sheetPr>)"_qs
        << uR"(<sheetPr><pageSetUpPr fitToPage="1" autoPageBreaks="0"/></sheetPr>)"_qs;
    // With children present, the new element goes after the last child, just before the closing
    // sheetPr tag.
    QTest::newRow("fit: closed sheet properties")
        << u"fit"_qs << uR"(<sheetPr codeName="A"><tabColor/></sheetPr>)"_qs
        << uR"(<sheetPr codeName="A"><tabColor/>)" + fit + u"</sheetPr>";
    // A bare self-closing sheetPr is opened into a start and end tag pair so that the new element
    // fits inside it.
    QTest::newRow("fit: empty sheet properties") << u"fit"_qs << u"<worksheet><sheetPr/></worksheet>"_qs
                                                 << u"<worksheet><sheetPr>" + fit + u"</sheetPr></worksheet>";
    QTest::newRow("fit: self-closing with a code name stays")
        << u"fit"_qs << uR"(<worksheet><sheetPr codeName="Arkusz1"/></worksheet>)"_qs
        << uR"(<worksheet><sheetPr codeName="Arkusz1"/></worksheet>)"_qs;
    // Without any sheetPr, a newline and a new sheetPr are inserted right after the worksheet
    // start tag, ahead of its first child.
    QTest::newRow("fit: no sheet properties")
        << u"fit"_qs << uR"(<worksheet xmlns="x"><dimension ref="A1"/></worksheet>)"_qs
        << uR"(<worksheet xmlns="x">)" + QString(u'\n') + u"<sheetPr>" + fit +
               uR"(</sheetPr><dimension ref="A1"/></worksheet>)";
    // Only worksheet documents are changed; other roots come back as they were.
    QTest::newRow("fit: not a worksheet") << u"fit"_qs << u"<chartsheet/>"_qs << u"<chartsheet/>"_qs;

    // These three attributes are what ensurePageSetup writes, always first and in this order. In
    // SpreadsheetML, fitToHeight="0" leaves the height free while fitToWidth="1" asks for one page
    // across.
    const QString a = uR"(orientation="landscape" fitToWidth="1" fitToHeight="0")"_qs;
    // The old orientation and fitToWidth are removed but the spaces before them stay.
    // paperSize="9" is followed by two spaces where the two attributes were, and then by "/>".
    QTest::newRow("setup: paper size kept, attributes first")
        << u"setup-landscape"_qs << uR"(<pageSetup paperSize="9" orientation="portrait" fitToWidth="2"/>)"_qs
        << u"<pageSetup " + a + uR"( paperSize="9"  />)";
    // The old orientation and fitToHeight both go and leave three spaces in front of r:id, which
    // is kept.
    QTest::newRow("setup: both heights and old orientation go")
        << u"setup-portrait"_qs << uR"(<pageSetup orientation="landscape" fitToHeight="12" r:id="x"/>)"_qs
        << uR"(<pageSetup orientation="portrait" fitToWidth="1" fitToHeight="0"   r:id="x"/>)"_qs;
    // pageSetUpPr is not taken for a pageSetup. A new pageSetup is added before the worksheet end
    // tag, followed by a newline.
    QTest::newRow("setup: page setup properties do not count")
        << u"setup-landscape"_qs << uR"(<sheetPr><pageSetUpPr fitToPage="1"/></sheetPr></worksheet>)"_qs
        << uR"(<sheetPr><pageSetUpPr fitToPage="1"/></sheetPr><pageSetup )" + a + u"/>\n</worksheet>";
    // With neither a pageSetup nor a worksheet end tag there is nowhere to write, so the input is
    // returned unchanged.
    QTest::newRow("setup: nothing to attach to") << u"setup-landscape"_qs << u"<x/>"_qs << u"<x/>"_qs;

    // Fixed margins that replace whatever values the sheet had.
    const QString margins =
        uR"(<pageMargins left="0.4" right="0.4" top="0.5" bottom="0.5" header="0.3" footer="0.3"/>)"_qs;
    QTest::newRow("margins: replaced")
        << u"margins"_qs << uR"(<pageMargins left="0.7" right="0.7" top="0.75"/><pageSetup/>)"_qs
        << margins + u"<pageSetup/>";
    // Only the start tag is replaced by the self-closing element. The old end tag stays behind it,
    // as the expected text shows.
    QTest::newRow("margins: open element replaced")
        << u"margins"_qs << uR"(<pageMargins left="1"></pageMargins>)"_qs << margins + u"</pageMargins>";
    // With no pageMargins, the element and a newline go just before the worksheet end tag.
    QTest::newRow("margins: added before the end")
        << u"margins"_qs << u"<worksheet></worksheet>"_qs << u"<worksheet>" + margins + u"\n</worksheet>";
    QTest::newRow("margins: nothing to attach to") << u"margins"_qs << u"<x/>"_qs << u"<x/>"_qs;
    // Composes the three rules as pageSetupRules does: fit, then setup, then margins. Fit adds
    // "\n<sheetPr>…</sheetPr>" after the start tag. Setup puts "<pageSetup …/>\n" before the end
    // tag, and margins then adds its element and "\n" before the same end tag, so pageSetup comes
    // before pageMargins.
    QTest::newRow("sheet end: setup, margins, end")
        << u"sheet-landscape"_qs << u"<worksheet><sheetData/></worksheet>"_qs
        << u"<worksheet>\n<sheetPr>" + fit + u"</sheetPr><sheetData/><pageSetup " + a + u"/>\n" + margins +
               u"\n</worksheet>";

    // A4 portrait is 11906 by 16838. Turning it landscape exchanges the two values in every pgSz
    // written with w:w before w:h, both inside and outside sectPr.
    QTest::newRow("swap: portrait A4 to landscape")
        << u"swap-landscape"_qs
        << uR"(<w:sectPr><w:pgSz w:w="11906" w:h="16838"/></w:sectPr><w:pgSz w:w="11906" w:h="16838"/>)"_qs
        << uR"(<w:sectPr><w:pgSz w:w="16838" w:h="11906"/></w:sectPr><w:pgSz w:w="16838" w:h="11906"/>)"_qs;
    // The second element has w:h before w:w, and it is expected unchanged while the first one is
    // swapped.
    QTest::newRow("swap: other sections left")
        << u"swap-landscape"_qs << uR"(<w:pgSz w:w="11906" w:h="16838"/><w:pgSz w:h="16838" w:w="11906"/>)"_qs
        << uR"(<w:pgSz w:w="16838" w:h="11906"/><w:pgSz w:h="16838" w:w="11906"/>)"_qs;
    QTest::newRow("swap: already portrait")
        << u"swap-portrait"_qs << uR"(<w:pgSz w:w="11906" w:h="16838"/>)"_qs
        << uR"(<w:pgSz w:w="11906" w:h="16838"/>)"_qs;
    // Only the numbers move; the w:orient attribute is left for modifyDOCXDocument to handle.
    QTest::newRow("swap: landscape to portrait")
        << u"swap-portrait"_qs << uR"(<w:pgSz w:w="16838" w:h="11906" w:orient="landscape"/>)"_qs
        << uR"(<w:pgSz w:w="11906" w:h="16838" w:orient="landscape"/>)"_qs;
    // With width equal to height, the element comes back unchanged.
    QTest::newRow("swap: a square page is portrait")
        << u"swap-landscape"_qs << uR"(<w:pgSz w:w="100" w:h="100"/>)"_qs
        << uR"(<w:pgSz w:w="100" w:h="100"/>)"_qs;
    // Without both sizes there is nothing to compare, so the element is left alone.
    QTest::newRow("swap: without a height")
        << u"swap-landscape"_qs << uR"(<w:pgSz w:w="11906"/>)"_qs << uR"(<w:pgSz w:w="11906"/>)"_qs;
    // A width beyond the numeric range is left as written rather than swapped.
    QTest::newRow("swap: too large a number")
        << u"swap-landscape"_qs << uR"(<w:pgSz w:w="99999999999999999999" w:h="1"/>)"_qs
        << uR"(<w:pgSz w:w="99999999999999999999" w:h="1"/>)"_qs;
}

// The rule chooses the function to call. mid(6) strips "setup-", leaving "landscape" or
// "portrait". swapDOCXPageDimensions edits actual in place, so an unmatched rule leaves actual
// equal to in.
void TestConvertPageSetup::pageSetupRules()
{
    QFETCH(QString, rule);
    QFETCH(QString, in);
    QFETCH(QString, out);
    QString actual = in;
    if (rule == u"fit")
        actual = ConvertService::ensureFitToPage(in);
    else if (rule.startsWith(u"setup-"))
        actual = ConvertService::ensurePageSetup(in, rule.mid(6));
    else if (rule == u"margins")
        actual = ConvertService::ensureMargins(in);
    else if (rule == u"sheet-landscape")
        actual = ConvertService::ensureMargins(
            ConvertService::ensurePageSetup(ConvertService::ensureFitToPage(in), u"landscape"_qs));
    else if (rule.startsWith(u"swap-"))
        ConvertService::swapDOCXPageDimensions(actual, rule == u"swap-landscape");
    QCOMPARE(actual, out);
}

// The part path chooses the modifier. Each row writes that one part into a folder laid out like an
// unpacked package.
void TestConvertPageSetup::packageModifiers_data()
{
    QTest::addColumn<QString>("part");
    QTest::addColumn<bool>("landscape");
    QTest::addColumn<QString>("in");
    QTest::addColumn<QString>("out");

    QTest::newRow("docx: portrait attribute to landscape")
        << u"word/document.xml"_qs << true << uR"(<w:pgSz w:w="11906" w:h="16838" w:orient="portrait"/>)"_qs
        << uR"(<w:pgSz w:w="16838" w:h="11906" w:orient="landscape"/>)"_qs;
    // When there is no w:orient, the new attribute goes right after the element name and the sizes
    // are swapped.
    QTest::newRow("docx: landscape attribute added")
        << u"word/document.xml"_qs << true << uR"(<w:pgSz w:w="11906" w:h="16838"/>)"_qs
        << uR"(<w:pgSz w:orient="landscape" w:w="16838" w:h="11906"/>)"_qs;
    QTest::newRow("docx: already landscape")
        << u"word/document.xml"_qs << true << uR"(<w:pgSz w:w="16838" w:h="11906" w:orient="landscape"/>)"_qs
        << uR"(<w:pgSz w:w="16838" w:h="11906" w:orient="landscape"/>)"_qs;
    // Turning to portrait swaps the sizes back and removes w:orient rather than writing
    // "portrait".
    QTest::newRow("docx: landscape to portrait drops the attribute")
        << u"word/document.xml"_qs << false << uR"(<w:pgSz w:w="16838" w:h="11906" w:orient="landscape"/>)"_qs
        << uR"(<w:pgSz w:w="11906" w:h="16838"/>)"_qs;
    QTest::newRow("docx: portrait stays")
        << u"word/document.xml"_qs << false << uR"(<w:pgSz w:w="11906" w:h="16838"/>)"_qs
        << uR"(<w:pgSz w:w="11906" w:h="16838"/>)"_qs;
    // Every print-orientation attribute in the part is rewritten, not only the first one.
    QTest::newRow("odf: to landscape")
        << u"styles.xml"_qs << true
        << uR"(<a style:print-orientation="portrait"/><b style:print-orientation="landscape"/>)"_qs
        << uR"(<a style:print-orientation="landscape"/><b style:print-orientation="landscape"/>)"_qs;
    // With only a width there is no pair to exchange, so page-width is kept and only the
    // orientation changes.
    QTest::newRow("odf: to portrait")
        << u"styles.xml"_qs << false
        << uR"(<a style:print-orientation="landscape" fo:page-width="29.7cm"/>)"_qs
        << uR"(<a style:print-orientation="portrait" fo:page-width="29.7cm"/>)"_qs;
    QTest::newRow("odf: page size turned with the orientation")
        << u"styles.xml"_qs << true
        << uR"(<style:page-layout-properties fo:page-width="8.5in" fo:page-height="11in" style:print-orientation="portrait">)"_qs
        << uR"(<style:page-layout-properties fo:page-width="11in" fo:page-height="8.5in" style:print-orientation="landscape">)"_qs;
    // The attributes keep their written order; only their values are exchanged, so that the height
    // becomes the larger one.
    QTest::newRow("odf: a landscape size turned upright")
        << u"styles.xml"_qs << false
        << uR"(<style:page-layout-properties fo:page-height="21cm" fo:page-width="29.7cm" style:print-orientation="landscape"/>)"_qs
        << uR"(<style:page-layout-properties fo:page-height="29.7cm" fo:page-width="21cm" style:print-orientation="portrait"/>)"_qs;
    // A landscape layout without sizes gets A4 landscape sizes, inserted before print-orientation.
    QTest::newRow("odf: no size gets A4 for landscape")
        << u"styles.xml"_qs << true
        << uR"(<x/><style:page-layout-properties style:print-orientation="portrait"/><y/>)"_qs
        << uR"(<x/><style:page-layout-properties fo:page-width="29.7cm" fo:page-height="21cm" style:print-orientation="landscape"/><y/>)"_qs;
    // For portrait, no sizes are added when none were given.
    QTest::newRow("odf: no size stays for portrait")
        << u"styles.xml"_qs << false
        << uR"(<style:page-layout-properties style:print-orientation="landscape"/>)"_qs
        << uR"(<style:page-layout-properties style:print-orientation="portrait"/>)"_qs;
    // Every sz value, fractional ones included, becomes the size passed in. The landscape column
    // is not used for this part.
    QTest::newRow("xlsx styles: every size 10")
        << u"xl/styles.xml"_qs << true << uR"(<font><sz val="11"/></font><font><sz val="8.5"/><b/></font>)"_qs
        << uR"(<font><sz val="10"/></font><font><sz val="10"/><b/></font>)"_qs;
}

// Runs the modifier chosen by the part on a temporary package folder and compares the part byte
// for byte. The result of modifyXLSXFontSize is not checked. An empty folder then shows that each
// orientation modifier reports false when its part is missing.
void TestConvertPageSetup::packageModifiers()
{
    QFETCH(QString, part);
    QFETCH(bool, landscape);
    QFETCH(QString, in);
    QFETCH(QString, out);
    QTemporaryDir contents;
    QVERIFY(TestSupport::writeFile(contents.filePath(part), in.toUtf8()));
    if (part.startsWith(u"word/"))
        QVERIFY(ConvertService::modifyDOCXDocument(contents.path(), landscape));
    else if (part == u"styles.xml")
        QVERIFY(ConvertService::modifyODSStyles(contents.path(), landscape));
    else
        ConvertService::modifyXLSXFontSize(contents.path(), 10);
    QCOMPARE(QString::fromUtf8(TestSupport::readFile(contents.filePath(part))), out);

    // Without the part there is nothing to patch.
    QTemporaryDir empty;
    QVERIFY(!ConvertService::modifyDOCXDocument(empty.path(), landscape));
    QVERIFY(!ConvertService::modifyODSStyles(empty.path(), landscape));
    QVERIFY(!ConvertService::modifyXLSXSheets(empty.path(), landscape));
}

// Corpus files with the orientation expected from reading their first sheet, section or layout.
void TestConvertPageSetup::detectOrientation_data()
{
    QTest::addColumn<QString>("file");
    QTest::addColumn<Orientation>("expected");
    QTest::newRow("xlsx with a portrait first sheet")
        << u"spreadsheets/51626_contact.xlsx"_qs << Orientation::portrait;
    QTest::newRow("xlsm with a landscape first sheet")
        << u"spreadsheets/57181.xlsm"_qs << Orientation::landscape;
    QTest::newRow("docx with landscape sections")
        << u"word-processing/bug65649.docx"_qs << Orientation::landscape;
    QTest::newRow("docx portrait") << u"word-processing/stress017.docx"_qs << Orientation::portrait;
    QTest::newRow("ods with a landscape layout")
        << u"spreadsheets/settings_page_import_xml_MSO15.ods"_qs << Orientation::landscape;
    // This presentation is expected as landscape, which the row name says comes without reading
    // the file.
    QTest::newRow("pptx without reading")
        << u"presentations/testMSChart-govdocs-428996.ppt"_qs << Orientation::landscape;
    QTest::newRow("text") << u"web-text/sample_pl.txt"_qs << Orientation::portrait;
    // This encrypted file is not a zip, so nothing can be read from it and the result falls back
    // to portrait.
    QTest::newRow("encrypted docx (not a zip)")
        << u"nasty/bug53475-password-is-pass.docx"_qs << Orientation::portrait;
}

void TestConvertPageSetup::detectOrientation()
{
    QFETCH(QString, file);
    QFETCH(Orientation, expected);
    QCOMPARE(ConvertService::detectOrientation(TestSupport::corpusPath(file)), expected);
}

void TestConvertPageSetup::preparedPackages()
{
    // A workbook whose sheets have no setup at all, and its first sheet without an orientation.
    const QString xlsx = m_dir.filePath(u"bare.xlsx"_qs);
    // An in-memory workbook. sheet1 has no page setup and no orientation, sheet2 has a portrait
    // one, and styles uses size 14.
    const std::optional<QByteArray> zip = zipInMemory(
        {{u"[Content_Types].xml"_qs, "<Types/>"},
         {u"xl/worksheets/sheet1.xml"_qs, "<worksheet><sheetData/></worksheet>"},
         {u"xl/worksheets/sheet2.xml"_qs, R"(<worksheet><pageSetup orientation="portrait"/></worksheet>)"},
         {u"xl/worksheets/_rels/sheet1.xml.rels"_qs, "<Relationships/>"},
         {u"xl/styles.xml"_qs, R"(<sz val="14"/>)"}});
    QVERIFY(zip && TestSupport::writeFile(xlsx, *zip));
    // Because the first sheet sets no orientation, the workbook is detected as landscape.
    QCOMPARE(ConvertService::detectOrientation(xlsx), Orientation::landscape);
    // Automatic orientation means nothing needs patching, so no preparation is returned.
    QVERIFY(!ConvertService::prepareForConversion(xlsx, Orientation::automatic));

    std::optional<ConvertService::Preparation> prepared =
        ConvertService::prepareForConversion(xlsx, Orientation::landscape);
    QVERIFY(prepared);
    // The patched copy keeps the input's file name and sits directly in the preparation's own
    // working folder.
    QCOMPARE(QFileInfo(prepared->filePath).fileName(), u"bare.xlsx"_qs);
    QCOMPARE(QFileInfo(prepared->filePath).absolutePath(), prepared->work->path());
    // The working folder must give no read permission to group or others.
    QCOMPARE(QFileInfo(prepared->work->path()).permissions() & (QFile::ReadOther | QFile::ReadGroup),
             QFile::Permissions());
    // Both sheets get the landscape setup, fit and margins; for sheet2 this replaces its portrait
    // setup.
    for (const QString &sheet : {u"xl/worksheets/sheet1.xml"_qs, u"xl/worksheets/sheet2.xml"_qs}) {
        const QString xml = *ConvertService::readZipEntry(prepared->filePath, sheet);
        QVERIFY2(xml.contains(uR"(<pageSetup orientation="landscape" fitToWidth="1" fitToHeight="0")"),
                 qPrintable(xml));
        QVERIFY2(xml.contains(uR"(fitToPage="1")") && xml.contains(u"<pageMargins"), qPrintable(xml));
    }
    // Styles are rewritten to size 10, and a part that needs no change, like the relationships
    // file, comes back identical.
    QCOMPARE(*ConvertService::readZipEntry(prepared->filePath, u"xl/styles.xml"_qs), uR"(<sz val="10"/>)"_qs);
    QCOMPARE(*ConvertService::readZipEntry(prepared->filePath, u"xl/worksheets/_rels/sheet1.xml.rels"_qs),
             u"<Relationships/>"_qs);

    // OpenDocument: "mimetype" first and stored, as readers expect.
    const QString ods = m_dir.copyToWork(u"spreadsheets/settings_page_import_xml_MSO15.ods"_qs);
    // Patching to portrait a file that detectOrientation reads as landscape.
    std::optional<ConvertService::Preparation> odsCopy =
        ConvertService::prepareForConversion(ods, Orientation::portrait);
    QVERIFY(odsCopy);
    QByteArray listing;
    // unzip -v lists the entries in archive order below a row of dashes, so the line after that
    // row is the first entry.
    QCOMPARE(TestSupport::run(u"unzip"_qs, {u"-v"_qs, odsCopy->filePath}, &listing), 0);
    const QStringList lines = QString::fromUtf8(listing).split(u'\n');
    // indexOf returns -1 when no line matches, which makes first 0. The next check catches that
    // before lines[first] is used.
    const qsizetype first = lines.indexOf(QRegularExpression(u"^-{8}.*"_qs)) + 1;
    QVERIFY(first > 0);
    QVERIFY2(lines[first].contains(u"Stored") && lines[first].endsWith(u"mimetype"),
             qPrintable(lines[first]));
    // Every file comes back; folders get entries of their own, as "zip -r" writes them.
    const auto files = [](const QStringList &entries) {
        // Names ending in "/" are folder entries that the repacked archive adds. They are dropped
        // so that only files are compared.
        QStringList names = entries.filter(QRegularExpression(u"[^/]$"_qs));
        names.sort();
        return names;
    };
    QCOMPARE(files(TestSupport::zipEntries(odsCopy->filePath)), files(TestSupport::zipEntries(ods)));
    const QString styles = *ConvertService::readZipEntry(odsCopy->filePath, u"styles.xml"_qs);
    // Every landscape orientation is gone, so reading the copy again gives portrait.
    QVERIFY(!styles.contains(uR"(print-orientation="landscape")"));
    QCOMPARE(ConvertService::detectOrientation(odsCopy->filePath), Orientation::portrait);

    // A DOCX turned round and back reads as it started.
    const QString docx = m_dir.copyToWork(u"word-processing/stress017.docx"_qs);
    std::optional<ConvertService::Preparation> turned =
        ConvertService::prepareForConversion(docx, Orientation::landscape);
    QVERIFY(turned);
    QCOMPARE(ConvertService::detectOrientation(turned->filePath), Orientation::landscape);

    // None of these files is written, and each call must return no preparation.
    for (const QString &name : {u"a.xls"_qs, u"a.csv"_qs, u"a.doc"_qs, u"a.rtf"_qs, u"a.pptx"_qs})
        QVERIFY(!ConvertService::prepareForConversion(m_dir.filePath(name), Orientation::landscape));
    // A preparation's working folder goes with it.
    QVERIFY(m_dir.workingFoldersLeft().count(u"tekstoria-convert-"_qs) == 3);
    // Destroying each Preparation removes its working folder. After all three are reset, nothing
    // is left.
    prepared.reset();
    odsCopy.reset();
    turned.reset();
    QCOMPARE(m_dir.workingFoldersLeft(), QString());
}

// Packages that preparation must refuse, each written as unsafe.docx. The zip helper dereferences
// the optional, so building a package must not fail.
void TestConvertPageSetup::preparationRefusesUnsafePackages_data()
{
    QTest::addColumn<QByteArray>("package");
    const auto zip = [](const QList<ZipEntry> &entries) { return *zipInMemory(entries); };
    QTest::newRow("parent folder") << zip(
        {{u"word/document.xml"_qs, "<w:pgSz/>"}, {u"../escaped.txt"_qs, "x"}});
    QTest::newRow("nested parent") << zip(
        {{u"word/../../escaped.txt"_qs, "x"}, {u"word/document.xml"_qs, "<w/>"}});
    QTest::newRow("absolute") << zip({{u"word/document.xml"_qs, "<w/>"}, {u"/tmp/escaped.txt"_qs, "x"}});
    // Starts with a zip local header signature but holds nothing readable after it.
    QTest::newRow("not a zip") << QByteArray("PK\x03\x04 broken");
    QTest::newRow("encrypted office file")
        << TestSupport::readFile(TestSupport::corpusPath(u"nasty/bug53475-password-is-pass.docx"_qs));
    // A valid zip whose word/document.xml is missing.
    QTest::newRow("no document part") << zip({{u"word/other.xml"_qs, "<w/>"}});
}

// The package sits one folder down in "in", so an entry "../escaped.txt" would land in dir itself.
// The checks prove that nothing was unpacked outside and that a refusal leaves no working folder.
void TestConvertPageSetup::preparationRefusesUnsafePackages()
{
    QFETCH(QByteArray, package);
    QTemporaryDir dir;
    const QString docx = dir.filePath(u"in/unsafe.docx"_qs);
    QVERIFY(TestSupport::writeFile(docx, package));
    QVERIFY(!ConvertService::prepareForConversion(docx, Orientation::landscape));
    QVERIFY(!QFile::exists(dir.filePath(u"escaped.txt"_qs)));
    QVERIFY(!QFile::exists(u"/tmp/escaped.txt"_qs));
    QCOMPARE(m_dir.workingFoldersLeft(), QString());
}

// Generates main() for the test. The moc include is needed because the QObject class is declared
// in this .cpp file.
QTEST_MAIN(TestConvertPageSetup)
#include "tst_convertpagesetup.moc"
