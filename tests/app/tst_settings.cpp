// The settings window's model with the real secret store, and the default output folder as the
// tools use it.

#include "azuredocumentservice.h"
#include "compressviewmodel.h"
#include "convertviewmodel.h"
#include "keychainhelper.h"
#include "protectviewmodel.h"
#include "settingsviewmodel.h"
#include "splitviewmodel.h"
#include "testsupport.h"

#include <QDir>
#include <QProcess>
#include <QSettings>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

// Test case for the settings window's model. Every test starts from an emptied QSettings, and the
// tests that touch the secret store are gated by TEKSTORIA_REQUIRE on secretStoreWorks.
class TestSettings : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanupTestCase();

    void storedAsEdited();
    void orientationReadWhenShown();
    void resetRemovesExactlyItsKeys();
    void defaultPasswordAndItsMark();
    void passwordStoreThatRefuses();
    void libreOfficeStatus_data();
    void libreOfficeStatus();
    void cloudSettings_data();
    void cloudSettings();
    void cloudSettingsApplyAtOnce();
    void defaultFolderPerFileTool();
    void defaultFolderOneInputTool();
    void defaultFolderFirstFileTool();

private:
    bool secretStoreWorks();
    // Scratch folder that lives for the whole run and is shared by all tests. The folder tests use
    // separate subfolders (per-file, one, first) so they do not see each other's files.
    QTemporaryDir m_dir;
};

// Stops the run early if the temporary folder could not be made, because most tests build their
// paths inside it.
void TestSettings::initTestCase()
{
    QVERIFY(m_dir.isValid());
}

// Runs before each test, so every test reads the settings defaults. The secret store is not
// cleared here; it is cleared only at the end of the run.
void TestSettings::init()
{
    QSettings().clear();
}

// QSettings and the two secrets that the tests write are removed so the run leaves neither behind.
// The probe entry needs no cleanup because secretStoreWorks removes it itself.
void TestSettings::cleanupTestCase()
{
    QSettings().clear();
    KeychainHelper::remove(QString::fromLatin1(KeychainHelper::defaultPasswordKey));
    KeychainHelper::remove(QString::fromLatin1(KeychainHelper::azureKeyKey));
}

// Saves a throwaway entry and reads it back. The store counts as working only if the save succeeds
// and the load returns the same text. The probe is removed in either case so it does not linger in
// the user's store.
bool TestSettings::secretStoreWorks()
{
    const QString probe = u"tekstoria-test-probe"_qs;
    const bool works = KeychainHelper::save(probe, u"x"_qs) && KeychainHelper::load(probe) == u"x"_qs;
    KeychainHelper::remove(probe);
    return works;
}

// Each setter writes straight to QSettings with no separate save step. Index 1 is stored as the
// text "Pionowo", a fresh ConvertViewModel reads it as portrait, and a fresh SettingsViewModel
// reads index 1 back.
void TestSettings::storedAsEdited()
{
    SettingsViewModel model;
    QCOMPARE(model.orientationIndex(), 0);
    QVERIFY(model.preserveFormatting());
    model.setOrientationIndex(1);
    model.setPreserveFormatting(false);
    model.setDefaultOutputDirPath(m_dir.path());
    model.setCustomSofficePath(u"/opt/lo/soffice"_qs);
    QSettings settings;
    QCOMPARE(settings.value(u"convert.orientation"_qs).toString(), u"Pionowo"_qs);
    QCOMPARE(settings.value(u"ocr.preserveFormatting"_qs).toBool(), false);
    QCOMPARE(settings.value(u"settings.defaultOutputDir"_qs).toString(), m_dir.path());
    QCOMPARE(settings.value(u"soffice.customPath"_qs).toString(), u"/opt/lo/soffice"_qs);
    // The convert tool starts with the orientation chosen here.
    QCOMPARE(ConvertViewModel().orientation(), ConvertService::PageOrientation::portrait);
    QCOMPARE(SettingsViewModel().orientationIndex(), 1);
}

