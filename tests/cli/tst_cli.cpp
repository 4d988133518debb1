/*
 * Drives the command-line program at TEKSTORIA_CLI as a child process through QProcess and checks
 * its exit codes, its tab-separated result rows on standard output, its messages on standard error
 * and the files it leaves on disk. initTestCase fills one shared temporary folder with fixture
 * files, and most tests start the program with that folder as its working directory, so outputs of
 * earlier rows stay there for later ones. Data-driven slots pair a _data function that adds rows
 * with a test that fetches them. Other slots change the child's environment, settings, user,
 * signals or mounted file systems, and rely on TestSupport helpers to make, sign and inspect files
 * and to list running processes.
 */
#include "testsupport.h"

#include <QDir>
#include <QImage>
#include <QPainter>
#include <QProcess>
#include <QScopeGuard>
#include <QSettings>
#include <QTemporaryDir>
#include <QTest>

#include <csignal>
#include <optional>
#include <sys/mount.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// Whether one of the processes has `file` open (its /proc/PID/fd entries).
bool anyHasOpen(const QList<std::pair<qint64, qint64>> &processes, const QString &file)
{
    // Each pair is a pid and its process group; only the pid is used here, to reach that process's
    // open descriptors.
    for (const auto &[pid, group] : processes) {
        // Each entry under /proc/PID/fd is a symbolic link whose target is the file that
        // descriptor has open.
        const QDir fds(u"/proc/" + QString::number(pid) + u"/fd");
        // System keeps entries whose targets are not plain paths, such as pipes and sockets, which
        // would otherwise be dropped as broken links; a process of another user gives an empty
        // list rather than an error.
        for (const QFileInfo &fd :
             fds.entryInfoList(QDir::AllEntries | QDir::System | QDir::NoDotAndDotDot)) {
            // An exact string match, so `file` must be the same absolute path the kernel reports
            // for the open file.
            if (fd.symLinkTarget() == file)
                return true;
        }
    }
    // Also reached when `processes` is empty, so an empty list means no match.
    return false;
}

} // namespace

// Each slot starts the program one or more times and judges only what it prints, its exit code and
// the files it creates, changes or removes.
class TestCli : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void exitStatusAndOutput_data();
    void exitStatusAndOutput();
    void interruptionLeavesNothingBehind();
    void keptLibreOfficeEndsWithTheProgram_data();
    void keptLibreOfficeEndsWithTheProgram();
    void messagesAreTheProgramsOwn();
    void outputFolderProblemsNameTheCause();
    void everyFailedFileHasItsLine();
    void signedDocumentsNeedTheOption_data();
    void signedDocumentsNeedTheOption();
    void namesThatAreNotUtf8_data();
    void namesThatAreNotUtf8();

private:
    // Created once for the whole run and deleted with the object; fixtures from initTestCase and
    // outputs of every row accumulate here, so rows may see files earlier rows wrote.
    QTemporaryDir m_dir;
};

void TestCli::initTestCase()
{
    // Page counts matter to the expected summaries: a.pdf has 3 pages, "b 10.pdf" 2 and "b 9.pdf"
    // 1, so merging a.pdf with "b 10.pdf" gives 3 + 2 = 5 pages.
    QVERIFY(TestSupport::makePdf(m_dir.filePath(u"a.pdf"_qs), u"A"_qs, 3));
    // The names "b 10" and "b 9" put the numbers in a different order when compared as plain text
    // than when compared as numbers, which the --sort name rows exercise.
    QVERIFY(TestSupport::makePdf(m_dir.filePath(u"b 10.pdf"_qs), u"B"_qs, 2));
    QVERIFY(TestSupport::makePdf(m_dir.filePath(u"b 9.pdf"_qs), u"C"_qs, 1));
    // Text with Polish diacritics, stored as UTF-8, for the convert and wrong-type rows.
    QVERIFY(TestSupport::writeFile(m_dir.filePath(u"notatka.txt"_qs), "Zażółć gęślą jaźń"));
    // Two bytes only: the convert rows reject it for its .zip extension, whatever its contents.
    QVERIFY(TestSupport::writeFile(m_dir.filePath(u"paczka.zip"_qs), "PK"));
    // A white image with one rendered word, large enough for the OCR rows to read.
    QImage scan(900, 300, QImage::Format_RGB32);
    scan.fill(Qt::white);
    QPainter painter(&scan);
    QFont font(u"DejaVu Sans"_qs);
    font.setPixelSize(40);
    painter.setFont(font);
    painter.drawText(60, 160, u"Zaświadczenie"_qs);
    // The painter must be ended before saving, or it still holds the image.
    painter.end();
    QVERIFY(scan.save(m_dir.filePath(u"skan.png"_qs)));
    // A password-protected PDF from the test corpus, used for the rows that expect an open to fail
    // with a password message.
    QVERIFY(QFile::copy(TestSupport::corpusPath(u"pdf/libreoffice-writer-password.pdf"_qs),
                        m_dir.filePath(u"zamek.pdf"_qs)));
    // As small as the rewrite makes it.
    QCOMPARE(TestSupport::run(u"qpdf"_qs, {u"--object-streams=generate"_qs, u"--recompress-flate"_qs,
                                           u"--compression-level=9"_qs, m_dir.filePath(u"a.pdf"_qs),
                                           m_dir.filePath(u"zwarty.pdf"_qs)}),
             0);
}

