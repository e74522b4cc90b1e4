#pragma once

// DDL on a table other tests use too: a trigger or a row rule made for one test, and its removal.

#include "support/test_backend.h"

#include <QElapsedTimer>
#include <QString>

// A statement queued for a table's lock holds every later statement on that table behind it, so queued behind
// another test's long transaction it would stall them all: it waits for the lock only briefly and tries again,
// for at most `timeoutMs`. A deadlock with another test's change to the table (each holding a weaker lock and
// asking for a stronger one) is tried again the same way. The statements run as one transaction, so a try that
// gave up left nothing behind.
inline bool execOnSharedTable(const QString &sql, QString *error = nullptr, int timeoutMs = 30000) {
    const TestBackend &backend = TestBackend::instance();
    QElapsedTimer clock;
    clock.start();
    QString e;
    for (;;) {
        e.clear();
        // For the session rather than SET LOCAL: the statements may bring their own transaction control.
        backend.exec(QStringLiteral("set lock_timeout = '100ms'"));
        const bool ok = backend.exec(sql, {}, &e);
        backend.exec(QStringLiteral("reset lock_timeout"));
        if (ok)
            return true;
        const bool contended = e.contains(QLatin1String("lock timeout")) || e.contains(QLatin1String("deadlock"));
        if (!contended || clock.elapsed() > timeoutMs)
            break;
    }
    if (error)
        *error = e;
    else
        qWarning("execOnSharedTable: %s: %s", qPrintable(sql), qPrintable(e));
    return false;
}

// A trigger made for one test on a table other tests use: before each insert into `table` of a row for which
// `when` holds (a condition on `new`), it runs `body` (PL/pgSQL, e.g. a raise, or a pause and `return new;`).
// Removed by remove() or with the object.
class TestTrigger {
public:
    TestTrigger(const QString &table, const QString &when, const QString &body)
        : m_name(QStringLiteral("prueba_") + TestBackend::randomToken(8).toLower()) {
        m_function = TestBackend::instance().exec(
            QStringLiteral("create function public.%1() returns trigger language plpgsql as $$ begin %2 end $$")
                .arg(m_name, body));
        m_table = m_function && execOnSharedTable(QStringLiteral("create trigger %1 before insert on %2 for each row "
                                                                 "when (%3) execute function public.%1()")
                                                      .arg(m_name, table, when))
                      ? table
                      : QString();
    }
    ~TestTrigger() { remove(); }
    TestTrigger(const TestTrigger &) = delete;
    TestTrigger &operator=(const TestTrigger &) = delete;

    bool made() const { return !m_table.isEmpty(); }
    void remove() {
        if (!m_table.isEmpty())
            execOnSharedTable(QStringLiteral("drop trigger %1 on %2").arg(m_name, m_table));
        if (m_function)
            TestBackend::instance().exec(QStringLiteral("drop function public.%1()").arg(m_name));
        m_table.clear();
        m_function = false;
    }

private:
    QString m_name;
    QString m_table; // empty until the trigger stands
    bool m_function = false;
};
