/*
 * Checks the compress tool's view model in two ways. Some tests use the default model, which
 * compresses real PDFs made once in a shared temporary folder. Others build the model from a
 * lambda service that returns chosen results. Across these tests, each run is started with
 * compress() and awaited through the finished signal. The tests then read the banner, the per-file
 * rows, the failure lines and the output URLs. They cover output naming, mixed success and
 * failure, starting a new batch, the reason given for each failure, and files that cannot be made
 * smaller.
 */
#include "compressviewmodel.h"

#include "testsupport.h"

#include <QDir>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

class TestCompressViewModel : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void namesAndCounter();
    void batchWithFailures();
    void addFilesStartsNewBatch();
    void everyFailureIsListed();
    void methodAndAlreadyCompactFiles();

private:
    // Resolves a name in the folder that initTestCase fills; the folder lives for the whole test
    // case, so every test can copy these files.
    QString fixture(const QString &name) const { return m_dir.filePath(name); }
    QTemporaryDir m_dir;
};

// Makes three fixtures: a three-page PDF in 612×792-point pages, a valid PDF from qpdf --empty,
// and a file named .pdf whose content is not a PDF.
void TestCompressViewModel::initTestCase()
{
    QVERIFY(TestSupport::makePdf(fixture(u"tekst.pdf"_qs), u"T"_qs, 3, QSizeF(612, 792)));
    // Needs qpdf on the path; any exit code other than 0 fails the whole test case at its start.
    QCOMPARE(TestSupport::run(u"qpdf"_qs, {u"--empty"_qs, fixture(u"pusty.pdf"_qs)}), 0);
    QVERIFY(TestSupport::writeFile(fixture(u"zly.pdf"_qs), "nie PDF"));
}

void TestCompressViewModel::namesAndCounter()
{
    // A fresh folder, so the first run's output name is free and the second run has to pick
    // another.
    QTemporaryDir out;
    QVERIFY(QFile::copy(fixture(u"tekst.pdf"_qs), out.filePath(u"raport.pdf"_qs)));
    CompressViewModel model;
    model.addFiles({QUrl::fromLocalFile(out.filePath(u"raport.pdf"_qs))});
    QSignalSpy finished(&model, &CompressViewModel::finished);
    // The same file is compressed twice: the first run writes raport_skompresowany.pdf, and the
    // second finds that name taken and writes "raport_skompresowany (2).pdf".
    model.compress();
    QVERIFY(finished.wait(120000));
    model.compress();
    QVERIFY(finished.wait(120000));
    QCOMPARE(model.lastOutputURLs(),
             QList<QUrl>{QUrl::fromLocalFile(out.filePath(u"raport_skompresowany (2).pdf"_qs))});
    QVERIFY(QFile::exists(out.filePath(u"raport_skompresowany.pdf"_qs)));
    // The counter covers the last run only: one file, not two.
    QCOMPARE(model.progressDone(), 1);
}

void TestCompressViewModel::batchWithFailures()
{
    // The inputs sit in two folders, which shows where outputs go when a batch spans folders.
    QTemporaryDir first;
    QTemporaryDir second;
    QVERIFY(QFile::copy(fixture(u"tekst.pdf"_qs), first.filePath(u"a.pdf"_qs)));
    QVERIFY(QFile::copy(fixture(u"zly.pdf"_qs), second.filePath(u"zly.pdf"_qs)));
    QVERIFY(QFile::copy(fixture(u"pusty.pdf"_qs), second.filePath(u"pusty.pdf"_qs)));
    QVERIFY(QFile::copy(fixture(u"tekst.pdf"_qs), second.filePath(u"b.pdf"_qs)));
    CompressViewModel model;
    model.setCompressionLevel(CompressionLevel::low);
    model.addFiles({QUrl::fromLocalFile(first.filePath(u"a.pdf"_qs)),
                    QUrl::fromLocalFile(second.filePath(u"zly.pdf"_qs)),
                    QUrl::fromLocalFile(second.filePath(u"pusty.pdf"_qs)),
                    QUrl::fromLocalFile(second.filePath(u"b.pdf"_qs))});
    QSignalSpy progress(&model, &CompressViewModel::progressChanged);
    QSignalSpy finished(&model, &CompressViewModel::finished);
    model.compress();
    QVERIFY(finished.wait(120000));
    // One or more failed files make the whole result an error, even though some files were
    // written.
    QVERIFY(model.resultIsError());
    // a.pdf and b.pdf succeed; zly.pdf cannot be opened and pusty.pdf opens but yields nothing, so
    // 2 of 4.
    QCOMPARE(model.resultMessage(), u"Skompresowano 2 z 4 plików"_qs);
    // Both outputs land in the first file's folder; the good files are kept.
    QCOMPARE(model.lastOutputURLs(),
             (QList<QUrl>{QUrl::fromLocalFile(first.filePath(u"a_skompresowany.pdf"_qs)),
                          QUrl::fromLocalFile(first.filePath(u"b_skompresowany.pdf"_qs))}));
    // One row per input, in the order the files were added, failures included.
    const QVariantList rows = model.fileInfoRows();
    QCOMPARE(rows.size(), 4);
    QCOMPARE(rows[1].toMap()[u"error"_qs].toString(),
             u"Nie można otworzyć: zly.pdf — Plik jest uszkodzony lub nie jest plikiem PDF"_qs);
    QCOMPARE(rows[2].toMap()[u"error"_qs].toString(), u"Kompresja nie powiodła się: pusty.pdf"_qs);
    QVERIFY(rows[3].toMap()[u"compressedSize"_qs].toString().endsWith(u"B"_qs));
    QCOMPARE(model.progressDone(), 4);
    // The four files produce at least five progress changes.
    QVERIFY(progress.size() >= 5);
}

