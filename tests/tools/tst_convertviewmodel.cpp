// The convert screen's state against a fake soffice: it writes a small PDF where LibreOffice
// would, fails for inputs named "zly*", and takes a moment for inputs named "wolny*".

#include "convertviewmodel.h"

#include "testsupport.h"

#include <QDir>
#include <QSettings>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

// Each test builds its own ConvertViewModel over m_office. init() runs before every test, so each
// one starts with empty settings and with the service pointed at the fake script.
class TestConvertViewModel : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanupTestCase();

    void addingFiles();
    void storedSettings();
    void oneFileSucceeds();
    void partlyFailedRun();
    void outputFolder();
    void newBatchAfterAResult();
    void emptyingTheList();
    void detectionLooksAtTheFirstFileOnly();
    void libreOfficeMissing();
    void closedScreenIsNotTouched();

private:
    QString file(const QString &name);
    // Holds the fake script and the in/ folder of inputs for the whole run. Outputs written beside
    // their inputs also land in in/.
    QTemporaryDir m_dir;
    // Only the chosen script, which cannot be kept running: no system LibreOffice is found.
    const ConvertService::Office m_office{QStringList(), false};
};

// The script walks its arguments until only the last is left and keeps the value that follows
// --outdir, so the input has to come last and --outdir has to be given. The PDF takes the input's
// name with its last extension cut off: in/jeden.docx becomes <outdir>/jeden.pdf. In a printf
// format %% prints a single %.
void TestConvertViewModel::initTestCase()
{
    QVERIFY(m_dir.isValid());
    const QString soffice = m_dir.filePath(u"soffice"_qs);
    TestSupport::writeFile(soffice,
                           "#!/bin/sh\n"
                           "while [ $# -gt 1 ]; do [ \"$1\" = --outdir ] && out=\"$2\"; shift; done\n"
                           "name=$(basename \"$1\")\n"
                           "case \"$name\" in zly*) exit 5;; wolny*) sleep 1;; esac\n"
                           "printf '%%PDF-1.4' > \"$out/${name%.*}.pdf\"\n");
    // Without the owner execute bit the script could not be started as soffice.
    QFile::setPermissions(soffice, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
}

void TestConvertViewModel::init()
{
    // Clearing here keeps a stored orientation or output folder from leaking into the next test.
    // The path is set again each time because libreOfficeMissing points it somewhere else.
    QSettings().clear();
    ConvertService::setCustomSofficePath(m_dir.filePath(u"soffice"_qs));
}

void TestConvertViewModel::cleanupTestCase()
{
    QSettings().clear();
}

// Writes the file only when it is absent, so repeated calls with one name return the same path.
// The content "x" is never read by the fake script.
QString TestConvertViewModel::file(const QString &name)
{
    const QString path = m_dir.filePath(u"in/" + name);
    if (!QFile::exists(path))
        TestSupport::writeFile(path, "x");
    return path;
}

void TestConvertViewModel::addingFiles()
{
    ConvertViewModel model(nullptr, m_office);
    QVERIFY(!model.canProcess());
    const QUrl docx = QUrl::fromLocalFile(file(u"raport.docx"_qs));
    // The repeated docx is dropped and so is the .pages file, while the upper-case XLSX is kept;
    // the order of first appearance is preserved.
    model.addFiles({docx, QUrl::fromLocalFile(file(u"plan.pages"_qs)), docx,
                    QUrl::fromLocalFile(file(u"TABELA.XLSX"_qs))});
    QCOMPARE(model.files(), (QList<QUrl>{docx, QUrl::fromLocalFile(file(u"TABELA.XLSX"_qs))}));
    QVERIFY(model.canProcess());
    // Adding a file that is already listed adds nothing.
    model.addFiles({docx});
    QCOMPARE(model.files().size(), 2);
}

void TestConvertViewModel::storedSettings()
{
    {
        ConvertViewModel model(nullptr, m_office);
        QCOMPARE(model.orientation(), ConvertService::PageOrientation::automatic);
        QVERIFY(!model.useCustomOutputDir());
        // Index 2 is read back below as landscape and is stored as the text checked on the first
        // settings line.
        model.setOrientationIndex(2);
        model.setUseCustomOutputDir(true);
        model.setOutputDir(QUrl::fromLocalFile(m_dir.path()));
    }
    // By the time the first model is destroyed, all three values are already in QSettings under
    // the convert.* keys.
    QSettings settings;
    QCOMPARE(settings.value(u"convert.orientation"_qs).toString(), u"Poziomo"_qs);
    QCOMPARE(settings.value(u"convert.useCustomOutputDir"_qs).toBool(), true);
    QCOMPARE(settings.value(u"convert.outputDir"_qs).toString(), m_dir.path());
    {
        ConvertViewModel model(nullptr, m_office);
        QCOMPARE(model.orientation(), ConvertService::PageOrientation::landscape);
        QVERIFY(model.useCustomOutputDir());
        QCOMPARE(model.outputDir(), QUrl::fromLocalFile(m_dir.path()));
        // An empty URL removes the key rather than storing an empty string.
        model.setOutputDir(QUrl());
    }
    QVERIFY(!settings.contains(u"convert.outputDir"_qs));

    // A stored orientation text the model does not know falls back to automatic.
    settings.setValue(u"convert.orientation"_qs, u"Ukośnie"_qs);
    QCOMPARE(ConvertViewModel(nullptr, m_office).orientation(), ConvertService::PageOrientation::automatic);
}

void TestConvertViewModel::oneFileSucceeds()
{
    ConvertViewModel model(nullptr, m_office);
    model.addFiles({QUrl::fromLocalFile(file(u"jeden.docx"_qs))});
    QSignalSpy progress(&model, &ConvertViewModel::progressChanged);
    QSignalSpy finished(&model, &ConvertViewModel::finished);
    // convert() returns at once with the run still going, which is why the next checks see
    // isProcessing true and canProcess false.
    model.convert();
    QVERIFY(model.isProcessing());
    QVERIFY(!model.canProcess());
    QCOMPARE(model.progressTotal(), 1);
    model.convert(); // ignored while running
    // Exactly one finished signal proves that the second convert() started nothing.
    QVERIFY(finished.wait(120000));
    QCOMPARE(finished.size(), 1);
    QCOMPARE(model.resultMessage(), u"Skonwertowano 1 plik"_qs);
    QVERIFY(!model.resultIsError());
    // With no custom folder, the output lands beside the input.
    QCOMPARE(model.lastOutputURLs(), QList<QUrl>{QUrl::fromLocalFile(m_dir.filePath(u"in/jeden.pdf"_qs))});
    QCOMPARE(model.progressDone(), 1);
    QVERIFY(!model.isProcessing());
}

void TestConvertViewModel::partlyFailedRun()
{
    ConvertViewModel model(nullptr, m_office);
    model.addFiles(TestSupport::urls({file(u"a.docx"_qs), file(u"zly.odt"_qs), file(u"c.txt"_qs)}));
    QList<int> done;
    // Records progressDone at each progressChanged. The expected 0,1,2,3 means one signal at the
    // start and one per file, the failing file included.
    connect(&model, &ConvertViewModel::progressChanged, this, [&] { done.append(model.progressDone()); });
    QSignalSpy finished(&model, &ConvertViewModel::finished);
    model.convert();
    QVERIFY(finished.wait(120000));
    QCOMPARE(done, (QList<int>{0, 1, 2, 3}));
    QVERIFY(model.resultIsError());
    QCOMPARE(model.resultMessage(), u"Skonwertowano 2 z 3 plików"_qs);
    QCOMPARE(model.failureLines().size(), 1);
    // The line ends with the exit code 5 that the script returns for this input.
    QVERIFY(model.failureLines().first().endsWith(u"LibreOffice zakończył się z kodem 5"_qs));
    // Only the files that converted appear, in input order.
    QCOMPARE(model.lastOutputURLs(),
             TestSupport::urls({m_dir.filePath(u"in/a.pdf"_qs), m_dir.filePath(u"in/c.pdf"_qs)}));
}

void TestConvertViewModel::outputFolder()
{
    const QString chosen = m_dir.filePath(u"chosen"_qs);
    QDir().mkpath(chosen);
    ConvertViewModel model(nullptr, m_office);
    // On, but no folder chosen: beside the input.
    model.setUseCustomOutputDir(true);
    model.addFiles({QUrl::fromLocalFile(file(u"obok.rtf"_qs))});
    QSignalSpy finished(&model, &ConvertViewModel::finished);
    model.convert();
    QVERIFY(finished.wait(120000));
    QCOMPARE(model.lastOutputURLs(), QList<QUrl>{QUrl::fromLocalFile(m_dir.filePath(u"in/obok.pdf"_qs))});

    // Choosing a folder while the option is already on takes effect on the next run.
    model.setOutputDir(QUrl::fromLocalFile(chosen));
    // After a result this starts a new batch, so only tam.rtf is converted.
    model.addFiles({QUrl::fromLocalFile(file(u"tam.rtf"_qs))});
    model.convert();
    QVERIFY(finished.wait(120000));
    QCOMPARE(model.lastOutputURLs(), QList<QUrl>{QUrl::fromLocalFile(chosen + u"/tam.pdf")});

    // Switched off, the chosen folder is kept but not used.
    model.setUseCustomOutputDir(false);
    model.addFiles({QUrl::fromLocalFile(file(u"znowu.rtf"_qs))});
    model.convert();
    QVERIFY(finished.wait(120000));
    QCOMPARE(model.lastOutputURLs(), QList<QUrl>{QUrl::fromLocalFile(m_dir.filePath(u"in/znowu.pdf"_qs))});
}

void TestConvertViewModel::newBatchAfterAResult()
{
    ConvertViewModel model(nullptr, m_office);
    model.addFiles(TestSupport::urls({file(u"p1.docx"_qs), file(u"p2.docx"_qs)}));
    QSignalSpy finished(&model, &ConvertViewModel::finished);
    model.convert();
    QVERIFY(finished.wait(120000));
    QVERIFY(model.hasResult());
    QCOMPARE(model.lastOutputURLs().size(), 2);

    const QUrl next = QUrl::fromLocalFile(file(u"p3.docx"_qs));
    // After a result, addFiles replaces the list instead of appending to it and clears the result.
    model.addFiles({next});
    QCOMPARE(model.files(), QList<QUrl>{next});
    QVERIFY(!model.hasResult());
    QVERIFY(model.lastOutputURLs().isEmpty());
}

void TestConvertViewModel::emptyingTheList()
{
    ConvertViewModel model(nullptr, m_office);
    model.addFiles({QUrl::fromLocalFile(file(u"e.docx"_qs))});
    QSignalSpy finished(&model, &ConvertViewModel::finished);
    model.convert();
    QVERIFY(finished.wait(120000));
    QVERIFY(model.hasResult());
    // Emptying the list while idle clears the result and the output URLs.
    model.setFiles({});
    QVERIFY(!model.hasResult());
    QVERIFY(model.lastOutputURLs().isEmpty());

    // While a run is going, removing the files does not drop the coming result.
    model.addFiles({QUrl::fromLocalFile(file(u"wolny.docx"_qs))});
    model.convert();
    // Emptying the list mid-run leaves the run going, and its result still arrives.
    model.setFiles({});
    QVERIFY(finished.wait(120000));
    QVERIFY(model.hasResult());
    QCOMPARE(model.resultMessage(), u"Skonwertowano 1 plik"_qs);
}

void TestConvertViewModel::detectionLooksAtTheFirstFileOnly()
{
    ConvertViewModel model(nullptr, m_office);
    QCOMPARE(model.detectedOrientationText(), QString());
    const QString portrait = TestSupport::corpusPath(u"word-processing/stress017.docx"_qs);
    const QString landscape = TestSupport::corpusPath(u"spreadsheets/57181.xlsm"_qs);
    model.addFiles(TestSupport::urls({portrait, landscape}));
    // Detection is asynchronous, so the text is polled until it appears.
    QTRY_COMPARE(model.detectedOrientationText(), u"Wykryto: pionowo"_qs);
    // Waiting again lets a late detection of the second file show up if one were made.
    QTest::qWait(200);
    QCOMPARE(model.detectedOrientationText(), u"Wykryto: pionowo"_qs);

    // The first file removed: the new first file is looked at.
    model.setFiles(TestSupport::urls({landscape}));
    QTRY_COMPARE(model.detectedOrientationText(), u"Wykryto: poziomo"_qs);
    model.setFiles({});
    // An empty list clears the text at once, with no wait.
    QCOMPARE(model.detectedOrientationText(), QString());
}

void TestConvertViewModel::libreOfficeMissing()
{
    ConvertService::setCustomSofficePath(m_dir.filePath(u"not-there"_qs));
    // m_office finds no system install and the custom path does not exist, so nothing is found.
    ConvertViewModel model(nullptr, m_office);
    QVERIFY(!model.isLibreOfficeInstalled());
    QCOMPARE(model.libreOfficeDownloadURL().scheme(), u"https"_qs);
    QVERIFY(model.libreOfficeDownloadURL().path().endsWith(u"/download/download-libreoffice/"));

    // The built-in renderer takes text; a spreadsheet needs LibreOffice.
    TestSupport::writeFile(m_dir.filePath(u"in/notatka.txt"_qs), "Zażółć gęślą jaźń");
    model.addFiles(TestSupport::urls({m_dir.filePath(u"in/notatka.txt"_qs), file(u"arkusz.xlsx"_qs)}));
    QSignalSpy finished(&model, &ConvertViewModel::finished);
    model.convert();
    QVERIFY(finished.wait(120000));
    QCOMPARE(model.resultMessage(), u"Skonwertowano 1 z 2 plików"_qs);
    QCOMPARE(model.failureLines(),
             QStringList{u"arkusz.xlsx: Format .xlsx wymaga LibreOffice do konwersji"_qs});
    QCOMPARE(model.lastOutputURLs().size(), 1);
    // The built-in renderer's PDF has one page carrying the input's text.
    QCOMPARE(TestSupport::pdfPageTexts(model.lastOutputURLs().first().toLocalFile()),
             QStringList{u"Zażółć gęślą jaźń"_qs});

    QSignalSpy changed(&model, &ConvertViewModel::isLibreOfficeInstalledChanged);
    ConvertService::setCustomSofficePath(m_dir.filePath(u"soffice"_qs));
    // Restoring the script and refreshing flips the flag and emits the change signal exactly once.
    model.refreshLibreOffice();
    QVERIFY(model.isLibreOfficeInstalled());
    QCOMPARE(changed.size(), 1);
}

void TestConvertViewModel::closedScreenIsNotTouched()
{
    // Default-constructed, unlike the other tests, and deleted while its run is still going.
    auto *model = new ConvertViewModel;
    model->addFiles({QUrl::fromLocalFile(file(u"wolny2.docx"_qs))});
    model->convert();
    delete model;
    // The run finishes on its own; its result goes nowhere.
    QTRY_VERIFY_WITH_TIMEOUT(QFile::exists(m_dir.filePath(u"in/wolny2.pdf"_qs)), 10000);
    // A short extra wait gives any late signal time to be delivered after the deletion.
    QTest::qWait(100);
}

QTEST_MAIN(TestConvertViewModel)
#include "tst_convertviewmodel.moc"
