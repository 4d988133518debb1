// The OCR screen's state: which engine a run uses, the result message and the list rules. The
// local engine is the real Tesseract; the cloud is a local server that answers every analysis.

#include "ocrviewmodel.h"
#include "toolfactory.h"

#include "httpserver.h"
#include "testsupport.h"

#include <QDir>
#include <QPainter>
#include <QPdfWriter>
#include <QSettings>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

namespace {

// Accepts every analysis at once and answers every poll with the same Markdown, or, while
// `running`, with "still running".
class CloudStandIn : public TestSupport::HttpServer
{
public:
    // Sends each request down one of three answers. An upload (POST) gets 202 with an
    // Operation-Location pointing at /op/1 on this server. Every other request counts as a poll of
    // that operation, whatever its path, and gets either the running status or the finished one.
    CloudStandIn()
    {
        setAnswer([this](const TestSupport::HttpRequest &request) {
            if (request.method == "POST")
                return TestSupport::HttpAnswer{
                    "202 Accepted", {{"Operation-Location", (base() + u"/op/1").toUtf8()}}, {}};
            // `running` is read at each poll, not once at construction, so a test can set it after
            // building the server. closingTheScreenStopsTheCloudBatch sets it before the run so
            // the first analysis never completes.
            if (running)
                return TestSupport::HttpAnswer{
                    "200 OK", {{"Content-Type", "application/json"}}, R"({"status":"running"})"};
            // A finished poll carries a Markdown heading in analyzeResult.content. cloudRun
            // expects each such answer to end up as a .docx in the output folder.
            return TestSupport::HttpAnswer{"200 OK",
                                           {{"Content-Type", "application/json"}},
                                           R"({"status":"succeeded","analyzeResult":{"content":"# Tytuł"}})"};
        });
    }
    // Counts only the POSTs among the recorded requests, so polls do not add to it. In cloudRun
    // two files give two uploads, so this number tells how many files the model has begun sending.
    int uploads() const
    {
        return int(std::count_if(requests.begin(), requests.end(),
                                 [](const TestSupport::HttpRequest &r) { return r.method == "POST"; }));
    }
    // False by default, so the first poll of each analysis already reports success.
    bool running = false;
};

// Draws black text on a white page and saves it, so the OCR tests have real pixels to read. The
// format follows the path's suffix, and the dots-per-metre values are stored with the image.
void writeScan(const QString &path, const QString &text)
{
    QImage page(1240, 600, QImage::Format_RGB32);
    page.fill(Qt::white);
    page.setDotsPerMeterX(5906);
    page.setDotsPerMeterY(5906);
    QPainter painter(&page);
    QFont font(u"DejaVu Sans"_qs);
    font.setPixelSize(36);
    painter.setFont(font);
    painter.setPen(Qt::black);
    painter.drawText(80, 200, text);
    // Ends the painter so the drawing is complete before the image is written.
    painter.end();
    // save() does not create folders, so the in/ subfolder is made first.
    QDir().mkpath(QFileInfo(path).absolutePath());
    page.save(path);
}

} // namespace

class TestOCRViewModel : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();
    void addingFiles();
    void localRun();
    void partlyFailedRun();
    void switchWithoutKeyUsesLocal();
    void cloudRun();
    void searchablePdfIsLocalAndRemembered();
    void pagesAreCounted();
    void closingTheScreenStopsTheCloudBatch();
    void emptyingTheListAndNewBatch();

private:
    // One folder for the whole run. initTestCase writes the scans into in/, and outputs written
    // beside them stay there across tests. That is why partlyFailedRun expects "faktura (2).docx":
    // localRun has already left in/faktura.docx behind.
    QTemporaryDir m_dir;
};

// The two scans are written once, and every recognition test reads them from in/.
void TestOCRViewModel::initTestCase()
{
    QVERIFY(m_dir.isValid());
    writeScan(m_dir.filePath(u"in/faktura.png"_qs), u"Faktura VAT nr 12"_qs);
    writeScan(m_dir.filePath(u"in/umowa.png"_qs), u"Umowa zlecenia"_qs);
}

// Runs before each test. It clears stored settings and both cloud values, so each test starts on
// the local engine with default switches; tests that want the cloud set an endpoint and a key
// themselves.
void TestOCRViewModel::init()
{
    QSettings().clear();
    AzureDocumentService::setEndpoint(QString());
    AzureDocumentService::setApiKey(QString());
}

