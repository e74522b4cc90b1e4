/*
 * Collects filters, ordering and paging into a PostgrestRequest and sends it. The builder methods
 * only edit the request's parameters and preferences; nothing goes out until a method that returns
 * a task is called. Those methods are const and hand a copy of the request to a free coroutine, so
 * the builder can be reused or destroyed while the request runs. All of them end in
 * sendPostgrest(), which builds the URL and headers, raises backend errors and parses the body;
 * the wrappers above it decide what zero, one or several rows mean.
 */
#include "platform/supabase/postgrest_filter_builder.h"

#include "platform/supabase/supabase_client.h"
#include "platform/supabase/supabase_internal.h"

namespace {

const QByteArray kObjectAccept = "application/vnd.pgrst.object+json";

// Replaces a header of the same name in any letter case, so the request holds a single Accept and
// sendPostgrest() does not add its default one.
void setHeader(PostgrestRequest &request, const QByteArray &name, const QByteArray &value) {
    for (auto &header : request.headers) {
        if (header.first.compare(name, Qt::CaseInsensitive) == 0) {
            header.second = value;
            return;
        }
    }
    request.headers.emplace_back(name, value);
}

// Raised when the row count is checked on this side. It has the code, status and "N rows" wording
// that sendMaybeSingle() looks for in a backend error, so callers handle one kind of failure.
PostgrestException notSingle(qsizetype rows) {
    return PostgrestException(
        QStringLiteral("PGRST116"), QStringLiteral("JSON object requested, multiple (or no) rows returned"),
        QStringLiteral("Results contain %1 rows, application/vnd.pgrst.object+json requires 1 row").arg(rows),
        QJsonValue(), 406);
}

std::optional<qint64> totalFromContentRange(const QByteArray &contentRange) {
    const qsizetype slash = contentRange.indexOf('/');
    if (slash < 0)
        return std::nullopt;
    bool ok = false;
    const qint64 total = contentRange.mid(slash + 1).trimmed().toLongLong(&ok);
    return ok ? std::optional<qint64>(total) : std::nullopt;
}

QCoro::Task<QJsonObject> sendSingle(PostgrestRequest request) {
    setHeader(request, "Accept", kObjectAccept);
    const PostgrestResponse response = co_await sendPostgrest(std::move(request), true);
    co_return response.data.toObject();
}

QCoro::Task<std::optional<QJsonObject>> sendMaybeSingle(PostgrestRequest request) {
    // A read asks for a plain array, so that no row is an ordinary empty answer and not an error
    // to be caught. More than one row still throws.
    if (request.method == "GET") {
        const PostgrestResponse response = co_await sendPostgrest(std::move(request), false);
        const QJsonArray rows = response.data.toArray();
        if (rows.size() > 1)
            throw notSingle(rows.size());
        if (rows.isEmpty())
            co_return std::nullopt;
        co_return rows.first().toObject();
    }
    // A write asks the backend for one object, so that it undoes a write of several rows.
    setHeader(request, "Accept", kObjectAccept);
    try {
        const PostgrestResponse response = co_await sendPostgrest(std::move(request), true);
        co_return response.data.toObject();
    } catch (const PostgrestException &e) {
        // Only "no rows" becomes an empty result. The blank before the 0 matters: "contain 10
        // rows" has no " 0 rows" in it, so that error is thrown on, like every other code.
        if (e.code() != QLatin1String("PGRST116") || !e.details().toString().contains(QLatin1String(" 0 rows")))
            throw;
    }
    co_return std::nullopt;
}

QCoro::Task<QJsonArray> sendRows(PostgrestRequest request) {
    const PostgrestResponse response = co_await sendPostgrest(std::move(request), false);
    // toArray() gives an empty array for data that is not an array, so a bare object or scalar
    // yields no rows here.
    co_return response.data.toArray();
}

} // namespace

