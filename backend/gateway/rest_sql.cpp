/*
 * Builds the SQL of a REST read from pieces that carry their own bound values. selectStatement and
 * countStatement begin at alias t0 and walk the select list, which recurses into embedded
 * relations as correlated subqueries; filters, order and paging are then looked up in the query
 * under a dotted path. Column names are checked against the schema cache on the way, and a failure
 * fills a RestError and returns false, after which the output is not to be used. Aliases come from
 * one counter shared by the whole builder, so nested subqueries do not capture each other's
 * columns.
 */
#include "rest_sql.h"

#include "db.h"

#include <QJsonDocument>

// Unset details and hint are written as JSON null rather than left out, so a client finds the same
// four keys in each error.
QByteArray RestError::body() const {
    QJsonObject o{{"code", code}, {"message", message}, {"details", details}, {"hint", hint}};
    return QJsonDocument(o).toJson(QJsonDocument::Compact);
}

// SqlText ------------------------------------------------------------------------------------------------------

SqlText::SqlText(const char *sql) {
    // A null or empty literal adds no piece, which keeps isEmpty() true for it. The text is read
    // as Latin-1, so literals have to stay within that range.
    if (sql && *sql)
        m_pieces.append({false, QString::fromLatin1(sql), {}});
}

SqlText SqlText::raw(const QString &sql) {
    SqlText t;
    if (!sql.isEmpty())
        t.m_pieces.append({false, sql, {}});
    return t;
}

SqlText SqlText::ident(const QString &name) {
    return raw(Sql::quoteIdent(name));
}

SqlText SqlText::value(const QVariant &value) {
    SqlText t;
    // A null QVariant still becomes a piece: the marker and its value must both exist, or the
    // later parameters would shift by one.
    t.m_pieces.append({true, {}, value});
    return t;
}

// The separator goes between parts only, so one part comes back unchanged and an empty list gives
// an empty SqlText. Callers that need a valid clause must supply a neutral term such as "true"
// themselves.
SqlText SqlText::join(const QList<SqlText> &parts, const char *separator) {
    SqlText out;
    for (qsizetype i = 0; i < parts.size(); ++i) {
        if (i > 0)
            out += SqlText(separator);
        out += parts[i];
    }
    return out;
}

SqlText &SqlText::operator+=(const SqlText &other) {
    m_pieces += other.m_pieces;
    return *this;
}

// Walks the pieces in the same order as values(), so the nth "?" belongs to the nth value.
// Fragments can therefore be built in one order and joined in another without renumbering
// anything.
QString SqlText::text() const {
    QString out;
    for (const Piece &p : m_pieces)
        out += p.isValue ? QStringLiteral("?") : p.text;
    return out;
}

QVariantList SqlText::values() const {
    QVariantList out;
    for (const Piece &p : m_pieces) {
        if (p.isValue)
            out << p.value;
    }
    return out;
}

// RestSqlBuilder -----------------------------------------------------------------------------------------------

RestError RestSqlBuilder::unknownColumn(const SchemaRelation &rel, const QString &column) {
    // 42703 is PostgreSQL's own code for an undefined column, given here before the statement
    // reaches the database.
    return {400, QStringLiteral("42703"), QStringLiteral("column %1.%2 does not exist").arg(rel.name, column)};
}

RestError RestSqlBuilder::unknownRelation(const QString &schema, const QString &name) {
    return {404, QStringLiteral("PGRST205"),
            QStringLiteral("Could not find the table '%1.%2' in the schema cache").arg(schema, name)};
}

QString RestSqlBuilder::arrayLiteral(const QStringList &items) {
    QStringList quoted;
    for (QString item : items) {
        // Backslashes are doubled before quotes are escaped. In the other order the backslash put
        // before a quote would itself be doubled, and the quote would end the element early.
        item.replace(QLatin1Char('\\'), QLatin1String("\\\\"));
        item.replace(QLatin1Char('"'), QLatin1String("\\\""));
        // Each item is quoted even when it looks plain, so an item NULL stays the text NULL, an
        // empty item stays an empty string, and a comma inside an item does not split it. The
        // items a and b,c give {"a","b,c"}; no items give {}.
        quoted << QLatin1Char('"') + item + QLatin1Char('"');
    }
    return QLatin1Char('{') + quoted.join(QLatin1Char(',')) + QLatin1Char('}');
}

