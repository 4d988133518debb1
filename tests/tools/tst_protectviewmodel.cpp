/*
 * Drives the protect screen's model with real files. PDFs are encrypted one by one into
 * "_zabezpieczony" copies, while a non-PDF, a mixed list or the forced choice produce one
 * password-protected zip that unzip then checks. initTestCase writes the fixtures once into m_dir.
 * Tests that write outputs copy their inputs into folders of their own, so names and counters
 * start from nothing. Every run follows the same order: add files, set the password and its
 * confirmation, call protect(), wait for finished, then read the message, failure lines and output
 * URLs.
 */
#include "protectviewmodel.h"

#include "testsupport.h"

#include <QDir>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

#include <sys/stat.h>

using TestSupport::urls;

namespace {

// Holds non-ASCII letters and a space, so encryption and unzip are exercised with such characters.
const QString password = u"Zażółć 123"_qs;

} // namespace

class TestProtectViewModel : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void damagedPdfFailsAlone();
    void nameThatIsNotUtf8();
    void archives_data();
    void archives();
    void rules();
    void outputFolderAndCounter();

private:
    // Outputs never land here: each test that runs protect() works in a folder of its own.
    QString fixture(const QString &name) const { return m_dir.filePath(name); }
    QTemporaryDir m_dir;
};

void TestProtectViewModel::initTestCase()
{
    QVERIFY(TestSupport::makePdf(fixture(u"a.pdf"_qs), u"A"_qs, 3));
    QVERIFY(TestSupport::makePdf(fixture(u"b.pdf"_qs), u"B"_qs, 1));
    QVERIFY(TestSupport::makePdf(fixture(u"c.pdf"_qs), u"C"_qs, 2));
    QVERIFY(TestSupport::writeFile(fixture(u"zly.pdf"_qs), "to nie PDF"));
    QVERIFY(TestSupport::writeFile(fixture(u"umowa.docx"_qs), QByteArray(100000, 'd')));
    QByteArray binary(3000, Qt::Uninitialized);
    // Bytes follow i * 7 truncated to char, a fixed binary pattern that the byte-for-byte check
    // after unzip covers.
    for (int i = 0; i < binary.size(); ++i)
        binary[i] = char(i * 7);
    QVERIFY(TestSupport::writeFile(fixture(u"dane ąę.bin"_qs), binary));
}

void TestProtectViewModel::nameThatIsNotUtf8()
{
    // "łódź.pdf" in ISO-8859-2, dropped from a file manager: its URL holds the bytes.
    QTemporaryDir dir;
    // encodeName gives the folder path as local 8-bit bytes, so raw name bytes can be appended to
    // it.
    const QByteArray folder = QFile::encodeName(dir.path());
    QVERIFY(QFile::copy(fixture(u"a.pdf"_qs), dir.filePath(u"kopia.pdf"_qs)));
    // rename() takes the bytes as given, so the name on disk is exactly those bytes.
    QVERIFY(::rename(QFile::encodeName(dir.filePath(u"kopia.pdf"_qs)).constData(),
                     QByteArray(folder + "/\xb3\xf3"
                                         "d\xbc.pdf")
                         .constData()) == 0);
    ProtectViewModel model;
    // fromEncoded keeps the percent-encoded bytes as a file manager would send them. The model
    // must map them back to the same name on disk.
    model.addFiles({QUrl::fromEncoded("file://" + folder.toPercentEncoding("/") + "/%B3%F3d%BC.pdf")});
    QCOMPARE(model.files().size(), 1);
    model.setPassword(password);
    model.setPasswordConfirm(password);
    QSignalSpy finished(&model, &ProtectViewModel::finished);
    model.protect();
    QVERIFY(finished.wait(120000));
    QVERIFY2(!model.resultIsError(), qPrintable(model.resultMessage()));
    // Beside it, under its own bytes.
    struct stat status;
    // The output name is the input's own bytes plus "_zabezpieczony.pdf", in the same folder.
    QCOMPARE(::stat(QByteArray(folder + "/\xb3\xf3"
                                        "d\xbc_zabezpieczony.pdf")
                        .constData(),
                    &status),
             0);
    // The input is still there under its original name.
    QCOMPARE(::stat(QByteArray(folder + "/\xb3\xf3"
                                        "d\xbc.pdf")
                        .constData(),
                    &status),
             0);
}

