/*
 * Backs the settings window: the constructor loads stored settings into fields and calls
 * refresh(), which re-reads what can change while the window is away (orientation, detected
 * soffice, secret-store values). Most setters compare, write through a fresh Settings object and
 * emit changed(). The default password, the endpoint and the cloud key stay only in fields until
 * savePassword() or saveAzure() store them. Two single-shot timers turn the "saved" confirmations
 * off again after confirmationMs, and saveAzure() and resetAllSettings() hand the endpoint and key
 * to the cloud client through applyAzure().
 */
#include "settingsviewmodel.h"

#include "azuredocumentservice.h"
#include "keychainhelper.h"
#include "libreoffice.h"
#include "orientation.h"
#include "panelhelper.h"
#include "settings.h"

namespace {

// Secret-store keys, built once as QStrings from the helper's Latin-1 constants.
const QString passwordKey = QString::fromLatin1(KeychainHelper::defaultPasswordKey);
const QString azureKeyKey = QString::fromLatin1(KeychainHelper::azureKeyKey);

} // namespace

// The default-constructed LibreOffice::Installation is the one used to detect soffice.
SettingsViewModel::SettingsViewModel(QObject *parent) : SettingsViewModel(LibreOffice::Installation(), parent)
{}

SettingsViewModel::SettingsViewModel(LibreOffice::Installation office, QObject *parent)
    : QObject(parent), m_office(std::move(office))
{
    const Settings settings;
    m_defaultOutputDirPath = settings.defaultOutputDir();
    m_preserveFormatting = settings.ocrPreserveFormatting();
    m_customSofficePath = settings.customSofficePath().value_or(QString());
    m_azureEndpoint = settings.azureEndpoint();
    // Both marks are one-shot timers of confirmationMs (2000 ms); each timeout below clears its
    // flag and emits changed(), so the "saved" mark disappears two seconds after a save.
    for (QTimer *timer : {&m_passwordMark, &m_azureMark}) {
        timer->setSingleShot(true);
        timer->setInterval(confirmationMs);
    }
    connect(&m_passwordMark, &QTimer::timeout, this, [this] {
        m_savedPasswordConfirmation = false;
        emit changed();
    });
    connect(&m_azureMark, &QTimer::timeout, this, [this] {
        m_savedAzureConfirmation = false;
        emit changed();
    });
    // The constructor needs refresh() for the values it does not read itself, so the object starts
    // complete.
    refresh();
}

void SettingsViewModel::refresh()
{
    // Another window (the convert tool) may have changed the orientation since.
    m_orientation = int(storedOrientation());
    m_detectedSofficePath = m_office.detectedSoffice().value_or(QString());
    m_defaultPassword = KeychainHelper::load(passwordKey).value_or(QString());
    // Derived from the store, not from the last save: a non-empty password read back means one is
    // kept.
    m_passwordStored = !m_defaultPassword.isEmpty();
    m_azureKey = KeychainHelper::load(azureKeyKey).value_or(QString());
    emit changed();
}

void SettingsViewModel::setDefaultOutputDirPath(const QString &path)
{
    if (path == m_defaultOutputDirPath)
        return;
    m_defaultOutputDirPath = path;
    Settings().setDefaultOutputDir(path);
    emit changed();
}

void SettingsViewModel::setOrientationIndex(int index)
{
    // Only 0 to 2 are taken, the positions of orientationNames(); -1, 3 or the current index
    // change nothing and store nothing.
    if (index < 0 || index > 2 || index == m_orientation)
        return;
    m_orientation = index;
    storeOrientation(PageOrientation(index));
    emit changed();
}

QStringList SettingsViewModel::orientationNames()
{
    // The positions in this list are the indexes setOrientationIndex() accepts and casts to
    // PageOrientation, so the order must stay automatic, portrait, landscape.
    return {orientationRawValue(PageOrientation::automatic), orientationRawValue(PageOrientation::portrait),
            orientationRawValue(PageOrientation::landscape)};
}

void SettingsViewModel::setPreserveFormatting(bool preserve)
{
    if (preserve == m_preserveFormatting)
        return;
    m_preserveFormatting = preserve;
    Settings().setOcrPreserveFormatting(preserve);
    emit changed();
}

void SettingsViewModel::setDefaultPassword(const QString &password)
{
    // Nothing is stored here; the password reaches the secret store only through savePassword().
    if (password == m_defaultPassword)
        return;
    m_defaultPassword = password;
    emit changed();
}

void SettingsViewModel::setCustomSofficePath(const QString &path)
{
    if (path == m_customSofficePath)
        return;
    m_customSofficePath = path;
    Settings().setCustomSofficePath(path);
    emit changed();
}