void TestSettings::orientationReadWhenShown()
{
    // The window's model is made once; the convert tool changes the orientation meanwhile.
    SettingsViewModel window;
    QCOMPARE(window.orientationIndex(), 0);
    ConvertViewModel convert;
    convert.setOrientation(PageOrientation::landscape);
    // refresh rereads QSettings. Without it the window would keep the index 0 it read when it was
    // constructed.
    window.refresh(); // shown again
    QCOMPARE(window.orientationIndex(), 2);
    // Choosing the old value again is stored, not taken for "no change".
    window.setOrientationIndex(0);
    // Index 0 maps to the stored text "Automatycznie", which the convert tool reads as automatic
    // orientation.
    QCOMPARE(QSettings().value(u"convert.orientation"_qs).toString(), u"Automatycznie"_qs);
    QCOMPARE(ConvertViewModel().orientation(), PageOrientation::automatic);
}

// The reset must remove every key in the list and both secrets, and nothing else.
// updates.lastCheck stands for a foreign key that must survive the reset.
void TestSettings::resetRemovesExactlyItsKeys()
{
    TEKSTORIA_REQUIRE(secretStoreWorks(), "secret store (gnome-keyring)");
    QSettings settings;
    const QStringList ours{u"convert.useCustomOutputDir"_qs,
                           u"convert.outputDir"_qs,
                           u"convert.orientation"_qs,
                           u"settings.defaultOutputDir"_qs,
                           u"ocr.preserveFormatting"_qs,
                           u"soffice.customPath"_qs,
                           u"azure.endpoint"_qs};
    for (const QString &key : ours)
        settings.setValue(key, u"x"_qs);
    // The loop wrote "x" to this key, so a real boolean is written over it; the convert tool would
    // then see the custom folder switched on before the reset.
    settings.setValue(u"convert.useCustomOutputDir"_qs, true);
    settings.setValue(u"updates.lastCheck"_qs, u"kept"_qs);
    KeychainHelper::save(QString::fromLatin1(KeychainHelper::defaultPasswordKey), u"tajne"_qs);
    KeychainHelper::save(QString::fromLatin1(KeychainHelper::azureKeyKey), u"klucz"_qs);
    {
        ProtectViewModel protect;
        QVERIFY(protect.hasDefaultPassword());
    }

    SettingsViewModel model;
    QCOMPARE(model.defaultPassword(), u"tajne"_qs);
    QSignalSpy changed(&model, &SettingsViewModel::changed);
    model.resetAllSettings();
    QVERIFY(!changed.isEmpty());
    settings.sync();
    for (const QString &key : ours)
        QVERIFY2(!settings.contains(key), qPrintable(key));
    QCOMPARE(settings.value(u"updates.lastCheck"_qs).toString(), u"kept"_qs);
    QCOMPARE(KeychainHelper::load(QString::fromLatin1(KeychainHelper::defaultPasswordKey)), u""_qs);
    QVERIFY(!KeychainHelper::load(QString::fromLatin1(KeychainHelper::azureKeyKey)));
    QCOMPARE(model.orientationIndex(), 0);
    QVERIFY(model.preserveFormatting());
    QVERIFY(model.defaultPassword().isEmpty() && model.customSofficePath().isEmpty() &&
            model.defaultOutputDirPath().isEmpty() && model.azureEndpoint().isEmpty());
    // The reset clears the cloud client itself as well, not only the stored endpoint and key.
    QVERIFY(!AzureDocumentService::isConfigured());

    // The tools start with their defaults.
    ConvertViewModel convert;
    QCOMPARE(convert.orientation(), ConvertService::PageOrientation::automatic);
    QVERIFY(!convert.useCustomOutputDir());
    QVERIFY(convert.outputDir().isEmpty());
    QVERIFY(!ProtectViewModel().hasDefaultPassword());
    // The default of true is passed so that a missing key reads as the built-in value.
    QVERIFY(settings.value(u"ocr.preserveFormatting"_qs, true).toBool());
}