// With `object` the caller wants exactly one row as an object, and an array in the answer is
// checked and unwrapped. The flag does not set the Accept header; sendSingle() and
// sendMaybeSingle() do that beforehand.
QCoro::Task<PostgrestResponse> sendPostgrest(PostgrestRequest request, bool object) {
    QPointer<SupabaseClient> client = request.client;
    const QString token = co_await SupabaseInternal::bearerOf(client);

    QByteArray query;
    // Parameters keep their order, and a key may appear several times, as with gte and lt on one
    // column. Keys and values are encoded here, once, so the builder methods must store them
    // unencoded.
    for (const auto &[key, value] : request.params) {
        if (!query.isEmpty())
            query += '&';
        query += SupabaseInternal::percentEncode(key) + '=' + SupabaseInternal::percentEncode(value);
    }
    QByteArray url =
        client->endpoint(QStringLiteral("/rest/v1/")).toEncoded() + SupabaseInternal::encodePath(request.path);
    if (!query.isEmpty())
        url += '?' + query;

    HttpRequest http;
    http.method = request.method;
    http.url = QUrl::fromEncoded(url, QUrl::StrictMode);
    http.headers = client->baseHeaders(token);
    http.headers += request.headers;
    // The default Accept is added only when the request brings none; otherwise the object form set
    // by setHeader() would compete with it.
    bool hasAccept = false;
    for (const auto &header : request.headers)
        hasAccept = hasAccept || header.first.compare("Accept", Qt::CaseInsensitive) == 0;
    if (!hasAccept)
        http.headers.emplace_back("Accept", "application/json");
    // All preferences share one header, for example "return=representation, count=exact".
    if (!request.prefer.isEmpty())
        http.headers.emplace_back("Prefer", request.prefer.join(QStringLiteral(", ")).toUtf8());
    if (request.method != "GET" && request.method != "HEAD") {
        http.headers.emplace_back("Content-Type", "application/json");
        http.body = request.body;
    }
    http.timeoutMs = client->requestTimeoutMs();

    const HttpResponse response = co_await client->transport().send(std::move(http));
    if (!response.isSuccess())
        throw SupabaseInternal::postgrestError(response);

    PostgrestResponse result;
    result.status = response.status;
    // The total is read only when a count preference was sent; otherwise result.count is left as
    // it was.
    const bool counted = std::any_of(request.prefer.cbegin(), request.prefer.cend(),
                                     [](const QString &p) { return p.startsWith(QLatin1String("count=")); });
    if (counted)
        result.count = totalFromContentRange(response.header("Content-Range"));
    if (response.body.isEmpty()) {
        // 201/204 without representation.
        result.data = object ? QJsonValue(QJsonObject()) : QJsonValue(QJsonArray());
        co_return result;
    }
    result.data = parseJsonBody(response.body);
    if (result.data.isUndefined())
        throw PostgrestException(QString(), QStringLiteral("Respuesta del servidor ilegible"),
                                 QString::fromUtf8(response.body.left(200)), QJsonValue(), response.status);
    if (object && result.data.isArray()) {
        // A server that ignored the object request: enforce it here.
        const QJsonArray rows = result.data.toArray();
        if (rows.size() != 1)
            throw notSingle(rows.size());
        result.data = rows.first();
    }
    co_return result;
}

PostgrestFilterBuilder &PostgrestFilterBuilder::select(const QString &columns) {
    // A later select() replaces the earlier column list instead of adding a second parameter.
    m_request.params.removeIf([](const auto &p) { return p.first == QLatin1String("select"); });
    m_request.params.prepend({QStringLiteral("select"), PostgrestEncoding::cleanColumns(columns)});
    if (m_request.method != "GET" && m_request.method != "HEAD") {
        // A write returns its rows only when asked to, so selecting columns replaces any earlier
        // return= preference with representation.
        m_request.prefer.removeIf([](const QString &p) { return p.startsWith(QLatin1String("return=")); });
        m_request.prefer.append(QStringLiteral("return=representation"));
    }
    return *this;
}

PostgrestFilterBuilder &PostgrestFilterBuilder::addFilter(const QString &column, const QString &operand) {
    // Appends without looking for the same column, so repeated filters add up: gte 5 and lt 10 on
    // one column are both sent and both must hold.
    m_request.params.append({column, operand});
    return *this;
}

PostgrestFilterBuilder &PostgrestFilterBuilder::filter(const QString &column, FilterOp op, const QVariant &value) {
    return addFilter(column, PostgrestEncoding::operand(op, value));
}

PostgrestFilterBuilder &PostgrestFilterBuilder::eq(const QString &column, const QVariant &value) {
    return filter(column, FilterOp::Eq, value);
}

PostgrestFilterBuilder &PostgrestFilterBuilder::neq(const QString &column, const QVariant &value) {
    return filter(column, FilterOp::Neq, value);
}

PostgrestFilterBuilder &PostgrestFilterBuilder::gt(const QString &column, const QVariant &value) {
    return filter(column, FilterOp::Gt, value);
}

PostgrestFilterBuilder &PostgrestFilterBuilder::gte(const QString &column, const QVariant &value) {
    return filter(column, FilterOp::Gte, value);
}

PostgrestFilterBuilder &PostgrestFilterBuilder::lt(const QString &column, const QVariant &value) {
    return filter(column, FilterOp::Lt, value);
}

PostgrestFilterBuilder &PostgrestFilterBuilder::lte(const QString &column, const QVariant &value) {
    return filter(column, FilterOp::Lte, value);
}