// Columns: arguments after the program name, expected exit code, text standard output must contain
// (empty means it must be empty), text standard error must contain (empty means unchecked) and
// bytes fed to standard input. Exit code 2 marks a usage error and 1 a failed file.
void TestCli::exitStatusAndOutput_data()
{
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<int>("exitCode");
    QTest::addColumn<QString>("stdoutHas");
    QTest::addColumn<QString>("stderrHas");
    QTest::addColumn<QByteArray>("input");

    QTest::newRow("version") << QStringList{u"--version"_qs} << 0 << u"Tekstoria 2.4.2\n"_qs << QString()
                             << QByteArray();
    QTest::newRow("help") << QStringList{u"--help"_qs} << 0 << u"Użycie: tekstoria-cli POLECENIE"_qs
                          << QString() << QByteArray();
    QTest::newRow("no command") << QStringList{} << 2 << QString() << u"nie podano polecenia"_qs
                                << QByteArray();
    QTest::newRow("unknown command") << QStringList{u"zgnieć"_qs, u"a.pdf"_qs} << 2 << QString()
                                     << u"nieznane polecenie „zgnieć”"_qs << QByteArray();
    QTest::newRow("unknown option") << QStringList{u"--szybko"_qs} << 2 << QString()
                                    << u"nieznana opcja „--szybko”"_qs << QByteArray();
    QTest::newRow("help lists merge")
        << QStringList{u"--help"_qs} << 0 << u"merge [--sort name|date|none]"_qs << QString() << QByteArray();

    // a.pdf (3 pages) plus "b 10.pdf" (2 pages) gives the 5 pages in the summary.
    QTest::newRow("merge") << QStringList{u"merge"_qs, u"-o"_qs, u"wynik.pdf"_qs, u"a.pdf"_qs, u"b 10.pdf"_qs}
                           << 0 << u"Scalono 5 stron → wynik.pdf\n"_qs << QString() << QByteArray();
    // "b 10.pdf" (2 pages) plus "b 9.pdf" (1 page) gives 3 pages.
    QTest::newRow("merge by name") << QStringList{u"merge"_qs, u"--sort"_qs,   u"name"_qs,   u"-o"_qs,
                                                  u"n.pdf"_qs, u"b 10.pdf"_qs, u"b 9.pdf"_qs}
                                   << 0 << u"Scalono 3 strony → n.pdf\n"_qs << QString() << QByteArray();
    // a.pdf (3) plus "b 9.pdf" (1) gives 4 pages; {n} and {N} in the template are the page number
    // and page count.
    QTest::newRow("merge numbered, without file bookmarks")
        << QStringList{u"merge"_qs,
                       u"--no-bookmarks"_qs,
                       u"--page-numbers"_qs,
                       u"strona {n} z {N}"_qs,
                       u"--page-numbers-position"_qs,
                       u"right"_qs,
                       u"-o"_qs,
                       u"numery.pdf"_qs,
                       u"a.pdf"_qs,
                       u"b 9.pdf"_qs}
        << 0 << u"Scalono 4 strony → numery.pdf\n"_qs << QString() << QByteArray();
    QTest::newRow("merge page numbers without {n}")
        << QStringList{u"merge"_qs, u"--page-numbers"_qs, u"strona"_qs, u"-o"_qs,
                       u"w.pdf"_qs, u"a.pdf"_qs,          u"b 9.pdf"_qs}
        << 2 << QString() << u"szablon numeru strony musi zawierać {n}"_qs << QByteArray();
    QTest::newRow("merge page numbers at an unknown place")
        << QStringList{u"merge"_qs,  u"--page-numbers"_qs,
                       u"{n}"_qs,    u"--page-numbers-position"_qs,
                       u"góra"_qs,   u"-o"_qs,
                       u"w.pdf"_qs,  u"a.pdf"_qs,
                       u"b 9.pdf"_qs}
        << 2 << QString() << u"nieznane położenie numeru „góra”"_qs << QByteArray();
    // A missing input is a failed file (exit 1), not a usage error, unlike the rows around it.
    QTest::newRow("merge missing input")
        << QStringList{u"merge"_qs, u"-o"_qs, u"w.pdf"_qs, u"a.pdf"_qs, u"brak.pdf"_qs} << 1 << QString()
        << u"Plik nie istnieje: brak.pdf"_qs << QByteArray();
    QTest::newRow("merge without output") << QStringList{u"merge"_qs, u"a.pdf"_qs, u"b 9.pdf"_qs} << 2
                                          << QString() << u"podaj plik wynikowy"_qs << QByteArray();
    QTest::newRow("merge one file") << QStringList{u"merge"_qs, u"-o"_qs, u"w.pdf"_qs, u"a.pdf"_qs} << 2
                                    << QString() << u"Potrzeba min. 2 plików"_qs << QByteArray();
    QTest::newRow("merge bad sort") << QStringList{u"merge"_qs, u"--sort"_qs, u"rozmiar"_qs, u"-o"_qs,
                                                   u"w.pdf"_qs, u"a.pdf"_qs,  u"b 9.pdf"_qs}
                                    << 2 << QString() << u"nieznany porządek „rozmiar”"_qs << QByteArray();
    // Pages "3, 1" select 2 pages; the output name spans the lowest to the highest, 1-3, and the
    // name is printed on its own line before the summary.
    QTest::newRow("split range") << QStringList{u"split"_qs, u"--pages"_qs, u"3, 1"_qs, u"a.pdf"_qs} << 0
                                 << u"a_strony_1-3.pdf\nWyodrębniono 2 strony → a_strony_1-3.pdf\n"_qs
                                 << QString() << QByteArray();
    // The strony folder already exists because the test body creates it before every row; the
    // expected text shows only the last of the separate files.
    QTest::newRow("split separate into a folder")
        << QStringList{u"split"_qs,   u"--separate"_qs, u"--outdir"_qs, u"strony"_qs,
                       u"--pages"_qs, u"1-2"_qs,        u"b 10.pdf"_qs}
        << 0 << u"strony/b 10_strona_2.pdf\nWyodrębniono 2 strony jako osobne pliki\n"_qs << QString()
        << QByteArray();
    // 7-9 lies past the 3 pages of a.pdf, so nothing is selected and the run stops with a usage
    // error.
    QTest::newRow("split range naming no page")
        << QStringList{u"split"_qs, u"--pages"_qs, u"7-9"_qs, u"a.pdf"_qs} << 2 << QString()
        << u"nie wskazuje żadnej strony (dokument ma 3 strony)"_qs << QByteArray();
    QTest::newRow("split not a PDF") << QStringList{u"split"_qs, u"--pages"_qs, u"1"_qs, u"brak.pdf"_qs} << 1
                                     << QString()
                                     << u"Nie można otworzyć PDF: brak.pdf — Plik nie istnieje"_qs
                                     << QByteArray();
    QTest::newRow("split a locked PDF")
        << QStringList{u"split"_qs, u"--pages"_qs, u"1"_qs, u"zamek.pdf"_qs} << 1 << QString()
        << u"Nie można otworzyć PDF: zamek.pdf — Plik jest chroniony hasłem"_qs << QByteArray();
    QTest::newRow("split without pages")
        << QStringList{u"split"_qs, u"a.pdf"_qs} << 2 << QString() << u"podaj strony"_qs << QByteArray();
    QTest::newRow("compress") << QStringList{u"compress"_qs, u"--level"_qs, u"niska"_qs, u"a.pdf"_qs} << 0
                              << u"Skompresowano 1 plik — oszczędność"_qs << QString() << QByteArray();
    // A failed file still gets a row on standard output, with 0 bytes, a dash for the saving and
    // the reason, and the reason also goes to standard error.
    QTest::newRow("compress a bad file") << QStringList{u"compress"_qs, u"brak.pdf"_qs, u"a.pdf"_qs} << 1
                                         << u"brak.pdf\t0 bajtów\t—\tNie można otworzyć: brak.pdf"_qs
                                         << u"Nie można otworzyć: brak.pdf"_qs << QByteArray();
    // The row for the missing file must end with its reason and be followed directly by the row of
    // a.pdf, so a failure does not stop the later files.
    QTest::newRow("compress lists every failure")
        << QStringList{u"compress"_qs, u"brak.pdf"_qs, u"a.pdf"_qs, u"notatka.txt"_qs} << 1
        << u"brak.pdf\t0 bajtów\t—\tNie można otworzyć: brak.pdf — Plik nie istnieje\n"_qs
           u"a.pdf\t"_qs
        << QString() << QByteArray();
    // Neither written nor failed: said on its line and in the summary, and the run succeeds.
    QTest::newRow("compress an already compact file")
        << QStringList{u"compress"_qs, u"--raster"_qs, u"zwarty.pdf"_qs} << 0
        << u"—\tPlik jest już skompresowany: zwarty.pdf\nPlik jest już skompresowany: zwarty.pdf\n"_qs
        << QString() << QByteArray();
    QTest::newRow("help lists the raster option")
        << QStringList{u"--help"_qs} << 0 << u"compress [--level niska|srednia|wysoka] [--raster]"_qs
        << QString() << QByteArray();
    QTest::newRow("compress bad level") << QStringList{u"compress"_qs, u"--level"_qs, u"max"_qs, u"a.pdf"_qs}
                                        << 2 << QString() << u"nieznany poziom „max”"_qs << QByteArray();
    // The password arrives on standard input ending in a line feed; the row for the protect-as-ZIP
    // case below feeds it without one.
    QTest::newRow("protect PDFs, password from a pipe")
        << QStringList{u"protect"_qs, u"--outdir"_qs, u"strony"_qs, u"a.pdf"_qs, u"b 9.pdf"_qs} << 0
        << u"strony/b 9_zabezpieczony.pdf\nZabezpieczono 2 pliki PDF\n"_qs << QString()
        << QByteArray("hasło\n");
    QTest::newRow("protect as ZIP") << QStringList{u"protect"_qs, u"--zip"_qs, u"a.pdf"_qs} << 0
                                    << u"Utworzono zaszyfrowane archiwum: a.zip\n"_qs << QString()
                                    << QByteArray("hasło");
    // With no input the child reads end of file at once, which is the missing password.
    QTest::newRow("protect without password") << QStringList{u"protect"_qs, u"a.pdf"_qs} << 2 << QString()
                                              << u"podaj hasło na standardowym wejściu"_qs << QByteArray();
    // The output column is an absolute path, so %DIR% is replaced by the fixture folder before
    // comparing.
    QTest::newRow("convert into a folder")
        << QStringList{u"convert"_qs,  u"--orientation"_qs, u"portrait"_qs,
                       u"--outdir"_qs, u"strony"_qs,        u"notatka.txt"_qs}
        << 0 << u"notatka.txt\t"_qs + u"%DIR%/strony/notatka.pdf\n"_qs << QString() << QByteArray();
    // The nested folder does not exist beforehand; success means the program created it.
    QTest::newRow("convert into a folder not there yet")
        << QStringList{u"convert"_qs, u"--outdir"_qs, u"nowe/wyniki"_qs, u"notatka.txt"_qs} << 0
        << u"notatka.txt\t"_qs + u"%DIR%/nowe/wyniki/notatka.pdf\n"_qs << QString() << QByteArray();
    // The unsupported file fails (exit 1) while the text file is still converted, so standard
    // output holds its row.
    QTest::newRow("convert unsupported")
        << QStringList{u"convert"_qs, u"paczka.zip"_qs, u"notatka.txt"_qs} << 1 << u"notatka.txt\t"_qs
        << u"paczka.zip\tNieobsługiwany format: .zip"_qs << QByteArray();
    QTest::newRow("convert bad orientation")
        << QStringList{u"convert"_qs, u"--orientation"_qs, u"ukośnie"_qs, u"notatka.txt"_qs} << 2 << QString()
        << u"nieznana orientacja „ukośnie”"_qs << QByteArray();
    QTest::newRow("ocr into a folder")
        << QStringList{u"ocr"_qs, u"--outdir"_qs, u"strony"_qs, u"skan.png"_qs} << 0
        << u"skan.png\t%DIR%/strony/skan.docx\n"_qs << QString() << QByteArray();
    QTest::newRow("ocr into a folder not there yet")
        << QStringList{u"ocr"_qs, u"--outdir"_qs, u"inne/skany"_qs, u"skan.png"_qs} << 0
        << u"skan.png\t%DIR%/inne/skany/skan.docx\n"_qs << QString() << QByteArray();
    QTest::newRow("ocr into a PDF with a text layer")
        << QStringList{u"ocr"_qs, u"--pdf"_qs, u"--outdir"_qs, u"warstwa"_qs, u"skan.png"_qs} << 0
        << u"skan.png\t"_qs + u"%DIR%/warstwa/skan_OCR.pdf\n"_qs << QString() << QByteArray();
    // The two options together are a usage error, found before any file is read.
    QTest::newRow("ocr layout and pdf together")
        << QStringList{u"ocr"_qs, u"--pdf"_qs, u"--layout"_qs, u"skan.png"_qs} << 2 << QString()
        << u"--layout i --pdf wykluczają się"_qs << QByteArray();
    QTest::newRow("ocr unsupported") << QStringList{u"ocr"_qs, u"notatki.txt"_qs} << 1 << QString()
                                     << u"notatki.txt\tNieobsługiwany format: .txt"_qs << QByteArray();
    QTest::newRow("pdf2word text only")
        << QStringList{u"pdf2word"_qs, u"--text-only"_qs, u"--outdir"_qs, u"strony"_qs, u"a.pdf"_qs} << 0
        << u"a.pdf\t%DIR%/strony/a.docx\n"_qs << QString() << QByteArray();
    // A file of the wrong type is a failed file in every tool, not a usage error.
    QTest::newRow("pdf2word not a PDF")
        << QStringList{u"pdf2word"_qs, u"--text-only"_qs, u"notatka.txt"_qs, u"a.pdf"_qs} << 1
        << u"a.pdf\t"_qs << u"notatka.txt\tNie jest plikiem PDF: notatka.txt"_qs << QByteArray();
    // The wrong type is reported in the row on standard output as well as on standard error.
    QTest::newRow("compress not a PDF")
        << QStringList{u"compress"_qs, u"notatka.txt"_qs} << 1 << u"notatka.txt\t"_qs
        << u"Nie jest plikiem PDF: notatka.txt"_qs << QByteArray();
    // An option at the end of the list has no value to take.
    QTest::newRow("merge option without value")
        << QStringList{u"merge"_qs, u"a.pdf"_qs, u"-o"_qs} << 2 << QString()
        << u"opcja „-o” wymaga wartości"_qs << QByteArray();
}

