/*
 * Checks that a coroutine bound to a page stops for good when the page is destroyed during a wait,
 * and that values, exceptions and copied members get through while the page lives. A test
 * typically starts a coroutine on a Page, ends its wait or deletes the page, and reads the outcome
 * from a Trace. The Trace is declared before the page on the test's stack, so it can still be
 * counted in during the page's destruction. After a deletion, spin() gives a wrongly queued
 * resumption the chance to show.
 */
#include "platform/clock.h"
#include "platform/completion.h"
#include "platform/ui/dialogs.h"
#include "platform/ui/page_task.h"
#include "support/fake_clock.h"
#include "support/run_task.h"
#include "support/test_app.h"
#include "support/ui_helpers.h"

#include <QLabel>
#include <QPointer>
#include <QtTest>

using namespace std::chrono_literals;

namespace {

// What the page's coroutines did, kept outside the page so it can be read after the page is gone.
struct Trace {
    int resumed = 0;         // page code ran after a wait
    int caughtStd = 0;       // a `catch (const std::exception &)` block of the page ran
    int localsDestroyed = 0; // a local object of a frame was destroyed
    int finished = 0;
};

// Placed in a frame to show how it ended: a count of 1 means the frame was unwound once, 0 that it
// was leaked.
struct Local {
    Trace *trace;
    ~Local() { ++trace->localsDestroyed; }
};

// A wait that its owner ends synchronously from its destructor, i.e. while the page holding it is being
// destroyed (a member's destructor runs after the page's own).
class EndsInDestructor {
public:
    ~EndsInDestructor() {
        // The handle is null when no coroutine awaited this object, as on pages that leave
        // m_member unused, and resuming a null handle is undefined.
        if (m_waiting)
            m_waiting.resume();
    }
    auto operator co_await() {
        struct Awaiter {
            EndsInDestructor *owner;
            bool await_ready() const noexcept { return false; }
            void await_suspend(std::coroutine_handle<> h) noexcept { owner->m_waiting = h; }
            int await_resume() const noexcept { return 7; }
        };
        return Awaiter{this};
    }

private:
    std::coroutine_handle<> m_waiting;
};

class Page : public QWidget {
    Q_OBJECT
public:
    Page(Trace *trace)
        : m_trace(trace) {
        m_label = new QLabel(this);
    }

    // The test completes its own object while the frame awaits this copy, so copies of a
    // Completion have to share one state.
    PageTask<> waitForCompletion(Completion<int> done) {
        Local local{m_trace};
        try {
            const int value = co_await done;
            touch(value);
        } catch (const std::exception &) {
            ++m_trace->caughtStd;
            touch(-1);
        }
        ++m_trace->finished;
    }

    PageTask<> waitForTimer() {
        co_await sleepFor(5s);
        touch(1);
        ++m_trace->finished;
    }

    PageTask<> waitForDialog() {
        const bool yes = co_await Dialogs::confirm(this, "Eliminar", "¿Seguro?", "Sí", "No");
        touch(yes ? 1 : 0);
        ++m_trace->finished;
    }

    // Deleting the page is what ends this wait. If the page's code then ran on, touch(7) would
    // raise resumed.
    PageTask<> waitForOwnMember() {
        const int value = co_await m_member;
        touch(value);
        ++m_trace->finished;
    }

    // A wait inside a helper coroutine of the page that throws a std::exception once resumed.
    PageTask<int> inner(Completion<int> done) {
        // The only Local on the way through outer(), so a count of 1 shows that the nested frame
        // was unwound too.
        Local local{m_trace};
        const int value = co_await done;
        // While the page lives, 4 returns 8 to outer(), and -1 throws, so that outer() shows -1
        // from its catch block.
        if (value < 0)
            throw std::runtime_error("negativo");
        co_return value * 2;
    }
    PageTask<> outer(Completion<int> done) {
        try {
            const int value = co_await inner(done);
            touch(value);
        } catch (const std::exception &) {
            ++m_trace->caughtStd;
            touch(-1);
        }
        ++m_trace->finished;
    }

