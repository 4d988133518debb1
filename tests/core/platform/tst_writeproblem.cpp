// Why an output cannot be written, told the same way by every tool: checked against a folder that
// was removed after it was chosen, a file in the folder's place and a read-only mount.

#include "compressservice.h"
#include "convertservice.h"
#include "mergeservice.h"
#include "ocrservice.h"
#include "pdftowordservice.h"
#include "protectservice.h"
#include "splitservice.h"
#include "writeproblem.h"

#include "testsupport.h"

#include <QDir>
#include <QScopeGuard>
#include <QTemporaryDir>
#include <QTest>

#include <sys/mount.h>
#include <unistd.h>

// Checks that write failures are explained the same way by the WriteProblem helper and by every
// tool. The fixtures are built once in m_dir.
class TestWriteProblem : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void folderCauses();
    void everyToolNamesAMissingFolder();

private:
    // Holds the shared inputs for every test function. It is removed with its contents when the
    // test object is destroyed.
    QTemporaryDir m_dir;
};

// Makes a two-page PDF, a text note with Polish letters and a copy of a scanned image. These are
// the inputs the tools in everyToolNamesAMissingFolder need; a failure here fails every test.
void TestWriteProblem::initTestCase()
{
    QVERIFY(TestSupport::makePdf(m_dir.filePath(u"a.pdf"_qs), u"Ala ma kota"_qs, 2));
    QVERIFY(TestSupport::writeFile(m_dir.filePath(u"notatka.txt"_qs), "Zażółć gęślą jaźń"));
    QVERIFY(
        QFile::copy(TestSupport::corpusPath(u"images/typewriter.png"_qs), m_dir.filePath(u"skan.png"_qs)));
}

void TestWriteProblem::folderCauses()
{
    // An existing folder yields no problem at all, shown by std::nullopt rather than by an empty
    // text.
    QCOMPARE(WriteProblem::ofFolder(m_dir.path()), std::nullopt);
    QCOMPARE(WriteProblem::ofFolder(m_dir.filePath(u"nie-ma"_qs)), u"Folder nie istnieje"_qs);
    QCOMPARE(WriteProblem::ofFolder(m_dir.filePath(u"a.pdf"_qs)), u"To nie jest folder"_qs);

    // A recorded system error wins over the folder's state; an unknown one leaves the folder to tell.
    WriteProblem::record(ENOSPC);
    // After ENOSPC is recorded, explain gives the disk-space text even though the folder is fine.
    QCOMPARE(WriteProblem::explain(m_dir.path()), u"Brak miejsca na dysku"_qs);
    // The second call returns an empty text: the first explain used up the recorded error, and the
    // folder itself has nothing wrong.
    QCOMPARE(WriteProblem::explain(m_dir.path()), QString());
    // With EIO recorded, withReason joins the given prefix and the folder's own cause with " — ".
    WriteProblem::record(EIO);
    QCOMPARE(WriteProblem::withReason(u"Nie udało się"_qs, m_dir.filePath(u"nie-ma"_qs)),
             u"Nie udało się — Folder nie istnieje"_qs);

    // Only root may mount. QSKIP ends this function here, after the checks above have already run.
    if (::geteuid() != 0)
        QSKIP("Mounting a read-only file system needs the superuser");
    const QString mounted = m_dir.filePath(u"ro"_qs);
    QVERIFY(QDir().mkpath(mounted));
    // A 64k read-only tmpfs gives a folder that exists and is a folder, yet cannot be written. A
    // refused mount skips the rest instead of failing.
    if (::mount("tmpfs", QFile::encodeName(mounted).constData(), "tmpfs", MS_RDONLY, "size=64k") != 0)
        QSKIP("This machine does not let the tests mount a file system");
    // A failing QCOMPARE returns from the function at once, so the guard is what unmounts.
    // MNT_DETACH lets the unmount go through even while the mount point is in use.
    const auto unmount = qScopeGuard([&] { ::umount2(QFile::encodeName(mounted).constData(), MNT_DETACH); });
    QCOMPARE(WriteProblem::ofFolder(mounted), u"System plików jest tylko do odczytu"_qs);
}

// Gives each tool a folder path that does not exist, and requires the same missing-folder text
// from all of them.
void TestWriteProblem::everyToolNamesAMissingFolder()
{
    // Chosen on a screen, then removed before the run.
    const QString gone = m_dir.filePath(u"usunięty"_qs);
    const QString pdf = m_dir.filePath(u"a.pdf"_qs);
    const QString missing = u"Folder nie istnieje"_qs;

    // Fails unless the tool returned an error that contains the missing-folder text and, when name
    // is non-empty, also that name. The tool label and the error form the failure message. An
    // empty name (merge, split, pdf2word, ocr) skips the second check.
    const auto expect = [&](const char *tool, const std::optional<QString> &error, const QString &name) {
        const QByteArray text = QByteArray(tool) + ": " + error.value_or(QString()).toUtf8();
        QVERIFY2(error && error->contains(missing), text.constData());
        if (!name.isEmpty())
            QVERIFY2(error->contains(name), text.constData());
    };
    expect("convert",
           ConvertService::convert(m_dir.filePath(u"notatka.txt"_qs), gone, PageOrientation::automatic).error,
           gone);
    expect("merge",
           MergeService::merge({pdf, pdf}, gone + u"/Scalony.pdf", MergeService::SortOrder::none).error, {});
    // Compress and protect name the input file rather than the folder.
    expect("compress", CompressService::compressFile(pdf, gone, CompressionLevel::medium).error, u"a.pdf"_qs);
    expect("protect", ProtectService::encryptPdf(pdf, gone, u"hasło"_qs).error, u"a.pdf"_qs);
    // The ZIP's name, a.zip, comes from the first input, a.pdf.
    expect("protect as ZIP", ProtectService::createEncryptedZip({pdf}, gone, u"hasło"_qs).error, u"a.zip"_qs);
    bool isError = false;
    // Split reports through records. resultText builds the message from them and sets isError,
    // which must come back true.
    const QList<SplitService::Record> records = SplitService::extractPages(pdf, {0}, false, gone, u"a"_qs);
    expect("split", SplitService::resultText(records, false, 1, &isError), {});
    QVERIFY(isError);
    expect("pdf2word", PdfToWordService::convertNative(pdf, gone).error, {});
    expect("ocr", OCRService::recognize(m_dir.filePath(u"skan.png"_qs), gone).error, {});
    // No tool created the removed folder while failing.
    QVERIFY(!QFileInfo::exists(gone));
}

QTEST_MAIN(TestWriteProblem)
#include "tst_writeproblem.moc"
