#pragma once

// A write that fails or waits, or one that breaks a table's row rules, for one test's own rows.

#include "support/test_backend.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QString>
#include <QStringList>
#include <QVariant>

#include <utility>

// While it exists, writes of the public table `table` whose row holds `value` in `column` (the old row's on a
// delete) wait and fail as `setting` says (backend/local/0003_write_faults.sql): {"ops": ["INSERT"],
// "sleep_ms": 22000, "error": "text", "errcode": "23514", "show": "jit"}. The backend's trigger for it stands on
// every public table from the start; this only writes and removes a control row, so no table is locked for it.
class WriteFault {
public:
    WriteFault(const QString &table, const QString &column, const QString &value, QJsonObject setting)
        : m_kind(QStringLiteral("write:") + table)
        , m_value(value) {
        setting.insert(QStringLiteral("column"), column);
        m_made = TestBackend::instance().exec(
            QStringLiteral("insert into local_backend.control (kind, scope, setting) values (?, ?, ?::jsonb)"),
            {m_kind, m_value, QString::fromUtf8(QJsonDocument(setting).toJson(QJsonDocument::Compact))});
    }
    ~WriteFault() { remove(); }
    WriteFault(const WriteFault &) = delete;
    WriteFault &operator=(const WriteFault &) = delete;

    // The writes `ops` ("INSERT", "UPDATE", "DELETE"; all when empty) fail with `message` and SQLSTATE `code`
    // (P0001 when empty).
    static QJsonObject failure(const QString &message, const QString &code = {}, const QStringList &ops = {}) {
        QJsonObject setting{{"error", message}};
        if (!code.isEmpty())
            setting.insert(QStringLiteral("errcode"), code);
        if (!ops.isEmpty())
            setting.insert(QStringLiteral("ops"), QJsonArray::fromStringList(ops));
        return setting;
    }

    bool made() const { return m_made; }
    void remove() {
        if (std::exchange(m_made, false))
            TestBackend::instance().exec(
                QStringLiteral("delete from local_backend.control where kind = ? and scope = ?"), {m_kind, m_value});
    }

private:
    QString m_kind;
    QString m_value;
    bool m_made = false;
};

// While it exists, the rows of the public table `table` whose `column` holds `value` may be written past the
// table's row rules (its CHECK constraints; backend/local/after-migrations/0001_row_rules_waiver.sql), as rows
// written before a rule or by hand hold values it refuses today. Like a write fault it only writes and removes a
// control row: no table's definition changes.
class RowRulesWaiver {
public:
    RowRulesWaiver(const QString &table, const QString &column, const QString &value)
        : m_kind(QStringLiteral("rules:") + table)
        , m_value(value) {
        m_made = TestBackend::instance().exec(
            QStringLiteral("insert into local_backend.control (kind, scope, setting) values (?, ?, ?::jsonb)"),
            {m_kind, m_value,
             QString::fromUtf8(QJsonDocument(QJsonObject{{"column", column}}).toJson(QJsonDocument::Compact))});
    }
    ~RowRulesWaiver() {
        if (m_made)
            TestBackend::instance().exec(
                QStringLiteral("delete from local_backend.control where kind = ? and scope = ?"), {m_kind, m_value});
    }
    RowRulesWaiver(const RowRulesWaiver &) = delete;
    RowRulesWaiver &operator=(const RowRulesWaiver &) = delete;

    bool made() const { return m_made; }

private:
    QString m_kind;
    QString m_value;
    bool m_made = false;
};

// Stores `value` exactly as given in `column` of the row of `table` whose id is `id`, past the table's row rules
// (a state with blanks around it, which the rules refuse). Later writes of the row meet the rules again, as they
// would for such a row in a hosted project.
inline bool storePastRowRules(const QString &table, const QString &id, const QString &column, const QVariant &value) {
    const RowRulesWaiver waiver(table, QStringLiteral("id"), id);
    QString error;
    const bool stored =
        waiver.made() &&
        !TestBackend::instance()
             .query(QStringLiteral("update public.%1 set %2 = ? where id = ?::uuid returning id").arg(table, column),
                    {value, id}, &error)
             .isEmpty();
    if (!stored)
        qWarning("storePastRowRules: %s %s: %s", qPrintable(table), qPrintable(id), qPrintable(error));
    return stored;
}
