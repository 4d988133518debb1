// What the seven tool view models share: the list of files (adding, refusing by extension,
// removing, a new batch after a result) and a run that works on the list as it stood when it
// started, with the list locked meanwhile. Each model gets a service that records the files it
// was given and waits until the test lets it go.

#include "toolfactory.h"

#include "testsupport.h"

#include <QMutex>
#include <QScopeGuard>
#include <QSemaphore>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

#include <memory>

namespace {

// A service that blocks every call until released.
struct Gate
{
    // Each service call takes one permit. The tests release 100 permits at once, either before the
    // run or when they let it go, so calls after that do not block.
    QSemaphore open;
    // Guards seen and signedInput. The services run off the test's thread: the test keeps checking
    // the model while pass is blocked.
    QMutex mutex;
    QStringList seen;
    // An atomic counter, so the test thread can poll it with QTRY_VERIFY while a call is waiting
    // on the semaphore.
    QAtomicInt calls = 0;
    // What the last call was told to do with signed files, where the service takes it.
    std::optional<Signatures::SignedInput> signedInput;

    // Stores the files and the signed-file choice under the lock, then counts the call, then
    // blocks. A nonzero count therefore means the run has already taken its list. Services that
    // take no choice store nullopt, which overwrites the previous value.
    void pass(const QStringList &paths, std::optional<Signatures::SignedInput> told = std::nullopt)
    {
        {
            const QMutexLocker lock(&mutex);
            seen += paths;
            signedInput = told;
        }
        calls.fetchAndAddOrdered(1);
        open.acquire();
    }
    // Returns a copy under the lock, so the test never reads the list while a service appends to
    // it.
    QStringList files()
    {
        const QMutexLocker lock(&mutex);
        return seen;
    }
};

// The output name the services report, for example "/t/a.pdf" gives "/t/a.pdf.wynik"; no such file
// is written.
QString output(const QString &path)
{
    return path + u".wynik"_qs;
}

// The view model of `tool` over services that go through `gate`.
std::unique_ptr<BatchViewModel> make(const QString &tool, Gate &gate)
{
    // Any tool name not matched below falls through to OCR, which the data rows call "ocr". Every
    // lambda holds the gate by reference, so each test declares the gate before the model, and the
    // model is destroyed first.
    if (tool == u"convert")
        return std::make_unique<ConvertViewModel>(
            [&gate](const QStringList &files, const std::optional<QString> &, PageOrientation,
                    const ConvertService::Progress &) {
                gate.pass(files);
                // One successful result per input file, in input order.
                QList<ConvertService::Result> results;
                for (const QString &file : files)
                    results.append({file, output(file), true, std::nullopt});
                return results;
            },
            nullptr);
    if (tool == u"merge")
        return std::make_unique<MergeViewModel>(
            [&gate](const QStringList &files, const QString &target, MergeService::SortOrder,
                    Signatures::SignedInput signedInput, const MergeService::Extras &) {
                gate.pass(files, signedInput);
                // The page count reported is simply the number of input files.
                return MergeService::Result{target, qint64(files.size()), true, std::nullopt, std::nullopt};
            },
            nullptr);
    if (tool == u"split")
        return std::make_unique<SplitViewModel>(
            [&gate](const QString &path, const QList<int> &, bool, const QString &, const QString &,
                    Signatures::SignedInput signedInput) {
                gate.pass({path}, signedInput);
                return QList<SplitService::Record>{{true, output(path), {}}};
            },
            nullptr);
    if (tool == u"compress")
        return std::make_unique<CompressViewModel>(
            [&gate](const QString &path, const QString &, CompressionLevel, CompressionMethod,
                    Signatures::SignedInput signedInput) {
                gate.pass({path}, signedInput);
                return CompressService::FileResult::written(output(path), 1);
            },
            nullptr);
    if (tool == u"pdftoword")
        return std::make_unique<PdfToWordViewModel>(
            [&gate](const QString &file, const QString &, const std::optional<QString> &) {
                gate.pass({file});
                return PdfToWordService::Outcome{true, QUrl::fromLocalFile(output(file)), std::nullopt};
            },
            nullptr);
    // Protect has two services, PDF encryption and an encrypted ZIP. The model is given a matching
    // password and confirmation before the tests use it.
    if (tool == u"protect") {
        ProtectViewModel::Services services;
        services.encryptPdf = [&gate](const QString &path, const QString &, const QString &,
                                      Signatures::SignedInput signedInput) {
            gate.pass({path}, signedInput);
            return ProtectService::Record{true, output(path), std::nullopt};
        };
        services.createEncryptedZip = [&gate](const QStringList &files, const QString &folder,
                                              const QString &) {
            gate.pass(files);
            return ProtectService::Record{true, folder + u"/zabezpieczone.zip", std::nullopt};
        };
        auto model = std::make_unique<ProtectViewModel>(services, nullptr);
        model->setPassword(u"hasło"_qs);
        model->setPasswordConfirm(u"hasło"_qs);
        return model;
    }
    OCRViewModel::Engines engines;
    engines.local = [&gate](const QStringList &files, const std::optional<QString> &,
                            const OCRViewModel::Progress &, OCRService::Output,
                            const OCRViewModel::Progress &, Signatures::SignedInput signedInput) {
        gate.pass(files, signedInput);
        QList<OCRViewModel::Outcome> outcomes;
        for (const QString &file : files)
            outcomes.append({true, output(file), std::nullopt});
        return outcomes;
    };
    // The cloud engine never goes through the gate, so the gate checks in these tests hold only
    // for runs of the local engine.
    engines.cloud = [](const QStringList &, const std::optional<QString> &, const OCRViewModel::Progress &,
                       const AzureDocumentService::Cancel *) { return QList<OCRViewModel::Outcome>(); };
    return std::make_unique<OCRViewModel>(engines, nullptr);
}

// Starts the tool's run.
void run(const QString &tool, BatchViewModel *model)
{
    // Maps the tool to the name of its invokable run method: convert and pdftoword share
    // "convert", split's is "extract", and any other tool uses "recognize".
    const char *method = tool == u"convert" || tool == u"pdftoword" ? "convert"
                         : tool == u"merge"                         ? "merge"
                         : tool == u"split"                         ? "extract"
                         : tool == u"compress"                      ? "compress"
                         : tool == u"protect"                       ? "protect"
                                                                    : "recognize";
    // If the call fails, the test is marked failed, but QVERIFY returns only from this helper.
    QVERIFY(QMetaObject::invokeMethod(model, method));
}

} // namespace

