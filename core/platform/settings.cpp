/*
 * Binds each preference to one fixed key and a default, read and written through the single
 * QSettings member. For the optional values, a missing key is distinct from a stored empty string:
 * reading one gives nothing, and writing nothing removes the key. The endpoint setter removes its
 * key when given an empty string. resetAll removes the keys the settings window manages and leaves
 * the update-check date alone.
 */
#include "settings.h"

namespace {

const QString defaultOutputDirKey = u"settings.defaultOutputDir"_qs;
const QString orientationKey = u"convert.orientation"_qs;
const QString useCustomOutputDirKey = u"convert.useCustomOutputDir"_qs;
const QString convertOutputDirKey = u"convert.outputDir"_qs;
const QString preserveFormattingKey = u"ocr.preserveFormatting"_qs;
const QString searchablePdfKey = u"ocr.searchablePdf"_qs;
const QString sofficeKey = u"soffice.customPath"_qs;
const QString azureEndpointKey = u"azure.endpoint"_qs;
const QString lastUpdateCheckKey = u"updates.lastCheck"_qs;

} // namespace

QString Settings::defaultOutputDir() const
{
    return m_store.value(defaultOutputDirKey).toString();
}

void Settings::setDefaultOutputDir(const QString &path)
{
    m_store.setValue(defaultOutputDirKey, path);
}

QString Settings::convertOrientation() const
{
    return m_store.value(orientationKey).toString();
}

void Settings::setConvertOrientation(const QString &rawValue)
{
    m_store.setValue(orientationKey, rawValue);
}

bool Settings::convertUseCustomOutputDir() const
{
    // An absent key reads as false.
    return m_store.value(useCustomOutputDirKey, false).toBool();
}

void Settings::setConvertUseCustomOutputDir(bool use)
{
    m_store.setValue(useCustomOutputDirKey, use);
}

std::optional<QString> Settings::convertOutputDir() const
{
    // contains tells a never-stored folder apart from a stored empty string.
    if (!m_store.contains(convertOutputDirKey))
        return std::nullopt;
    return m_store.value(convertOutputDirKey).toString();
}

void Settings::setConvertOutputDir(const std::optional<QString> &path)
{
    if (path)
        m_store.setValue(convertOutputDirKey, *path);
    else
        m_store.remove(convertOutputDirKey);
}

bool Settings::ocrPreserveFormatting() const
{
    // Formatting is kept by default; the searchable PDF below is off by default.
    return m_store.value(preserveFormattingKey, true).toBool();
}

void Settings::setOcrPreserveFormatting(bool preserve)
{
    m_store.setValue(preserveFormattingKey, preserve);
}

bool Settings::ocrSearchablePdf() const
{
    return m_store.value(searchablePdfKey, false).toBool();
}

void Settings::setOcrSearchablePdf(bool pdf)
{
    m_store.setValue(searchablePdfKey, pdf);
}

std::optional<QString> Settings::customSofficePath() const
{
    const QVariant value = m_store.value(sofficeKey);
    // An invalid variant means the key was never stored, while a stored empty string comes back as
    // a present empty value.
    if (!value.isValid())
        return std::nullopt;
    return value.toString();
}

void Settings::setCustomSofficePath(const std::optional<QString> &path)
{
    if (path)
        m_store.setValue(sofficeKey, *path);
    else
        m_store.remove(sofficeKey);
}

QString Settings::azureEndpoint() const
{
    return m_store.value(azureEndpointKey).toString();
}

void Settings::setAzureEndpoint(const QString &endpoint)
{
    // An empty endpoint removes the key, so reads give an empty string either way.
    if (endpoint.isEmpty())
        m_store.remove(azureEndpointKey);
    else
        m_store.setValue(azureEndpointKey, endpoint);
}

QDateTime Settings::lastUpdateCheck() const
{
    // An absent key gives an invalid QDateTime.
    return m_store.value(lastUpdateCheckKey).toDateTime();
}

void Settings::setLastUpdateCheck(const QDateTime &when)
{
    m_store.setValue(lastUpdateCheckKey, when);
}

void Settings::resetAll()
{
    // lastUpdateCheckKey is left out on purpose. A new key that the settings window manages must
    // be added to this list, or reset leaves it in place.
    for (const QString &key :
         {useCustomOutputDirKey, convertOutputDirKey, orientationKey, defaultOutputDirKey,
          preserveFormattingKey, searchablePdfKey, sofficeKey, azureEndpointKey})
        m_store.remove(key);
}
