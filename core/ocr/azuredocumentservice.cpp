/*
 * Sends a document to Azure Document Intelligence layout analysis and turns the Markdown it
 * returns into a .docx file. The endpoint and key are process-wide values guarded by one mutex;
 * configureFromStore loads them and every request reads them. analyze checks the input and output
 * folder, submitAnalysis posts the file and gets an operation URL back, and pollForResult queries
 * that URL with growing pauses until a final status. The resulting Markdown goes through
 * MarkdownDocxBuilder. Each request is sent synchronously on the calling thread, and cancellation
 * is checked between steps and during pauses.
 */
#include "azuredocumentservice.h"

#include "filenames.h"
#include "inputfile.h"
#include "keychainhelper.h"
#include "markdowndocxbuilder.h"
#include "naming.h"
#include "ocrservice.h"
#include "settings.h"
#include "writeproblem.h"

#include <QDir>
#include <QEventLoop>
#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonObject>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QUrl>

#include <mutex>
#include <thread>

namespace {

// Guards both configured values; each accessor holds it only while copying one value.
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
    while (trimmed.endsWith(u'/'))
        trimmed.chop(1);
    const QUrl url(trimmed, QUrl::StrictMode);
    if (!url.isValid() || url.host().isEmpty() || !url.path().isEmpty() || url.hasQuery() ||
        url.hasFragment() || !url.userInfo().isEmpty())
        return {};
    const bool local = url.host() == u"127.0.0.1" || url.host() == u"localhost";
    if (url.scheme() != u"https" && !(url.scheme() == u"http" && local))
        return {};
    return url.toString();
}

void AzureDocumentService::configureFromStore()
{
    setEndpoint(normalizedEndpoint(Settings().azureEndpoint()));
    const std::optional<QString> stored =
        KeychainHelper::load(QString::fromLatin1(KeychainHelper::azureKeyKey));
    // A stored but empty key falls back to the embedded one.
    setApiKey(stored && !stored->isEmpty() ? *stored : EmbeddedConfig::azureKey());
}

namespace EmbeddedConfig {

// Each character is the XOR of the bytes at the same index in the two arrays; the loop stops one
// short of the shorter array, so its last byte is never used.
QString azureKey()
{
    // Assembled at run time from two byte sequences, pairwise; both are empty in our builds.
    static constexpr unsigned char first[] = {0};
    static constexpr unsigned char second[] = {0};
    QString key;
    for (size_t i = 0; i + 1 < sizeof first && i + 1 < sizeof second; ++i)
        key += QChar(char16_t(first[i] ^ second[i]));
    return key;
}

} // namespace EmbeddedConfig

// The analysis itself.

namespace {

constexpr int requestTimeoutMs = 60000;

// Returns true when the full pause elapsed and false as soon as cancellation is seen, which
// polling treats as a cancelled run.
bool realSleep(std::chrono::milliseconds duration, const AzureDocumentService::Cancel *cancel)
{
    // Short slices, so a cancellation ends the pause at once.
    const auto end = std::chrono::steady_clock::now() + duration;
    while (std::chrono::steady_clock::now() < end) {
        if (cancel && cancel->load())
            return false;
        // The last slice is shortened to the time left, so the pause does not overrun by up to 20
        // ms.
        std::this_thread::sleep_for(std::min<std::chrono::steady_clock::duration>(
            std::chrono::milliseconds(20), end - std::chrono::steady_clock::now()));
    }
    return !(cancel && cancel->load());
}

bool pause(std::chrono::milliseconds duration, const AzureDocumentService::Cancel *cancel,
           const AzureDocumentService::Sleeper &sleeper)
{
    // A given sleeper replaces the real wait and decides both the delay and the cancellation
    // answer.
    return sleeper ? sleeper(duration, cancel) : realSleep(duration, cancel);
}

// isHttp is true when the reply carried an HTTP status; transportError is filled only when it did
// not.
struct HttpAnswer
{
    bool isHttp = false;
    int status = 0;
    QByteArray body;
    QByteArray operationLocation;
    QString transportError;
};

// One request, waited for on the calling thread.
HttpAnswer send(const QUrl &url, const QByteArray &contentType, const QByteArray *body)
{
    // A manager per request, so each call works on whatever thread makes it without sharing
    // network state.
    QNetworkAccessManager network;
    QNetworkRequest request(url);
    request.setTransferTimeout(requestTimeoutMs);
    // The key is read at send time, so a key changed while polling applies to the next request.
    request.setRawHeader("Ocp-Apim-Subscription-Key", AzureDocumentService::apiKey().toUtf8());
    if (body)
        request.setRawHeader("Content-Type", contentType);
    QNetworkReply *reply = body ? network.post(request, *body) : network.get(request);
    QEventLoop loop;
    QObject::connect(reply, &QNetworkReply::finished, &loop, &QEventLoop::quit);
    // Checking for an already finished reply avoids waiting on a finished signal that has already
    // been emitted.
    if (!reply->isFinished())
        loop.exec();
    HttpAnswer answer;
    const QVariant status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute);
    answer.isHttp = status.isValid();
    answer.status = status.toInt();
    // An HTTP error status such as 404 is not a transport error here; callers see it through
    // status.
    if (!answer.isHttp)
        answer.transportError = reply->errorString();
    answer.body = reply->readAll();
    answer.operationLocation = reply->rawHeader("Operation-Location");
    // The reply is deleted before the manager goes out of scope.
    delete reply;
    return answer;
}

} // namespace

