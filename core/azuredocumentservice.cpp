/*
 * Keeps the cloud layout service's endpoint and key in file-scope variables behind one mutex, so
 * every static getter and setter may run on any thread. configureFromStore fills both at start:
 * the endpoint from QSettings after normalizedEndpoint vets it (empty when rejected), the key from
 * the keychain or, when that entry is absent or empty, from EmbeddedConfig::azureKey. isConfigured
 * reads both under one lock and needs both non-empty.
 */
#include "azuredocumentservice.h"

#include "keychainhelper.h"

#include <QSettings>
#include <QUrl>

#include <mutex>

namespace {

std::mutex configMutex;
QString configuredEndpoint;
QString configuredKey;

} // namespace

QString AzureDocumentService::endpoint()
{
    const std::lock_guard lock(configMutex);
    return configuredEndpoint;
}

void AzureDocumentService::setEndpoint(const QString &endpoint)
{
    const std::lock_guard lock(configMutex);
    configuredEndpoint = endpoint;
}

QString AzureDocumentService::apiKey()
{
    const std::lock_guard lock(configMutex);
    return configuredKey;
}

void AzureDocumentService::setApiKey(const QString &key)
{
    const std::lock_guard lock(configMutex);
    configuredKey = key;
}

bool AzureDocumentService::isConfigured()
{
    const std::lock_guard lock(configMutex);
    return !configuredEndpoint.isEmpty() && !configuredKey.isEmpty();
}

QString AzureDocumentService::normalizedEndpoint(const QString &text)
{
    QString trimmed = text.trimmed();
    // Every trailing slash goes before parsing, so a host followed by one or more slashes ends
    // with an empty path and passes, while any real path segment is rejected.
    while (trimmed.endsWith(u'/'))
        trimmed.chop(1);
    const QUrl url(trimmed, QUrl::StrictMode);
    if (!url.isValid() || url.host().isEmpty() || !url.path().isEmpty() || url.hasQuery() || url.hasFragment() ||
        !url.userInfo().isEmpty())
        return {};
    // Only these two literal host spellings count as local; any other host over plain http, even
    // one on this machine, gives an empty result.
    const bool local = url.host() == u"127.0.0.1" || url.host() == u"localhost";
    if (url.scheme() != u"https" && !(url.scheme() == u"http" && local))
        return {};
    return url.toString();
}

void AzureDocumentService::configureFromStore()
{
    setEndpoint(normalizedEndpoint(QSettings().value(endpointSettingKey).toString()));
    const std::optional<QString> stored = KeychainHelper::load(QString::fromLatin1(KeychainHelper::azureKeyKey));
    setApiKey(stored && !stored->isEmpty() ? *stored : EmbeddedConfig::azureKey());
}

namespace EmbeddedConfig {

QString azureKey()
{
    // Assembled at run time from two byte sequences, pairwise; both are empty in our builds.
    static constexpr unsigned char first[] = {0};
    static constexpr unsigned char second[] = {0};
    QString key;
    // The last element of each array is never used; each earlier pair of bytes is XORed into one
    // UTF-16 unit, stopping at the shorter array.
    for (size_t i = 0; i + 1 < sizeof first && i + 1 < sizeof second; ++i)
        key += QChar(char16_t(first[i] ^ second[i]));
    return key;
}

} // namespace EmbeddedConfig
