#pragma once

#include "support/wait_bounds.h"

#include <QEventLoop>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QTimer>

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
