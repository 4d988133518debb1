/*
 * Checks how the PDF tools treat electronically signed input. Fixtures are signed once through
 * TestSupport: one file carries a single signature and another is signed twice. Signatures is
 * checked for signer, signing time, whether a signature reaches the end of the file, and the
 * refusal and signer texts. runTool puts merge, split, compress, protect and OCR behind one call
 * and folds each result type into Run. One data-driven test can then require every tool to refuse
 * signed input by default and, when told to remove signatures, to write an unsigned copy with the
 * same text and a note. Further slots cover merge naming each signed input, a detached signature
 * file beside an input, and the encrypted zip leaving the signed file unchanged.
 */
#include "compressservice.h"
#include "mergeservice.h"
#include "ocrservice.h"
#include "pdfdocument.h"
#include "protectservice.h"
#include "signatures.h"
#include "splitservice.h"
#include "testsupport.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>

using Signatures::SignedInput;

namespace {

const QString password = u"tajne hasło"_qs;

// Lists files, hidden ones included, sorted by name; an empty list shows that a tool wrote no file
// into the folder, though subfolders are not listed.
QStringList entries(const QString &folder)
{
    return QDir(folder).entryList(QDir::Files | QDir::Hidden, QDir::Name);
}

// What a tool's run gave, whichever tool it was.
struct Run
{
    bool success = false;
    QString message;
    // Paths the checks should read; for protect this is a decrypted copy, not the encrypted file.
    QStringList outputs;
    // Informational lines a tool returns alongside success, such as a removed signature or a
    // detached signature file.
    QStringList notes;
};

} // namespace

class TestSignatures : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void readsWhoSignedAndWhether();
    void writingToolsRefuseOrRemove_data();
    void writingToolsRefuseOrRemove();
    void mergeNamesEverySignedInput();
    void detachedSignatureBesideTheInput();
    void zipKeepsTheSignedFile();

private:
    QString fixture(const QString &name) const { return m_dir.filePath(name); }
    Run runTool(const QString &tool, const QString &input, const QString &folder, SignedInput signedInput);
    QTemporaryDir m_dir;
};

void TestSignatures::initTestCase()
{
    QVERIFY(m_dir.isValid());
    // The suite depends on certutil being runnable.
    TEKSTORIA_REQUIRE(TestSupport::run(u"certutil"_qs, {u"-H"_qs}) >= 0, "certutil (libnss3-tools)");
    // Three pages of a real ruling: text on every page.
    QCOMPARE(TestSupport::run(u"qpdf"_qs, {u"--empty"_qs, u"--pages"_qs,
                                           TestSupport::corpusPath(u"pdf/kio_sample.pdf"_qs), u"1-3"_qs,
                                           u"--"_qs, fixture(u"wyrok.pdf"_qs)}),
             0);
    // Signs the three-page ruling with the helper's default signer, the name that later checks
    // expect.
    QVERIFY(TestSupport::signPdf(fixture(u"wyrok.pdf"_qs), fixture(u"umowa.pdf"_qs)));
    // Signs the already signed file again under a second name, so the first signature stays in the
    // file ahead of the new one.
    QVERIFY(TestSupport::signPdf(fixture(u"umowa.pdf"_qs), fixture(u"dwa podpisy.pdf"_qs), u"Anna Nowak"_qs));
    QVERIFY(TestSupport::makePdf(fixture(u"aneks.pdf"_qs), u"Aneks"_qs, 2));
    const TestSupport::SignatureReport report = TestSupport::pdfsig(fixture(u"umowa.pdf"_qs));
    // pdfsig must confirm exactly one valid signature, or the remaining tests would run against a
    // broken fixture.
    QVERIFY2(report.count == 1 && report.allValid, qPrintable(report.text));
}

