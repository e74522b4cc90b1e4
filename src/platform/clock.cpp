/*
 * Supplies the current time and timers through one replaceable clock. A ClockTimer arms the clock
 * it captured when it was made; that clock calls fire() once the interval has passed, and fire()
 * re-arms a periodic timer before emitting timeout(). The system clock does this with one QTimer
 * per ClockTimer, kept in a map, and sleepFor() and singleShot() are built on ClockTimer.
 */
#include "platform/clock.h"

#include <QHash>
#include <QTimer>

#include <qcoro/qcorosignal.h>

namespace {

class SystemClock final : public Clock {
public:
    QDateTime now() const override { return QDateTime::currentDateTime(); }
    qint64 nowMsecsSinceEpoch() const override { return QDateTime::currentMSecsSinceEpoch(); }

    void arm(ClockTimer *timer, qint64 intervalMs) override {
        QTimer *&qt = m_timers[timer];
        if (!qt) {
            // A child of the ClockTimer, so it ends with it; the map holds a plain pointer, which
            // forget() must drop by then.
            qt = new QTimer(timer);
            qt->setTimerType(Qt::PreciseTimer);
            QObject::connect(qt, &QTimer::timeout, timer, [timer] { timer->fire(); });
        }
        qt->setSingleShot(true); // ClockTimer re-arms periodic timers itself
        // QTimer gets the interval as an int, so one above 2147483647 ms (about 24.8 days) is
        // capped instead of overflowing.
        qt->start(int(std::min<qint64>(intervalMs, std::numeric_limits<int>::max())));
    }

    void disarm(ClockTimer *timer) override {
        auto it = m_timers.find(timer);
        if (it == m_timers.end())
            return;
        it.value()->stop();
    }

    void forget(ClockTimer *timer) { m_timers.remove(timer); }

private:
    QHash<ClockTimer *, QTimer *> m_timers;
};

SystemClock &systemClock() {
    static SystemClock instance;
    return instance;
}

Clock *g_clock = nullptr;

} // namespace

Clock &appClock() {
    return g_clock ? *g_clock : systemClock();
}

void setClock(Clock *c) {
    g_clock = c;
}

ClockTimer::ClockTimer(QObject *parent)
    : QObject(parent)
    , m_backend(&appClock()) {}

ClockTimer::~ClockTimer() {
    if (m_active)
        m_backend->disarm(this);
    // Comes after disarm(), which still needs the map entry to find the QTimer.
    if (m_backend == &systemClock())
        systemClock().forget(this);
}

void ClockTimer::start() {
    m_active = true;
    m_backend->arm(this, m_intervalMs);
}

void ClockTimer::start(std::chrono::milliseconds interval) {
    m_intervalMs = interval.count();
    start();
}

void ClockTimer::stop() {
    if (!m_active)
        return;
    m_active = false;
    m_backend->disarm(this);
}

void ClockTimer::fire() {
    // A back end may still deliver a timeout after stop(); it is dropped here.
    if (!m_active)
        return;
    // The timer's state is settled before the signal goes out, so a slot that calls stop() or
    // start() has the last word.
    if (m_singleShot)
        m_active = false;
    else
        m_backend->arm(this, m_intervalMs);
    Q_EMIT timeout();
}

void ClockTimer::singleShot(std::chrono::milliseconds delay, QObject *context, std::function<void()> functor) {
    auto *timer = new ClockTimer(context);
    timer->setSingleShot(true);
    QObject::connect(timer, &ClockTimer::timeout, context, [timer, functor = std::move(functor)] {
        // Deferred because this runs inside the timer's own signal: deleting it at once would
        // destroy the lambda, and the functor in it, before the functor is called.
        timer->deleteLater();
        functor();
    });
    timer->start(delay);
}

QCoro::Task<void> sleepFor(std::chrono::milliseconds delay) {
    // The timer is owned by this frame, so it cannot vanish under the awaiting coroutine.
    ClockTimer timer;
    timer.setSingleShot(true);
    timer.start(delay);
    co_await qCoro(&timer, &ClockTimer::timeout);
}

QString localIsoNow() {
    return appClock().now().toString(QStringLiteral("yyyy-MM-ddTHH:mm:ss.zzz"));
}

QString localDateToday() {
    return appClock().now().date().toString(Qt::ISODate);
}
