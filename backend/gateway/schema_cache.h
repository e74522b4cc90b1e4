#pragma once

#include <QHash>
#include <QList>
#include <QSqlDatabase>
#include <QString>
#include <QStringList>

#include <memory>
#include <optional>

// What the REST and realtime services may name: tables, views, columns, foreign keys and functions of the
// exposed schema, read from the catalog. Nothing else reaches SQL text.
struct SchemaColumn {
    QString name;
    QString udtName; // "uuid", "text", "int4", "timestamptz", "_text" …
    QString sqlType; // format_type(): "uuid", "timestamp without time zone", "text[]" …
    bool nullable = true;
    bool hasDefault = false;
};

struct SchemaRelation {
    QString name;
    bool isView = false;
    QList<SchemaColumn> columns;
    QStringList primaryKey;
    // The API roles (anon, authenticated) holding the privilege to insert, or to update, on some column of it: any
    // other is refused whatever it writes (service_role holds every privilege).
    QStringList insertRoles;
    QStringList updateRoles;

    const SchemaColumn *column(const QString &name) const;
    QStringList columnNames() const;
    // Whether `role` may insert (else update) rows at all.
    bool mayWrite(const QString &role, bool insert) const;
};

struct SchemaForeignKey {
    QString name;
    QString table;
    QStringList columns;
    QString refTable;
    QStringList refColumns;
};

struct SchemaFunctionArg {
    QString name;
    QString sqlType;
    bool hasDefault = false;
};

struct SchemaFunction {
    QString name;
    QList<SchemaFunctionArg> args;
    QString returnSqlType;  // format_type of the result
    QString returnRelation; // the table or view whose rows it returns, when it does
    bool returnsSet = false;
    bool returnsVoid = false;
    bool returnsComposite = false;
    QString volatility; // "i", "s" or "v"
};

class SchemaCache {
public:
    static std::shared_ptr<const SchemaCache> load(QSqlDatabase &db, const QString &schema, QString *error);
    // A cache of the given relations and keys, without a database (tests and fuzzing).
    static std::shared_ptr<const SchemaCache> fromParts(const QString &schema, const QList<SchemaRelation> &relations,
                                                        const QList<SchemaForeignKey> &keys);

    const QString &schema() const { return m_schema; }
    const SchemaRelation *relation(const QString &name) const;
    QList<const SchemaFunction *> functions(const QString &name) const;
    // Foreign keys from `table` to `refTable`, in either direction.
    QList<SchemaForeignKey> keysBetween(const QString &table, const QString &refTable) const;
    QList<SchemaForeignKey> keysFrom(const QString &table) const;

private:
    QString m_schema;
    QHash<QString, SchemaRelation> m_relations;
    QList<SchemaForeignKey> m_keys;
    QHash<QString, QList<SchemaFunction>> m_functions;
};
