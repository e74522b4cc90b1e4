/*
 * Turns the error answers of three backend services into their exceptions and builds the encoded
 * text and requests that the client sends. Each error builder reads the JSON body, picks a message
 * by key priority and falls back to the raw answer, so the exception has a message even when the
 * body is no JSON. The request side encodes path segments and JSON bodies, and obtains the bearer
 * in a coroutine that may outlive its client.
 */
#include "platform/supabase/supabase_internal.h"

#include "platform/supabase/supabase_client.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

Q_LOGGING_CATEGORY(lcSupabase, "quenzar.supabase")

namespace SupabaseInternal {

namespace {

// The order of the keys is their priority. Empty strings and values of another type are passed
// over: {"msg": "", "error": "x"} gives "x".
QString firstString(const QJsonObject &object, std::initializer_list<const char *> keys) {
    for (const char *key : keys) {
        const QJsonValue v = object.value(QLatin1String(key));
        if (v.isString() && !v.toString().isEmpty())
            return v.toString();
    }
    return {};
}

// Takes the first 300 bytes, so a proxy's long HTML page doesn't fill the log. An empty or blank
// body with status 502 gives "HTTP 502".
QString fallbackMessage(const HttpResponse &response) {
    const QString text = QString::fromUtf8(response.body.left(300)).trimmed();
    return text.isEmpty() ? QStringLiteral("HTTP %1").arg(response.status) : text;
}

} // namespace

AuthException authError(const HttpResponse &response) {
    const QJsonObject body = parseJsonBody(response.body).toObject();
    QString message = firstString(body, {"msg", "message", "error_description", "error"});
    if (message.isEmpty())
        message = fallbackMessage(response);
    // 2024-01-01 shape: {"code": "<name>"}; legacy: {"code": <status>, "error_code": "<name>"}.
    QString code = body.value(QLatin1String("code")).isString() ? body.value(QLatin1String("code")).toString()
                                                                : body.value(QLatin1String("error_code")).toString();
    // The body wins over the header, which is asked only when neither shape gave a name.
    if (code.isEmpty())
        code = QString::fromUtf8(response.header("x-sb-error-code"));
    return AuthException(message, code, response.status);
}

PostgrestException postgrestError(const HttpResponse &response) {
    const QJsonValue parsed = parseJsonBody(response.body);
    const QJsonObject body = parsed.toObject();
    // Without an object there is no code or hint to read, so the code stays empty and the raw text
    // is the message.
    if (!parsed.isObject() || body.isEmpty())
        return PostgrestException(QString(), fallbackMessage(response), QJsonValue(), QJsonValue(), response.status);
    QString message = firstString(body, {"message", "msg", "error"});
    if (message.isEmpty())
        message = fallbackMessage(response);
    // A numeric code is turned into text; an absent one becomes an empty string.
    const QJsonValue code = body.value(QLatin1String("code"));
    return PostgrestException(code.isString() ? code.toString() : code.toVariant().toString(), message,
                              body.value(QLatin1String("details")), body.value(QLatin1String("hint")), response.status);
}

StorageException storageError(const HttpResponse &response) {
    const QJsonObject body = parseJsonBody(response.body).toObject();
    QString message = firstString(body, {"message", "msg"});
    if (message.isEmpty())
        message = fallbackMessage(response);
    // The code may come as text or as a number: 404 and "404" both give "404". Without it, "code"
    // is tried, then the HTTP status.
    const QJsonValue statusCode = body.value(QLatin1String("statusCode"));
    QString code = statusCode.isString()   ? statusCode.toString()
                   : statusCode.isDouble() ? QString::number(statusCode.toInt())
                                           : firstString(body, {"code"});
    if (code.isEmpty())
        code = QString::number(response.status);
    return StorageException(message, code, firstString(body, {"error"}), response.status);
}

QByteArray percentEncode(const QString &text) {
    return text.toUtf8().toPercentEncoding();
}

QByteArray encodePath(const QString &path) {
    // Splitting comes before encoding, which would turn the slashes into %2F: "/a b//c.png" gives
    // "a%20b/c.png".
    QByteArrayList parts;
    for (const QString &segment : path.split(QLatin1Char('/'), Qt::SkipEmptyParts))
        parts << percentEncode(segment);
    return parts.join('/');
}

QByteArray jsonBytes(const QJsonValue &value) {
    if (value.isArray())
        return QJsonDocument(value.toArray()).toJson(QJsonDocument::Compact);
    // Any value that is neither array nor object is written as {}.
    return QJsonDocument(value.toObject()).toJson(QJsonDocument::Compact);
}

HttpRequest authRequest(const SupabaseClient &client, QByteArray method, const QString &path, const QString &apikey,
                        const QString &bearer, const std::optional<QJsonObject> &body) {
    HttpRequest request;
    request.method = std::move(method);
    // The path is appended as it stands, so it must begin with a slash.
    request.url = client.endpoint(QStringLiteral("/auth/v1") + path);
    request.headers = {{"apikey", apikey.toUtf8()}, {"Authorization", "Bearer " + bearer.toUtf8()}};
    request.headers.emplace_back("X-Supabase-Api-Version", "2024-01-01");
    if (body) {
        request.headers.emplace_back("Content-Type", "application/json;charset=UTF-8");
        request.body = jsonBytes(*body);
    }
    request.timeoutMs = client.requestTimeoutMs();
    return request;
}

// The pointer is taken by value, so the suspended coroutine holds its own copy, which turns null
// when the client is destroyed.
QCoro::Task<QString> bearerOf(QPointer<SupabaseClient> client) {
    if (!client)
        throw NetworkException(QStringLiteral("no hay cliente del servidor"));
    const QString token = co_await client->bearerToken();
    if (!client)
        throw NetworkException(QStringLiteral("el cliente se cerró"));
    co_return token;
}

} // namespace SupabaseInternal