class TestBatchViewModels : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void sharedListAndRun_data();
    void sharedListAndRun();
    void bannersCountInPolish_data();
    void bannersCountInPolish();
    void signedFilesAskFirst_data();
    void signedFilesAskFirst();

private:
    // Every data row uses the one temporary folder, so the fixtures from initTestCase and the
    // signed file are made once.
    QString file(const QString &name) const { return m_dir.filePath(name); }
    QTemporaryDir m_dir;
};

// Makes a.pdf, b.pdf and c.pdf as real two-page PDFs; the other files here hold a single byte "x",
// since their content is never checked.
void TestBatchViewModels::initTestCase()
{
    // Real files: the split tool opens its PDF when it takes it.
    for (const QString &name : {u"a.pdf"_qs, u"b.pdf"_qs, u"c.pdf"_qs})
        QVERIFY(TestSupport::makePdf(file(name), name, 2));
    for (const QString &name :
         {u"a.docx"_qs, u"b.docx"_qs, u"c.docx"_qs, u"a.png"_qs, u"b.png"_qs, u"c.png"_qs, u"notatka.xyz"_qs})
        QVERIFY(TestSupport::writeFile(file(name), "x"));
    // Creates plik1 to plik5 in each extension, enough for the banner counts up to five.
    for (int i = 1; i <= 5; ++i) {
        for (const char *extension : {"docx", "png", "pdf"})
            QVERIFY(TestSupport::writeFile(
                file(u"plik" + QString::number(i) + u'.' + QLatin1String(extension)), "x"));
    }
}

