#pragma once

#include "postgrest_grammar.h"
#include "schema_cache.h"

#include <QJsonObject>
#include <QVariantList>

// A failure of a REST request, in the shape of the error body: {code, message, details, hint}.
struct RestError {
    int status = 400;
    QString code;
    QString message;
    QJsonValue details = QJsonValue::Null;
    QJsonValue hint = QJsonValue::Null;

    bool isSet() const { return !code.isEmpty(); }
    QByteArray body() const;
};

// Turns parsed PostgREST queries into SQL text plus positional parameters. Identifiers come only from the
// schema cache (quoted), values only as parameters; a name the catalog does not know is an error.
class RestSqlBuilder {
public:
    RestSqlBuilder(const SchemaCache &schema, const Rest::ParsedQuery &query)
        : m_schema(schema)
        , m_query(query) {}

    // A placeholder for `value`. Fragments may be assembled in any order: finalize() numbers the placeholders
    // in the order they appear in the final text.
    QString param(const QVariant &value);
    // Replaces the placeholders of `sql` with "?" and returns the values in text order.
    QVariantList finalize(QString *sql) const;

    // "select <list> from <source> t0 where … order by … limit … offset …" for the top level of a read, with
    // `source` the relation (or a CTE/function call standing for it).
    bool selectStatement(const SchemaRelation &rel, const QString &source, bool applyWhere, bool applyPaging,
                         QString *sql, RestError *error);
    // The WHERE clause of the top level over alias t0 ("true" when there is none).
    bool whereClause(const SchemaRelation &rel, QString *sql, RestError *error);

    static RestError unknownColumn(const SchemaRelation &rel, const QString &column);
    static RestError unknownRelation(const QString &schema, const QString &name);
    // PostgreSQL array literal of texts: {"a","b \"c\""}.
    static QString arrayLiteral(const QStringList &items);

private:
    struct Embed {
        const SchemaRelation *target = nullptr;
        QStringList parentColumns; // joined column pairs: parent.col = child.col
        QStringList childColumns;
        bool toOne = false;
    };

    QString nextAlias();
    bool selectList(const SchemaRelation &rel, const QString &alias, const QList<Rest::SelectItem> &items,
                    const QString &path, QStringList *out, QStringList *conditions, RestError *error);
    bool resolveEmbed(const SchemaRelation &parent, const Rest::SelectItem &item, Embed *out, RestError *error);
    bool condition(const SchemaRelation &rel, const QString &alias, const Rest::Condition &c, const QString &path,
                   const QList<Rest::SelectItem> &items, QString *out, RestError *error);
    bool filter(const SchemaRelation &rel, const QString &alias, const Rest::Filter &f, const QString &path,
                const QList<Rest::SelectItem> &items, QString *out, RestError *error);
    bool fieldExpr(const SchemaRelation &rel, const QString &alias, const Rest::Field &field, QString *out,
                   RestError *error);
    bool orderClause(const SchemaRelation &rel, const QString &alias, const QList<Rest::OrderTerm> &terms,
                     const QList<Rest::SelectItem> &items, QString *out, RestError *error);
    QString joinCondition(const Embed &e, const QString &parentAlias, const QString &childAlias) const;
    bool embedWhere(const Embed &e, const Rest::SelectItem &item, const QString &path, const QString &childAlias,
                    QString *out, RestError *error);

    const SchemaCache &m_schema;
    const Rest::ParsedQuery &m_query;
    int m_aliasCounter = 0;
    QVariantList m_values;
};
