/*
 * Turns a table name and an operation into a filled PostgrestRequest, handed back inside a
 * PostgrestFilterBuilder that takes the filters and is awaited. Nothing is sent here. Each
 * operation works on a copy of m_base, so one builder can start several independent requests.
 * Reads add their columns through the filter builder, while inserts, upserts, updates and deletes
 * all go through write(), which sets the method, the Prefer entries and the body.
 */
#include "platform/supabase/postgrest_query_builder.h"

#include "platform/supabase/supabase_client.h"
#include "platform/supabase/supabase_internal.h"

#include <QSet>

PostgrestQueryBuilder::PostgrestQueryBuilder(SupabaseClient *client, const QString &table) {
    m_base.client = client;
    m_base.path = table;
}

PostgrestFilterBuilder PostgrestQueryBuilder::select(const QString &columns) const {
    PostgrestFilterBuilder builder(m_base);
    builder.select(columns);
    return builder;
}

PostgrestFilterBuilder PostgrestQueryBuilder::write(QByteArray method, const QJsonValue &body, QStringList prefer,
                                                    const QString &onConflict) const {
    PostgrestRequest request = m_base;
    request.method = std::move(method);
    request.prefer = std::move(prefer);
    // Undefined means no body at all, as remove() asks; an empty object would still be written as
    // JSON.
    if (!body.isUndefined())
        request.body = SupabaseInternal::jsonBytes(body);
    // For example [{"a":1},{"a":2,"b":3}] gives columns="a","b", and the first row gets no value
    // of its own for b.
    if (body.isArray()) {
        // Several rows: name the union of their keys, so a key missing in one row is null (or default) there.
        QStringList columns;
        QSet<QString> seen;
        for (const QJsonValue &row : body.toArray()) {
            const QJsonObject object = row.toObject();
            for (auto it = object.begin(); it != object.end(); ++it) {
                // The set only answers whether a key was seen; the list keeps the order in which
                // keys first appear.
                if (!seen.contains(it.key())) {
                    seen.insert(it.key());
                    columns << QLatin1Char('"') + it.key() + QLatin1Char('"');
                }
            }
        }
        // An empty array, or rows without any key, sends no columns parameter.
        if (!columns.isEmpty())
            request.params.append({QStringLiteral("columns"), columns.join(QLatin1Char(','))});
    }
    if (!onConflict.isEmpty())
        request.params.append({QStringLiteral("on_conflict"), PostgrestEncoding::cleanColumns(onConflict)});
    return PostgrestFilterBuilder(std::move(request));
}

PostgrestFilterBuilder PostgrestQueryBuilder::insert(const QJsonObject &row, bool defaultToNull) const {
    return write("POST", row, defaultToNull ? QStringList() : QStringList{QStringLiteral("missing=default")});
}

PostgrestFilterBuilder PostgrestQueryBuilder::insert(const QJsonArray &rows, bool defaultToNull) const {
    return write("POST", rows, defaultToNull ? QStringList() : QStringList{QStringLiteral("missing=default")});
}

namespace {

// The resolution entry is present in both cases; missing=default joins it only when defaultToNull
// is false.
QStringList upsertPrefer(bool ignoreDuplicates, bool defaultToNull) {
    QStringList prefer{ignoreDuplicates ? QStringLiteral("resolution=ignore-duplicates")
                                        : QStringLiteral("resolution=merge-duplicates")};
    if (!defaultToNull)
        prefer << QStringLiteral("missing=default");
    return prefer;
}

} // namespace

PostgrestFilterBuilder PostgrestQueryBuilder::upsert(const QJsonObject &row, const QString &onConflict,
                                                     bool ignoreDuplicates, bool defaultToNull) const {
    return write("POST", row, upsertPrefer(ignoreDuplicates, defaultToNull), onConflict);
}

PostgrestFilterBuilder PostgrestQueryBuilder::upsert(const QJsonArray &rows, const QString &onConflict,
                                                     bool ignoreDuplicates, bool defaultToNull) const {
    return write("POST", rows, upsertPrefer(ignoreDuplicates, defaultToNull), onConflict);
}

PostgrestFilterBuilder PostgrestQueryBuilder::update(const QJsonObject &values) const {
    return write("PATCH", values, {});
}

// Passes Undefined, not a null value, because write() would serialize null as a body.
PostgrestFilterBuilder PostgrestQueryBuilder::remove() const {
    return write("DELETE", QJsonValue(QJsonValue::Undefined), {});
}