// Clears the endpoint again after each test, because the address a test set points at a server
// that is gone once the test returns.
void TestOCRViewModel::cleanup()
{
    AzureDocumentService::setEndpoint(QString());
    AzureDocumentService::setApiKey(QString());
}

void TestOCRViewModel::addingFiles()
{
    OCRViewModel model;
    QVERIFY(model.preserveFormatting()); // no setting: on
    const QUrl a = QUrl::fromLocalFile(m_dir.filePath(u"a.pdf"_qs));
    // The list keeps first-seen order, drops the repeated a.pdf and the .txt, and accepts the
    // upper-case HEIC suffix, so the extension check ignores case.
    model.addFiles({a, QUrl::fromLocalFile(m_dir.filePath(u"b.txt"_qs)), a,
                    QUrl::fromLocalFile(m_dir.filePath(u"SKAN.HEIC"_qs))});
    QCOMPARE(model.files(), (QList<QUrl>{a, QUrl::fromLocalFile(m_dir.filePath(u"SKAN.HEIC"_qs))}));
    QSettings().setValue(u"ocr.preserveFormatting"_qs, false);
    // A freshly built model reads the stored false, so the setting is read at construction.
    QVERIFY(!OCRViewModel().preserveFormatting());
    // The switch here does not change the setting.
    OCRViewModel other;
    other.setPreserveFormatting(true);
    QCOMPARE(QSettings().value(u"ocr.preserveFormatting"_qs).toBool(), false);
}

void TestOCRViewModel::localRun()
{
    OCRViewModel model;
    model.addFiles({QUrl::fromLocalFile(m_dir.filePath(u"in/faktura.png"_qs))});
    QSignalSpy finished(&model, &OCRViewModel::finished);
    QList<int> done;
    // progressChanged is recorded as the done count at each emission.
    connect(&model, &OCRViewModel::progressChanged, this, [&] { done.append(model.progressDone()); });
    model.recognize();
    // recognize() returns at once with the run under way: processing is on and the run button off.
    QVERIFY(model.isProcessing() && !model.canProcess());
    model.recognize(); // ignored while running
    // Real OCR can be slow, hence the two-minute wait.
    QVERIFY(finished.wait(120000));
    QCOMPARE(finished.size(), 1);
    // One report with 0 done at the start and one per finished file: 0, then 1 for a single file.
    QCOMPARE(done, (QList<int>{0, 1}));
    QCOMPARE(model.resultMessage(), u"Rozpoznano 1 plik"_qs);
    QVERIFY(!model.resultIsError() && !model.lastRunUsedCloud());
    // The output goes beside the input, with the name kept and the suffix changed to .docx.
    QCOMPARE(model.lastOutputURLs(), QList<QUrl>{QUrl::fromLocalFile(m_dir.filePath(u"in/faktura.docx"_qs))});
}

void TestOCRViewModel::partlyFailedRun()
{
    OCRViewModel model;
    model.setUseCustomOutputDir(true); // on, no folder chosen: beside the inputs
    QDir().mkpath(m_dir.filePath(u"in/zepsute"_qs));
    // A .jpg that holds text, so only that one file fails to load as an image.
    TestSupport::writeFile(m_dir.filePath(u"in/zepsute/skan.jpg"_qs), "not a picture");
    model.addFiles(
        TestSupport::urls({m_dir.filePath(u"in/umowa.png"_qs), m_dir.filePath(u"in/zepsute/skan.jpg"_qs),
                           m_dir.filePath(u"in/faktura.png"_qs)}));
    QSignalSpy finished(&model, &OCRViewModel::finished);
    model.recognize();
    QVERIFY(finished.wait(120000));
    // Two of the three files succeed, yet resultIsError is true, because a single failure marks
    // the whole result as an error.
    QVERIFY(model.resultIsError());
    // What worked is counted; what failed is listed under it.
    QCOMPARE(model.resultMessage(), u"Rozpoznano 2 z 3 plików"_qs);
    QCOMPARE(model.failureLines(), QStringList{u"skan.jpg: Nie udało się wczytać obrazu"_qs});
    // umowa.docx was a free name. faktura gets "(2)" because localRun's output is still in the
    // folder. The failed file adds no URL.
    QCOMPARE(model.lastOutputURLs(), TestSupport::urls({m_dir.filePath(u"in/umowa.docx"_qs),
                                                        m_dir.filePath(u"in/faktura (2).docx"_qs)}));
}

