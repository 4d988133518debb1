/*
 * Pins down how output names are chosen. uniquePath turns a taken name into the lowest free "stem
 * (n).ext" without creating anything. fittedName cuts a stem so that the suffix and a counter
 * still fit in 255 bytes. FileNames turns raw file-name bytes that are not valid UTF-8 into a
 * QString and back. The last test joins them: a name decoded from raw bytes is found on disk under
 * those bytes, and the counter is added to it.
 */
#include "filenames.h"
#include "naming.h"

#include "testsupport.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>

#include <cstdio>

class TestNaming : public QObject
{
    Q_OBJECT

private slots:
    void uniquePath_data();
    void uniquePath();
    void danglingLinkCountsAsTaken();
    void fittedName_data();
    void fittedName();
    void longNamesStillWrite();
    void bytesComeBack_data();
    void bytesComeBack();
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
    QTest::newRow("fills gaps") << QStringList{u"a.pdf"_qs, u"a (3).pdf"_qs} << u"a.pdf"_qs
                                << u"a (2).pdf"_qs;
    QTest::newRow("folder counts as taken")
        << QStringList{u"a.pdf"_qs, u"a (2).pdf/"_qs} << u"a.pdf"_qs << u"a (3).pdf"_qs;
    // A folder named without an extension takes the counter at its end.
    QTest::newRow("proposed name is a folder")
        << QStringList{u"wyniki/"_qs} << u"wyniki"_qs << u"wyniki (2)"_qs;
    // Only the last dot starts the extension, so the counter goes before ".pdf" and not after
    // "umowa".
    QTest::newRow("multi-dot stem") << QStringList{u"umowa.final.pdf"_qs} << u"umowa.final.pdf"_qs
                                    << u"umowa.final (2).pdf"_qs;
    // A name already ending in " (2)" is a plain stem here: a second counter is added rather than
    // the first one raised to 3.
    QTest::newRow("existing suffix not parsed")
        << QStringList{u"raport (2).pdf"_qs} << u"raport (2).pdf"_qs << u"raport (2) (2).pdf"_qs;
    QTest::newRow("no extension") << QStringList{u"README"_qs} << u"README"_qs << u"README (2)"_qs;
    // A leading dot alone does not start an extension, so the whole name is the stem.
    QTest::newRow("hidden file has no extension")
        << QStringList{u".tekstoria"_qs} << u".tekstoria"_qs << u".tekstoria (2)"_qs;
    QTest::newRow("Polish letters and blanks")
        << QStringList{u"zażółć gęślą.docx"_qs} << u"zażółć gęślą.docx"_qs << u"zażółć gęślą (2).docx"_qs;
    // The search goes past single digits: with 2 to 9 taken, the result is (10).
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
    // A symlink whose target is missing still occupies the name in the folder, so uniquePath must
    // not hand out "a.pdf".
    QVERIFY(QFile::link(dir.filePath(u"nowhere"_qs), dir.filePath(u"a.pdf"_qs)));
    QCOMPARE(::uniquePath(dir.filePath(u"a.pdf"_qs)), dir.filePath(u"a (2).pdf"_qs));
}

void TestNaming::fittedName_data()
{
    QTest::addColumn<QString>("stem");
    QTest::addColumn<QString>("suffix");
    QTest::addColumn<QString>("expected"); // empty: the stem cut to fit

    QTest::newRow("short") << u"umowa"_qs << u"_strona_3.pdf"_qs << u"umowa_strona_3.pdf"_qs;
    // 125 Polish letters: 250 bytes, a legal name whose derived names would not be.
    QTest::newRow("Polish letters") << QString(125, u'ż') << u"_strona_12.pdf"_qs << QString();
    // 70 emoji make 280 UTF-8 bytes (4 each) but 140 UTF-16 units, so a cut must not fall inside a
    // surrogate pair.
    QTest::newRow("characters outside the BMP")
        << QString::fromUcs4(U"\U0001F600").repeated(70) << u"_zabezpieczony.pdf"_qs << QString();
    // 241 ASCII bytes plus ".docx" make 246. The row is held only to the checks below, which an
    // uncut result would also pass, since 246 + 7 = 253 bytes.
    QTest::newRow("ASCII at the limit") << QString(241, u'a') << u".docx"_qs << QString();
}

void TestNaming::fittedName()
{
    QFETCH(QString, stem);
    QFETCH(QString, suffix);
    QFETCH(QString, expected);
    const QString name = ::fittedName(stem, suffix);
    if (!expected.isEmpty()) {
        QCOMPARE(name, expected);
        return;
    }
    // Room for " (9999)" within 255 bytes, the suffix whole, the stem's start, whole characters.
    QVERIFY(name.toUtf8().size() + 7 <= 255);
    QVERIFY(name.endsWith(suffix));
    const QString kept = name.chopped(suffix.size());
    QVERIFY(!kept.isEmpty() && stem.startsWith(kept));
    // A split surrogate pair would not survive the trip through UTF-8, so equality here shows no
    // pair was split. The next check catches a lone high surrogate left at the end of the kept
    // stem.
    QCOMPARE(QString::fromUtf8(name.toUtf8()), name);
    QVERIFY(!kept.back().isHighSurrogate());
}

