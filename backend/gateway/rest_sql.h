#pragma once

#include "http_types.h"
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

// A statement as a list of pieces: SQL text the gateway writes itself (keywords, its own aliases, names from the
// catalog quoted as identifiers) and the values of a request, each a separate bound parameter. Nothing scans
// the text afterwards, so no value (and no name a request chose) can become SQL or a parameter marker.
class SqlText {
public:
    SqlText() = default;
    // Text of this program (a literal): never anything a request sent.
    SqlText(const char *sql);
    // Text made at run time from what the gateway itself chose (its aliases, a catalog type name).
    static SqlText raw(const QString &sql);
    // A name, quoted: a catalog name or an alias a request chose.
    static SqlText ident(const QString &name);
    // A value, bound as a parameter.
    static SqlText value(const QVariant &value);
    static SqlText join(const QList<SqlText> &parts, const char *separator);

    SqlText &operator+=(const SqlText &other);
    friend SqlText operator+(SqlText a, const SqlText &b) { return a += b; }
    bool isEmpty() const { return m_pieces.isEmpty(); }

    // The text with "?" for each value, and the values in that order.
    QString text() const;
    QVariantList values() const;

private:
    struct Piece {
        bool isValue = false;
        QString text;
        QVariant value;
    };
    QList<Piece> m_pieces;
};

// How much a request may ask of the database and of the gateway's memory.
struct RestLimits {
    qint64 maxRows = 1000;                        // rows of a read (0: no limit), as the hosted service's max-rows
    qint64 maxResponseBytes = 64LL * 1024 * 1024; // the JSON of one answer
    int maxTerms = 1000;                          // filters, and/or groups and select items of one request
    SpoolRoom room = {};                          // for an answer kept in a file: its connection's account
};

// Turns parsed PostgREST queries into statements. Identifiers come only from the schema cache (quoted), casts
// only from a list of type names, values only as parameters; a name the catalog does not know is an error.
class RestSqlBuilder {
public:
    RestSqlBuilder(const SchemaCache &schema, const Rest::ParsedQuery &query)
        : m_schema(schema)
        , m_query(query) {}

    // "select <list> from <source> t0 where … order by … limit … offset …" for the top level of a read, with
    // `source` the relation (or a function call standing for it). `maxRows` > 0 caps the limit.
    bool selectStatement(const SchemaRelation &rel, const SqlText &source, bool applyWhere, bool applyPaging,
                         SqlText *sql, RestError *error, qint64 maxRows = 0);
    // "select count(*) from <source> t0 where …": the rows the read would give without paging, the conditions
    // of its !inner embeds included.
    bool countStatement(const SchemaRelation &rel, const SqlText &source, SqlText *sql, RestError *error);
    // The WHERE clause of the top level over alias t0 ("true" when there is none).
    bool whereClause(const SchemaRelation &rel, SqlText *sql, RestError *error);

    static RestError unknownColumn(const SchemaRelation &rel, const QString &column);
    static RestError unknownRelation(const QString &schema, const QString &name);
    // PostgreSQL array literal of texts: {"a","b \"c\""}.
    static QString arrayLiteral(const QStringList &items);
    // The SQL spelling of a cast a request may ask for ("int" → "integer", "text[]" …); empty when not allowed.
    static QString castType(const QString &requested);
    // Filters, and/or groups and select items of a query, for the caps of RestLimits.
    static int termCount(const Rest::ParsedQuery &query);

private:
    struct Embed {
        const SchemaRelation *target = nullptr;
        QStringList parentColumns; // joined column pairs: parent.col = child.col
        QStringList childColumns;
        bool toOne = false;
    };

    SqlText nextAlias();
    SqlText relationName(const SchemaRelation &rel) const;
    bool selectList(const SchemaRelation &rel, const SqlText &alias, const QList<Rest::SelectItem> &items,
                    const QString &path, QList<SqlText> *out, QList<SqlText> *conditions, RestError *error);
    bool resolveEmbed(const SchemaRelation &parent, const Rest::SelectItem &item, Embed *out, RestError *error);
    bool condition(const SchemaRelation &rel, const SqlText &alias, const Rest::Condition &c, const QString &path,
                   const QList<Rest::SelectItem> &items, SqlText *out, RestError *error);
    bool filter(const SchemaRelation &rel, const SqlText &alias, const Rest::Filter &f, const QString &path,
                const QList<Rest::SelectItem> &items, SqlText *out, RestError *error);
    bool fieldExpr(const SchemaRelation &rel, const SqlText &alias, const Rest::Field &field, SqlText *out,
                   RestError *error);
    bool orderClause(const SchemaRelation &rel, const SqlText &alias, const QList<Rest::OrderTerm> &terms,
                     const QList<Rest::SelectItem> &items, SqlText *out, RestError *error);
    SqlText joinCondition(const Embed &e, const SqlText &parentAlias, const SqlText &childAlias) const;
    bool embedWhere(const Embed &e, const Rest::SelectItem &item, const QString &path, const SqlText &childAlias,
                    SqlText *out, RestError *error);

    const SchemaCache &m_schema;
    const Rest::ParsedQuery &m_query;
    int m_aliasCounter = 0;
};
