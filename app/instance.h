#pragma once

#include <QHash>
#include <QLocalServer>
#include <QObject>
#include <QStringList>

#include <memory>
#include <optional>

class QLocalSocket;
class QLockFile;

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

// The token the desktop gave this launch to bring a window forward: XDG_ACTIVATION_TOKEN on
// Wayland, DESKTOP_STARTUP_ID on X11; empty without one.
QString activationToken();
// A hand-over carries the token as a first element of this prefix (arguments are absolute
// paths or URLs, so no argument can look like it).
inline constexpr QStringView tokenPrefix = u"activation-token:";
QStringList withToken(const QStringList &arguments, const QString &token);
// Splits a received list into the token (empty without one) and the arguments.
std::pair<QString, QStringList> splitToken(const QStringList &received);

} // namespace Instance

// Listens for hand-overs and emits each complete message. A client that sends garbage is cut
// off; one that stalls is cut off after the time-out.
class InstanceServer : public QObject
{
    Q_OBJECT

public:
    explicit InstanceServer(int clientTimeoutMs = 3000, QObject *parent = nullptr);
    ~InstanceServer() override;

    enum class Start { primary, forwarded, failed };
    // Under a lock file beside the socket: hands `arguments` (and the activation token) to a
    // running instance if one answers. One that does not answer is waited for, up to
    // `waitForRunningMs`, as long as a live process holds the running instance's lock (it may
    // be starting or busy); only without such a process does this one remove the socket, take
    // the lock for its lifetime and listen.
    Start startOrForward(const QString &socketPath, const QStringList &arguments, const QString &token = {},
                         int forwardTimeoutMs = 5000, int waitForRunningMs = 60000);

    bool isListening() const { return m_server.isListening(); }

signals:
    void argumentsReceived(const QStringList &arguments, const QString &activationToken);

private:
    void onNewConnection();
    void onReadyRead(QLocalSocket *socket);

    int m_clientTimeoutMs;
    QLocalServer m_server;
    std::unique_ptr<QLockFile> m_running;
    QHash<QLocalSocket *, QByteArray> m_buffers;
};