void TestCli::exitStatusAndOutput()
{
    QFETCH(QStringList, arguments);
    QFETCH(int, exitCode);
    QFETCH(QString, stdoutHas);
    QFETCH(QString, stderrHas);
    QFETCH(QByteArray, input);
    // Only standard output is expanded: the expected paths are absolute and the fixture folder's
    // path is known only at run time.
    stdoutHas.replace(u"%DIR%"_qs, m_dir.path());

    QProcess cli;
    cli.setWorkingDirectory(m_dir.path());
    // mkpath succeeds when the folder already exists, so every row can count on strony being
    // there.
    QDir(m_dir.path()).mkpath(u"strony"_qs);
    cli.start(QStringLiteral(TEKSTORIA_CLI), arguments);
    // The input is written before the child reads it and the channel is closed so the child sees
    // end of file; rows with no input get end of file immediately.
    cli.write(input);
    cli.closeWriteChannel();
    // A conversion may start LibreOffice with a fresh profile.
    QVERIFY(cli.waitForFinished(120000));
    // A crash would make exitCode meaningless, so the normal exit is checked first.
    QCOMPARE(cli.exitStatus(), QProcess::NormalExit);
    QCOMPARE(cli.exitCode(), exitCode);
    const QString out = QString::fromUtf8(cli.readAllStandardOutput());
    const QString err = QString::fromUtf8(cli.readAllStandardError());
    // Empty standard output is itself the expectation for error rows, so any stray text fails the
    // row.
    if (stdoutHas.isEmpty())
        QVERIFY2(out.isEmpty(), qPrintable(out));
    else
        QVERIFY2(out.contains(stdoutHas), qPrintable(out));
    // Standard error is only searched when the row gives a text; rows with success leave it
    // unchecked apart from the next check.
    if (!stderrHas.isEmpty())
        QVERIFY2(err.contains(stderrHas), qPrintable(err));
    // Results only: no terminal progress codes in a pipe.
    QVERIFY(!err.contains(u'\r'));
}

