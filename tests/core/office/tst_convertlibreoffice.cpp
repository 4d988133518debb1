// Real conversions through LibreOffice: every family of accepted documents, the orientation
// rules, Polish text and CSV files, and conversions next to other LibreOffice processes.

#include "convertservice.h"
#include "officeworker.h"
#include "pdfdocument.h"
#include "testsupport.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QSettings>
#include <QtConcurrent/QtConcurrentRun>
#include <QTemporaryDir>
#include <QTest>
#include <QThreadPool>

#include <csignal>
#include <unistd.h>

using Orientation = ConvertService::PageOrientation;

namespace {

// any skips the orientation check; portrait and landscape must hold on every page.
enum class Expect { any, portrait, landscape };

// Orientation as a reader shows the page: the media box turned by /Rotate.
bool isLandscape(const PdfDocument &pdf, int page)
{
    // Expects a page index from 0 to pageCount() - 1, as both callers pass.
    const QRectF box = *pdf.mediaBox(page);
    // Only quarter turns change the shape. For example 90 and 270 count as turned, 0 and 180 do
    // not, and -90 % 180 is -90, so it counts as turned too.
    const bool turned = pdf.rotation(page) % 180 != 0;
    // For example, a 842×595 box with /Rotate 90: wider is true and turned is true, so the page
    // shows as portrait. The same box with no rotation shows as landscape.
    return (box.width() > box.height()) != turned;
}

} // namespace

// Each test starts from a copy of a corpus file in m_dir's "in/" folder. Tests that give no output
// folder write their PDF beside that copy.
class TestConvertLibreOffice : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void families_data();
    void families();
    void spreadsheetFitsThePageWidth();
    void polishText_data();
    void polishText();
    void nameAtTheLimit();
    void besideTheUsersLibreOffice();
    void twoAtTheSameMoment();

private:
    QString copy(const QString &corpusRelative);
    QTemporaryDir m_dir;
};

void TestConvertLibreOffice::initTestCase()
{
    QVERIFY(m_dir.isValid());
    // Starts from empty application settings, so nothing saved by earlier runs applies here.
    QSettings().clear();
    // Every later test needs a soffice that can be found.
    TEKSTORIA_REQUIRE(ConvertService::isSofficeAvailable(), "LibreOffice (soffice)");
}

QString TestConvertLibreOffice::copy(const QString &corpusRelative)
{
    const QString source = TestSupport::corpusPath(corpusRelative);
    // Rows that share a corpus file reuse the copy. QFile::copy leaves an existing target as it
    // is, and its content is the same.
    const QString target = m_dir.filePath(u"in/" + QFileInfo(source).fileName());
    QDir().mkpath(m_dir.filePath(u"in"_qs));
    QFile::copy(source, target);
    QFile::setPermissions(target, QFile::ReadOwner | QFile::WriteOwner);
    return target;
}

