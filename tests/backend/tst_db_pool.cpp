#include "db.h"
#include "support/test_app.h"
#include "support/wait_bounds.h"

#include <QHash>
#include <QMutex>
#include <QRandomGenerator>
#include <QScopeGuard>
#include <QSemaphore>
#include <QThread>

#include <atomic>

// The database workers' turns: one caller's jobs take at most half of the workers, the last free one is kept for a
// caller with none running, and every job runs once, whatever the number of callers waiting. No database is needed:
// a worker's connection to a closed port fails at once, and the jobs here never touch it.
//
// Jobs held on the test's gate keep the pool's destructor waiting: a check that fails returns past the gate's
// release, so the gate outlives the pool and is opened for good before the pool ends, whatever way the function
// leaves (a failed share check waited out the test's whole time limit).
class TestDbPool : public QObject {
    Q_OBJECT

    // Opened for every job that may still come to it.
    static constexpr int kAbierta = 1 << 20;

    static DbParams nowhere() {
        DbParams params;
        params.host = QStringLiteral("127.0.0.1");
        params.port = 9;
        return params;
    }

    // What ran: per caller, how many at once at most, and how many jobs in all.
    struct Record {
        QMutex mutex;
        QHash<QString, int> now, most;
        std::atomic<int> ran{0};
        void enter(const QString &caller) {
            QMutexLocker lock(&mutex);
            most[caller] = qMax(most.value(caller), ++now[caller]);
        }
        int running(const QString &caller) {
            QMutexLocker lock(&mutex);
            return now.value(caller);
        }
        void leave(const QString &caller) {
            QMutexLocker lock(&mutex);
            --now[caller];
            ++ran;
        }
    };

private Q_SLOTS:
    void sharesAndTheLastFreeWorker() {
        Record record;
        QSemaphore gate;
        int done = 0;
        DbPool pool(nowhere(), 4); // a caller's share: 2
        QObject context;
        const auto abrir = qScopeGuard([&] { gate.release(kAbierta); });
        const auto submit = [&](const QString &caller) {
            pool.runTask<int>(
                [&, caller](QSqlDatabase &) {
                    record.enter(caller);
                    gate.acquire();
                    record.leave(caller);
                    return 0;
                },
                &context, [&](int) { ++done; }, caller);
        };
        for (int i = 0; i < 6; ++i)
            submit(QStringLiteral("a"));
        QTRY_COMPARE_WITH_TIMEOUT(record.running("a"), 2, kEsperaLarga);
        // A second caller gets a worker; its second job would take the last one, which waits for a third caller.
        submit(QStringLiteral("b"));
        submit(QStringLiteral("b"));
        QTRY_COMPARE_WITH_TIMEOUT(record.running("b"), 1, kEsperaLarga);
        submit(QStringLiteral("c"));
        QTRY_COMPARE_WITH_TIMEOUT(record.running("c"), 1, kEsperaLarga);
        QCOMPARE(record.running("b"), 1);
        QCOMPARE(record.running("a"), 2);
        gate.release(100);
        QTRY_COMPARE_WITH_TIMEOUT(done, 9, kEsperaLarga);
        QCOMPARE(record.most.value("a"), 2);
    }

    // Many callers waiting at once, each with jobs left after its turn (it goes to the back of the turns) while
    // several workers are free: every job runs once, and no caller passes its share.
    void manyCallersWaitingAtOnce() {
        Record record;
        QSemaphore gate;
        int done = 0;
        int submitted = 0;
        DbPool pool(nowhere(), 6); // a caller's share: 3
        QObject context;
        const auto abrir = qScopeGuard([&] { gate.release(kAbierta); });
        const auto submit = [&](const QString &caller, bool held) {
            ++submitted;
            pool.runTask<int>(
                [&, caller, held](QSqlDatabase &) {
                    record.enter(caller);
                    if (held)
                        gate.acquire();
                    else
                        QThread::usleep(QRandomGenerator::global()->bounded(200));
                    record.leave(caller);
                    return 0;
                },
                &context, [&](int) { ++done; }, caller);
        };
        for (int round = 0; round < 5; ++round) {
            // Every worker held, so that all that follows waits in turns.
            for (const char *heavy : {"h1", "h2"})
                for (int i = 0; i < 3; ++i)
                    submit(QString::fromLatin1(heavy), true);
            for (int caller = 0; caller < 400; ++caller)
                for (int i = 0; i < 3; ++i)
                    submit(QStringLiteral("c%1-%2").arg(round).arg(caller), false);
            for (int i = 0; i < 60; ++i)
                submit(QStringLiteral("h1"), false);
            // Freed together: several workers free at once start several callers in one pass.
            gate.release(6);
            QTRY_COMPARE_WITH_TIMEOUT(done, submitted, kEsperaLarga);
        }
        pool.waitForDone();
        QCOMPARE(record.ran.load(), submitted);
        for (auto it = record.most.cbegin(); it != record.most.cend(); ++it)
            QVERIFY2(it.value() <= 3, qPrintable(QStringLiteral("%1: %2 at once").arg(it.key()).arg(it.value())));
    }
};

QUENZAR_TEST_MAIN(TestDbPool)
#include "tst_db_pool.moc"