void TestCli::interruptionLeavesNothingBehind()
{
    // A LibreOffice stand-in that starts a helper of its own and hangs, as soffice.bin can.
    const QString soffice = m_dir.filePath(u"wiszacy-soffice"_qs);
    // The script starts a background sleep, then writes its own pid and that child's pid to a
    // temporary name and renames it into place, so once FAKE_PIDS exists it holds both numbers;
    // wait keeps the script alive as long as the sleep.
    QVERIFY(TestSupport::writeFile(
        soffice, "#!/bin/sh\n"
                 "sleep 300 &\n"
                 "echo \"$$ $!\" > \"$FAKE_PIDS.tmp\"; mv \"$FAKE_PIDS.tmp\" \"$FAKE_PIDS\"\n"
                 "wait\n"));
    // The script must be executable for the program to start it.
    QFile::setPermissions(soffice, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    // The program is expected to read this key from the same organisation and application settings
    // and start the script instead of a real LibreOffice.
    QSettings settings(u"Tekstoria"_qs, u"Tekstoria"_qs);
    settings.setValue(u"soffice.customPath"_qs, soffice);
    settings.sync();
    // The guard removes the key even when a failing check returns from the test early, so later
    // tests find the real LibreOffice again.
    const auto restore = qScopeGuard([&] {
        settings.remove(u"soffice.customPath"_qs);
        settings.sync();
    });
    // Given to the child as TMPDIR so that any working folder it makes can be checked for removal
    // afterwards.
    const QString temp = m_dir.filePath(u"tmp-przerwane"_qs);
    QVERIFY(QDir().mkpath(temp));
    // Qt puts its runtime folder into the temporary folder when XDG_RUNTIME_DIR is unset or not
    // private; that folder is Qt's, not a leftover of the command.
    const QString runtime = m_dir.filePath(u"runtime-przerwane"_qs);
    QVERIFY(QDir().mkpath(runtime));
    // Owner-only permissions make the folder private, so Qt uses it and does not put its own
    // runtime folder in TMPDIR, which would spoil the emptiness check.
    QVERIFY(QFile::setPermissions(runtime, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner));
    const QString pids = m_dir.filePath(u"pids"_qs);
    QVERIFY(TestSupport::writeFile(m_dir.filePath(u"przerwany.txt"_qs), "tekst"));

    // The same checks run once per signal, each with a fresh process.
    for (const int signal : {SIGTERM, SIGINT}) {
        // A pids file left by the previous signal would end the wait below at once, before the new
        // script has started.
        QFile::remove(pids);
        QProcess cli;
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert(u"TMPDIR"_qs, temp);
        environment.insert(u"XDG_RUNTIME_DIR"_qs, runtime);
        environment.insert(u"FAKE_PIDS"_qs, pids);
        cli.setProcessEnvironment(environment);
        cli.setWorkingDirectory(m_dir.path());
        cli.start(QStringLiteral(TEKSTORIA_CLI), {u"convert"_qs, u"przerwany.txt"_qs, u"notatka.txt"_qs});
        // The file appears only after the script has run, so the program is by then waiting on it.
        QTRY_VERIFY_WITH_TIMEOUT(QFile::exists(pids), 120000);
        ::kill(pid_t(cli.processId()), signal);
        QVERIFY(cli.waitForFinished(120000));
        // The program is expected to exit with 128 plus the signal number: 143 for SIGTERM (15)
        // and 130 for SIGINT (2) on Linux.
        QCOMPARE(cli.exitCode(), 128 + signal);
        // LibreOffice and what it started are gone, and so are the working folders.
        const QList<QByteArray> ids = TestSupport::readFile(pids).trimmed().split(' ');
        // Two ids: the script's shell and its background sleep.
        QCOMPARE(ids.size(), 2);
        for (const QByteArray &id : ids)
            QTRY_VERIFY2(::kill(pid_t(id.toInt()), 0) != 0, id.constData());
        // Hidden entries are listed too, so no dot-file leftover escapes the check.
        QCOMPARE(QDir(temp).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden), QStringList());
        // The interrupted conversion must leave no output, not even a partial one.
        QVERIFY(!QFile::exists(m_dir.filePath(u"przerwany.pdf"_qs)));
    }
}

void TestCli::keptLibreOfficeEndsWithTheProgram_data()
{
    QTest::addColumn<int>("signal"); // 0: the batch runs to its end
    // Signal 0 means no signal is sent: only the short file is converted and the program ends by
    // itself.
    QTest::newRow("batch done") << 0;
    QTest::newRow("SIGTERM") << int(SIGTERM);
    QTest::newRow("SIGINT") << int(SIGINT);
    // Not even a handler runs: the worker notices its input is gone and ends LibreOffice with
    // itself, in the middle of the document too.
    QTest::newRow("SIGKILL") << int(SIGKILL);
}

void TestCli::keptLibreOfficeEndsWithTheProgram()
{
    QFETCH(int, signal);
    // This test needs a real soffice, unlike the previous one.
    TEKSTORIA_REQUIRE(!TestSupport::sofficePath().isEmpty(), "LibreOffice (soffice)");
    // A cache folder of this run alone: every process of its LibreOffice names it (the profile).
    const QString cache = m_dir.filePath(u"cache-" + QString::number(signal));
    const QString folder = m_dir.filePath(u"kept-" + QString::number(signal));
    QVERIFY(QDir().mkpath(folder));
    QVERIFY(TestSupport::writeFile(folder + u"/krótki.txt", "Zażółć gęślą jaźń"));
    // Minutes of work for LibreOffice (60,000 lines take 11 s on an idle machine): it ends because
    // the program ended, not because the document was done.
    QByteArray text;
    // 600,000 lines, ten times the 60,000 measured at 11 s, is roughly 110 s of work by that
    // measure, so the signal arrives long before the document could be done.
    for (int line = 0; line < 600000; ++line)
        text += "Wiersz " + QByteArray::number(line) + " dokumentu, który LibreOffice układa bardzo długo.\n";
    QVERIFY(TestSupport::writeFile(folder + u"/długi.txt", text));
    // Without a signal only the short file is given, so the batch ends quickly on its own.
    const QStringList files =
        signal == 0 ? QStringList{u"krótki.txt"_qs} : QStringList{u"krótki.txt"_qs, u"długi.txt"_qs};

    QProcess cli;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    // Every LibreOffice process of this run names this folder in its command line, which is how
    // processesMentioning finds them and no others.
    environment.insert(u"XDG_CACHE_HOME"_qs, cache);
    cli.setProcessEnvironment(environment);
    cli.setWorkingDirectory(folder);
    cli.start(QStringLiteral(TEKSTORIA_CLI), QStringList{u"convert"_qs} + files);
    // The signal below needs the child's pid, so it must have started.
    QVERIFY(cli.waitForStarted());
    QList<qint64> groups;
    if (signal != 0) {
        // Once the short file is done, the worker and its LibreOffice are at the long one: it
        // is being read.
        QTRY_VERIFY_WITH_TIMEOUT(QFile::exists(folder + u"/krótki.pdf"), 120000);
        // Polled until some process of this LibreOffice has the long text open, so the signal
        // lands during its conversion.
        QTRY_VERIFY_WITH_TIMEOUT(anyHasOpen(TestSupport::processesMentioning(cache), folder + u"/długi.txt"),
                                 120000);
        const QList<std::pair<qint64, qint64>> running = TestSupport::processesMentioning(cache);
        // At least two processes must be found, or the checks after the signal would prove
        // nothing.
        QVERIFY2(running.size() >= 2, qPrintable(QString::number(running.size())));
        // Collects the distinct process groups of the found processes; the order of first
        // appearance is kept.
        for (const auto &[pid, group] : running) {
            if (!groups.contains(group))
                groups.append(group);
        }
        // All of them share one group.
        QCOMPARE(groups.size(), 1);
        // That group is not led by the program, so the program's exit or the signal sent to it
        // does not end them by group; ending them is the program's own doing.
        QVERIFY(groups.first() != cli.processId());
        ::kill(pid_t(cli.processId()), signal);
    }
    QVERIFY(cli.waitForFinished(120000));
    if (signal == 0) {
        // The batch ran to its end with exit 0.
        QCOMPARE(cli.exitCode(), 0);
        QVERIFY(QFile::exists(folder + u"/krótki.pdf"));
        // Ended with the batch, not a moment later.
        QCOMPARE(TestSupport::processesMentioning(cache), (QList<std::pair<qint64, qint64>>()));
        return;
    }
    // A process ended by SIGKILL has no exit code of its own, so the check is skipped for it.
    if (signal != SIGKILL)
        QCOMPARE(cli.exitCode(), 128 + signal);
    // LibreOffice may take some time to wind down, so both checks poll for up to 60 s.
    QTRY_VERIFY_WITH_TIMEOUT(TestSupport::processesMentioning(cache).isEmpty(), 60000);
    // The whole recorded process group must be empty, catching helpers whose command lines do not
    // name the cache folder.
    QTRY_VERIFY_WITH_TIMEOUT(TestSupport::processGroupMembers(groups.first()).isEmpty(), 60000);
    // The interrupted long document leaves no PDF.
    QVERIFY(!QFile::exists(folder + u"/długi.pdf"));
}

