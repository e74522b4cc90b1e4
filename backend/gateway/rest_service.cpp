/*
 * Answers table and function requests with SQL run under the caller's identity, shaped as
 * PostgREST answers. RestService::execute picks a handler from path and method; the handler parses
 * the query string, builds its statements with RestSqlBuilder, opens the request with
 * Sql::beginRequest, runs them and ends in finish. What the request and the schema cache alone can
 * refuse is refused before beginRequest, so it costs no statement. finish holds the sole commit:
 * an error return after beginRequest skips it, which is how a write that ran but must be refused
 * stays uncommitted. Reads stream into a BodySpool, while writes and single values come back as
 * one text in Result::json.
 */
#include "rest_service.h"

#include "json_text.h"
#include "postgrest_grammar.h"
#include "rest_sql.h"

#include <QHash>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSqlQuery>
#include <QSqlRecord>
#include <QUrl>
#include <QVariant>

namespace {

// The content type of a singular answer. The handlers write it over headers[0] of a reply made by
// HttpReply::json, so they count on the content type being the first header there.
constexpr auto kObject = "application/vnd.pgrst.object+json; charset=utf-8";

// What the Prefer header asked for, limited to the items parsePreferences recognises; a default
// stands where the client said nothing.
struct Preferences {
    // With minimal, and with headers-only, a write is answered without a body; reads do not look
    // at it.
    QString returnMode = QStringLiteral("minimal"); // minimal | representation | headers-only
    bool returnGiven = false;
    QString count;      // "" | exact | planned | estimated
    QString resolution; // "" | merge-duplicates | ignore-duplicates
    bool rollback = false;
    // The recognised items as the client wrote them, which finish sends back in
    // Preference-Applied.
    QStringList applied;
};

// Takes the header apart at its commas and keeps known key and value pairs; anything else is
// skipped without an error and not echoed. "return=representation, count=exact, foo=bar" gives
// returnMode representation, count exact and two applied items. When a key comes twice the later
// value stands.
Preferences parsePreferences(const HttpRequest &request) {
    Preferences p;
    const QString header = QString::fromUtf8(request.header("prefer"));
    for (QString item : header.split(QLatin1Char(','), Qt::SkipEmptyParts)) {
        item = item.trimmed();
        const QString key = item.section(QLatin1Char('='), 0, 0).trimmed();
        // Everything after the first "=", trimmed on both sides, so "tx = rollback" reads the same
        // as "tx=rollback".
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
            // The statement still runs and its answer is still built; finish then rolls back where
            // it would have committed.
            p.rollback = true;
            p.applied << item;
        }
    }
    return p;
}

HttpReply errorReply(const RestError &e) {
    return HttpReply::json(e.status, e.body());
}

// Turns a database error into the JSON error body, with the status chosen by statusForSqlState
// from the code, the message and whether the caller is more than the anon role.
HttpReply sqlErrorReply(const SqlError &e, const RequestIdentity &identity) {
    RestError r;
    r.code = e.code.isEmpty() ? QStringLiteral("PGRST000") : e.code;
    r.message = e.message;
    // Absent details and hint go out as JSON null rather than as empty strings.
    r.details = e.details.isEmpty() ? QJsonValue(QJsonValue::Null) : QJsonValue(e.details);
    r.hint = e.hint.isEmpty() ? QJsonValue(QJsonValue::Null) : QJsonValue(e.hint);
    r.status = RestService::statusForSqlState(e.code, identity.role != QLatin1String("anon"), e.message);
    HttpReply reply = errorReply(r);
    // The message sits inside a quoted string of the header, so its double quotes become single
    // ones; the first of them would otherwise end the description early.
    if (r.code == QLatin1String("PGRST301"))
        reply.header("WWW-Authenticate", "Bearer error=\"invalid_token\", error_description=\"" +
                                             e.message.toUtf8().replace('"', '\'') + "\"");
    return reply;
}

RestError parseError(const Rest::ParseError &e) {
    return {400, QStringLiteral("PGRST100"), e.message,
            e.details.isEmpty() ? QJsonValue(QJsonValue::Null) : QJsonValue(e.details)};
}

// Looks for the media type anywhere in the Accept header, so it is found among other types and
// with parameters after it.
bool wantsSingular(const HttpRequest &request) {
    const QByteArray accept = request.header("accept");
    return accept.contains("application/vnd.pgrst.object");
}

// Serves both ways of missing the one row, none and several; the details carry the actual number.
RestError notSingular(qint64 rows) {
    return {406, QStringLiteral("PGRST116"), QStringLiteral("JSON object requested, multiple (or no) rows returned"),
            QStringLiteral("Results contain %1 rows, application/vnd.pgrst.object+json requires 1 row").arg(rows)};
}

// The body of a successful read or write: the array, or its only element for a singular request.
bool shapeBody(const QByteArray &array, qint64 rows, bool singular, QByteArray *out, RestError *error) {
    // `rows` is the count the database gave, which spares parsing the JSON to learn whether there
    // is exactly one element.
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
    // Searching from the end finds the bracket of the outer array, so arrays inside the element
    // survive: [{"a":[1]}] becomes {"a":[1]}.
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
        // The size test leaves a lone quote mark as it is: that one character both starts and ends
        // the text, and there would be no pair to take off.
        if (c.startsWith(QLatin1Char('"')) && c.endsWith(QLatin1Char('"')) && c.size() >= 2)
            c = c.mid(1, c.size() - 2);
        out << c;
    }
    return out;
}

