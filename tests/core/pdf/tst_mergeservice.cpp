/*
 * Tests MergeService, which joins the pages of several PDF files into one output, and the sort
 * helpers it uses to order inputs by name or by date. A fixture folder is built once in
 * initTestCase: generated PDFs, an empty one, an owner-encrypted one, a non-PDF, and one with a
 * damaged cross-reference offset. Each test copies what it needs into its own temporary folder
 * before merging, so an output written over an input never touches the shared fixtures. Page texts
 * and qpdf checks are used to confirm what was written. XDG_DATA_HOME is pointed inside the
 * fixture folder, so every file a merge replaces lands in a trash the tests can inspect.
 */
#include "mergeservice.h"

#include "compressservice.h"
#include "testsupport.h"

#include <QDir>
#include <QFile>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTest>

#include <utime.h>

using TestSupport::corpusPath;

// Test slots run in declaration order, and all of them share the fixture folder that initTestCase
// fills.
class TestMergeService : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void merge_data();
    void merge();
    void realDocumentsKeepPagesAndForms();
    void unwritableOutputReportsPages();
    void replacedFilesGoToTheTrash();
    void sortByName_data();
    void sortByName();
    void sortByDate();
    void sortedMerge();
    void compressionLeavesLaterMergesAlone();

private:
    // Fixtures are read-only sources: tests copy them elsewhere before any merge that could
    // overwrite or trash them.
    QString fixture(const QString &name) const { return m_fixtures.filePath(name); }
    QTemporaryDir m_fixtures;
};

void TestMergeService::initTestCase()
{
    // A trash of its own for the files a merge replaces.
    qputenv("XDG_DATA_HOME", QFile::encodeName(m_fixtures.filePath(u"data"_qs)));
    // The last argument is the page count, and each page's text is the letter and page number,
    // such as A-1 to A-3, which the merge rows compare against.
    QVERIFY(TestSupport::makePdf(fixture(u"A.pdf"_qs), u"A"_qs, 3));
    QVERIFY(TestSupport::makePdf(fixture(u"B.pdf"_qs), u"B"_qs, 2));
    // A valid PDF with no pages, used to check that zero-page inputs add nothing.
    QCOMPARE(TestSupport::run(u"qpdf"_qs, {u"--empty"_qs, fixture(u"pusty.pdf"_qs)}), 0);
    // Only an owner password is set on a copy of A.pdf, so the merge must still open it and take
    // its three pages.
    QCOMPARE(TestSupport::run(u"qpdf"_qs, {u"--encrypt"_qs, QString(), u"wlasciciel"_qs, u"256"_qs, u"--"_qs,
                                           fixture(u"A.pdf"_qs), fixture(u"wlasciciel.pdf"_qs)}),
             0);
    QVERIFY(TestSupport::writeFile(fixture(u"zly.pdf"_qs), "To nie jest PDF.\n"));
    QFile pdf(fixture(u"A.pdf"_qs));
    QVERIFY(pdf.open(QIODevice::ReadOnly));
    // Point the cross-reference offset into nowhere: the table has to be rebuilt.
    QByteArray damaged = pdf.readAll();
    // The last startxref is used because an earlier one may belong to an older revision of the
    // file.
    const qsizetype startxref = damaged.lastIndexOf("startxref");
    QVERIFY(startxref > 0);
    // Everything from the last startxref to the end is replaced, so the offset no longer points at
    // the table and the reader has to rebuild it.
    damaged.replace(startxref, damaged.size() - startxref, "startxref\n17\n%%EOF\n");
    QVERIFY(TestSupport::writeFile(fixture(u"uszkodzony.pdf"_qs), damaged));
    const QString locked = corpusPath(u"pdf/libreoffice-writer-password.pdf"_qs);
    // The password-protected corpus file is optional, and its merge row is added only when the
    // copy exists.
    if (QFile::exists(locked))
        QVERIFY(QFile::copy(locked, fixture(u"haslo.pdf"_qs)));
}

