#pragma once

#include <QHash>
#include <QLocalServer>
#include <QObject>
#include <QStringList>

#include <optional>

class QLocalSocket;

// One running instance per user: a later launch hands its arguments over a local socket to the
// running one and exits. Main thread only.
namespace Instance {

// The per-user socket: in $XDG_RUNTIME_DIR, else in a private folder under the temporary folder.
QString defaultSocketPath();

// Wire format of one hand-over: "TKS1", a 32-bit big-endian length, the UTF-8 arguments joined
// by NUL. decode() gives nothing for anything malformed or over maxMessageSize.
inline constexpr qint64 maxMessageSize = 1024 * 1024;
QByteArray encode(const QStringList &arguments);
std::optional<QStringList> decode(const QByteArray &message);

// Makes relative paths absolute against `workingDirectory`; URLs stay as they are.
QStringList absoluteArguments(const QStringList &arguments, const QString &workingDirectory);

} // namespace Instance

// Listens for hand-overs and emits each complete message. A client that sends garbage is cut
// off; one that stalls is cut off after the time-out.
class InstanceServer : public QObject
{
    Q_OBJECT

public:
    explicit InstanceServer(int clientTimeoutMs = 3000, QObject *parent = nullptr);

    enum class Start { primary, forwarded, failed };
    // Under a lock file beside the socket: hands `arguments` to a running instance if one
    // answers, else removes a stale socket and starts listening.
    Start startOrForward(const QString &socketPath, const QStringList &arguments,
                         int forwardTimeoutMs = 5000);

    bool isListening() const { return m_server.isListening(); }

signals:
    void argumentsReceived(const QStringList &arguments);

private:
    void onNewConnection();
    void onReadyRead(QLocalSocket *socket);

    int m_clientTimeoutMs;
    QLocalServer m_server;
    QHash<QLocalSocket *, QByteArray> m_buffers;
};
