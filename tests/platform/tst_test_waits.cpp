// The waits the other tests stand on: a geometry check or a picture waits until the layouts are done (redone from
// the event loop, a turn or a few after what changed them, and moved by animations), a layout pass that never ends
// fails the wait naming its box instead of hanging the test, and a task that does not end in time is told apart
// from one that ended with its own failure; and every bound follows the suite's time scale, read from the
// environment.
#include "support/await_helpers.h"
#include "support/child_process.h"
#include "support/relayout_watch.h"
#include "support/settle.h"
#include "support/test_app.h"

#include <QElapsedTimer>
#include <QGraphicsOpacityEffect>
#include <QLabel>
#include <QListView>
#include <QProcess>
#include <QPropertyAnimation>
#include <QRegularExpression>
#include <QScrollBar>
#include <QStringListModel>
#include <QTimer>
#include <QVBoxLayout>

#include <qcoro/qcorotimer.h>

#include <cstdio>
#include <memory>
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

// A list that lays itself out again within one pass of the event loop, for ever, as the console's companies once
// did: its viewport's resize lays the rows out again, and the scroll bar it turns on or off for them resizes the
// viewport from a call the same pass delivers, once `sinFin` is set. Until it is cut, the loop never comes back to a
// wait.
class ListaSinFin : public QListView {
public:
    bool sinFin = false;

    explicit ListaSinFin(QWidget *parent)
        : QListView(parent) {
        setObjectName(QStringLiteral("listaSinFin"));
        setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
        viewport()->installEventFilter(this);
        QStringList filas;
        for (int i = 0; i < 12; ++i)
            filas << QStringLiteral("Fila %1").arg(i + 1);
        setModel(new QStringListModel(filas, this));
    }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override {
        if (sinFin && watched == viewport() && event->type() == QEvent::Resize)
            doItemsLayout();
        return QListView::eventFilter(watched, event);
    }
    void updateGeometries() override {
        QListView::updateGeometries();
        if (!sinFin)
            return;
        const bool sinBarra = viewport()->width() >= width() - 2 * frameWidth();
        verticalScrollBar()->setRange(0, sinBarra ? 40 : 0);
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

    // A layout pass that never ends holds the event loop inside the wait: the wait cuts it and fails at once with the
    // box's name (else the test hangs to its time limit, reported as a time-out). The box stays kept out of the
    // loop while it lives, so the test's own turns of the loop afterwards (its cleanup) come back too; and once a
    // test has waited for a layout, a box that runs away in any later turn of the loop is cut and fails the test.
    void aPassThatNeverEndsFailsNamingItsBox_data() {
        QTest::addColumn<QString>("donde");
        QTest::newRow("a box's layout settles") << "layoutSettles";
        QTest::newRow("the windows' layouts are done") << "waitForLayout";
        QTest::newRow("a turn of the loop after a wait") << "later";
    }
    void aPassThatNeverEndsFailsNamingItsBox() {
        QFETCH(QString, donde);
        auto ventana = std::make_unique<QWidget>();
        auto *layout = new QVBoxLayout(ventana.get());
        auto *lista = new ListaSinFin(ventana.get());
        layout->addWidget(lista);
        ventana->resize(300, 200);
        ventana->show();
        QVERIFY(QTest::qWaitForWindowExposed(ventana.get(), kEsperaLarga));
        QVERIFY(waitForLayout());
        const QRegularExpression nombrada(QStringLiteral("does not come back.*\"listaSinFin\""));
        bool volvio = false;
        const auto vuelve = [&volvio, this] { QTimer::singleShot(0, this, [&volvio] { volvio = true; }); };
        if (donde == QLatin1String("later")) {
            Relayout::Guard *guarda = Relayout::Guard::active();
            QVERIFY(guarda);
            const int antes = guarda->runaways();
            QEXPECT_FAIL("", "the runaway fails the test where it is cut", Continue);
            lista->sinFin = true;
            ventana->resize(320, 180);
            QTRY_VERIFY(guarda->runaways() > antes);
        } else {
            QTest::ignoreMessage(QtWarningMsg, nombrada);
            // From here the list lays itself out for ever at the next turn of the loop.
            lista->sinFin = true;
            ventana->resize(320, 180);
            QString traza;
            const bool asentada =
                donde == QLatin1String("layoutSettles") ? layoutSettles(lista, &traza) : waitForLayout();
            QVERIFY(!asentada);
            if (donde == QLatin1String("layoutSettles"))
                QVERIFY2(nombrada.match(traza).hasMatch(), qPrintable(traza));
        }
        // The loop comes back to the test while the list lives.
        drainQueuedCalls();
        vuelve();
        QTRY_VERIFY(volvio);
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

    // The suite's time scale is read from the environment: every test runs with the default one CTest puts there,
    // so a helper that ignored it (always 3) passed them all. This program started again with another scale says
    // the bounds it derives; without a time limit, what is left of one is five minutes on the scale.
    void theBoundsFollowTheSuiteScale_data() {
        QTest::addColumn<int>("escala");
        QTest::newRow("the default scale and four") << escalaDeTiempo() + 4;
        QTest::newRow("one") << 1;
    }
    void theBoundsFollowTheSuiteScale() {
        QFETCH(int, escala);
        QProcess hijo;
        QProcessEnvironment entorno = QProcessEnvironment::systemEnvironment();
        entorno.insert(QStringLiteral("QUENZAR_TEST_TIME_SCALE"), QString::number(escala));
        entorno.remove(QStringLiteral("QUENZAR_TEST_TIMEOUT"));
        hijo.setProcessEnvironment(entorno);
        hijo.start(QCoreApplication::applicationFilePath(), {QStringLiteral("--cotas")});
        QString problema;
        QVERIFY2(esperarFinDeProceso(hijo, &problema), qPrintable(problema));
        const QString dicho = QString::fromUtf8(hijo.readAllStandardOutput()).trimmed();
        QCOMPARE(dicho, QStringLiteral("escala %1, espera larga %2 ms, tiempo que queda %3 ms")
                            .arg(escala)
                            .arg(10000 * escala)
                            .arg(100000 * escala));
    }
};

int main(int argc, char **argv) {
    // Started again by theBoundsFollowTheSuiteScale: the bounds this process derives from its environment.
    if (argc == 2 && qstrcmp(argv[1], "--cotas") == 0) {
        QCoreApplication app(argc, argv);
        reportCrashes();
        std::printf("escala %d, espera larga %d ms, tiempo que queda %d ms\n", escalaDeTiempo(), kEsperaLarga,
                    tiempoQueQuedaMs());
        return 0;
    }
    QApplication app(argc, argv);
    prepareTestApplication();
    TestTestWaits test;
    return testApplicationResult(QTest::qExec(&test, argc, argv));
}
#include "tst_test_waits.moc"
