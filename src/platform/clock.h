#pragma once

#include <QDateTime>
#include <QObject>
#include <QPointer>

#include <chrono>
#include <functional>
#include <qcoro/qcorotask.h>

class ClockTimer;

// The one source of "now" and of timers. Production uses the system clock; tests install a FakeClock and move
// time by hand, so waits, expiries and day boundaries are driven without sleeping.
class Clock {
public:
    virtual ~Clock() = default;

    // Local date and time of the device.
    virtual QDateTime now() const = 0;
    // Milliseconds since the epoch (UTC).
    virtual qint64 nowMsecsSinceEpoch() const { return now().toMSecsSinceEpoch(); }

    // Timer back end used by ClockTimer.
    virtual void arm(ClockTimer *timer, qint64 intervalMs) = 0;
    virtual void disarm(ClockTimer *timer) = 0;
};

// The process clock. Never null: the system clock unless a test installed another one.
Clock &appClock();
// Installs a clock (not owned); nullptr restores the system clock. Timers armed before the switch keep their
// old back end, so install the clock before creating the objects under test.
void setClock(Clock *clock);

// A QTimer-like timer that runs on the process clock.
class ClockTimer : public QObject {
    Q_OBJECT
public:
    explicit ClockTimer(QObject *parent = nullptr);
    ~ClockTimer() override;

    void setSingleShot(bool singleShot) { m_singleShot = singleShot; }
    bool isSingleShot() const { return m_singleShot; }
    void setInterval(std::chrono::milliseconds interval) { m_intervalMs = interval.count(); }
    qint64 intervalMs() const { return m_intervalMs; }

    void start();
    void start(std::chrono::milliseconds interval);
    void stop();
    bool isActive() const { return m_active; }

    // Calls `functor` once after `delay` unless `context` is gone by then.
    static void singleShot(std::chrono::milliseconds delay, QObject *context, std::function<void()> functor);

    // Called by the clock back end when the interval has elapsed.
    void fire();

Q_SIGNALS:
    void timeout();

private:
    Clock *m_backend; // the clock that was current when the timer was made
    qint64 m_intervalMs = 0;
    bool m_singleShot = false;
    bool m_active = false;
};

// Suspends the calling coroutine for `delay` on the process clock. Resumes even if nothing else holds a
// reference; callers must re-check their own objects afterwards.
QCoro::Task<void> sleepFor(std::chrono::milliseconds delay);

// Local date-time as ISO 8601 text without a zone suffix (what the client writes itself).
QString localIsoNow();
// Today's local date as YYYY-MM-DD.
QString localDateToday();