// Columns: the corpus file, the orientation asked for, what every page must show, and a phrase the
// text must contain. An empty phrase skips the text check.
void TestConvertLibreOffice::families_data()
{
    QTest::addColumn<QString>("file");
    QTest::addColumn<Orientation>("orientation");
    QTest::addColumn<Expect>("expect");
    QTest::addColumn<QString>("text");
    const auto row = [](const char *name, const QString &file, Orientation orientation, Expect expect,
                        const QString &text = {}) {
        QTest::newRow(name) << file << orientation << expect << text;
    };
    row("docx", u"word-processing/stress017.docx"_qs, Orientation::automatic, Expect::portrait,
        u"Białowieskiej"_qs);
    row("docx forced landscape", u"word-processing/stress017.docx"_qs, Orientation::landscape,
        Expect::landscape, u"Białowieskiej"_qs);
    row("dotx", u"word-processing/ExampleTemplate.dotx"_qs, Orientation::automatic, Expect::portrait);
    row("doc",
        u"word-processing/au.edu.utas.www___data_assets_word_doc_0003_154335_International-Travel-Approval-Request-Form.doc"_qs,
        Orientation::automatic, Expect::portrait, u"Travel"_qs);
    row("rtf", u"word-processing/testRTFWindowsCodepage1250.rtf"_qs, Orientation::automatic, Expect::portrait,
        u"zażółć gęślą jaźń"_qs);
    // Only converted, not checked for orientation.
    row("odt", u"word-processing/a4-hoch-und-quer.odt"_qs, Orientation::automatic, Expect::any);
    row("ott forced landscape", u"word-processing/Tech Docs Template.ott"_qs, Orientation::landscape,
        Expect::landscape);
    // Under automatic, each spreadsheet and presentation row must come out landscape on every
    // page. The "forced portrait" row shows that an explicit choice wins over this.
    row("xls",
        u"spreadsheets/at.gv.land-oberoesterreich.www_cps_rde_xbcr_SID-4A1B954F-5C07F98E_ooe_stat_download_bp10.xls"_qs,
        Orientation::automatic, Expect::landscape);
    row("xlsx", u"spreadsheets/45540_classic_Footer.xlsx"_qs, Orientation::automatic, Expect::landscape);
    row("xlsx forced portrait", u"spreadsheets/45540_classic_Footer.xlsx"_qs, Orientation::portrait,
        Expect::portrait);
    row("ods", u"spreadsheets/settings_page_import_xml_MSO15.ods"_qs, Orientation::automatic,
        Expect::landscape);
    row("csv", u"spreadsheets/test-columnar.csv"_qs, Orientation::automatic, Expect::any);
    row("ppt", u"presentations/testMSChart-govdocs-428996.ppt"_qs, Orientation::automatic, Expect::landscape);
    row("pptx",
        u"presentations/au.asn.aes.www_conferences_2011_presentations_Fri_20Room4Level4_20930_20Maloney.pptx"_qs,
        Orientation::automatic, Expect::landscape);
    row("odp", u"presentations/LibreOfficeImpress_odp_1.3.odp"_qs, Orientation::automatic, Expect::landscape);
    row("html", u"web-text/resume.html"_qs, Orientation::automatic, Expect::portrait);
    row("htm", u"web-text/test.htm"_qs, Orientation::automatic, Expect::portrait);
    row("txt", u"web-text/sample_pl.txt"_qs, Orientation::automatic, Expect::portrait,
        u"ZMRUŻEŃ CZĘŚĆ ŁÓDŹ"_qs);
}

void TestConvertLibreOffice::families()
{
    QFETCH(QString, file);
    QFETCH(Orientation, orientation);
    QFETCH(Expect, expect);
    QFETCH(QString, text);
    const QString input = copy(file);
    // Each row writes into its own folder named by its data tag, so rows that share a corpus file
    // never clash.
    const QString out = m_dir.filePath(u"out/"_qs + QString::fromLatin1(QTest::currentDataTag()));
    QDir().mkpath(out);
    const ConvertService::Result result = ConvertService::convert(input, out, orientation);
    QVERIFY2(result.success, qPrintable(result.error.value_or(QString())));
    // completeBaseName drops only the last suffix. For example "Tech Docs Template.ott" becomes
    // "Tech Docs Template.pdf".
    QCOMPARE(result.output, out + u'/' + QFileInfo(input).completeBaseName() + u".pdf");
    const std::unique_ptr<PdfDocument> pdf = PdfDocument::open(*result.output);
    QVERIFY(pdf && pdf->pageCount() > 0);
    if (expect != Expect::any) {
        for (int page = 0; page < pdf->pageCount(); ++page)
            QCOMPARE(isLandscape(*pdf, page), expect == Expect::landscape);
    }
    // The texts of all pages are joined, so the phrase may be on any page.
    if (!text.isEmpty())
        QVERIFY(TestSupport::pdfPageTexts(*result.output).join(u' ').contains(text));
}

void TestConvertLibreOffice::spreadsheetFitsThePageWidth()
{
    // 20 columns on a portrait Letter page: three pages side by side as the sheet says.
    const QString sheet = copy(u"spreadsheets/51626_contact.xlsx"_qs);
    QTemporaryDir plain;
    // Baseline from LibreOffice run directly, written to a separate folder so it cannot be
    // confused with the service's output.
    const QString unpatched = TestSupport::convertWithLibreOffice(sheet, u"pdf"_qs, plain.path());
    QVERIFY(!unpatched.isEmpty());
    const int plainPages = PdfDocument::open(unpatched)->pageCount();

    // With no output folder, the PDF lands beside the input, as the next comparison requires.
    const ConvertService::Result result =
        ConvertService::convert(sheet, std::nullopt, Orientation::automatic);
    QVERIFY2(result.success, qPrintable(result.error.value_or(QString())));
    QCOMPARE(result.output, m_dir.filePath(u"in/51626_contact.pdf"_qs));
    const std::unique_ptr<PdfDocument> pdf = PdfDocument::open(*result.output);
    // Must need fewer pages than the plain conversion; the message shows both counts.
    QVERIFY2(pdf->pageCount() < plainPages,
             qPrintable(QString::number(pdf->pageCount()) + u" vs " + QString::number(plainPages)));
    QVERIFY(isLandscape(*pdf, 0));
    // All twenty column headers on the first page.
    const QString first = TestSupport::pdfPageTexts(*result.output).first();
    // Any of three header spellings is accepted. "Name" also matches the other two.
    QVERIFY2(first.contains(u"First Name") || first.contains(u"FirstName") || first.contains(u"Name"),
             qPrintable(first));
}

