/*
 * Checks a stack of pages through its depth, its current page and the value a waiting push gets
 * when its page leaves. Tests lay a first page with pushReplacement, start further pushes through
 * pushAndRecord, and then pop, replace or clear them. The stack is checked right after each call,
 * while the end of a push is waited for, since its coroutine may resume later. Each probe is a
 * local of its test written through a pointer, so it must outlive the push it records.
 */
#include "platform/ui/navigator.h"
#include "support/settle.h"
#include "support/test_app.h"

#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QStackedWidget>
#include <QVBoxLayout>

#include <qcoro/qcorotask.h>

namespace {

// The page is created without a parent and handed to the navigator. Its object name lets a test
// tell which page is current without keeping a pointer.
QWidget *page(const QString &name) {
    auto *w = new QLabel(name);
    w->setObjectName(name);
    return w;
}

// Runs a push as the pages do and records what it yields.
struct PushProbe {
    bool done = false;
    QVariant result;
};

// The coroutine runs at the call up to its co_await, so the page is on the stack when the caller
// goes on; the tests drop the returned task. The result is stored before done is set, so done
// means that the result can be read.
QCoro::Task<void> pushAndRecord(Navigator *navigator, QWidget *p, PushProbe *probe) {
    probe->result = co_await navigator->push(p, Transition::None);
    probe->done = true;
}

} // namespace

class TestNavigator : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void pushYieldsThePoppedResult() {
        NavigatorHost host;
        Navigator *nav = host.navigator();
        nav->pushReplacement(page("home"), Transition::None);
        QWidget *detail = page("detail");
        PushProbe probe;
        pushAndRecord(nav, detail, &probe);
        QCOMPARE(nav->depth(), 2);
        QCOMPARE(nav->current(), detail);
        // The push must still be waiting here, or the value checked below could not have come from
        // the pop.
        QVERIFY(!probe.done);