// The result is put into the statement as plain text, since a type name cannot be a bound
// parameter; the fixed list is what keeps request text out of it. New entries must therefore be
// literal type names.
QString RestSqlBuilder::castType(const QString &requested) {
    static const QHash<QString, QString> kTypes{
        {"text", "text"},
        {"varchar", "varchar"},
        {"char", "char"},
        {"bpchar", "bpchar"},
        {"name", "name"},
        {"int", "integer"},
        {"int2", "smallint"},
        {"int4", "integer"},
        {"int8", "bigint"},
        {"integer", "integer"},
        {"smallint", "smallint"},
        {"bigint", "bigint"},
        {"numeric", "numeric"},
        {"decimal", "numeric"},
        {"real", "real"},
        {"float4", "real"},
        {"float8", "double precision"},
        {"float", "double precision"},
        {"double precision", "double precision"},
        {"bool", "boolean"},
        {"boolean", "boolean"},
        {"date", "date"},
        {"time", "time"},
        {"timetz", "timetz"},
        {"timestamp", "timestamp"},
        {"timestamptz", "timestamptz"},
        {"interval", "interval"},
        {"uuid", "uuid"},
        {"json", "json"},
        {"jsonb", "jsonb"},
    };
    QString name = requested.trimmed().toLower();
    // One array suffix is taken off before the lookup and put back after it: " INT[] " becomes
    // "int[]", then "int", and returns "integer[]". "text[][]" leaves "text[]", which is not in
    // the list, and so does "varchar(10)" fail; both return an empty string.
    const bool array = name.endsWith(QLatin1String("[]"));
    if (array)
        name.chop(2);
    const auto it = kTypes.constFind(name);
    if (it == kTypes.cend())
        return {};
    return array ? it.value() + QLatin1String("[]") : it.value();
}

namespace {

// Counts the node itself and everything below it, so a group costs one term besides its members
// and deep nesting is not free.
int conditionTerms(const Rest::Condition &c) {
    int n = 1;
    for (const Rest::Condition &child : c.children)
        n += conditionTerms(child);
    return n;
}

// An embed costs one term plus its own items: id,orders(id,total) is 1 + (1 + 2) = 4. An empty
// list counts as 0 although selectList later expands it to all columns.
int selectTerms(const QList<Rest::SelectItem> &items) {
    int n = 0;
    for (const Rest::SelectItem &item : items)
        n += 1 + selectTerms(item.children);
    return n;
}

} // namespace

int RestSqlBuilder::termCount(const Rest::ParsedQuery &query) {
    int n = selectTerms(query.select);
    // The root of each resource's condition tree is a container and not something the request
    // wrote, hence the minus one: a root with two filters counts 3 - 1 = 2, and an empty root
    // counts 0. Order terms are added too, as each may cost a subquery.
    for (const auto &entry : query.resources)
        n += conditionTerms(entry.second.where) - 1 + int(entry.second.order.size());
    return n;
}

// The counter only grows, also across several statements of one builder, so a number is not reused
// while an outer query still refers to it.
SqlText RestSqlBuilder::nextAlias() {
    return SqlText::raw(QStringLiteral("e%1").arg(++m_aliasCounter));
}

SqlText RestSqlBuilder::relationName(const SchemaRelation &rel) const {
    return SqlText::ident(m_schema.schema()) + "." + SqlText::ident(rel.name);
}

