#include "functions_service.h"

#include "jwt.h"

#include <QDateTime>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSqlQuery>
#include <QUuid>
#include <QVariant>

FunctionsService::Outcome FunctionsService::execute(QSqlDatabase &db, const HttpRequest &request,
                                                    const GatewayConfig &config) {
    const QString name = request.path.mid(QStringLiteral("/functions/v1/").size()).section(QLatin1Char('/'), 0, 0);
    if (!kFunctions.contains(name))
        return {
            HttpReply::json(404, QByteArray(R"({"code":"NOT_FOUND","message":"Requested function was not found"})"))};
    const QByteArray auth = request.header("authorization");
    if (auth.isEmpty())
        return {HttpReply::json(401, QByteArray(R"({"code":401,"message":"Missing authorization header"})"))};
    QJsonObject claims;
    const QByteArray token = auth.startsWith("Bearer ") || auth.startsWith("bearer ") ? auth.mid(7).trimmed() : auth;
    if (Jwt::verify(token, config.jwtSecret, QDateTime::currentSecsSinceEpoch(), &claims) != Jwt::Verdict::Valid)
        return {HttpReply::json(401, QByteArray(R"({"code":401,"message":"Invalid JWT"})"))};

    QJsonParseError perr;
    const QJsonDocument doc = QJsonDocument::fromJson(request.body, &perr);
    QJsonValue payload;
    if (perr.error == QJsonParseError::NoError && (doc.isObject() || doc.isArray()))
        payload = doc.isObject() ? QJsonValue(doc.object()) : QJsonValue(doc.array());
    else
        payload = QString::fromUtf8(request.body);
    const QJsonValue tenant = doc.isObject() ? doc.object().value("tenant_id") : QJsonValue();
    const QString tenantId = tenant.isString() ? tenant.toString() : QString();
    const QString sub = claims.value("sub").toString();

    SqlError error;
    QSqlQuery q(db);
    // A JSON value of any kind, written out on its own.
    const QByteArray payloadText = QJsonDocument(QJsonArray{payload}).toJson(QJsonDocument::Compact).mid(1).chopped(1);
    if (!Sql::exec(q,
                   QStringLiteral("insert into local_backend.outbox (channel, tenant_id, auth_user_id, payload) "
                                  "values (?, ?, ?::uuid, ?::jsonb)"),
                   {name, tenantId.isEmpty() ? QVariant(QMetaType::fromType<QString>()) : tenantId,
                    QUuid::fromString(sub).isNull() ? QVariant(QMetaType::fromType<QString>()) : sub,
                    QString::fromUtf8(payloadText)},
                   &error)) {
        return {HttpReply::json(500, QJsonDocument(QJsonObject{{"code", "WORKER_ERROR"}, {"message", error.message}}))};
    }
    q.finish();
    int status = 200;
    int delayMs = 0;
    QByteArray body = R"({"success":true})";
    if (Sql::exec(q,
                  QStringLiteral("select setting::text from local_backend.control where kind = ? and scope in (?, '*') "
                                 "order by scope = '*' limit 1"),
                  {QStringLiteral("function:") + name, tenantId}, &error) &&
        q.next()) {
        const QJsonObject setting = QJsonDocument::fromJson(q.value(0).toString().toUtf8()).object();
        status = setting.value("status").toInt(200);
        delayMs = setting.value("delay_ms").toInt(0);
        if (setting.value("hang").toBool())
            delayMs = 24 * 3600 * 1000;
        if (setting.contains("body"))
            body = QJsonDocument(QJsonArray{setting.value("body")}).toJson(QJsonDocument::Compact).mid(1).chopped(1);
        else if (status != 200)
            body = QJsonDocument(QJsonObject{{"error", QStringLiteral("forced failure %1").arg(status)}})
                       .toJson(QJsonDocument::Compact);
    }
    return {HttpReply::json(status, body), delayMs};
}