    PageTask<QString> copiesLvalue() {
        m_text = QStringLiteral("guardado");
        co_await sleepFor(0ms);
        co_return m_text; // a QString member returned as a QVariant-free lvalue of the same type: must copy
    }

    PageTask<std::optional<QString>> copiesLvalueOfOtherType() {
        m_text = QStringLiteral("guardado");
        co_await sleepFor(0ms);
        co_return m_text;
    }

    QString text() const { return m_text; }
    QLabel *label() const { return m_label; }

private:
    void touch(int value) {
        ++m_trace->resumed;
        m_label->setText(QString::number(value)); // a use-after-free here is what the sanitizer build catches
    }

    Trace *m_trace;
    QLabel *m_label;
    // Members are destroyed in reverse order after the body of ~Page: m_text first, then this one,
    // while the QWidget base and its child label still exist. The waiting frame is therefore
    // resumed halfway through the page's destruction.
    EndsInDestructor m_member;
    QString m_text;
};

// A free coroutine bound to the page passed first.
PageTask<> freeWait(Page *page, Completion<int> done, Trace *trace) {
    co_await done;
    page->label()->setText(QStringLiteral("libre"));
    ++trace->resumed;
}

// A plain QCoro task, not bound to the page, so it can outlive it; the end of the page reaches it
// as a PageGone thrown out of the co_await.
QCoro::Task<int> awaitFromOutside(Page *page, Completion<int> done) {
    co_return co_await page->inner(done);
}

// processEvents() does not wait for new events, so several rounds let work posted during one round
// run in a later one.
void spin(int times = 5) {
    for (int i = 0; i < times; ++i)
        QCoreApplication::processEvents();
}

} // namespace

