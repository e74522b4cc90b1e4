/*
 * Holds a snapshot of one database schema and answers lookups on its relations, foreign keys and
 * functions. load fills it with five catalog queries on one connection; the relations come first,
 * because the privileges and primary keys are attached to entries that must already exist. A
 * failing query ends the load with a null pointer and the database's message. The result is shared
 * as const, and the pointers that lookups return lead into it, so a caller must hold the cache for
 * as long as it uses them.
 */
#include "schema_cache.h"

#include <QSet>
#include <QSqlError>
#include <QSqlQuery>
#include <QVariant>

// Compares names exactly, including case, as the catalog stores them. The pointer refers to an
// element of this relation's list.
const SchemaColumn *SchemaRelation::column(const QString &name) const {
    for (const SchemaColumn &c : columns) {
        if (c.name == name)
            return &c;
    }
    return nullptr;
}

QStringList SchemaRelation::columnNames() const {
    QStringList out;
    for (const SchemaColumn &c : columns)
        out << c.name;
    return out;
}

// The role lists cover the two API roles alone, so another role passes here and the database's own
// privileges decide. True means that at least one column may be written, not all of them.
bool SchemaRelation::mayWrite(const QString &role, bool insert) const {
    if (role != QLatin1String("anon") && role != QLatin1String("authenticated"))
        return true;
    return (insert ? insertRoles : updateRoles).contains(role);
}

const SchemaRelation *SchemaCache::relation(const QString &name) const {
    const auto it = m_relations.constFind(name);
    return it == m_relations.cend() ? nullptr : &it.value();
}

// One name can stand for several overloads, so all are returned and the caller picks by arguments.
// An unknown name gives an empty list.
QList<const SchemaFunction *> SchemaCache::functions(const QString &name) const {
    QList<const SchemaFunction *> out;
    const auto it = m_functions.constFind(name);
    if (it != m_functions.cend()) {
        for (const SchemaFunction &f : it.value())
            out << &f;
    }
    return out;
}

// Direction does not matter here; the caller compares the key's table with its own to learn it. A
// key from a table to itself is returned once. Keys keep their stored order, which is by
// constraint name after load.
QList<SchemaForeignKey> SchemaCache::keysBetween(const QString &table, const QString &refTable) const {
    QList<SchemaForeignKey> out;
    for (const SchemaForeignKey &k : m_keys) {
        if ((k.table == table && k.refTable == refTable) || (k.table == refTable && k.refTable == table))
            out << k;
    }
    return out;
}

QList<SchemaForeignKey> SchemaCache::keysFrom(const QString &table) const {
    QList<SchemaForeignKey> out;
    for (const SchemaForeignKey &k : m_keys) {
        if (k.table == table)
            out << k;
    }
    return out;
}

// Builds a cache without a database. A relation listed twice keeps its last entry, and there are
// no functions. Role lists are taken as given, so a relation with empty ones refuses writes by
// anon and authenticated.
std::shared_ptr<const SchemaCache> SchemaCache::fromParts(const QString &schema, const QList<SchemaRelation> &relations,
                                                          const QList<SchemaForeignKey> &keys) {
    auto cache = std::make_shared<SchemaCache>();
    cache->m_schema = schema;
    for (const SchemaRelation &r : relations)
        cache->m_relations.insert(r.name, r);
    cache->m_keys = keys;
    return cache;
}