// Default password in the secret store, together with the timed "saved" mark that appears after a
// save.
void TestSettings::defaultPasswordAndItsMark()
{
    TEKSTORIA_REQUIRE(secretStoreWorks(), "secret store (gnome-keyring)");
    const QString key = QString::fromLatin1(KeychainHelper::defaultPasswordKey);
    KeychainHelper::save(key, u"stare"_qs);
    SettingsViewModel model;
    QCOMPARE(model.defaultPassword(), u"stare"_qs);

    // "Zapisz" with an empty field does nothing.
    model.setDefaultPassword(QString());
    model.savePassword();
    QVERIFY(!model.savedPasswordConfirmation());
    QCOMPARE(KeychainHelper::load(key), u"stare"_qs);

    // The empty save left the old password in place, so it still counts as stored.
    QVERIFY(model.passwordStored());
    // Non-ASCII text checks that the store returns the password unchanged.
    model.setDefaultPassword(u"zażółć gęślą"_qs);
    // Measures how long the confirmation mark stays visible after the save.
    QElapsedTimer clock;
    clock.start();
    model.savePassword();
    QVERIFY(model.savedPasswordConfirmation());
    QVERIFY(model.passwordStored());
    QCOMPARE(model.passwordStoreProblem(), QString());
    QCOMPARE(KeychainHelper::load(key), u"zażółć gęślą"_qs);
    QVERIFY(ProtectViewModel().hasDefaultPassword());
    // The mark clears by itself within 4000 ms of polling, but it must not clear before 1900 ms
    // have passed since the save.
    QTRY_VERIFY_WITH_TIMEOUT(!model.savedPasswordConfirmation(), 4000);
    QVERIFY2(clock.elapsed() >= 1900, qPrintable(QString::number(clock.elapsed())));

    // Clearing removes the secret itself. A load then gives an empty string, and the protect tool
    // no longer offers a default password.
    model.clearPassword();
    QVERIFY(model.defaultPassword().isEmpty());
    QVERIFY(!model.passwordStored());
    QCOMPARE(KeychainHelper::load(key), u""_qs);
    QVERIFY(!ProtectViewModel().hasDefaultPassword());
    // The window shown again reads the store again.
    KeychainHelper::save(key, u"z innego okna"_qs);
    model.refresh();
    QCOMPARE(model.defaultPassword(), u"z innego okna"_qs);
}

// custom is a suffix after "soffice-" in the scratch folder. soffice-missing is never written.
// fixedPresent decides whether the detected-installation list contains the executable.
void TestSettings::libreOfficeStatus_data()
{
    QTest::addColumn<QString>("custom");
    QTest::addColumn<bool>("fixedPresent");
    QTest::addColumn<QString>("status");
    QTest::newRow("custom program") << u"exec"_qs << false << u"custom-ok"_qs;
    QTest::newRow("custom file that is no program") << u"plain"_qs << true << u"custom-bad"_qs;
    QTest::newRow("custom path to nothing") << u"missing"_qs << true << u"custom-bad"_qs;
    QTest::newRow("found automatically") << QString() << true << u"auto"_qs;
    QTest::newRow("nowhere") << QString() << false << u"none"_qs;
}

void TestSettings::libreOfficeStatus()
{
    QFETCH(QString, custom);
    QFETCH(bool, fixedPresent);
    QFETCH(QString, status);
    const QString exec = m_dir.filePath(u"soffice-exec"_qs);
    const QString plain = m_dir.filePath(u"soffice-plain"_qs);
    // Both files get the same script and only their permissions differ: exec is owner-executable
    // and plain is only readable. The status must therefore depend on the execute permission, not
    // on the content.
    TestSupport::writeFile(exec, "#!/bin/sh\n");
    TestSupport::writeFile(plain, "#!/bin/sh\n");
    QFile::setPermissions(exec, QFile::ReadOwner | QFile::ExeOwner);
    QFile::setPermissions(plain, QFile::ReadOwner);
    // The candidate list always starts with a path that does not exist, so detection has to pass
    // over it to reach exec.
    const LibreOffice::Installation office{fixedPresent ? QStringList{m_dir.filePath(u"nope"_qs), exec}
                                                        : QStringList{m_dir.filePath(u"nope"_qs)}};
    SettingsViewModel model(office);
    if (!custom.isEmpty())
        model.setCustomSofficePath(m_dir.filePath(u"soffice-"_qs + custom));
    // A custom path that is set wins over detection. A bad custom path reports "custom-bad" even
    // when a detected program exists.
    QCOMPARE(model.sofficeStatus(), status);
    // The detected path is reported whatever the custom setting is.
    QCOMPARE(model.detectedSofficePath(), fixedPresent ? exec : QString());
    // The convert service follows the same setting.
    QCOMPARE(ConvertService::isSofficeAvailable(office),
             status != u"none" && status != u"custom-bad" ? true : fixedPresent);
}