void TestCli::messagesAreTheProgramsOwn()
{
    // The PNG file signature followed by bytes that are not image data.
    QVERIFY(TestSupport::writeFile(m_dir.filePath(u"zepsuty.png"_qs), "\x89PNG\r\n\x1a\ngarbage"));
    // The lambda returns standard output and standard error; removing TEKSTORIA_DEBUG when not
    // wanted keeps a value inherited from the test's own environment from leaking in.
    const auto run = [&](const QStringList &arguments, bool debug) {
        QProcess cli;
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        if (debug)
            environment.insert(u"TEKSTORIA_DEBUG"_qs, u"1"_qs);
        else
            environment.remove(u"TEKSTORIA_DEBUG"_qs);
        cli.setProcessEnvironment(environment);
        cli.setWorkingDirectory(m_dir.path());
        cli.start(QStringLiteral(TEKSTORIA_CLI), arguments);
        cli.waitForFinished(60000);
        return std::pair(QString::fromUtf8(cli.readAllStandardOutput()),
                         QString::fromUtf8(cli.readAllStandardError()));
    };
    // A broken picture makes libpng complain on standard error: the user sees our line only.
    const auto [out, err] = run({u"ocr"_qs, u"zepsuty.png"_qs}, false);
    // Compared exactly, so any extra line from the image library would fail it.
    QCOMPARE(err, u"zepsuty.png\tNie udało się wczytać obrazu\n"_qs);
    const auto [debugOut, debugErr] = run({u"ocr"_qs, u"zepsuty.png"_qs}, true);
    // With the debug variable set, the library's own message is let through.
    QVERIFY2(debugErr.contains(u"libpng"_qs), qPrintable(debugErr));

    // A line feed in a file name does not split its result line.
    const auto [lines, errors] = run({u"compress"_qs, u"zły\nplik.pdf"_qs}, false);
    // The missing file gives one row, so exactly one line feed: the one in the name must not add a
    // second.
    QCOMPARE(lines.count(u'\n'), 1);
    // The line feed in the name is printed as a backslash followed by n.
    QVERIFY2(lines.startsWith(u"zły\\nplik.pdf\t"_qs), qPrintable(lines));
    QVERIFY2(errors.contains(u"Nie można otworzyć: zły\\nplik.pdf — Plik nie istnieje"_qs),
             qPrintable(errors));

    // A tab in a name does not split its fields; a backslash and an "n" are not a line feed.
    QDir().mkpath(m_dir.filePath(u"pola"_qs));
    // Three names: one with a tab, one with a real backslash followed by n, and one with a real
    // line feed.
    for (const QString &name : {u"tab\tw nazwie.pdf"_qs, u"ukośnik\\n.pdf"_qs, u"zły\nplik.pdf"_qs})
        QVERIFY(QFile::copy(m_dir.filePath(u"a.pdf"_qs), m_dir.filePath(u"pola/"_qs + name)));
    const QString folder = m_dir.filePath(u"pola"_qs);
    const auto [fields, fieldErrors] = run({u"pdf2word"_qs, u"--text-only"_qs, u"pola/tab\tw nazwie.pdf"_qs,
                                            u"pola/ukośnik\\n.pdf"_qs, u"pola/zły\nplik.pdf"_qs},
                                           false);
    // Printed escapes: a tab becomes \t, a backslash becomes two backslashes and a line feed
    // becomes \n; the real backslash-n name thus shows three characters, backslash backslash n,
    // and cannot be mistaken for the line feed name.
    QCOMPARE(fields, u"tab\\tw nazwie.pdf\t"_qs + folder + u"/tab\\tw nazwie.docx\n"_qs +
                         u"ukośnik\\\\n.pdf\t"_qs + folder + u"/ukośnik\\\\n.docx\n"_qs +
                         u"zły\\nplik.pdf\t"_qs + folder + u"/zły\\nplik.docx\n"_qs);
    // Escaping applies to the printed rows only: the file on disk has the single real backslash.
    QVERIFY(QFile::exists(folder + u"/ukośnik\\n.docx"));
}

