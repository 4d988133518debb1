/*
 * Tests uniquePath, which takes a full path and is expected to return a path in the same folder
 * that nothing occupies, by putting " (n)" before the last extension and counting from 2. Each
 * data row fills a fresh temporary folder with the listed entries, then compares the returned path
 * and counts the folder's entries again, so the call must only compute a name and never create
 * one. A separate case places a symbolic link to a missing target and expects its name to count as
 * taken.
 */
#include "naming.h"

#include "testsupport.h"

#include <QDir>
#include <QTemporaryDir>
#include <QTest>

class TestNaming : public QObject
{
    Q_OBJECT

private slots:
    void uniquePath_data();
    void uniquePath();
    void danglingLinkCountsAsTaken();
};

void TestNaming::uniquePath_data()
{
    QTest::addColumn<QStringList>("existing"); // names present; a trailing "/" makes a folder
    QTest::addColumn<QString>("proposed");
    QTest::addColumn<QString>("expected");

    QTest::newRow("free name unchanged") << QStringList{} << u"raport.pdf"_qs << u"raport.pdf"_qs;
    QTest::newRow("first collision") << QStringList{u"raport.pdf"_qs} << u"raport.pdf"_qs
                                     << u"raport (2).pdf"_qs;
    QTest::newRow("counts on") << QStringList{u"a.pdf"_qs, u"a (2).pdf"_qs, u"a (3).pdf"_qs} << u"a.pdf"_qs
                               << u"a (4).pdf"_qs;
    // The lowest free counter wins: with "a (3).pdf" present and "a (2).pdf" absent the answer is
    // (2), so the search is not based on the highest number already used.
    QTest::newRow("fills gaps") << QStringList{u"a.pdf"_qs, u"a (3).pdf"_qs} << u"a.pdf"_qs
                                << u"a (2).pdf"_qs;
    // Any kind of entry blocks a name: a folder called "a (2).pdf" pushes the result on to (3).
    QTest::newRow("folder counts as taken")
        << QStringList{u"a.pdf"_qs, u"a (2).pdf/"_qs} << u"a.pdf"_qs << u"a (3).pdf"_qs;
    QTest::newRow("proposed name is a folder")
        << QStringList{u"wyniki/"_qs} << u"wyniki"_qs << u"wyniki (2)"_qs;
    // Only the last dot splits stem from extension, so the counter goes between "umowa.final" and
    // ".pdf".
    QTest::newRow("multi-dot stem") << QStringList{u"umowa.final.pdf"_qs} << u"umowa.final.pdf"_qs
                                    << u"umowa.final (2).pdf"_qs;
    // A " (2)" already in the proposed name stays part of the stem and is not increased.
    QTest::newRow("existing suffix not parsed")
        << QStringList{u"raport (2).pdf"_qs} << u"raport (2).pdf"_qs << u"raport (2) (2).pdf"_qs;
    QTest::newRow("no extension") << QStringList{u"README"_qs} << u"README"_qs << u"README (2)"_qs;
    // A name whose only dot is the leading one counts as having no extension, so the counter goes
    // at the very end.
    QTest::newRow("hidden file has no extension")
        << QStringList{u".tekstoria"_qs} << u".tekstoria"_qs << u".tekstoria (2)"_qs;
    QTest::newRow("Polish letters and blanks")
        << QStringList{u"zażółć gęślą.docx"_qs} << u"zażółć gęślą.docx"_qs << u"zażółć gęślą (2).docx"_qs;
    // Nine names are taken, so the counter must reach two digits.
    QTest::newRow("counter past nine")
        << QStringList{u"s.pdf"_qs,     u"s (2).pdf"_qs, u"s (3).pdf"_qs, u"s (4).pdf"_qs, u"s (5).pdf"_qs,
                       u"s (6).pdf"_qs, u"s (7).pdf"_qs, u"s (8).pdf"_qs, u"s (9).pdf"_qs}
        << u"s.pdf"_qs << u"s (10).pdf"_qs;
}

void TestNaming::uniquePath()
{
    QFETCH(QStringList, existing);
    QFETCH(QString, proposed);
    QFETCH(QString, expected);

    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    for (const QString &name : existing) {
        // The trailing slash only marks a folder in the data, so it is removed before mkdir
        // receives the name.
        if (name.endsWith(u'/'))
            QVERIFY(QDir(dir.path()).mkdir(name.chopped(1)));
        else
            QVERIFY(TestSupport::writeFile(dir.filePath(name), "x"));
    }

    const QString before = dir.filePath(proposed);
    QCOMPARE(::uniquePath(before), dir.filePath(expected));
    // Nothing is created by the call.
    QCOMPARE(QDir(dir.path()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden).size(),
             existing.size());
}

void TestNaming::danglingLinkCountsAsTaken()
{
    QTemporaryDir dir;
    // The link "a.pdf" points at "nowhere", which never exists, so a check that follows links
    // would see a free name here.
    QVERIFY(QFile::link(dir.filePath(u"nowhere"_qs), dir.filePath(u"a.pdf"_qs)));
    QCOMPARE(::uniquePath(dir.filePath(u"a.pdf"_qs)), dir.filePath(u"a (2).pdf"_qs));
}

QTEST_GUILESS_MAIN(TestNaming)
#include "tst_naming.moc"