void TestSettings::cloudSettings_data()
{
    QTest::addColumn<QString>("typed");
    QTest::addColumn<QString>("stored");
    QTest::newRow("https host") << u"https://tekstoria.cognitiveservices.azure.com"_qs
                                << u"https://tekstoria.cognitiveservices.azure.com"_qs;
    QTest::newRow("trailing slash and blanks")
        << u"  https://a.example.com/ "_qs << u"https://a.example.com"_qs;
    QTest::newRow("local http with a port") << u"http://127.0.0.1:8081"_qs << u"http://127.0.0.1:8081"_qs;
    QTest::newRow("localhost") << u"http://localhost:9000"_qs << u"http://localhost:9000"_qs;
    QTest::newRow("http elsewhere") << u"http://a.example.com"_qs << QString();
    QTest::newRow("with a path") << u"https://a.example.com/formrecognizer"_qs << QString();
    QTest::newRow("with a query") << u"https://a.example.com?x=1"_qs << QString();
    QTest::newRow("with a password") << u"https://u:p@a.example.com"_qs << QString();
    QTest::newRow("not an address") << u"moja usługa"_qs << QString();
    QTest::newRow("file") << u"file:///etc/passwd"_qs << QString();
}

void TestSettings::cloudSettings()
{
    QFETCH(QString, typed);
    QFETCH(QString, stored);
    QCOMPARE(AzureDocumentService::normalizedEndpoint(typed), stored);
    SettingsViewModel model;
    model.setAzureEndpoint(typed);
    // The model uses the same rule: the endpoint is valid exactly when normalization gives a
    // non-empty result.
    QCOMPARE(model.azureEndpointValid(), !stored.isEmpty());
}

void TestSettings::cloudSettingsApplyAtOnce()
{
    TEKSTORIA_REQUIRE(secretStoreWorks(), "secret store (gnome-keyring)");
    // Empties the client first so nothing left from earlier tests counts as configured.
    AzureDocumentService::setEndpoint(QString());
    AzureDocumentService::setApiKey(QString());
    SettingsViewModel model;
    model.setAzureEndpoint(u"http://a.example.com"_qs);
    model.setAzureKey(u"klucz-123"_qs);
    model.saveAzure(); // refused: not https
    QVERIFY(!AzureDocumentService::isConfigured());
    // A refused save writes nothing to QSettings either.
    QVERIFY(!QSettings().contains(u"azure.endpoint"_qs));

    // The trailing slash is stripped before storing, so the client and QSettings both hold the
    // address without it.
    model.setAzureEndpoint(u"https://tekstoria.cognitiveservices.azure.com/"_qs);
    model.saveAzure();
    QVERIFY(model.savedAzureConfirmation());
    QCOMPARE(AzureDocumentService::endpoint(), u"https://tekstoria.cognitiveservices.azure.com"_qs);
    QCOMPARE(AzureDocumentService::apiKey(), u"klucz-123"_qs);
    QVERIFY(model.azureConfigured());
    QCOMPARE(QSettings().value(u"azure.endpoint"_qs).toString(),
             u"https://tekstoria.cognitiveservices.azure.com"_qs);
    // The key goes to the secret store while the endpoint goes to QSettings.
    QCOMPARE(KeychainHelper::load(QString::fromLatin1(KeychainHelper::azureKeyKey)), u"klucz-123"_qs);

    // What the next start reads.
    AzureDocumentService::setEndpoint(QString());
    AzureDocumentService::setApiKey(QString());
    // Rebuilds the client from QSettings and the secret store, as happens at start-up.
    AzureDocumentService::configureFromStore();
    QCOMPARE(AzureDocumentService::endpoint(), u"https://tekstoria.cognitiveservices.azure.com"_qs);
    QCOMPARE(AzureDocumentService::apiKey(), u"klucz-123"_qs);

    // An emptied key leaves the client unconfigured (the built-in key is empty here).
    model.setAzureKey(QString());
    model.saveAzure();
    QVERIFY(!AzureDocumentService::isConfigured());
    QVERIFY(!KeychainHelper::load(QString::fromLatin1(KeychainHelper::azureKeyKey)));
}