void TestCli::outputFolderProblemsNameTheCause()
{
    // Inputs any user may read, outside the private test folder.
    QTemporaryDir shared(QDir::tempPath() + u"/tekstoria-cli-XXXXXX"_qs);
    // Permissions 0755, so another user started through setpriv below can read the inputs.
    QVERIFY(QFile::setPermissions(shared.path(), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner |
                                                     QFile::ReadOther | QFile::ExeOther | QFile::ReadGroup |
                                                     QFile::ExeGroup));
    for (const QString &name : {u"b 9.pdf"_qs, u"notatka.txt"_qs, u"skan.png"_qs})
        QVERIFY(QFile::copy(m_dir.filePath(name), shared.filePath(name)));
    // Outputs of more than the one block left free on the full file system below.
    QVERIFY(QFile::copy(TestSupport::corpusPath(u"pdf/kio_sample.pdf"_qs), shared.filePath(u"a.pdf"_qs)));

    // One tool run: label for failure messages, arguments, standard input and whether its output
    // fits in one file-system block.
    struct Tool
    {
        const char *name;
        QStringList arguments; // %OUT% is the output folder
        QByteArray input;
        bool smallOutput = false; // fits in one block
    };
    // Both protect runs feed a password on standard input; only the OCR output is small enough for
    // one block.
    const QList<Tool> tools{
        {"merge", {u"merge"_qs, u"-o"_qs, u"%OUT%/razem.pdf"_qs, u"a.pdf"_qs, u"b 9.pdf"_qs}, {}},
        {"compress", {u"compress"_qs, u"--outdir"_qs, u"%OUT%"_qs, u"a.pdf"_qs}, {}},
        {"protect", {u"protect"_qs, u"--outdir"_qs, u"%OUT%"_qs, u"a.pdf"_qs}, "hasło"},
        {"protect as ZIP", {u"protect"_qs, u"--zip"_qs, u"--outdir"_qs, u"%OUT%"_qs, u"a.pdf"_qs}, "hasło"},
        {"split", {u"split"_qs, u"--pages"_qs, u"1-2"_qs, u"--outdir"_qs, u"%OUT%"_qs, u"a.pdf"_qs}, {}},
        {"split separate",
         {u"split"_qs, u"--separate"_qs, u"--pages"_qs, u"1-3"_qs, u"--outdir"_qs, u"%OUT%"_qs, u"a.pdf"_qs},
         {}},
        {"pdf2word", {u"pdf2word"_qs, u"--text-only"_qs, u"--outdir"_qs, u"%OUT%"_qs, u"a.pdf"_qs}, {}},
        {"pdf2word with LibreOffice", {u"pdf2word"_qs, u"--outdir"_qs, u"%OUT%"_qs, u"a.pdf"_qs}, {}},
        {"convert", {u"convert"_qs, u"--outdir"_qs, u"%OUT%"_qs, u"notatka.txt"_qs}, {}},
        {"ocr", {u"ocr"_qs, u"--outdir"_qs, u"%OUT%"_qs, u"skan.png"_qs}, {}, true},
    };
    // Snapshot of the inputs, compared after every runAll to show no input was changed, added or
    // removed.
    const QStringList inputs = QDir(shared.path()).entryList(QDir::Files);

    // Runs each tool into `folder` and expects exit 1, `reason` on standard error and the folder
    // unchanged; asUser, when not empty, is a command prefix the program runs under, and
    // smallOutputs, when set, keeps only the tools whose smallOutput equals it.
    const auto runAll = [&](const QString &folder, const QString &reason, const QStringList &asUser,
                            std::optional<bool> smallOutputs = std::nullopt) {
        const QStringList before =
            QDir(folder).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden);
        for (const Tool &tool : tools) {
            // With no filter every tool runs.
            if (smallOutputs && tool.smallOutput != *smallOutputs)
                continue;
            QStringList arguments = tool.arguments;
            arguments.replaceInStrings(u"%OUT%"_qs, folder);
            QProcess cli;
            cli.setWorkingDirectory(shared.path());
            if (asUser.isEmpty()) {
                cli.start(QStringLiteral(TEKSTORIA_CLI), arguments);
            } else {
                // The first element is the program to start, the rest its arguments, followed by
                // the program path and the tool's own arguments.
                cli.start(asUser.first(),
                          asUser.mid(1) + QStringList{QStringLiteral(TEKSTORIA_CLI)} + arguments);
            }
            cli.write(tool.input);
            cli.closeWriteChannel();
            QVERIFY(cli.waitForFinished(120000));
            const QString err = QString::fromUtf8(cli.readAllStandardError());
            // A label of tool, folder and captured standard error, shown when either check below
            // fails.
            const QByteArray row =
                QByteArray(tool.name) + " in " + QFile::encodeName(folder) + ": " + err.toUtf8();
            QVERIFY2(cli.exitCode() == 1, row.constData());
            QVERIFY2(err.contains(reason), row.constData());
            // Nothing half-written is left, not even under a temporary name.
            QCOMPARE(QDir(folder).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden), before);
        }
        // Run after the loop, in the shared input folder.
        QCOMPARE(QDir(shared.path()).entryList(QDir::Files), inputs);
    };

    // A process running as the superuser can write despite folder permissions, so only a
    // non-superuser can test a locked folder directly.
    if (::geteuid() != 0) {
        const QString locked = shared.filePath(u"zamknięty"_qs);
        QVERIFY(QDir().mkpath(locked));
        // Permissions 0500: readable and enterable but not writable.
        QVERIFY(QFile::setPermissions(locked, QFile::ReadOwner | QFile::ExeOwner));
        runAll(locked, u"Brak uprawnień do zapisu"_qs, {});
        // The skip ends the test here; mounting below needs the superuser.
        QSKIP("Read-only and full file systems need mounting, which needs the superuser");
    }

    // As another user, a folder of the superuser's is not writable.
    const QString locked = shared.filePath(u"zamknięty"_qs);
    QVERIFY(QDir().mkpath(locked));
    QTemporaryDir otherHome(QDir::tempPath() + u"/tekstoria-home-XXXXXX"_qs);
    // Owned by user and group 65534 so the program run as that user can use it as home, cache and
    // temporary folder.
    QVERIFY(::chown(QFile::encodeName(otherHome.path()).constData(), 65534, 65534) == 0);
    const QString env = u"/usr/bin/env"_qs;
    // setpriv switches to uid and gid 65534 with no supplementary groups; env then sets home,
    // temporary and XDG folders to the folder that user owns.
    const QStringList asNobody{u"/usr/bin/setpriv"_qs,
                               u"--reuid=65534"_qs,
                               u"--regid=65534"_qs,
                               u"--clear-groups"_qs,
                               env,
                               u"HOME="_qs + otherHome.path(),
                               u"TMPDIR="_qs + otherHome.path(),
                               u"XDG_CONFIG_HOME="_qs + otherHome.path(),
                               u"XDG_CACHE_HOME="_qs + otherHome.path(),
                               u"XDG_DATA_HOME="_qs + otherHome.path()};
    // Without setpriv the locked-folder case is left out.
    if (QFile::exists(asNobody.first()))
        runAll(locked, u"Brak uprawnień do zapisu"_qs, asNobody);

    const QString readOnly = shared.filePath(u"tylko-odczyt"_qs);
    const QString full = shared.filePath(u"pełny"_qs);
    QVERIFY(QDir().mkpath(readOnly));
    QVERIFY(QDir().mkpath(full));
    // A 1 MiB tmpfs mounted read-only; if the mount is refused the rest is skipped.
    if (::mount("tmpfs", QFile::encodeName(readOnly).constData(), "tmpfs", MS_RDONLY, "size=1m") != 0)
        QSKIP("This machine does not let the tests mount a file system");
    // Lazy unmount on scope exit, so the mounts are removed even when a check fails.
    const auto unmountReadOnly =
        qScopeGuard([&] { ::umount2(QFile::encodeName(readOnly).constData(), MNT_DETACH); });
    QVERIFY(::mount("tmpfs", QFile::encodeName(full).constData(), "tmpfs", 0, "size=1m") == 0);
    const auto unmountFull = qScopeGuard([&] { ::umount2(QFile::encodeName(full).constData(), MNT_DETACH); });
    runAll(readOnly, u"System plików jest tylko do odczytu"_qs, {});

    // One free block: every output starts, and fails while it is written.
    QFile filler(full + u"/wypełnienie"_qs);
    QVERIFY(filler.open(QIODevice::WriteOnly));
    const QByteArray block(4096, 'x');
    // Fills the 1 MiB tmpfs with 4096-byte blocks until a write is short or a flush fails, which
    // is when the file system is full.
    while (filler.write(block) == block.size() && filler.flush()) {
    }
    filler.close();
    // Shrinking by one block frees exactly one block for the runs that follow.
    QVERIFY(QFile::resize(filler.fileName(), filler.size() - 4096));
    // Only tools whose outputs are larger than one block run now: each starts writing and must
    // fail partway.
    runAll(full, u"Brak miejsca na dysku"_qs, {}, false);
    // Small outputs find no room at all.
    QVERIFY(filler.open(QIODevice::Append));
    // The freed block is taken again, so nothing at all is free.
    QCOMPARE(filler.write(block), block.size());
    filler.close();
    // Now the small outputs fail too, since they have no room for even their first block.
    runAll(full, u"Brak miejsca na dysku"_qs, {}, true);
}