void TestSignatures::readsWhoSignedAndWhether()
{
    const QList<Signatures::Signature> one = Signatures::of(fixture(u"umowa.pdf"_qs));
    QCOMPARE(one.size(), 1);
    QCOMPARE(one.first().signer, u"Jan Kowalski"_qs);
    QVERIFY(one.first().signedAt.isValid());
    // The file was signed during this run, so the signing time lies within a day of now.
    QVERIFY(qAbs(one.first().signedAt.secsTo(QDateTime::currentDateTime())) < 24 * 3600);
    QVERIFY(one.first().coversWholeFile);
    // Dates appear as day, month and year without leading zeros.
    const QString today = QDate::currentDate().toString(u"d.M.yyyy"_qs);
    // The refusal names the file, then the signer with the signing date, and its last sentence
    // depends on the change requested.
    QCOMPARE(Signatures::refusal(fixture(u"umowa.pdf"_qs), one, Signatures::Change::merge),
             u"Dokument umowa.pdf jest podpisany elektronicznie (Jan Kowalski, " + today +
                 u"). Po scaleniu podpis nie będzie ważny.");

    // The second signer signed the first's document: both are named.
    const QList<Signatures::Signature> two = Signatures::of(fixture(u"dwa podpisy.pdf"_qs));
    QCOMPARE(two.size(), 2);
    // Each pair is signer and date; pairs are joined by a semicolon in signing order.
    QCOMPARE(Signatures::signersText(two), u"Jan Kowalski, " + today + u"; Anna Nowak, " + today);
    // The first signature covers the file as it was then, not what the second added.
    QVERIFY(!two.first().coversWholeFile);
    QVERIFY(two.last().coversWholeFile);

    // Bytes added after signing: the signature no longer reaches the end of the file.
    QFile::copy(fixture(u"umowa.pdf"_qs), fixture(u"dopisany.pdf"_qs));
    QFile appended(fixture(u"dopisany.pdf"_qs));
    QVERIFY(appended.open(QIODevice::Append));
    appended.write("\n% dopisane po podpisaniu\n");
    appended.close();
    // The signature is still found after the append; only its coverage changes.
    const QList<Signatures::Signature> changed = Signatures::of(fixture(u"dopisany.pdf"_qs));
    QCOMPARE(changed.size(), 1);
    QVERIFY(!changed.first().coversWholeFile);

    // An unsigned file and a missing file both give an empty list rather than an error.
    QVERIFY(Signatures::of(fixture(u"wyrok.pdf"_qs)).isEmpty());
    QVERIFY(Signatures::of(fixture(u"brak.pdf"_qs)).isEmpty());
}

// Runs one tool on input, writing into folder, and maps its result onto Run; an unknown tool name
// gives a Run with success false and nothing else set.
Run TestSignatures::runTool(const QString &tool, const QString &input, const QString &folder,
                            SignedInput signedInput)
{
    Run run;
    if (tool == u"merge") {
        // Merges the input with the unsigned two-page annex into razem.pdf, so the input's pages
        // come first in the output.
        const MergeService::Result result =
            MergeService::merge({input, fixture(u"aneks.pdf"_qs)}, folder + u"/razem.pdf",
                                MergeService::SortOrder::none, signedInput);
        run = {result.success, result.error.value_or(QString()), {}, result.notes};
        if (result.outputPath)
            run.outputs.append(*result.outputPath);
    } else if (tool == u"split") {
        const QList<SplitService::Record> records =
            SplitService::extractPages(input, {0, 1, 2}, false, folder, u"wyciag"_qs, signedInput);
        bool isError = false;
        run.message = SplitService::resultText(records, false, 3, &isError);
        run.success = !isError;
        for (const SplitService::Record &record : records) {
            if (record.output)
                run.outputs.append(*record.output);
            run.notes += record.notes;
        }
    } else if (tool == u"compress") {
        // The signed file is stored loosely (as pdfsig writes it): there is always room to save.
        const CompressService::FileResult result = CompressService::compressFile(
            input, folder, CompressionLevel::low, {}, CompressionMethod::keepText, signedInput);
        // A file that is already as small as it gets also counts as success; warnings arrive as
        // one string and are split into separate notes.
        run = {result.success || result.alreadyCompact,
               result.error.value_or(QString()),
               {},
               result.warning ? result.warning->split(u'\n') : QStringList()};
        if (result.output)
            run.outputs.append(*result.output);
    } else if (tool == u"protect") {
        const ProtectService::Record record =
            ProtectService::encryptPdf(input, folder, password, signedInput);
        run = {record.success, record.error.value_or(QString()), {}, record.notes};
        if (record.output) {
            // Read back as a user with the password would.
            const QString open = folder + u"/odszyfrowany.tmp";
            // The decrypted copy is what the checks read, so they see pages and signatures rather
            // than an encrypted file; if decryption fails, no output is listed and the count check
            // fails.
            if (TestSupport::run(u"qpdf"_qs,
                                 {u"--password=" + password, u"--decrypt"_qs, *record.output, open}) == 0)
                run.outputs.append(open);
        }
    } else if (tool == u"ocr") {
        const OCRService::Result result =
            OCRService::recognize(input, folder, OCRService::Output::searchablePdf, signedInput);
        run = {result.success, result.error.value_or(QString()), {}, result.notes};
        if (result.output)
            run.outputs.append(*result.output);
    }
    return run;
}