// The rows are run by merge(), with input and output names resolved inside a fresh temporary
// folder for each row.
void TestMergeService::merge_data()
{
    QTest::addColumn<QStringList>("inputs");
    QTest::addColumn<QString>("output"); // relative to the run's folder
    QTest::addColumn<QString>("error");  // empty for success
    QTest::addColumn<qint64>("pageCount");
    QTest::addColumn<QStringList>("pages");

    // Pages must appear input by input, in the given order, so 3 + 2 gives 5 pages.
    QTest::newRow("3 and 2 pages") << QStringList{u"A.pdf"_qs, u"B.pdf"_qs} << u"Scalony.pdf"_qs << QString()
                                   << 5ll
                                   << QStringList{u"A-1"_qs, u"A-2"_qs, u"A-3"_qs, u"B-1"_qs, u"B-2"_qs};
    QTest::newRow("caller's order kept")
        << QStringList{u"B.pdf"_qs, u"A.pdf"_qs} << u"s.pdf"_qs << QString() << 5ll
        << QStringList{u"B-1"_qs, u"B-2"_qs, u"A-1"_qs, u"A-2"_qs, u"A-3"_qs};
    QTest::newRow("zero-page input adds nothing") << QStringList{u"pusty.pdf"_qs, u"B.pdf"_qs} << u"s.pdf"_qs
                                                  << QString() << 2ll << QStringList{u"B-1"_qs, u"B-2"_qs};
    // The same path twice is read twice, so B's two pages appear twice, giving 4.
    QTest::newRow("same input twice") << QStringList{u"B.pdf"_qs, u"B.pdf"_qs} << u"s.pdf"_qs << QString()
                                      << 4ll << QStringList{u"B-1"_qs, u"B-2"_qs, u"B-1"_qs, u"B-2"_qs};
    QTest::newRow("owner password only opens")
        << QStringList{u"wlasciciel.pdf"_qs} << u"s.pdf"_qs << QString() << 3ll
        << QStringList{u"A-1"_qs, u"A-2"_qs, u"A-3"_qs};
    // A folder chosen on the screen and removed since is named, not made again.
    QTest::newRow("output in a missing folder")
        << QStringList{u"B.pdf"_qs} << u"nowy/folder/s.pdf"_qs
        << u"Nie udało się zapisać pliku wynikowego — Folder nie istnieje"_qs << 2ll << QStringList();
    // Writing onto an input must first read that input whole, and the replaced file goes to the
    // trash; the trash itself is checked in replacedFilesGoToTheTrash.
    QTest::newRow("output onto the first input")
        << QStringList{u"A.pdf"_qs, u"B.pdf"_qs} << u"A.pdf"_qs << QString() << 5ll
        << QStringList{u"A-1"_qs, u"A-2"_qs, u"A-3"_qs, u"B-1"_qs, u"B-2"_qs};
    QTest::newRow("output onto the last input")
        << QStringList{u"A.pdf"_qs, u"B.pdf"_qs} << u"B.pdf"_qs << QString() << 5ll
        << QStringList{u"A-1"_qs, u"A-2"_qs, u"A-3"_qs, u"B-1"_qs, u"B-2"_qs};
    QTest::newRow("all inputs empty") << QStringList{u"pusty.pdf"_qs, u"pusty.pdf"_qs} << u"s.pdf"_qs
                                      << u"Brak stron do scalenia"_qs << 0ll << QStringList{};
    QTest::newRow("no inputs") << QStringList{} << u"s.pdf"_qs << u"Brak stron do scalenia"_qs << 0ll
                               << QStringList{};
    // A.pdf is fine and zly.pdf is broken, but only brak.pdf is named, with zero pages, so the run
    // stops at the first bad input in order.
    QTest::newRow("missing file stops the run")
        << QStringList{u"A.pdf"_qs, u"brak.pdf"_qs, u"zly.pdf"_qs} << u"s.pdf"_qs
        << u"Plik nie istnieje: brak.pdf"_qs << 0ll << QStringList{};
    QTest::newRow("not a PDF")
        << QStringList{u"B.pdf"_qs, u"zly.pdf"_qs} << u"s.pdf"_qs
        << u"Nie można otworzyć PDF: zly.pdf — Plik jest uszkodzony lub nie jest plikiem PDF"_qs << 0ll
        << QStringList{};
    // nowy is the folder that merge() creates, so this path exists but is not a regular file.
    QTest::newRow("a folder is no PDF")
        << QStringList{u"nowy"_qs} << u"s.pdf"_qs
        << u"Nie można otworzyć PDF: nowy — To nie jest zwykły plik"_qs << 0ll << QStringList{};
    QTest::newRow("damaged cross-references are rebuilt")
        << QStringList{u"uszkodzony.pdf"_qs} << u"s.pdf"_qs << QString() << 3ll
        << QStringList{u"A-1"_qs, u"A-2"_qs, u"A-3"_qs};
    if (QFile::exists(fixture(u"haslo.pdf"_qs))) {
        QTest::newRow("user password needed")
            << QStringList{u"B.pdf"_qs, u"haslo.pdf"_qs} << u"s.pdf"_qs
            << u"Nie można otworzyć PDF: haslo.pdf — Plik jest chroniony hasłem"_qs << 0ll << QStringList{};
    }
    // The corpus: prefix makes merge() take the file from the shared corpus instead of the
    // fixtures.
    QTest::newRow("empty file") << QStringList{u"corpus:nasty/im_empty.pdf"_qs} << u"s.pdf"_qs
                                << u"Nie można otworzyć PDF: im_empty.pdf — Plik jest pusty"_qs << 0ll
                                << QStringList{};
}

