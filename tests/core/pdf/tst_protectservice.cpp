/*
 * Checks ProtectService end to end. encryptPdf must produce a copy that opens only with the
 * password, and it must refuse input that already needs one. createEncryptedZip must never let the
 * password appear on any process's command line. That check runs the zip in a worker thread while
 * the test thread scans /proc until the worker sets an atomic flag. Results are verified with
 * PdfDocument, pdftotext, qpdf and TestSupport's zip listing.
 */
#include "protectservice.h"

#include "pdfdocument.h"
#include "testsupport.h"

#include <QDir>
#include <QDirIterator>
#include <QTemporaryDir>
#include <QTest>

#include <atomic>
#include <thread>

using TestSupport::urls;

namespace {

// Non-ASCII letters and a space, so both must get through to the tools intact.
const QString password = u"Zażółć 123"_qs;

} // namespace

class TestProtectService : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void encryptedPdfNeedsThePassword();
    void passwordNeverOnACommandLine();

private:
    QString fixture(const QString &name) const { return m_dir.filePath(name); }
    QTemporaryDir m_dir;
};

void TestProtectService::initTestCase()
{
    QVERIFY(TestSupport::makePdf(fixture(u"a.pdf"_qs), u"A"_qs, 3));
    QVERIFY(TestSupport::makePdf(fixture(u"b.pdf"_qs), u"B"_qs, 1));
    QVERIFY(TestSupport::makePdf(fixture(u"c.pdf"_qs), u"C"_qs, 2));
    QVERIFY(TestSupport::writeFile(fixture(u"zly.pdf"_qs), "to nie PDF"));
    QVERIFY(TestSupport::writeFile(fixture(u"umowa.docx"_qs), QByteArray(100000, 'd')));
    QByteArray binary(3000, Qt::Uninitialized);
    // Since 7 is odd, i * 7 modulo 256 runs through every byte value in each block of 256, so the
    // file holds all 256 values.
    for (int i = 0; i < binary.size(); ++i)
        binary[i] = char(i * 7);
    QVERIFY(TestSupport::writeFile(fixture(u"dane ąę.bin"_qs), binary));
}

void TestProtectService::encryptedPdfNeedsThePassword()
{
    QTemporaryDir out;
    const auto record = ProtectService::encryptPdf(fixture(u"a.pdf"_qs), out.path(), password);
    QVERIFY(record.success);
    // The output takes the input's base name with the _zabezpieczony suffix and is placed in the
    // given folder.
    QCOMPARE(*record.output, out.filePath(u"a_zabezpieczony.pdf"_qs));

    QVERIFY(!PdfDocument::open(*record.output)); // not without the password
    QByteArray text;
    // pdftotext must fail without the password and succeed with it, finding A- once for each of
    // the three pages.
    QVERIFY(TestSupport::run(u"pdftotext"_qs, {*record.output, u"-"_qs}, &text) != 0);
    QCOMPARE(TestSupport::run(u"pdftotext"_qs, {u"-upw"_qs, password, *record.output, u"-"_qs}, &text), 0);
    QCOMPARE(QString::fromUtf8(text).count(u"A-"_qs), 3);
    QCOMPARE(TestSupport::run(u"qpdf"_qs, {u"--password="_qs + password, u"--check"_qs, *record.output}), 0);
    // qpdf --check passes only when given the password.
    QVERIFY(TestSupport::run(u"qpdf"_qs, {u"--check"_qs, *record.output}) != 0);
    QByteArray encryption;
    TestSupport::run(u"qpdf"_qs, {u"--password="_qs + password, u"--show-encryption"_qs, *record.output},
                     &encryption);
    // Revision 6 is the 256-bit AES security handler.
    QVERIFY2(encryption.contains("R = 6"), encryption.constData());

    // Protecting a file that already needs a password: the reason is given, nothing is written.
    const auto again = ProtectService::encryptPdf(*record.output, out.path(), password);
    QVERIFY(!again.success);
    QCOMPARE(again.error, u"Nie można otworzyć: a_zabezpieczony.pdf — Plik jest chroniony hasłem"_qs);
}

void TestProtectService::passwordNeverOnACommandLine()
{
    // A large archive takes long enough to look at every process while it is written.
    QTemporaryDir work;
    QStringList paths;
    QByteArray big(8 * 1024 * 1024, Qt::Uninitialized);
    for (int i = 0; i < big.size(); ++i)
        big[i] = char((i * 2654435761u) >> 24);
    for (int i = 0; i < 6; ++i) {
        paths.append(work.filePath(QStringLiteral("duzy%1.bin").arg(i)));
        QVERIFY(TestSupport::writeFile(paths.last(), big));
    }
    // Atomic because the worker writes it while this thread polls it.
    std::atomic<bool> done = false;
    std::thread writer([&] {
        ProtectService::createEncryptedZip(paths, work.path(), password);
        done = true;
    });
    int scans = 0;
    bool seen = false;
    // Keeps scanning until the worker finishes; once any command line has held the password's
    // UTF-8 bytes, seen stays true.
    while (!done) {
        QDirIterator processes(u"/proc"_qs, QDir::Dirs | QDir::NoDotAndDotDot);
        while (processes.hasNext()) {
            const QByteArray commandLine = TestSupport::readFile(processes.next() + u"/cmdline"_qs);
            seen = seen || commandLine.contains(password.toUtf8());
        }
        ++scans;
    }
    writer.join();
    // At least one full scan must have started before the worker finished, or the check would
    // prove nothing.
    QVERIFY(scans > 0);
    QVERIFY(!seen);
    // The archive appears as zabezpieczone.zip in the given folder with all six files inside.
    QCOMPARE(TestSupport::zipEntries(work.filePath(u"zabezpieczone.zip"_qs)).size(), 6);
}

QTEST_MAIN(TestProtectService)
#include "tst_protectservice.moc"
