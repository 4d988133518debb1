/*
 * Runs the single instance over a local socket. Under a lock file, startOrForward first tries to
 * forward the launch's arguments to a listening instance and waits for its one-byte
 * acknowledgement. Only when no live process holds the ".running" lock does it remove the socket,
 * keep that lock and listen. The listener buffers each client's bytes, checks the header and
 * decodes one length-prefixed message. It then answers with the acknowledgement and emits the
 * arguments with the activation token split off.
 */
#include "instance.h"

#include <QDeadlineTimer>
#include <QDir>
#include <QFileInfo>
#include <QLocalSocket>
#include <QLockFile>
#include <QStandardPaths>
#include <QtEndian>
#include <QThread>
#include <QTimer>

#include <functional>

#include <unistd.h>

namespace {

constexpr char magic[] = "TKS1";
// Header layout: four magic bytes, then a big-endian 32-bit payload length.
constexpr qsizetype headerSize = 8;
constexpr char ack = 'K';

// Sends the arguments and waits for the running instance's answer, so they are known to have
// arrived before this process exits. Once they are sent, they are not sent again (a slow instance
// would get them twice): the answer is awaited for as long as `keepWaiting` says.
bool forward(const QString &socketPath, const QStringList &arguments, int connectTimeoutMs,
             const std::function<bool()> &keepWaiting)
{
    QLocalSocket socket;
    socket.connectToServer(socketPath);
    if (!socket.waitForConnected(connectTimeoutMs))
        return false;
    socket.write(Instance::encode(arguments));
    socket.waitForBytesWritten(connectTimeoutMs);
    // Loops until the answer byte arrives. Each read time-out is retried, without resending, only
    // while the connection holds and keepWaiting agrees.
    while (socket.bytesAvailable() < 1) {
        if (socket.waitForReadyRead(connectTimeoutMs))
            continue;
        if (socket.state() != QLocalSocket::ConnectedState || !keepWaiting())
            return false;
    }
    char answer = 0;
    return socket.getChar(&answer) && answer == ack;
}

} // namespace