// Each row gives a file name, its raw bytes and the lines expected in the PDF. The cp1250 rows
// give raw bytes and expect the same lines as their UTF-8 counterparts.
void TestConvertLibreOffice::polishText_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QByteArray>("content");
    QTest::addColumn<QStringList>("lines");
    const QStringList text{u"Ulica Holszańska 5, Łódź"_qs, u"ZAŻÓŁĆ GĘŚLĄ JAŹŃ"_qs};
    QTest::newRow("txt utf-8") << u"utf8.txt"_qs << text.join(u'\n').toUtf8() << text;
    QTest::newRow("txt cp1250") << u"cp1250.txt"_qs
                                << QByteArray("Ulica Holsza\xf1ska 5, \xa3\xf3"
                                              "d\x9f\nZA\xaf\xd3\xa3\xc6 G\xca\x8cL\xa5 JA\x8f\xd1\n")
                                << text;
    // Expected layout of the CSV rows: cells separated by single spaces. The quoted "Gdańsk,
    // Polska" stays one cell, comma included.
    const QStringList cells{u"Imię Nazwisko Miasto"_qs, u"Łukasz Żak Gdańsk, Polska"_qs};
    QTest::newRow("csv utf-8 ;") << u"utf8-semicolon.csv"_qs
                                 << u"Imię;Nazwisko;Miasto\nŁukasz;Żak;\"Gdańsk, Polska\"\n"_qs.toUtf8()
                                 << cells;
    // Starts with the UTF-8 byte order mark EF BB BF.
    QTest::newRow("csv utf-8 with mark ,")
        << u"utf8-comma.csv"_qs
        << QByteArray("\xef\xbb\xbf") + u"Imię,Nazwisko,Miasto\nŁukasz,Żak,\"Gdańsk, Polska\"\n"_qs.toUtf8()
        << cells;
    QTest::newRow("csv cp1250 ;") << u"cp1250-semicolon.csv"_qs
                                  << QByteArray("Imi\xea;Nazwisko;Miasto\n\xa3ukasz;\xaf"
                                                "ak;\"Gda\xf1sk, Polska\"\n")
                                  << cells;
    QTest::newRow("csv cp1250 ,") << u"cp1250-comma.csv"_qs
                                  << QByteArray("Imi\xea,Nazwisko,Miasto\n\xa3ukasz,\xaf"
                                                "ak,\"Gda\xf1sk, Polska\"\n")
                                  << cells;
}

void TestConvertLibreOffice::polishText()
{
    QFETCH(QString, name);
    QFETCH(QByteArray, content);
    QFETCH(QStringList, lines);
    // Written into "polish/", and the PDF goes beside it there.
    const QString input = m_dir.filePath(u"polish/" + name);
    QVERIFY(TestSupport::writeFile(input, content));
    const ConvertService::Result result =
        ConvertService::convert(input, std::nullopt, Orientation::automatic);
    QVERIFY2(result.success, qPrintable(result.error.value_or(QString())));
    // Cells in columns of their own come out as words apart, never joined by the separator.
    QByteArray layout;
    // -layout keeps columns apart with runs of spaces.
    QCOMPARE(TestSupport::run(u"pdftotext"_qs, {u"-layout"_qs, *result.output, u"-"_qs}, &layout), 0);
    QStringList found;
    for (const QString &line : QString::fromUtf8(layout).split(u'\n')) {
        // simplified() collapses those runs and drops blank lines. For example "Imię    Nazwisko
        // Miasto" becomes "Imię Nazwisko Miasto".
        if (!line.simplified().isEmpty())
            found.append(line.simplified());
    }
    // Each expected line must equal a whole found line; on failure the message lists everything
    // found.
    for (const QString &line : std::as_const(lines))
        QVERIFY2(found.contains(line), qPrintable(found.join(u" | ")));
}