std::shared_ptr<const SchemaCache> SchemaCache::load(QSqlDatabase &db, const QString &schema, QString *error) {
    auto cache = std::make_shared<SchemaCache>();
    cache->m_schema = schema;
    QSqlQuery q(db);
    // Rows are read once from first to last, so the driver need not keep them for going back. It
    // has to be set before the query runs.
    q.setForwardOnly(true);
    const auto fail = [&](const QSqlQuery &query) {
        if (error)
            *error = query.lastError().text();
        return nullptr;
    };

    // Positive attribute numbers leave out system columns such as ctid, and dropped columns keep a
    // catalog row that must be skipped. The order by attnum is what gives a select of all columns
    // its order.
    q.prepare(QStringLiteral(R"(
        select c.relname, c.relkind, a.attname, t.typname, format_type(a.atttypid, a.atttypmod), not a.attnotnull,
               a.atthasdef
        from pg_class c
        join pg_namespace n on n.oid = c.relnamespace
        join pg_attribute a on a.attrelid = c.oid and a.attnum > 0 and not a.attisdropped
        join pg_type t on t.oid = a.atttypid
        where n.nspname = ? and c.relkind in ('r', 'v', 'm', 'p', 'f')
        order by c.relname, a.attnum)"));
    q.addBindValue(schema);
    if (!q.exec())
        return fail(q);
    while (q.next()) {
        // The first column of a relation creates its entry and the following rows add to it, since
        // the query gives one row per column.
        SchemaRelation &rel = cache->m_relations[q.value(0).toString()];
        rel.name = q.value(0).toString();
        rel.isView = q.value(1).toString() == QLatin1String("v") || q.value(1).toString() == QLatin1String("m");
        // The values are matched to the members of SchemaColumn by position, so the query's
        // columns and the struct must change together.
        rel.columns.append({q.value(2).toString(), q.value(3).toString(), q.value(4).toString(), q.value(5).toBool(),
                            q.value(6).toBool()});
    }

    // Privileges of the API roles; a database without them (one of a test's own) refuses nobody here.
    q.prepare(QStringLiteral(R"(
        select c.relname, r.rolname, has_any_column_privilege(r.oid, c.oid, 'INSERT'),
               has_any_column_privilege(r.oid, c.oid, 'UPDATE')
        from pg_class c
        join pg_namespace n on n.oid = c.relnamespace
        cross join pg_roles r
        where n.nspname = ? and c.relkind in ('r', 'v', 'm', 'p', 'f') and r.rolname in ('anon', 'authenticated'))"));
    q.addBindValue(schema);
    if (!q.exec())
        return fail(q);
    // The cross join gives a row for each pair of relation and role, even when both privileges are
    // false. A role that exists but may write nothing is therefore seen, and is not mistaken for a
    // missing one below.
    QSet<QString> rolesSeen;
    while (q.next()) {
        auto it = cache->m_relations.find(q.value(0).toString());
        if (it == cache->m_relations.end())
            continue;
        const QString role = q.value(1).toString();
        rolesSeen.insert(role);
        if (q.value(2).toBool())
            it->insertRoles << role;
        if (q.value(3).toBool())
            it->updateRoles << role;
    }
    for (const QString &role : {QStringLiteral("anon"), QStringLiteral("authenticated")}) {
        if (rolesSeen.contains(role))
            continue;
        for (SchemaRelation &rel : cache->m_relations) {
            rel.insertRoles << role;
            rel.updateRoles << role;
        }
    }

    // The key's columns are stored as an array of attribute numbers; ordinality keeps their
    // position in the key, which may differ from their order in the table.
    q.prepare(QStringLiteral(R"(
        select c.relname, a.attname
        from pg_constraint k
        join pg_class c on c.oid = k.conrelid
        join pg_namespace n on n.oid = c.relnamespace
        join lateral unnest(k.conkey) with ordinality as u(attnum, pos) on true
        join pg_attribute a on a.attrelid = c.oid and a.attnum = u.attnum
        where n.nspname = ? and k.contype = 'p'
        order by c.relname, u.pos)"));
    q.addBindValue(schema);
    if (!q.exec())
        return fail(q);
    while (q.next()) {
        auto it = cache->m_relations.find(q.value(0).toString());
        if (it != cache->m_relations.end())
            it->primaryKey << q.value(1).toString();
    }

    // Both column lists are sorted by position in the key, so the nth local column pairs with the
    // nth referenced one, as the join conditions need. Both tables must lie in the loaded schema;
    // a key into another schema is left out and cannot be embedded.
    q.prepare(QStringLiteral(R"(
        select k.conname, c.relname, r.relname,
               array_to_string(array(select a.attname from unnest(k.conkey) with ordinality u(n, p)
                                      join pg_attribute a on a.attrelid = k.conrelid and a.attnum = u.n
                                      order by u.p), ','),
               array_to_string(array(select a.attname from unnest(k.confkey) with ordinality u(n, p)
                                      join pg_attribute a on a.attrelid = k.confrelid and a.attnum = u.n
                                      order by u.p), ',')
        from pg_constraint k
        join pg_class c on c.oid = k.conrelid
        join pg_namespace n on n.oid = c.relnamespace
        join pg_class r on r.oid = k.confrelid
        join pg_namespace rn on rn.oid = r.relnamespace
        where k.contype = 'f' and n.nspname = ? and rn.nspname = ?
        order by k.conname)"));
    q.addBindValue(schema);
    q.addBindValue(schema);
    if (!q.exec())
        return fail(q);
    while (q.next()) {
        cache->m_keys.append({q.value(0).toString(), q.value(1).toString(), q.value(3).toString().split(','),
                              q.value(2).toString(), q.value(4).toString().split(',')});
    }

    // Unnamed arguments are kept as empty strings, so that names and modes stay aligned. Types are
    // formatted without a modifier, which avoids the comma of a form like numeric(10,2) in a list
    // that is split at commas. Procedures, aggregates and window functions are excluded by
    // prokind.
    q.prepare(QStringLiteral(R"(
        select p.proname,
               coalesce(array_to_string(p.proargnames, ',', ''), ''),
               coalesce(array_to_string(array(select format_type(t, null) from unnest(p.proargtypes) t), ','), ''),
               p.pronargs, p.pronargdefaults, p.proretset, format_type(p.prorettype, null),
               coalesce(rc.relname, ''), rt.typtype = 'c' or rt.typname = 'record', p.provolatile,
               coalesce(array_to_string(p.proargmodes, ','), '')
        from pg_proc p
        join pg_namespace n on n.oid = p.pronamespace
        join pg_type rt on rt.oid = p.prorettype
        left join pg_class rc on rc.oid = rt.typrelid and rc.relnamespace = n.oid
        where n.nspname = ? and p.prokind = 'f'
        order by p.proname)"));
    q.addBindValue(schema);
    if (!q.exec())
        return fail(q);
    while (q.next()) {
        SchemaFunction f;
        f.name = q.value(0).toString();
        const QStringList allNames = q.value(1).toString().split(',');
        const QStringList modes = q.value(10).toString().isEmpty() ? QStringList() : q.value(10).toString().split(',');
        QStringList names;
        // The types cover input arguments alone, while the names include outputs, so outputs are
        // removed before pairing: names a,b,c with modes i,o,i leave a,c for two types. Modes are
        // absent when all arguments are plain inputs, hence the default "i".
        for (int i = 0; i < allNames.size(); ++i) {
            const QString mode = i < modes.size() ? modes[i] : QStringLiteral("i");
            if (mode == QLatin1String("i") || mode == QLatin1String("b") || mode == QLatin1String("v"))
                names << allNames[i];
        }
        const QStringList types = q.value(2).toString().isEmpty() ? QStringList() : q.value(2).toString().split(',');
        const int nargs = q.value(3).toInt();
        // PostgreSQL allows defaults only on the last input arguments, so a count is enough: with
        // 3 arguments and 1 default, i >= 2 marks just the third as optional.
        const int ndefaults = q.value(4).toInt();
        // Input arguments come first in proargnames when every mode is "in"; out/table columns follow.
        for (int i = 0; i < nargs && i < types.size(); ++i)
            f.args.append({i < names.size() ? names[i] : QString(), types[i], i >= nargs - ndefaults});
        f.returnsSet = q.value(5).toBool();
        f.returnSqlType = q.value(6).toString();
        f.returnRelation = q.value(7).toString();
        f.returnsComposite = q.value(8).toBool();
        f.returnsVoid = f.returnSqlType == QLatin1String("void");
        f.volatility = q.value(9).toString();
        // Appends instead of replacing, so overloads of one name stay side by side.
        cache->m_functions[f.name].append(f);
    }
    return cache;
}