void TestProtectViewModel::damagedPdfFailsAlone()
{
    QTemporaryDir out;
    ProtectViewModel model;
    // Set through the property names, so the test also depends on those property names existing.
    model.setProperty("useCustomOutputDir", true);
    model.setProperty("outputDir", QUrl::fromLocalFile(out.path()));
    model.addFiles(urls({fixture(u"a.pdf"_qs), fixture(u"zly.pdf"_qs), fixture(u"b.pdf"_qs)}));
    model.setPassword(password);
    model.setPasswordConfirm(password);
    QSignalSpy finished(&model, &ProtectViewModel::finished);
    model.protect();
    QVERIFY(finished.wait(120000));
    QVERIFY(model.resultIsError());
    QCOMPARE(model.resultMessage(), u"Zabezpieczono 2 z 3 plików PDF"_qs);
    QCOMPARE(model.failureLines(),
             QStringList{u"Nie można otworzyć: zly.pdf — Plik jest uszkodzony lub nie jest plikiem PDF"_qs});
    QCOMPARE(model.lastOutputURLs(),
             urls({out.filePath(u"a_zabezpieczony.pdf"_qs), out.filePath(u"b_zabezpieczony.pdf"_qs)}));
    // The damaged file counts towards progress too: 3 of 3 processed.
    QCOMPARE(model.progressDone(), 3);
}

void TestProtectViewModel::archives_data()
{
    QTest::addColumn<QStringList>("inputs");
    QTest::addColumn<bool>("forceZip");
    QTest::addColumn<QString>("archive");
    QTest::addColumn<QString>("message");

    // A single non-PDF: the archive takes the document's own name.
    QTest::newRow("one document") << QStringList{u"umowa.docx"_qs} << false << u"umowa.zip"_qs
                                  << u"Utworzono zaszyfrowane archiwum: umowa.zip"_qs;
    // Several files, not all PDFs: one archive with the fixed name zabezpieczone.zip.
    QTest::newRow("mixed files") << QStringList{u"umowa.docx"_qs, u"a.pdf"_qs, u"dane ąę.bin"_qs} << false
                                 << u"zabezpieczone.zip"_qs
                                 << u"Utworzono zaszyfrowane archiwum: zabezpieczone.zip"_qs;
    // All PDFs, but forceZip sends them into an archive instead of encrypting each one.
    QTest::newRow("three PDFs forced")
        << QStringList{u"a.pdf"_qs, u"b.pdf"_qs, u"c.pdf"_qs} << true << u"zabezpieczone.zip"_qs
        << u"Utworzono zaszyfrowane archiwum: zabezpieczone.zip"_qs;
}

void TestProtectViewModel::archives()
{
    QFETCH(QStringList, inputs);
    QFETCH(bool, forceZip);
    QFETCH(QString, archive);
    QFETCH(QString, message);

    // The inputs sit in a folder of their own: the archive goes beside the first one.
    QTemporaryDir work;
    QStringList paths;
    for (const QString &name : inputs) {
        QVERIFY(QFile::copy(fixture(name), work.filePath(name)));
        paths.append(work.filePath(name));
    }
    ProtectViewModel model;
    model.addFiles(urls(paths));
    model.setForceZip(forceZip);
    // Each row uses the archive path, so PDF encryption must be off here.
    QVERIFY(!model.willUsePDFEncryption());
    model.setPassword(password);
    model.setPasswordConfirm(password);
    QSignalSpy finished(&model, &ProtectViewModel::finished);
    model.protect();
    QVERIFY(finished.wait(120000));
    QCOMPARE(model.resultMessage(), message);
    QVERIFY(!model.resultIsError());
    // The archive is expected in work, the folder of the first input.
    const QString zip = work.filePath(archive);
    QCOMPARE(model.lastOutputURLs(), urls({zip}));

    QStringList entries = TestSupport::zipEntries(zip);
    QStringList expected = inputs;
    entries.sort();
    expected.sort();
    // Both lists are sorted, so only the set of bare entry names is compared, not their order in
    // the archive.
    QCOMPARE(entries, expected);

    QTemporaryDir extracted;
    // A wrong password must make unzip fail with a non-zero exit code.
    QVERIFY(TestSupport::run(u"unzip"_qs, {u"-P"_qs, u"zle"_qs, zip, u"-d"_qs, extracted.path()}) != 0);
    // -o lets unzip overwrite without asking in the extraction folder.
    QCOMPARE(TestSupport::run(u"unzip"_qs, {u"-o"_qs, u"-P"_qs, password, zip, u"-d"_qs, extracted.path()}),
             0);
    // Each extracted file must match its fixture byte for byte.
    for (const QString &name : inputs)
        QCOMPARE(TestSupport::readFile(extracted.filePath(name)), TestSupport::readFile(fixture(name)));
}

