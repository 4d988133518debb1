// The conversion service without LibreOffice itself: the page-setup rules, the packages they
// patch, the checks before a conversion, the soffice run (against fake programs) and the built-in
// renderer. Real LibreOffice conversions are in tst_convertlibreoffice.

#include "convertservice.h"
#include "docxwriter.h"
#include "documentreaders.h"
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

// Lists the conversion working folders in the temporary folder by their name patterns. After
// initTestCase points TMPDIR at m_dir/tmp, only this test's conversions can make them.
QStringList workingFolders()
{
    return QDir::temp().entryList({u"tekstoria-convert-*"_qs, u"tekstoria-soffice-out-*"_qs}, QDir::Dirs);
}

// A snapshot taken in initTestCase; any folder not in it was made by a conversion during this run.
QStringList foldersBefore;

// The working folders made since the test began and left behind.
QString tempFoldersOfConversions()
{
    // The names are joined with commas, so a comparison against an empty string prints the
    // leftover folders when it fails.
    QStringList left = workingFolders();
    for (const QString &old : std::as_const(foldersBefore))
        left.removeAll(old);
    return left.join(u',');
}

// Words of the first page with their boxes, through pdftotext -bbox.
struct Word
{
    // The word as it appears in the pdftotext markup, taken raw with no entity decoding.
    QString text;
    // xMin and yMin are the word box's left and top in points. nativeRenderer takes the smallest
    // of each as the page's left and top margins.
    double xMin;
    double yMin;
};

QList<Word> firstPageWords(const QString &pdf)
{
    QByteArray html;
    TestSupport::run(u"pdftotext"_qs, {u"-bbox"_qs, u"-f"_qs, u"1"_qs, u"-l"_qs, u"1"_qs, pdf, u"-"_qs}, &html);
    QList<Word> words;
    // Only word elements whose xMin comes before yMin, the order pdftotext writes them in, match
    // this pattern. Other elements such as page and line are skipped.
    const QRegularExpression pattern(uR"re(<word xMin="([\d.]+)" yMin="([\d.]+)"[^>]*>([^<]*)</word>)re"_qs);
    for (auto it = pattern.globalMatch(QString::fromUtf8(html)); it.hasNext();) {
        const QRegularExpressionMatch match = it.next();
        words.append({match.captured(3), match.captured(1).toDouble(), match.captured(2).toDouble()});
    }
    return words;
}

QString pdfText(const QString &pdf)
{
    // Page texts are joined with form feeds, the separator pdftotext puts between pages.
    return TestSupport::pdfPageTexts(pdf).join(u'\f');
}

} // namespace

class TestConvertService : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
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

    void checksBeforeConverting();
    void findSofficeOrder();
    void sofficeRunArgumentsAndOutput();
    void sofficeFailures();
    void timeLimitEndsTheWholeProgram();
    void batchReportsEveryFile();
    void inputFilters_data();
    void inputFilters();

    void nativeRenderer_data();
    void nativeRenderer();
    void nativeRendererPagesAndNames();
    void nativeRendererFailures();
    void readersSurviveDamagedFiles();

private:
    QString fakeSoffice(const QByteArray &body);
    QString copyToWork(const QString &corpusRelative);
    QTemporaryDir m_dir;
};

void TestConvertService::initTestCase()
{
    // m_dir must exist before the temporary folder inside it can be made.
    QVERIFY(m_dir.isValid());
    // A temporary folder of its own: tests running beside this one make working folders too.
    const QString temp = m_dir.filePath(u"tmp"_qs);
    QVERIFY(QDir().mkpath(temp));
    // On Unix, QDir::tempPath() reads TMPDIR. Setting it before the snapshot keeps folders made by
    // tests running alongside out of workingFolders, and the QCOMPARE proves the redirect took
    // effect.
    qputenv("TMPDIR", QFile::encodeName(temp));
    QCOMPARE(QDir::tempPath(), temp);
    foldersBefore = workingFolders();
}

void TestConvertService::init()
{
    // Each test starts without a stored custom soffice path, because setCustomSofficePath keeps it
    // in QSettings.
    QSettings().clear();
}

void TestConvertService::cleanup()
{
    // Clears the path override set by fakeSoffice and the other tests, so the next test sees the
    // real search list again.
    LibreOffice::setSofficePathsOverride(std::nullopt);
    QSettings().clear();
}