class TestPageTask : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void resumesWhileThePageLives() {
        Trace trace;
        Page page(&trace);
        Completion<int> done;
        // The returned task is dropped at once, yet the coroutine must still reach its end, so
        // callers need not keep the task.
        page.waitForCompletion(done);
        QCOMPARE(trace.resumed, 0);
        done.complete(5);
        QTRY_COMPARE(trace.finished, 1);
        QCOMPARE(page.label()->text(), QStringLiteral("5"));
        QCOMPARE(trace.localsDestroyed, 1);
    }

    // The page goes during each kind of wait; nothing of its code runs afterwards, the frame is unwound.
    void backendWaitEndsWithThePage() {
        Trace trace;
        auto *page = new Page(&trace);
        Completion<int> done;
        page->waitForCompletion(done);
        delete page;
        done.complete(5);
        spin();
        QCOMPARE(trace.resumed, 0);
        QCOMPARE(trace.caughtStd, 0);
        QCOMPARE(trace.finished, 0);
        QCOMPARE(trace.localsDestroyed, 1);
    }

    void timerWaitEndsWithThePage() {
        // Has to exist before the wait starts, so that the 5 s sleep runs on it and advancing 6 s
        // passes the deadline.
        FakeClock clock;
        Trace trace;
        auto *page = new Page(&trace);
        page->waitForTimer();
        delete page;
        clock.advance(6s);
        spin();
        QCOMPARE(trace.resumed, 0);
        QCOMPARE(trace.finished, 0);
    }

    void dialogWaitEndsWithThePage() {
        Trace trace;
        auto *page = new Page(&trace);
        page->show();
        page->waitForDialog();
        QTRY_VERIFY(page->findChild<QDialog *>());
        delete page; // the dialog, a child, closes while the page is half destroyed
        spin();
        QCOMPARE(trace.resumed, 0);
        QCOMPARE(trace.finished, 0);
    }

    void waitEndingInsideTheDestructorDoesNotResume() {
        Trace trace;
        auto *page = new Page(&trace);
        page->waitForOwnMember();
        delete page;
        spin();
        QCOMPARE(trace.resumed, 0);
        QCOMPARE(trace.finished, 0);
    }

    void nestedCoroutinesEndTogether_data() {
        QTest::addColumn<int>("value");
        // If the frames wrongly ran on after the deletion, 4 would reach touch(8) and -1 the catch
        // block of outer().
        QTest::newRow("value") << 4;
        QTest::newRow("inner throws a std::exception") << -1;
    }

    void nestedCoroutinesEndTogether() {
        QFETCH(int, value);
        Trace trace;
        auto *page = new Page(&trace);
        Completion<int> done;
        page->outer(done);
        delete page;
        done.complete(value);
        spin();
        QCOMPARE(trace.resumed, 0);
        QCOMPARE(trace.caughtStd, 0); // the page's std::exception handler never sees the end of its page
        QCOMPARE(trace.finished, 0);
        QCOMPARE(trace.localsDestroyed, 1);
    }

    void nestedCoroutinesPassValuesAndErrors() {
        Trace trace;
        Page page(&trace);
        Completion<int> ok;
        page.outer(ok);
        ok.complete(4);
        QTRY_COMPARE(trace.finished, 1);
        QCOMPARE(page.label()->text(), QStringLiteral("8"));

        Completion<int> bad;
        page.outer(bad);
        bad.complete(-1);
        QTRY_COMPARE(trace.finished, 2);
        QCOMPARE(trace.caughtStd, 1);
        QCOMPARE(page.label()->text(), QStringLiteral("-1"));
    }

    void freeCoroutineBindsToItsFirstParameter() {
        Trace trace;
        auto *page = new Page(&trace);
        Completion<int> first;
        freeWait(page, first, &trace);
        first.complete(1);
        QTRY_COMPARE(trace.resumed, 1);

        Completion<int> second;
        freeWait(page, second, &trace);
        delete page;
        second.complete(1);
        spin();
        // Still the 1 from the first wait; a resumption after the deletion would make it 2.
        QCOMPARE(trace.resumed, 1);
    }

    void outsideAwaiterSeesPageGone() {
        Trace trace;
        auto *page = new Page(&trace);
        Completion<int> done;
        bool gone = false;
        // Captures nothing and takes parameters instead: those are copied into the coroutine
        // frame, while captures would stay in the lambda object.
        auto watcher = [](Page *p, Completion<int> d, bool *g) -> QCoro::Task<void> {
            try {
                co_await awaitFromOutside(p, d);
            } catch (const PageGone &) {
                *g = true;
            }
        };
        auto task = watcher(page, done, &gone);
        delete page;
        done.complete(3);
        QTRY_VERIFY(gone);
    }

    void outsideAwaiterGetsTheValue() {
        Trace trace;
        Page page(&trace);
        Completion<int> done;
        // Completed before it is awaited, so the value has to be kept until then; inner() doubles
        // 21 to 42.
        done.complete(21);
        QCOMPARE(runTask(awaitFromOutside(&page, done)), 42);
    }

    void returnedLvalueIsCopied() {
        Trace trace;
        Page page(&trace);
        auto same = [](Page *p) -> QCoro::Task<QString> { co_return co_await p->copiesLvalue(); };
        QCOMPARE(runTask(same(&page)), QStringLiteral("guardado"));
        // Tells a copy from a move: the returned text alone would be right in both cases, but a
        // move could leave the member empty.
        QCOMPARE(page.text(), QStringLiteral("guardado"));
        auto other = [](Page *p) -> QCoro::Task<std::optional<QString>> {
            co_return co_await p->copiesLvalueOfOtherType();
        };
        QCOMPARE(runTask(other(&page)).value_or(QString()), QStringLiteral("guardado"));
        QCOMPARE(page.text(), QStringLiteral("guardado"));
    }
};

QUENZAR_TEST_MAIN(TestPageTask)
#include "tst_page_task.moc"
