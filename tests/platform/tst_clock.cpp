/*
 * Checks the timers, sleeps and local date texts that follow a replaceable clock. In most tests a
 * FakeClock stands in for real time and advance() moves it, so seconds pass at once and exact
 * limits can be tested; systemClockTimerReallyWaits makes no fake and waits for real. The fake is
 * declared before the timers on the stack, so they are destroyed before it.
 */
#include "platform/clock.h"
#include "support/fake_clock.h"
#include "support/test_app.h"
#include "support/wait_bounds.h"

#include <qcoro/qcorotask.h>

using namespace std::chrono_literals;

namespace {
// `done` is written after the sleep, so the bool it points to must outlive the coroutine.
QCoro::Task<void> sleepThenMark(std::chrono::milliseconds d, bool *done) {
    co_await sleepFor(d);
    *done = true;
}
} // namespace

class TestClock : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void singleShotFiresOnceAtItsTime() {
        FakeClock fake;
        ClockTimer timer;
        timer.setSingleShot(true);
        int fired = 0;
        connect(&timer, &ClockTimer::timeout, this, [&] { ++fired; });
        timer.start(500ms);
        fake.advance(499ms);
        QCOMPARE(fired, 0);
        QVERIFY(timer.isActive());
        // 499 ms + 1 ms reaches the limit exactly: a timer fires at its due time, not after it.
        fake.advance(1ms);
        QCOMPARE(fired, 1);
        QVERIFY(!timer.isActive());
        fake.advance(10s);
        QCOMPARE(fired, 1);
    }

    void periodicTimerFiresEveryInterval() {
        FakeClock fake;
        ClockTimer timer;
        QList<QDateTime> at;
        connect(&timer, &ClockTimer::timeout, this, [&] { at << fake.now(); });
        const QDateTime start = fake.now();
        timer.start(5s);
        // One advance passes three due times, 5, 10 and 15 s. The slot reads now() while it runs,
        // so the clock must stop at each of them instead of jumping to 16 s.
        fake.advance(16s);
        QCOMPARE(at.size(), 3);
        QCOMPARE(start.msecsTo(at[0]), 5000);
        QCOMPARE(start.msecsTo(at[2]), 15000);
        timer.stop();
        fake.advance(20s);
        QCOMPARE(at.size(), 3);
    }

    void timersFireInDueOrderAndNowFollows() {
        FakeClock fake;
        ClockTimer a, b;
        a.setSingleShot(true);
        b.setSingleShot(true);
        QStringList order;
        connect(&a, &ClockTimer::timeout, this, [&] { order << "a"; });
        connect(&b, &ClockTimer::timeout, this, [&] { order << "b"; });
        // The timer started first is due last, so the order cannot come from the order of
        // starting.
        a.start(2s);
        b.start(1s);
        const QDateTime start = fake.now();
        fake.advance(3s);
        QCOMPARE(order, (QStringList{"b", "a"}));
        QCOMPARE(start.secsTo(fake.now()), 3);
    }

    void restartingMovesTheDeadline() {
        FakeClock fake;
        ClockTimer timer;
        timer.setSingleShot(true);
        int fired = 0;
        connect(&timer, &ClockTimer::timeout, this, [&] { ++fired; });
        timer.start(1s);
        fake.advance(800ms);
        timer.start(1s); // a debounce: the pause starts again
        // At 1600 ms the first deadline (1000 ms) has passed without firing; the new one is 800 +
        // 1000 = 1800 ms, reached by the last 200 ms.
        fake.advance(800ms);
        QCOMPARE(fired, 0);
        fake.advance(200ms);
        QCOMPARE(fired, 1);
    }

    void deletedTimerNeverFires() {
        FakeClock fake;
        int fired = 0;
        auto *timer = new ClockTimer;
        connect(timer, &ClockTimer::timeout, this, [&] { ++fired; });
        timer->start(1s);
        delete timer;
        fake.advance(2s);
        QCOMPARE(fired, 0);
    }

    void singleShotHelperRespectsItsContext() {
        FakeClock fake;
        int fired = 0;
        auto *context = new QObject;
        ClockTimer::singleShot(1s, context, [&] { ++fired; });
        // Adding 10 instead of 1 tells the callbacks apart: 10 means only the living context's
        // ran, 11 would mean both.
        ClockTimer::singleShot(1s, this, [&] { fired += 10; });
        delete context;
        fake.advance(1s);
        QCOMPARE(fired, 10);
    }

    void sleepResumesOnlyWhenTimeHasPassed() {
        FakeClock fake;
        bool done = false;
        // A QCoro task starts at once and goes on when its handle is dropped, so the sleep is
        // already pending before the clock moves.
        sleepThenMark(500ms, &done);
        fake.advance(400ms);
        QVERIFY(!done);
        fake.advance(100ms);
        QTRY_VERIFY(done);
    }

    void systemClockTimerReallyWaits() {
        ClockTimer timer;
        timer.setSingleShot(true);
        bool fired = false;
        connect(&timer, &ClockTimer::timeout, this, [&] { fired = true; });
        timer.start(20ms);
        QVERIFY(!fired);
        QTRY_VERIFY_WITH_TIMEOUT(fired, kEsperaLarga);
    }

    void localTextsUseTheClock() {
        FakeClock fake(QDateTime(QDate(2026, 12, 31), QTime(23, 59, 58, 250)));
        QCOMPARE(localIsoNow(), QStringLiteral("2026-12-31T23:59:58.250"));
        QCOMPARE(localDateToday(), QStringLiteral("2026-12-31"));
        // 23:59:58.250 plus 2 s is 00:00:00.250, which moves day, month and year together.
        fake.advance(2s);
        QCOMPARE(localDateToday(), QStringLiteral("2027-01-01"));
    }
};

QUENZAR_TEST_MAIN(TestClock)
#include "tst_clock.moc"