void TestCompressViewModel::addFilesStartsNewBatch()
{
    // The service here only appends ".out", so the paths below need not exist.
    CompressViewModel model(
        [](const QString &path, const QString &, CompressionLevel, CompressionMethod,
           Signatures::SignedInput) { return CompressViewModel::FileResult::written(path + u".out"_qs, 1); },
        nullptr);
    // x.docx is refused by its extension and the second 1.pdf is a duplicate, which leaves one
    // file.
    model.addFiles({QUrl::fromLocalFile(u"/a/1.pdf"_qs), QUrl::fromLocalFile(u"/a/x.docx"_qs),
                    QUrl::fromLocalFile(u"/a/1.pdf"_qs)});
    QCOMPARE(model.files().size(), 1);
    QSignalSpy finished(&model, &CompressViewModel::finished);
    model.compress();
    QVERIFY(finished.wait());
    QVERIFY(model.hasResult());
    // The upper-case ".PDF" is still accepted; because a result is showing, it replaces the list
    // rather than joining it.
    model.addFiles({QUrl::fromLocalFile(u"/b/2.PDF"_qs)});
    QCOMPARE(model.files(), QList<QUrl>{QUrl::fromLocalFile(u"/b/2.PDF"_qs)});
    QVERIFY(!model.hasResult());
    QVERIFY(model.fileInfoRows().isEmpty());
    QVERIFY(model.lastOutputURLs().isEmpty());
}

void TestCompressViewModel::everyFailureIsListed()
{
    // Five files, four of which fail in four ways: each is listed with its reason.
    QTemporaryDir dir;
    QVERIFY(QFile::copy(fixture(u"tekst.pdf"_qs), dir.filePath(u"dobry.pdf"_qs)));
    // A copy encrypted with 256-bit AES and the password "tajne", so it cannot be opened without
    // it.
    QCOMPARE(TestSupport::run(u"qpdf"_qs, {u"--encrypt"_qs, u"tajne"_qs, u"tajne"_qs, u"256"_qs, u"--"_qs,
                                           fixture(u"tekst.pdf"_qs), dir.filePath(u"haslo.pdf"_qs)}),
             0);
    // A zero-byte file, reported as empty rather than as damaged.
    QVERIFY(TestSupport::writeFile(dir.filePath(u"pusty.pdf"_qs), QByteArray()));
    QVERIFY(QFile::copy(fixture(u"zly.pdf"_qs), dir.filePath(u"zly.pdf"_qs)));
    QVERIFY(QFile::copy(fixture(u"tekst.pdf"_qs), dir.filePath(u"usuniety.pdf"_qs)));
    CompressViewModel model;
    model.addFiles(TestSupport::urls({dir.filePath(u"dobry.pdf"_qs), dir.filePath(u"haslo.pdf"_qs),
                                      dir.filePath(u"pusty.pdf"_qs), dir.filePath(u"zly.pdf"_qs),
                                      dir.filePath(u"usuniety.pdf"_qs)}));
    // The file is already in the list, so the run finds it missing only when it reaches it.
    QVERIFY(QFile::remove(dir.filePath(u"usuniety.pdf"_qs))); // deleted after it was added
    QSignalSpy finished(&model, &CompressViewModel::finished);
    model.compress();
    QVERIFY(finished.wait(120000));
    QVERIFY(model.resultIsError());
    QCOMPARE(model.resultMessage(), u"Skompresowano 1 z 5 plików"_qs);
    // The failures are listed in input order; dobry.pdf, the only success, does not appear.
    QCOMPARE(model.failureLines(),
             (QStringList{u"Nie można otworzyć: haslo.pdf — Plik jest chroniony hasłem"_qs,
                          u"Nie można otworzyć: pusty.pdf — Plik jest pusty"_qs,
                          u"Nie można otworzyć: zly.pdf — Plik jest uszkodzony lub nie jest plikiem PDF"_qs,
                          u"Nie można otworzyć: usuniety.pdf — Plik nie istnieje"_qs}));
    QCOMPARE(model.lastOutputURLs().size(), 1);
    // Dismissing the result also clears its failure lines.
    model.dismissResult();
    QVERIFY(model.failureLines().isEmpty());
}

