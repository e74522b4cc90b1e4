#pragma once

#include <QList>
#include <QPair>
#include <QString>
#include <QStringList>

#include <optional>
#include <vector>

// The PostgREST URL grammar, parsed into plain values. Nothing here knows the schema or builds SQL; every
// name is checked against the catalog later and every value travels as a bound parameter.
namespace Rest {

struct ParseError {
    QString message;
    QString details;
};

struct JsonStep {
    bool asText = false; // "->>" rather than "->"
    QString key;
};

// A column reference, possibly into a JSON value: data->a->>b.
struct Field {
    QString name;
    QList<JsonStep> path;
    bool operator==(const Field &o) const { return name == o.name && path.size() == o.path.size(); }
};

struct SelectItem {
    enum class Kind { Column, Star, Embed };
    Kind kind = Kind::Column;
    Field field;        // Column
    QString alias;      // Column and Embed
    QString cast;       // Column: "text", "int4" …
    QString relation;   // Embed: a table, a foreign-key column or a foreign-key name
    QStringList hints;  // Embed: what followed "!" ("inner", "left" or a key/column name)
    bool inner = false; // Embed: "!inner"
    QList<SelectItem> children;
};

struct Filter {
    Field field;
    bool negated = false;
    QString op;         // eq neq gt gte lt lte like ilike match imatch is isdistinct in fts plfts phfts wfts cs cd
                        // ov sl sr nxr nxl adj
    QString quantifier; // "", "any" or "all"
    QString language;   // fts(<language>)
    QString value;      // the operand, verbatim
    QStringList list;   // in.(…) and quantified {…} operands
};

// A condition tree: a filter, or and/or over conditions.
struct Condition {
    enum class Kind { Filter, And, Or };
    Kind kind = Kind::And;
    bool negated = false; // for And/Or (a filter carries its own)
    Filter filter;
    std::vector<Condition> children;
};

struct OrderTerm {
    QString relation; // ordering a parent by a column of an embedded to-one row: rel(col)
    Field field;
    bool desc = false;
    enum class Nulls { Default, First, Last } nulls = Nulls::Default;
};

// Filters, ordering and paging of the top level (path "") or of one embedded resource (path "a" or "a.b").
struct ResourceQuery {
    Condition where; // an And
    QList<OrderTerm> order;
    std::optional<qint64> limit;
    std::optional<qint64> offset;
};

struct ParsedQuery {
    QList<SelectItem> select; // empty means "*"
    QList<QPair<QString, ResourceQuery>> resources;
    ResourceQuery &resource(const QString &path);
    const ResourceQuery *find(const QString &path) const;
};

Field parseField(const QString &text, ParseError *error);
QList<SelectItem> parseSelect(const QString &text, ParseError *error);
// "not.eq.5", "in.(a,\"b,c\")", "like(any).{a*,b*}", "fts(english).cat"
bool parseFilter(const QString &field, const QString &value, Filter *out, ParseError *error);
// The value of or=/and=: "(a.eq.1,or(b.is.null,c.gt.2))".
bool parseLogic(const QString &value, bool isOr, bool negated, Condition *out, ParseError *error);
QList<OrderTerm> parseOrder(const QString &text, ParseError *error);
// The list of in.(…): unquoted items end at "," or ")"; "…" may hold both, \" and \\ escape.
bool parseList(const QString &text, QStringList *out, ParseError *error);

// Sorts every query parameter into select/filters/order/paging; `ignored` keys (columns, on_conflict …)
// are left to the caller.
bool parseQuery(const QList<QPair<QString, QString>> &params, const QStringList &ignored, ParsedQuery *out,
                ParseError *error);

} // namespace Rest
