#pragma once

#include <QByteArray>
#include <QHash>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QTcpServer>
#include <QUrl>

#include <functional>

class QTcpSocket;

// A tiny HTTP/1.1 server on 127.0.0.1 for download tests: each path answers a fixed response, which can lie
// about its length, stop half-way or stall. One request per connection.
class LocalHttpServer : public QObject {
    Q_OBJECT
public:
    struct Response {
        int status = 200;
        QByteArray body;
        // Content-Length sent: -1 the body's size, -2 none (the end of the body is the closed connection).
        qint64 declaredLength = -1;
        // Bytes of the body sent before closing; -1 all.
        qint64 sendBytes = -1;
        // Keep the connection open, silent, after what was sent.
        bool stall = false;
        // Answer only after this many milliseconds.
        int delayMs = 0;
        QByteArray contentType = QByteArray();
        // Further header lines, each ending in \r\n.
        QByteArray extraHeaders = QByteArray();
    };
    // A request as received: the target (path and query, as sent) and the headers (lower-case names).
    struct Request {
        QString target;
        QHash<QByteArray, QByteArray> headers;
    };

    explicit LocalHttpServer(QObject *parent = nullptr);
    ~LocalHttpServer() override;

    bool listen();
    QUrl url(const QString &path) const;
    void setResponse(const QString &path, const Response &response);
    // Answers every request the fixed responses do not name (404 without one).
    void setHandler(std::function<Response(const Request &)> handler) { m_handler = std::move(handler); }
    // Closes the listening socket: later connections are refused.
    void close() { m_server.close(); }

    // The paths requested so far, in order.
    QStringList requests;
    // The requests with their headers, in order.
    QList<Request> received;

private:
    void serve(QTcpSocket *socket);

    QTcpServer m_server;
    QHash<QString, Response> m_responses;
    std::function<Response(const Request &)> m_handler;
    QList<QPointer<QTcpSocket>> m_open;
};
