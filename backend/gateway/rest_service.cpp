#include "rest_service.h"

#include "postgrest_grammar.h"
#include "rest_sql.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSqlQuery>
#include <QSqlRecord>
#include <QUrl>
#include <QVariant>

namespace {

constexpr auto kObject = "application/vnd.pgrst.object+json; charset=utf-8";

struct Preferences {
    QString returnMode = QStringLiteral("minimal"); // minimal | representation | headers-only
    bool returnGiven = false;
    QString count;      // "" | exact | planned | estimated
    QString resolution; // "" | merge-duplicates | ignore-duplicates
    bool rollback = false;
    QStringList applied;
};

Preferences parsePreferences(const HttpRequest &request) {
    Preferences p;
    const QString header = QString::fromUtf8(request.header("prefer"));
    for (QString item : header.split(QLatin1Char(','), Qt::SkipEmptyParts)) {
        item = item.trimmed();
        const QString key = item.section(QLatin1Char('='), 0, 0).trimmed();
        const QString value = item.section(QLatin1Char('='), 1).trimmed();
        if (key == QLatin1String("return") &&
            (value == QLatin1String("minimal") || value == QLatin1String("representation") ||
             value == QLatin1String("headers-only"))) {
            p.returnMode = value;
            p.returnGiven = true;
            p.applied << item;
        } else if (key == QLatin1String("count") &&
                   (value == QLatin1String("exact") || value == QLatin1String("planned") ||
                    value == QLatin1String("estimated"))) {
            p.count = value;
            p.applied << item;
        } else if (key == QLatin1String("resolution") &&
                   (value == QLatin1String("merge-duplicates") || value == QLatin1String("ignore-duplicates"))) {
            p.resolution = value;
            p.applied << item;
        } else if (key == QLatin1String("tx") && value == QLatin1String("rollback")) {
            p.rollback = true;
            p.applied << item;
        }
    }
    return p;
}

HttpReply errorReply(const RestError &e) {
    return HttpReply::json(e.status, e.body());
}

HttpReply sqlErrorReply(const SqlError &e, const RequestIdentity &identity) {
    RestError r;
    r.code = e.code.isEmpty() ? QStringLiteral("PGRST000") : e.code;
    r.message = e.message;
    r.details = e.details.isEmpty() ? QJsonValue(QJsonValue::Null) : QJsonValue(e.details);
    r.hint = e.hint.isEmpty() ? QJsonValue(QJsonValue::Null) : QJsonValue(e.hint);
    r.status = RestService::statusForSqlState(e.code, identity.role != QLatin1String("anon"));
    return errorReply(r);
}

RestError parseError(const Rest::ParseError &e) {
    return {400, QStringLiteral("PGRST100"), e.message,
            e.details.isEmpty() ? QJsonValue(QJsonValue::Null) : QJsonValue(e.details)};
}

bool wantsSingular(const HttpRequest &request) {
    const QByteArray accept = request.header("accept");
    return accept.contains("application/vnd.pgrst.object");
}

RestError notSingular(qint64 rows) {
    return {406, QStringLiteral("PGRST116"), QStringLiteral("JSON object requested, multiple (or no) rows returned"),
            QStringLiteral("Results contain %1 rows, application/vnd.pgrst.object+json requires 1 row").arg(rows)};
}

// The body of a successful read or write: the array, or its only element for a singular request.
bool shapeBody(const QByteArray &array, qint64 rows, bool singular, QByteArray *out, RestError *error) {
    if (!singular) {
        *out = array;
        return true;
    }
    if (rows != 1) {
        *error = notSingular(rows);
        return false;
    }
    // "[{…}]" → "{…}"
    const qsizetype open = array.indexOf('[');
    const qsizetype close = array.lastIndexOf(']');
    *out = array.mid(open + 1, close - open - 1).trimmed();
    return true;
}

QString contentRange(qint64 offset, qint64 rows, std::optional<qint64> total) {
    const QString totalText = total ? QString::number(*total) : QStringLiteral("*");
    if (rows <= 0)
        return QStringLiteral("*/") + totalText;
    return QStringLiteral("%1-%2/%3").arg(offset).arg(offset + rows - 1).arg(totalText);
}

// Columns named by ?columns="a","b" (quotes optional).
QStringList columnsParam(const QString &value) {
    QStringList out;
    for (QString c : value.split(QLatin1Char(','), Qt::SkipEmptyParts)) {
        c = c.trimmed();
        if (c.startsWith(QLatin1Char('"')) && c.endsWith(QLatin1Char('"')) && c.size() >= 2)
            c = c.mid(1, c.size() - 2);
        out << c;
    }
    return out;
}

RestError unknownPayloadColumn(const SchemaRelation &rel, const QString &column) {
    return {400, QStringLiteral("PGRST204"),
            QStringLiteral("Could not find the '%1' column of '%2' in the schema cache").arg(column, rel.name)};
}

// Runs a statement answering (json text, row count[, inserted]) and returns false with `reply` filled on error.
struct Result {
    QByteArray json;
    qint64 rows = 0;
    bool anyInserted = false;
};

bool runResult(QSqlDatabase &db, QString sql, RestSqlBuilder &builder, Result *out, HttpReply *reply,
               const RequestIdentity &identity) {
    const QVariantList params = builder.finalize(&sql);
    QSqlQuery q(db);
    SqlError error;
    if (!Sql::exec(q, sql, params, &error)) {
        *reply = sqlErrorReply(error, identity);
        return false;
    }
    if (q.next()) {
        out->json = q.value(0).toString().toUtf8();
        out->rows = q.value(1).toLongLong();
        out->anyInserted = q.record().count() > 2 && q.value(2).toBool();
    }
    return true;
}

QVariant jsonToParam(const QJsonValue &v, const QString &sqlType) {
    switch (v.type()) {
    case QJsonValue::Null:
    case QJsonValue::Undefined:
        return QVariant(QMetaType::fromType<QString>());
    case QJsonValue::Bool:
        return v.toBool() ? QStringLiteral("true") : QStringLiteral("false");
    case QJsonValue::Double:
        return QString::fromUtf8(QJsonDocument(QJsonArray{v}).toJson(QJsonDocument::Compact)).mid(1).chopped(1);
    case QJsonValue::String:
        return v.toString();
    case QJsonValue::Array:
        if (sqlType.endsWith(QLatin1String("[]"))) {
            QStringList items;
            for (const QJsonValue &item : v.toArray())
                items << (item.isString() ? item.toString() : jsonToParam(item, QString()).toString());
            return RestSqlBuilder::arrayLiteral(items);
        }
        return QString::fromUtf8(QJsonDocument(v.toArray()).toJson(QJsonDocument::Compact));
    case QJsonValue::Object:
        return QString::fromUtf8(QJsonDocument(v.toObject()).toJson(QJsonDocument::Compact));
    }
    return {};
}

HttpReply finish(QSqlDatabase &db, const Preferences &prefs, HttpReply reply, const RequestIdentity &identity) {
    SqlError error;
    if (prefs.rollback) {
        Sql::rollback(db);
    } else if (!Sql::commit(db, &error)) {
        return sqlErrorReply(error, identity);
    }
    if (!prefs.applied.isEmpty())
        reply.header("Preference-Applied", prefs.applied.join(QLatin1String(", ")).toUtf8());
    return reply;
}

HttpReply readRelation(QSqlDatabase &db, const HttpRequest &request, const RequestIdentity &identity,
                       const SchemaCache &schema, const SchemaRelation &rel, const Preferences &prefs) {
    Rest::ParsedQuery query;
    Rest::ParseError perr;
    if (!Rest::parseQuery(request.query, {QStringLiteral("columns"), QStringLiteral("on_conflict")}, &query, &perr))
        return errorReply(parseError(perr));
    Rest::ResourceQuery &root = query.resource(QString());
    // Range: 0-19 (items) stands for offset/limit when the query has none.
    const QByteArray range = request.header("range");
    if (!range.isEmpty() && !root.limit && !root.offset) {
        const QList<QByteArray> bounds = range.mid(range.indexOf('=') + 1).split('-');
        bool okLow = false, okHigh = false;
        const qint64 low = bounds.value(0).trimmed().toLongLong(&okLow);
        const qint64 high = bounds.value(1).trimmed().toLongLong(&okHigh);
        if (okLow) {
            root.offset = low;
            if (okHigh && high >= low)
                root.limit = high - low + 1;
        }
    }
    // The hosted service's row cap (its default is 1,000): a read answers at most that many rows, so a client that
    // does not page loses the rest here as it would there. Unset or 0: no cap.
    static const qint64 maxRows = qEnvironmentVariableIntValue("QUENZAR_GATEWAY_MAX_ROWS");
    if (maxRows > 0 && (!root.limit || *root.limit > maxRows))
        root.limit = maxRows;
    RestSqlBuilder builder(schema, query);
    RestError rerr;
    const QString source = Sql::quoteIdent(schema.schema()) + QLatin1Char('.') + Sql::quoteIdent(rel.name);
    QString inner;
    if (!builder.selectStatement(rel, source, true, true, &inner, &rerr))
        return errorReply(rerr);
    QString sql = QStringLiteral("select coalesce(json_agg(_s), '[]'::json)::text, count(*) from (%1) _s").arg(inner);
    SqlError serr;
    if (!Sql::beginRequest(db, identity, &request, true, &serr))
        return sqlErrorReply(serr, identity);
    Result result;
    HttpReply reply;
    if (!runResult(db, sql, builder, &result, &reply, identity))
        return reply;
    std::optional<qint64> total;
    if (!prefs.count.isEmpty()) {
        RestSqlBuilder counter(schema, query);
        QString where;
        if (!counter.whereClause(rel, &where, &rerr))
            return errorReply(rerr);
        QString countSql = QStringLiteral("select count(*) from %1 t0 where %2").arg(source, where);
        const QVariantList params = counter.finalize(&countSql);
        QSqlQuery q(db);
        if (!Sql::exec(q, countSql, params, &serr))
            return sqlErrorReply(serr, identity);
        if (q.next())
            total = q.value(0).toLongLong();
    }
    const qint64 offset = root.offset.value_or(0);
    if (total && offset > *total && offset > 0) {
        return errorReply(
            {416, QStringLiteral("PGRST103"), QStringLiteral("Requested range not satisfiable"),
             QStringLiteral("An offset of %1 was requested, but there are only %2 rows.").arg(offset).arg(*total)});
    }
    const bool singular = wantsSingular(request);
    QByteArray body;
    if (!shapeBody(result.json, result.rows, singular, &body, &rerr))
        return errorReply(rerr);
    int status = 200;
    if (total && (offset > 0 || result.rows < *total))
        status = 206;
    reply = HttpReply::json(status, request.method == "HEAD" ? QByteArray() : body);
    if (singular)
        reply.headers[0].second = kObject;
    reply.header("Content-Range", contentRange(offset, result.rows, total).toUtf8());
    return finish(db, prefs, reply, identity);
}

// Runs a write wrapped as "with _w as (<statement>) select <rows as json>, <count>[, <extra>]" in the request's
// transaction, and refuses a singular request that did not touch exactly one row.
bool runWrite(QSqlDatabase &db, const HttpRequest &request, const RequestIdentity &identity, RestSqlBuilder &builder,
              const SchemaRelation &rel, const QString &statement, const QString &extra, bool representation,
              Result *result, HttpReply *reply) {
    RestError rerr;
    QString inner;
    if (!builder.selectStatement(rel, QStringLiteral("_w"), false, false, &inner, &rerr)) {
        *reply = errorReply(rerr);
        return false;
    }
    QString sql =
        QStringLiteral("with _w as (%1) select %2, (select count(*) from _w)%3")
            .arg(statement,
                 representation
                     ? QStringLiteral("(select coalesce(json_agg(_s), '[]'::json)::text from (%1) _s)").arg(inner)
                     : QStringLiteral("''"),
                 extra.isEmpty() ? QString() : QStringLiteral(", ") + extra);
    SqlError serr;
    if (!Sql::beginRequest(db, identity, &request, false, &serr)) {
        *reply = sqlErrorReply(serr, identity);
        return false;
    }
    if (!runResult(db, sql, builder, result, reply, identity))
        return false;
    if (wantsSingular(request) && result->rows != 1) {
        *reply = errorReply(notSingular(result->rows));
        return false;
    }
    return true;
}

// Insert and upsert.
HttpReply insertRows(QSqlDatabase &db, const HttpRequest &request, const RequestIdentity &identity,
                     const SchemaCache &schema, const SchemaRelation &rel, const Preferences &prefs) {
    QJsonParseError jerr;
    const QJsonDocument doc = QJsonDocument::fromJson(request.body, &jerr);
    if (jerr.error != QJsonParseError::NoError || (!doc.isArray() && !doc.isObject())) {
        return errorReply(
            {400, QStringLiteral("PGRST102"), QStringLiteral("Empty or invalid json"),
             jerr.error != QJsonParseError::NoError ? QJsonValue(jerr.errorString()) : QJsonValue(QJsonValue::Null)});
    }
    QJsonArray rows = doc.isArray() ? doc.array() : QJsonArray{doc.object()};
    QStringList columns;
    if (request.hasQuery(QStringLiteral("columns"))) {
        columns = columnsParam(request.queryValue(QStringLiteral("columns")));
    } else {
        for (const QJsonValue &row : rows) {
            if (!row.isObject())
                return errorReply({400, QStringLiteral("PGRST102"), QStringLiteral("All object keys must match")});
            for (const QString &key : row.toObject().keys()) {
                if (!columns.contains(key))
                    columns << key;
            }
        }
    }
    for (const QString &c : columns) {
        if (!rel.column(c))
            return errorReply(unknownPayloadColumn(rel, c));
    }
    Rest::ParsedQuery query;
    Rest::ParseError perr;
    if (!Rest::parseQuery(request.query, {QStringLiteral("columns"), QStringLiteral("on_conflict")}, &query, &perr))
        return errorReply(parseError(perr));
    RestSqlBuilder builder(schema, query);
    RestError rerr;

    QStringList quoted;
    for (const QString &c : columns)
        quoted << Sql::quoteIdent(c);
    const QString target = Sql::quoteIdent(schema.schema()) + QLatin1Char('.') + Sql::quoteIdent(rel.name);
    QString insert;
    if (columns.isEmpty()) {
        // Each element of [{}, {}] is one row of defaults.
        insert = QStringLiteral("insert into %1 select from json_array_elements(%2::json)")
                     .arg(target, builder.param(QString::fromUtf8(QJsonDocument(rows).toJson(QJsonDocument::Compact))));
    } else {
        insert = QStringLiteral("insert into %1 (%2) select %2 from json_populate_recordset(null::%1, %3::json)")
                     .arg(target, quoted.join(QLatin1String(", ")),
                          builder.param(QString::fromUtf8(QJsonDocument(rows).toJson(QJsonDocument::Compact))));
    }
    if (!prefs.resolution.isEmpty()) {
        QStringList conflict = request.hasQuery(QStringLiteral("on_conflict"))
                                   ? columnsParam(request.queryValue(QStringLiteral("on_conflict")))
                                   : rel.primaryKey;
        QStringList conflictQuoted;
        for (const QString &c : conflict) {
            if (!rel.column(c))
                return errorReply(RestSqlBuilder::unknownColumn(rel, c));
            conflictQuoted << Sql::quoteIdent(c);
        }
        if (conflictQuoted.isEmpty())
            return errorReply({400, QStringLiteral("PGRST100"), QStringLiteral("on_conflict needs columns")});
        QStringList sets;
        for (const QString &c : columns)
            sets << QStringLiteral("%1 = excluded.%1").arg(Sql::quoteIdent(c));
        if (prefs.resolution == QLatin1String("ignore-duplicates") || sets.isEmpty())
            insert += QStringLiteral(" on conflict (%1) do nothing").arg(conflictQuoted.join(QLatin1String(", ")));
        else
            insert += QStringLiteral(" on conflict (%1) do update set %2")
                          .arg(conflictQuoted.join(QLatin1String(", ")), sets.join(QLatin1String(", ")));
    }
    insert += QLatin1String(" returning *, (xmax = 0) as \"_inserted\"");

    const bool representation = prefs.returnMode == QLatin1String("representation");
    Result result;
    HttpReply reply;
    if (!runWrite(db, request, identity, builder, rel, insert,
                  QStringLiteral("(select coalesce(bool_or(\"_inserted\"), false) from _w)"), representation, &result,
                  &reply))
        return reply;
    const bool singular = wantsSingular(request);
    const int status = prefs.resolution.isEmpty() || result.anyInserted ? 201 : 200;
    if (representation) {
        QByteArray body;
        if (!shapeBody(result.json, result.rows, singular, &body, &rerr))
            return errorReply(rerr);
        reply = HttpReply::json(status, body);
        if (singular)
            reply.headers[0].second = kObject;
    } else {
        reply = HttpReply::empty(status);
    }
    reply.header(
        "Content-Range",
        (QStringLiteral("*/") + (prefs.count.isEmpty() ? QStringLiteral("*") : QString::number(result.rows))).toUtf8());
    return finish(db, prefs, reply, identity);
}

// Update (PATCH) and delete.
HttpReply changeRows(QSqlDatabase &db, const HttpRequest &request, const RequestIdentity &identity,
                     const SchemaCache &schema, const SchemaRelation &rel, const Preferences &prefs, bool isDelete) {
    Rest::ParsedQuery query;
    Rest::ParseError perr;
    if (!Rest::parseQuery(request.query, {QStringLiteral("columns"), QStringLiteral("on_conflict")}, &query, &perr))
        return errorReply(parseError(perr));
    RestSqlBuilder builder(schema, query);
    RestError rerr;
    const QString target = Sql::quoteIdent(schema.schema()) + QLatin1Char('.') + Sql::quoteIdent(rel.name);
    QString where;
    if (!builder.whereClause(rel, &where, &rerr))
        return errorReply(rerr);
    QString change;
    if (isDelete) {
        change = QStringLiteral("delete from %1 as t0 where %2 returning t0.*").arg(target, where);
    } else {
        QJsonParseError jerr;
        const QJsonDocument doc = QJsonDocument::fromJson(request.body, &jerr);
        if (jerr.error != QJsonParseError::NoError || !doc.isObject()) {
            return errorReply({400, QStringLiteral("PGRST102"), QStringLiteral("Empty or invalid json"),
                               jerr.error != QJsonParseError::NoError ? QJsonValue(jerr.errorString())
                                                                      : QJsonValue(QJsonValue::Null)});
        }
        const QJsonObject values = doc.object();
        QStringList sets;
        for (const QString &c : values.keys()) {
            if (!rel.column(c))
                return errorReply(unknownPayloadColumn(rel, c));
            sets << QStringLiteral("%1 = _p.%1").arg(Sql::quoteIdent(c));
        }
        if (sets.isEmpty()) {
            change = QStringLiteral("select t0.* from %1 t0 where %2").arg(target, where);
        } else {
            change =
                QStringLiteral("update %1 as t0 set %2 from json_populate_record(null::%1, %3::json) _p "
                               "where %4 returning t0.*")
                    .arg(target, sets.join(QLatin1String(", ")),
                         builder.param(QString::fromUtf8(QJsonDocument(values).toJson(QJsonDocument::Compact))), where);
        }
    }
    const bool representation = prefs.returnMode == QLatin1String("representation");
    Result result;
    HttpReply reply;
    if (!runWrite(db, request, identity, builder, rel, change, QString(), representation, &result, &reply))
        return reply;
    const bool singular = wantsSingular(request);
    if (representation) {
        QByteArray body;
        if (!shapeBody(result.json, result.rows, singular, &body, &rerr))
            return errorReply(rerr);
        reply = HttpReply::json(200, body);
        if (singular)
            reply.headers[0].second = kObject;
    } else {
        reply = HttpReply::empty(204);
    }
    const QString total = prefs.count.isEmpty() ? QStringLiteral("*") : QString::number(result.rows);
    reply.header("Content-Range",
                 (isDelete || result.rows == 0 ? QStringLiteral("*/") + total
                                               : QStringLiteral("0-%1/%2").arg(result.rows - 1).arg(total))
                     .toUtf8());
    return finish(db, prefs, reply, identity);
}

HttpReply callFunction(QSqlDatabase &db, const HttpRequest &request, const RequestIdentity &identity,
                       const SchemaCache &schema, const QString &name, const Preferences &prefs) {
    QJsonObject args;
    QStringList ignored{QStringLiteral("columns"), QStringLiteral("on_conflict")};
    const bool isGet = request.method == "GET" || request.method == "HEAD";
    if (isGet) {
        // GET /rpc/fn?a=1: the arguments are the query keys that name parameters.
        for (const auto &[k, v] : request.query) {
            for (const SchemaFunction *f : schema.functions(name)) {
                for (const SchemaFunctionArg &a : f->args) {
                    if (a.name == k && !args.contains(k)) {
                        args.insert(k, v);
                        ignored << k;
                    }
                }
            }
        }
    } else if (!request.body.trimmed().isEmpty()) {
        QJsonParseError jerr;
        const QJsonDocument doc = QJsonDocument::fromJson(request.body, &jerr);
        if (jerr.error != QJsonParseError::NoError || !doc.isObject())
            return errorReply({400, QStringLiteral("PGRST102"), QStringLiteral("Empty or invalid json")});
        args = doc.object();
    }
    const SchemaFunction *fn = nullptr;
    for (const SchemaFunction *f : schema.functions(name)) {
        bool fits = true;
        for (const QString &k : args.keys()) {
            bool known = false;
            for (const SchemaFunctionArg &a : f->args)
                known = known || a.name == k;
            fits = fits && known;
        }
        for (const SchemaFunctionArg &a : f->args)
            fits = fits && (a.hasDefault || args.contains(a.name));
        if (fits) {
            fn = f;
            break;
        }
    }
    if (!fn) {
        const QStringList keys = args.keys();
        return errorReply(
            {404, QStringLiteral("PGRST202"),
             QStringLiteral("Could not find the function %1.%2(%3) in the schema cache")
                 .arg(schema.schema(), name, keys.join(QLatin1String(", "))),
             keys.isEmpty()
                 ? QStringLiteral("Searched for the function %1.%2 without parameters").arg(schema.schema(), name)
                 : QStringLiteral("Searched for the function %1.%2 with parameters %3")
                       .arg(schema.schema(), name, keys.join(QLatin1String(", ")))});
    }
    if (isGet && fn->volatility == QLatin1String("v"))
        return errorReply({405, QStringLiteral("PGRST101"),
                           QStringLiteral("Cannot use the GET method on RPC with a volatile function")});

    Rest::ParsedQuery query;
    Rest::ParseError perr;
    if (!Rest::parseQuery(request.query, ignored, &query, &perr))
        return errorReply(parseError(perr));
    RestSqlBuilder builder(schema, query);
    RestError rerr;
    QStringList callArgs;
    for (const SchemaFunctionArg &a : fn->args) {
        if (!args.contains(a.name))
            continue;
        callArgs << QStringLiteral("%1 => %2::%3")
                        .arg(Sql::quoteIdent(a.name), builder.param(jsonToParam(args.value(a.name), a.sqlType)),
                             a.sqlType);
    }
    const QString call =
        QStringLiteral("%1.%2(%3)")
            .arg(Sql::quoteIdent(schema.schema()), Sql::quoteIdent(fn->name), callArgs.join(QLatin1String(", ")));
    QString sql;
    bool tableResult = false;
    if (fn->returnsComposite && !fn->returnRelation.isEmpty() && schema.relation(fn->returnRelation)) {
        tableResult = true;
        QString inner;
        if (!builder.selectStatement(*schema.relation(fn->returnRelation), call, true, true, &inner, &rerr))
            return errorReply(rerr);
        sql = QStringLiteral("select coalesce(json_agg(_s), '[]'::json)::text, count(*) from (%1) _s").arg(inner);
    } else if (fn->returnsSet) {
        tableResult = true;
        sql = QStringLiteral("select coalesce(json_agg(_s), '[]'::json)::text, count(*) from %1 _s").arg(call);
    } else if (fn->returnsVoid) {
        sql = QStringLiteral("select (%1)::text, 0").arg(call);
    } else if (fn->returnsComposite) {
        sql = QStringLiteral("select row_to_json(_s)::text, 1 from %1 _s").arg(call);
    } else {
        sql = QStringLiteral("select to_json(%1)::text, 1").arg(call);
    }
    SqlError serr;
    if (!Sql::beginRequest(db, identity, &request, isGet, &serr))
        return sqlErrorReply(serr, identity);
    Result result;
    HttpReply reply;
    if (!runResult(db, sql, builder, &result, &reply, identity))
        return reply;
    if (fn->returnsVoid) {
        reply = HttpReply::empty(204);
    } else {
        // One row of a table type (not a set of them) is answered as an object, as PostgREST does.
        const bool singular = (wantsSingular(request) || (!fn->returnsSet && fn->returnsComposite)) && tableResult;
        QByteArray body = result.json.isEmpty() ? QByteArray("null") : result.json;
        if (singular && !shapeBody(result.json, result.rows, true, &body, &rerr))
            return errorReply(rerr);
        reply = HttpReply::json(200, isGet && request.method == "HEAD" ? QByteArray() : body);
        if (tableResult)
            reply.header("Content-Range", contentRange(0, result.rows, std::nullopt).toUtf8());
    }
    return finish(db, prefs, reply, identity);
}

} // namespace