// Writes a shell script that stands in for soffice and makes it the only candidate: the fixed list
// is emptied and the script is set as the custom path. The static counter gives each call a new
// file name.
QString TestConvertService::fakeSoffice(const QByteArray &body)
{
    static int count = 0;
    const QString path = m_dir.filePath(u"soffice-" + QString::number(++count) + u".sh");
    TestSupport::writeFile(path, "#!/bin/sh\n" + body);
    // The script is readable, writable and executable by its owner only; findSoffice passes over
    // files it cannot execute, as findSofficeOrder shows.
    QFile::setPermissions(path, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    LibreOffice::setSofficePathsOverride(QStringList());
    ConvertService::setCustomSofficePath(path);
    return path;
}

// QFile::copy does not overwrite an existing file, hence the remove first. The copy's permissions
// are set to owner read-write, so it is writable whatever the corpus file's permissions are. An
// empty path is returned if the copy fails.
QString TestConvertService::copyToWork(const QString &corpusRelative)
{
    const QString source = TestSupport::corpusPath(corpusRelative);
    const QString target = m_dir.filePath(u"work/" + QFileInfo(source).fileName());
    QDir().mkpath(m_dir.filePath(u"work"_qs));
    QFile::remove(target);
    if (!QFile::copy(source, target))
        return {};
    QFile::setPermissions(target, QFile::ReadOwner | QFile::WriteOwner);
    return target;
}

// Each row names a rule, its input XML and the exact expected text, whitespace included. The rules
// edit the text in place, so removed attributes can leave their separating spaces behind and
// inserted elements bring their own newlines.
void TestConvertService::pageSetupRules_data()
{
    QTest::addColumn<QString>("rule");
    QTest::addColumn<QString>("in");
    QTest::addColumn<QString>("out");

    const QString fit = uR"(<pageSetUpPr fitToPage="1"/>)"_qs;
    // fitToPage is set to 1 on an existing pageSetUpPr, or a new pageSetUpPr is added inside
    // sheetPr. A missing sheetPr is inserted on its own line after the worksheet start tag. An
    // empty <sheetPr/> is opened up, while one with a codeName is left as it is, and a chartsheet
    // is not touched.
    QTest::newRow("fit: attribute 0 becomes 1")
        << u"fit"_qs << uR"(<sheetPr><pageSetUpPr fitToPage="0"/></sheetPr>)"_qs
        << uR"(<sheetPr><pageSetUpPr fitToPage="1"/></sheetPr>)"_qs;
    QTest::newRow("fit: attribute 1 stays")
        << u"fit"_qs << uR"(<sheetPr><pageSetUpPr fitToPage="1"/></sheetPr>)"_qs
        << uR"(<sheetPr><pageSetUpPr fitToPage="1"/></sheetPr>)"_qs;
    QTest::newRow("fit: page setup properties gain it")
        << u"fit"_qs << uR"(<sheetPr><pageSetUpPr autoPageBreaks="0"/></sheetPr>)"_qs
        << uR"(<sheetPr><pageSetUpPr fitToPage="1" autoPageBreaks="0"/></sheetPr>)"_qs;
    QTest::newRow("fit: closed sheet properties") << u"fit"_qs << uR"(<sheetPr codeName="A"><tabColor/></sheetPr>)"_qs
                                                  << uR"(<sheetPr codeName="A"><tabColor/>)" + fit + u"</sheetPr>";
    QTest::newRow("fit: empty sheet properties")
        << u"fit"_qs << u"<worksheet><sheetPr/></worksheet>"_qs << u"<worksheet><sheetPr>" + fit + u"</sheetPr></worksheet>";
    QTest::newRow("fit: self-closing with a code name stays")
        << u"fit"_qs << uR"(<worksheet><sheetPr codeName="Arkusz1"/></worksheet>)"_qs
        << uR"(<worksheet><sheetPr codeName="Arkusz1"/></worksheet>)"_qs;
    QTest::newRow("fit: no sheet properties")
        << u"fit"_qs << uR"(<worksheet xmlns="x"><dimension ref="A1"/></worksheet>)"_qs
        << uR"(<worksheet xmlns="x">)" + QString(u'\n') + u"<sheetPr>" + fit + uR"(</sheetPr><dimension ref="A1"/></worksheet>)";
    QTest::newRow("fit: not a worksheet") << u"fit"_qs << u"<chartsheet/>"_qs << u"<chartsheet/>"_qs;

    const QString a = uR"(orientation="landscape" fitToWidth="1" fitToHeight="0")"_qs;
    // orientation, fitToWidth and fitToHeight are removed wherever they stood and written first,
    // with fitToWidth 1 and fitToHeight 0; other attributes such as paperSize and r:id stay. The
    // removals leave spaces behind: two before the slash in this row, three before r:id in the
    // next. With no pageSetup, one is added before the worksheet end tag, and pageSetUpPr is not
    // taken for it.
    QTest::newRow("setup: paper size kept, attributes first")
        << u"setup-landscape"_qs << uR"(<pageSetup paperSize="9" orientation="portrait" fitToWidth="2"/>)"_qs
        << u"<pageSetup " + a + uR"( paperSize="9"  />)";
    QTest::newRow("setup: both heights and old orientation go")
        << u"setup-portrait"_qs << uR"(<pageSetup orientation="landscape" fitToHeight="12" r:id="x"/>)"_qs
        << uR"(<pageSetup orientation="portrait" fitToWidth="1" fitToHeight="0"   r:id="x"/>)"_qs;
    QTest::newRow("setup: page setup properties do not count")
        << u"setup-landscape"_qs << uR"(<sheetPr><pageSetUpPr fitToPage="1"/></sheetPr></worksheet>)"_qs
        << uR"(<sheetPr><pageSetUpPr fitToPage="1"/></sheetPr><pageSetup )" + a + u"/>\n</worksheet>";
    QTest::newRow("setup: nothing to attach to") << u"setup-landscape"_qs << u"<x/>"_qs << u"<x/>"_qs;

    const QString margins =
        uR"(<pageMargins left="0.4" right="0.4" top="0.5" bottom="0.5" header="0.3" footer="0.3"/>)"_qs;
    // Only the pageMargins start tag is replaced by the fixed margins, whatever its values were,
    // so an open-form element keeps its end tag. Missing margins go on a new line before the
    // worksheet end tag, and a text with neither gets nothing.
    QTest::newRow("margins: replaced")
        << u"margins"_qs << uR"(<pageMargins left="0.7" right="0.7" top="0.75"/><pageSetup/>)"_qs
        << margins + u"<pageSetup/>";
    QTest::newRow("margins: open element replaced")
        << u"margins"_qs << uR"(<pageMargins left="1"></pageMargins>)"_qs << margins + u"</pageMargins>";
    QTest::newRow("margins: added before the end")
        << u"margins"_qs << u"<worksheet></worksheet>"_qs << u"<worksheet>" + margins + u"\n</worksheet>";
    QTest::newRow("margins: nothing to attach to") << u"margins"_qs << u"<x/>"_qs << u"<x/>"_qs;
    // Fit, setup and margins are applied in that order to a bare sheet: sheetPr goes after the
    // start tag, then pageSetup and pageMargins go before the end tag.
    QTest::newRow("sheet end: setup, margins, end")
        << u"sheet-landscape"_qs << u"<worksheet><sheetData/></worksheet>"_qs
        << u"<worksheet>\n<sheetPr>" + fit + u"</sheetPr><sheetData/><pageSetup " + a + u"/>\n" + margins +
               u"\n</worksheet>";

    // The w:w and w:h of each w:pgSz are exchanged when the page's shape differs from the
    // requested orientation. A square counts as portrait. A missing height, or a number too large
    // to read, leaves the element alone. A pgSz written with w:h before w:w is not changed, and
    // w:orient is kept as it was.
    QTest::newRow("swap: portrait A4 to landscape")
        << u"swap-landscape"_qs
        << uR"(<w:sectPr><w:pgSz w:w="11906" w:h="16838"/></w:sectPr><w:pgSz w:w="11906" w:h="16838"/>)"_qs
        << uR"(<w:sectPr><w:pgSz w:w="16838" w:h="11906"/></w:sectPr><w:pgSz w:w="16838" w:h="11906"/>)"_qs;
    QTest::newRow("swap: other sections left")
        << u"swap-landscape"_qs << uR"(<w:pgSz w:w="11906" w:h="16838"/><w:pgSz w:h="16838" w:w="11906"/>)"_qs
        << uR"(<w:pgSz w:w="16838" w:h="11906"/><w:pgSz w:h="16838" w:w="11906"/>)"_qs;
    QTest::newRow("swap: already portrait")
        << u"swap-portrait"_qs << uR"(<w:pgSz w:w="11906" w:h="16838"/>)"_qs
        << uR"(<w:pgSz w:w="11906" w:h="16838"/>)"_qs;
    QTest::newRow("swap: landscape to portrait")
        << u"swap-portrait"_qs << uR"(<w:pgSz w:w="16838" w:h="11906" w:orient="landscape"/>)"_qs
        << uR"(<w:pgSz w:w="11906" w:h="16838" w:orient="landscape"/>)"_qs;
    QTest::newRow("swap: a square page is portrait")
        << u"swap-landscape"_qs << uR"(<w:pgSz w:w="100" w:h="100"/>)"_qs << uR"(<w:pgSz w:w="100" w:h="100"/>)"_qs;
    QTest::newRow("swap: without a height")
        << u"swap-landscape"_qs << uR"(<w:pgSz w:w="11906"/>)"_qs << uR"(<w:pgSz w:w="11906"/>)"_qs;
    QTest::newRow("swap: too large a number")
        << u"swap-landscape"_qs << uR"(<w:pgSz w:w="99999999999999999999" w:h="1"/>)"_qs
        << uR"(<w:pgSz w:w="99999999999999999999" w:h="1"/>)"_qs;
}

// Dispatches on the rule. For "setup-" rows, the text after those six characters is passed as the
// orientation name. swapDOCXPageDimensions edits its argument in place, which is why actual starts
// as a copy of in.
void TestConvertService::pageSetupRules()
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

void TestConvertService::packageModifiers_data()
{
    QTest::addColumn<QString>("part");
    QTest::addColumn<bool>("landscape");
    QTest::addColumn<QString>("in");
    QTest::addColumn<QString>("out");

    // The DOCX modifier swaps the sizes and also sets w:orient. It adds w:orient before w:w when
    // it is missing, and drops it when turning to portrait.
    QTest::newRow("docx: portrait attribute to landscape")
        << u"word/document.xml"_qs << true << uR"(<w:pgSz w:w="11906" w:h="16838" w:orient="portrait"/>)"_qs
        << uR"(<w:pgSz w:w="16838" w:h="11906" w:orient="landscape"/>)"_qs;
    QTest::newRow("docx: landscape attribute added")
        << u"word/document.xml"_qs << true << uR"(<w:pgSz w:w="11906" w:h="16838"/>)"_qs
        << uR"(<w:pgSz w:orient="landscape" w:w="16838" w:h="11906"/>)"_qs;
    QTest::newRow("docx: already landscape")
        << u"word/document.xml"_qs << true << uR"(<w:pgSz w:w="16838" w:h="11906" w:orient="landscape"/>)"_qs
        << uR"(<w:pgSz w:w="16838" w:h="11906" w:orient="landscape"/>)"_qs;
    QTest::newRow("docx: landscape to portrait drops the attribute")
        << u"word/document.xml"_qs << false << uR"(<w:pgSz w:w="16838" w:h="11906" w:orient="landscape"/>)"_qs
        << uR"(<w:pgSz w:w="11906" w:h="16838"/>)"_qs;
    QTest::newRow("docx: portrait stays")
        << u"word/document.xml"_qs << false << uR"(<w:pgSz w:w="11906" w:h="16838"/>)"_qs
        << uR"(<w:pgSz w:w="11906" w:h="16838"/>)"_qs;
    // The ODF modifier sets every print-orientation attribute, whatever element carries it.
    QTest::newRow("odf: to landscape")
        << u"styles.xml"_qs << true
        << uR"(<a style:print-orientation="portrait"/><b style:print-orientation="landscape"/>)"_qs
        << uR"(<a style:print-orientation="landscape"/><b style:print-orientation="landscape"/>)"_qs;
    QTest::newRow("odf: to portrait")
        << u"styles.xml"_qs << false << uR"(<a style:print-orientation="landscape" fo:page-width="29.7cm"/>)"_qs
        << uR"(<a style:print-orientation="portrait" fo:page-width="29.7cm"/>)"_qs;
    QTest::newRow("odf: page size turned with the orientation")
        << u"styles.xml"_qs << true
        << uR"(<style:page-layout-properties fo:page-width="8.5in" fo:page-height="11in" style:print-orientation="portrait">)"_qs
        << uR"(<style:page-layout-properties fo:page-width="11in" fo:page-height="8.5in" style:print-orientation="landscape">)"_qs;
    QTest::newRow("odf: a landscape size turned upright")
        << u"styles.xml"_qs << false
        << uR"(<style:page-layout-properties fo:page-height="21cm" fo:page-width="29.7cm" style:print-orientation="landscape"/>)"_qs
        << uR"(<style:page-layout-properties fo:page-height="29.7cm" fo:page-width="21cm" style:print-orientation="portrait"/>)"_qs;
    // For landscape with no page size, A4 is added as 29.7 x 21 cm; for portrait, a missing size
    // stays missing.
    QTest::newRow("odf: no size gets A4 for landscape")
        << u"styles.xml"_qs << true << uR"(<x/><style:page-layout-properties style:print-orientation="portrait"/><y/>)"_qs
        << uR"(<x/><style:page-layout-properties fo:page-width="29.7cm" fo:page-height="21cm" style:print-orientation="landscape"/><y/>)"_qs;
    QTest::newRow("odf: no size stays for portrait")
        << u"styles.xml"_qs << false << uR"(<style:page-layout-properties style:print-orientation="landscape"/>)"_qs
        << uR"(<style:page-layout-properties style:print-orientation="portrait"/>)"_qs;
    // Every font size in the XLSX styles becomes 10, whether it was larger or smaller.
    QTest::newRow("xlsx styles: every size 10")
        << u"xl/styles.xml"_qs << true << uR"(<font><sz val="11"/></font><font><sz val="8.5"/><b/></font>)"_qs
        << uR"(<font><sz val="10"/></font><font><sz val="10"/><b/></font>)"_qs;
}

void TestConvertService::packageModifiers()
{
    QFETCH(QString, part);
    QFETCH(bool, landscape);
    QFETCH(QString, in);
    QFETCH(QString, out);
    // Writes the single part into an empty folder that stands for an unpacked package; the
    // modifiers work on such folders. The result of modifyXLSXFontSize is not checked.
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
    // In a folder without the part, each of the three modifiers reports false.
    QVERIFY(!ConvertService::modifyDOCXDocument(empty.path(), landscape));
    QVERIFY(!ConvertService::modifyODSStyles(empty.path(), landscape));
    QVERIFY(!ConvertService::modifyXLSXSheets(empty.path(), landscape));
}

// The presentation is expected to read as landscape without its contents being read. Plain text,
// and an encrypted DOCX that is not a zip, read as portrait.
void TestConvertService::detectOrientation_data()
{
    QTest::addColumn<QString>("file");
    QTest::addColumn<Orientation>("expected");
    QTest::newRow("xlsx with a portrait first sheet") << u"spreadsheets/51626_contact.xlsx"_qs << Orientation::portrait;
    QTest::newRow("xlsm with a landscape first sheet") << u"spreadsheets/57181.xlsm"_qs << Orientation::landscape;
    QTest::newRow("docx with landscape sections") << u"word-processing/bug65649.docx"_qs << Orientation::landscape;
    QTest::newRow("docx portrait") << u"word-processing/stress017.docx"_qs << Orientation::portrait;
    QTest::newRow("ods with a landscape layout")
        << u"spreadsheets/settings_page_import_xml_MSO15.ods"_qs << Orientation::landscape;
    QTest::newRow("pptx without reading") << u"presentations/testMSChart-govdocs-428996.ppt"_qs << Orientation::landscape;
    QTest::newRow("text") << u"web-text/sample_pl.txt"_qs << Orientation::portrait;
    QTest::newRow("encrypted docx (not a zip)") << u"nasty/bug53475-password-is-pass.docx"_qs << Orientation::portrait;
}

void TestConvertService::detectOrientation()
{
    QFETCH(QString, file);
    QFETCH(Orientation, expected);
    QCOMPARE(ConvertService::detectOrientation(TestSupport::corpusPath(file)), expected);
}

// Builds a workbook in memory: sheet1 has no page setup, sheet2 is marked portrait, and the styles
// use size 14. It then checks what preparation writes into a private copy.
void TestConvertService::preparedPackages()
{
    // A workbook whose sheets have no setup at all, and its first sheet without an orientation.
    const QString xlsx = m_dir.filePath(u"bare.xlsx"_qs);
    const std::optional<QByteArray> zip = zipInMemory(
        {{u"[Content_Types].xml"_qs, "<Types/>"},
         {u"xl/worksheets/sheet1.xml"_qs, "<worksheet><sheetData/></worksheet>"},
         {u"xl/worksheets/sheet2.xml"_qs, R"(<worksheet><pageSetup orientation="portrait"/></worksheet>)"},
         {u"xl/worksheets/_rels/sheet1.xml.rels"_qs, "<Relationships/>"},
         {u"xl/styles.xml"_qs, R"(<sz val="14"/>)"}});
    QVERIFY(zip && TestSupport::writeFile(xlsx, *zip));
    // The first sheet has no orientation and the workbook reads as landscape; asking for automatic
    // then prepares nothing.
    QCOMPARE(ConvertService::detectOrientation(xlsx), Orientation::landscape);
    QVERIFY(!ConvertService::prepareForConversion(xlsx, Orientation::automatic));

    // A landscape request rewrites both sheets, including the one marked portrait.
    const std::optional<ConvertService::Preparation> prepared =
        ConvertService::prepareForConversion(xlsx, Orientation::landscape);
    QVERIFY(prepared);
    // The copy keeps the original's file name and sits directly in workDir.
    QCOMPARE(QFileInfo(prepared->filePath).fileName(), u"bare.xlsx"_qs);
    QCOMPARE(QFileInfo(prepared->filePath).absolutePath(), prepared->workDir);
    // The working folder must not be readable by group or others.
    QCOMPARE(QFileInfo(prepared->workDir).permissions() & (QFile::ReadOther | QFile::ReadGroup), QFile::Permissions());
    for (const QString &sheet : {u"xl/worksheets/sheet1.xml"_qs, u"xl/worksheets/sheet2.xml"_qs}) {
        const QString xml = *ConvertService::readZipEntry(prepared->filePath, sheet);
        QVERIFY2(xml.contains(uR"(<pageSetup orientation="landscape" fitToWidth="1" fitToHeight="0")"), qPrintable(xml));
        QVERIFY2(xml.contains(uR"(fitToPage="1")") && xml.contains(u"<pageMargins"), qPrintable(xml));
    }
    // The font size 14 becomes 10, while the rels entry comes back byte for byte.
    QCOMPARE(*ConvertService::readZipEntry(prepared->filePath, u"xl/styles.xml"_qs), uR"(<sz val="10"/>)"_qs);
    QCOMPARE(*ConvertService::readZipEntry(prepared->filePath, u"xl/worksheets/_rels/sheet1.xml.rels"_qs),
             u"<Relationships/>"_qs);
    // Each prepared copy is removed here, because tempFoldersOfConversions at the end must find
    // nothing.
    removeTempDirectory(prepared->workDir);

    // OpenDocument: "mimetype" first and stored, as readers expect.
    const QString ods = copyToWork(u"spreadsheets/settings_page_import_xml_MSO15.ods"_qs);
    const std::optional<ConvertService::Preparation> odsCopy =
        ConvertService::prepareForConversion(ods, Orientation::portrait);
    QVERIFY(odsCopy);
    QByteArray listing;
    // unzip -v prints a dashed rule before the entries, so the line after it is the first entry.
    // indexOf gives -1 when the rule is missing, which makes first 0, and the next check rejects
    // that.
    QCOMPARE(TestSupport::run(u"unzip"_qs, {u"-v"_qs, odsCopy->filePath}, &listing), 0);
    const QStringList lines = QString::fromUtf8(listing).split(u'\n');
    const qsizetype first = lines.indexOf(QRegularExpression(u"^-{8}.*"_qs)) + 1;
    QVERIFY(first > 0);
    QVERIFY2(lines[first].contains(u"Stored") && lines[first].endsWith(u"mimetype"), qPrintable(lines[first]));
    // Every file comes back; folders get entries of their own, as "zip -r" writes them.
    const auto files = [](const QStringList &entries) {
        QStringList names = entries.filter(QRegularExpression(u"[^/]$"_qs));
        names.sort();
        return names;
    };
    QCOMPARE(files(TestSupport::zipEntries(odsCopy->filePath)), files(TestSupport::zipEntries(ods)));
    const QString styles = *ConvertService::readZipEntry(odsCopy->filePath, u"styles.xml"_qs);
    QVERIFY(!styles.contains(uR"(print-orientation="landscape")"));
    // The styles carry no landscape print orientation, and the copy reads as portrait.
    QCOMPARE(ConvertService::detectOrientation(odsCopy->filePath), Orientation::portrait);
    removeTempDirectory(odsCopy->workDir);

    // A DOCX turned round and back reads as it started.
    const QString docx = copyToWork(u"word-processing/stress017.docx"_qs);
    const std::optional<ConvertService::Preparation> turned =
        ConvertService::prepareForConversion(docx, Orientation::landscape);
    QVERIFY(turned);
    QCOMPARE(ConvertService::detectOrientation(turned->filePath), Orientation::landscape);
    removeTempDirectory(turned->workDir);

    // None of these files exists, and preparation returns nothing for each of these formats.
    for (const QString &name : {u"a.xls"_qs, u"a.csv"_qs, u"a.doc"_qs, u"a.rtf"_qs, u"a.pptx"_qs})
        QVERIFY(!ConvertService::prepareForConversion(m_dir.filePath(name), Orientation::landscape));
    // The prepared, odsCopy and turned folders were removed above, so any folder found here is a
    // leftover.
    QCOMPARE(tempFoldersOfConversions(), QString());
}

// Each package is one of three kinds: a document part beside an entry that points outside the
// package, a file that is not a usable zip, or a package without word/document.xml.
void TestConvertService::preparationRefusesUnsafePackages_data()
{
    QTest::addColumn<QByteArray>("package");
    const auto zip = [](const QList<ZipEntry> &entries) { return *zipInMemory(entries); };
    // Unpacked from in/, ../escaped.txt would land directly in dir, which the test checks
    // afterwards.
    QTest::newRow("parent folder") << zip({{u"word/document.xml"_qs, "<w:pgSz/>"}, {u"../escaped.txt"_qs, "x"}});
    QTest::newRow("nested parent") << zip({{u"word/../../escaped.txt"_qs, "x"}, {u"word/document.xml"_qs, "<w/>"}});
    QTest::newRow("absolute") << zip({{u"word/document.xml"_qs, "<w/>"}, {u"/tmp/escaped.txt"_qs, "x"}});
    // Begins like a zip archive but is not one.
    QTest::newRow("not a zip") << QByteArray("PK\x03\x04 broken");
    QTest::newRow("encrypted office file") << TestSupport::readFile(
        TestSupport::corpusPath(u"nasty/bug53475-password-is-pass.docx"_qs));
    QTest::newRow("no document part") << zip({{u"word/other.xml"_qs, "<w/>"}});
}

// Every refusal must leave no escaped file and no working folder behind.
void TestConvertService::preparationRefusesUnsafePackages()
{
    QFETCH(QByteArray, package);
    QTemporaryDir dir;
    const QString docx = dir.filePath(u"in/unsafe.docx"_qs);
    QVERIFY(TestSupport::writeFile(docx, package));
    QVERIFY(!ConvertService::prepareForConversion(docx, Orientation::landscape));
    QVERIFY(!QFile::exists(dir.filePath(u"escaped.txt"_qs)));
    QVERIFY(!QFile::exists(u"/tmp/escaped.txt"_qs));
    QCOMPARE(tempFoldersOfConversions(), QString());
}

void TestConvertService::checksBeforeConverting()
{
    // An empty fixed list plus a custom path that does not exist means no soffice can be found for
    // any check here.
    LibreOffice::setSofficePathsOverride(QStringList());
    ConvertService::setCustomSofficePath(m_dir.filePath(u"no-such-soffice"_qs));
    const QString zip = m_dir.filePath(u"archive.zip"_qs);
    TestSupport::writeFile(zip, "PK");
    // An unsupported extension fails with no output, and the input path is echoed in the result.
    ConvertService::Result result = ConvertService::convert(zip, std::nullopt, Orientation::automatic);
    QCOMPARE(result.error, u"Nieobsługiwany format: .zip"_qs);
    QCOMPARE(result.input, zip);
    QVERIFY(!result.success && !result.output);

    // An upper-case .DOCX counts as a supported format, so the reported problem is the missing
    // file.
    result = ConvertService::convert(m_dir.filePath(u"Missing.DOCX"_qs), std::nullopt, Orientation::automatic);
    QCOMPARE(result.error, u"Plik nie istnieje"_qs);

    // A folder that is missing is no more writable than a read-only one (which root could write).
    const QString missing = m_dir.filePath(u"gone"_qs);
    const QString text = m_dir.filePath(u"note.txt"_qs);
    TestSupport::writeFile(text, "Zażółć gęślą jaźń");
    // A missing output folder gets the same permission message, with its path, as a read-only one.
    result = ConvertService::convert(text, missing, Orientation::automatic);
    QCOMPARE(result.error, u"Brak uprawnień do zapisu w katalogu: " + missing);
    // Root can write into a folder without write permission, so the read-only case runs only for
    // other users.
    if (geteuid() != 0) {
        const QString readOnly = m_dir.filePath(u"read-only"_qs);
        QDir().mkpath(readOnly);
        QFile::setPermissions(readOnly, QFile::ReadOwner | QFile::ExeOwner);
        result = ConvertService::convert(text, readOnly, Orientation::automatic);
        QCOMPARE(result.error, u"Brak uprawnień do zapisu w katalogu: " + readOnly);
    }

    // The extension is upper case and the name has a space. The file exists, and spreadsheets need
    // LibreOffice, which is absent here.
    const QString sheet = m_dir.filePath(u"Q3 report.XLSX"_qs);
    TestSupport::writeFile(sheet, "x");
    result = ConvertService::convert(sheet, std::nullopt, Orientation::automatic);
    QCOMPARE(result.error, u"Format .xlsx wymaga LibreOffice do konwersji"_qs);
}

// A usable custom path wins; otherwise the first executable entry of the fixed list is used. Each
// call searches again.
void TestConvertService::findSofficeOrder()
{
    QTemporaryDir dir;
    const auto program = [&](const QString &name, bool executable) {
        const QString path = dir.filePath(name);
        TestSupport::writeFile(path, "#!/bin/sh\n");
        QFile::setPermissions(path, executable ? QFile::ReadOwner | QFile::ExeOwner : QFile::ReadOwner);
        return path;
    };
    const QString fixed1 = program(u"fixed1"_qs, false);
    const QString fixed2 = program(u"fixed2"_qs, true);
    const QString custom = program(u"custom"_qs, true);
    LibreOffice::setSofficePathsOverride(QStringList{fixed1, fixed2});
    // fixed1 is not executable, so fixed2 is chosen.
    QCOMPARE(ConvertService::findSoffice(), fixed2);
    ConvertService::setCustomSofficePath(custom);
    QCOMPARE(ConvertService::findSoffice(), custom);
    // The custom path is stored under soffice.customPath.
    QCOMPARE(QSettings().value(u"soffice.customPath"_qs).toString(), custom);
    // A custom path that is not executable, and an empty one, both fall back to the list. Passing
    // nullopt deletes the stored key.
    ConvertService::setCustomSofficePath(program(u"not-executable"_qs, false));
    QCOMPARE(ConvertService::findSoffice(), fixed2);
    ConvertService::setCustomSofficePath(QString());
    QCOMPARE(ConvertService::findSoffice(), fixed2);
    ConvertService::setCustomSofficePath(std::nullopt);
    QVERIFY(!QSettings().contains(u"soffice.customPath"_qs));
    // Installed while the program runs: found at the next call.
    LibreOffice::setSofficePathsOverride(QStringList{dir.filePath(u"later"_qs)});
    // "later" does not exist yet; once it is written as an executable, the next call finds it.
    QVERIFY(!ConvertService::isSofficeAvailable());
    program(u"later"_qs, true);
    QVERIFY(ConvertService::isSofficeAvailable());

    // The real list starts with Debian's place.
    LibreOffice::setSofficePathsOverride(std::nullopt);
    // With the override cleared, the built-in list is used.
    QCOMPARE(ConvertService::sofficePaths().first(), u"/usr/bin/soffice"_qs);
    QCOMPARE(ConvertService::sofficePaths().last(), u"/snap/bin/libreoffice"_qs);
}

// The fake soffice writes each argument on its own line into $FAKE_ARGS. Its loop shifts until
// only the last argument, the input, is left in $1, remembering the value after --outdir. It then
// writes a fake PDF named after the input without its extension; %% is how the script prints a
// literal % through printf.
void TestConvertService::sofficeRunArgumentsAndOutput()
{
    // Records its arguments and writes a PDF where LibreOffice would.
    fakeSoffice("printf '%s\\n' \"$@\" > \"$FAKE_ARGS\"\n"
                "while [ $# -gt 1 ]; do [ \"$1\" = --outdir ] && out=\"$2\"; shift; done\n"
                "name=$(basename \"$1\"); printf '%%PDF-1.4 fake' > \"$out/${name%.*}.pdf\"\n");
    const QString args = m_dir.filePath(u"args.txt"_qs);
    qputenv("FAKE_ARGS", QFile::encodeName(args));

    const QString docx = copyToWork(u"word-processing/stress017.docx"_qs);
    const QString out = m_dir.filePath(u"out"_qs);
    QDir().mkpath(out);
    // A stale stress017.pdf already in the target folder must be replaced by the new output.
    TestSupport::writeFile(out + u"/stress017.pdf", "old");
    ConvertService::Result result = ConvertService::convert(docx, out, Orientation::automatic);
    QVERIFY2(result.success, qPrintable(result.error.value_or(QString())));
    QCOMPARE(result.output, QString(out + u"/stress017.pdf"));
    QCOMPARE(TestSupport::readFile(*result.output), QByteArray("%PDF-1.4 fake"));
    QStringList received = QString::fromUtf8(TestSupport::readFile(args)).split(u'\n', Qt::SkipEmptyParts);
    // There are eight arguments: a private profile URL, four fixed options, --outdir and its
    // folder, and the input.
    QCOMPARE(received.size(), 8);
    QVERIFY2(received[0].startsWith(u"-env:UserInstallation=file:///"), qPrintable(received[0]));
    QCOMPARE(received.mid(1, 4), (QStringList{u"--norestore"_qs, u"--headless"_qs, u"--convert-to"_qs, u"pdf"_qs}));
    QCOMPARE(received[5], u"--outdir"_qs);
    QVERIFY(received[6] != out); // written privately, then moved into place
    QCOMPARE(received[7], docx); // automatic orientation: the document itself

    // A chosen orientation converts a patched copy of the same name; no outdir writes beside it.
    result = ConvertService::convert(docx, std::nullopt, Orientation::landscape);
    QVERIFY(result.success);
    QCOMPARE(result.output, QString(QFileInfo(docx).absolutePath() + u"/stress017.pdf"));
    received = QString::fromUtf8(TestSupport::readFile(args)).split(u'\n', Qt::SkipEmptyParts);
    QVERIFY(received.last() != docx);
    QCOMPARE(QFileInfo(received.last()).fileName(), u"stress017.docx"_qs);
    // The patched copy was deleted along with its working folder.
    QVERIFY(!QFile::exists(received.last())); // its working folder is gone
    QCOMPARE(tempFoldersOfConversions(), QString());
    qunsetenv("FAKE_ARGS");
}

void TestConvertService::sofficeFailures()
{
    const QString text = m_dir.filePath(u"plain.txt"_qs);
    TestSupport::writeFile(text, "tekst");

    // A nonzero exit status is reported with its code.
    fakeSoffice("exit 3\n");
    ConvertService::Result result = ConvertService::convert(text, std::nullopt, Orientation::automatic);
    QCOMPARE(result.error, u"LibreOffice zakończył się z kodem 3"_qs);

    // An exit status of 0 with no PDF written is still a failure.
    fakeSoffice("exit 0\n"); // as LibreOffice does when no filter fits
    result = ConvertService::convert(text, std::nullopt, Orientation::automatic);
    QCOMPARE(result.error, u"Plik PDF nie został utworzony"_qs);
    QVERIFY(!result.output);

    // No place for the private profile (the cache folder's parent is a file): an error at once.
    fakeSoffice("exit 0\n");
    // Saved so the variable can be restored afterwards.
    const QByteArray cache = qgetenv("XDG_CACHE_HOME");
    TestSupport::writeFile(m_dir.filePath(u"not-a-folder"_qs), "x");
    // The cache folder would have to be made under a plain file, so the private profile cannot be
    // created and the conversion fails.
    qputenv("XDG_CACHE_HOME", QFile::encodeName(m_dir.filePath(u"not-a-folder/cache"_qs)));
    result = ConvertService::convert(text, std::nullopt, Orientation::automatic);
    // Restored before the comparison, because a failing QCOMPARE returns at once and would leave
    // the variable set for the tests that follow.
    if (cache.isNull())
        qunsetenv("XDG_CACHE_HOME");
    else
        qputenv("XDG_CACHE_HOME", cache);
    QCOMPARE(result.error, u"Nie udało się uruchomić LibreOffice: brak katalogu roboczego"_qs);

    // A custom path that is a folder is not a program; with no other LibreOffice, text is
    // rendered by the built-in renderer.
    ConvertService::setCustomSofficePath(m_dir.path());
    // m_dir is a folder, not a program, and the fixed list is empty, so the text file goes to the
    // built-in renderer and succeeds.
    result = ConvertService::convert(text, std::nullopt, Orientation::automatic);
    QVERIFY2(result.success, qPrintable(result.error.value_or(QString())));
    QCOMPARE(tempFoldersOfConversions(), QString());
}

void TestConvertService::timeLimitEndsTheWholeProgram()
{
    // Like soffice: a launcher that starts the real process; both hang.
    const QString pids = m_dir.filePath(u"pids.txt"_qs);
    // The script starts a background sleep, writes that process's id to pids.txt and then sleeps
    // itself, so two processes must be ended.
    fakeSoffice("sleep 300 &\necho $! > \"" + QFile::encodeName(pids) + "\"\nsleep 300\n");
    const QString sheet = copyToWork(u"spreadsheets/51626_contact.xlsx"_qs);
    QElapsedTimer clock;
    clock.start();
    // A 2-second limit replaces the default.
    const ConvertService::Result result = ConvertService::convert(sheet, std::nullopt, Orientation::automatic, 2s);
    // Far less than the script's 300 seconds: the limit cut the run short.
    QVERIFY2(clock.elapsed() < 10000, qPrintable(QString::number(clock.elapsed())));
    QCOMPARE(result.error, u"Konwersja przekroczyła limit czasu (2s)"_qs);
    QVERIFY(!result.output);
    QCOMPARE(tempFoldersOfConversions(), QString());
    // The process id of the background sleep, written by the script.
    const QString child = QString::fromUtf8(TestSupport::readFile(pids).trimmed());
    QVERIFY(!child.isEmpty());
    // The process has ended if /proc no longer has its stat file, or if its state is Z. The state
    // is the character two places after the last ')', since the process name in parentheses may
    // itself contain ')' or spaces.
    const auto ended = [&] {
        const QByteArray stat = TestSupport::readFile(u"/proc/" + child + u"/stat");
        const qsizetype close = stat.lastIndexOf(')');
        return stat.isEmpty() || (close > 0 && stat.mid(close + 2, 1) == "Z");
    };
    // Waits up to 5 seconds for the background process to be gone.
    QTRY_VERIFY_WITH_TIMEOUT(ended(), 5000);
    QVERIFY(!QFile::exists(QFileInfo(sheet).absolutePath() + u"/51626_contact.pdf"));
    // The default limit is 120 seconds.
    QCOMPARE(ConvertService::defaultTimeLimit, 120s);
}

void TestConvertService::batchReportsEveryFile()
{
    fakeSoffice("while [ $# -gt 1 ]; do [ \"$1\" = --outdir ] && out=\"$2\"; shift; done\n"
                "name=$(basename \"$1\"); printf '%%PDF' > \"$out/${name%.*}.pdf\"\n");
    const QString a = m_dir.filePath(u"batch/a.txt"_qs);
    const QString c = m_dir.filePath(u"batch/c.rtf"_qs);
    TestSupport::writeFile(a, "a");
    TestSupport::writeFile(c, "{\\rtf1 c}");
    // b.docx is never written, so the middle file fails.
    const QStringList files{a, m_dir.filePath(u"batch/b.docx"_qs), c};
    QList<std::pair<int, int>> calls;
    const QList<ConvertService::Result> results = ConvertService::convertBatch(
        files, std::nullopt, Orientation::automatic,
        [&](int done, int total, const ConvertService::Result &result) {
            // done counts from 1 and matches the position of the result's input in files.
            calls.append({done, total});
            QCOMPARE(result.input, files[done - 1]);
        });
    QCOMPARE(calls, (QList<std::pair<int, int>>{{1, 3}, {2, 3}, {3, 3}}));
    QCOMPARE(results.size(), 3);
    // The failing middle file does not stop the batch.
    QVERIFY(results[0].success && !results[1].success && results[2].success);
    QCOMPARE(results[1].error, u"Plik nie istnieje"_qs);
    // The RTF's PDF is written beside it.
    QCOMPARE(results[2].output, m_dir.filePath(u"batch/c.pdf"_qs));
}

void TestConvertService::inputFilters_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QByteArray>("content");
    QTest::addColumn<QString>("filter");
    // The UTF-8 text needs no filter, shown as an empty string. The cp1250 row, named with an
    // upper-case extension, gets the MS_1250 text filter.
    QTest::newRow("utf-8 text") << u"a.txt"_qs << QByteArray("Za\xc5\xbc\xc3\xb3\xc5\x82\xc4\x87") << QString();
    QTest::newRow("cp1250 text") << u"a.TXT"_qs << QByteArray("Za\xbf\xf3\xb3\xe6") << u"Text (encoded):MS_1250,LF,,,"_qs;
    // In the CSV filters, the first number is the separator's character code: 59 for semicolons,
    // 44 for commas, 9 for tabs. The third number is 76 in the UTF-8 rows and 33 in the cp1250
    // row.
    QTest::newRow("utf-8 csv, semicolons") << u"a.csv"_qs << QByteArray("Imi\xc4\x99;Nazwisko;Miasto\nJan;Kowalski;\"Gda\xc5\x84sk, Polska\"\n")
                                           << u"CSV:59,34,76,1"_qs;
    QTest::newRow("utf-8 csv with a mark, commas")
        << u"a.csv"_qs << QByteArray("\xef\xbb\xbfImi\xc4\x99,Nazwisko\nJan,\"Nowak; s.c.\"\n") << u"CSV:44,34,76,1"_qs;
    QTest::newRow("cp1250 csv, semicolons") << u"a.csv"_qs << QByteArray("Imi\xea;Nazwisko\n\xa3ukasz;\xaf" "ak\n")
                                            << u"CSV:59,34,33,1"_qs;
    QTest::newRow("tab separated") << u"a.csv"_qs << QByteArray("a\tb\tc\n1\t2\t3\n") << u"CSV:9,34,76,1"_qs;
    QTest::newRow("one column") << u"a.csv"_qs << QByteArray("a\nb\n") << u"CSV:44,34,76,1"_qs;
    // A one-column file gets 44, and so does the file with a mark whose quoted field holds a
    // semicolon. Formats other than text and CSV get no filter, whatever their bytes.
    QTest::newRow("other formats") << u"a.docx"_qs << QByteArray("\xff") << QString();
}