// For a column named by the payload or by ?columns; one named in on_conflict is reported through
// RestSqlBuilder::unknownColumn instead.
RestError unknownPayloadColumn(const SchemaRelation &rel, const QString &column) {
    return {400, QStringLiteral("PGRST204"),
            QStringLiteral("Could not find the '%1' column of '%2' in the schema cache").arg(column, rel.name)};
}

// Runs a statement answering (json text, row count[, inserted]) and returns false with `reply` filled on error.
struct Result {
    // Filled by runResult, for writes and single function values. It is empty when the database
    // gave a null, which fillBody turns into the JSON word null.
    QByteArray json;
    std::shared_ptr<BodySpool> rowsJson; // a read's rows, as they came (instead of `json`)
    // Rows counted as they stream in for a read, rows touched for a write, and the number the
    // statement itself states for a function's single value.
    qint64 rows = 0;
    // Set for upserts alone, the one statement that selects a fourth column; it decides between
    // 201 and 200.
    bool anyInserted = false;
};

// The body of a successful answer into `reply` (nothing for HEAD): the array, or its only element for a singular
// request.
bool fillBody(const HttpRequest &request, const Result &result, bool singular, HttpReply *reply, RestError *error) {
    // Tested before the HEAD case, so that a singular HEAD gets the same 406 as the GET it stands
    // for.
    if (singular && result.rows != 1) {
        *error = notSingular(result.rows);
        return false;
    }
    // The query has run by now, so the status and Content-Range match those of a GET; only the
    // body is left out.
    if (request.method == "HEAD")
        return true;
    // No spool means a single value from runResult, whose text is already in memory.
    if (!result.rowsJson) {
        QByteArray body;
        return shapeBody(result.json.isEmpty() ? QByteArray("null") : result.json, result.rows, singular, &body,
                         error) &&
               (reply->body = body, true);
    }
    // "[{…}]": the brackets left out of a singular one.
    if (!result.rowsJson->fill(*reply, singular ? 1 : 0, singular ? 1 : 0)) {
        *error = {500, QStringLiteral("53100"), QStringLiteral("could not keep the answer for its client")};
        return false;
    }
    return true;
}

// The answer of one statement is at most `limits.maxResponseBytes` of JSON: the database measures it and leaves a
// larger one behind instead of sending it to the gateway.
SqlText capped(const SqlText &statement, bool withExtra, const RestLimits &limits) {
    // `statement` must name its columns c1 (the JSON text) and c2 (the row count), and c3 when
    // `withExtra` is set. The size goes out as the third column even when the text is held back,
    // so that runResult can tell a cut answer from a null one.
    return "with _r as (" + statement +
           ") select case when octet_length(c1) <= " + SqlText::value(limits.maxResponseBytes) +
           " then c1 end, c2, octet_length(c1)" + (withExtra ? ", c3" : "") + " from _r";
}

// Reads its one row by position: 0 the JSON text, 1 the row count, 2 the size in bytes, 3 the
// optional extra. Both capped and runWrite build their select in this order, and a change to one
// of the three has to be made in all.
bool runResult(QSqlDatabase &db, const SqlText &statement, Result *out, HttpReply *reply,
               const RequestIdentity &identity, const RestLimits &limits) {
    QSqlQuery q(db);
    SqlError error;
    if (!Sql::exec(q, statement.text(), statement.values(), &error)) {
        *reply = sqlErrorReply(error, identity);
        return false;
    }
    if (q.next()) {
        // A null text alone is no error, since a function may return null; its size is null as
        // well and reads as 0. With a limit of 1000, a text of 1500 bytes arrives as null with
        // size 1500 and is refused. A write refused here has already run but is not committed.
        if (q.value(0).isNull() && q.value(2).toLongLong() > limits.maxResponseBytes) {
            *reply = errorReply({500, QStringLiteral("54000"), QStringLiteral("Response too large"),
                                 QStringLiteral("The result holds %1 bytes of JSON; the limit is %2")
                                     .arg(q.value(2).toLongLong())
                                     .arg(limits.maxResponseBytes),
                                 QStringLiteral("Read fewer rows or columns at a time")});
            return false;
        }
        out->json = q.value(0).toString().toUtf8();
        out->rows = q.value(1).toLongLong();
        // The column count is checked first because a fourth column exists only where the caller
        // asked for an extra.
        out->anyInserted = q.record().count() > 3 && q.value(3).toBool();
    }
    return true;
}