// The option picks the route; files that could not be made smaller are neither successes nor
// failures: the banner says so without a success mark, and the inputs are what the buttons
// (and "Zaszyfruj") take.
void TestCompressViewModel::methodAndAlreadyCompactFiles()
{
    // Records the method passed on each call, so the test can check which route the option chose.
    QList<CompressionMethod> methods;
    CompressViewModel model(
        [&methods](const QString &path, const QString &, CompressionLevel, CompressionMethod method,
                   Signatures::SignedInput) {
            methods.append(method);
            // Only maly.pdf is made smaller (500 bytes); every other file reports that it could
            // not shrink.
            if (path.endsWith(u"maly.pdf"))
                return CompressViewModel::FileResult::written(u"/out/maly_skompresowany.pdf"_qs, 500);
            CompressViewModel::FileResult same;
            same.alreadyCompact = true;
            return same;
        },
        nullptr);
    QSignalSpy finished(&model, &CompressViewModel::finished);
    QSignalSpy options(&model, &CompressViewModel::optionsChanged);
    // Rasterizing is off by default, which gives CompressionMethod::keepText.
    QVERIFY(!model.rasterize());

    model.addFiles({QUrl::fromLocalFile(u"/in/zwarty.pdf"_qs)});
    model.compress();
    QVERIFY(finished.wait());
    QCOMPARE(methods, QList<CompressionMethod>{CompressionMethod::keepText});
    QVERIFY(!model.resultIsError());
    // A single file that is already compact gives a notice, neither an error nor a success.
    QVERIFY(model.resultIsNotice());
    QCOMPARE(model.resultMessage(), u"Plik jest już skompresowany: zwarty.pdf"_qs);
    // For an already compact file the input itself is the output, so the buttons open the
    // original.
    QCOMPARE(model.lastOutputURLs(), QList<QUrl>{QUrl::fromLocalFile(u"/in/zwarty.pdf"_qs)});
    const QVariantMap row = model.fileInfoRows().constFirst().toMap();
    QVERIFY(!row[u"note"_qs].toString().isEmpty());
    // The row gets a note instead of a compressed size.
    QVERIFY(!row.contains(u"compressedSize"_qs));

    model.setRasterize(true);
    // Turning rasterizing on emits exactly one optionsChanged.
    QCOMPARE(options.size(), 1);
    model.addFiles({QUrl::fromLocalFile(u"/in/maly.pdf"_qs), QUrl::fromLocalFile(u"/in/zwarty.pdf"_qs)});
    model.compress();
    QVERIFY(finished.wait());
    // The first call used keepText; both calls of the second run use raster.
    QCOMPARE(methods.mid(1),
             (QList<CompressionMethod>{CompressionMethod::raster, CompressionMethod::raster}));
    // A mix of one written file and one already compact file is neither an error nor a notice.
    QVERIFY(!model.resultIsError() && !model.resultIsNotice());
    QCOMPARE(model.lastOutputURLs(), (QList<QUrl>{QUrl::fromLocalFile(u"/out/maly_skompresowany.pdf"_qs),
                                                  QUrl::fromLocalFile(u"/in/zwarty.pdf"_qs)}));
    // The notice line for zwarty.pdf follows the success message after a line feed.
    QVERIFY(model.resultMessage().endsWith(u"\nPlik jest już skompresowany: zwarty.pdf"));
    model.dismissResult();
    QVERIFY(!model.resultIsNotice());
}

QTEST_MAIN(TestCompressViewModel)
#include "tst_compressviewmodel.moc"
