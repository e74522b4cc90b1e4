/*
 * Answers calls to the two notice functions locally: nothing is sent, and what would go out
 * becomes rows of local_backend.outbox. The name, the token, the caller's company and, for a mass
 * e-mail, the recipient are checked in that order, and the first refusal ends the call before a
 * row is written. The call is then recorded, a control row may change the status, body or delay,
 * and a mass e-mail still at 200 adds a second row with the rendered mail. One QSqlQuery serves
 * all the statements, so each result is read and finished before the next runs.
 */
#include "functions_service.h"

#include "jwt.h"

#include <QDateTime>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSqlQuery>
#include <QUuid>
#include <QVariant>

#include <optional>

namespace {

// Refusals of a caller or recipient carry a lone "error" text, while name, token and SQL failures
// answer with "code" and "message".
HttpReply refusal(int status, const QString &error) {
    return HttpReply::json(status, QJsonDocument(QJsonObject{{"error", error}}));
}

// The notice functions send mail and messages in a company's name: only a signed-in user of that company (the
// platform administrator for any, and the privileged key) may ask for one. The public key alone is not a user.
std::optional<HttpReply> refuseCaller(QSqlQuery &q, const QJsonObject &claims, const QJsonDocument &body) {
    // The claims come from a token that execute has already verified. The privileged role returns
    // before the body is looked at, so it gets past here even without a tenant_id.
    const QString role = claims.value("role").toString();
    if (role == QLatin1String("service_role"))
        return std::nullopt;
    // A missing or malformed "sub" parses to the null UUID, so the role alone does not make a
    // user.
    const QUuid user = QUuid::fromString(claims.value("sub").toString());
    if (role != QLatin1String("authenticated") || user.isNull())
        return refusal(401, QStringLiteral("a signed-in user is required"));
    // A body that is an array or no JSON at all reads as an empty object here, and so ends in the
    // 400 for tenant_id.
    const QJsonValue tenant = body.object().value("tenant_id");
    const QJsonValue ordenTenant = body.object().value("orden").toObject().value("tenant_id");
    if (!tenant.isString() || QUuid::fromString(tenant.toString()).isNull())
        return refusal(400, QStringLiteral("tenant_id is required"));
    // An order without its own tenant_id passes. One that has it must match as a JSON value, so
    // the same UUID in another letter case is refused.
    if (!ordenTenant.isUndefined() && ordenTenant != tenant)
        return refusal(400, QStringLiteral("orden.tenant_id names another company"));
    SqlError error;
    // The join demands that the profile still has its row in auth.users. The company test and the
    // role test are alternatives, so an administrator matches whatever company is named.
    if (!Sql::exec(q,
                   QStringLiteral("select 1 from public.usuarios u join auth.users a on a.id = u.auth_id "
                                  "where u.auth_id = ?::uuid and (u.tenant_id = ?::uuid or upper(u.rol) = "
                                  "'SUPER_ADMIN')"),
                   {user.toString(QUuid::WithoutBraces), tenant.toString()}, &error))
        return HttpReply::json(500, QJsonDocument(QJsonObject{{"code", "WORKER_ERROR"}, {"message", error.message}}));
    const bool member = q.next();
    q.finish();
    if (!member)
        return refusal(403, QStringLiteral("the caller is not a user of this company"));
    return std::nullopt;
}

// A mass e-mail goes only to the company's own senders: the function is no open relay for any address.
std::optional<HttpReply> refuseMassRecipient(QSqlQuery &q, const QString &name, const QJsonObject &body) {
    // Other functions and other kinds of mail pass untouched. The privileged role is not exempt
    // from this check, unlike the one before.
    if (name != QLatin1String("send-order-email") || body.value("tipo").toString() != QLatin1String("email_masivo"))
        return std::nullopt;
    const QString email = body.value("email").toString().trimmed();
    if (email.isEmpty())
        return refusal(400, QStringLiteral("email is required"));
    // Tested again because refuseCaller lets the privileged role through before its own test of
    // tenant_id.
    if (QUuid::fromString(body.value("tenant_id").toString()).isNull())
        return refusal(400, QStringLiteral("tenant_id is required"));
    SqlError error;
    if (!Sql::exec(q,
                   QStringLiteral("select 1 from public.emisores where tenant_id = ?::uuid and "
                                  "lower(btrim(email)) = lower(?) limit 1"),
                   {body.value("tenant_id").toString(), email.toLower()}, &error))
        return HttpReply::json(500, QJsonDocument(QJsonObject{{"code", "WORKER_ERROR"}, {"message", error.message}}));
    const bool sender = q.next();
    q.finish();
    if (!sender)
        return refusal(403, QStringLiteral("the address is not one of the company's senders"));
    return std::nullopt;
}

// The mail a mass e-mail delivers: the title and the message as text inside the HTML (escaped, line breaks
// kept), and the pictures whose addresses are web addresses.
QJsonObject massMail(const QJsonObject &body) {
    const QString titulo = body.value("titulo").toString();
    // Escaping has to come before the line breaks are replaced, or the inserted tags would be
    // escaped too: "a<b", a line feed and "c" become "a&lt;b<br>c".
    QString html = QStringLiteral("<h1>") + titulo.toHtmlEscaped() + QStringLiteral("</h1><p>") +
                   body.value("mensaje").toString().toHtmlEscaped().replace(QLatin1Char('\n'), QStringLiteral("<br>")) +
                   QStringLiteral("</p>");
    for (const QJsonValue &url : body.value("imagenes_urls").toArray()) {
        const QString address = url.toString();
        // An entry that is not a string reads as empty and is left out. The prefix test is
        // case-sensitive, and escaping turns quotes into entities so that an address cannot end
        // the src attribute.
        if (address.startsWith(QLatin1String("https://")) || address.startsWith(QLatin1String("http://")))
            html += QStringLiteral("<img src=\"") + address.toHtmlEscaped() + QStringLiteral("\" alt=\"\">");
    }
    return {{"asunto", titulo}, {"html", html}};
}

} // namespace