// The rows of the query `rows` as one JSON array, at most `limits.maxResponseBytes` of it. The database writes
// each row's JSON and the rows arrive one at a time (Sql::streamRows): the answer is built once, as the UTF-8 the
// client gets, and no buffer of the database connection grows to its size; a large one goes to a file, from which
// it is sent as the client reads it (BodySpool).
bool readRows(QSqlDatabase &db, const SqlText &rows, Result *out, HttpReply *reply, const RequestIdentity &identity,
              const RestLimits &limits) {
    const SqlText sql = "select row_to_json(_s)::text from (" + rows + ") _s";
    auto json = std::make_shared<BodySpool>(limits.room);
    // `kept` turns false at the first append that fails and stays so, as each later append is
    // tried only while it holds.
    bool kept = json->append("[", 1);
    qint64 count = 0;
    bool tooLarge = false;
    SqlError error;
    const bool ok = Sql::streamRows(
        db, sql.text(), sql.values(),
        [&](const char *data, qsizetype size) {
            // The 2 stands for the comma before this row and the closing bracket still to come.
            // With 8 bytes held and a limit of 15, a row of 5 bytes fits (8+1+5+1) and one of 6
            // does not. A limit of 0 or less means none.
            if (limits.maxResponseBytes > 0 && json->size() + size + 2 > limits.maxResponseBytes) {
                // Remembered apart from the return value, because a stop by this callback must not
                // be reported as a failure of the database.
                tooLarge = true;
                return false;
            }
            if (count++ > 0)
                kept = kept && json->append(",", 1);
            kept = kept && json->append(data, size);
            return kept;
        },
        &error);
    // Checked before `kept` and `ok`: when the callback ended the stream itself, the reason is
    // known here and whatever streamRows says of it is secondary.
    if (tooLarge) {
        *reply = errorReply({500, QStringLiteral("54000"), QStringLiteral("Response too large"),
                             QStringLiteral("The result holds more than %1 bytes of JSON").arg(limits.maxResponseBytes),
                             QStringLiteral("Read fewer rows or columns at a time")});
        return false;
    }
    // Closes the array and finishes the spool before `ok` is looked at, so a spool that failed
    // midway is reported as such and not as a database error.
    if (!kept || !json->append("]", 1) || !json->finish()) {
        // The files of answers a caller does not read count against what it may hold, as any answer does.
        *reply = json->refused()
                     ? errorReply({503, QStringLiteral("53200"),
                                   QStringLiteral("The gateway holds too much for this caller's answers"),
                                   QJsonValue::Null, QStringLiteral("Read the answers already asked for first")})
                     : errorReply(
                           {500, QStringLiteral("53100"), QStringLiteral("could not keep the answer for its client")});
        return false;
    }
    if (!ok) {
        *reply = sqlErrorReply(error, identity);
        return false;
    }
    // Handed over only once the array is complete; every error path above drops the spool with the
    // local pointer.
    out->rowsJson = std::move(json);
    out->rows = count;
    return true;
}