void TestCli::everyFailedFileHasItsLine()
{
    // Five files, four of which fail in four ways.
    const QString folder = m_dir.filePath(u"pięć"_qs);
    QVERIFY(QDir().mkpath(folder));
    QVERIFY(QFile::copy(m_dir.filePath(u"a.pdf"_qs), folder + u"/dobry.pdf"));
    QVERIFY(QFile::copy(TestSupport::corpusPath(u"pdf/libreoffice-writer-password.pdf"_qs),
                        folder + u"/haslo.pdf"));
    // An empty file with a .pdf name.
    QVERIFY(TestSupport::writeFile(folder + u"/pusty.pdf", QByteArray()));
    // Text that is not a PDF, under a .pdf name.
    QVERIFY(TestSupport::writeFile(folder + u"/zly.pdf", "To nie jest PDF."));
    QProcess cli;
    cli.setWorkingDirectory(folder);
    // brak.pdf is never created, so it is the missing-file case.
    cli.start(QStringLiteral(TEKSTORIA_CLI),
              {u"compress"_qs, u"--outdir"_qs, u"wyniki"_qs, u"dobry.pdf"_qs, u"haslo.pdf"_qs,
               u"pusty.pdf"_qs, u"zly.pdf"_qs, u"brak.pdf"_qs});
    QVERIFY(cli.waitForFinished(60000));
    QCOMPARE(cli.exitCode(), 1);
    // One row per file, each failed one with its reason; the first failure again as the headline.
    const QStringList rows = QString::fromUtf8(cli.readAllStandardOutput()).split(u'\n', Qt::SkipEmptyParts);
    // One row per input, in the order given.
    QCOMPARE(rows.size(), 5);
    QVERIFY2(rows[0].startsWith(u"dobry.pdf\t"_qs) && !rows[0].contains(u"Nie można"), qPrintable(rows[0]));
    QVERIFY2(rows[1].endsWith(u"\tNie można otworzyć: haslo.pdf — Plik jest chroniony hasłem"_qs),
             qPrintable(rows[1]));
    QVERIFY2(rows[2].endsWith(u"\tNie można otworzyć: pusty.pdf — Plik jest pusty"_qs), qPrintable(rows[2]));
    QVERIFY2(
        rows[3].endsWith(u"\tNie można otworzyć: zly.pdf — Plik jest uszkodzony lub nie jest plikiem PDF"_qs),
        qPrintable(rows[3]));
    QVERIFY2(rows[4].endsWith(u"\tNie można otworzyć: brak.pdf — Plik nie istnieje"_qs), qPrintable(rows[4]));
    // Standard error holds only the first failure, haslo.pdf, as the headline, not all four.
    QCOMPARE(QString::fromUtf8(cli.readAllStandardError()),
             u"Nie można otworzyć: haslo.pdf — Plik jest chroniony hasłem\n"_qs);
    // The one good file is still written despite the failures after it.
    QVERIFY(QFile::exists(folder + u"/wyniki/dobry_skompresowany.pdf"));
}

void TestCli::signedDocumentsNeedTheOption_data()
{
    QTest::addColumn<QStringList>("arguments");
    // The phrase the refusal message ends with for this tool, followed by the fixed ending on the
    // signature no longer being valid.
    QTest::addColumn<QString>("change");
    // The name of the output the tool writes in the working folder once allowed.
    QTest::addColumn<QString>("output");
    QTest::addColumn<QByteArray>("input");
    QTest::newRow("merge") << QStringList{u"merge"_qs, u"-o"_qs, u"razem.pdf"_qs, u"umowa.pdf"_qs,
                                          u"aneks.pdf"_qs}
                           << u"Po scaleniu"_qs << u"razem.pdf"_qs << QByteArray();
    QTest::newRow("split") << QStringList{u"split"_qs, u"--pages"_qs, u"1-2"_qs, u"umowa.pdf"_qs}
                           << u"Po wyodrębnieniu stron"_qs << u"umowa_strony_1-2.pdf"_qs << QByteArray();
    QTest::newRow("compress") << QStringList{u"compress"_qs, u"umowa.pdf"_qs} << u"Po kompresji"_qs
                              << u"umowa_skompresowany.pdf"_qs << QByteArray();
    // Protect reads its password from standard input.
    QTest::newRow("protect") << QStringList{u"protect"_qs, u"umowa.pdf"_qs} << u"Po zabezpieczeniu hasłem"_qs
                             << u"umowa_zabezpieczony.pdf"_qs << QByteArray("hasło\n");
    QTest::newRow("ocr into a PDF") << QStringList{u"ocr"_qs, u"--pdf"_qs, u"umowa.pdf"_qs}
                                    << u"Po dodaniu warstwy tekstowej"_qs << u"umowa_OCR.pdf"_qs
                                    << QByteArray();
}

// A signed document is refused, one line naming the signer, with nothing written and the file as it
// was; with --remove-signatures the result is written without a signature, and says so.
void TestCli::signedDocumentsNeedTheOption()
{
    // Each row gets its own folder with a freshly signed document, so rows cannot see one
    // another's outputs.
    QFETCH(QStringList, arguments);
    QFETCH(QString, change);
    QFETCH(QString, output);
    QFETCH(QByteArray, input);
    QTemporaryDir folder;
    QVERIFY(TestSupport::makePdf(folder.filePath(u"wyrok.pdf"_qs), u"Wyrok"_qs, 3));
    // The signed copy is written as umowa.pdf; the unsigned source is then deleted so only the
    // signed document and the annex remain.
    QVERIFY(TestSupport::signPdf(folder.filePath(u"wyrok.pdf"_qs), folder.filePath(u"umowa.pdf"_qs)));
    QVERIFY(QFile::remove(folder.filePath(u"wyrok.pdf"_qs)));
    QVERIFY(TestSupport::makePdf(folder.filePath(u"aneks.pdf"_qs), u"Aneks"_qs, 1));
    // Kept to prove the signed input is byte for byte unchanged after both runs.
    const QByteArray signedBytes = TestSupport::readFile(folder.filePath(u"umowa.pdf"_qs));
    const QStringList before = QDir(folder.path()).entryList(QDir::Files);

    // Extra options go right after the command word: {"merge", "-o", ...} with
    // {"--remove-signatures"} becomes merge --remove-signatures -o .... A timeout or abnormal exit
    // returns -1, which fails the comparisons.
    const auto run = [&](const QStringList &extra, QString *errors) {
        QProcess cli;
        cli.setWorkingDirectory(folder.path());
        cli.start(QStringLiteral(TEKSTORIA_CLI), arguments.mid(0, 1) + extra + arguments.mid(1));
        cli.write(input);
        cli.closeWriteChannel();
        // Up to 600,000 ms, ten minutes, for the slowest tool.
        if (!cli.waitForFinished(600000))
            return -1;
        *errors = QString::fromUtf8(cli.readAllStandardError());
        return cli.exitStatus() == QProcess::NormalExit ? cli.exitCode() : -1;
    };

    QString errors;
    // Without the option the signed document is refused as a failed file.
    QCOMPARE(run({}, &errors), 1);
    const QStringList lines = errors.split(u'\n', Qt::SkipEmptyParts);
    // The first line must name the document and signer and end with this tool's phrase.
    QVERIFY2(lines.first().contains(u"Dokument umowa.pdf jest podpisany elektronicznie (Jan Kowalski, "_qs) &&
                 lines.first().endsWith(change + u" podpis nie będzie ważny."),
             qPrintable(errors));
    QVERIFY2(errors.contains(u"--remove-signatures"_qs), qPrintable(errors));
    // Refusal writes nothing: the folder lists the same files as before.
    QCOMPARE(QDir(folder.path()).entryList(QDir::Files), before);
    QCOMPARE(TestSupport::readFile(folder.filePath(u"umowa.pdf"_qs)), signedBytes);

    // The same run with the option succeeds.
    QCOMPARE(run({u"--remove-signatures"_qs}, &errors), 0);
    QVERIFY2(errors.contains(u"Usunięto podpis elektroniczny (Jan Kowalski, "_qs), qPrintable(errors));
    QVERIFY(QFile::exists(folder.filePath(output)));
    // The output's signature count is checked for every row except protect.
    if (!arguments.contains(u"protect"_qs))
        QCOMPARE(TestSupport::pdfsig(folder.filePath(output)).count, 0);
    QCOMPARE(TestSupport::readFile(folder.filePath(u"umowa.pdf"_qs)), signedBytes);
    // The input keeps its signature, still valid.
    QVERIFY(TestSupport::pdfsig(folder.filePath(u"umowa.pdf"_qs)).allValid);
}

