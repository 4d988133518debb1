/*
 * Checks MergeViewModel, the merge screen's state: which files it accepts, how it names and places
 * the output, how it turns a merge result into text, and how it reports progress. Most tests hand
 * the model a FakeMerge function, which records the file list and output path it is called with
 * and returns a fixed Result, so no PDF is ever read. realMerge and optionsReachTheFile use a
 * default-constructed model on real PDFs built by makePdf. The usual order is addFiles, optional
 * setters, merge(), waiting for finished, then reading the result properties. Data-driven tests
 * take their rows from the matching _data function.
 */
#include "mergeviewmodel.h"

#include "pdfdocument.h"
#include "testsupport.h"

#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

using TestSupport::urls;

namespace {

// The lambda captures this, so each test declares its FakeMerge before the model that holds the
// function.
struct FakeMerge
{
    QStringList files;
    QString output;
    // Fields in order: written path, page count, success, error text, notice. The 7 becomes
    // "Scalono 7 stron" in the messages.
    MergeService::Result result{u"/x"_qs, 7, true, std::nullopt, std::nullopt};

    MergeViewModel::MergeFunction function()
    {
        return [this](const QStringList &f, const QString &o, MergeService::SortOrder sort,
                      Signatures::SignedInput, const MergeService::Extras &) {
            files = f;
            output = o;
            // Any sort order other than none returns a default Result, so a run asked to sort
            // shows up as a failed one.
            return sort == MergeService::SortOrder::none ? result : MergeService::Result{};
        };
    }
};

} // namespace

class TestMergeViewModel : public QObject
{
    Q_OBJECT

private slots:
    void addFiles_data();
    void addFiles();
    void newBatchAfterResult();
    void canProcess();
    void outputFolderRule_data();
    void outputFolderRule();
    void outputNames_data();
    void outputNames();
    void nameOfAnInputIsRefused();
    void resultTexts_data();
    void resultTexts();
    void emptyListClearsResult();
    void reorder();
    void realMerge();
    void optionsReachTheFile();
};

void TestMergeViewModel::addFiles_data()
{
    QTest::addColumn<QList<QStringList>>("batches");
    QTest::addColumn<QStringList>("expected");

    // Only a .pdf suffix is accepted, in any case; "/a/pdf" has no extension and is dropped.
    QTest::newRow("PDFs only, capitals accepted")
        << QList<QStringList>{{u"/a/raport.PDF"_qs, u"/a/umowa.docx"_qs, u"/a/b.pdf"_qs, u"/a/pdf"_qs}}
        << QStringList{u"/a/raport.PDF"_qs, u"/a/b.pdf"_qs};
    // Duplicates are skipped both within one call and across calls.
    QTest::newRow("duplicates skipped across batches")
        << QList<QStringList>{{u"/a/1.pdf"_qs, u"/a/1.pdf"_qs}, {u"/a/2.pdf"_qs, u"/a/1.pdf"_qs}}
        << QStringList{u"/a/1.pdf"_qs, u"/a/2.pdf"_qs};
    QTest::newRow("nothing fits") << QList<QStringList>{{u"/a/x.png"_qs}} << QStringList{};
}

void TestMergeViewModel::addFiles()
{
    QFETCH(QList<QStringList>, batches);
    QFETCH(QStringList, expected);
    MergeViewModel model;
    // Each batch is one addFiles call, so files from earlier calls stay in the list.
    for (const QStringList &batch : batches)
        model.addFiles(urls(batch));
    QCOMPARE(model.files(), urls(expected));
}

void TestMergeViewModel::newBatchAfterResult()
{
    FakeMerge fake;
    MergeViewModel model(fake.function(), nullptr);
    model.addFiles(urls({u"/a/1.pdf"_qs, u"/a/2.pdf"_qs}));
    QSignalSpy finished(&model, &MergeViewModel::finished);
    model.merge();
    QVERIFY(finished.wait());
    QVERIFY(model.hasResult());
    // After a result, addFiles starts a new list and clears the result.
    model.addFiles(urls({u"/b/3.pdf"_qs}));
    QCOMPARE(model.files(), urls({u"/b/3.pdf"_qs}));
    QVERIFY(!model.hasResult());
    QVERIFY(model.lastOutputURL().isEmpty());
}