void TestSignatures::writingToolsRefuseOrRemove_data()
{
    QTest::addColumn<QString>("tool");
    QTest::addColumn<QString>("change");
    QTest::newRow("merge") << u"merge"_qs << u"Po scaleniu"_qs;
    QTest::newRow("split") << u"split"_qs << u"Po wyodrębnieniu stron"_qs;
    QTest::newRow("compress") << u"compress"_qs << u"Po kompresji"_qs;
    QTest::newRow("protect") << u"protect"_qs << u"Po zabezpieczeniu hasłem"_qs;
    QTest::newRow("searchable pdf") << u"ocr"_qs << u"Po dodaniu warstwy tekstowej"_qs;
}

// Every tool that writes a changed PDF: without the user's word nothing is written and the
// signer is named; with it, the output carries no signature at all, keeps the text, and says so.
void TestSignatures::writingToolsRefuseOrRemove()
{
    QFETCH(QString, tool);
    QFETCH(QString, change);
    const QString input = fixture(u"umowa.pdf"_qs);
    const QByteArray before = TestSupport::readFile(input);
    QTemporaryDir out;

    // With refuse, the tool must fail, name the file and the signer, and say that its change would
    // invalidate the signature, while writing nothing and leaving the input byte for byte.
    const Run refused = runTool(tool, input, out.path(), SignedInput::refuse);
    QVERIFY(!refused.success);
    QVERIFY2(refused.message.contains(u"Dokument umowa.pdf jest podpisany elektronicznie (Jan Kowalski, "_qs),
             qPrintable(refused.message));
    QVERIFY2(refused.message.contains(change + u" podpis nie będzie ważny."), qPrintable(refused.message));
    QCOMPARE(entries(out.path()), QStringList());
    QCOMPARE(TestSupport::readFile(input), before);

    // The removal run uses the same folder, which the refused run has just shown to be empty.
    const Run removed = runTool(tool, input, out.path(), SignedInput::removeSignatures);
    QVERIFY2(removed.success, qPrintable(removed.message));
    QCOMPARE(removed.outputs.size(), 1);
    const QString output = removed.outputs.first();
    QString report;
    QVERIFY2(TestSupport::qpdfCheck(output, &report), qPrintable(report));
    const TestSupport::SignatureReport signatures = TestSupport::pdfsig(output);
    // Zero signatures and pdfsig's own wording for a file without any.
    QVERIFY2(signatures.count == 0 && signatures.text.contains(u"does not contain any signatures"),
             qPrintable(signatures.text));
    QVERIFY(Signatures::of(output).isEmpty());
    const QStringList text = TestSupport::pdfPageTexts(output);
    // Only the first three pages are compared because merge appends the annex pages after them.
    QCOMPARE(text.mid(0, 3), TestSupport::pdfPageTexts(input));
    // Exactly one note, naming the signer and date and saying that the original keeps its
    // signature.
    QCOMPARE(removed.notes, QStringList{u"Usunięto podpis elektroniczny (Jan Kowalski, " +
                                        QDate::currentDate().toString(u"d.M.yyyy"_qs) +
                                        u") z wyniku — oryginał umowa.pdf pozostaje podpisany."});
    QCOMPARE(TestSupport::readFile(input), before);
    // The original's signature must still validate after both runs.
    QVERIFY(TestSupport::pdfsig(input).allValid);
}