// Checks the column first, then appends the JSON steps as bound parameters. The field
// data->items->>0 over t0 becomes t0."data"->?::text->>?::int with the values "items" and 0. Only
// the column is checked against the catalog; a missing JSON key gives SQL null instead of an
// error.
bool RestSqlBuilder::fieldExpr(const SchemaRelation &rel, const SqlText &alias, const Rest::Field &field, SqlText *out,
                               RestError *error) {
    if (!rel.column(field.name)) {
        *error = unknownColumn(rel, field.name);
        return false;
    }
    SqlText expr = alias + "." + SqlText::ident(field.name);
    for (const Rest::JsonStep &step : field.path) {
        bool isIndex = false;
        // PostgreSQL has separate -> operators for integer and text operands, so the cast tells it
        // which one is meant; an untyped parameter would leave that open. A step that parses as an
        // integer is taken as an array index.
        const int index = step.key.toInt(&isIndex);
        expr += step.asText ? "->>" : "->";
        expr += isIndex ? SqlText::value(index) + "::int" : SqlText::value(step.key) + "::text";
    }
    *out = expr;
    return true;
}

// Finds the single foreign key that links the parent to the embedded item and records the joined
// columns from the parent's side. No match is an error, and so is more than one, because picking a
// key silently would return the wrong rows.
bool RestSqlBuilder::resolveEmbed(const SchemaRelation &parent, const Rest::SelectItem &item, Embed *out,
                                  RestError *error) {
    QList<SchemaForeignKey> candidates;
    QString targetName = item.relation;
    // A relation of that name takes precedence over a key or column with the same name, and keys
    // in both directions are considered.
    if (m_schema.relation(item.relation)) {
        candidates = m_schema.keysBetween(parent.name, item.relation);
    } else {
        // A foreign-key column of the parent, or a foreign-key name, stands for the relation it leads to.
        for (const SchemaForeignKey &k : m_schema.keysFrom(parent.name)) {
            // With a key orders.customer_id to customers, embedding "customer_id" in orders
            // targets customers. The comparison is with a one-column list, so a composite key can
            // be reached here by its constraint name but not by one of its columns.
            if (k.columns == QStringList{item.relation} || k.name == item.relation) {
                candidates << k;
                targetName = k.refTable;
            }
        }
    }
    if (!item.hints.isEmpty()) {
        QList<SchemaForeignKey> kept;
        // Each hint must match the same key, by its constraint name, its single local column, its
        // single referenced column or the table that owns it. Several hints therefore narrow the
        // choice and do not widen it.
        for (const SchemaForeignKey &k : candidates) {
            bool all = true;
            for (const QString &hint : item.hints) {
                if (k.name != hint && k.columns != QStringList{hint} && k.refColumns != QStringList{hint} &&
                    k.table != hint)
                    all = false;
            }
            if (all)
                kept << k;
        }
        candidates = kept;
    }
    const SchemaRelation *target = m_schema.relation(targetName);
    if (candidates.isEmpty() || !target) {
        *error = {400, QStringLiteral("PGRST200"),
                  QStringLiteral("Could not find a relationship between '%1' and '%2' in the schema cache")
                      .arg(parent.name, item.relation),
                  QStringLiteral("Searched for a foreign key relationship between '%1' and '%2' in the schema '%3', "
                                 "but no matches were found.")
                      .arg(parent.name, item.relation, m_schema.schema())};
        return false;
    }
    // Two keys from messages to users, on sender_id and receiver_id, end up here without a hint.
    // The names of the candidates go into the details so that the client can choose one with "!".
    if (candidates.size() > 1) {
        QStringList names;
        for (const SchemaForeignKey &k : candidates)
            names << k.name;
        *error = {300, QStringLiteral("PGRST201"),
                  QStringLiteral("Could not embed because more than one relationship was found for '%1' and '%2'")
                      .arg(parent.name, item.relation),
                  names.join(QLatin1String(", ")),
                  QStringLiteral("Try changing '%1' to one of the relationship names, for example '%1!%2'")
                      .arg(item.relation, candidates.first().name)};
        return false;
    }
    const SchemaForeignKey &k = candidates.first();
    out->target = target;
    // The side that owns the key sees at most one row, as a foreign key refers to unique columns.
    // A key from a table to itself meets this test as well and is read in the to-one direction.
    if (k.table == parent.name && k.refTable == target->name) {
        out->toOne = true;
        out->parentColumns = k.columns;
        out->childColumns = k.refColumns;
    } else {
        out->toOne = false;
        out->parentColumns = k.refColumns;
        out->childColumns = k.columns;
    }
    return true;
}

