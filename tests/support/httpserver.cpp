/*
 * Answers HTTP requests on the loopback interface for tests. Each socket's bytes are gathered in a
 * shared buffer until the blank line after the headers and a body of Content-Length bytes have
 * arrived. The request is then parsed, appended to requests, and either answered at once through
 * m_answer or parked in m_waiting while hold is on. setHold(false) answers the parked requests in
 * arrival order, and respond() closes the connection after every answer.
 */
#include "httpserver.h"

#include <QTcpSocket>

#include <memory>

namespace TestSupport {

HttpServer::HttpServer(std::function<HttpAnswer(const HttpRequest &)> answer) : m_answer(std::move(answer))
{
    // No port is given, so the system picks a free one; base() reports it.
    listen(QHostAddress::LocalHost);
    connect(this, &QTcpServer::newConnection, this, [this] {
        while (QTcpSocket *socket = nextPendingConnection()) {
            auto buffer = std::make_shared<QByteArray>();
            connect(socket, &QTcpSocket::readyRead, socket, [this, socket, buffer] {
                *buffer += socket->readAll();
                const qsizetype end = buffer->indexOf("\r\n\r\n");
                if (end < 0)
                    return;
                HttpRequest request;
                const QList<QByteArray> lines = buffer->left(end).split('\n');
                const QList<QByteArray> first = lines.first().trimmed().split(' ');
                request.method = first.value(0);
                request.path = first.value(1);
                request.protocol = first.value(2);
                for (qsizetype i = 1; i < lines.size(); ++i) {
                    const qsizetype colon = lines[i].indexOf(':');
                    if (colon > 0)
                        request.headers.insert(lines[i].left(colon).trimmed().toLower(),
                                               lines[i].mid(colon + 1).trimmed());
                }
                // A missing content-length counts as 0. With the blank line found at offset 100
                // and a length of 10, the request waits until 114 bytes have arrived.
                const qsizetype length = request.headers.value("content-length", "0").toLongLong();
                if (buffer->size() < end + 4 + length)
                    return;
                request.body = buffer->mid(end + 4, length);
                buffer->clear();
                requests.append(request);
                if (m_hold)
                    m_waiting.append({socket, request});
                else
                    respond(socket, request);
            });
        }
    });
}

QString HttpServer::base() const
{
    return u"http://127.0.0.1:"_qs + QString::number(serverPort());
}

void HttpServer::setScript(const QList<HttpAnswer> &script)
{
    auto remaining = std::make_shared<QList<HttpAnswer>>(script);
    // The list sits behind a shared pointer, so every copy of the answer function takes from the
    // same queue.
    m_answer = [remaining](const HttpRequest &) {
        return remaining->isEmpty() ? HttpAnswer{"500 Internal Server Error", {}, {}}
                                    : remaining->takeFirst();
    };
}

void HttpServer::setHold(bool hold)
{
    m_hold = hold;
    if (hold)
        return;
    // The list is emptied before answering, so these answers never see the old entries again.
    const auto waiting = std::exchange(m_waiting, {});
    for (const auto &[socket, request] : waiting)
        respond(socket, request);
}

void HttpServer::respond(QTcpSocket *socket, const HttpRequest &request)
{
    // Without an answer function every request gets a 500.
    const HttpAnswer answer = m_answer ? m_answer(request) : HttpAnswer{"500 Internal Server Error", {}, {}};
    QByteArray response = "HTTP/1.1 " + answer.status + "\r\n";
    for (const auto &[name, value] : answer.headers)
        response += name + ": " + value + "\r\n";
    response += "Content-Length: " + QByteArray::number(answer.body.size()) +
                "\r\nConnection: close\r\n\r\n" + answer.body;
    socket->write(response);
    socket->disconnectFromHost();
}

} // namespace TestSupport