void TestMergeService::merge()
{
    QFETCH(QStringList, inputs);
    QFETCH(QString, output);
    QFETCH(QString, error);
    QFETCH(qint64, pageCount);
    QFETCH(QStringList, pages);

    QTemporaryDir dir;
    // Created for every row, because rows use nowy both as an input that is a folder and as a
    // parent of a missing output folder.
    QVERIFY(QDir().mkpath(dir.filePath(u"nowy"_qs)));
    QStringList paths;
    for (const QString &input : std::as_const(inputs)) {
        if (input.startsWith(u"corpus:")) {
            // Seven is the length of the corpus: prefix.
            const QString path = corpusPath(input.mid(7));
            TEKSTORIA_REQUIRE(QFile::exists(path), "the shared corpus");
            paths.append(path);
            continue;
        }
        const QString path = dir.filePath(input);
        // A fixture is copied only once per run, so a repeated input reuses the first copy. Names
        // with no fixture, such as brak.pdf, stay missing on purpose.
        if (QFile::exists(fixture(input)) && !QFile::exists(path))
            QVERIFY(QFile::copy(fixture(input), path));
        paths.append(path);
    }
    const QString outputPath = dir.filePath(output);
    // This is recorded before the merge so a failed run can be shown to leave the output exactly
    // as present or absent as it was.
    const bool outputExisted = QFile::exists(outputPath);

    const MergeService::Result result = MergeService::merge(paths, outputPath, MergeService::SortOrder::none);
    QCOMPARE(result.error.value_or(QString()), error);
    QCOMPARE(result.success, error.isEmpty());
    QCOMPARE(result.pageCount, pageCount);
    if (!error.isEmpty()) {
        // On any error there is no output path, and no file has been created or removed at the
        // output name.
        QVERIFY(!result.outputPath);
        QCOMPARE(QFile::exists(outputPath), outputExisted);
        return;
    }
    QCOMPARE(result.outputPath, std::optional(outputPath));
    QCOMPARE(TestSupport::pdfPageTexts(outputPath), pages);
    QString report;
    QVERIFY2(TestSupport::qpdfCheck(outputPath, &report), qPrintable(report));
    // Nothing but the output is left beside it.
    const QStringList temporary =
        QDir(QFileInfo(outputPath).absolutePath()).entryList({u".*.part"_qs}, QDir::Files | QDir::Hidden);
    QCOMPARE(temporary, QStringList());
}

void TestMergeService::realDocumentsKeepPagesAndForms()
{
    const QStringList names{u"pdf/GeoTopo-komprimiert.pdf"_qs, u"pdf/kio_sample.pdf"_qs,
                            u"pdf/pdflatex-forms.pdf"_qs, u"pdf/pdf20-utf8-test.pdf"_qs};
    QStringList paths;
    for (const QString &name : names) {
        paths.append(corpusPath(name));
        TEKSTORIA_REQUIRE(QFile::exists(paths.last()), "the shared corpus");
    }
    QTemporaryDir dir;
    const QString output = dir.filePath(u"Scalony.pdf"_qs);
    const MergeService::Result result = MergeService::merge(paths, output, MergeService::SortOrder::none);
    QVERIFY2(result.success, qPrintable(result.error.value_or(QString())));
    // 117 + 12 + 1 + 1 = 131 pages, the same number that pdfinfo must report below.
    QCOMPARE(result.pageCount, 117 + 12 + 1 + 1);

    // pdf20-utf8-test.pdf has a stream that does not inflate; its damage is passed on as it is.
    QString report;
    QVERIFY2(TestSupport::qpdfCheck(output, &report, true), qPrintable(report));
    // The check may print warnings about the inflate damage carried over from the input, but it
    // must report no ERROR.
    QVERIFY2(!report.contains(u"ERROR"_qs), qPrintable(report));
    QByteArray info;
    QCOMPARE(TestSupport::run(u"pdfinfo"_qs, {output}, &info), 0);
    QVERIFY2(info.contains("Pages:           131"), info.constData());

    // Each input's pages, in order: the text of the output's pages equals the inputs' texts.
    QStringList expected;
    for (const QString &path : std::as_const(paths))
        expected += TestSupport::pdfPageTexts(path);
    QCOMPARE(TestSupport::pdfPageTexts(output), expected);

    // The form page keeps its fields, on the page they were on.
    QByteArray form;
    QCOMPARE(TestSupport::run(u"qpdf"_qs, {u"--json"_qs, u"--json-key=acroform"_qs, output}, &form), 0);
    // The form file is third, after 117 + 12 = 129 pages, so its single page becomes page 130 of
    // the output.
    QVERIFY2(form.contains("\"fullname\": \"Name\"") && form.contains("\"pageposfrom1\": 130"),
             form.constData());
}