// A JSON value as the text of a parameter. `written` is the value as the client wrote it (empty when unknown):
// numbers, and objects and arrays that may hold numbers, keep their digits.
QVariant jsonToParam(const QJsonValue &v, const QString &sqlType, const QByteArray &written = {}) {
    // A QJsonValue may hold a number as a double, so 1.10 would come back as 1.1 and long decimals
    // would lose digits; the written text avoids this. An array meant for an SQL array type is
    // left out, because PostgreSQL expects its own array literal there and not JSON.
    if (!written.isEmpty() &&
        (v.isDouble() || ((v.isObject() || v.isArray()) && !sqlType.endsWith(QLatin1String("[]")))))
        return QString::fromUtf8(written);
    switch (v.type()) {
    case QJsonValue::Null:
    case QJsonValue::Undefined:
        // A null QString, not an empty one, so that the parameter is bound as SQL NULL.
        return QVariant(QMetaType::fromType<QString>());
    case QJsonValue::Bool:
        return v.toBool() ? QStringLiteral("true") : QStringLiteral("false");
    case QJsonValue::Double:
        // QJsonDocument writes only arrays and objects at its top, so the number is wrapped in an
        // array and the brackets are cut off again: "[1.5]" becomes "1.5".
        return QString::fromUtf8(QJsonDocument(QJsonArray{v}).toJson(QJsonDocument::Compact)).mid(1).chopped(1);
    case QJsonValue::String:
        return v.toString();
    case QJsonValue::Array:
        // For a type such as text[], strings go in bare and other items by way of this function.
        // The inner call passes no type, so a nested array becomes JSON text: [1,true,"a"] gives
        // the items 1, true and a.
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

// Ends the transaction of a request that succeeded; each handler returns through it last, when the
// reply is complete.
HttpReply finish(QSqlDatabase &db, const Preferences &prefs, HttpReply reply, const RequestIdentity &identity) {
    SqlError error;
    // A commit can still fail, for instance on a deferred constraint, and then the prepared reply
    // is thrown away for the error. A rollback keeps the reply as it was built.
    if (prefs.rollback) {
        Sql::rollback(db);
    } else if (!Sql::commit(db, &error)) {
        return sqlErrorReply(error, identity);
    }
    if (!prefs.applied.isEmpty())
        reply.header("Preference-Applied", prefs.applied.join(QLatin1String(", ")).toUtf8());
    return reply;
}

RestError tooManyTerms(const RestLimits &limits) {
    return {
        400, QStringLiteral("PGRST100"), QStringLiteral("\"failed to parse query\" too many terms"),
        QStringLiteral("A request may hold at most %1 filters, select items and ordering terms").arg(limits.maxTerms)};
}

// Parses the query string into `query`; false with `reply` filled when it is not valid or too large.
bool parseRequestQuery(const HttpRequest &request, const QStringList &ignored, const RestLimits &limits,
                       Rest::ParsedQuery *query, HttpReply *reply) {
    Rest::ParseError perr;
    if (!Rest::parseQuery(request.query, ignored, query, &perr)) {
        *reply = errorReply(parseError(perr));
        return false;
    }
    // Counted on the parsed query, before any SQL is built from it, so the cost of an oversized
    // request ends at parsing.
    if (RestSqlBuilder::termCount(*query) > limits.maxTerms) {
        *reply = errorReply(tooManyTerms(limits));
        return false;
    }
    return true;
}

// Answers GET and HEAD on a table. Both the row query and the optional count are built before the
// transaction begins; the rows are then read first and the count after them in the same
// transaction.
HttpReply readRelation(QSqlDatabase &db, const HttpRequest &request, const RequestIdentity &identity,
                       const SchemaCache &schema, const SchemaRelation &rel, const Preferences &prefs,
                       const RestLimits &limits) {
    Rest::ParsedQuery query;
    HttpReply reply;
    if (!parseRequestQuery(request, {QStringLiteral("columns"), QStringLiteral("on_conflict")}, limits, &query, &reply))
        return reply;
    Rest::ResourceQuery &root = query.resource(QString());
    // Range: 0-19 (items) stands for offset/limit when the query has none.
    const QByteArray range = request.header("range");
    // The header gives way as soon as the query names a limit or an offset, even just one of them,
    // so the two sources are not mixed.
    if (!range.isEmpty() && !root.limit && !root.offset) {
        // Without "=" indexOf gives -1 and the text is taken from its start, so "items=0-19" and
        // "0-19" read alike. A missing bound comes out as empty text and fails its number
        // conversion.
        const QList<QByteArray> bounds = range.mid(range.indexOf('=') + 1).split('-');
        bool okLow = false, okHigh = false;
        const qint64 low = bounds.value(0).trimmed().toLongLong(&okLow);
        const qint64 high = bounds.value(1).trimmed().toLongLong(&okHigh);
        // "0-19" sets offset 0 and limit 20, as both ends are included; "5-" sets only the offset.
        // Without a readable lower bound the whole header is ignored.
        if (okLow) {
            root.offset = low;
            if (okHigh && high >= low)
                root.limit = high - low + 1;
        }
    }
    // Made after the Range header was written into `query`, so the offset and limit it set belong
    // to what is built here.
    RestSqlBuilder builder(schema, query);
    RestError rerr;
    const SqlText source = SqlText::ident(schema.schema()) + "." + SqlText::ident(rel.name);
    SqlText inner;
    if (!builder.selectStatement(rel, source, true, true, &inner, &rerr, limits.maxRows))
        return errorReply(rerr);
    SqlText counter;
    // Whichever count the client named, exact, planned or estimated, the same counting statement
    // runs. Without one the counter stays empty and is skipped below.
    if (!prefs.count.isEmpty() && !RestSqlBuilder(schema, query).countStatement(rel, source, &counter, &rerr))
        return errorReply(rerr);
    SqlError serr;
    if (!Sql::beginRequest(db, identity, &request, true, &serr))
        return sqlErrorReply(serr, identity);
    Result result;
    if (!readRows(db, inner, &result, &reply, identity, limits))
        return reply;
    std::optional<qint64> total;
    if (!counter.isEmpty()) {
        QSqlQuery q(db);
        if (!Sql::exec(q, counter.text(), counter.values(), &serr))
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
    int status = 200;
    // 206 says that the answer is a part of a known total: 20 rows of 57, or any offset above 0.
    // When nothing was counted the status stays 200.
    if (total && (offset > 0 || result.rows < *total))
        status = 206;
    reply = HttpReply::json(status, QByteArray());
    if (!fillBody(request, result, singular, &reply, &rerr))
        return errorReply(rerr);
    // HttpReply::json set the plain JSON type; a singular answer replaces it in place instead of
    // adding a second content type.
    if (singular)
        reply.headers[0].second = kObject;
    reply.header("Content-Range", contentRange(offset, result.rows, total).toUtf8());
    return finish(db, prefs, reply, identity);
}

// Runs a write wrapped as "with _w as (<statement>) select <rows as json>, <count>[, <extra>]" in the request's
// transaction, and refuses a singular request that did not touch exactly one row.
bool runWrite(QSqlDatabase &db, const HttpRequest &request, const RequestIdentity &identity, RestSqlBuilder &builder,
              const SchemaRelation &rel, const SqlText &statement, const SqlText &extra, bool representation,
              const RestLimits &limits, Result *result, HttpReply *reply) {
    RestError rerr;
    SqlText inner;
    // Builds the answer's select over `_w`, the rows the write returns, so that the query's select
    // list shapes them as it shapes a read.
    if (!builder.selectStatement(rel, "_w", false, false, &inner, &rerr)) {
        *reply = errorReply(rerr);
        return false;
    }
    // A data-changing WITH must stay at the top: the size check reads its outcome from a second one.
    const SqlText rows =
        representation ? "(select coalesce(json_agg(_s), '[]'::json)::text from (" + inner + ") _s)" : "''";
    // The row count comes from `_w` itself, because c1 is just an empty text when no
    // representation is wanted. The outer select puts the size between c2 and c3, the order
    // runResult reads.
    const SqlText sql = "with _w as (" + statement + "), _r as (select " + rows +
                        " as c1, (select count(*) from _w) as c2" + (extra.isEmpty() ? "" : ", ") + extra +
                        (extra.isEmpty() ? "" : " as c3") +
                        ") select case when octet_length(c1) <= " + SqlText::value(limits.maxResponseBytes) +
                        " then c1 end, c2, octet_length(c1)" + (extra.isEmpty() ? "" : ", c3") + " from _r";
    SqlError serr;
    if (!Sql::beginRequest(db, identity, &request, false, &serr)) {
        *reply = sqlErrorReply(serr, identity);
        return false;
    }
    if (!runResult(db, sql, result, reply, identity, limits))
        return false;
    // The number of rows is known only after the write ran. Refusing it here keeps the caller from
    // finish, so a singular PATCH that matched three rows answers 406 and is not committed.
    if (wantsSingular(request) && result->rows != 1) {
        *reply = errorReply(notSingular(result->rows));
        return false;
    }
    return true;
}

// Insert and upsert.
HttpReply insertRows(QSqlDatabase &db, const HttpRequest &request, const RequestIdentity &identity,
                     const SchemaCache &schema, const SchemaRelation &rel, const Preferences &prefs,
                     const RestLimits &limits) {
    // Serves POST, and PUT as an upsert. The body is parsed here to learn its columns and check
    // them against the schema cache, but the text itself goes to the database, which turns it into
    // typed rows.
    QJsonParseError jerr;
    const QJsonDocument doc = QJsonDocument::fromJson(request.body, &jerr);
    if (jerr.error != QJsonParseError::NoError || (!doc.isArray() && !doc.isObject())) {
        return errorReply(
            {400, QStringLiteral("PGRST102"), QStringLiteral("Empty or invalid json"),
             jerr.error != QJsonParseError::NoError ? QJsonValue(jerr.errorString()) : QJsonValue(QJsonValue::Null)});
    }
    // A single object is treated as an array of one, so the rest handles one shape.
    QJsonArray rows = doc.isArray() ? doc.array() : QJsonArray{doc.object()};
    QStringList columns;
    if (request.hasQuery(QStringLiteral("columns"))) {
        // The listed columns decide alone: other keys of the body are neither looked up nor
        // inserted.
        columns = columnsParam(request.queryValue(QStringLiteral("columns")));
    } else {
        // Collects the keys of all rows in the order they first appear. [{"a":1},{"b":2}] gives
        // the columns a and b, and each row gets null, not the column's default, for the one it
        // lacks.
        for (const QJsonValue &row : rows) {
            if (!row.isObject())
                return errorReply({400, QStringLiteral("PGRST102"), QStringLiteral("All object keys must match")});
            for (const QString &key : row.toObject().keys()) {
                if (!columns.contains(key))
                    columns << key;
            }
        }
    }
    // Checked before any SQL is built, so a misspelled key gets the schema cache error rather than
    // one from the database.
    for (const QString &c : columns) {
        if (!rel.column(c))
            return errorReply(unknownPayloadColumn(rel, c));
    }
    Rest::ParsedQuery query;
    HttpReply reply;
    if (!parseRequestQuery(request, {QStringLiteral("columns"), QStringLiteral("on_conflict")}, limits, &query, &reply))
        return reply;
    RestSqlBuilder builder(schema, query);
    RestError rerr;

    QList<SqlText> quoted;
    for (const QString &c : columns)
        quoted << SqlText::ident(c);
    const SqlText target = SqlText::ident(schema.schema()) + "." + SqlText::ident(rel.name);
    // The body as sent, so numbers keep their digits (json_populate_recordset reads them as written).
    const SqlText json = SqlText::value(QString::fromUtf8(doc.isArray() ? request.body : "[" + request.body + "]"));
    SqlText insert;
    // An empty array has no keys either and comes this way; it inserts no row.
    if (columns.isEmpty()) {
        // Each element of [{}, {}] is one row of defaults.
        insert = "insert into " + target + " select from json_array_elements(" + json + "::json)";
    } else {
        // The same list serves the insert and the select, since SQL matches the two by position.
        const SqlText list = SqlText::join(quoted, ", ");
        insert = "insert into " + target + " (" + list + ") select " + list +
                 " from json_populate_recordset(null::" + target + ", " + json + "::json)";
    }
    // Without a resolution no conflict clause is added, and a duplicate key fails in the database
    // as 23505, which becomes a 409.
    if (!prefs.resolution.isEmpty()) {
        // The conflict target is what the client names, or else the primary key. A table without
        // one needs on_conflict, or the request ends in the 400 below.
        QStringList conflict = request.hasQuery(QStringLiteral("on_conflict"))
                                   ? columnsParam(request.queryValue(QStringLiteral("on_conflict")))
                                   : rel.primaryKey;
        QList<SqlText> conflictQuoted;
        for (const QString &c : conflict) {
            if (!rel.column(c))
                return errorReply(RestSqlBuilder::unknownColumn(rel, c));
            conflictQuoted << SqlText::ident(c);
        }
        if (conflictQuoted.isEmpty())
            return errorReply({400, QStringLiteral("PGRST100"), QStringLiteral("on_conflict needs columns")});
        // Each inserted column is overwritten with the value the refused row carried: for
        // {"id":1,"name":"x"} that is "id" = excluded."id", "name" = excluded."name". Columns
        // absent from the payload keep their stored values.
        QList<SqlText> sets;
        for (const QString &c : columns)
            sets << SqlText::ident(c) + " = excluded." + SqlText::ident(c);
        // Rows made of defaults alone leave nothing to assign, and "do update set" without an
        // assignment is not valid SQL, so they fall back to doing nothing.
        if (prefs.resolution == QLatin1String("ignore-duplicates") || sets.isEmpty())
            insert += " on conflict (" + SqlText::join(conflictQuoted, ", ") + ") do nothing";
        else
            insert +=
                " on conflict (" + SqlText::join(conflictQuoted, ", ") + ") do update set " + SqlText::join(sets, ", ");
    }
    const bool representation = prefs.returnMode == QLatin1String("representation");
    // A plain insert that asks nothing back returns no column, as the hosted service runs it: a RETURNING that
    // names columns makes the table's read rules judge the new rows too, and a row only the insert's own rule
    // allows would be refused here and stored there. An upsert reads `xmax` for its status (201 when a row was
    // inserted), which takes the read rules in either form.
    const bool plain = !representation && prefs.resolution.isEmpty();
    // A freshly inserted row has xmax 0, while one that the conflict clause updated does not. For
    // a plain insert the constant is enough, because `_w` is then only counted.
    insert += plain ? SqlText(" returning 1") : SqlText(" returning *, (xmax = 0) as \"_inserted\"");
    Result result;
    if (!runWrite(db, request, identity, builder, rel, insert,
                  plain ? SqlText() : SqlText("(select coalesce(bool_or(\"_inserted\"), false) from _w)"),
                  representation, limits, &result, &reply))
        return reply;
    const bool singular = wantsSingular(request);
    // An upsert that inserted at least one row is a 201; one that only updated or skipped rows is
    // a 200. Where all rows were skipped `_w` is empty, and the coalesce in the extra column
    // yields false.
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
                     const SchemaCache &schema, const SchemaRelation &rel, const Preferences &prefs, bool isDelete,
                     const RestLimits &limits) {
    // Both verbs share the query parsing, the condition and the answer; they differ in the
    // statement, in when a missing filter is refused, and in Content-Range.
    Rest::ParsedQuery query;
    HttpReply reply;
    if (!parseRequestQuery(request, {QStringLiteral("columns"), QStringLiteral("on_conflict")}, limits, &query, &reply))
        return reply;
    RestSqlBuilder builder(schema, query);
    RestError rerr;
    const SqlText target = SqlText::ident(schema.schema()) + "." + SqlText::ident(rel.name);
    // The hosted service refuses a write of a whole table (its safe-update guard): a forgotten filter must not
    // change or delete every row the caller reaches.
    const Rest::ResourceQuery *root = query.find(QString());
    // Looks only at the conditions of the root resource, the table itself; conditions placed on
    // another resource of the query do not make the write a filtered one.
    const bool filtered = root && !root->where.children.empty();
    const auto unfiltered = [&] {
        return errorReply({400, QStringLiteral("21000"),
                           isDelete ? QStringLiteral("DELETE requires a WHERE clause")
                                    : QStringLiteral("UPDATE requires a WHERE clause")});
    };
    // A delete can be judged at once. An update has to wait for its body, since an empty object
    // changes nothing and is allowed without a filter.
    if (isDelete && !filtered)
        return unfiltered();
    SqlText where;
    if (!builder.whereClause(rel, &where, &rerr))
        return errorReply(rerr);
    SqlText change;
    if (isDelete) {
        // Returning t0.* and not a bare * matters for the update below, where `_p` is in scope too
        // and would add its columns to `_w`.
        change = "delete from " + target + " as t0 where " + where + " returning t0.*";
    } else {
        QJsonParseError jerr;
        const QJsonDocument doc = QJsonDocument::fromJson(request.body, &jerr);
        // An array is refused here, unlike in an insert: one set of values applies to all matching
        // rows.
        if (jerr.error != QJsonParseError::NoError || !doc.isObject()) {
            return errorReply({400, QStringLiteral("PGRST102"), QStringLiteral("Empty or invalid json"),
                               jerr.error != QJsonParseError::NoError ? QJsonValue(jerr.errorString())
                                                                      : QJsonValue(QJsonValue::Null)});
        }
        const QJsonObject values = doc.object();
        QList<SqlText> sets;
        for (const QString &c : values.keys()) {
            if (!rel.column(c))
                return errorReply(unknownPayloadColumn(rel, c));
            // `_p` is the body read as one record of the table's type, so the database converts
            // each value to its column's type.
            sets << SqlText::ident(c) + " = _p." + SqlText::ident(c);
        }
        // An empty object becomes a read of the matching rows, so the row count, the singular
        // check and a representation still work.
        if (sets.isEmpty()) {
            change = "select t0.* from " + target + " t0 where " + where;
        } else if (!filtered) {
            return unfiltered();
        } else {
            change = "update " + target + " as t0 set " + SqlText::join(sets, ", ") +
                     " from json_populate_record(null::" + target + ", " +
                     SqlText::value(QString::fromUtf8(request.body)) + "::json) _p where " + where + " returning t0.*";
        }
    }
    const bool representation = prefs.returnMode == QLatin1String("representation");
    Result result;
    if (!runWrite(db, request, identity, builder, rel, change, SqlText(), representation, limits, &result, &reply))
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

// Gathers the arguments, picks the overload they fit, checks the method against its volatility,
// and then runs one of two kinds of statement: rows, streamed by readRows, or a single value,
// fetched by runResult.
HttpReply callFunction(QSqlDatabase &db, const HttpRequest &request, const RequestIdentity &identity,
                       const SchemaCache &schema, const QString &name, const Preferences &prefs,
                       const RestLimits &limits) {
    QJsonObject args;
    QHash<QString, QByteArray> written; // each argument as the body wrote it
    QStringList ignored{QStringLiteral("columns"), QStringLiteral("on_conflict")};
    const bool isGet = request.method == "GET" || request.method == "HEAD";
    if (isGet) {
        // GET /rpc/fn?a=1: the arguments are the query keys that name parameters.
        for (const auto &[k, v] : request.query) {
            for (const SchemaFunction *f : schema.functions(name)) {
                for (const SchemaFunctionArg &a : f->args) {
                    // The name of a parameter in any overload counts, and the first value of a
                    // repeated key is kept. In /rpc/fn?a=1&id=eq.3, where only a is a parameter, a
                    // becomes the argument "1" and id stays with the query.
                    if (a.name == k && !args.contains(k)) {
                        args.insert(k, v);
                        // The key is withheld from the query parser, which would otherwise try to
                        // read the argument's value as a filter.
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
        // Keeps the text of each argument next to its parsed value, so that jsonToParam can pass
        // numbers on digit for digit.
        written = JsonText::members(request.body);
    }
    const SchemaFunction *fn = nullptr;
    // The first overload wins for which all given names are parameters and all parameters without
    // a default are given. With f(a) listed before f(a, b), the names a and b skip the first and
    // take the second.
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
    // Reached for an unknown function and for a known one whose overloads all fail to fit; the
    // message lists the names that were tried.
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
    // "v" is the catalog's mark for a volatile function, one that may change data, which a GET or
    // HEAD must not do. It can be tested only now, as overloads may differ in it.
    if (isGet && fn->volatility == QLatin1String("v"))
        return errorReply({405, QStringLiteral("PGRST101"),
                           QStringLiteral("Cannot use the GET method on RPC with a volatile function")});

    Rest::ParsedQuery query;
    HttpReply reply;
    if (!parseRequestQuery(request, ignored, limits, &query, &reply))
        return reply;
    RestSqlBuilder builder(schema, query);
    RestError rerr;
    QList<SqlText> callArgs;
    for (const SchemaFunctionArg &a : fn->args) {
        // An omitted argument is left out of the call, so the database applies its default. The
        // arguments are passed by name, which makes gaps and order harmless.
        if (!args.contains(a.name))
            continue;
        // The type is the catalog's own spelling of the parameter's type.
        callArgs << SqlText::ident(a.name) + " => " +
                        SqlText::value(jsonToParam(args.value(a.name), a.sqlType, written.value(a.name))) +
                        "::" + SqlText::raw(a.sqlType);
    }
    const SqlText call =
        SqlText::ident(schema.schema()) + "." + SqlText::ident(fn->name) + "(" + SqlText::join(callArgs, ", ") + ")";
    SqlText sql;  // a value: its JSON text and 1
    SqlText rows; // a table or set result: its rows
    // True when the answer is made of rows. It picks between `rows` with readRows and `sql` with
    // runResult, so it has to agree with the branches below on which of the two is filled.
    const bool tableResult = fn->returnsSet || (fn->returnsComposite && !fn->returnRelation.isEmpty() &&
                                                schema.relation(fn->returnRelation));
    // The result has the shape of a known table, so the builder treats the call as its source and
    // the query's select list and filters apply. The row cap is passed only for a set.
    if (fn->returnsComposite && !fn->returnRelation.isEmpty() && schema.relation(fn->returnRelation)) {
        if (!builder.selectStatement(*schema.relation(fn->returnRelation), call, true, true, &rows, &rerr,
                                     fn->returnsSet ? limits.maxRows : 0))
            return errorReply(rerr);
    } else if (fn->returnsSet) {
        rows = "select * from " + call + " _f" +
               (limits.maxRows > 0 ? " limit " + SqlText::value(limits.maxRows) : SqlText());
    } else if (fn->returnsVoid) {
        // The cast makes the call part of the select, so the function runs; its text is not used,
        // as a void function is answered 204.
        sql = "select (" + call + ")::text as c1, 0 as c2";
    } else if (fn->returnsComposite) {
        // A composite that is not a table in the schema cache is written as one object by the
        // database.
        sql = "select row_to_json(_s)::text as c1, 1 as c2 from " + call + " _s";
    } else {
        sql = "select to_json(" + call + ")::text as c1, 1 as c2";
    }
    SqlError serr;
    // Marks the request as a read for GET and HEAD, as readRelation does; a POST may write
    // whatever the function's volatility.
    if (!Sql::beginRequest(db, identity, &request, isGet, &serr))
        return sqlErrorReply(serr, identity);
    Result result;
    if (tableResult ? !readRows(db, rows, &result, &reply, identity, limits)
                    : !runResult(db, capped(sql, false, limits), &result, &reply, identity, limits))
        return reply;
    if (fn->returnsVoid) {
        reply = HttpReply::empty(204);
    } else {
        // One row of a table type (not a set of them) is answered as an object, as PostgREST does.
        const bool singular = (wantsSingular(request) || (!fn->returnsSet && fn->returnsComposite)) && tableResult;
        // `singular` is limited to row results because fillBody cuts the outer brackets: a
        // function returning the array [1,2] as its single value would otherwise be answered as
        // 1,2.
        reply = HttpReply::json(200, QByteArray());
        if (!fillBody(request, result, singular, &reply, &rerr))
            return errorReply(rerr);
        if (tableResult)
            reply.header("Content-Range", contentRange(0, result.rows, std::nullopt).toUtf8());
    }
    return finish(db, prefs, reply, identity);
}

} // namespace

// `authenticated` matters for 42501 alone and `message` for 21000 alone; the other codes map the
// same way for all callers.
int RestService::statusForSqlState(const QString &code, bool authenticated, const QString &message) {
    // PostgREST's documented table (its error reference, "HTTP Status Codes"), most specific entry first: whole
    // codes, then classes (the first two characters). A statement cut by its time limit (57014) is a 500 there,
    // like the rest of class 57; a program limit (class 54) too.
    if (code == QLatin1String("PGRST301"))
        return 401;
    if (code == QLatin1String("PGRST000"))
        return 503;
    if (code == QLatin1String("23503") || code == QLatin1String("23505"))
        return 409;
    // A write attempted in a read-only transaction, as when a function called by GET tries to
    // change data: the method is what does not fit.
    if (code == QLatin1String("25006"))
        return 405;
    // One code, two causes. The missing filter is the client's mistake and a 400; other cases,
    // such as a subquery that returns more than one row, are a 500.
    if (code == QLatin1String("21000"))
        return message.endsWith(QLatin1String("requires a WHERE clause")) ? 400 : 500;
    // An exception to class 53, which is 503 in the table below; the next test does the same for
    // P0001 within class P0. Whole codes must therefore stay ahead of the class lookup.
    if (code == QLatin1String("53400"))
        return 500;
    if (code == QLatin1String("P0001"))
        return 400;
    if (code == QLatin1String("42883") || code == QLatin1String("42P01"))
        return 404;
    if (code == QLatin1String("42P17"))
        return 500;
    // Insufficient privilege: an anonymous caller is told to sign in (401), while a known one is
    // told that it may not (403).
    if (code == QLatin1String("42501"))
        return authenticated ? 403 : 401;
    // Lets a database function choose the status by raising such a code: PT402 answers 402. A rest
    // that is no number, or is outside 100 to 599, gives 500.
    if (code.startsWith(QLatin1String("PT"))) {
        bool ok = false;
        const int status = code.mid(2).toInt(&ok);
        return ok && status >= 100 && status <= 599 ? status : 500;
    }
    static const QHash<QString, int> kClasses{{"08", 503}, {"09", 500}, {"0L", 403}, {"0P", 403}, {"25", 500},
                                              {"28", 403}, {"2D", 500}, {"38", 500}, {"39", 500}, {"3B", 500},
                                              {"40", 500}, {"53", 503}, {"54", 500}, {"55", 500}, {"57", 500},
                                              {"58", 500}, {"F0", 500}, {"HV", 500}, {"P0", 500}, {"XX", 500}};
    // Classes missing from the table are taken as the client's fault: 22P02, a badly written
    // value, gives 400, while 57014 falls under class 57 and gives 500.
    return kClasses.value(code.left(2), 400);
}

// Sends a request to its handler. The path is expected to begin with /rest/v1/, which is cut off
// by length without being compared.
HttpReply RestService::execute(QSqlDatabase &db, const HttpRequest &request, const RequestIdentity &identity,
                               const std::shared_ptr<const SchemaCache> &schema, const RestLimits &limits) {
    // Reads name their schema in Accept-Profile and writes in Content-Profile. A single schema is
    // served, so a profile may be absent or must equal it.
    const QByteArray profile =
        request.header(request.method == "GET" || request.method == "HEAD" ? "accept-profile" : "content-profile");
    if (!profile.isEmpty() && profile != schema->schema().toUtf8()) {
        return errorReply({406, QStringLiteral("PGRST106"),
                           QStringLiteral("The schema must be one of the following: %1").arg(schema->schema())});
    }
    QString rest = request.path.mid(QStringLiteral("/rest/v1/").size());
    while (rest.endsWith(QLatin1Char('/')))
        rest.chop(1);
    // Decoded after the trailing slashes are cut, so an encoded slash stays part of the name:
    // "users%2F" becomes "users/" and is refused below as an unknown relation.
    rest = QUrl::fromPercentEncoding(rest.toUtf8());
    if (rest.isEmpty())
        return HttpReply::json(200, QByteArray(R"({"swagger":"2.0","info":{"title":"local backend"}})"));
    const Preferences prefs = parsePreferences(request);
    // Comes before the test for a slash, which would refuse each function path; mid(4) drops the
    // "rpc/".
    if (rest.startsWith(QLatin1String("rpc/"))) {
        if (request.method != "POST" && request.method != "GET" && request.method != "HEAD")
            return errorReply({405, QStringLiteral("PGRST101"), QStringLiteral("Only GET and POST are allowed")});
        return callFunction(db, request, identity, *schema, rest.mid(4), prefs, limits);
    }
    if (rest.contains(QLatin1Char('/')))
        return errorReply(RestSqlBuilder::unknownRelation(schema->schema(), rest));
    // Points into the schema cache, which the caller's shared pointer keeps alive while the
    // handler runs.
    const SchemaRelation *rel = schema->relation(rest);
    if (!rel)
        return errorReply(RestSqlBuilder::unknownRelation(schema->schema(), rest));
    const QByteArray &m = request.method;
    if (m == "GET" || m == "HEAD")
        return readRelation(db, request, identity, *schema, *rel, prefs, limits);
    if (m == "POST")
        return insertRows(db, request, identity, *schema, *rel, prefs, limits);
    if (m == "PATCH")
        return changeRows(db, request, identity, *schema, *rel, prefs, false, limits);
    if (m == "DELETE")
        return changeRows(db, request, identity, *schema, *rel, prefs, true, limits);
    // PUT is an insert that replaces on conflict, by the primary key unless on_conflict names
    // other columns.
    if (m == "PUT")
        return insertRows(
            db, request, identity, *schema, *rel,
            [&] {
                // A changed copy: the resolution is forced even if the client asked to ignore
                // duplicates, while `applied` still lists what the client sent.
                Preferences p = prefs;
                p.resolution = QStringLiteral("merge-duplicates");
                return p;
            }(),
            limits);
    return errorReply(
        {405, QStringLiteral("PGRST117"), QStringLiteral("Unsupported HTTP method: %1").arg(QString::fromLatin1(m))});
}