// Order of choice for the convert tool's output folder: the tool's own folder, then the default
// folder from settings, then the input's own folder when the default folder no longer exists.
void TestSettings::defaultFolderPerFileTool()
{
    const QString in = m_dir.filePath(u"per-file/in"_qs);
    const QString fallback = m_dir.filePath(u"per-file/domyślny"_qs);
    const QString own = m_dir.filePath(u"per-file/własny"_qs);
    QDir().mkpath(fallback);
    QDir().mkpath(own);
    TestSupport::writeFile(in + u"/notatka.txt", "Zażółć");
    // Without LibreOffice the built-in renderer writes the PDF.
    ConvertService::setCustomSofficePath(m_dir.filePath(u"none"_qs));
    QSettings().setValue(u"settings.defaultOutputDir"_qs, fallback);

    // Adds the file again on each call, converts, and waits up to 120 s for finished. It returns
    // the first output path, or an empty string on timeout so the comparison fails instead of
    // hanging.
    const auto run = [&](ConvertViewModel &model) {
        model.addFiles({QUrl::fromLocalFile(in + u"/notatka.txt")});
        QSignalSpy finished(&model, &ConvertViewModel::finished);
        model.convert();
        return finished.wait(120000) ? model.lastOutputURLs().value(0).toLocalFile() : QString();
    };
    // An empty candidate list, so no LibreOffice is detected.
    ConvertViewModel model(nullptr, LibreOffice::Installation{QStringList()});
    QCOMPARE(run(model), QString(fallback + u"/notatka.pdf"));
    model.setUseCustomOutputDir(true);
    model.setOutputDir(QUrl::fromLocalFile(own));
    QCOMPARE(run(model), QString(own + u"/notatka.pdf"));
    // A default folder that is gone: beside the input again.
    model.setUseCustomOutputDir(false);
    // The setting still names this folder after it is deleted.
    QDir(fallback).removeRecursively();
    QCOMPARE(run(model), QString(in + u"/notatka.pdf"));
}

// The injected split function records the folder it is handed and reports one written file, so
// only the folder choice is tested.
void TestSettings::defaultFolderOneInputTool()
{
    const QString fallback = m_dir.filePath(u"one/domyślny"_qs);
    QDir().mkpath(fallback);
    QDir().mkpath(m_dir.filePath(u"one/in"_qs));
    const QString pdf = m_dir.filePath(u"one/in/dokument.pdf"_qs);
    // A three-page PDF, so the range "1" selects a page that exists.
    QVERIFY(TestSupport::makePdf(pdf, u"S"_qs, 3));
    QSettings().setValue(u"settings.defaultOutputDir"_qs, fallback);
    QString folderUsed;
    SplitViewModel model(
        [&](const QString &, const QList<int> &, bool, const QString &folder, const QString &,
            Signatures::SignedInput) {
            folderUsed = folder;
            return QList<SplitViewModel::Record>{{true, folder + u"/x.pdf", {}}};
        },
        nullptr);
    model.loadFile(QUrl::fromLocalFile(pdf));
    model.selectRange(u"1"_qs);
    model.extract();
    // Polls because the folder is recorded only when the split function runs.
    QTRY_VERIFY(!folderUsed.isEmpty());
    QCOMPARE(folderUsed, fallback);
}