// Pairs the columns by position, so both lists must keep the order of the key. For a key on (a, b)
// to (x, y) seen from its owner this gives child.x = parent.a and child.y = parent.b.
SqlText RestSqlBuilder::joinCondition(const Embed &e, const SqlText &parentAlias, const SqlText &childAlias) const {
    QList<SqlText> parts;
    for (qsizetype i = 0; i < e.parentColumns.size() && i < e.childColumns.size(); ++i) {
        parts << childAlias + "." + SqlText::ident(e.childColumns[i]) + " = " + parentAlias + "." +
                     SqlText::ident(e.parentColumns[i]);
    }
    return SqlText::join(parts, " and ");
}

// Gives "true" when the path has no filters, so callers can join the result with "and" without a
// special case. It is called again for each alias under which the relation is queried, because the
// alias is written into the text.
bool RestSqlBuilder::embedWhere(const Embed &e, const Rest::SelectItem &item, const QString &path,
                                const SqlText &childAlias, SqlText *out, RestError *error) {
    const Rest::ResourceQuery *rq = m_query.find(path);
    SqlText where = "true";
    if (rq && !rq->where.children.empty()) {
        if (!condition(*e.target, childAlias, rq->where, path, item.children, &where, error))
            return false;
    }
    *out = where;
    return true;
}

// The key under which the filters, order and paging of an embed are looked up: "lines" inside
// "orders" gives "orders.lines". An alias replaces the relation name, so two embeds of one
// relation can have different filters.
static QString embedPath(const QString &parentPath, const Rest::SelectItem &item) {
    const QString name = item.alias.isEmpty() ? item.relation : item.alias;
    return parentPath.isEmpty() ? name : parentPath + QLatin1Char('.') + name;
}