void TestBatchViewModels::sharedListAndRun_data()
{
    QTest::addColumn<QString>("tool");
    QTest::addColumn<QString>("extension"); // of the files it takes
    QTest::addColumn<bool>("refuses");      // other extensions
    QTest::addColumn<bool>("oneFile");      // a new file replaces the one there is

    // Protect is the only tool that refuses nothing, so notatka.xyz stays in its list; split is
    // the only tool that holds one file.
    QTest::newRow("convert") << u"convert"_qs << u"docx"_qs << true << false;
    QTest::newRow("merge") << u"merge"_qs << u"pdf"_qs << true << false;
    QTest::newRow("split") << u"split"_qs << u"pdf"_qs << true << true;
    QTest::newRow("compress") << u"compress"_qs << u"pdf"_qs << true << false;
    QTest::newRow("pdftoword") << u"pdftoword"_qs << u"pdf"_qs << true << false;
    QTest::newRow("protect") << u"protect"_qs << u"pdf"_qs << false << false;
    QTest::newRow("ocr") << u"ocr"_qs << u"png"_qs << true << false;
}

void TestBatchViewModels::bannersCountInPolish_data()
{
    QTest::addColumn<QString>("tool");
    QTest::addColumn<QString>("extension");
    QTest::addColumn<int>("count");
    QTest::addColumn<QString>("message");
    // The counts 1, 2 and 5 cover the three Polish forms of "plik" used below: "plik", "pliki" and
    // "plików".
    for (const auto &[count, files] :
         {std::pair(1, "1 plik"), std::pair(2, "2 pliki"), std::pair(5, "5 plików")}) {
        // Decoded from UTF-8 because "plików" is not ASCII.
        const QString n = QString::fromUtf8(files);
        QTest::addRow("convert %d", count) << u"convert"_qs << u"docx"_qs << count << u"Skonwertowano " + n;
        QTest::addRow("ocr %d", count) << u"ocr"_qs << u"png"_qs << count << u"Rozpoznano " + n;
        QTest::addRow("pdftoword %d", count)
            << u"pdftoword"_qs << u"pdf"_qs << count << u"Przekonwertowano " + n + u" na Word";
        QTest::addRow("protect %d", count)
            << u"protect"_qs << u"pdf"_qs << count << u"Zabezpieczono " + n + u" PDF";
    }
}

void TestBatchViewModels::bannersCountInPolish()
{
    QFETCH(QString, tool);
    QFETCH(QString, extension);
    QFETCH(int, count);
    QFETCH(QString, message);
    Gate gate;
    // Permits are released before the run, so no service call ever waits in this test.
    gate.open.release(100);
    const std::unique_ptr<BatchViewModel> model = make(tool, gate);
    QList<QUrl> files;
    // For example, "ocr 2" adds plik1.png and plik2.png.
    for (int i = 1; i <= count; ++i)
        files.append(QUrl::fromLocalFile(file(u"plik" + QString::number(i) + u'.' + extension)));
    model->addFiles(files);
    QSignalSpy finished(model.get(), &BatchViewModel::finished);
    run(tool, model.get());
    QVERIFY(finished.wait(120000));
    QCOMPARE(model->resultMessage(), message);
}