void TestCli::namesThatAreNotUtf8_data()
{
    // The arguments after the program, as bytes ("łódź" in ISO-8859-2 for the name), and the output
    // the command must write.
    QTest::addColumn<QList<QByteArray>>("arguments");
    // The output name, as bytes relative to the working folder.
    QTest::addColumn<QByteArray>("output");
    QTest::addColumn<QByteArray>("input");
    // The name stem every row builds on; with its suffixes it forms both the input names and the
    // expected output names.
    const QByteArray n = "\xb3\xf3"
                         "d\xbc";
    // Adds one row; input defaults to empty, so only the protect rows feed standard input.
    const auto row = [](const char *name, const QList<QByteArray> &arguments, const QByteArray &output,
                        const QByteArray &input = {}) {
        QTest::newRow(name) << arguments << output << input;
    };
    row("split", {"split", "--pages", "1-2", n + ".pdf"}, n + "_strony_1-2.pdf");
    // The folder given to --outdir is itself named with the same bytes, and the output lies inside
    // it.
    row("split into a folder so named", {"split", "--pages", "1", "--separate", "--outdir", n, n + ".pdf"},
        n + '/' + n + "_strona_1.pdf");
    row("merge", {"merge", "-o", n + "-razem.pdf", n + ".pdf", "a.pdf"}, n + "-razem.pdf");
    // The compress input is a copy of a corpus PDF under its own name.
    row("compress", {"compress", n + "-zwarty.pdf"}, n + "-zwarty_skompresowany.pdf");
    row("protect", {"protect", n + ".pdf"}, n + "_zabezpieczony.pdf", "tajne\n");
    row("protect as ZIP", {"protect", "--zip", n + ".pdf"}, n + ".zip", "tajne\n");
    row("pdf2word", {"pdf2word", "--text-only", n + ".pdf"}, n + ".docx");
    row("ocr", {"ocr", n + ".png"}, n + ".docx");
    row("searchable PDF", {"ocr", "--pdf", n + ".png"}, n + "_OCR.pdf");
    row("convert", {"convert", n + ".txt"}, n + ".pdf");
}

void TestCli::namesThatAreNotUtf8()
{
    QFETCH(QList<QByteArray>, arguments);
    QFETCH(QByteArray, output);
    QFETCH(QByteArray, input);
    // Only the convert row depends on LibreOffice.
    if (arguments.first() == "convert")
        TEKSTORIA_REQUIRE(!TestSupport::sofficePath().isEmpty(), "LibreOffice (soffice)");
    // Qt cannot name these files: they are made under a name of its own and renamed to the bytes.
    QTemporaryDir work(m_dir.filePath(u"bajty-XXXXXX"_qs));
    const QByteArray folder = QFile::encodeName(work.path());
    const QByteArray name = folder + "/\xb3\xf3"
                                     "d\xbc";
    // Writes the source under the plain name "kopia" through Qt, then renames it with POSIX rename
    // to the raw byte name; each call reuses and consumes that name.
    const auto copy = [&](const QString &from, const QByteArray &to) {
        return TestSupport::writeFile(work.filePath(u"kopia"_qs), TestSupport::readFile(from)) &&
               ::rename(QFile::encodeName(work.filePath(u"kopia"_qs)).constData(), to.constData()) == 0;
    };
    QVERIFY(TestSupport::writeTextPdf(work.filePath(u"tekst.pdf"_qs),
                                      {{u"Zażółć gęślą jaźń"_qs}, {u"Druga"_qs}}));
    // The PDF with text is the input for split, merge, protect and pdf2word rows.
    QVERIFY(copy(work.filePath(u"tekst.pdf"_qs), name + ".pdf"));
    QVERIFY(copy(m_dir.filePath(u"a.pdf"_qs), folder + "/a.pdf"));
    QVERIFY(copy(TestSupport::corpusPath(u"pdf/c02-22.pdf"_qs), name + "-zwarty.pdf"));
    QVERIFY(copy(m_dir.filePath(u"skan.png"_qs), name + ".png"));
    QVERIFY(copy(m_dir.filePath(u"notatka.txt"_qs), name + ".txt"));

    // QProcess hands its arguments over as UTF-8 text; these must reach the program as the bytes
    // they are. So the child QProcess made (its folder and channels set up) starts the program
    // with them itself; were that to fail, QProcess starts it without arguments, which fails.
    QList<QByteArray> bytes{QByteArray(TEKSTORIA_CLI)};
    bytes += arguments;
    std::vector<char *> argv;
    // The pointers point into the byte arrays in `bytes`, which must stay alive until the child
    // has called execv.
    for (QByteArray &argument : bytes)
        argv.push_back(argument.data());
    // execv needs a null pointer to end the argument list.
    argv.push_back(nullptr);
    QProcess cli;
    cli.setWorkingDirectory(work.path());
    // The modifier runs in the child before Qt's own start of the program; a successful execv
    // replaces the child with the program and the raw arguments.
    cli.setChildProcessModifier([&argv] { ::execv(argv[0], argv.data()); });
    // Empty arguments, so the start Qt makes only if execv fails has no files and fails.
    cli.start(QStringLiteral(TEKSTORIA_CLI), {});
    cli.write(input);
    cli.closeWriteChannel();
    QVERIFY(cli.waitForFinished(300000));
    const QString out = QString::fromUtf8(cli.readAllStandardOutput());
    QVERIFY2(cli.exitCode() == 0, qPrintable(out + QString::fromUtf8(cli.readAllStandardError())));
    // stat with the raw byte path, since Qt cannot name the file; the output must exist and be
    // non-empty.
    struct stat status;
    QVERIFY2(::stat(QByteArray(folder + '/' + output).constData(), &status) == 0 && status.st_size > 0,
             qPrintable(out));
    // On screen, the bytes that are not UTF-8 as U+FFFD; never a working folder of ours.
    QVERIFY2(out.contains(u"\uFFFD\uFFFDd\uFFFD"_qs), qPrintable(out));
    QVERIFY2(!out.contains(u"tekstoria-"_qs), qPrintable(out));
}

// Generates main, which creates the application object and runs the slots after initTestCase in
// declaration order.
QTEST_MAIN(TestCli)
#include "tst_cli.moc"