// Appends one output expression per column to *out, and to *conditions what the chosen embeds
// demand of the rows of this level. The caller must put those conditions in its WHERE clause, or
// !inner embeds would not drop any rows.
bool RestSqlBuilder::selectList(const SchemaRelation &rel, const SqlText &alias, const QList<Rest::SelectItem> &items,
                                const QString &path, QList<SqlText> *out, QList<SqlText> *conditions,
                                RestError *error) {
    QList<Rest::SelectItem> effective = items;
    // No items means all columns, at the top level as well as for an embed written with empty
    // parentheses.
    if (effective.isEmpty()) {
        Rest::SelectItem star;
        star.kind = Rest::SelectItem::Kind::Star;
        effective << star;
    }
    for (const Rest::SelectItem &item : effective) {
        switch (item.kind) {
        case Rest::SelectItem::Kind::Star:
            for (const SchemaColumn &c : rel.columns)
                *out << alias + "." + SqlText::ident(c.name) + " as " + SqlText::ident(c.name);
            break;
        case Rest::SelectItem::Kind::Column: {
            SqlText expr;
            if (!fieldExpr(rel, alias, item.field, &expr, error))
                return false;
            if (!item.cast.isEmpty()) {
                const QString type = castType(item.cast);
                if (type.isEmpty()) {
                    *error = {400, QStringLiteral("PGRST100"), QStringLiteral("\"failed to parse select parameter\""),
                              QStringLiteral("unknown cast type %1").arg(item.cast)};
                    return false;
                }
                expr = "(" + expr + ")::" + SqlText::raw(type);
            }
            // The output name is the alias, else the last JSON key, else the column:
            // data->address->>city is returned as "city".
            const QString name = !item.alias.isEmpty()
                                     ? item.alias
                                     : (item.field.path.isEmpty() ? item.field.name : item.field.path.last().key);
            *out << expr + " as " + SqlText::ident(name);
            break;
        }
        case Rest::SelectItem::Kind::Embed: {
            Embed e;
            if (!resolveEmbed(rel, item, &e, error))
                return false;
            const QString childPath = embedPath(path, item);
            const SqlText child = nextAlias();
            // Reads the counter before the recursion below moves it on, so the row alias s1 goes
            // with the table alias e1 even when deeper embeds take e2 and e3.
            const SqlText sub = SqlText::raw(QStringLiteral("s%1").arg(m_aliasCounter));
            QList<SqlText> childList;
            QList<SqlText> childConditions;
            if (!selectList(*e.target, child, item.children, childPath, &childList, &childConditions, error))
                return false;
            SqlText where;
            if (!embedWhere(e, item, childPath, child, &where, error))
                return false;
            SqlText tail;
            // Order and paging go inside the inner select, so they apply to the related rows of
            // each parent separately and before those rows are aggregated into one JSON value.
            if (const Rest::ResourceQuery *rq = m_query.find(childPath)) {
                if (!rq->order.isEmpty()) {
                    SqlText order;
                    if (!orderClause(*e.target, child, rq->order, item.children, &order, error))
                        return false;
                    tail += " order by " + order;
                }
                if (rq->limit)
                    tail += " limit " + SqlText::value(*rq->limit);
                if (rq->offset)
                    tail += " offset " + SqlText::value(*rq->offset);
            }
            // Prepended in reverse, so the text reads join, then filters, then the conditions of
            // nested !inner embeds. The values move along with their pieces.
            childConditions.prepend(where);
            childConditions.prepend(joinCondition(e, alias, child));
            const SqlText from =
                "from " + relationName(*e.target) + " " + child + " where " + SqlText::join(childConditions, " and ");
            const QString key = item.alias.isEmpty() ? item.relation : item.alias;
            const SqlText inner = "(select " + SqlText::join(childList, ", ") + " " + from + tail + ") " + sub;
            // A to-one embed without a matching row gives null, since the scalar subquery is
            // empty. A to-many embed aggregates instead, and json_agg over no rows is null, so
            // coalesce turns it into an empty array.
            if (e.toOne)
                *out << "(select row_to_json(" + sub + ") from " + inner + ") as " + SqlText::ident(key);
            else
                *out << "(select coalesce(json_agg(" + sub + "), '[]'::json) from " + inner + ") as " +
                            SqlText::ident(key);
            // The subquery above stands in the select list and cannot remove parent rows, so an
            // exists test repeats the join and the filters under a fresh alias. The order, limit
            // and offset of the embed have no part in this test.
            if (item.inner) {
                const SqlText probe = nextAlias();
                SqlText probeWhere;
                if (!embedWhere(e, item, childPath, probe, &probeWhere, error))
                    return false;
                *conditions << "exists (select 1 from " + relationName(*e.target) + " " + probe + " where " +
                                   joinCondition(e, alias, probe) + " and " + probeWhere + ")";
            }
            break;
        }
        }
    }
    return true;
}