void TestMergeViewModel::canProcess()
{
    FakeMerge fake;
    MergeViewModel model(fake.function(), nullptr);
    QSignalSpy changed(&model, &MergeViewModel::canProcessChanged);
    QVERIFY(!model.canProcess());
    model.addFiles(urls({u"/a/1.pdf"_qs}));
    // A single file is not enough to merge; two are needed.
    QVERIFY(!model.canProcess());
    model.addFiles(urls({u"/a/2.pdf"_qs}));
    QVERIFY(model.canProcess());
    QVERIFY(changed.size() >= 1);

    model.merge();
    QVERIFY(model.isProcessing());
    QVERIFY(!model.canProcess());
    model.merge(); // ignored while running
    // The spy is made after merge() and still catches finished, because the signal comes later
    // from the event loop.
    QSignalSpy finished(&model, &MergeViewModel::finished);
    QVERIFY(finished.wait());
    QCOMPARE(finished.size(), 1);
    // The list still holds two files, so merging is possible again.
    QVERIFY(model.canProcess());
}

void TestMergeViewModel::outputFolderRule_data()
{
    QTest::addColumn<QStringList>("files");
    QTest::addColumn<QString>("outputDir");
    QTest::addColumn<QString>("name");
    QTest::addColumn<bool>("sortByName");
    QTest::addColumn<QString>("expected");

    // With no chosen folder, the output goes into the folder of the first file in the current
    // order. Sorting by name moves /a/1.pdf first, which gives /a.
    QTest::newRow("first file's folder") << QStringList{u"/b/2.pdf"_qs, u"/a/1.pdf"_qs} << QString()
                                         << u"Scalony.pdf"_qs << false << u"/b/Scalony.pdf"_qs;
    QTest::newRow("first after sorting") << QStringList{u"/b/2.pdf"_qs, u"/a/1.pdf"_qs} << QString()
                                         << u"Scalony.pdf"_qs << true << u"/a/Scalony.pdf"_qs;
    QTest::newRow("chosen folder") << QStringList{u"/b/2.pdf"_qs, u"/a/1.pdf"_qs} << u"/wyniki"_qs
                                   << u"Scalony.pdf"_qs << false << u"/wyniki/Scalony.pdf"_qs;
    QTest::newRow("typed name, extension added")
        << QStringList{u"/b/2.pdf"_qs, u"/a/1.pdf"_qs} << QString() << u"raport roczny"_qs << false
        << u"/b/raport roczny.pdf"_qs;
}

void TestMergeViewModel::outputFolderRule()
{
    QFETCH(QStringList, files);
    QFETCH(QString, outputDir);
    QFETCH(QString, name);
    QFETCH(bool, sortByName);
    QFETCH(QString, expected);

    FakeMerge fake;
    MergeViewModel model(fake.function(), nullptr);
    // With an empty list the folder text is a dash.
    QCOMPARE(model.outputFolderText(), u"—"_qs);
    model.addFiles(urls(files));
    if (!outputDir.isEmpty())
        model.setOutputDir(QUrl::fromLocalFile(outputDir));
    model.setOutputFilename(name);
    if (sortByName)
        model.sortByName();
    // The folder is shown before any run and matches the folder of the path the service receives.
    QCOMPARE(model.outputFolderText(), QFileInfo(expected).path());
    QSignalSpy finished(&model, &MergeViewModel::finished);
    model.merge();
    QVERIFY(finished.wait());
    QCOMPARE(fake.output, expected);
    // The service gets the files in the model's order, including after sorting.
    QCOMPARE(fake.files.first(), model.files().first().toLocalFile());
}

