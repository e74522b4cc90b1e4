#include "http_types.h"

#include <QUrl>

QString HttpRequest::queryValue(const QString &key) const {
    for (const auto &[k, v] : query) {
        if (k == key)
            return v;
    }
    return {};
}

bool HttpRequest::hasQuery(const QString &key) const {
    for (const auto &item : query) {
        if (item.first == key)
            return true;
    }
    return false;
}

QList<QPair<QString, QString>> HttpRequest::parseQuery(const QByteArray &raw) {
    QList<QPair<QString, QString>> out;
    for (const QByteArray &part : raw.split('&')) {
        if (part.isEmpty())
            continue;
        const qsizetype eq = part.indexOf('=');
        QByteArray key = eq < 0 ? part : part.left(eq);
        QByteArray value = eq < 0 ? QByteArray() : part.mid(eq + 1);
        key.replace('+', ' ');
        value.replace('+', ' ');
        out.append(qMakePair(QString::fromUtf8(QByteArray::fromPercentEncoding(key)),
                             QString::fromUtf8(QByteArray::fromPercentEncoding(value))));
    }
    return out;
}

HttpReply HttpReply::json(int status, const QByteArray &body) {
    HttpReply r;
    r.status = status;
    r.body = body;
    r.headers.append(qMakePair(QByteArray("Content-Type"), QByteArray("application/json; charset=utf-8")));
    return r;
}

HttpReply HttpReply::json(int status, const QJsonDocument &doc) {
    return json(status, doc.toJson(QJsonDocument::Compact));
}

HttpReply HttpReply::empty(int status) {
    HttpReply r;
    r.status = status;
    return r;
}