bool RestSqlBuilder::filter(const SchemaRelation &rel, const SqlText &alias, const Rest::Filter &f, const QString &path,
                            const QList<Rest::SelectItem> &items, SqlText *out, RestError *error) {
    // "rel=is.null" / "rel=not.is.null" on an embedded resource: whether a related row exists.
    if (f.op == QLatin1String("is") && f.field.path.isEmpty() && !rel.column(f.field.name)) {
        // Reached when no column has the name, so a real column wins over an embed called the
        // same. An embed matches by its output name, the alias if there is one.
        for (const Rest::SelectItem &item : items) {
            if (item.kind != Rest::SelectItem::Kind::Embed ||
                (item.alias.isEmpty() ? item.relation : item.alias) != f.field.name)
                continue;
            // Another value, such as "true", has no meaning for a row's existence; leaving the
            // loop lets the column lookup below report the name as unknown.
            const QString v = f.value.toLower();
            if (v != QLatin1String("null") && v != QLatin1String("not_null"))
                break;
            Embed e;
            if (!resolveEmbed(rel, item, &e, error))
                return false;
            const SqlText probe = nextAlias();
            // The embed's own filters count as well: with orders.status=eq.open, "orders=is.null"
            // keeps parents that have no open order, even if they have closed ones.
            SqlText where;
            if (!embedWhere(e, item, embedPath(path, item), probe, &where, error))
                return false;
            // Negation flips the test instead of wrapping it: is.null gives true != false, so "not
            // exists"; not.is.null gives true != true, so "exists".
            const bool wantNull = (v == QLatin1String("null")) != f.negated;
            *out = SqlText(wantNull ? "not exists" : "exists") + " (select 1 from " + relationName(*e.target) + " " +
                   probe + " where " + joinCondition(e, alias, probe) + " and " + where + ")";
            return true;
        }
    }
    SqlText lhs;
    if (!fieldExpr(rel, alias, f.field, &lhs, error))
        return false;
    static const QHash<QString, const char *> kComparisons{
        {"eq", " = "},   {"neq", " <> "},    {"gt", " > "},        {"gte", " >= "},  {"lt", " < "},
        {"lte", " <= "}, {"like", " like "}, {"ilike", " ilike "}, {"match", " ~ "}, {"imatch", " ~* "},
        {"cs", " @> "},  {"cd", " <@ "},     {"ov", " && "},       {"sl", " << "},   {"sr", " >> "},
        {"nxr", " &< "}, {"nxl", " &> "},    {"adj", " -|- "}};
    static const QHash<QString, const char *> kIs{{"null", " is null"},
                                                  {"not_null", " is not null"},
                                                  {"true", " is true"},
                                                  {"false", " is false"},
                                                  {"unknown", " is unknown"}};
    static const QHash<QString, const char *> kQueries{{"fts", "to_tsquery"},
                                                       {"plfts", "plainto_tsquery"},
                                                       {"phfts", "phraseto_tsquery"},
                                                       {"wfts", "websearch_to_tsquery"}};
    // The star stands for the percent sign in like and ilike, as a percent sign is awkward in a
    // URL: "Jo*" becomes "Jo%". Other operators keep it, since in a regular expression a star has
    // its own meaning.
    const auto pattern = [&](QString v) {
        if (f.op == QLatin1String("like") || f.op == QLatin1String("ilike"))
            v.replace(QLatin1Char('*'), QLatin1Char('%'));
        return v;
    };
    const auto parseFailure = [&](const QString &details) {
        *error = {400, QStringLiteral("PGRST100"), QStringLiteral("\"failed to parse filter\""), details};
        return false;
    };
    SqlText expr;
    // The right side of IS is a keyword in SQL and cannot be bound, so it is taken from the fixed
    // table and an unlisted value is refused.
    if (f.op == QLatin1String("is")) {
        const auto it = kIs.constFind(f.value.toLower());
        if (it == kIs.cend())
            return parseFailure(QStringLiteral("unexpected \"%1\"").arg(f.value));
        expr = lhs + it.value();
    } else if (f.op == QLatin1String("in")) {
        // The whole list is one array parameter, so the statement text does not depend on its
        // length, and an empty list is valid SQL that matches no row.
        expr = lhs + " = any(" + SqlText::value(arrayLiteral(f.list)) + ")";
    } else if (f.op == QLatin1String("isdistinct")) {
        expr = lhs + " is distinct from " + SqlText::value(f.value);
    } else if (kQueries.contains(f.op)) {
        const char *fn = kQueries.value(f.op);
        // Without a language the function uses the database's default text search configuration. A
        // given one is bound and cast to regconfig, so PostgreSQL rejects an unknown name when the
        // statement runs.
        if (f.language.isEmpty())
            expr = lhs + " @@ " + fn + "(" + SqlText::value(f.value) + ")";
        else
            expr =
                lhs + " @@ " + fn + "(" + SqlText::value(f.language) + "::regconfig, " + SqlText::value(f.value) + ")";
    } else if (!f.quantifier.isEmpty()) {
        // A quantified operator compares with each element of one array: like(any) with the list
        // a*, b* becomes like any(?) with {"a%","b%"}. The pattern is translated per item before
        // the array literal is built.
        if (!kComparisons.contains(f.op))
            return parseFailure(QStringLiteral("unknown operator %1").arg(f.op));
        QStringList values;
        for (const QString &v : f.list)
            values << pattern(v);
        expr = lhs + kComparisons.value(f.op) + (f.quantifier == QLatin1String("all") ? "all(" : "any(") +
               SqlText::value(arrayLiteral(values)) + ")";
    } else if (kComparisons.contains(f.op)) {
        expr = lhs + kComparisons.value(f.op) + SqlText::value(pattern(f.value));
    } else {
        return parseFailure(QStringLiteral("unknown operator %1").arg(f.op));
    }
    *out = f.negated ? "not (" + expr + ")" : expr;
    return true;
}