void TestMergeViewModel::outputNames_data()
{
    QTest::addColumn<QString>("typed");
    QTest::addColumn<QString>("file"); // empty: refused
    QTest::addColumn<QString>("error");

    QTest::newRow("as typed") << u"Raport.pdf"_qs << u"Raport.pdf"_qs << QString();
    QTest::newRow("any case of the extension") << u"RAPORT.PDF"_qs << u"RAPORT.PDF"_qs << QString();
    QTest::newRow("extension added") << u"Łączny raport"_qs << u"Łączny raport.pdf"_qs << QString();
    QTest::newRow("other dots") << u"v1.2 końcowa"_qs << u"v1.2 końcowa.pdf"_qs << QString();
    // An empty or blank-only field falls back to the default name Scalony.pdf.
    QTest::newRow("empty field: the placeholder") << QString() << u"Scalony.pdf"_qs << QString();
    QTest::newRow("blanks only") << u"   "_qs << u"Scalony.pdf"_qs << QString();
    QTest::newRow("outside the folder")
        << u"../poza.pdf"_qs << QString()
        << u"Nazwa pliku nie może zawierać znaków „/” ani „\\”: ../poza.pdf"_qs;
    QTest::newRow("backslash") << u"a\\b"_qs << QString()
                               << u"Nazwa pliku nie może zawierać znaków „/” ani „\\”: a\\b"_qs;
    // "." and ".." get their own message.
    QTest::newRow("dot") << u"."_qs << QString() << u"Nieprawidłowa nazwa pliku: ."_qs;
    QTest::newRow("dot dot") << u".."_qs << QString() << u"Nieprawidłowa nazwa pliku: .."_qs;
}

// A name is refused when it equals an input's in the output folder, with or without the .pdf the
// model adds: "2" becomes "2.pdf", which is in /a.
void TestMergeViewModel::nameOfAnInputIsRefused()
{
    FakeMerge fake;
    MergeViewModel model(fake.function(), nullptr);
    model.addFiles(urls({u"/a/1.pdf"_qs, u"/a/2.pdf"_qs}));
    QSignalSpy said(&model, &MergeViewModel::outputNameErrorChanged);
    QCOMPARE(model.outputNameError(), QString());
    const QString refusal = u"Plik „2.pdf” jest na liście do scalenia. Wybierz inną nazwę."_qs;
    // Typed as it is, or without the extension: under the field, before any run.
    for (const QString &typed : {u"2.pdf"_qs, u"2"_qs}) {
        model.setOutputFilename(typed);
        QCOMPARE(model.outputNameError(), refusal);
        QVERIFY(!model.canProcess());
    }
    // The error is reported as the name is typed, before any run.
    QVERIFY(!said.isEmpty());
    // Never merged onto its own input.
    model.merge();
    // The refused run never calls the function and reports the same text as its result.
    QVERIFY(fake.output.isEmpty());
    QCOMPARE(model.resultMessage(), refusal);
    // Into another folder the name is free.
    model.setOutputDir(QUrl::fromLocalFile(u"/wyniki"_qs));
    // The check uses the output folder, so /wyniki holds no such input.
    QCOMPARE(model.outputNameError(), QString());
    QVERIFY(model.canProcess());
    // Back to the inputs' folder, and the name is refused again; a name the field refuses is said
    // there too.
    model.setOutputDir(QUrl::fromLocalFile(u"/a"_qs));
    QCOMPARE(model.outputNameError(), refusal);
    model.setOutputFilename(u"../2"_qs);
    // The field's own name errors go into the same property as the clash.
    QCOMPARE(model.outputNameError(), u"Nazwa pliku nie może zawierać znaków „/” ani „\\”: ../2"_qs);
    model.setOutputFilename(u"Razem"_qs);
    QCOMPARE(model.outputNameError(), QString());
}

void TestMergeViewModel::outputNames()
{
    QFETCH(QString, typed);
    QFETCH(QString, file);
    QFETCH(QString, error);

    FakeMerge fake;
    MergeViewModel model(fake.function(), nullptr);
    // The folder is set to /wyniki so that no typed name clashes with an input.
    model.setOutputDir(QUrl::fromLocalFile(u"/wyniki"_qs));
    model.addFiles(urls({u"/a/1.pdf"_qs, u"/a/2.pdf"_qs}));
    model.setOutputFilename(typed);
    QSignalSpy finished(&model, &MergeViewModel::finished);
    model.merge();
    // A refused name finishes inside merge(), so finished has already fired; waiting then would
    // only time out.
    if (!finished.size())
        QVERIFY(finished.wait());
    if (file.isEmpty()) {
        // Refused before the run: the service is never called.
        QVERIFY(fake.output.isEmpty());
        QVERIFY(model.resultIsError());
        QCOMPARE(model.resultMessage(), error);
        QVERIFY(model.lastOutputURLs().isEmpty());
        return;
    }
    QCOMPARE(fake.output, QString(u"/wyniki/" + file));
}