void TestConvertService::inputFilters()
{
    QFETCH(QString, name);
    QFETCH(QByteArray, content);
    QFETCH(QString, filter);
    const QString path = m_dir.filePath(u"filters/"_qs + name);
    QVERIFY(TestSupport::writeFile(path, content));
    QCOMPARE(ConvertService::inputFilter(path).value_or(QString()), filter);
}

// Each row lists fragments that must appear in the PDF's text. The "generated:" rows are written
// by nativeRenderer itself instead of being copied from the corpus.
void TestConvertService::nativeRenderer_data()
{
    QTest::addColumn<QString>("file");
    QTest::addColumn<QStringList>("expected");
    // Its first paragraph is an empty line.
    QTest::newRow("docx") << u"word-processing/stress017.docx"_qs
                          << QStringList{u"Regionalna Dyrekcja Lasów Państwowych"_qs, u"Puszczy Białowieskiej"_qs};
    QTest::newRow("rtf cp1250") << u"word-processing/testRTFWindowsCodepage1250.rtf"_qs
                                << QStringList{u"zażółć gęślą jaźń"_qs, u"ZAŻÓŁĆ GĘŚLĄ JAŹŃ"_qs};
    QTest::newRow("doc") << u"word-processing/au.edu.utas.www___data_assets_word_doc_0003_154335_International-Travel-Approval-Request-Form.doc"_qs
                         << QStringList{u"International Travel"_qs, u"Approval"_qs};
    QTest::newRow("htm") << u"web-text/test.htm"_qs << QStringList{u"Test document"_qs};
    QTest::newRow("txt utf-8") << u"web-text/sample_pl.txt"_qs << QStringList{u"„Pchnąć w tę łódź” jeża"_qs, u"ZMRUŻEŃ CZĘŚĆ ŁÓDŹ"_qs};
    QTest::newRow("txt cp1250") << u"generated:cp1250.txt"_qs << QStringList{u"Ulica Holszańska, Łódź"_qs};
    QTest::newRow("html utf-8 without a declaration")
        << u"generated:polski.html"_qs << QStringList{u"Żółta gęś"_qs, u"Komórka 1"_qs};
    QTest::newRow("rtf unicode escapes") << u"generated:unicode.rtf"_qs << QStringList{u"Źdźbło ćmy"_qs};
}

