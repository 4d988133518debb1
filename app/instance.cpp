#include "instance.h"

#include <QDir>
#include <QFileInfo>
#include <QLocalSocket>
#include <QLockFile>
#include <QStandardPaths>
#include <QtEndian>
#include <QTimer>

#include <unistd.h>

namespace {

constexpr char magic[] = "TKS1";
constexpr qsizetype headerSize = 8;
constexpr char ack = 'K';

bool forward(const QString &socketPath, const QStringList &arguments, int timeoutMs)
{
    QLocalSocket socket;
    socket.connectToServer(socketPath);
    if (!socket.waitForConnected(timeoutMs))
        return false;
    socket.write(Instance::encode(arguments));
    if (!socket.waitForBytesWritten(timeoutMs))
        return false;
    // Wait for the answer so the arguments are known to have arrived before this process exits.
    while (socket.bytesAvailable() < 1) {
        if (!socket.waitForReadyRead(timeoutMs))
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
        folder = QDir::tempPath() + u"/tekstoria-" + QString::number(getuid());
        QDir().mkpath(folder);
        QFile::setPermissions(folder, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    }
    return folder + u"/tekstoria.sock";
}

QByteArray encode(const QStringList &arguments)
{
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
    if (payload.isEmpty())
        return QStringList();
    return QString::fromUtf8(payload).split(QChar(u'\0'));
}

QStringList absoluteArguments(const QStringList &arguments, const QString &workingDirectory)
{
    QStringList result;
    const QDir base(workingDirectory);
    for (const QString &argument : arguments) {
        if (argument.startsWith(u"tekstoria:") || argument.startsWith(u"file:") || argument.startsWith(u'/'))
            result.append(argument);
        else if (!argument.isEmpty())
            result.append(QDir::cleanPath(base.absoluteFilePath(argument)));
    }
    return result;
}

} // namespace Instance

InstanceServer::InstanceServer(int clientTimeoutMs, QObject *parent)
    : QObject(parent), m_clientTimeoutMs(clientTimeoutMs)
{
    m_server.setSocketOptions(QLocalServer::UserAccessOption);
    connect(&m_server, &QLocalServer::newConnection, this, &InstanceServer::onNewConnection);
}

InstanceServer::Start InstanceServer::startOrForward(const QString &socketPath, const QStringList &arguments,
                                                     int forwardTimeoutMs)
{
    // Two launches at the same moment must not both decide to be the first.
    QLockFile lock(socketPath + u".lock");
    lock.setStaleLockTime(0);
    if (!lock.tryLock(forwardTimeoutMs))
        return Start::failed;

    if (QFileInfo::exists(socketPath)) {
        if (forward(socketPath, arguments, forwardTimeoutMs))
            return Start::forwarded;
        // Left by an instance that crashed, or one that does not answer: take its place.
        QLocalServer::removeServer(socketPath);
    }
    return m_server.listen(socketPath) ? Start::primary : Start::failed;
}

void InstanceServer::onNewConnection()
{
    while (QLocalSocket *socket = m_server.nextPendingConnection()) {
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
    socket->putChar(ack);
    socket->flush();
    socket->disconnectFromServer();
    emit argumentsReceived(*arguments);
}