void TestMergeViewModel::resultTexts_data()
{
    QTest::addColumn<bool>("success");
    QTest::addColumn<QString>("error");
    QTest::addColumn<QString>("written"); // where the service put the output
    QTest::addColumn<QString>("notice");
    QTest::addColumn<QString>("message");
    QTest::addColumn<bool>("isError");

    // The message is "Scalono N stron → " plus the name from the written path; a notice follows on
    // a new line. In the third row the written name "Scalony (2).pdf" is the one shown.
    QTest::newRow("success") << true << QString() << u"/a/Scalony.pdf"_qs << QString()
                             << u"Scalono 7 stron → Scalony.pdf"_qs << false;
    QTest::newRow("old output in the trash")
        << true << QString() << u"/a/Scalony.pdf"_qs
        << u"Poprzedni plik „Scalony.pdf” przeniesiono do kosza"_qs
        << u"Scalono 7 stron → Scalony.pdf\nPoprzedni plik „Scalony.pdf” przeniesiono do kosza"_qs << false;
    QTest::newRow("free name") << true << QString() << u"/a/Scalony (2).pdf"_qs
                               << u"Plik „Scalony.pdf” już istnieje — zapisano jako „Scalony (2).pdf”"_qs
                               << u"Scalono 7 stron → Scalony (2).pdf\n"
                                  u"Plik „Scalony.pdf” już istnieje — zapisano jako „Scalony (2).pdf”"_qs
                               << false;
    QTest::newRow("service error") << false << u"Nie można otworzyć PDF: x.pdf"_qs << QString() << QString()
                                   << u"Nie można otworzyć PDF: x.pdf"_qs << true;
    // With neither an error nor a notice, a failure falls back to a fixed text.
    QTest::newRow("no message") << false << QString() << QString() << QString() << u"Nieznany błąd"_qs
                                << true;
}

void TestMergeViewModel::resultTexts()
{
    QFETCH(bool, success);
    QFETCH(QString, error);
    QFETCH(QString, written);
    QFETCH(QString, notice);
    QFETCH(QString, message);
    QFETCH(bool, isError);

    FakeMerge fake;
    // The written path is set only on success, and an empty error or notice becomes nullopt.
    fake.result = {success ? std::optional(written) : std::nullopt, 7, success,
                   error.isEmpty() ? std::nullopt : std::optional(error),
                   notice.isEmpty() ? std::nullopt : std::optional(notice)};
    MergeViewModel model(fake.function(), nullptr);
    model.addFiles(urls({u"/a/1.pdf"_qs, u"/a/2.pdf"_qs}));
    QSignalSpy finished(&model, &MergeViewModel::finished);
    model.merge();
    QVERIFY(finished.wait());
    QCOMPARE(model.resultMessage(), message);
    QCOMPARE(model.resultIsError(), isError);
    QCOMPARE(model.lastOutputURL(), success ? QUrl::fromLocalFile(written) : QUrl());
    // The list is kept after either outcome.
    QCOMPARE(model.files().size(), 2); // kept to fix and try again
}

void TestMergeViewModel::emptyListClearsResult()
{
    FakeMerge fake;
    MergeViewModel model(fake.function(), nullptr);
    model.addFiles(urls({u"/a/1.pdf"_qs, u"/a/2.pdf"_qs}));
    QSignalSpy finished(&model, &MergeViewModel::finished);
    model.merge();
    QVERIFY(finished.wait());
    model.removeFile(0);
    // One file left keeps the result; only an empty list clears it.
    QVERIFY(model.hasResult());
    model.removeFile(0);
    QVERIFY(!model.hasResult());
    QVERIFY(model.lastOutputURL().isEmpty());
}

void TestMergeViewModel::reorder()
{
    MergeViewModel model;
    model.addFiles(urls({u"/a/1.pdf"_qs, u"/a/2.pdf"_qs, u"/a/3.pdf"_qs}));
    // moveFile(from, to): the item at 2 goes to the front and the rest shift down.
    model.moveFile(2, 0);
    QCOMPARE(model.files(), urls({u"/a/3.pdf"_qs, u"/a/1.pdf"_qs, u"/a/2.pdf"_qs}));
    // Out-of-range indexes on either call leave the list as it was.
    model.moveFile(0, 5); // out of range: nothing
    model.removeFile(-1);
    QCOMPARE(model.files().size(), 3);
    model.setFiles(urls({u"/a/2.pdf"_qs}));
    // The folder text follows the new first file.
    QCOMPARE(model.outputFolderText(), u"/a"_qs);
}

