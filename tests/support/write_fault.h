#pragma once

// A write that fails or waits, for one test's own rows.

#include "support/test_backend.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QString>
#include <QStringList>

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
