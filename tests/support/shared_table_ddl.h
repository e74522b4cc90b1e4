#pragma once

// DDL on a table other tests use too (a row rule set aside for one write). A write that must fail or wait for a
// test needs none: see support/write_fault.h.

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