// The pattern goes out as given, so % and _ in it act as wildcards; text typed by a user is not
// escaped here.
PostgrestFilterBuilder &PostgrestFilterBuilder::like(const QString &column, const QString &pattern) {
    return filter(column, FilterOp::Like, pattern);
}

PostgrestFilterBuilder &PostgrestFilterBuilder::ilike(const QString &column, const QString &pattern) {
    return filter(column, FilterOp::Ilike, pattern);
}

// Sends is.null. eq() with a null value sends eq.null instead, which is not a test for SQL NULL.
PostgrestFilterBuilder &PostgrestFilterBuilder::isNull(const QString &column) {
    return filter(column, FilterOp::Is, QVariant());
}

PostgrestFilterBuilder &PostgrestFilterBuilder::is(const QString &column, const QVariant &value) {
    return filter(column, FilterOp::Is, value);
}

PostgrestFilterBuilder &PostgrestFilterBuilder::in(const QString &column, const QVariantList &values) {
    return filter(column, FilterOp::In, values);
}

PostgrestFilterBuilder &PostgrestFilterBuilder::in(const QString &column, const QStringList &values) {
    // Converted to variants so that both overloads share the quoting of list items: {"a,b", "c"}
    // becomes in.("a,b",c).
    QVariantList list;
    list.reserve(values.size());
    for (const QString &v : values)
        list << v;
    return filter(column, FilterOp::In, list);
}

PostgrestFilterBuilder &PostgrestFilterBuilder::notFilter(const QString &column, FilterOp op, const QVariant &value) {
    // The negation precedes the operator, giving for example not.in.(1,2) or not.is.null.
    return addFilter(column, QStringLiteral("not.") + PostgrestEncoding::operand(op, value));
}

PostgrestFilterBuilder &PostgrestFilterBuilder::or_(const QList<Condition> &conditions) {
    QStringList parts;
    for (const Condition &c : conditions)
        parts << c.encode();
    // The whole list is one parameter. A second call adds another "or", and a row must then
    // satisfy both groups.
    return addFilter(QStringLiteral("or"), QLatin1Char('(') + parts.join(QLatin1Char(',')) + QLatin1Char(')'));
}

PostgrestFilterBuilder &PostgrestFilterBuilder::order(const QString &column, bool ascending, bool nullsFirst) {
    const QString key = column + (ascending ? QStringLiteral(".asc") : QStringLiteral(".desc")) +
                        (nullsFirst ? QStringLiteral(".nullsfirst") : QStringLiteral(".nullslast"));
    // Further keys are joined to the existing parameter, and the first call stays the main sort
    // key: order=estado.asc.nullslast,id.desc.nullslast.
    for (auto &param : m_request.params) {
        if (param.first == QLatin1String("order")) {
            param.second += QLatin1Char(',') + key;
            return *this;
        }
    }
    m_request.params.append({QStringLiteral("order"), key});
    return *this;
}

PostgrestFilterBuilder &PostgrestFilterBuilder::limit(int count) {
    // The last limit wins. An offset set by range() is kept.
    m_request.params.removeIf([](const auto &p) { return p.first == QLatin1String("limit"); });
    m_request.params.append({QStringLiteral("limit"), QString::number(count)});
    return *this;
}

PostgrestFilterBuilder &PostgrestFilterBuilder::range(int from, int to) {
    // Replaces an earlier range() or limit() entirely, so the two parameters always belong
    // together.
    m_request.params.removeIf(
        [](const auto &p) { return p.first == QLatin1String("limit") || p.first == QLatin1String("offset"); });
    m_request.params.append({QStringLiteral("offset"), QString::number(from)});
    // Both ends are included, hence the + 1: range(10, 19) sends offset=10 and limit=10.
    m_request.params.append({QStringLiteral("limit"), QString::number(to - from + 1)});
    return *this;
}

QCoro::Task<QJsonObject> PostgrestFilterBuilder::single() const {
    return sendSingle(m_request);
}

QCoro::Task<std::optional<QJsonObject>> PostgrestFilterBuilder::maybeSingle() const {
    return sendMaybeSingle(m_request);
}

QCoro::Task<PostgrestResponse> PostgrestFilterBuilder::count(CountOption option) const {
    // The preference is added to a copy, so a later execute() on the same builder does not ask for
    // a count.
    PostgrestRequest request = m_request;
    const char *name = option == CountOption::Exact     ? "exact"
                       : option == CountOption::Planned ? "planned"
                                                        : "estimated";
    request.prefer.append(QStringLiteral("count=") + QLatin1String(name));
    return sendPostgrest(std::move(request), false);
}

QCoro::Task<PostgrestResponse> PostgrestFilterBuilder::execute() const {
    return sendPostgrest(m_request, false);
}

QCoro::Task<QJsonArray> PostgrestFilterBuilder::rows() const {
    return sendRows(m_request);
}