void TestSignatures::mergeNamesEverySignedInput()
{
    QTemporaryDir out;
    // Two of the three inputs are signed; the unsigned annex between them adds no refusal.
    const MergeService::Result result = MergeService::merge(
        {fixture(u"umowa.pdf"_qs), fixture(u"aneks.pdf"_qs), fixture(u"dwa podpisy.pdf"_qs)},
        out.filePath(u"razem.pdf"_qs), MergeService::SortOrder::none);
    QVERIFY(!result.success);
    const QStringList lines = result.refusals;
    QCOMPARE(lines.size(), 2);
    // error carries the same refusal lines joined by newlines.
    QCOMPARE(result.error, std::optional(lines.join(u'\n')));
    QVERIFY(lines[0].startsWith(u"Dokument umowa.pdf jest podpisany elektronicznie (Jan Kowalski"));
    QVERIFY(lines[1].startsWith(u"Dokument dwa podpisy.pdf jest podpisany elektronicznie (Jan Kowalski"));
    QVERIFY(lines[1].contains(u"Anna Nowak"));
    // With two signatures the closing sentence switches to the plural.
    QVERIFY(lines[1].endsWith(u"Po scaleniu podpisy nie będą ważne."));
    QCOMPARE(entries(out.path()), QStringList());
}

void TestSignatures::detachedSignatureBesideTheInput()
{
    QTemporaryDir folder;
    const QString input = folder.filePath(u"wniosek.pdf"_qs);
    // The copied ruling carries no embedded signature, so refuse does not stop the tools.
    QVERIFY(QFile::copy(fixture(u"wyrok.pdf"_qs), input));
    QVERIFY(TestSupport::writeFile(input + u".xades", "<ds:Signature/>"));
    // The .xades file next to the input is found as its only detached signature.
    QCOMPARE(Signatures::detachedBeside(input), QStringList{input + u".xades"});
    const QString note = u"Plik podpisu wniosek.pdf.xades dotyczy oryginału i nie obejmuje nowego pliku."_qs;

    QTemporaryDir out;
    // Each tool must succeed, write one output and add exactly one note, the one naming the .xades
    // file.
    for (const QString &tool : {u"merge"_qs, u"split"_qs, u"protect"_qs}) {
        const Run run = runTool(tool, input, out.path(), SignedInput::refuse);
        QVERIFY2(run.success, qPrintable(tool + u": " + run.message));
        QCOMPARE(run.outputs.size(), 1);
        QCOMPARE(run.notes, QStringList{note});
    }
}

// The ZIP route does not touch the file: it comes out byte for byte, its signature valid.
void TestSignatures::zipKeepsTheSignedFile()
{
    QTemporaryDir out;
    const ProtectService::Record record =
        ProtectService::createEncryptedZip({fixture(u"umowa.pdf"_qs)}, out.path(), password);
    QVERIFY2(record.success, qPrintable(record.error.value_or(QString())));
    // unzip with the password must extract the archive into a subfolder.
    QCOMPARE(TestSupport::run(u"unzip"_qs, {u"-P"_qs, password, u"-d"_qs, out.filePath(u"rozpakowane"_qs),
                                            *record.output}),
             0);
    const QString unpacked = out.filePath(u"rozpakowane/umowa.pdf"_qs);
    // The extracted file matches the original byte for byte, and its signature still validates.
    QCOMPARE(TestSupport::readFile(unpacked), TestSupport::readFile(fixture(u"umowa.pdf"_qs)));
    QVERIFY(TestSupport::pdfsig(unpacked).allValid);
}

QTEST_MAIN(TestSignatures)
#include "tst_signatures.moc"