void TestMergeViewModel::realMerge()
{
    QTemporaryDir dir;
    // makePdf writes pages whose texts are the prefix and the page number, e.g. X-1 to X-4.
    QVERIFY(TestSupport::makePdf(dir.filePath(u"skan 10.pdf"_qs), u"X"_qs, 4));
    QVERIFY(TestSupport::makePdf(dir.filePath(u"skan 2.pdf"_qs), u"Y"_qs, 3));
    MergeViewModel model;
    model.addFiles(urls({dir.filePath(u"skan 10.pdf"_qs), dir.filePath(u"skan 2.pdf"_qs)}));
    // Sorting compares numbers within names: "skan 2" comes before "skan 10", which is why the
    // merged file starts with Y-1. A plain string order would start with X-1.
    model.sortByName();
    QSignalSpy finished(&model, &MergeViewModel::finished);
    model.merge();
    QVERIFY(finished.wait(120000));
    // 4 + 3 pages give 7, saved under the default name in the inputs' folder.
    QCOMPARE(model.resultMessage(), u"Scalono 7 stron → Scalony.pdf"_qs);
    const QStringList pages = TestSupport::pdfPageTexts(dir.filePath(u"Scalony.pdf"_qs));
    QCOMPARE(pages.size(), 7);
    QCOMPARE(pages.first(), u"Y-1"_qs);
    QCOMPARE(pages.last(), u"X-4"_qs);
}

// A bookmark per file by default; without it and with page numbers chosen, the file has numbers
// and no bookmarks (its inputs have none).
void TestMergeViewModel::optionsReachTheFile()
{
    QTemporaryDir dir;
    QVERIFY(TestSupport::makePdf(dir.filePath(u"umowa.pdf"_qs), u"U"_qs, 2));
    QVERIFY(TestSupport::makePdf(dir.filePath(u"aneks.pdf"_qs), u"A"_qs, 1));
    MergeViewModel model;
    // Style index 3 is the one used for the second run.
    QCOMPARE(model.pageNumberStyles(),
             (QStringList{u"Bez numerów"_qs, u"12"_qs, u"12 / 46"_qs, u"strona 12 z 46"_qs}));
    QVERIFY(model.bookmarkPerFile());
    QSignalSpy finished(&model, &MergeViewModel::finished);
    // Each call follows a result, so addFiles starts a new two-file list. A timed-out run returns
    // an empty path.
    const auto run = [&](const QString &name) {
        model.addFiles(urls({dir.filePath(u"umowa.pdf"_qs), dir.filePath(u"aneks.pdf"_qs)}));
        model.setOutputFilename(name);
        model.merge();
        return finished.wait(120000) ? model.lastOutputURL().toLocalFile() : QString();
    };
    const QString marked = run(u"z zakładkami.pdf"_qs);
    std::unique_ptr<PdfDocument> document = PdfDocument::open(marked);
    QVERIFY(document);
    // There is one bookmark per input, titled with its base name. The last one points at 2,
    // counted from zero: aneks starts right after umowa's two pages.
    QCOMPARE(document->bookmarks().size(), 2);
    QCOMPARE(document->bookmarks().first().title, u"umowa"_qs);
    QCOMPARE(document->bookmarks().last().page, 2);
    QCOMPARE(TestSupport::pdfPageTexts(marked).first(), u"U-1"_qs);

    QSignalSpy options(&model, &MergeViewModel::optionsChanged);
    model.setBookmarkPerFile(false);
    model.setPageNumberStyle(3);
    model.setPageNumberPosition(1);
    // Each of the three setters emits optionsChanged once.
    QCOMPARE(options.count(), 3);
    const QString numbered = run(u"numerowany.pdf"_qs);
    document = PdfDocument::open(numbered);
    QVERIFY(document);
    QVERIFY(document->bookmarks().isEmpty());
    // The number is placed below the page text after a blank line. The total, 3, covers the whole
    // merged file.
    QCOMPARE(TestSupport::pdfPageTexts(numbered),
             (QStringList{u"U-1\n\nstrona 1 z 3"_qs, u"U-2\n\nstrona 2 z 3"_qs, u"A-1\n\nstrona 3 z 3"_qs}));
}

QTEST_MAIN(TestMergeViewModel)
#include "tst_mergeviewmodel.moc"