// The compress function runs once per file. Both inputs must get the default folder, and later the
// tool's own folder must take precedence.
void TestSettings::defaultFolderFirstFileTool()
{
    const QString fallback = m_dir.filePath(u"first/domyślny"_qs);
    QDir().mkpath(fallback);
    QSettings().setValue(u"settings.defaultOutputDir"_qs, fallback);
    QStringList folders;
    CompressViewModel model(
        [&](const QString &path, const QString &folder, CompressionLevel, CompressionMethod,
            Signatures::SignedInput) {
            folders.append(folder);
            // Reports each file as written with size 1. The input files under first/in are never
            // created because the function does not read them.
            return CompressViewModel::FileResult::written(path, 1);
        },
        nullptr);
    model.addFiles(
        TestSupport::urls({m_dir.filePath(u"first/in/a.pdf"_qs), m_dir.filePath(u"first/in/b.pdf"_qs)}));
    QSignalSpy finished(&model, &CompressViewModel::finished);
    model.compress();
    QVERIFY(finished.wait(120000));
    QCOMPARE(folders, (QStringList{fallback, fallback}));

    // The tool's own folder comes first.
    model.setProperty("useCustomOutputDir", true);
    model.setProperty("outputDir", QUrl::fromLocalFile(m_dir.path()));
    model.addFiles(TestSupport::urls({m_dir.filePath(u"first/in/c.pdf"_qs)}));
    folders.clear();
    model.compress();
    QVERIFY(finished.wait(120000));
    // Only c.pdf is recorded, so a.pdf and b.pdf are not compressed again in the second run.
    QCOMPARE(folders, QStringList{m_dir.path()});
}

// The parent branch starts this same test binary with only this test. The child gets the marker
// variable, a session bus pointing at a socket path that does not exist, and a fresh config home.
// The child branch does the checks.
void TestSettings::passwordStoreThatRefuses()
{
    // No secret store at all: the session bus leads nowhere. Run in a process of its own, since
    // the store's connection is made once per process.
    if (qEnvironmentVariableIsSet("TEKSTORIA_NO_STORE")) {
        SettingsViewModel model;
        QVERIFY(!model.passwordStored());
        model.setDefaultPassword(u"tajne"_qs);
        model.savePassword();
        QVERIFY(!model.savedPasswordConfirmation());
        QVERIFY(!model.passwordStored());
        // This problem text comes from the failed save.
        QCOMPARE(model.passwordStoreProblem(),
                 u"Nie udało się zapisać hasła: systemowy magazyn haseł jest niedostępny lub zablokowany. "
                 u"Hasło nie zostanie zapamiętane."_qs);
        // Nothing offered as a default where nothing was kept.
        QVERIFY(!ProtectViewModel().hasDefaultPassword());
        // A freshly opened model shows no problem, so the message belongs to the failed save and
        // not to the store's state.
        SettingsViewModel reopened;
        QVERIFY(!reopened.passwordStored());
        QCOMPARE(reopened.passwordStoreProblem(), QString());
        return;
    }
    QProcess child;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(u"TEKSTORIA_NO_STORE"_qs, u"1"_qs);
    environment.insert(u"DBUS_SESSION_BUS_ADDRESS"_qs, u"unix:path=" + m_dir.filePath(u"brak-magistrali"_qs));
    environment.insert(u"XDG_CONFIG_HOME"_qs, m_dir.filePath(u"bez-magazynu"_qs));
    child.setProcessEnvironment(environment);
    // QTest runs only the test function named on the command line.
    child.start(QCoreApplication::applicationFilePath(), {u"passwordStoreThatRefuses"_qs});
    QVERIFY(child.waitForFinished(120000));
    const QByteArray report = child.readAllStandardOutput();
    QVERIFY2(child.exitCode() == 0, report.constData());
    // An exit code of 0 is not enough on its own. Requiring the PASS line rules out a child that
    // skipped the test or ran nothing.
    QVERIFY2(report.contains("PASS   : TestSettings::passwordStoreThatRefuses()"), report.constData());
}

QTEST_MAIN(TestSettings)
#include "tst_settings.moc"