const QStringList &AzureDocumentService::supportedExtensions()
{
    return OCRService::supportedExtensions();
}

// Expects a lower-case extension without the dot; anything unlisted is sent as
// application/octet-stream.
QString AzureDocumentService::mimeType(const QString &extension)
{
    if (extension == u"pdf")
        return u"application/pdf"_qs;
    if (extension == u"jpg" || extension == u"jpeg")
        return u"image/jpeg"_qs;
    if (extension == u"png")
        return u"image/png"_qs;
    if (extension == u"tiff" || extension == u"tif")
        return u"image/tiff"_qs;
    if (extension == u"bmp")
        return u"image/bmp"_qs;
    if (extension == u"heic")
        return u"image/heic"_qs;
    return u"application/octet-stream"_qs;
}

// Expects a 202 with an Operation-Location header, whose value is the URL pollForResult queries.
// `error` must not be null, since every failure writes through it.
std::optional<QString> AzureDocumentService::submitAnalysis(const QByteArray &data,
                                                            const QString &contentType, AzureError *error)
{
    const QUrl url(endpoint() +
                       u"/documentintelligence/documentModels/prebuilt-layout:analyze?api-version=2024-11-30"
                       u"&outputContentFormat=markdown",
                   QUrl::StrictMode);
    // An endpoint normalized to empty leaves a URL without a host, which is caught here.
    if (!url.isValid() || url.host().isEmpty()) {
        *error = {u"Nieprawidłowy endpoint Azure"_qs};
        return std::nullopt;
    }
    const HttpAnswer answer = send(url, contentType.toUtf8(), &data);
    // Transport errors are checked first; they are set only when no HTTP status came back.
    if (!answer.transportError.isEmpty()) {
        *error = {answer.transportError};
        return std::nullopt;
    }
    if (!answer.isHttp) {
        *error = {u"Brak odpowiedzi z serwera"_qs};
        return std::nullopt;
    }
    if (answer.status != 202) {
        *error = {u"Azure API błąd: HTTP " + QString::number(answer.status)};
        return std::nullopt;
    }
    if (answer.operationLocation.isEmpty()) {
        *error = {u"Brak nagłówka Operation-Location"_qs};
        return std::nullopt;
    }
    return QString::fromUtf8(answer.operationLocation);
}

std::optional<QString> AzureDocumentService::pollForResult(const QString &operationURL, int maxAttempts,
                                                           AzureError *error, const Cancel *cancel,
                                                           const Sleeper &sleeper)
{
    // The operation URL comes from the service and is checked before any request; http is accepted
    // here for any host.
    const QUrl url(operationURL, QUrl::StrictMode);
    if (!url.isValid() || url.host().isEmpty() || (url.scheme() != u"https" && url.scheme() != u"http")) {
        *error = {u"Nieprawidłowy URL operacji"_qs};
        return std::nullopt;
    }
    // A non-positive limit fails at once, without a request.
    if (maxAttempts <= 0) {
        *error = {u"Przekroczono czas oczekiwania na wynik"_qs};
        return std::nullopt;
    }
    int attempt = 0;
    std::chrono::milliseconds delay(1000);
    // Each round sends one GET. Success, failure or an unknown status ends the loop, while
    // "running" and "notStarted" pause and retry.
    for (;;) {
        const HttpAnswer answer = send(url, {}, nullptr);
        if (!answer.transportError.isEmpty()) {
            *error = {answer.transportError};
            return std::nullopt;
        }
        if (!answer.isHttp || answer.status != 200) {
            *error = {u"Błąd pobierania wyniku: HTTP " + QString::number(answer.isHttp ? answer.status : 0)};
            return std::nullopt;
        }
        QJsonParseError parseError;
        const QJsonDocument json = QJsonDocument::fromJson(answer.body, &parseError);
        if (parseError.error != QJsonParseError::NoError) {
            *error = {u"Nieprawidłowa odpowiedź API: " + parseError.errorString()};
            return std::nullopt;
        }
        const QJsonObject object = json.object();
        if (!json.isObject() || !object.value(u"status").isString()) {
            *error = {u"Nieprawidłowa odpowiedź API"_qs};
            return std::nullopt;
        }
        const QString status = object.value(u"status").toString();
        if (status == u"succeeded") {
            const QJsonValue content = object.value(u"analyzeResult").toObject().value(u"content");
            // "succeeded" counts as success only when analyzeResult is an object with string
            // content.
            if (!object.value(u"analyzeResult").isObject() || !content.isString()) {
                *error = {u"Brak treści w odpowiedzi"_qs};
                return std::nullopt;
            }
            return content.toString();
        }
        if (status == u"failed") {
            const QJsonValue message = object.value(u"error").toObject().value(u"message");
            *error = {u"Analiza nieudana: " +
                      (message.isString() ? message.toString() : u"nieznany błąd"_qs)};
            return std::nullopt;
        }
        if (status != u"running" && status != u"notStarted") {
            *error = {u"Nieznany status: " + status};
            return std::nullopt;
        }
        if (!pause(delay, cancel, sleeper)) {
            *error = {u"Anulowano"_qs};
            return std::nullopt;
        }
        // The limit is checked after the pause: with maxAttempts 3 there are three requests, with
        // pauses of 1, 2 and 4 s, before the timeout error.
        if (attempt + 1 == maxAttempts) {
            *error = {u"Przekroczono czas oczekiwania na wynik"_qs};
            return std::nullopt;
        }
        ++attempt;
        // The delay doubles up to a cap of 4 s: 1, 2, 4, 4, … seconds.
        delay = std::min(delay * 2, std::chrono::milliseconds(4000));
    }
}