void TestProtectViewModel::rules()
{
    ProtectViewModel model;
    QVERIFY(model.willUsePDFEncryption()); // no files
    // The list rules need no real files. The duplicate is dropped, and an upper-case .PDF counts
    // as a PDF.
    model.addFiles(urls({u"/x/a.PDF"_qs, u"/x/a.PDF"_qs}));
    QCOMPARE(model.files().size(), 1);
    QVERIFY(model.allFilesArePdf());
    model.setPassword(u"abc"_qs);
    QVERIFY(!model.passwordMismatch()); // confirmation still empty
    // canProcess also needs a confirmation that matches.
    QVERIFY(!model.canProcess());
    model.setPasswordConfirm(u"ab"_qs);
    QVERIFY(model.passwordMismatch());
    QVERIFY(!model.canProcess());
    model.setPasswordConfirm(u"abc"_qs);
    QVERIFY(!model.passwordMismatch());
    QVERIFY(model.canProcess());

    // A non-PDF hides the force option but keeps its value.
    model.setForceZip(true);
    model.addFiles(urls({u"/x/b.txt"_qs}));
    QVERIFY(!model.allFilesArePdf());
    QVERIFY(model.forceZip());
    // Any non-PDF in the list turns PDF encryption off, whatever forceZip says.
    QVERIFY(!model.willUsePDFEncryption());

    model.setPassword(QString());
    model.setPasswordConfirm(QString());
    QVERIFY(!model.canProcess()); // an empty password is never enough
}

void TestProtectViewModel::outputFolderAndCounter()
{
    QTemporaryDir first;
    QTemporaryDir second;
    QVERIFY(QFile::copy(fixture(u"a.pdf"_qs), first.filePath(u"a.pdf"_qs)));
    QVERIFY(QFile::copy(fixture(u"b.pdf"_qs), second.filePath(u"b.pdf"_qs)));
    ProtectViewModel model;
    model.addFiles(urls({first.filePath(u"a.pdf"_qs), second.filePath(u"b.pdf"_qs)}));
    model.setPassword(password);
    model.setPasswordConfirm(password);
    QSignalSpy finished(&model, &ProtectViewModel::finished);
    model.protect();
    QVERIFY(finished.wait(120000));
    QCOMPARE(model.resultMessage(), u"Zabezpieczono 2 pliki PDF"_qs);
    QCOMPARE(model.lastOutputURLs(),
             urls({first.filePath(u"a_zabezpieczony.pdf"_qs), first.filePath(u"b_zabezpieczony.pdf"_qs)}));

    // A new batch after a result; the same file again gets a free name.
    model.addFiles(urls({first.filePath(u"a.pdf"_qs)}));
    QVERIFY(!model.hasResult());
    model.protect();
    QVERIFY(finished.wait(120000));
    // "(2)" because a_zabezpieczony.pdf from the first run is still there.
    QCOMPARE(model.lastOutputURLs(), urls({first.filePath(u"a_zabezpieczony (2).pdf"_qs)}));

    // dismissResult clears the file list and both password fields, not just the message.
    model.dismissResult();
    QVERIFY(model.files().isEmpty());
    QVERIFY(model.password().isEmpty() && model.passwordConfirm().isEmpty());
}

QTEST_MAIN(TestProtectViewModel)
#include "tst_protectviewmodel.moc"