void TestOCRViewModel::switchWithoutKeyUsesLocal()
{
    CloudStandIn cloud;
    AzureDocumentService::setEndpoint(cloud.base()); // an address but no key
    OCRViewModel model;
    QVERIFY(model.preserveFormatting());
    // An endpoint alone is not enough: cloudConfigured needs the key as well, so the formatting
    // switch, though on, leads to the local engine.
    QVERIFY(!model.cloudConfigured());
    model.addFiles({QUrl::fromLocalFile(m_dir.filePath(u"in/umowa.png"_qs))});
    QSignalSpy finished(&model, &OCRViewModel::finished);
    model.recognize();
    QVERIFY(finished.wait(120000));
    QVERIFY(!model.lastRunUsedCloud());
    QVERIFY2(!model.resultIsError(), qPrintable(model.resultMessage()));
    // The server received nothing, not even an upload.
    QCOMPARE(cloud.requests.size(), 0);
}

// With "PDF z warstwą tekstu" the engine here writes "<name>_OCR.pdf", even with the cloud set
// up and the formatting switch on; the choice outlives the screen.
void TestOCRViewModel::searchablePdfIsLocalAndRemembered()
{
    CloudStandIn cloud;
    AzureDocumentService::setEndpoint(cloud.base());
    AzureDocumentService::setApiKey(u"klucz"_qs);
    OCRViewModel model;
    QVERIFY(!model.searchablePdf());
    QVERIFY(model.preserveFormatting() && model.cloudConfigured());
    model.setSearchablePdf(true);
    // A new model reads the choice back, so setSearchablePdf stores it at once, unlike
    // setPreserveFormatting in addingFiles.
    QVERIFY(OCRViewModel().searchablePdf());
    model.addFiles({QUrl::fromLocalFile(m_dir.filePath(u"in/umowa.png"_qs))});
    QSignalSpy finished(&model, &OCRViewModel::finished);
    model.recognize();
    QVERIFY(finished.wait(120000));
    QVERIFY2(!model.resultIsError(), qPrintable(model.resultMessage()));
    QVERIFY(!model.lastRunUsedCloud());
    QCOMPARE(cloud.requests.size(), 0);
    QCOMPARE(model.lastOutputURLs(),
             QList<QUrl>{QUrl::fromLocalFile(m_dir.filePath(u"in/umowa_OCR.pdf"_qs))});
    QByteArray text;
    // pdftotext writes the PDF's text to standard output ("-"). Non-empty text shows the file
    // carries a text layer and not only the picture.
    QCOMPARE(TestSupport::run(u"pdftotext"_qs, {m_dir.filePath(u"in/umowa_OCR.pdf"_qs), u"-"_qs}, &text), 0);
    QVERIFY(!text.trimmed().isEmpty());
    model.setSearchablePdf(false);
    // The false value is stored as well and read back by a new model.
    QVERIFY(!OCRViewModel().searchablePdf());
}

// A long scan shows which of its pages is being read; the count goes back to nothing after.
void TestOCRViewModel::pagesAreCounted()
{
    const QString pdf = m_dir.filePath(u"in/trzy strony.pdf"_qs);
    {
        QPdfWriter writer(pdf);
        // At a resolution of 72 the painter's units are 1/72 inch.
        writer.setResolution(72);
        QPainter painter(&writer);
        for (int page = 1; page <= 3; ++page) {
            if (page > 1)
                writer.newPage();
            painter.drawText(60, 80, u"Strona numer "_qs + QString::number(page));
        }
    }
    OCRViewModel model;
    model.addFiles({QUrl::fromLocalFile(pdf)});
    QList<QPair<int, int>> seen;
    connect(&model, &OCRViewModel::pageProgressChanged, this, [&] {
        seen.append({model.pageDone(), model.pageTotal()});
    });
    QSignalSpy finished(&model, &OCRViewModel::finished);
    model.recognize();
    QVERIFY(finished.wait(120000));
    QVERIFY2(!model.resultIsError(), qPrintable(model.resultMessage()));
    // Pages are reported as done/total, starting at 0 of 3 and moving one step per page. The pair
    // resets to 0/0 once the file is finished.
    QCOMPARE(seen, (QList<QPair<int, int>>{{0, 3}, {1, 3}, {2, 3}, {3, 3}, {0, 0}}));
}

