#include "platform/supabase/http_transport.h"

#include "platform/completion.h"
#include "platform/supabase/supabase_exception.h"

#include <QBuffer>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QPointer>
#include <QTimer>

QByteArray HttpResponse::header(QByteArrayView name) const {
    for (const auto &[key, value] : headers) {
        if (key.compare(name, Qt::CaseInsensitive) == 0)
            return value;
    }
    return {};
}

QJsonValue parseJsonBody(const QByteArray &body) {
    const QByteArray trimmed = body.trimmed();
    if (trimmed.isEmpty())
        return QJsonValue(QJsonValue::Null);
    QJsonParseError error{};
    if (trimmed.front() == '{' || trimmed.front() == '[') {
        const QJsonDocument doc = QJsonDocument::fromJson(trimmed, &error);
        if (error.error != QJsonParseError::NoError)
            return QJsonValue(QJsonValue::Undefined);
        return doc.isArray() ? QJsonValue(doc.array()) : QJsonValue(doc.object());
    }
    // QJsonDocument only takes objects and arrays at the top.
    const QJsonDocument doc = QJsonDocument::fromJson("[" + trimmed + "]", &error);
    if (error.error != QJsonParseError::NoError || doc.array().size() != 1)
        return QJsonValue(QJsonValue::Undefined);
    return doc.array().at(0);
}

HttpTransport::HttpTransport(QObject *parent)
    : QObject(parent)
    , m_manager(new QNetworkAccessManager(this)) {}

QCoro::Task<HttpResponse> HttpTransport::send(HttpRequest request) {
    QNetworkRequest qreq(request.url);
    for (const auto &[name, value] : request.headers)
        qreq.setRawHeader(name, value);
    qreq.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::ManualRedirectPolicy);

    QNetworkReply *raw = nullptr;
    if (request.method == "GET")
        raw = m_manager->get(qreq);
    else if (request.method == "HEAD")
        raw = m_manager->head(qreq);
    else
        raw = m_manager->sendCustomRequest(qreq, request.method, request.body);
    QPointer<QNetworkReply> reply(raw);

    Completion<bool> finished;
    bool timedOut = false;
    auto *deadline = new QTimer(raw);
    deadline->setSingleShot(true);
    QObject::connect(deadline, &QTimer::timeout, raw, [raw, &timedOut] {
        timedOut = true;
        raw->abort();
    });
    QObject::connect(raw, &QNetworkReply::finished, raw, [finished, deadline] {
        deadline->stop();
        finished.complete(true);
    });
    QObject::connect(raw, &QObject::destroyed, [finished] { finished.complete(false); });
    deadline->start(std::max(1, request.timeoutMs));

    const bool completed = co_await finished;
    if (!completed || !reply)
        throw NetworkException(QStringLiteral("la conexión con el servidor se cerró"));
    reply->deleteLater();
    if (timedOut)
        throw NetworkException(QStringLiteral("el servidor no respondió en %1 ms").arg(request.timeoutMs), true);

    const QVariant status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute);
    if (!status.isValid())
        throw NetworkException(reply->errorString());

    HttpResponse response;
    response.status = status.toInt();
    response.body = reply->readAll();
    for (const auto &pair : reply->rawHeaderPairs())
        response.headers.emplace_back(pair.first, pair.second);
    co_return response;
}