void TestMergeService::unwritableOutputReportsPages()
{
    QTemporaryDir dir;
    QVERIFY(QFile::copy(fixture(u"B.pdf"_qs), dir.filePath(u"B.pdf"_qs)));
    // A file where the output's folder should be: the write fails.
    QVERIFY(TestSupport::writeFile(dir.filePath(u"wyniki"_qs), "a file"));
    const MergeService::Result result = MergeService::merge(
        {dir.filePath(u"B.pdf"_qs)}, dir.filePath(u"wyniki/wynik.pdf"_qs), MergeService::SortOrder::none);
    QVERIFY(!result.success);
    QCOMPARE(result.error, std::optional(u"Nie udało się zapisać pliku wynikowego — To nie jest folder"_qs));
    // The error still reports the two pages read before the write failed.
    QCOMPARE(result.pageCount, 2);
    // The blocking file is left unchanged, and no .part file remains in the folder.
    QCOMPARE(TestSupport::readFile(dir.filePath(u"wyniki"_qs)), QByteArray("a file"));
    QCOMPARE(QDir(dir.path()).entryList({u".*.part"_qs}, QDir::Files | QDir::Hidden), QStringList());

    // A folder at the output's name is kept: the output takes a free name beside it.
    QVERIFY(QDir().mkdir(dir.filePath(u"wynik.pdf"_qs)));
    const MergeService::Result beside = MergeService::merge(
        {dir.filePath(u"B.pdf"_qs)}, dir.filePath(u"wynik.pdf"_qs), MergeService::SortOrder::none);
    QVERIFY(beside.success);
    // The folder is neither replaced nor trashed: the output takes the first free numbered name, "
    // (2)".
    QCOMPARE(beside.outputPath, std::optional(dir.filePath(u"wynik (2).pdf"_qs)));
    QVERIFY(QFileInfo(dir.filePath(u"wynik.pdf"_qs)).isDir());
}

