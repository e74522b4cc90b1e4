/*
 * Runs timers on simulated time: arm() stores a due time, and advance() steps from one due timer
 * to the next, draining queued calls between them.
 */
#include "support/fake_clock.h"

#include "support/settle.h"

#include <QCoreApplication>

FakeClock::FakeClock(const QDateTime &start)
    : m_now(start) {
    setClock(this);
}

FakeClock::~FakeClock() {
    setClock(nullptr);
}

void FakeClock::arm(ClockTimer *timer, qint64 intervalMs) {
    // A timer has at most one entry, so arming it again restarts it.
    disarm(timer);
    m_timers.append({timer, m_now.addMSecs(intervalMs), m_nextOrder++});
}

void FakeClock::disarm(ClockTimer *timer) {
    m_timers.removeIf([timer](const Armed &a) { return a.timer == timer || a.timer.isNull(); });
}

void FakeClock::advance(std::chrono::milliseconds by) {
    const QDateTime target = m_now.addMSecs(by.count());
    for (;;) {
        drainQueuedCalls();
        m_timers.removeIf([](const Armed &a) { return a.timer.isNull(); });
        auto next = m_timers.end();
        for (auto it = m_timers.begin(); it != m_timers.end(); ++it) {
            // Earliest due time wins, then the lower order: of two timers due at 9:05, the one
            // armed first fires first.
            if (it->due <= target &&
                (next == m_timers.end() || it->due < next->due || (it->due == next->due && it->order < next->order)))
                next = it;
        }
        if (next == m_timers.end())
            break;
        QPointer<ClockTimer> timer = next->timer;
        // A due time already passed, as after setNow(), must not move the clock back.
        if (next->due > m_now)
            m_now = next->due;
        // Removed before firing, because the timer's handler may arm timers and change the list.
        m_timers.erase(next);
        if (timer)
            timer->fire();
    }
    m_now = target;
    drainQueuedCalls();
}