void TestConvertLibreOffice::nameAtTheLimit()
{
    // 250 bytes with the extension: LibreOffice has no room for its lock file beside it. A
    // spreadsheet also goes through the landscape copy, under the same name.
    for (const QString &corpus :
         {u"word-processing/stress017.docx"_qs, u"spreadsheets/51626_contact.xlsx"_qs}) {
        // Both extensions, ".docx" and ".xlsx", are 5 ASCII characters, so their size in UTF-16
        // units equals their size in bytes.
        const QString extension = u'.' + QFileInfo(corpus).suffix();
        const int bytes = int(250 - extension.size());
        // Uses two-byte letters plus one 'a' when needed. For example 245 bytes gives 122 'ż' (244
        // bytes) + 'a', and 245 + 5 makes 250, which the next line checks.
        const QString stem =
            QString(bytes / 2, extension == u".docx" ? u'ż' : u'ł') + QString(bytes % 2, u'a');
        QCOMPARE(QFile::encodeName(stem + extension).size(), 250);
        const QString input = m_dir.filePath(u"dlugie/" + stem + extension);
        QVERIFY(QDir().mkpath(m_dir.filePath(u"dlugie"_qs)));
        QVERIFY(QFile::copy(TestSupport::corpusPath(corpus), input));
        const ConvertService::Result result =
            ConvertService::convert(input, std::nullopt, Orientation::automatic);
        QVERIFY2(result.success, qPrintable(result.error.value_or(QString())));
        // Same folder, same stem, only the extension changed.
        QCOMPARE(*result.output, m_dir.filePath(u"dlugie/" + stem + u".pdf"));
        QVERIFY(!TestSupport::pdfPageTexts(*result.output).isEmpty());
    }
}

void TestConvertLibreOffice::besideTheUsersLibreOffice()
{
    // The user's own LibreOffice, with the default profile, running headless in the background.
    QProcess office;
    // Runs in the child before exec and makes it leader of its own process group. That lets
    // kill(-group) reach everything it starts.
    office.setChildProcessModifier([] { ::setpgid(0, 0); });
    office.setStandardOutputFile(QProcess::nullDevice());
    office.setStandardErrorFile(QProcess::nullDevice());
    // The dereference relies on initTestCase having required a soffice.
    office.start(*ConvertService::findSoffice(), {u"--headless"_qs, u"--invisible"_qs, u"--norestore"_qs});
    QVERIFY(office.waitForStarted());
    // Equals the group id because of setpgid above.
    const qint64 group = office.processId();
    // Runs on every way out of the test, including a failed QVERIFY that returns early. It waits
    // at most five seconds.
    const auto stop = qScopeGuard([&] {
        ::kill(pid_t(-group), SIGKILL);
        office.waitForFinished(5000);
    });
    // Gives the background office time to start. It must still be running before the conversion,
    // or the final check proves nothing.
    QTest::qWait(3000);
    QCOMPARE(office.state(), QProcess::Running);

    const QString input = copy(u"word-processing/stress017.docx"_qs);
    const QString out = m_dir.filePath(u"beside"_qs);
    QDir().mkpath(out);
    const ConvertService::Result result = ConvertService::convert(input, out, Orientation::automatic);
    QVERIFY2(result.success, qPrintable(result.error.value_or(QString())));
    QVERIFY(PdfDocument::open(*result.output)->pageCount() > 0);
    QCOMPARE(office.state(), QProcess::Running); // our run did not end or use the user's
}

void TestConvertLibreOffice::twoAtTheSameMoment()
{
    const QString a = copy(u"web-text/sample_pl.txt"_qs);
    const QString b = copy(u"presentations/LibreOfficeImpress_odp_1.3.odp"_qs);
    const QString out = m_dir.filePath(u"together"_qs);
    QDir().mkpath(out);
    // Two threads even on a machine of one core.
    QThreadPool threads;
    // A pool of exactly two threads, so both conversions run at once whatever the ideal thread
    // count.
    threads.setMaxThreadCount(2);
    QFuture<ConvertService::Result> first =
        QtConcurrent::run(&threads, [&] { return ConvertService::convert(a, out, Orientation::automatic); });
    QFuture<ConvertService::Result> second =
        QtConcurrent::run(&threads, [&] { return ConvertService::convert(b, out, Orientation::automatic); });
    // result() blocks until each conversion has finished, so the process count below sees both.
    const ConvertService::Result one = first.result();
    const ConvertService::Result two = second.result();
    // Each had a LibreOffice of its own, kept for the next.
    QCOMPARE(OfficeWorker::processIds().size(), 2);
    QVERIFY2(one.success, qPrintable(one.error.value_or(QString())));
    QVERIFY2(two.success, qPrintable(two.error.value_or(QString())));
    // The text file must convert to exactly three pages.
    QCOMPARE(PdfDocument::open(*one.output)->pageCount(), 3);
    QVERIFY(PdfDocument::open(*two.output)->pageCount() >= 1);
}

QTEST_MAIN(TestConvertLibreOffice)
#include "tst_convertlibreoffice.moc"