void TestConvertService::nativeRenderer()
{
    QFETCH(QString, file);
    QFETCH(QStringList, expected);
    // With no LibreOffice anywhere, the conversion has to use the built-in renderer.
    LibreOffice::setSofficePathsOverride(QStringList());
    ConvertService::setCustomSofficePath(m_dir.filePath(u"no-such-soffice"_qs));
    QVERIFY(!ConvertService::isSofficeAvailable());

    QString input;
    if (file.startsWith(u"generated:")) {
        input = m_dir.filePath(u"native/" + file.mid(10));
        if (input.endsWith(u".txt"))
            TestSupport::writeFile(input, "Ulica Holsza\xf1ska, \xa3\xf3" "d\x9f\n");
        else if (input.endsWith(u".html"))
            TestSupport::writeFile(input, u"<h1>Żółta gęś</h1><table><tr><td>Komórka 1</td><td>Komórka 2</td></tr></table>"_qs.toUtf8());
        else
            TestSupport::writeFile(input, "{\\rtf1\\ansi\\uc1 \\u377?d\\u378?b\\u322?o \\u263?my\\par}");
    } else {
        input = copyToWork(file);
    }
    const QString out = m_dir.filePath(u"native-out"_qs);
    QDir().mkpath(out);
    const ConvertService::Result result = ConvertService::convert(input, out, Orientation::landscape);
    QVERIFY2(result.success, qPrintable(result.error.value_or(QString())));
    QVERIFY(TestSupport::qpdfCheck(*result.output));

    const std::unique_ptr<PdfDocument> pdf = PdfDocument::open(*result.output);
    QVERIFY(pdf && pdf->pageCount() >= 1);
    QCOMPARE(pdf->mediaBox(0), QRectF(0, 0, 595, 842)); // A4, whatever was asked
    // simplified() folds line breaks into spaces, so a fragment broken across lines still matches.
    const QString text = pdfText(*result.output).simplified();
    for (const QString &part : std::as_const(expected))
        QVERIFY2(text.contains(part), qPrintable(text.left(600)));

    const QList<Word> words = firstPageWords(*result.output);
    QVERIFY(!words.isEmpty());
    // Starting far beyond any page lets the first word set both minimums.
    double left = 1e9;
    double top = 1e9;
    for (const Word &word : words) {
        left = std::min(left, word.xMin);
        top = std::min(top, word.yMin);
    }
    // The leftmost word must start 49 to 53 points from the left edge.
    QVERIFY2(left >= 49 && left < 53, qPrintable(QString::number(left)));
    // stress017 begins with an empty paragraph, so its first word sits one line, taken as 12
    // points, lower. Its top must then be from 61 up to under 68 points.
    const double lineHeight = file.contains(u"stress017") ? 12 : 0;
    QVERIFY2(top >= 49 + lineHeight && top < 56 + lineHeight, qPrintable(QString::number(top)));
}

