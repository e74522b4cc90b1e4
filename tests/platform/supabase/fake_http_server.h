#pragma once

// A loopback HTTP/1.1 server for the client's wire tests: records every request and answers from a handler.
// Header-only and without Q_OBJECT so each test binary can include it.

#include <QByteArray>
#include <QHash>
#include <QList>
#include <QPointer>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTimer>
#include <QUrl>

#include <functional>
#include <memory>
#include <optional>

struct RecordedRequest {
    QByteArray method;
    QByteArray target;                     // path and query exactly as sent
    QHash<QByteArray, QByteArray> headers; // names in lower case
    QByteArray body;

    QByteArray header(const QByteArray &name) const { return headers.value(name.toLower()); }
    QByteArray path() const { return target.left(target.indexOf('?') < 0 ? target.size() : target.indexOf('?')); }
    QByteArray query() const { return target.indexOf('?') < 0 ? QByteArray() : target.mid(target.indexOf('?') + 1); }
    // The raw values of a query parameter, in order.
    QByteArrayList rawParams(const QByteArray &key) const {
        QByteArrayList values;
        for (const QByteArray &pair : query().split('&')) {
            const qsizetype eq = pair.indexOf('=');
            if (eq > 0 && pair.left(eq) == key)
                values << pair.mid(eq + 1);
        }
        return values;
    }
};

struct CannedResponse {
    int status = 200;
    QByteArray body;
    QList<std::pair<QByteArray, QByteArray>> headers;
    bool hang = false; // never answer
    int delayMs = 0;   // answer this much later (wall clock)
};

// One complete request taken from the front of `buffer` (and removed from it); none while it is incomplete.
inline std::optional<RecordedRequest> takeRequest(QByteArray &buffer) {
    const qsizetype end = buffer.indexOf("\r\n\r\n");
    if (end < 0)
        return std::nullopt;
    RecordedRequest request;
    const QByteArrayList lines = buffer.left(end).split('\n');
    const QByteArrayList first = lines.value(0).trimmed().split(' ');
    request.method = first.value(0);
    request.target = first.value(1);
    for (qsizetype i = 1; i < lines.size(); ++i) {
        const QByteArray line = lines.at(i).trimmed();
        const qsizetype colon = line.indexOf(':');
        if (colon > 0)
            request.headers.insert(line.left(colon).trimmed().toLower(), line.mid(colon + 1).trimmed());
    }
    const qsizetype length = request.header("content-length").toLongLong();
    if (buffer.size() < end + 4 + length)
        return std::nullopt;
    request.body = buffer.mid(end + 4, length);
    buffer.remove(0, end + 4 + length);
    return request;
}

// The accepting half of a loopback HTTP/1.1 server: every complete request reaches `answer`, in order, and is
// recorded in `requests` first.
class LoopbackHttpListener {
public:
    LoopbackHttpListener(const LoopbackHttpListener &) = delete;
    LoopbackHttpListener &operator=(const LoopbackHttpListener &) = delete;

    QString url() const { return QStringLiteral("http://127.0.0.1:%1").arg(m_server.serverPort()); }
    quint16 port() const { return m_server.serverPort(); }

    QList<RecordedRequest> requests;

protected:
    LoopbackHttpListener() {
        QObject::connect(&m_server, &QTcpServer::newConnection, &m_server, [this] {
            while (QTcpSocket *socket = m_server.nextPendingConnection()) {
                auto buffer = std::make_shared<QByteArray>();
                QObject::connect(socket, &QTcpSocket::readyRead, socket, [this, socket, buffer] {
                    buffer->append(socket->readAll());
                    while (std::optional<RecordedRequest> request = takeRequest(*buffer)) {
                        requests << *request;
                        answer(socket, *request);
                    }
                });
                QObject::connect(socket, &QTcpSocket::disconnected, socket, &QObject::deleteLater);
            }
        });
        m_server.listen(QHostAddress::LocalHost, 0);
    }
    virtual ~LoopbackHttpListener() = default;

    virtual void answer(QTcpSocket *socket, const RecordedRequest &request) = 0;

private:
    QTcpServer m_server;
};

class FakeHttpServer final : public LoopbackHttpListener {
public:
    std::function<CannedResponse(const RecordedRequest &)> handler = [](const RecordedRequest &) {
        return CannedResponse{200, "[]", {{"Content-Type", "application/json"}}};
    };

    // The requests whose path starts with `prefix`.
    QList<RecordedRequest> requestsTo(const QByteArray &prefix) const {
        QList<RecordedRequest> list;
        for (const RecordedRequest &r : requests) {
            if (r.path().startsWith(prefix))
                list << r;
        }
        return list;
    }

private:
    void answer(QTcpSocket *socket, const RecordedRequest &request) override {
        const CannedResponse response = handler(request);
        if (response.hang)
            return;
        QByteArray out = "HTTP/1.1 " + QByteArray::number(response.status) + " X\r\n";
        out += "Content-Length: " + QByteArray::number(response.body.size()) + "\r\n";
        for (const auto &[name, value] : response.headers)
            out += name + ": " + value + "\r\n";
        out += "\r\n" + response.body;
        if (response.delayMs > 0)
            QTimer::singleShot(response.delayMs, socket, [socket, out] { socket->write(out); });
        else
            socket->write(out);
    }
};
