// libFuzzer target: every query parameter a client can send goes through this grammar first, then into the
// statement builder (which must finish, whatever the names hold), and every byte of a connection through the
// framing guard.
#include "http_types.h"
#include "postgrest_grammar.h"
#include "request_guard.h"
#include "rest_sql.h"

#include <cstddef>
#include <cstdint>

namespace {

const SchemaCache &fuzzSchema() {
    static const auto schema = [] {
        const auto column = [](const char *name, const char *type) {
            SchemaColumn c;
            c.name = QString::fromLatin1(name);
            c.udtName = c.sqlType = QString::fromLatin1(type);
            return c;
        };
        SchemaRelation parent;
        parent.name = QStringLiteral("col");
        parent.columns = {column("id", "uuid"), column("col", "text"), column("data", "jsonb")};
        SchemaRelation child;
        child.name = QStringLiteral("hijo");
        child.columns = {column("id", "uuid"), column("col_id", "uuid"), column("col", "text")};
        SchemaForeignKey key;
        key.name = QStringLiteral("hijo_col_id_fkey");
        key.table = QStringLiteral("hijo");
        key.columns = {QStringLiteral("col_id")};
        key.refTable = QStringLiteral("col");
        key.refColumns = {QStringLiteral("id")};
        return SchemaCache::fromParts(QStringLiteral("public"), {parent, child}, {key});
    }();
    return *schema;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    const QByteArray raw(reinterpret_cast<const char *>(data), static_cast<qsizetype>(size));
    const QList<QPair<QString, QString>> params = HttpRequest::parseQuery(raw);
    Rest::ParsedQuery query;
    Rest::ParseError error;
    if (Rest::parseQuery(params, {QStringLiteral("columns"), QStringLiteral("on_conflict")}, &query, &error)) {
        RestSqlBuilder builder(fuzzSchema(), query);
        SqlText sql;
        RestError rerr;
        if (builder.selectStatement(*fuzzSchema().relation(QStringLiteral("col")), "public.col", true, true, &sql,
                                    &rerr, 1000))
            (void)sql.text().size(), (void)sql.values().size();
    }
    HttpRequestGuard guard({1024, 2048, 4096});
    guard.feed(raw);
    // The pieces on their own, as the select, order and logic parameters.
    const QString text = QString::fromUtf8(raw);
    Rest::parseSelect(text, &error);
    Rest::parseOrder(text, &error);
    Rest::Condition condition;
    Rest::parseLogic(text, true, false, &condition, &error);
    Rest::Filter filter;
    Rest::parseFilter(QStringLiteral("col"), text, &filter, &error);
    return 0;
}