namespace Instance {

QString defaultSocketPath()
{
    QString folder = QStandardPaths::writableLocation(QStandardPaths::RuntimeLocation);
    if (folder.isEmpty()) {
        // The fallback folder is per user id and readable only by its owner, so users' socket
        // paths do not collide.
        folder = QDir::tempPath() + u"/tekstoria-" + QString::number(getuid());
        QDir().mkpath(folder);
        QFile::setPermissions(folder, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    }
    return folder + u"/tekstoria.sock";
}

QByteArray encode(const QStringList &arguments)
{
    // For example, ["/a","/b"] gives the payload "/a", NUL, "/b" of 5 bytes, so the message is 13
    // bytes with 5 in bytes 4 to 7.
    const QByteArray payload = arguments.join(QChar(u'\0')).toUtf8();
    QByteArray message(magic, 4);
    char length[4];
    qToBigEndian<quint32>(static_cast<quint32>(payload.size()), length);
    message.append(length, 4);
    message.append(payload);
    return message;
}

std::optional<QStringList> decode(const QByteArray &message)
{
    if (message.size() < headerSize || !message.startsWith(magic))
        return std::nullopt;
    const quint32 length = qFromBigEndian<quint32>(message.constData() + 4);
    if (length > maxMessageSize || message.size() != headerSize + qsizetype(length))
        return std::nullopt;
    const QByteArray payload = message.mid(headerSize);
    // An empty payload means no arguments, not the single empty string that split would give.
    if (payload.isEmpty())
        return QStringList();
    return QString::fromUtf8(payload).split(QChar(u'\0'));
}

QStringList absoluteArguments(const QStringList &arguments, const QString &workingDirectory)
{
    QStringList result;
    const QDir base(workingDirectory);
    for (const QString &argument : arguments) {
        // Arguments with a URL scheme or a leading slash pass unchanged and empty ones are
        // dropped. For example, "doc.pdf" with /home/u becomes /home/u/doc.pdf.
        if (argument.startsWith(u"tekstoria:") || argument.startsWith(u"file:") || argument.startsWith(u'/'))
            result.append(argument);
        else if (!argument.isEmpty())
            result.append(QDir::cleanPath(base.absoluteFilePath(argument)));
    }
    return result;
}

QString activationToken()
{
    const QString wayland = qEnvironmentVariable("XDG_ACTIVATION_TOKEN");
    // Wayland's token takes precedence over X11's startup id.
    return wayland.isEmpty() ? qEnvironmentVariable("DESKTOP_STARTUP_ID") : wayland;
}

QStringList withToken(const QStringList &arguments, const QString &token)
{
    if (token.isEmpty())
        return arguments;
    return QStringList{tokenPrefix + token} + arguments;
}

std::pair<QString, QStringList> splitToken(const QStringList &received)
{
    if (received.isEmpty() || !received.first().startsWith(tokenPrefix))
        return {QString(), received};
    return {received.first().mid(tokenPrefix.size()), received.mid(1)};
}

} // namespace Instance

InstanceServer::InstanceServer(int clientTimeoutMs, QObject *parent)
    : QObject(parent), m_clientTimeoutMs(clientTimeoutMs)
{
    // UserAccessOption restricts the socket to the current user.
    m_server.setSocketOptions(QLocalServer::UserAccessOption);
    connect(&m_server, &QLocalServer::newConnection, this, &InstanceServer::onNewConnection);
}

InstanceServer::~InstanceServer() = default;

InstanceServer::Start InstanceServer::startOrForward(const QString &socketPath, const QStringList &arguments,
                                                     const QString &token, int forwardTimeoutMs,
                                                     int waitForRunningMs)
{
    // Two launches at the same moment must not both decide to be the first.
    QLockFile lock(socketPath + u".lock");
    lock.setStaleLockTime(0);
    if (!lock.tryLock(forwardTimeoutMs))
        return Start::failed;

    // Held by the running instance for as long as it lives; the system forgets a dead one's.
    auto running = std::make_unique<QLockFile>(socketPath + u".running");
    running->setStaleLockTime(0);
    bool owned = false;
    // Whether a live process (not this one) holds the running instance's lock.
    const auto instanceLives = [&] {
        // Once taken, the running lock stays owned across iterations. LockFailedError means
        // another process holds it; any other error counts as no live instance.
        if (!owned)
            owned = running->tryLock(0);
        return !owned && running->error() == QLockFile::LockFailedError;
    };
    const QStringList message = Instance::withToken(arguments, token);
    const QDeadlineTimer patience(waitForRunningMs);
    while (true) {
        // Forwarding is tried only while the socket file exists. During a slow forward, waiting
        // stops as soon as the holder dies or patience runs out.
        if (QFileInfo::exists(socketPath) && forward(socketPath, message, forwardTimeoutMs, [&] {
                return instanceLives() && !patience.hasExpired();
            }))
            return Start::forwarded;
        if (!instanceLives())
            break;
        // A live instance that has not answered yet: it is starting or busy, not gone.
        if (patience.hasExpired())
            return Start::failed;
        // Polls every 100 ms while a live but silent instance may still come up.
        QThread::msleep(100);
    }
    // Reached when instanceLives is false. If the lock could not be taken for another reason, this
    // launch fails instead of listening.
    if (!owned)
        return Start::failed;
    // Left by an instance that crashed: take its place.
    QLocalServer::removeServer(socketPath);
    if (!m_server.listen(socketPath))
        return Start::failed;
    // The running lock moves into the server and is held for its lifetime; the start-up lock is
    // released when lock leaves scope.
    m_running = std::move(running);
    return Start::primary;
}

void InstanceServer::onNewConnection()
{
    while (QLocalSocket *socket = m_server.nextPendingConnection()) {
        // Each client gets its own buffer, removed on disconnect; the timer aborts a client still
        // connected after m_clientTimeoutMs.
        m_buffers.insert(socket, {});
        connect(socket, &QLocalSocket::readyRead, this, [this, socket] { onReadyRead(socket); });
        connect(socket, &QLocalSocket::disconnected, this, [this, socket] {
            m_buffers.remove(socket);
            socket->deleteLater();
        });
        QTimer::singleShot(m_clientTimeoutMs, socket, [socket] { socket->abort(); });
    }
}

void InstanceServer::onReadyRead(QLocalSocket *socket)
{
    auto it = m_buffers.find(socket);
    if (it == m_buffers.end())
        return;
    QByteArray &buffer = it.value();
    buffer.append(socket->readAll());

    // These checks fail fast. Wrong magic once four bytes are in, a declared length over the
    // limit, or bytes past the declared end all abort the client. A short buffer waits for more.
    if (buffer.size() >= 4 && !buffer.startsWith(magic)) {
        socket->abort();
        return;
    }
    if (buffer.size() < headerSize)
        return;
    const quint32 length = qFromBigEndian<quint32>(buffer.constData() + 4);
    if (length > Instance::maxMessageSize || buffer.size() > headerSize + qsizetype(length)) {
        socket->abort();
        return;
    }
    if (buffer.size() < headerSize + qsizetype(length))
        return;

    const std::optional<QStringList> arguments = Instance::decode(buffer);
    buffer.clear();
    if (!arguments) {
        socket->abort();
        return;
    }
    // The acknowledgement is written before the arguments are emitted, so the sender's forward
    // reports success.
    socket->putChar(ack);
    socket->flush();
    socket->disconnectFromServer();
    const auto [token, rest] = Instance::splitToken(*arguments);
    emit argumentsReceived(rest, token);
}