FunctionsService::Outcome FunctionsService::execute(QSqlDatabase &db, const HttpRequest &request,
                                                    const GatewayConfig &config) {
    // The prefix is cut by length without being compared, so the path must already begin with it.
    // "/functions/v1/send-order-email/x" yields "send-order-email"; further segments are ignored.
    const QString name = request.path.mid(QStringLiteral("/functions/v1/").size()).section(QLatin1Char('/'), 0, 0);
    if (!kFunctions.contains(name))
        return {
            HttpReply::json(404, QByteArray(R"({"code":"NOT_FOUND","message":"Requested function was not found"})"))};
    const QByteArray auth = request.header("authorization");
    if (auth.isEmpty())
        return {HttpReply::json(401, QByteArray(R"({"code":401,"message":"Missing authorization header"})"))};
    QJsonObject claims;
    // Both spellings of the scheme are 7 characters long. A header without either is taken whole
    // as the token.
    const QByteArray token = auth.startsWith("Bearer ") || auth.startsWith("bearer ") ? auth.mid(7).trimmed() : auth;
    if (Jwt::verify(token, config.jwtSecret, QDateTime::currentSecsSinceEpoch(), &claims) != Jwt::Verdict::Valid)
        return {HttpReply::json(401, QByteArray(R"({"code":401,"message":"Invalid JWT"})"))};

    QJsonParseError perr;
    // A body that is neither an object nor an array is kept as a JSON string instead of being
    // refused for its form, so the outbox column still gets valid jsonb.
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
    if (const std::optional<HttpReply> refusal = refuseCaller(q, claims, doc))
        return {*refusal};
    if (const std::optional<HttpReply> refusal = refuseMassRecipient(q, name, doc.object()))
        return {*refusal};
    // A JSON value of any kind, written out on its own.
    const QByteArray payloadText = QJsonDocument(QJsonArray{payload}).toJson(QJsonDocument::Compact).mid(1).chopped(1);
    // A missing tenant or a "sub" that is no UUID is stored as null, since an arbitrary text would
    // fail the uuid cast. This row is written before the control row is read, so a call with a
    // forced failure is recorded as well.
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
    // False sorts before true, so a row for the company itself wins over the "*" row. Without a
    // row, or if the query fails, the plain 200 set above stands.
    if (Sql::exec(q,
                  QStringLiteral("select setting::text from local_backend.control where kind = ? and scope in (?, '*') "
                                 "order by scope = '*' limit 1"),
                  {QStringLiteral("function:") + name, tenantId}, &error) &&
        q.next()) {
        const QJsonObject setting = QJsonDocument::fromJson(q.value(0).toString().toUtf8()).object();
        status = setting.value("status").toInt(200);
        delayMs = setting.value("delay_ms").toInt(0);
        // A hang overrides delay_ms with 86,400,000 ms, one day, which still fits an int.
        if (setting.value("hang").toBool())
            delayMs = 24 * 3600 * 1000;
        // QJsonDocument takes only an object or array at the top, so the value is wrapped and the
        // brackets cut off again: false becomes [false], then false. Testing for the key lets an
        // explicit null be the body.
        if (setting.contains("body"))
            body = QJsonDocument(QJsonArray{setting.value("body")}).toJson(QJsonDocument::Compact).mid(1).chopped(1);
        else if (status != 200)
            body = QJsonDocument(QJsonObject{{"error", QStringLiteral("forced failure %1").arg(status)}})
                       .toJson(QJsonDocument::Compact);
    }
    q.finish();
    // What a delivered mass e-mail carried (a refused or failing call delivers nothing).
    if (status == 200 && name == QLatin1String("send-order-email") &&
        doc.object().value("tipo").toString() == QLatin1String("email_masivo")) {
        const QJsonObject mail = massMail(doc.object());
        // The tenant needs no null case here, because refuseMassRecipient has already required a
        // UUID.
        if (!Sql::exec(q,
                       QStringLiteral("insert into local_backend.outbox (channel, tenant_id, email, auth_user_id, "
                                      "payload) values ('mail:email_masivo', ?, ?, ?::uuid, ?::jsonb)"),
                       {tenantId, doc.object().value("email").toString().trimmed(),
                        QUuid::fromString(sub).isNull() ? QVariant(QMetaType::fromType<QString>()) : sub,
                        QString::fromUtf8(QJsonDocument(mail).toJson(QJsonDocument::Compact))},
                       &error))
            return {
                HttpReply::json(500, QJsonDocument(QJsonObject{{"code", "WORKER_ERROR"}, {"message", error.message}}))};
        q.finish();
    }
    // The delay is not waited out here; it is handed back with the reply for the caller to apply.
    return {HttpReply::json(status, body), delayMs};
}
