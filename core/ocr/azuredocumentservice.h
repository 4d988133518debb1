#pragma once

#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringList>

#include <atomic>
#include <chrono>
#include <functional>
#include <optional>

// An error of the cloud client, with its Polish message.
struct AzureError
{
    QString message;
};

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

    struct Result
    {
        QString input;
        std::optional<QString> markdown;
        std::optional<QString> output;
        bool success = false;
        std::optional<QString> error;
    };
    using Progress = std::function<void(int done, int total, const Result &result)>;
    // Set to end an analysis: a waiting poll ends at once with "Anulowano".
    using Cancel = std::atomic<bool>;

    static const QStringList &supportedExtensions();
    static constexpr int pollAttempts = 30;

    // The pause between polls: waits `duration` unless cancelled; false when cancelled. Empty:
    // the real clock (tests give a clock of their own).
    using Sleeper = std::function<bool(std::chrono::milliseconds duration, const Cancel *cancel)>;

    // Sends one file to the service, waits for its Markdown and writes it as a Word document
    // (free name in `outdir`, else beside the input). Blocking; any thread.
    static Result analyze(const QString &file, const std::optional<QString> &outdir,
                          const Cancel *cancel = nullptr, const Sleeper &sleeper = {});
    // One file after another, never two at once; once cancelled, no further file is sent and the
    // results end with the last file that was.
    static QList<Result> analyzeBatch(const QStringList &files, const std::optional<QString> &outdir,
                                      const Progress &progress = {}, const Cancel *cancel = nullptr);

    static QString mimeType(const QString &extension);
    // The operation's address, or nothing with the reason in `error`.
    static std::optional<QString> submitAnalysis(const QByteArray &data, const QString &contentType,
                                                 AzureError *error);
    // The Markdown, or nothing with the reason in `error`. Pauses of 1, 2, 4, 4, ... seconds
    // after each "running" answer.
    static std::optional<QString> pollForResult(const QString &operationURL, int maxAttempts,
                                                AzureError *error, const Cancel *cancel = nullptr,
                                                const Sleeper &sleeper = {});
};

// A key built into the application; empty here: only a key the user stores enables the cloud.
namespace EmbeddedConfig {
QString azureKey();
}