// Recurses through and/or groups with the same alias, path and items, as a group stays within one
// resource. Negation encloses the finished text in "not (...)"; under SQL's three-valued logic a
// comparison with a null column stays unknown, so such a row matches neither the filter nor its
// negation.
bool RestSqlBuilder::condition(const SchemaRelation &rel, const SqlText &alias, const Rest::Condition &c,
                               const QString &path, const QList<Rest::SelectItem> &items, SqlText *out,
                               RestError *error) {
    if (c.kind == Rest::Condition::Kind::Filter)
        return filter(rel, alias, c.filter, path, items, out, error);
    QList<SqlText> parts;
    for (const Rest::Condition &child : c.children) {
        SqlText s;
        if (!condition(rel, alias, child, path, items, &s, error))
            return false;
        // The parentheses keep an "or" group inside an "and" group from being regrouped by
        // operator precedence.
        parts << "(" + s + ")";
    }
    // An empty group gets the neutral value of its operator, false for or and true for and, where
    // an empty text would break the statement.
    SqlText joined;
    if (parts.isEmpty())
        joined = c.kind == Rest::Condition::Kind::Or ? "false" : "true";
    else
        joined = SqlText::join(parts, c.kind == Rest::Condition::Kind::Or ? " or " : " and ");
    *out = c.negated ? "not (" + joined + ")" : joined;
    return true;
}

bool RestSqlBuilder::orderClause(const SchemaRelation &rel, const SqlText &alias, const QList<Rest::OrderTerm> &terms,
                                 const QList<Rest::SelectItem> &items, SqlText *out, RestError *error) {
    QList<SqlText> parts;
    for (const Rest::OrderTerm &t : terms) {
        SqlText expr;
        if (!t.relation.isEmpty()) {
            // Ordering by a column of an embedded to-one row.
            const Rest::SelectItem *embedded = nullptr;
            // A selected embed is preferred over the bare name because its hints may settle which
            // key is meant. Without one, the relation in the order term is resolved on its own.
            for (const Rest::SelectItem &item : items) {
                if (item.kind == Rest::SelectItem::Kind::Embed &&
                    (item.alias == t.relation || item.relation == t.relation))
                    embedded = &item;
            }
            Rest::SelectItem probeItem;
            probeItem.relation = t.relation;
            Embed e;
            if (!resolveEmbed(rel, embedded ? *embedded : probeItem, &e, error))
                return false;
            if (!e.toOne) {
                *error = {400, QStringLiteral("PGRST118"),
                          QStringLiteral("A related order on '%1' is not possible").arg(t.relation),
                          QStringLiteral("'%1' and '%2' do not form a many-to-one or one-to-one relationship")
                              .arg(rel.name, t.relation)};
                return false;
            }
            // Sorting by a related column needs one value per row, so the column is fetched by a
            // scalar subquery, as in (select e1."name" from ... where e1."id" = t0."customer_id")
            // desc. This is why to-many relations were refused above.
            const SqlText child = nextAlias();
            SqlText col;
            if (!fieldExpr(*e.target, child, t.field, &col, error))
                return false;
            expr = "(select " + col + " from " + relationName(*e.target) + " " + child + " where " +
                   joinCondition(e, alias, child) + ")";
        } else if (!fieldExpr(rel, alias, t.field, &expr, error)) {
            return false;
        }
        // Without an explicit nulls setting PostgreSQL decides: nulls come last in ascending order
        // and first in descending order.
        expr += t.desc ? " desc" : " asc";
        if (t.nulls == Rest::OrderTerm::Nulls::First)
            expr += " nulls first";
        else if (t.nulls == Rest::OrderTerm::Nulls::Last)
            expr += " nulls last";
        parts << expr;
    }
    *out = SqlText::join(parts, ", ");
    return true;
}

