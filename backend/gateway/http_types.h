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
    QString path;                          // percent-encoded, as sent
    QList<QPair<QString, QString>> query;  // decoded ("+" is a space), in order, duplicates kept
    QHash<QByteArray, QByteArray> headers; // lower-case names
    QByteArray body;

    QByteArray header(const QByteArray &lowerName) const { return headers.value(lowerName); }
    QString queryValue(const QString &key) const;
    bool hasQuery(const QString &key) const;

    // Splits a raw query string the way the hosted services do ("+" and %20 are spaces).
    static QList<QPair<QString, QString>> parseQuery(const QByteArray &raw);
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