void TestOCRViewModel::cloudRun()
{
    CloudStandIn cloud;
    AzureDocumentService::setEndpoint(cloud.base());
    AzureDocumentService::setApiKey(u"klucz"_qs);
    OCRViewModel model;
    QVERIFY(model.cloudConfigured());
    const QString out = m_dir.filePath(u"chmura"_qs);
    QDir().mkpath(out);
    model.setUseCustomOutputDir(true);
    model.setOutputDir(QUrl::fromLocalFile(out));
    model.addFiles(
        TestSupport::urls({m_dir.filePath(u"in/umowa.png"_qs), m_dir.filePath(u"in/faktura.png"_qs)}));
    QSignalSpy finished(&model, &OCRViewModel::finished);
    model.recognize();
    QVERIFY(finished.wait(120000));
    QVERIFY(model.lastRunUsedCloud());
    QCOMPARE(model.resultMessage(), u"Rozpoznano 2 pliki"_qs);
    // Outputs go to the chosen folder, not beside the inputs, in the order the files were added.
    QCOMPARE(model.lastOutputURLs(), TestSupport::urls({out + u"/umowa.docx", out + u"/faktura.docx"}));
    // Four requests: one upload and one poll for each of the two files, because polls succeed at
    // once while `running` is false.
    QCOMPARE(cloud.requests.size(), 4);

    // The switch off: the local engine, even with the cloud configured.
    model.setPreserveFormatting(false);
    // Adding after a result starts a new list holding only this file.
    model.addFiles({QUrl::fromLocalFile(m_dir.filePath(u"in/umowa.png"_qs))});
    model.recognize();
    QVERIFY(finished.wait(120000));
    QVERIFY(!model.lastRunUsedCloud());
    // Still four requests: the local run sent nothing to the server.
    QCOMPARE(cloud.requests.size(), 4);
}

void TestOCRViewModel::closingTheScreenStopsTheCloudBatch()
{
    CloudStandIn cloud;
    cloud.running = true;
    AzureDocumentService::setEndpoint(cloud.base());
    AzureDocumentService::setApiKey(u"klucz"_qs);
    const QString out = m_dir.filePath(u"zamkniety"_qs);
    QDir().mkpath(out);
    // The screen owns its view model, as the window's screens do.
    auto *screen = new QObject;
    ToolFactory factory;
    OCRViewModel *model = factory.ocr(screen);
    model->setUseCustomOutputDir(true);
    model->setOutputDir(QUrl::fromLocalFile(out));
    // A third file makes sure uploads are still waiting when the screen closes.
    QFile::copy(m_dir.filePath(u"in/umowa.png"_qs), m_dir.filePath(u"in/trzeci.png"_qs));
    model->addFiles(
        TestSupport::urls({m_dir.filePath(u"in/umowa.png"_qs), m_dir.filePath(u"in/faktura.png"_qs),
                           m_dir.filePath(u"in/trzeci.png"_qs)}));
    QCOMPARE(model->files().size(), 3);
    model->recognize();
    // The first file is being analysed: the screen closes.
    QTRY_COMPARE(cloud.uploads(), 1);
    // Waits for at least one poll after the first upload, so that analysis is really in progress
    // before the delete.
    QTRY_VERIFY(cloud.requests.size() >= 2);
    delete screen;
    // Long enough for the next uploads to have been sent (the polls wait 1, 2, 4 s).
    QTest::qWait(5000);
    // Still a single upload and no file in the output folder. Deleting the screen stopped the rest
    // of the batch, and the unfinished first file wrote nothing.
    QCOMPARE(cloud.uploads(), 1);
    QCOMPARE(QDir(out).entryList(QDir::Files), QStringList());
}

void TestOCRViewModel::emptyingTheListAndNewBatch()
{
    OCRViewModel model;
    model.addFiles({QUrl::fromLocalFile(m_dir.filePath(u"in/faktura.png"_qs))});
    QSignalSpy finished(&model, &OCRViewModel::finished);
    model.recognize();
    QVERIFY(finished.wait(120000));
    QVERIFY(model.hasResult());
    const QUrl next = QUrl::fromLocalFile(m_dir.filePath(u"in/umowa.png"_qs));
    // With a result showing, adding files replaces the list instead of extending it and drops the
    // old result and URLs.
    model.addFiles({next});
    QCOMPARE(model.files(), QList<QUrl>{next});
    QVERIFY(!model.hasResult() && model.lastOutputURLs().isEmpty());
    model.recognize();
    QVERIFY(finished.wait(120000));
    // Emptying the list also clears the result and its output URLs.
    model.setFiles({});
    QVERIFY(!model.hasResult() && model.lastOutputURLs().isEmpty());
}

QTEST_MAIN(TestOCRViewModel)
#include "tst_ocrviewmodel.moc"
