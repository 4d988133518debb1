#pragma once

#include <QString>

// The cloud layout analysis (Azure Document Intelligence, model "prebuilt-layout"): where it is
// and the key it needs. Static; thread-safe.
class AzureDocumentService
{
public:
    // The resource's base address, without a trailing slash.
    static QString endpoint();
    static void setEndpoint(const QString &endpoint);
    static QString apiKey();
    static void setApiKey(const QString &key);
    static bool isConfigured();

    // An address the client may send documents to: https with a host and nothing after it (a
    // trailing slash is dropped); plain http only to this machine (127.0.0.1, localhost), for a
    // local service. The normalised address, or empty when it is not acceptable.
    static QString normalizedEndpoint(const QString &text);

    // The stored endpoint ("azure.endpoint") and key (secret store "azure-api-key", else the
    // built-in key, empty in our builds). Blocking (the secret store); before any window.
    static void configureFromStore();

    static inline const QString endpointSettingKey = QStringLiteral("azure.endpoint");
};

// A key built into the application; empty here: only a key the user stores enables the cloud.
namespace EmbeddedConfig {
QString azureKey();
}