// Checks that long text is split into whole-line pages, and that an existing PDF of the same name
// is never overwritten.
void TestConvertService::nativeRendererPagesAndNames()
{
    const QString folder = m_dir.filePath(u"pages"_qs);
    QString threePages;
    // 150 numbered lines, enough to fill three pages.
    for (int line = 1; line <= 150; ++line)
        threePages += u"Wiersz " + QString::number(line) + u" — zażółć\n";
    TestSupport::writeFile(folder + u"/long.txt", threePages.toUtf8());
    TestSupport::writeFile(folder + u"/short.txt", "Jedna linia");
    // short.pdf stands for the user's own file that happens to use the output name.
    TestSupport::writeFile(folder + u"/short.pdf", "user's own file");

    ConvertService::Result result = ConvertService::convertNative(folder + u"/long.txt", folder);
    QVERIFY(result.success);
    QCOMPARE(PdfDocument::open(*result.output)->pageCount(), 3);
    const QStringList pages = TestSupport::pdfPageTexts(*result.output);
    QVERIFY(pages[0].startsWith(u"Wiersz 1 —"));
    QVERIFY(pages[2].contains(u"Wiersz 150 — zażółć"));
    // No line is cut between pages.
    const QString all = pdfText(*result.output);
    // Each of the 150 lines appears exactly once, so none was split across a page break or lost.
    QVERIFY2(all.count(u"Wiersz"_qs) == 150, qPrintable(all));

    result = ConvertService::convertNative(folder + u"/short.txt", folder);
    QVERIFY(result.success);
    // The taken name gets " (2)" added instead of being replaced.
    QCOMPARE(result.output, QString(folder + u"/short (2).pdf"));
    QCOMPARE(PdfDocument::open(*result.output)->pageCount(), 1);
    // The user's file is left byte for byte as it was.
    QCOMPARE(TestSupport::readFile(folder + u"/short.pdf"), QByteArray("user's own file"));
}

