#pragma once

#include "platform/supabase/postgrest_filter_builder.h"

// The operation on one table: supabase().from("ordenes").select(...) / insert / upsert / update / remove,
// each answering a PostgrestFilterBuilder for filters, select() of the written rows, and awaiting.
class PostgrestQueryBuilder {
public:
    PostgrestQueryBuilder(SupabaseClient *client, const QString &table);

    // Reads columns: "*", "id, nombre", embedded rows "*, destinatarios!left(nombre, telefono)".
    PostgrestFilterBuilder select(const QString &columns = QStringLiteral("*")) const;
    // Inserts one row (object) or several (array; a key missing in a row is written as null, or as the column
    // default with defaultToNull false).
    PostgrestFilterBuilder insert(const QJsonObject &row, bool defaultToNull = true) const;
    PostgrestFilterBuilder insert(const QJsonArray &rows, bool defaultToNull = true) const;
    // Inserts, or updates the row that has the same `onConflict` columns ("tenant_id,fecha_salida"; empty:
    // the primary key); with ignoreDuplicates an existing row is left as it is.
    PostgrestFilterBuilder upsert(const QJsonObject &row, const QString &onConflict = {}, bool ignoreDuplicates = false,
                                  bool defaultToNull = true) const;
    PostgrestFilterBuilder upsert(const QJsonArray &rows, const QString &onConflict = {}, bool ignoreDuplicates = false,
                                  bool defaultToNull = true) const;
    // Changes the rows that match the filters that follow (without a filter: every row the user may change).
    PostgrestFilterBuilder update(const QJsonObject &values) const;
    // Deletes the rows that match the filters that follow.
    PostgrestFilterBuilder remove() const;

private:
    PostgrestFilterBuilder write(QByteArray method, const QJsonValue &body, QStringList prefer,
                                 const QString &onConflict = {}) const;
    PostgrestRequest m_base;
};