void TestMergeService::replacedFilesGoToTheTrash()
{
    QTemporaryDir dir;
    const QString a = dir.filePath(u"A.pdf"_qs);
    const QString b = dir.filePath(u"B.pdf"_qs);
    QVERIFY(QFile::copy(fixture(u"A.pdf"_qs), a));
    QVERIFY(QFile::copy(fixture(u"B.pdf"_qs), b));
    const QByteArray oldA = TestSupport::readFile(a);
    const QString trash = m_fixtures.filePath(u"data/Trash"_qs);
    // Emptied first so the checks below see only the files these merges move there.
    QDir(trash).removeRecursively();

    // Onto one of its own inputs: the input is read whole, then goes to the trash.
    MergeService::Result result = MergeService::merge({a, b}, a, MergeService::SortOrder::none);
    QVERIFY2(result.success, qPrintable(result.error.value_or(QString())));
    QCOMPARE(result.outputPath, std::optional(a));
    QCOMPARE(result.notice, u"Poprzedni plik „A.pdf” przeniesiono do kosza"_qs);
    QCOMPARE(TestSupport::pdfPageTexts(a).size(), 5);
    // The trash keeps the original bytes of A.pdf, read before the merge overwrote it, together
    // with a trashinfo record.
    QCOMPARE(TestSupport::readFile(trash + u"/files/A.pdf"), oldA);
    QVERIFY(QFile::exists(trash + u"/info/A.pdf.trashinfo"));

    // Onto an existing output: that one goes to the trash too, under a name of its own there.
    const QString out = dir.filePath(u"Scalony.pdf"_qs);
    QVERIFY(TestSupport::writeFile(out, "the user's own"));
    result = MergeService::merge({b, b}, out, MergeService::SortOrder::none);
    QVERIFY(result.success);
    QCOMPARE(TestSupport::pdfPageTexts(out).size(), 4);
    QCOMPARE(TestSupport::readFile(trash + u"/files/Scalony.pdf"), QByteArray("the user's own"));
    QVERIFY(TestSupport::writeFile(out, "again"));
    QVERIFY(MergeService::merge({b, b}, out, MergeService::SortOrder::none).success);
    // A second file of the same name in the trash gets the suffix .2 instead of replacing the
    // first.
    QCOMPARE(TestSupport::readFile(trash + u"/files/Scalony.pdf.2"), QByteArray("again"));

    // No trash to be had: a free name, and the file there stays as it was.
    QVERIFY(QDir(trash).removeRecursively());
    // A plain file at the trash path means no trash can be made. Replacing B.pdf is then refused,
    // and the output moves to B (2).pdf, leaving B.pdf as it was.
    QVERIFY(TestSupport::writeFile(trash, "not a folder"));
    result = MergeService::merge({b, b}, b, MergeService::SortOrder::none);
    QVERIFY(result.success);
    QCOMPARE(result.outputPath, std::optional(dir.filePath(u"B (2).pdf"_qs)));
    QCOMPARE(result.notice, u"Plik „B.pdf” już istnieje — zapisano jako „B (2).pdf”"_qs);
    QCOMPARE(TestSupport::readFile(b), TestSupport::readFile(fixture(u"B.pdf"_qs)));
    // Removed so that later tests do not find a file where the trash folder should be.
    QFile::remove(trash);
}

void TestMergeService::sortByName_data()
{
    QTest::addColumn<QStringList>("input");
    QTest::addColumn<QStringList>("expected");

    // Natural order compares digit runs by value, so 1 < 2 < 10, and letter case is ignored.
    QTest::newRow("numbers by value, case-insensitive")
        << QStringList{u"/x/a10.pdf"_qs, u"/x/A2.pdf"_qs, u"/x/a1.pdf"_qs}
        << QStringList{u"/x/a1.pdf"_qs, u"/x/A2.pdf"_qs, u"/x/a10.pdf"_qs};
    QTest::newRow("scans") << QStringList{u"/x/skan 10.pdf"_qs, u"/x/skan 2.pdf"_qs, u"/x/skan 1.pdf"_qs}
                           << QStringList{u"/x/skan 1.pdf"_qs, u"/x/skan 2.pdf"_qs, u"/x/skan 10.pdf"_qs};
    // Polish letters sort right after their base letter, so ą comes after a and before b, and ż
    // comes after z.
    QTest::newRow("Polish letters") << QStringList{u"/x/b.pdf"_qs, u"/x/ą.pdf"_qs, u"/x/a.pdf"_qs,
                                                   u"/x/ż.pdf"_qs, u"/x/z.pdf"_qs}
                                    << QStringList{u"/x/a.pdf"_qs, u"/x/ą.pdf"_qs, u"/x/b.pdf"_qs,
                                                   u"/x/z.pdf"_qs, u"/x/ż.pdf"_qs};
    // The sort is stable and looks at the file name only: both raport.pdf paths keep their input
    // order whatever their folders.
    QTest::newRow("only the file name counts, equal names keep their order")
        << QStringList{u"/z/raport.pdf"_qs, u"/a/raport.pdf"_qs, u"/m/aneks.pdf"_qs}
        << QStringList{u"/m/aneks.pdf"_qs, u"/z/raport.pdf"_qs, u"/a/raport.pdf"_qs};
}

void TestMergeService::sortByName()
{
    QFETCH(QStringList, input);
    QFETCH(QStringList, expected);
    MergeService::sortByName(input);
    QCOMPARE(input, expected);
}

