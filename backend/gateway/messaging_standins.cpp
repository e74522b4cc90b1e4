/*
 * Plays an e-mail API and the WhatsApp API for messages sent from this machine, storing them in a
 * database table instead of delivering them. A request passes the method, key and JSON checks,
 * then the mail or WhatsApp handler reduces its body to a company, a kind and a payload. Both
 * handlers end in the same storing step, which first looks for a forced failure and returns the
 * prepared success answer only after the row is written.
 */
#include "messaging_standins.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRegularExpression>
#include <QSqlQuery>
#include <QUuid>

namespace {

const QString kMail = QStringLiteral("/outside/mail/emails");
// The id must be a single path segment with at least one character, and nothing may follow
// messages.
const QRegularExpression kWhatsApp(QStringLiteral("^/outside/whatsapp/[A-Za-z0-9_-]+/messages$"));

HttpReply refusal(int status, const QString &message) {
    return HttpReply::json(status, QJsonDocument(QJsonObject{{"message", message}}));
}

// A status the test controls ask for instead of taking the message; 0 when none.
int forcedStatus(QSqlQuery &q, const QString &service, const QString &tenantId, SqlError *error) {
    // False sorts before true, so a row for the company itself wins over the "*" row. A row whose
    // setting has no status counts as 503. With a "*" row of 500 and a company row without a
    // status, that company gets 503 and the others 500. A failed query gives -1, which the caller
    // tells apart from 0, no row.
    if (!Sql::exec(q,
                   QStringLiteral("select coalesce((setting->>'status')::int, 503) from local_backend.control "
                                  "where kind = ? and scope in (?, '*') order by scope = '*' limit 1"),
                   {QStringLiteral("outside:") + service, tenantId}, error))
        return -1;
    const int status = q.next() ? q.value(0).toInt() : 0;
    // Releases the result before the caller runs its insert on the same query object.
    q.finish();
    return status;
}

// The order matters: a forced status returns before the insert, so a refused message leaves no
// row. The caller builds the success answer in advance, and it is dropped when the lookup or the
// insert fails.
HttpReply keep(QSqlDatabase &db, const QString &service, const QString &kind, const QString &tenantId,
               const QString &email, const QJsonObject &payload, const HttpReply &taken) {
    SqlError error;
    QSqlQuery q(db);
    const int forced = forcedStatus(q, service, tenantId, &error);
    if (forced < 0)
        return refusal(500, error.message);
    if (forced > 0)
        return refusal(forced, QStringLiteral("The service is not available"));
    // An empty company or address is bound as a typed null, so the column holds NULL and not an
    // empty string. The payload travels as compact JSON text and is cast by the database.
    if (!Sql::exec(q,
                   QStringLiteral("insert into local_backend.outbox (channel, tenant_id, email, payload) "
                                  "values (?, ?, ?, ?::jsonb)"),
                   {service + QLatin1Char(':') + kind,
                    tenantId.isEmpty() ? QVariant(QMetaType::fromType<QString>()) : tenantId,
                    email.isEmpty() ? QVariant(QMetaType::fromType<QString>()) : email,
                    QString::fromUtf8(QJsonDocument(payload).toJson(QJsonDocument::Compact))},
                   &error))
        return refusal(500, error.message);
    return taken;
}

HttpReply mail(QSqlDatabase &db, const QJsonObject &body) {
    const QJsonArray to = body.value("to").toArray();
    if (to.size() != 1 || !to.first().isString() || !body.value("subject").isString() ||
        !body.value("html").isString() || !body.value("from").isString())
        return refusal(422, QStringLiteral("from, to (one address), subject and html are required"));
    QString tenantId;
    QString kind;
    // Tags with other names are ignored, and a repeated name keeps its last value. A message
    // without these tags is still taken, with no company and the channel "mail:".
    for (const QJsonValue &tag : body.value("tags").toArray()) {
        const QJsonObject t = tag.toObject();
        if (t.value("name") == QLatin1String("tenant_id"))
            tenantId = t.value("value").toString();
        else if (t.value("name") == QLatin1String("tipo"))
            kind = t.value("value").toString();
    }
    // The id goes into the answer alone; the stored row does not carry it.
    const QString id = QUuid::createUuid().toString(QUuid::WithoutBraces);
    return keep(db, QStringLiteral("mail"), kind, tenantId, to.first().toString(),
                {{"de", body.value("from")},
                 {"asunto", body.value("subject")},
                 {"html", body.value("html")},
                 {"texto", body.value("text")}},
                HttpReply::json(200, QJsonDocument(QJsonObject{{"id", id}})));
}

HttpReply whatsApp(QSqlDatabase &db, const QJsonObject &body) {
    const QString to = body.value("to").toString();
    const QString type = body.value("type").toString();
    if (body.value("messaging_product") != QLatin1String("whatsapp") || to.isEmpty() ||
        (type != QLatin1String("text") && type != QLatin1String("template")))
        return refusal(400, QStringLiteral("(#100) Invalid parameter"));
    // A template's text is the first parameter of its first component; later ones are not kept.
    // Each missing level reads as an empty object or array, so an incomplete template gives an
    // empty text and not an error.
    const QString text = type == QLatin1String("text") ? body.value("text").toObject().value("body").toString()
                                                       : body.value("template")
                                                             .toObject()
                                                             .value("components")
                                                             .toArray()
                                                             .first()
                                                             .toObject()
                                                             .value("parameters")
                                                             .toArray()
                                                             .first()
                                                             .toObject()
                                                             .value("text")
                                                             .toString();
    const QString tag = body.value("biz_opaque_callback_data").toString();
    const QString messageId = QStringLiteral("wamid.") + QUuid::createUuid().toString(QUuid::Id128);
    // The tag splits at its first colon: "acme:stock:low" gives the company acme and the channel
    // "whatsapp:stock:low", while "acme" alone gives an empty kind. The number is stored with a
    // leading plus, but the answer repeats it as it came.
    return keep(db, QStringLiteral("whatsapp"), tag.section(QLatin1Char(':'), 1), tag.section(QLatin1Char(':'), 0, 0),
                QString(), {{"telefono", QLatin1Char('+') + to}, {"texto", text}},
                HttpReply::json(
                    200, QJsonDocument(QJsonObject{{"messaging_product", "whatsapp"},
                                                   {"contacts", QJsonArray{QJsonObject{{"input", to}, {"wa_id", to}}}},
                                                   {"messages", QJsonArray{QJsonObject{{"id", messageId}}}}})));
}

} // namespace

bool MessagingStandins::handles(const HttpRequest &request) {
    return request.path == kMail || kWhatsApp.match(request.path).hasMatch();
}

// With no key configured every request is refused; otherwise a header of "Bearer " and nothing
// after it would match.
bool MessagingStandins::authorized(const HttpRequest &request, const GatewayConfig &config) {
    return !config.outsideKey.isEmpty() && request.header("authorization") == "Bearer " + config.outsideKey;
}

// Expects a path that handles() accepted, since whatever is not the mail path is treated as
// WhatsApp. The key is checked before the body is parsed.
HttpReply MessagingStandins::execute(QSqlDatabase &db, const HttpRequest &request, const GatewayConfig &config) {
    if (request.method != "POST")
        return refusal(405, QStringLiteral("Method not allowed"));
    if (!authorized(request, config))
        return refusal(401, QStringLiteral("Invalid or missing API key"));
    QJsonParseError parseError;
    const QJsonDocument doc = QJsonDocument::fromJson(request.body, &parseError);
    if (parseError.error != QJsonParseError::NoError || !doc.isObject())
        return refusal(400, QStringLiteral("The body is not a JSON object"));
    return request.path == kMail ? mail(db, doc.object()) : whatsApp(db, doc.object());
}