QString SettingsViewModel::sofficeStatus() const
{
    // A custom path wins: it shows "custom-ok" or "custom-bad" by whether it is an executable
    // file, and only without one does the detected path choose between "auto" and "none".
    if (!m_customSofficePath.isEmpty())
        return LibreOffice::isExecutableFile(m_customSofficePath) ? u"custom-ok"_qs : u"custom-bad"_qs;
    return m_detectedSofficePath.isEmpty() ? u"none"_qs : u"auto"_qs;
}

void SettingsViewModel::setAzureEndpoint(const QString &endpoint)
{
    if (endpoint == m_azureEndpoint)
        return;
    m_azureEndpoint = endpoint;
    emit changed();
}

bool SettingsViewModel::azureEndpointValid() const
{
    // A blank or whitespace-only endpoint counts as valid and means none; any other text must
    // normalize to something non-empty.
    return m_azureEndpoint.trimmed().isEmpty() ||
           !AzureDocumentService::normalizedEndpoint(m_azureEndpoint).isEmpty();
}

void SettingsViewModel::setAzureKey(const QString &key)
{
    if (key == m_azureKey)
        return;
    m_azureKey = key;
    emit changed();
}

bool SettingsViewModel::azureConfigured() const
{
    return AzureDocumentService::isConfigured();
}

void SettingsViewModel::chooseDefaultOutputDir()
{
    const QUrl folder = PanelHelper::chooseDirectory();
    if (!folder.isEmpty())
        setDefaultOutputDirPath(folder.toLocalFile());
}

void SettingsViewModel::savePassword()
{
    // An empty password is not saved; emptying the store goes through clearPassword().
    if (m_defaultPassword.isEmpty())
        return;
    // Said to be kept only once it is read back: a store that is missing or locked takes nothing.
    m_passwordStored = KeychainHelper::save(passwordKey, m_defaultPassword) &&
                       KeychainHelper::load(passwordKey) == m_defaultPassword;
    m_passwordStoreProblem =
        m_passwordStored ? QString()
                         : u"Nie udało się zapisać hasła: systemowy magazyn haseł jest niedostępny lub "
                           u"zablokowany. Hasło nie zostanie zapamiętane."_qs;
    // The confirmation shows only after a successful read-back, and its timer hides it again.
    m_savedPasswordConfirmation = m_passwordStored;
    if (m_passwordStored)
        m_passwordMark.start();
    emit changed();
}

void SettingsViewModel::clearPassword()
{
    m_defaultPassword.clear();
    // The entry is overwritten with an empty string rather than removed; the outcome of the write
    // is not checked.
    KeychainHelper::save(passwordKey, QString());
    m_passwordStored = false;
    m_passwordStoreProblem.clear();
    emit changed();
}

void SettingsViewModel::chooseSoffice()
{
    const QUrl file = PanelHelper::chooseExecutable(
        u"/usr/bin"_qs, u"Wskaż plik soffice w katalogu LibreOffice"_qs, u"Wybierz"_qs);
    if (!file.isEmpty())
        setCustomSofficePath(file.toLocalFile());
}

void SettingsViewModel::saveAzure()
{
    if (!azureEndpointValid())
        return;
    // The normalized endpoint is both stored and put back into the field, so the window shows what
    // was saved.
    const QString endpoint = AzureDocumentService::normalizedEndpoint(m_azureEndpoint);
    Settings().setAzureEndpoint(endpoint);
    m_azureEndpoint = endpoint;
    // An empty key removes the stored one instead of storing an empty string.
    if (m_azureKey.isEmpty())
        KeychainHelper::remove(azureKeyKey);
    else
        KeychainHelper::save(azureKeyKey, m_azureKey);
    applyAzure();
    m_savedAzureConfirmation = true;
    m_azureMark.start();
    emit changed();
}

void SettingsViewModel::applyAzure()
{
    AzureDocumentService::setEndpoint(AzureDocumentService::normalizedEndpoint(m_azureEndpoint));
    // Without a key of its own the cloud client gets the embedded key.
    AzureDocumentService::setApiKey(m_azureKey.isEmpty() ? EmbeddedConfig::azureKey() : m_azureKey);
}

void SettingsViewModel::resetAllSettings()
{
    // The fields go back by hand to the defaults the members start with, matching the stored
    // settings that resetAll() clears.
    m_orientation = 0;
    m_preserveFormatting = true;
    m_defaultOutputDirPath.clear();
    m_customSofficePath.clear();
    m_defaultPassword.clear();
    KeychainHelper::save(passwordKey, QString());
    // The cloud settings added here go too.
    Settings().resetAll();
    KeychainHelper::remove(azureKeyKey);
    m_azureEndpoint.clear();
    m_azureKey.clear();
    // The cloud client then gets the cleared endpoint and the embedded key.
    applyAzure();
    emit changed();
}