void TestMergeService::sortByDate()
{
    QTemporaryDir dir;
    // Writes a file and sets both its access and modification times to the given number of
    // seconds.
    const auto touch = [&](const QString &name, time_t seconds) {
        const QString path = dir.filePath(name);
        TestSupport::writeFile(path, "x");
        const utimbuf times{seconds, seconds};
        ::utime(QFile::encodeName(path).constData(), &times);
        return path;
    };
    const QString newest = touch(u"c.pdf"_qs, 3000000);
    const QString oldest = touch(u"a.pdf"_qs, 1000000);
    const QString tieFirst = touch(u"b1.pdf"_qs, 2000000);
    const QString tieSecond = touch(u"b2.pdf"_qs, 2000000);
    const QString missing = dir.filePath(u"brak.pdf"_qs);

    QStringList paths{newest, tieSecond, oldest, tieFirst, missing};
    MergeService::sortByDate(paths);
    // The missing file sorts first, ahead of the oldest file. The two files with equal times keep
    // their input order, tieSecond then tieFirst, so the sort is stable.
    QCOMPARE(paths, (QStringList{missing, oldest, tieSecond, tieFirst, newest}));
}

void TestMergeService::sortedMerge()
{
    QTemporaryDir dir;
    QVERIFY(QFile::copy(fixture(u"A.pdf"_qs), dir.filePath(u"skan 10.pdf"_qs)));
    QVERIFY(QFile::copy(fixture(u"B.pdf"_qs), dir.filePath(u"skan 2.pdf"_qs)));
    // Sorting by name puts skan 2 (B) before skan 10 (A), so the first page of the output is B-1,
    // even though the caller listed A first.
    const MergeService::Result result =
        MergeService::merge({dir.filePath(u"skan 10.pdf"_qs), dir.filePath(u"skan 2.pdf"_qs)},
                            dir.filePath(u"s.pdf"_qs), MergeService::SortOrder::name);
    QVERIFY(result.success);
    QCOMPARE(TestSupport::pdfPageTexts(dir.filePath(u"s.pdf"_qs)).first(), u"B-1"_qs);

    QCOMPARE(MergeService::sortOrder(u"date"_qs), MergeService::SortOrder::date);
    // Sort order names are matched case-sensitively: Name is not name, and an unknown name gives
    // no order.
    QCOMPARE(MergeService::sortOrder(u"Name"_qs), std::nullopt);
}

// A compression before a merge in the same process (the application runs both) must not change
// the merged bytes: the merge is written as in a process that never compressed.
void TestMergeService::compressionLeavesLaterMergesAlone()
{
    QTemporaryDir dir;
    // Streams stored plainly, which every write compresses at its own level.
    QStringList inputs;
    for (const QString &name : {u"A.pdf"_qs, u"B.pdf"_qs}) {
        inputs.append(dir.filePath(name));
        // Both inputs are rewritten uncompressed into the test folder, which is what the
        // compression step below works on.
        QCOMPARE(TestSupport::run(u"qpdf"_qs, {u"--stream-data=uncompress"_qs, u"--object-streams=disable"_qs,
                                               fixture(name), inputs.last()}),
                 0);
    }
    // The file's /ID comes from the time and the name: it is the one part that may differ.
    const auto withoutId = [](QByteArray bytes) {
        // The /ID array is cut out of the output bytes before comparing, since it is the only part
        // expected to differ between the two runs.
        return QString::fromLatin1(bytes)
            .remove(QRegularExpression(u"/ID ?\\[ ?<[0-9a-f]+> ?<[0-9a-f]+> ?\\]"_qs))
            .toLatin1();
    };
    const auto merged = [&](const QString &name) {
        const QString output = dir.filePath(name);
        const MergeService::Result result =
            MergeService::merge(inputs, output, MergeService::SortOrder::none);
        // A failed merge gives empty bytes, which the checks below reject.
        return result.success ? withoutId(TestSupport::readFile(output)) : QByteArray();
    };

    const QByteArray before = merged(u"przed.pdf"_qs);
    QVERIFY(!before.isEmpty());
    // If the pattern missed an /ID form, the comparison would fail because of the ID alone, so it
    // must strip every /ID.
    QVERIFY(!before.contains("/ID"));
    const CompressService::FileResult compressed =
        CompressService::compressFile(inputs.first(), dir.path(), CompressionLevel::medium);
    QVERIFY(compressed.success);
    const QByteArray after = merged(u"po.pdf"_qs);
    // Sizes are compared first so that a mismatch is reported as two numbers. The full byte
    // comparison then follows as a plain truth check instead of a dump of both files.
    QCOMPARE(after.size(), before.size());
    QVERIFY(after == before);
}

QTEST_MAIN(TestMergeService)
#include "tst_mergeservice.moc"