// Checks run before anything is uploaded, in order: extension, existence, InputFile::check,
// configuration, output folder, then reading the file.
AzureDocumentService::Result AzureDocumentService::analyze(const QString &file,
                                                           const std::optional<QString> &outdir,
                                                           const Cancel *cancel, const Sleeper &sleeper)
{
    Result result;
    result.input = file;
    const auto fail = [&](const QString &message) {
        result.error = message;
        return result;
    };
    const QFileInfo info(file);
    const qsizetype dot = info.fileName().lastIndexOf(u'.');
    // The extension comes from the last dot of the file name, lower-cased, so "scan.PDF" gives
    // "pdf"; a name without a dot gives an empty extension, which is rejected.
    const QString extension = dot < 0 ? QString() : info.fileName().mid(dot + 1).toLower();
    if (!supportedExtensions().contains(extension))
        return fail(u"Nieobsługiwany format: ." + extension);
    if (!info.exists())
        return fail(u"Plik nie istnieje"_qs);
    if (const std::optional<InputFile::Problem> problem = InputFile::check(file))
        return fail(InputFile::text(*problem));
    if (!isConfigured())
        return fail(u"Azure API nie skonfigurowane"_qs);
    // Known before the upload and the wait for the service.
    const QString folder = outdir ? *outdir : FileNames::folderOf(file);
    if (const std::optional<QString> problem = WriteProblem::ofFolder(folder))
        return fail(u"Nie udało się utworzyć pliku .docx — " + *problem);
    QFile in(file);
    if (!in.open(QIODevice::ReadOnly))
        return fail(u"Nie udało się wczytać pliku"_qs);
    const QByteArray data = in.readAll();
    // The file is read fully into memory, and a read error after open is caught through error().
    if (in.error() != QFileDevice::NoError)
        return fail(u"Nie udało się wczytać pliku"_qs);

    // Last cancellation check before the upload; later ones happen during the polling pauses.
    if (cancel && *cancel)
        return fail(u"Anulowano"_qs);
    AzureError error;
    const std::optional<QString> operation = submitAnalysis(data, mimeType(extension), &error);
    if (!operation)
        return fail(error.message);
    const std::optional<QString> markdown = pollForResult(*operation, pollAttempts, &error, cancel, sleeper);
    if (!markdown)
        return fail(error.message);
    // markdown is stored before the .docx is built, so a result whose write fails still carries
    // the recognized text.
    result.markdown = markdown;

    // The base name is the input's name without its last extension, passed through fittedName and
    // uniquePath in the target folder.
    const QString output =
        uniquePath(QDir(folder).filePath(fittedName(info.completeBaseName(), u".docx"_qs)));
    const QString body = MarkdownDocxBuilder::buildBodyXML(
        MarkdownDocxBuilder::parse(MarkdownDocxBuilder::preprocessMarkdown(*markdown)));
    // Cleared so the reason attached to a failed write comes from this write alone.
    WriteProblem::clear();
    const std::optional<QString> written = MarkdownDocxBuilder::assembleDOCX(body, output);
    if (!written)
        return fail(WriteProblem::withReason(u"Nie udało się utworzyć pliku .docx"_qs, folder));
    result.output = *written;
    result.success = true;
    return result;
}

// Files are analyzed one after another; after each, progress gets the count done, the total and
// the latest result.
QList<AzureDocumentService::Result> AzureDocumentService::analyzeBatch(const QStringList &files,
                                                                       const std::optional<QString> &outdir,
                                                                       const Progress &progress,
                                                                       const Cancel *cancel)
{
    QList<Result> results;
    // A cancel during a file yields that file's cancelled result, and the check at the top of the
    // next round ends the batch.
    for (const QString &file : files) {
        // A cancelled batch sends nothing more.
        if (cancel && *cancel)
            break;
        results.append(analyze(file, outdir, cancel));
        if (progress)
            progress(int(results.size()), int(files.size()), results.last());
    }
    return results;
}