void TestNaming::longNamesStillWrite()
{
    // The derived name, its free variant and the file itself can all be made.
    QTemporaryDir dir;
    // 125 'ą' make 250 bytes, so the stem plus "_skompresowany.pdf" (18 bytes) would reach 268
    // bytes unless fittedName cuts it. The stem plus ".pdf" alone is 254 bytes, still a legal
    // name.
    const QString stem = QString(125, u'ą');
    QVERIFY(QFile(dir.filePath(stem + u".pdf")).open(QIODevice::WriteOnly));
    // The first pass takes the fitted name. The next two must get its " (2)" and " (3)" variants,
    // and only the room fittedName left lets them be created.
    for (int i = 0; i < 3; ++i) {
        QFile out(::uniquePath(dir.filePath(::fittedName(stem, u"_skompresowany.pdf"_qs))));
        QVERIFY2(out.open(QIODevice::WriteOnly), qPrintable(out.errorString()));
    }
    // The original file plus the three outputs.
    QCOMPARE(QDir(dir.path()).entryList(QDir::Files).size(), 4);
}

void TestNaming::bytesComeBack_data()
{
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<QString>("shown");
    QTest::newRow("UTF-8") << QByteArray("łódź 😀.pdf") << u"łódź 😀.pdf"_qs;
    // These bytes are not valid UTF-8. Each stray byte shows as one U+FFFD, while decode keeps the
    // byte itself, so encode returns the same bytes.
    QTest::newRow("ISO-8859-2") << QByteArray("\xb3\xf3"
                                              "d\xbc.pdf")
                                << u"\uFFFD\uFFFDd\uFFFD.pdf"_qs;
    QTest::newRow("both") << QByteArray("ł\xb3") << u"ł\uFFFD"_qs;
    // An overlong two-byte form is rejected byte by byte: two bytes, two replacement characters.
    QTest::newRow("too long a form") << QByteArray("\xc0\xaf") << u"\uFFFD\uFFFD"_qs;
    // A three-byte sequence cut off after two bytes: each leftover byte shows as its own U+FFFD.
    QTest::newRow("cut short") << QByteArray("a\xe2\x82") << u"a\uFFFD\uFFFD"_qs;
    // A surrogate code point encoded in UTF-8 is invalid, so each of its three bytes shows as
    // U+FFFD.
    QTest::newRow("a surrogate in UTF-8") << QByteArray("\xed\xa0\x80") << u"\uFFFD\uFFFD\uFFFD"_qs;
    QTest::newRow("past U+10FFFF") << QByteArray("\xf4\x90\x80\x80") << u"\uFFFD\uFFFD\uFFFD\uFFFD"_qs;
}

void TestNaming::bytesComeBack()
{
    QFETCH(QByteArray, bytes);
    QFETCH(QString, shown);
    const QString name = FileNames::decode(bytes);
    QCOMPARE(FileNames::encode(name), bytes);
    QCOMPARE(FileNames::shown(name), shown);
    // hasRawBytes must be true exactly when the shown text differs from the decoded name, which
    // here is every row except the valid UTF-8 one.
    QCOMPARE(FileNames::hasRawBytes(name), name != shown);
    // A name written under its bytes is found under them (the next free name is counted from it).
    QTemporaryDir dir;
    const QByteArray path = QFile::encodeName(dir.path()) + '/' + bytes;
    QVERIFY(TestSupport::writeFile(dir.filePath(u"x"_qs), "x"));
    // The rename goes through the raw byte path, so the file's name on disk is exactly `bytes`.
    QVERIFY(::rename(QFile::encodeName(dir.filePath(u"x"_qs)).constData(), path.constData()) == 0);
    // The expected next name is built in bytes: " (2)" goes before the last dot when that dot is
    // not the first byte, and at the end otherwise. For example, "ł\xb3" has no dot, so " (2)" is
    // appended.
    const qsizetype dot = bytes.lastIndexOf('.');
    const QByteArray next =
        dot > 0 ? QByteArray(bytes.left(dot) + " (2)" + bytes.mid(dot)) : QByteArray(bytes + " (2)");
    // uniquePath must see the raw-byte file as taken. The result is encoded back so that bytes,
    // not shown text, are compared.
    QCOMPARE(FileNames::encode(::uniquePath(dir.path() + u'/' + name)),
             QFile::encodeName(dir.path()) + '/' + next);
}

QTEST_GUILESS_MAIN(TestNaming)
#include "tst_naming.moc"
