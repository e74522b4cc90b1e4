#include "support/fake_clock.h"

#include <QCoreApplication>
#include <QEvent>

namespace {

// Runs the event loop until a round delivers no queued call. A coroutine waiting on a timer resumes through
// queued calls (the signal's, then a page coroutine's hop back to the event loop), one round each, and the
// timers it starts then must be armed at the time it resumed, before time moves on.
void settle() {
    class QueuedCalls : public QObject {
    public:
        int count = 0;
        bool eventFilter(QObject *, QEvent *event) override {
            if (event->type() == QEvent::MetaCall)
                ++count;
            return false;
        }
    } calls;
    QCoreApplication::instance()->installEventFilter(&calls);
    for (int round = 0; round < 100; ++round) {
        calls.count = 0;
        QCoreApplication::processEvents();
        if (calls.count == 0)
            break;
    }
    QCoreApplication::instance()->removeEventFilter(&calls);
}

} // namespace

FakeClock::FakeClock(const QDateTime &start)
    : m_now(start) {
    setClock(this);
}

FakeClock::~FakeClock() {
    setClock(nullptr);
}

void FakeClock::arm(ClockTimer *timer, qint64 intervalMs) {
    disarm(timer);
    m_timers.append({timer, m_now.addMSecs(intervalMs), m_nextOrder++});
}

void FakeClock::disarm(ClockTimer *timer) {
    m_timers.removeIf([timer](const Armed &a) { return a.timer == timer || a.timer.isNull(); });
}

void FakeClock::advance(std::chrono::milliseconds by) {
    const QDateTime target = m_now.addMSecs(by.count());
    for (;;) {
        settle();
        m_timers.removeIf([](const Armed &a) { return a.timer.isNull(); });
        auto next = m_timers.end();
        for (auto it = m_timers.begin(); it != m_timers.end(); ++it) {
            if (it->due <= target &&
                (next == m_timers.end() || it->due < next->due || (it->due == next->due && it->order < next->order)))
                next = it;
        }
        if (next == m_timers.end())
            break;
        QPointer<ClockTimer> timer = next->timer;
        if (next->due > m_now)
            m_now = next->due;
        m_timers.erase(next);
        if (timer)
            timer->fire();
    }
    m_now = target;
    settle();
}
