// The waits the other tests stand on: a geometry check or a picture waits until the layouts are done (redone from
// the event loop, a turn or a few after what changed them, and moved by animations), and a task that does not end in
// time is told apart from one that ended with its own failure.
#include "support/await_helpers.h"
#include "support/settle.h"
#include "support/test_app.h"

#include <QElapsedTimer>
#include <QGraphicsOpacityEffect>
#include <QLabel>
#include <QPropertyAnimation>
#include <QTimer>
#include <QVBoxLayout>

#include <qcoro/qcorotimer.h>

#include <stdexcept>

using namespace std::chrono_literals;

namespace {

// A box whose second row learns its height only after the first was laid out (from a timer), as a row does
// whose wrapped text measures itself once it has its width.
class Encadenada : public QWidget {
public:
    QLabel *primera = new QLabel(QStringLiteral("Primera"), this);
    QLabel *segunda = new QLabel(QStringLiteral("Segunda"), this);

    Encadenada() {
        auto *layout = new QVBoxLayout(this);
        layout->addWidget(primera);
        layout->addWidget(segunda);
        layout->addStretch();
    }

protected:
    void resizeEvent(QResizeEvent *event) override {
        QWidget::resizeEvent(event);
        QTimer::singleShot(0, segunda, [this] { segunda->setMinimumHeight(height() / 2); });
    }
};

QCoro::Task<int> tarda(std::chrono::milliseconds cuanto) {
    QTimer timer;
    timer.start(cuanto);
    co_await timer;
    co_return 1;
}

QCoro::Task<int> falla() {
    co_await tarda(1ms);
    throw std::runtime_error("propia");
}

} // namespace

class TestTestWaits : public QObject {
    Q_OBJECT

private Q_SLOTS:
    // A row that grows after its window was shown, and again from a timer once the window took a new size: the
    // wait ends with every row where the layouts put it.
    void theLayoutIsDoneWhenTheWaitEnds() {
        Encadenada ventana;
        ventana.resize(300, 200);
        ventana.show();
        QVERIFY(QTest::qWaitForWindowExposed(&ventana, kEsperaLarga));
        ventana.resize(300, 600);
        ventana.primera->setText(QStringLiteral("Primera\nen dos líneas"));
        QVERIFY(waitForLayout());
        QCOMPARE(ventana.segunda->height(), 300);
        QVERIFY(ventana.primera->height() >= ventana.primera->sizeHint().height());
        QVERIFY(ventana.segunda->y() > ventana.primera->geometry().bottom());
    }

    // A fade changes no geometry while it runs: the wait lasts until it ended, so a picture shows the page whole.
    void aRunningAnimationIsWaitedOut() {
        QWidget ventana;
        ventana.resize(200, 100);
        auto *capa = new QLabel(QStringLiteral("página anterior"), &ventana);
        auto *efecto = new QGraphicsOpacityEffect(capa);
        capa->setGraphicsEffect(efecto);
        ventana.show();
        QVERIFY(QTest::qWaitForWindowExposed(&ventana, kEsperaLarga));
        auto *fundido = new QPropertyAnimation(efecto, "opacity", capa);
        fundido->setDuration(250);
        fundido->setStartValue(1.0);
        fundido->setEndValue(0.0);
        fundido->start();
        QVERIFY(waitForLayout());
        QCOMPARE(fundido->state(), QAbstractAnimation::Stopped);
        QCOMPARE(efecto->opacity(), 0.0);
    }

    // What never settles is a failure at the bound, not a wait without end (the bound is the check's own: the
    // animation never ends, however fast the machine).
    void whatNeverSettlesFailsAtTheBound() {
        QWidget ventana;
        auto *fila = new QLabel(QStringLiteral("se mueve"), &ventana);
        ventana.resize(200, 100);
        ventana.show();
        QVERIFY(QTest::qWaitForWindowExposed(&ventana, kEsperaLarga));
        auto *vaiven = new QPropertyAnimation(fila, "pos", fila);
        vaiven->setDuration(100);
        vaiven->setStartValue(QPoint(0, 0));
        vaiven->setEndValue(QPoint(50, 50));
        vaiven->setLoopCount(-1);
        vaiven->start();
        QElapsedTimer reloj;
        reloj.start();
        QVERIFY(!waitForLayout(300));
        QVERIFY(reloj.elapsed() >= 300);
    }

    // A task that runs past the bound did not end; one that ended with its own failure did, and keeps it.
    void aTaskThatRunsOutIsToldFromOneThatFailed() {
        const auto acabada = awaitTask(tarda(1ms));
        QVERIFY(acabada.ok() && acabada.ended());
        QCOMPARE(*acabada.value, 1);
        const auto fallida = awaitTask(falla());
        QVERIFY(!fallida.ok() && fallida.ended());
        QCOMPARE(fallida.errorText(), QStringLiteral("propia"));
        const auto agotada = awaitTask(tarda(1h), 200);
        QVERIFY(!agotada.ok() && !agotada.ended());
        QVERIFY(agotada.errorAs<TaskTimedOut>());
    }
};

QUENZAR_TEST_MAIN(TestTestWaits)
#include "tst_test_waits.moc"
