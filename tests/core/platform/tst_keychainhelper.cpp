/*
 * Checks that a value saved under a key loads back unchanged, that saving again replaces it, and
 * that a key never saved or since removed loads as nullopt. Each key is m_prefix plus one of four
 * short names, and cleanupTestCase removes all four.
 */
#include "keychainhelper.h"

#include "testsupport.h"

#include <QTest>

// Against the session's real Secret Service (scripts/test.sh starts gnome-keyring in a private
// D-Bus session). Keys carry a test prefix so a developer's own items are never touched.
class TestKeychainHelper : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanupTestCase();
    void roundTrip_data();
    void roundTrip();
    void saveReplaces();
    void neverSavedAndDelete();

private:
    const QString m_prefix = u"tekstoria-test-"_qs;
};

void TestKeychainHelper::initTestCase()
{
    // The probe save also serves as the availability check: its result is the condition given to
    // TEKSTORIA_REQUIRE, and the probe item is removed again in cleanupTestCase.
    const bool available = KeychainHelper::save(m_prefix + u"probe"_qs, u"x"_qs);
    TEKSTORIA_REQUIRE(available, "a Secret Service (gnome-keyring-daemon in a D-Bus session)");
}

void TestKeychainHelper::cleanupTestCase()
{
    for (const QString &key : {u"probe"_qs, u"value"_qs, u"replace"_qs, u"never"_qs})
        KeychainHelper::remove(m_prefix + key);
}

void TestKeychainHelper::roundTrip_data()
{
    QTest::addColumn<QString>("value");
    QTest::newRow("plain") << u"tajne123"_qs;
    // An empty string must load back as a present, empty value and not as nullopt; roundTrip's
    // has_value() check tells the two apart.
    QTest::newRow("empty string stays a value") << QString(u""_qs);
    QTest::newRow("Polish letters") << u"Zażółć gęślą jaźń ZAŻÓŁĆ"_qs;
    QTest::newRow("blanks and symbols") << u" hasło z odstępami \"'&<>\t"_qs;
}

void TestKeychainHelper::roundTrip()
{
    QFETCH(QString, value);
    // Every row uses the same key, so each row also overwrites the item the previous row saved.
    QVERIFY(KeychainHelper::save(m_prefix + u"value"_qs, value));
    const std::optional<QString> loaded = KeychainHelper::load(m_prefix + u"value"_qs);
    QVERIFY(loaded.has_value());
    QCOMPARE(*loaded, value);
}

void TestKeychainHelper::saveReplaces()
{
    QVERIFY(KeychainHelper::save(m_prefix + u"replace"_qs, u"pierwsze"_qs));
    QVERIFY(KeychainHelper::save(m_prefix + u"replace"_qs, u"drugie"_qs));
    QCOMPARE(KeychainHelper::load(m_prefix + u"replace"_qs), std::optional(u"drugie"_qs));
}

void TestKeychainHelper::neverSavedAndDelete()
{
    QCOMPARE(KeychainHelper::load(m_prefix + u"never"_qs), std::nullopt);
    // Removing a key that does not exist must not fail or disturb the next save.
    KeychainHelper::remove(m_prefix + u"never"_qs); // harmless
    QVERIFY(KeychainHelper::save(m_prefix + u"never"_qs, u"x"_qs));
    KeychainHelper::remove(m_prefix + u"never"_qs);
    QCOMPARE(KeychainHelper::load(m_prefix + u"never"_qs), std::nullopt);
}

QTEST_GUILESS_MAIN(TestKeychainHelper)
#include "tst_keychainhelper.moc"