        QVERIFY(nav->pop(QVariant(true)));
        QCOMPARE(nav->depth(), 1);
        QCOMPARE(nav->current()->objectName(), QStringLiteral("home"));
        QTRY_VERIFY(probe.done);
        QCOMPARE(probe.result, QVariant(true));
    }

    void popOnTheOnlyPageIsRefused() {
        NavigatorHost host;
        Navigator *nav = host.navigator();
        // With no page at all, pop() is refused just as it is with one.
        QVERIFY(!nav->pop());
        nav->pushReplacement(page("home"), Transition::None);
        QVERIFY(!nav->canPop());
        QVERIFY(!nav->pop());
        QCOMPARE(nav->depth(), 1);
        QCOMPARE(nav->current()->objectName(), QStringLiteral("home"));
    }

    void replacementCompletesTheReplacedPageAndDeletesIt() {
        NavigatorHost host;
        Navigator *nav = host.navigator();
        nav->pushReplacement(page("home"), Transition::None);
        // A QPointer turns null when its widget is deleted, which lets the end of the test see the
        // deletion without touching a dead page.
        QPointer<QWidget> first = page("first");
        PushProbe probe;
        pushAndRecord(nav, first, &probe);
        nav->pushReplacement(page("second"), Transition::None, QVariant(QStringLiteral("replaced")));
        // The new page takes the place of "first", so the depth stays at 2 with "home" still
        // underneath.
        QCOMPARE(nav->depth(), 2);
        QCOMPARE(nav->current()->objectName(), QStringLiteral("second"));
        QTRY_VERIFY(probe.done);
        QCOMPARE(probe.result.toString(), QStringLiteral("replaced"));
        QTRY_VERIFY(first.isNull());
    }

    void removeAllLeavesOnlyTheNewPage() {
        NavigatorHost host;
        Navigator *nav = host.navigator();
        nav->pushReplacement(page("home"), Transition::None);
        PushProbe a, b;
        QPointer<QWidget> pa = page("a"), pb = page("b");
        pushAndRecord(nav, pa, &a);
        pushAndRecord(nav, pb, &b);
        QCOMPARE(nav->depth(), 3);

        nav->pushAndRemoveAll(page("login"), Transition::Fade);
        QCOMPARE(nav->depth(), 1);
        QCOMPARE(nav->current()->objectName(), QStringLiteral("login"));
        QVERIFY(!nav->pop()); // no way back
        QTRY_VERIFY(a.done && b.done);
        // Pages cleared away yield an invalid QVariant, so a caller can tell this from a real
        // result.
        QVERIFY(!a.result.isValid());
        QVERIFY(!b.result.isValid());
        QTRY_VERIFY(pa.isNull() && pb.isNull());
    }

    void popPageOnlyClosesTheTopPage() {
        NavigatorHost host;
        Navigator *nav = host.navigator();
        QWidget *home = page("home");
        nav->pushReplacement(home, Transition::None);
        QWidget *top = page("top");
        PushProbe probe;
        pushAndRecord(nav, top, &probe);
        // "home" is on the stack but not on top: the call is refused and leaves "top" in place for
        // the next line to close.
        QVERIFY(!nav->popPage(home));
        QVERIFY(nav->popPage(top, 7));
        QTRY_VERIFY(probe.done);
        QCOMPARE(probe.result.toInt(), 7);
    }

    void navigatorIsFoundFromAnyWidgetOfAPageAndThroughDialogs() {
        NavigatorHost host;
        QWidget *home = new QWidget;
        auto *inner = new QLabel("inner", home);
        host.navigator()->pushReplacement(home, Transition::None);
        QCOMPARE(Navigator::of(inner), host.navigator());
        // The dialog is a window of its own but keeps its parent, so the search must follow
        // parents past the window's edge.
        QWidget dialogLike(inner, Qt::Dialog);
        QCOMPARE(Navigator::of(&dialogLike), host.navigator());
        QLabel orphan;
        QCOMPARE(Navigator::of(&orphan), nullptr);
    }

    void waitingPushesResumeWhenTheNavigatorGoesAway() {
        PushProbe probe;
        {
            // The inner scope destroys the host while the push waits; the probe lives outside it,
            // so the resumed coroutine can still write there.
            NavigatorHost host;
            host.navigator()->pushReplacement(page("home"), Transition::None);
            pushAndRecord(host.navigator(), page("detail"), &probe);
        }
        QTRY_VERIFY(probe.done);
        QVERIFY(!probe.result.isValid());
    }

    void fadeTransitionChangesTheStackAtOnce() {
        NavigatorHost host;
        host.resize(400, 300);
        host.show();
        QVERIFY(QTest::qWaitForWindowExposed(&host, kEsperaLarga));
        Navigator *nav = host.navigator();
        nav->pushReplacement(page("home"), Transition::None);
        nav->pushReplacement(page("next"), Transition::Fade);
        QCOMPARE(nav->current()->objectName(), QStringLiteral("next"));
        // The stack's current widget holds the page inside it and is not the page itself, hence
        // the ancestor check.
        QVERIFY(host.findChild<QStackedWidget *>()->currentWidget()->isAncestorOf(nav->current()));
    }

    // No page makes its window grow, neither when it is pushed nor when it grows while shown (a form that opens):
    // a page that fits gets the whole area; one that needs more than the window scrolls, and scrolling reaches
    // its far corner.
    void aPageNeverGrowsItsWindow() {
        QWidget window; // the program's window: the host in a layout, as the root view holds it
        auto *column = new QVBoxLayout(&window);
        column->setContentsMargins(0, 0, 0, 0);
        auto *host = new NavigatorHost(&window);
        column->addWidget(host);
        window.resize(400, 300);
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window, kEsperaLarga));
        Navigator *nav = host->navigator();

        auto *fits = new QWidget;
        nav->pushReplacement(fits, Transition::None);
        QTRY_COMPARE(fits->size(), QSize(400, 300));

        auto *grows = new QWidget;
        auto *layout = new QVBoxLayout(grows);
        auto *form = new QWidget(grows);
        form->setMinimumSize(380, 250);
        layout->addWidget(form);
        auto *corner = new QPushButton(QStringLiteral("Guardar"), grows);
        layout->addWidget(corner, 0, Qt::AlignRight);
        nav->push(grows, Transition::None);
        QVERIFY(waitForLayout());
        QCOMPARE(window.size(), QSize(400, 300));
        // The form opens wider and taller than the window.
        form->setMinimumSize(700, 600);
        QVERIFY(waitForLayout());
        QCOMPARE(window.size(), QSize(400, 300));
        QVERIFY(grows->width() >= 700 && grows->height() >= 600);
        // A page's parent is the scroll area's viewport, and the viewport's parent is the scroll
        // area. The cast gives null if that nesting changes.
        auto *frame = qobject_cast<QScrollArea *>(grows->parentWidget()->parentWidget());
        QVERIFY(frame);
        // A maximum above zero means that there is something to scroll to in that direction.
        QVERIFY(frame->horizontalScrollBar()->maximum() > 0);
        QVERIFY(frame->verticalScrollBar()->maximum() > 0);
        frame->ensureWidgetVisible(corner);
        // The button's rectangle in window coordinates must lie wholly inside the window's 400 by
        // 300.
        const QRect seen(corner->mapTo(&window, QPoint(0, 0)), corner->size());
        QVERIFY(window.rect().contains(seen));
        // Back to the page that fits: whole area again, no scrolling.
        nav->pop();
        QTRY_COMPARE(nav->current(), fits);
        QCOMPARE(fits->size(), QSize(400, 300));
    }
};

QUENZAR_TEST_MAIN(TestNavigator)
#include "tst_navigator.moc"
