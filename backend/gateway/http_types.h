#pragma once

#include <QByteArray>
#include <QHash>
#include <QJsonDocument>
#include <QList>
#include <QPair>
#include <QString>

// A request as the services see it: copied out of the server's request object, so it outlives it.
struct HttpRequest {
    QByteArray method;                     // upper case: GET, POST, …
    QString path;                          // the route: percent-encoded, as `routePath` reads it
    QList<QPair<QString, QString>> query;  // decoded ("+" is a space), in order, duplicates kept
    QHash<QByteArray, QByteArray> headers; // lower-case names
    QByteArray body;

    QByteArray header(const QByteArray &lowerName) const { return headers.value(lowerName); }
    QString queryValue(const QString &key) const;
    bool hasQuery(const QString &key) const;

    // Splits a raw query string the way the hosted services do ("+" and %20 are spaces).
    static QList<QPair<QString, QString>> parseQuery(const QByteArray &raw);
    // The path a request target is routed by, as the HTTP server reads it: the target's path (of an absolute
    // address, the part after its host), without query or fragment, with escapes of letters, digits and "-._~"
    // decoded ("/%66unctions/v1/x" is "/functions/v1/x"); other escapes stay. Every limit keyed by a path is
    // judged on this.
    static QString routePath(const QByteArray &target);
    // The route of the realtime WebSocket, the one upgrade the gateway takes.
    static bool isRealtimeRoute(const QString &route);
};

struct HttpReply {
    int status = 200;
    QList<QPair<QByteArray, QByteArray>> headers;
    QByteArray body;
    int delayMs = 0; // sent only after this long (a test's slow service)

    HttpReply &header(const QByteArray &name, const QByteArray &value) {
        headers.append(qMakePair(name, value));
        return *this;
    }
    static HttpReply json(int status, const QByteArray &body);
    static HttpReply json(int status, const QJsonDocument &doc);
    static HttpReply empty(int status);
};