// The empty path is the key of the top-level resource. The text refers to t0, so the statement
// that uses it must give the relation that alias.
bool RestSqlBuilder::whereClause(const SchemaRelation &rel, SqlText *sql, RestError *error) {
    const Rest::ResourceQuery *rq = m_query.find(QString());
    *sql = "true";
    if (rq && !rq->where.children.empty())
        return condition(rel, "t0", rq->where, QString(), m_query.select, sql, error);
    return true;
}

// With applyWhere off, the filters of the request are left out, but the conditions of !inner
// embeds still apply. With applyPaging off, order, limit, offset and maxRows are all ignored.
bool RestSqlBuilder::selectStatement(const SchemaRelation &rel, const SqlText &source, bool applyWhere,
                                     bool applyPaging, SqlText *sql, RestError *error, qint64 maxRows) {
    QList<SqlText> list, conditions;
    if (!selectList(rel, "t0", m_query.select, QString(), &list, &conditions, error))
        return false;
    // A relation without columns would leave the list empty; the placeholder still gives one
    // output column per row.
    if (list.isEmpty())
        list << "null as \"\"";
    if (applyWhere) {
        SqlText where;
        if (!whereClause(rel, &where, error))
            return false;
        conditions.prepend(where);
    }
    SqlText out = "select " + SqlText::join(list, ", ") + " from " + source + " t0";
    if (!conditions.isEmpty())
        out += " where " + SqlText::join(conditions, " and ");
    if (applyPaging) {
        const Rest::ResourceQuery *rq = m_query.find(QString());
        if (rq && !rq->order.isEmpty()) {
            SqlText order;
            if (!orderClause(rel, "t0", rq->order, m_query.select, &order, error))
                return false;
            out += " order by " + order;
        }
        // The smaller of the two limits wins: with maxRows 1000, no limit and a limit of 5000 both
        // become 1000, while 10 and 0 stay as they are. With maxRows 0 a missing limit stays
        // missing.
        std::optional<qint64> limit = rq ? rq->limit : std::nullopt;
        if (maxRows > 0 && (!limit || *limit > maxRows))
            limit = maxRows;
        if (limit)
            out += " limit " + SqlText::value(*limit);
        if (rq && rq->offset)
            out += " offset " + SqlText::value(*rq->offset);
    }
    *sql = out;
    return true;
}

bool RestSqlBuilder::countStatement(const SchemaRelation &rel, const SqlText &source, SqlText *sql, RestError *error) {
    // The select list is built for its conditions alone and then dropped, together with the values
    // bound in it. It also means that an unknown column fails the count just as it fails the read.
    QList<SqlText> list, conditions;
    if (!selectList(rel, "t0", m_query.select, QString(), &list, &conditions, error))
        return false;
    SqlText where;
    if (!whereClause(rel, &where, error))
        return false;
    conditions.prepend(where);
    *sql = "select count(*) from " + source + " t0 where " + SqlText::join(conditions, " and ");
    return true;
}
