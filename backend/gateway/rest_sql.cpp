#include "rest_sql.h"

#include "db.h"

#include <QJsonDocument>
#include <QRegularExpression>

using namespace Rest;

QByteArray RestError::body() const {
    QJsonObject o{{"code", code}, {"message", message}, {"details", details}, {"hint", hint}};
    return QJsonDocument(o).toJson(QJsonDocument::Compact);
}

RestError RestSqlBuilder::unknownColumn(const SchemaRelation &rel, const QString &column) {
    return {400, QStringLiteral("42703"), QStringLiteral("column %1.%2 does not exist").arg(rel.name, column)};
}

RestError RestSqlBuilder::unknownRelation(const QString &schema, const QString &name) {
    return {404, QStringLiteral("PGRST205"),
            QStringLiteral("Could not find the table '%1.%2' in the schema cache").arg(schema, name)};
}

QString RestSqlBuilder::arrayLiteral(const QStringList &items) {
    QStringList quoted;
    for (QString item : items) {
        item.replace(QLatin1Char('\\'), QLatin1String("\\\\"));
        item.replace(QLatin1Char('"'), QLatin1String("\\\""));
        quoted << QLatin1Char('"') + item + QLatin1Char('"');
    }
    return QLatin1Char('{') + quoted.join(QLatin1Char(',')) + QLatin1Char('}');
}

QString RestSqlBuilder::param(const QVariant &value) {
    m_values << value;
    return QStringLiteral("\x01%1\x01").arg(m_values.size() - 1);
}

QVariantList RestSqlBuilder::finalize(QString *sql) const {
    QVariantList ordered;
    QString out;
    out.reserve(sql->size());
    qsizetype i = 0;
    while (i < sql->size()) {
        const QChar c = sql->at(i);
        if (c == QChar(0x01)) {
            const qsizetype end = sql->indexOf(QChar(0x01), i + 1);
            ordered << m_values.value(sql->mid(i + 1, end - i - 1).toInt());
            out += QLatin1Char('?');
            i = end + 1;
        } else {
            out += c;
            ++i;
        }
    }
    *sql = out;
    return ordered;
}

QString RestSqlBuilder::nextAlias() {
    return QStringLiteral("e%1").arg(++m_aliasCounter);
}

bool RestSqlBuilder::fieldExpr(const SchemaRelation &rel, const QString &alias, const Field &field, QString *out,
                               RestError *error) {
    if (!rel.column(field.name)) {
        *error = unknownColumn(rel, field.name);
        return false;
    }
    QString expr = alias + QLatin1Char('.') + Sql::quoteIdent(field.name);
    for (const JsonStep &step : field.path) {
        bool isIndex = false;
        const int index = step.key.toInt(&isIndex);
        expr += step.asText ? QLatin1String("->>") : QLatin1String("->");
        expr += isIndex ? param(index) + QLatin1String("::int") : param(step.key) + QLatin1String("::text");
    }
    *out = expr;
    return true;
}

