#include "appdelegate.h"

#include "appstate.h"
#include "sidebaritem.h"

#include <QDir>
#include <QFile>
#include <QSaveFile>
#include <QStringDecoder>
#include <QUrlQuery>

namespace {

constexpr QStringView scheme = u"tekstoria";
// A request file holds a few paths; anything larger is not ours.
constexpr qint64 maxRequestFileSize = 1024 * 1024;

// Only whole absolute paths are taken: a relative one would resolve against whatever folder the
// application happens to run in, and a NUL would cut the path short in every file operation.
std::optional<QUrl> fileUrlFromPath(const QString &path)
{
    if (!path.startsWith(u'/') || path.contains(QChar(u'\0')))
        return std::nullopt;
    return QUrl::fromLocalFile(path);
}

} // namespace

AppDelegate::AppDelegate(QString requestFile, QObject *parent)
    : QObject(parent), m_requestFile(std::move(requestFile))
{}

QString AppDelegate::defaultRequestFile()
{
    return QDir::homePath() + u"/.tekstoria-open";
}

std::optional<OpenRequest> AppDelegate::parseUrl(const QString &text)
{
    if (!text.startsWith(scheme + u':'))
        return std::nullopt;

    OpenRequest request;
    // QUrl lower-cases the host; the action is matched case-sensitively, so take it as written.
    if (text.startsWith(scheme + u"://")) {
        const qsizetype start = scheme.size() + 3;
        qsizetype end = start;
        while (end < text.size() && text[end] != u'/' && text[end] != u'?' && text[end] != u'#')
            ++end;
        const QString host = QUrl::fromPercentEncoding(text.mid(start, end - start).toUtf8());
        if (!host.isEmpty())
            request.action = host;
    }

    const QUrl url(text, QUrl::StrictMode);
    if (!url.isValid())
        return request;

    const QUrlQuery query(url);
    for (const auto &[name, value] : query.queryItems(QUrl::FullyDecoded)) {
        if (name != u"file")
            continue;
        if (const auto file = fileUrlFromPath(value))
            request.files.append(*file);
    }
    return request;
}

QList<QUrl> AppDelegate::fileUrlsFromItems(const QStringList &items)
{
    QList<QUrl> urls;
    for (const QString &item : items) {
        if (item.isEmpty())
            continue;
        if (item.startsWith(u"file://")) {
            const QUrl url(item, QUrl::StrictMode);
            // A host names another machine: such a file cannot be opened by path here.
            const bool local = url.host().isEmpty() || url.host() == u"localhost";
            if (url.isValid() && url.isLocalFile() && local) {
                if (const auto file = fileUrlFromPath(url.toLocalFile()))
                    urls.append(*file);
                continue;
            }
        }
        if (const auto file = fileUrlFromPath(item))
            urls.append(*file);
    }
    return urls;
}

void AppDelegate::handleArguments(const QStringList &arguments)
{
    // Started again without files while the window is there: the user wants to see it.
    if (arguments.isEmpty()) {
        if (m_appState)
            emit activationRequested();
        return;
    }
    QStringList items, urls;
    for (const QString &argument : arguments)
        (argument.startsWith(scheme + u':') ? urls : items).append(argument);
    if (!items.isEmpty())
        handleOpenDocuments(items);
    if (!urls.isEmpty())
        openUrls(urls);
}

void AppDelegate::handleOpenDocuments(const QStringList &items)
{
    const QList<QUrl> urls = fileUrlsFromItems(items);
    if (urls.isEmpty())
        return;
    if (m_appState) {
        m_appState->handleOpenedFiles(urls, std::nullopt);
        emit activationRequested();
        return;
    }
    m_earlyOpenFiles = OpenRequest{std::nullopt, urls};
    writeRequestFile(requestLines(*m_earlyOpenFiles));
}

void AppDelegate::openUrls(const QStringList &urls)
{
    for (const QString &text : urls) {
        const std::optional<OpenRequest> request = parseUrl(text);
        if (!request)
            continue;
        // A URL that names no file changes nothing, neither now nor through the request file.
        if (request->files.isEmpty())
            return;
        if (m_appState) {
            m_appState->handleOpenedFiles(request->files, request->action);
            emit activationRequested();
        } else {
            writeRequestFile(requestLines(*request));
        }
        return;
    }
}

void AppDelegate::applicationDidBecomeActive()
{
    if (!m_appState)
        return;
    const OpenRequest request = readAndDeleteRequestFile();
    if (request.files.isEmpty())
        return;
    m_appState->handleOpenedFiles(request.files, request.action);
    emit activationRequested();
}

void AppDelegate::startupDrain(AppState *state)
{
    m_appState = state;
    if (m_earlyOpenFiles) {
        const OpenRequest early = *std::exchange(m_earlyOpenFiles, std::nullopt);
        if (!early.files.isEmpty()) {
            m_appState->handleOpenedFiles(early.files, early.action);
            // The same paths were written to the request file when they were parked.
            QFile::remove(m_requestFile);
            return;
        }
    }
    const OpenRequest request = readAndDeleteRequestFile();
    if (!request.files.isEmpty())
        m_appState->handleOpenedFiles(request.files, request.action);
}

OpenRequest AppDelegate::readAndDeleteRequestFile()
{
    QFile file(m_requestFile);
    if (file.size() > maxRequestFileSize || !file.open(QIODevice::ReadOnly))
        return {};
    const QByteArray bytes = file.read(maxRequestFileSize + 1);
    file.close();
    if (bytes.size() > maxRequestFileSize)
        return {};

    QStringDecoder decoder(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    const QString text = decoder.decode(bytes);
    if (decoder.hasError())
        return {};

    QStringList lines = text.split(u'\n', Qt::SkipEmptyParts);
    if (lines.isEmpty())
        return {};
    QFile::remove(m_requestFile);

    OpenRequest request;
    if (SidebarItems::fromActionName(lines.first()))
        request.action = lines.takeFirst();
    for (const QString &line : std::as_const(lines)) {
        if (const auto file = fileUrlFromPath(line))
            request.files.append(*file);
    }
    return request;
}

bool AppDelegate::writeRequestFile(const QStringList &lines) const
{
    QSaveFile file(m_requestFile);
    if (!file.open(QIODevice::WriteOnly))
        return false;
    file.write(lines.join(u'\n').toUtf8());
    return file.commit();
}

QStringList AppDelegate::requestLines(const OpenRequest &request)
{
    QStringList lines;
    if (request.action)
        lines.append(*request.action);
    for (const QUrl &url : request.files) {
        const QString path = url.toLocalFile();
        // One path per line: a path with a line feed would come back as two.
        if (!path.contains(u'\n'))
            lines.append(path);
    }
    return lines;
}