void TestBatchViewModels::sharedListAndRun()
{
    QFETCH(QString, tool);
    QFETCH(QString, extension);
    QFETCH(bool, refuses);
    QFETCH(bool, oneFile);
    // a, b and c carry the row's extension; other carries one that no tool but protect accepts.
    const QUrl a = QUrl::fromLocalFile(file(u"a." + extension));
    const QUrl b = QUrl::fromLocalFile(file(u"b." + extension));
    const QUrl c = QUrl::fromLocalFile(file(u"c." + extension));
    const QUrl other = QUrl::fromLocalFile(file(u"notatka.xyz"_qs));

    Gate gate;
    // A failed check must not leave the run blocked: the test could never end.
    const auto letGo = qScopeGuard([&gate] { gate.open.release(100); });
    const std::unique_ptr<BatchViewModel> model = make(tool, gate);
    // An empty list cannot be processed.
    QVERIFY(!model->canProcess());

    // Adding: accepted files once each, in order; others refused unless the tool takes anything.
    model->addFiles({a, other, a});
    // Adding {a, other, a} keeps a once and refuses other, giving [a]; for protect, other is kept,
    // giving [a, other].
    QCOMPARE(model->files(), refuses ? QList<QUrl>({a}) : QList<QUrl>({a, other}));
    // Drops other again, so every tool continues from [a].
    if (!refuses)
        model->removeFile(1);
    model->addFiles({b});
    // A one-file tool replaces a with b, giving [b]; the others append, giving [a, b].
    QCOMPARE(model->files(), oneFile ? QList<QUrl>({b}) : QList<QUrl>({a, b}));
    if (!oneFile) {
        // Removing index 0 leaves [b], and adding a back gives [b, a], so the order follows the
        // order of adding.
        model->removeFile(0);
        QCOMPARE(model->files(), QList<QUrl>{b});
        model->addFiles({a});
    }
    const QList<QUrl> snapshot = model->files();
    // The split run works on selected pages; here all of them are selected.
    if (auto *split = qobject_cast<SplitViewModel *>(model.get()))
        split->selectAll();
    QVERIFY(model->canProcess());

    // A run: the list is locked and the run keeps to the list it started with.
    QSignalSpy finished(model.get(), &BatchViewModel::finished);
    run(tool, model.get());
    // The model reports a run in progress as soon as run() returns, and refuses another start.
    QVERIFY(model->isProcessing());
    QVERIFY(!model->canProcess());
    // Waits until a service is blocked inside pass, so the run has taken its list before the edits
    // below.
    QTRY_VERIFY(gate.calls.loadAcquire() > 0);
    // Each of these edits, including dismissing, is ignored while the run is in progress.
    model->addFiles({c});
    model->removeFile(0);
    model->setFiles({});
    model->dismissResult();
    QCOMPARE(model->files(), snapshot);
    // Frees the blocked call, and with it any later calls, so the run can finish.
    gate.open.release(100);
    QVERIFY(finished.wait(120000));
    QVERIFY(!model->isProcessing());
    QStringList expected;
    for (const QUrl &url : snapshot)
        expected.append(url.toLocalFile());
    // The services saw exactly the list as it stood at the start: [b] for split, [b, a] for the
    // others.
    QCOMPARE(gate.files(), expected);
    QVERIFY2(!model->resultIsError(), qPrintable(model->resultMessage()));
    QVERIFY(model->hasResult());
    QVERIFY(!model->lastOutputURLs().isEmpty());
    // A finished run leaves its list in place next to the result.
    QCOMPARE(model->files(), snapshot);

    // Adding after a result starts a new batch.
    model->addFiles({c});
    // Adding after a result replaces the old list instead of joining it, and clears the result and
    // its outputs.
    QCOMPARE(model->files(), QList<QUrl>{c});
    QVERIFY(!model->hasResult());
    QVERIFY(model->lastOutputURLs().isEmpty());

    // Emptying the list clears a result too; dismissing empties both.
    model->dismissResult();
    QVERIFY(model->files().isEmpty());
    QVERIFY(!model->canProcess());
}

void TestBatchViewModels::signedFilesAskFirst_data()
{
    QTest::addColumn<QString>("tool");
    // The phrase that must end the question, naming what the tool does to the file.
    QTest::addColumn<QString>("change");
    QTest::addColumn<bool>("oneFile");
    QTest::newRow("merge") << u"merge"_qs << u"Po scaleniu"_qs << false;
    QTest::newRow("split") << u"split"_qs << u"Po wyodrębnieniu stron"_qs << true;
    QTest::newRow("compress") << u"compress"_qs << u"Po kompresji"_qs << false;
    QTest::newRow("protect") << u"protect"_qs << u"Po zabezpieczeniu hasłem"_qs << false;
    QTest::newRow("searchable pdf") << u"ocr"_qs << u"Po dodaniu warstwy tekstowej"_qs << false;
}

