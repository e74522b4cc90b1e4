#pragma once

#include "platform/clock.h"

#include <QList>

// A clock that stands still until the test moves it. Installed on construction, removed on destruction.
// advance() fires every timer that falls due, in order, and lets the event loop run after each one until no queued
// call is left, so that coroutines waiting on those timers resume (and start their next waits) before time moves on.
class FakeClock final : public Clock {
public:
    explicit FakeClock(const QDateTime &start = QDateTime(QDate(2026, 3, 2), QTime(9, 0)));
    ~FakeClock() override;

    QDateTime now() const override { return m_now; }
    void arm(ClockTimer *timer, qint64 intervalMs) override;
    void disarm(ClockTimer *timer) override;

    void advance(std::chrono::milliseconds by);
    void setNow(const QDateTime &now) { m_now = now; }
    int armedTimers() const { return int(m_timers.size()); }
    // How many times any timer was started: a test waits on it for a timer that outside events restart.
    quint64 startsSoFar() const { return m_nextOrder; }

private:
    struct Armed {
        QPointer<ClockTimer> timer;
        QDateTime due;
        quint64 order;
    };
    QDateTime m_now;
    QList<Armed> m_timers;
    quint64 m_nextOrder = 0;
};