void TestConvertService::nativeRendererFailures()
{
    const QString folder = m_dir.filePath(u"failures"_qs);
    QDir().mkpath(folder);
    // Counts files only. When every conversion fails, the folder should hold nothing but the
    // inputs.
    const auto entries = [&] { return QDir(folder).entryList(QDir::Files).size(); };

    TestSupport::writeFile(folder + u"/empty.txt", "");
    ConvertService::Result result = ConvertService::convertNative(folder + u"/empty.txt", folder);
    QCOMPARE(result.error, u"Plik jest pusty lub nie można odczytać zawartości"_qs);
    // An empty input gets its own message, and the folder still holds only that one file.
    QCOMPARE(entries(), 1);

    // A WordPerfect file named .doc, an encrypted DOCX, and plain text named .rtf.
    QFile::copy(TestSupport::corpusPath(u"nasty/testWordPerfect_42.doc"_qs), folder + u"/wordperfect.doc");
    QFile::copy(TestSupport::corpusPath(u"nasty/bug53475-password-is-pass.docx"_qs), folder + u"/secret.docx");
    TestSupport::writeFile(folder + u"/broken.rtf", "not rtf at all");
    for (const QString &name : {u"wordperfect.doc"_qs, u"secret.docx"_qs, u"broken.rtf"_qs}) {
        result = ConvertService::convertNative(folder + u'/' + name, folder);
        QVERIFY2(result.error && result.error->startsWith(u"Nie udało się odczytać pliku: "),
                 qPrintable(result.error.value_or(QString())));
        QVERIFY(!result.output);
    }
    // Four inputs and no PDF.
    QCOMPARE(entries(), 4);
}