int RestService::statusForSqlState(const QString &code, bool authenticated) {
    if (code == QLatin1String("23505") || code == QLatin1String("23503") || code == QLatin1String("40001"))
        return 409;
    if (code == QLatin1String("42501"))
        return authenticated ? 403 : 401;
    if (code == QLatin1String("42P01") || code == QLatin1String("42883"))
        return 404;
    if (code == QLatin1String("25006"))
        return 405;
    if (code.startsWith(QLatin1String("08")) || code == QLatin1String("53300"))
        return 503;
    if (code == QLatin1String("57014"))
        return 504;
    if (code.startsWith(QLatin1String("XX")) || code.startsWith(QLatin1String("58")) ||
        code == QLatin1String("PGRST000"))
        return 500;
    return 400;
}

HttpReply RestService::execute(QSqlDatabase &db, const HttpRequest &request, const RequestIdentity &identity,
                               const std::shared_ptr<const SchemaCache> &schema) {
    const QByteArray profile =
        request.header(request.method == "GET" || request.method == "HEAD" ? "accept-profile" : "content-profile");
    if (!profile.isEmpty() && profile != schema->schema().toUtf8()) {
        return errorReply({406, QStringLiteral("PGRST106"),
                           QStringLiteral("The schema must be one of the following: %1").arg(schema->schema())});
    }
    QString rest = request.path.mid(QStringLiteral("/rest/v1/").size());
    while (rest.endsWith(QLatin1Char('/')))
        rest.chop(1);
    rest = QUrl::fromPercentEncoding(rest.toUtf8());
    if (rest.isEmpty())
        return HttpReply::json(200, QByteArray(R"({"swagger":"2.0","info":{"title":"local backend"}})"));
    const Preferences prefs = parsePreferences(request);
    if (rest.startsWith(QLatin1String("rpc/"))) {
        if (request.method != "POST" && request.method != "GET" && request.method != "HEAD")
            return errorReply({405, QStringLiteral("PGRST101"), QStringLiteral("Only GET and POST are allowed")});
        return callFunction(db, request, identity, *schema, rest.mid(4), prefs);
    }
    if (rest.contains(QLatin1Char('/')))
        return errorReply(RestSqlBuilder::unknownRelation(schema->schema(), rest));
    const SchemaRelation *rel = schema->relation(rest);
    if (!rel)
        return errorReply(RestSqlBuilder::unknownRelation(schema->schema(), rest));
    const QByteArray &m = request.method;
    if (m == "GET" || m == "HEAD")
        return readRelation(db, request, identity, *schema, *rel, prefs);
    if (m == "POST")
        return insertRows(db, request, identity, *schema, *rel, prefs);
    if (m == "PATCH")
        return changeRows(db, request, identity, *schema, *rel, prefs, false);
    if (m == "DELETE")
        return changeRows(db, request, identity, *schema, *rel, prefs, true);
    if (m == "PUT")
        return insertRows(db, request, identity, *schema, *rel, [&] {
            Preferences p = prefs;
            p.resolution = QStringLiteral("merge-duplicates");
            return p;
        }());
    return errorReply(
        {405, QStringLiteral("PGRST117"), QStringLiteral("Unsupported HTTP method: %1").arg(QString::fromLatin1(m))});
}
