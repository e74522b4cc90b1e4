#pragma once

#include "support/wait_bounds.h"

#include <QEventLoop>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QTcpSocket>
#include <QTimer>

#include <memory>
#include <vector>

// Plain requests to the gateway for its own tests: what was sent is what the wire carries.
struct GatewayReply {
    int status = 0;
    QByteArray body;
    QHash<QByteArray, QByteArray> headers; // lower-case names
    QJsonDocument json() const { return QJsonDocument::fromJson(body); }
    QJsonObject object() const { return json().object(); }
    QJsonArray array() const { return json().array(); }
};

inline GatewayReply gatewayRequest(const QByteArray &method, const QString &url,
                                   const QList<QPair<QByteArray, QByteArray>> &headers, const QByteArray &body = {},
                                   int timeoutMs = kEsperaLarga) {
    static QNetworkAccessManager *nam = new QNetworkAccessManager;
    QNetworkRequest request{QUrl::fromEncoded(url.toUtf8())};
    for (const auto &[k, v] : headers)
        request.setRawHeader(k, v);
    if (!body.isEmpty() && !request.hasRawHeader("Content-Type"))
        request.setRawHeader("Content-Type", "application/json");
    QNetworkReply *reply = nam->sendCustomRequest(request, method, body);
    QEventLoop loop;
    QObject::connect(reply, &QNetworkReply::finished, &loop, &QEventLoop::quit);
    QTimer::singleShot(timeoutMs, &loop, &QEventLoop::quit);
    loop.exec();
    GatewayReply out;
    out.status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    out.body = reply->readAll();
    for (const auto &[k, v] : reply->rawHeaderPairs())
        out.headers.insert(k.toLower(), v);
    reply->deleteLater();
    return out;
}

// Headers of a caller: the public key plus, when given, a user's access token.
inline QList<QPair<QByteArray, QByteArray>> callerHeaders(const QString &apiKey, const QString &accessToken = {}) {
    return {{"apikey", apiKey.toUtf8()},
            {"Authorization", "Bearer " + (accessToken.isEmpty() ? apiKey : accessToken).toUtf8()}};
}

// The head of the reply to `request`, sent on a raw socket (an HTTP client library would tidy either): the status
// line and the header lines, split at CR LF only, so a bare LF stays inside its line. Empty when nothing came.
inline QByteArrayList rawReplyHead(const QString &baseUrl, const QByteArray &request) {
    const QUrl url(baseUrl);
    QTcpSocket socket;
    socket.connectToHost(url.host(), quint16(url.port()));
    if (!socket.waitForConnected(kEsperaLarga))
        return {};
    socket.write(request);
    QByteArray answer;
    while (!answer.contains("\r\n\r\n") && socket.waitForReadyRead(kEsperaLarga))
        answer += socket.readAll();
    QByteArrayList lines;
    QByteArray head = answer.left(answer.indexOf("\r\n\r\n"));
    for (qsizetype end = head.indexOf("\r\n"); end >= 0; end = head.indexOf("\r\n")) {
        lines << head.left(end);
        head.remove(0, end + 2);
    }
    if (!head.isEmpty())
        lines << head;
    return lines;
}

// The values of the header `lowerName` among the lines of a raw head.
inline QByteArrayList headerValues(const QByteArrayList &head, const QByteArray &lowerName) {
    QByteArrayList values;
    for (const QByteArray &line : head.mid(1)) {
        const qsizetype colon = line.indexOf(':');
        if (colon > 0 && line.left(colon).trimmed().toLower() == lowerName)
            values << line.mid(colon + 1).trimmed();
    }
    return values;
}

// Requests sent at once, each on a connection of its own (one client would queue all but six), answered in the
// order given: `method` `url` with `headers[i]` and the JSON `bodies[i]`, each allowed `timeoutMs`.
using GatewayHeaders = QList<QPair<QByteArray, QByteArray>>;
inline QList<GatewayReply> requestsAtOnce(const QByteArray &method, const QString &url,
                                          const QList<GatewayHeaders> &headers, const QList<QJsonObject> &bodies,
                                          int timeoutMs = kEsperaLarga) {
    std::vector<std::unique_ptr<QNetworkAccessManager>> clients;
    QList<QNetworkReply *> replies;
    for (qsizetype i = 0; i < bodies.size(); ++i) {
        clients.push_back(std::make_unique<QNetworkAccessManager>());
        QNetworkRequest request{QUrl(url)};
        for (const auto &[k, v] : headers.at(i))
            request.setRawHeader(k, v);
        request.setRawHeader("Content-Type", "application/json");
        request.setTransferTimeout(timeoutMs);
        replies << clients.back()->sendCustomRequest(request, method,
                                                     QJsonDocument(bodies.at(i)).toJson(QJsonDocument::Compact));
    }
    // Replies finish only from the event loop, so none is missed before it runs.
    QEventLoop loop;
    qsizetype pending = replies.size();
    for (QNetworkReply *r : std::as_const(replies))
        QObject::connect(r, &QNetworkReply::finished, &loop, [&] {
            if (--pending == 0)
                loop.quit();
        });
    QTimer::singleShot(timeoutMs + kEsperaLarga, &loop, &QEventLoop::quit);
    loop.exec();
    QList<GatewayReply> out;
    for (QNetworkReply *r : std::as_const(replies)) {
        GatewayReply g;
        g.status = r->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
        g.body = r->readAll();
        out << g;
        r->deleteLater();
    }
    return out;
}

// Function calls sent at once (requestsAtOnce): a call of `bearers[i]` with `bodies[i]`.
inline QList<GatewayReply> functionCallsAtOnce(const QString &baseUrl, const QString &apiKey, const QString &function,
                                               const QStringList &bearers, const QList<QJsonObject> &bodies,
                                               int timeoutMs = kEsperaLarga) {
    QList<GatewayHeaders> headers;
    for (const QString &bearer : bearers)
        headers << callerHeaders(apiKey, bearer);
    return requestsAtOnce("POST", baseUrl + "/functions/v1/" + function, headers, bodies, timeoutMs);
}