// Feeds damaged copies of real documents to DocumentReaders::read, which must either succeed or
// fill in an error.
void TestConvertService::readersSurviveDamagedFiles()
{
    // Cut short and bit-flipped copies of real files: read or refused, never a crash or a read
    // outside the data (the sanitizer build watches).
    const QList<std::pair<QString, QString>> sources{
        {u"word-processing/au.edu.utas.www___data_assets_word_doc_0003_154335_International-Travel-Approval-Request-Form.doc"_qs,
         u"doc"_qs},
        {u"word-processing/testRTFWindowsCodepage1250.rtf"_qs, u"rtf"_qs},
        {u"word-processing/stress017.docx"_qs, u"docx"_qs},
        {u"web-text/test.htm"_qs, u"htm"_qs}};
    // A fixed seed means every run damages the same bytes, so a failure can be repeated.
    QRandomGenerator random(20261212);
    const QString path = m_dir.filePath(u"damaged/input"_qs);
    for (const auto &[source, extension] : sources) {
        const QByteArray original = TestSupport::readFile(TestSupport::corpusPath(source));
        QVERIFY(!original.isEmpty());
        QList<QByteArray> variants;
        // 24 truncated copies at 1/25 to 24/25 of the length; a 1000-byte file gives 40, 80, up to
        // 960 bytes.
        for (int i = 1; i <= 24; ++i)
            variants.append(original.left(original.size() * i / 25));
        // 40 copies, each with 8 random positions set to random bytes. bounded(size) picks an
        // index from 0 to size - 1, and the original was checked to be non-empty, so size is never
        // zero.
        for (int i = 0; i < 40; ++i) {
            QByteArray flipped = original;
            for (int k = 0; k < 8; ++k)
                flipped[qsizetype(random.bounded(quint32(flipped.size())))] = char(random.bounded(256));
            variants.append(flipped);
        }
        for (const QByteArray &variant : std::as_const(variants)) {
            // Every variant overwrites the same path, under the source's extension.
            QVERIFY(TestSupport::writeFile(path + u'.' + extension, variant));
            QTextDocument document;
            QString error;
            const bool read = DocumentReaders::read(path + u'.' + extension, document, &error);
            // Each read must either succeed or explain its refusal in error.
            QVERIFY(read || !error.isEmpty());
        }
    }
}

QTEST_MAIN(TestConvertService)
#include "tst_convertservice.moc"
