/*
 * Checks the Polish number forms for files, pages and bytes, and that the merge, split and
 * compress messages use them. The rows pick numbers where the form changes. Only a bare 1 takes
 * the singular. Numbers ending in 2 to 4 take the few-form, except 12 to 14. Every other row,
 * including 0, 21, 101 and 112, takes the many-form.
 */
#include "compressservice.h"
#include "mergeservice.h"
#include "plural.h"
#include "splitservice.h"

#include <QTest>

class TestPlural : public QObject
{
    Q_OBJECT

private slots:
    void forms_data();
    void forms();
    void pageBanners();
};

void TestPlural::forms_data()
{
    QTest::addColumn<qint64>("number");
    QTest::addColumn<QString>("files");
    QTest::addColumn<QString>("pages");
    QTest::addColumn<QString>("pagesAfterVerb");
    QTest::addColumn<QString>("bytes");
    // Each row is named by its number through "%lld", so a failure names the count that broke.
    const auto row = [](qint64 n, const char *files, const char *pages, const char *after,
                        const char *bytes) {
        QTest::addRow("%lld", n) << n << QString::fromUtf8(files) << QString::fromUtf8(pages)
                                 << QString::fromUtf8(after) << QString::fromUtf8(bytes);
    };
    row(0, "0 plików", "0 stron", "0 stron", "0 bajtów");
    // 1 is the only row where pages and pagesAccusative differ: "strona" on its own, "stronę" as a
    // verb's object.
    row(1, "1 plik", "1 strona", "1 stronę", "1 bajt");
    row(2, "2 pliki", "2 strony", "2 strony", "2 bajty");
    row(4, "4 pliki", "4 strony", "4 strony", "4 bajty");
    row(5, "5 plików", "5 stron", "5 stron", "5 bajtów");
    row(12, "12 plików", "12 stron", "12 stron", "12 bajtów");
    // 21 ends in 1 but still takes the many-form.
    row(21, "21 plików", "21 stron", "21 stron", "21 bajtów");
    row(22, "22 pliki", "22 strony", "22 strony", "22 bajty");
    row(25, "25 plików", "25 stron", "25 stron", "25 bajtów");
    row(101, "101 plików", "101 stron", "101 stron", "101 bajtów");
    // 112 ends in 12, so it takes the many-form even though its last digit is 2.
    row(112, "112 plików", "112 stron", "112 stron", "112 bajtów");
    row(122, "122 pliki", "122 strony", "122 strony", "122 bajty");
}

void TestPlural::forms()
{
    QFETCH(qint64, number);
    QFETCH(QString, files);
    QFETCH(QString, pages);
    QFETCH(QString, pagesAfterVerb);
    QFETCH(QString, bytes);
    QCOMPARE(Plural::files(number), files);
    QCOMPARE(Plural::pages(number), pages);
    QCOMPARE(Plural::pagesAccusative(number), pagesAfterVerb);
    QCOMPARE(Plural::bytes(number), bytes);
}

void TestPlural::pageBanners()
{
    // Merge and extraction count pages after their verb.
    QCOMPARE(MergeService::successMessage(1, u"S.pdf"_qs), u"Scalono 1 stronę → S.pdf"_qs);
    QCOMPARE(MergeService::successMessage(2, u"S.pdf"_qs), u"Scalono 2 strony → S.pdf"_qs);
    QCOMPARE(MergeService::successMessage(5, u"S.pdf"_qs), u"Scalono 5 stron → S.pdf"_qs);
    // isError starts true, so the later QVERIFY(!isError) shows that resultText set it to false.
    bool isError = true;
    // With one record, the banner gives only the record's file name without "/d/", and counts
    // pages by the number passed rather than by the records.
    const QList<SplitService::Record> one{{true, u"/d/a_strona_1.pdf"_qs, {}}};
    QCOMPARE(SplitService::resultText(one, false, 1, &isError), u"Wyodrębniono 1 stronę → a_strona_1.pdf"_qs);
    QCOMPARE(SplitService::resultText(one, false, 2, &isError), u"Wyodrębniono 2 strony → a_strona_1.pdf"_qs);
    QCOMPARE(SplitService::resultText(one, false, 5, &isError), u"Wyodrębniono 5 stron → a_strona_1.pdf"_qs);
    const QList<SplitService::Record> two{{true, u"/d/1.pdf"_qs, {}}, {true, u"/d/2.pdf"_qs, {}}};
    // With two records and the second argument true, no file is named; only the page count
    // appears.
    QCOMPARE(SplitService::resultText(two, true, 2, &isError), u"Wyodrębniono 2 strony jako osobne pliki"_qs);
    QVERIFY(!isError);
    // formatSize's results here read exactly like the Plural::bytes rows for 0 and 2.
    QCOMPARE(CompressService::formatSize(0), u"0 bajtów"_qs);
    QCOMPARE(CompressService::formatSize(2), u"2 bajty"_qs);
}

QTEST_GUILESS_MAIN(TestPlural)
#include "tst_plural.moc"
