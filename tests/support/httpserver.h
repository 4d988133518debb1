#pragma once

#include <QByteArray>
#include <QHash>
#include <QList>
#include <QTcpServer>
#include <QUrl>

#include <functional>

namespace TestSupport {

// One HTTP request as the server read it.
struct HttpRequest
{
    QByteArray method;
    QByteArray path;
    QByteArray protocol;                   // "HTTP/1.1"
    QHash<QByteArray, QByteArray> headers; // names in lower case
    QByteArray body;
};

// One answer: status line text ("200 OK"), headers, body. Content-Length and Connection: close
// are added.
struct HttpAnswer
{
    QByteArray status = "200 OK";
    QList<std::pair<QByteArray, QByteArray>> headers;
    QByteArray body;
};

// A local HTTP/1.1 server on 127.0.0.1 for the tests of network clients: every complete request
// is recorded and answered by `answer`; while `hold` is set, answers wait until release().
// Runs on the thread that made it (the client under test may wait with its own event loop).
class HttpServer : public QTcpServer
{
public:
    explicit HttpServer(std::function<HttpAnswer(const HttpRequest &)> answer = {});

    // "http://127.0.0.1:PORT"
    QString base() const;
    void setAnswer(std::function<HttpAnswer(const HttpRequest &)> answer) { m_answer = std::move(answer); }
    // Answers from a list, in order; a 500 once it is used up.
    void setScript(const QList<HttpAnswer> &script);
    void setHold(bool hold);

    QList<HttpRequest> requests;
    int waiting() const { return int(m_waiting.size()); }

private:
    void respond(QTcpSocket *socket, const HttpRequest &request);

    std::function<HttpAnswer(const HttpRequest &)> m_answer;
    bool m_hold = false;
    QList<std::pair<QTcpSocket *, HttpRequest>> m_waiting;
};

} // namespace TestSupport
