#include "platform/ui/navigator.h"
#include "support/test_app.h"

#include <QLabel>
#include <QPointer>
#include <QStackedWidget>

#include <qcoro/qcorotask.h>

namespace {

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
        QPointer<QWidget> first = page("first");
        PushProbe probe;
        pushAndRecord(nav, first, &probe);
        nav->pushReplacement(page("second"), Transition::None, QVariant(QStringLiteral("replaced")));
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
        QWidget dialogLike(inner, Qt::Dialog);
        QCOMPARE(Navigator::of(&dialogLike), host.navigator());
        QLabel orphan;
        QCOMPARE(Navigator::of(&orphan), nullptr);
    }

    void waitingPushesResumeWhenTheNavigatorGoesAway() {
        PushProbe probe;
        {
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
        QVERIFY(QTest::qWaitForWindowExposed(&host));
        Navigator *nav = host.navigator();
        nav->pushReplacement(page("home"), Transition::None);
        nav->pushReplacement(page("next"), Transition::Fade);
        QCOMPARE(nav->current()->objectName(), QStringLiteral("next"));
        QCOMPARE(host.findChild<QStackedWidget *>()->currentWidget(), nav->current());
    }
};

QUENZAR_TEST_MAIN(TestNavigator)
#include "tst_navigator.moc"