// A signed file shows as signed once added; a run that would change it asks first and runs only
// on the answer: with the signatures removed, without the signed files, or not at all.
void TestBatchViewModels::signedFilesAskFirst()
{
    QFETCH(QString, tool);
    QFETCH(QString, change);
    QFETCH(bool, oneFile);
    // The signed copy of a.pdf is made by the first row that needs it and reused by the later
    // rows.
    const QString signedPdf = file(u"umowa.pdf"_qs);
    if (!QFile::exists(signedPdf))
        QVERIFY(TestSupport::signPdf(file(u"a.pdf"_qs), signedPdf));
    const QUrl signedUrl = QUrl::fromLocalFile(signedPdf);

    Gate gate;
    gate.open.release(100);
    const std::unique_ptr<BatchViewModel> model = make(tool, gate);
    // With a searchable PDF as output, OCR rewrites the input, the case that this row's question
    // names.
    if (auto *ocr = qobject_cast<OCRViewModel *>(model.get()))
        ocr->setSearchablePdf(true);
    // One-file tools list only the signed file; the others list it first, followed by b.pdf and
    // c.pdf.
    const QList<QUrl> listed = oneFile ? QList<QUrl>{signedUrl}
                                       : TestSupport::urls({signedPdf, file(u"b.pdf"_qs), file(u"c.pdf"_qs)});
    // Split takes its file through loadFile, waits until the document is open, then selects page
    // 1.
    if (auto *split = qobject_cast<SplitViewModel *>(model.get())) {
        split->loadFile(signedUrl);
        QTRY_VERIFY(split->hasDocument());
        split->selectRange(u"1"_qs);
    } else {
        model->addFiles(listed);
    }
    // Signed files are keyed by URL string; the value starts with the signer that signPdf used,
    // then a comma.
    QTRY_COMPARE(model->signedFiles().keys(), QStringList{signedUrl.toString()});
    QVERIFY(model->signedFiles().value(signedUrl.toString()).toString().startsWith(u"Jan Kowalski, "));

    QSignalSpy finished(model.get(), &BatchViewModel::finished);
    run(tool, model.get());
    QVERIFY(model->signatureQuestion().startsWith(
        u"Dokument umowa.pdf jest podpisany elektronicznie (Jan Kowalski"));
    QVERIFY(model->signatureQuestion().endsWith(change + u" podpis nie będzie ważny."));
    // Skipping the signed files is offered only when other files would remain.
    QCOMPARE(model->canSkipSignedFiles(), !oneFile);
    QVERIFY(!model->isProcessing());
    // The question stops the run before it starts: nothing is in progress and no service was
    // called.
    QCOMPARE(int(gate.calls), 0);

    // Cancelled: nothing runs, and the next run asks again.
    model->answerSignatureQuestion(int(BatchViewModel::SignatureAnswer::cancel));
    // Answering removes the question.
    QCOMPARE(model->signatureQuestion(), QString());
    // Gives a run time to reach the gate, so the count of zero really shows that nothing started.
    QTest::qWait(50);
    QCOMPARE(int(gate.calls), 0);
    run(tool, model.get());
    QVERIFY(!model->signatureQuestion().isEmpty());

    // Removing the signatures: the service is told so, for this run only.
    model->answerSignatureQuestion(int(BatchViewModel::SignatureAnswer::removeSignatures));
    // Only this answer lets the run go; the gate stores the choice that the service was given.
    QVERIFY(finished.wait(60000));
    QVERIFY(gate.calls > 0);
    QCOMPARE(gate.signedInput, std::optional(Signatures::SignedInput::removeSignatures));
    QVERIFY(gate.files().contains(signedPdf));
    // One-file tools have no other file to run without the signed one.
    if (oneFile)
        return;

    // Leaving the signed file out: the others run as they would without it.
    model->addFiles(listed);
    // The files are added again after the result, which starts a new batch; signature detection
    // has to finish before the run will ask.
    QTRY_VERIFY(!model->signedFiles().isEmpty());
    run(tool, model.get());
    QVERIFY(!model->signatureQuestion().isEmpty());
    {
        // Clears the earlier run's files under the gate's lock, so the check below sees only this
        // run.
        const QMutexLocker lock(&gate.mutex);
        gate.seen.clear();
    }
    model->answerSignatureQuestion(int(BatchViewModel::SignatureAnswer::skipSignedFiles));
    QVERIFY(finished.wait(60000));
    QVERIFY(!gate.files().contains(signedPdf));
    QVERIFY(gate.files().contains(file(u"b.pdf"_qs)));
    // The remaining files are run with refuse, and the signed file has also been dropped from the
    // list.
    QCOMPARE(gate.signedInput, std::optional(Signatures::SignedInput::refuse));
    QCOMPARE(model->files(), TestSupport::urls({file(u"b.pdf"_qs), file(u"c.pdf"_qs)}));
}

QTEST_MAIN(TestBatchViewModels)
#include "tst_batchviewmodels.moc"
