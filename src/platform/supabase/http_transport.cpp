#include "platform/supabase/http_transport.h"

#include "platform/log.h"
#include "platform/net_parts.h"
#include "platform/supabase/supabase_exception.h"
#include "platform/supabase/supabase_internal.h"

#include <QBuffer>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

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
    : QObject(parent) {}

QNetworkAccessManager *HttpTransport::manager() {
    // Made on the first request: the network module is loaded then, not with the program.
    if (!m_manager) {
        if (const NetParts *net = netParts())
            m_manager = net->newManager(this, {}, 0).manager;
    }
    return m_manager;
}

QCoro::Task<HttpResponse> HttpTransport::send(HttpRequest request) {
    // A manager exists only once the module is loaded.
    QNetworkAccessManager *through = manager();
    if (!through)
        throw NetworkException(QStringLiteral("no se pudo cargar el módulo de red"));
    // Pages show users only a Spanish sentence of a failure (SupabaseException::detalle); the backend's own answer
    // goes to the log here, once for every call. The path only: a query's filter values may name people.
    const QString peticion = QString::fromLatin1(request.method) + u' ' + request.url.path();
    HttpResponse response;
    try {
        response = co_await netParts()->send(through, std::move(request));
    } catch (const NetworkException &e) {
        Log::warning(lcSupabase(), QStringLiteral("%1 sin respuesta: %2").arg(peticion, e.registro()));
        throw;
    }
    if (response.status >= 400)
        Log::warning(lcSupabase(), QStringLiteral("%1 respondió %2: %3")
                                       .arg(peticion, QString::number(response.status),
                                            QString::fromUtf8(response.body.left(500)).simplified()));
    co_return response;
}