bool RestSqlBuilder::resolveEmbed(const SchemaRelation &parent, const SelectItem &item, Embed *out, RestError *error) {
    QList<SchemaForeignKey> candidates;
    QString targetName = item.relation;
    if (m_schema.relation(item.relation)) {
        candidates = m_schema.keysBetween(parent.name, item.relation);
    } else {
        // A foreign-key column of the parent, or a foreign-key name, stands for the relation it leads to.
        for (const SchemaForeignKey &k : m_schema.keysFrom(parent.name)) {
            if (k.columns == QStringList{item.relation} || k.name == item.relation) {
                candidates << k;
                targetName = k.refTable;
            }
        }
    }
    if (!item.hints.isEmpty()) {
        QList<SchemaForeignKey> kept;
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

QString RestSqlBuilder::joinCondition(const Embed &e, const QString &parentAlias, const QString &childAlias) const {
    QStringList parts;
    for (qsizetype i = 0; i < e.parentColumns.size() && i < e.childColumns.size(); ++i) {
        parts << QStringLiteral("%1.%2 = %3.%4")
                     .arg(childAlias, Sql::quoteIdent(e.childColumns[i]), parentAlias,
                          Sql::quoteIdent(e.parentColumns[i]));
    }
    return parts.join(QLatin1String(" and "));
}

bool RestSqlBuilder::embedWhere(const Embed &e, const SelectItem &item, const QString &path, const QString &childAlias,
                                QString *out, RestError *error) {
    const ResourceQuery *rq = m_query.find(path);
    QString where = QStringLiteral("true");
    if (rq && !rq->where.children.empty()) {
        if (!condition(*e.target, childAlias, rq->where, path, item.children, &where, error))
            return false;
    }
    *out = where;
    return true;
}

static QString embedPath(const QString &parentPath, const SelectItem &item) {
    const QString name = item.alias.isEmpty() ? item.relation : item.alias;
    return parentPath.isEmpty() ? name : parentPath + QLatin1Char('.') + name;
}

bool RestSqlBuilder::selectList(const SchemaRelation &rel, const QString &alias, const QList<SelectItem> &items,
                                const QString &path, QStringList *out, QStringList *conditions, RestError *error) {
    QList<SelectItem> effective = items;
    if (effective.isEmpty()) {
        SelectItem star;
        star.kind = SelectItem::Kind::Star;
        effective << star;
    }
    for (const SelectItem &item : effective) {
        switch (item.kind) {
        case SelectItem::Kind::Star:
            for (const SchemaColumn &c : rel.columns)
                *out << alias + QLatin1Char('.') + Sql::quoteIdent(c.name) + QLatin1String(" as ") +
                            Sql::quoteIdent(c.name);
            break;
        case SelectItem::Kind::Column: {
            QString expr;
            if (!fieldExpr(rel, alias, item.field, &expr, error))
                return false;
            if (!item.cast.isEmpty()) {
                static const QRegularExpression kType(QStringLiteral("^[a-z_][a-z0-9_ ]*(\\[\\])?$"));
                if (!kType.match(item.cast).hasMatch()) {
                    *error = {400, QStringLiteral("PGRST100"), QStringLiteral("\"failed to parse select parameter\""),
                              QStringLiteral("invalid cast %1").arg(item.cast)};
                    return false;
                }
                expr = QStringLiteral("(%1)::%2").arg(expr, item.cast);
            }
            const QString name = !item.alias.isEmpty()
                                     ? item.alias
                                     : (item.field.path.isEmpty() ? item.field.name : item.field.path.last().key);
            *out << expr + QLatin1String(" as ") + Sql::quoteIdent(name);
            break;
        }
        case SelectItem::Kind::Embed: {
            Embed e;
            if (!resolveEmbed(rel, item, &e, error))
                return false;
            const QString childPath = embedPath(path, item);
            const QString child = nextAlias();
            const QString sub = QStringLiteral("s%1").arg(m_aliasCounter);
            QStringList childList;
            QStringList childConditions;
            if (!selectList(*e.target, child, item.children, childPath, &childList, &childConditions, error))
                return false;
            QString where;
            if (!embedWhere(e, item, childPath, child, &where, error))
                return false;
            QString tail;
            if (const ResourceQuery *rq = m_query.find(childPath)) {
                if (!rq->order.isEmpty()) {
                    QString order;
                    if (!orderClause(*e.target, child, rq->order, item.children, &order, error))
                        return false;
                    tail += QLatin1String(" order by ") + order;
                }
                if (rq->limit)
                    tail += QLatin1String(" limit ") + param(*rq->limit);
                if (rq->offset)
                    tail += QLatin1String(" offset ") + param(*rq->offset);
            }
            childConditions.prepend(where);
            childConditions.prepend(joinCondition(e, alias, child));
            const QString from = QStringLiteral("from %1.%2 %3 where %4")
                                     .arg(Sql::quoteIdent(m_schema.schema()), Sql::quoteIdent(e.target->name), child,
                                          childConditions.join(QLatin1String(" and ")));
            const QString key = item.alias.isEmpty() ? item.relation : item.alias;
            if (e.toOne) {
                *out << QStringLiteral("(select row_to_json(%1) from (select %2 %3%4) %1) as %5")
                            .arg(sub, childList.join(QLatin1String(", ")), from, tail, Sql::quoteIdent(key));
            } else {
                *out << QStringLiteral("(select coalesce(json_agg(%1), '[]'::json) from (select %2 %3%4) %1) as %5")
                            .arg(sub, childList.join(QLatin1String(", ")), from, tail, Sql::quoteIdent(key));
            }
            if (item.inner) {
                const QString probe = nextAlias();
                QString probeWhere;
                if (!embedWhere(e, item, childPath, probe, &probeWhere, error))
                    return false;
                *conditions << QStringLiteral("exists (select 1 from %1.%2 %3 where %4 and %5)")
                                   .arg(Sql::quoteIdent(m_schema.schema()), Sql::quoteIdent(e.target->name), probe,
                                        joinCondition(e, alias, probe), probeWhere);
            }
            break;
        }
        }
    }
    return true;
}

bool RestSqlBuilder::filter(const SchemaRelation &rel, const QString &alias, const Filter &f, const QString &path,
                            const QList<SelectItem> &items, QString *out, RestError *error) {
    // "rel=is.null" / "rel=not.is.null" on an embedded resource: whether a related row exists.
    if (f.op == QLatin1String("is") && f.field.path.isEmpty() && !rel.column(f.field.name)) {
        for (const SelectItem &item : items) {
            if (item.kind != SelectItem::Kind::Embed ||
                (item.alias.isEmpty() ? item.relation : item.alias) != f.field.name)
                continue;
            const QString v = f.value.toLower();
            if (v != QLatin1String("null") && v != QLatin1String("not_null"))
                break;
            Embed e;
            if (!resolveEmbed(rel, item, &e, error))
                return false;
            const QString probe = nextAlias();
            QString where;
            if (!embedWhere(e, item, embedPath(path, item), probe, &where, error))
                return false;
            const bool wantNull = (v == QLatin1String("null")) != f.negated;
            *out = QStringLiteral("%1exists (select 1 from %2.%3 %4 where %5 and %6)")
                       .arg(wantNull ? QStringLiteral("not ") : QString(), Sql::quoteIdent(m_schema.schema()),
                            Sql::quoteIdent(e.target->name), probe, joinCondition(e, alias, probe), where);
            return true;
        }
    }
    QString lhs;
    if (!fieldExpr(rel, alias, f.field, &lhs, error))
        return false;
    static const QHash<QString, QString> kComparisons{
        {"eq", "="},      {"neq", "<>"},      {"gt", ">"},    {"gte", ">="},    {"lt", "<"},   {"lte", "<="},
        {"like", "like"}, {"ilike", "ilike"}, {"match", "~"}, {"imatch", "~*"}, {"cs", "@>"},  {"cd", "<@"},
        {"ov", "&&"},     {"sl", "<<"},       {"sr", ">>"},   {"nxr", "&<"},    {"nxl", "&>"}, {"adj", "-|-"}};
    const auto pattern = [&](QString v) {
        if (f.op == QLatin1String("like") || f.op == QLatin1String("ilike"))
            v.replace(QLatin1Char('*'), QLatin1Char('%'));
        return v;
    };
    QString expr;
    if (f.op == QLatin1String("is")) {
        const QString v = f.value.toLower();
        expr = lhs + (v == QLatin1String("not_null") ? QStringLiteral(" is not null") : QStringLiteral(" is ") + v);
    } else if (f.op == QLatin1String("in")) {
        expr = QStringLiteral("%1 = any(%2)").arg(lhs, param(arrayLiteral(f.list)));
    } else if (f.op == QLatin1String("isdistinct")) {
        expr = QStringLiteral("%1 is distinct from %2").arg(lhs, param(f.value));
    } else if (f.op.endsWith(QLatin1String("fts"))) {
        static const QHash<QString, QString> kQueries{{"fts", "to_tsquery"},
                                                      {"plfts", "plainto_tsquery"},
                                                      {"phfts", "phraseto_tsquery"},
                                                      {"wfts", "websearch_to_tsquery"}};
        const QString fn = kQueries.value(f.op);
        if (f.language.isEmpty())
            expr = QStringLiteral("%1 @@ %2(%3)").arg(lhs, fn, param(f.value));
        else
            expr = QStringLiteral("%1 @@ %2(%3::regconfig, %4)").arg(lhs, fn, param(f.language), param(f.value));
    } else if (!f.quantifier.isEmpty()) {
        QStringList values;
        for (const QString &v : f.list)
            values << pattern(v);
        expr = QStringLiteral("%1 %2 %3(%4)")
                   .arg(lhs, kComparisons.value(f.op), f.quantifier, param(arrayLiteral(values)));
    } else if (kComparisons.contains(f.op)) {
        expr = QStringLiteral("%1 %2 %3").arg(lhs, kComparisons.value(f.op), param(pattern(f.value)));
    } else {
        *error = {400, QStringLiteral("PGRST100"), QStringLiteral("\"failed to parse filter\""),
                  QStringLiteral("unknown operator %1").arg(f.op)};
        return false;
    }
    *out = f.negated ? QStringLiteral("not (%1)").arg(expr) : expr;
    return true;
}

bool RestSqlBuilder::condition(const SchemaRelation &rel, const QString &alias, const Condition &c, const QString &path,
                               const QList<SelectItem> &items, QString *out, RestError *error) {
    if (c.kind == Condition::Kind::Filter)
        return filter(rel, alias, c.filter, path, items, out, error);
    QStringList parts;
    for (const Condition &child : c.children) {
        QString s;
        if (!condition(rel, alias, child, path, items, &s, error))
            return false;
        parts << QLatin1Char('(') + s + QLatin1Char(')');
    }
    QString joined;
    if (parts.isEmpty())
        joined = c.kind == Condition::Kind::Or ? QStringLiteral("false") : QStringLiteral("true");
    else
        joined = parts.join(c.kind == Condition::Kind::Or ? QLatin1String(" or ") : QLatin1String(" and "));
    *out = c.negated ? QStringLiteral("not (%1)").arg(joined) : joined;
    return true;
}

bool RestSqlBuilder::orderClause(const SchemaRelation &rel, const QString &alias, const QList<OrderTerm> &terms,
                                 const QList<SelectItem> &items, QString *out, RestError *error) {
    QStringList parts;
    for (const OrderTerm &t : terms) {
        QString expr;
        if (!t.relation.isEmpty()) {
            // Ordering by a column of an embedded to-one row.
            const SelectItem *embedded = nullptr;
            for (const SelectItem &item : items) {
                if (item.kind == SelectItem::Kind::Embed && (item.alias == t.relation || item.relation == t.relation))
                    embedded = &item;
            }
            SelectItem probeItem;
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
            const QString child = nextAlias();
            QString col;
            if (!fieldExpr(*e.target, child, t.field, &col, error))
                return false;
            expr = QStringLiteral("(select %1 from %2.%3 %4 where %5)")
                       .arg(col, Sql::quoteIdent(m_schema.schema()), Sql::quoteIdent(e.target->name), child,
                            joinCondition(e, alias, child));
        } else if (!fieldExpr(rel, alias, t.field, &expr, error)) {
            return false;
        }
        expr += t.desc ? QLatin1String(" desc") : QLatin1String(" asc");
        if (t.nulls == OrderTerm::Nulls::First)
            expr += QLatin1String(" nulls first");
        else if (t.nulls == OrderTerm::Nulls::Last)
            expr += QLatin1String(" nulls last");
        parts << expr;
    }
    *out = parts.join(QLatin1String(", "));
    return true;
}

bool RestSqlBuilder::whereClause(const SchemaRelation &rel, QString *sql, RestError *error) {
    const ResourceQuery *rq = m_query.find(QString());
    *sql = QStringLiteral("true");
    if (rq && !rq->where.children.empty())
        return condition(rel, QStringLiteral("t0"), rq->where, QString(), m_query.select, sql, error);
    return true;
}

bool RestSqlBuilder::selectStatement(const SchemaRelation &rel, const QString &source, bool applyWhere,
                                     bool applyPaging, QString *sql, RestError *error) {
    QStringList list, conditions;
    if (!selectList(rel, QStringLiteral("t0"), m_query.select, QString(), &list, &conditions, error))
        return false;
    if (list.isEmpty())
        list << QStringLiteral("null as \"\"");
    if (applyWhere) {
        QString where;
        if (!whereClause(rel, &where, error))
            return false;
        conditions.prepend(where);
    }
    QString out = QStringLiteral("select %1 from %2 t0").arg(list.join(QLatin1String(", ")), source);
    if (!conditions.isEmpty())
        out += QLatin1String(" where ") + conditions.join(QLatin1String(" and "));
    if (applyPaging) {
        if (const ResourceQuery *rq = m_query.find(QString())) {
            if (!rq->order.isEmpty()) {
                QString order;
                if (!orderClause(rel, QStringLiteral("t0"), rq->order, m_query.select, &order, error))
                    return false;
                out += QLatin1String(" order by ") + order;
            }
            if (rq->limit)
                out += QLatin1String(" limit ") + param(*rq->limit);
            if (rq->offset)
                out += QLatin1String(" offset ") + param(*rq->offset);
        }
    }
    *sql = out;
    return true;
}
