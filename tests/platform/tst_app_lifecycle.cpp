#include "platform/app_lifecycle.h"
#include "support/fake_clock.h"
#include "support/test_app.h"

#include <QSignalSpy>

using namespace std::chrono_literals;

Q_DECLARE_METATYPE(QList<AppLifecycleState>)

namespace {

// A step of a scripted session: a state the platform reports, after the given time since the previous step.
struct Paso {
    std::chrono::milliseconds tras;
    AppLifecycleState estado;
};

} // namespace

Q_DECLARE_METATYPE(QList<Paso>)

// Pages reload on "resumed": a desktop window's focus going and coming back must not reload them each time,
// while coming back from the background, or after a real absence, must.
class TestAppLifecycle : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void reanudar_data() {
        using S = AppLifecycleState;
        QTest::addColumn<QList<Paso>>("pasos");
        QTest::addColumn<QList<AppLifecycleState>>("emitidos");
        QTest::newRow("focus away and back at once")
            << QList<Paso>{{0ms, S::Inactive}, {500ms, S::Resumed}} << QList<S>{S::Inactive};
        QTest::newRow("focus away just under the limit")
            << QList<Paso>{{0ms, S::Inactive}, {2999ms, S::Resumed}} << QList<S>{S::Inactive};
        QTest::newRow("focus away for the limit")
            << QList<Paso>{{0ms, S::Inactive}, {3000ms, S::Resumed}} << QList<S>{S::Inactive, S::Resumed};
        QTest::newRow("a quick trip to the background")
            << QList<Paso>{{0ms, S::Inactive}, {10ms, S::Paused}, {10ms, S::Resumed}}
            << QList<S>{S::Inactive, S::Paused, S::Resumed};
        QTest::newRow("hidden and shown")
            << QList<Paso>{{0ms, S::Hidden}, {10ms, S::Resumed}} << QList<S>{S::Hidden, S::Resumed};
        QTest::newRow("resumed twice") << QList<Paso>{{0ms, S::Paused}, {10ms, S::Resumed}, {5s, S::Resumed}}
                                       << QList<S>{S::Paused, S::Resumed};
        // The absence counts from when input was lost, not from the last of several inactive reports.
        QTest::newRow("inactive reported twice")
            << QList<Paso>{{0ms, S::Inactive}, {2s, S::Inactive}, {1500ms, S::Resumed}}
            << QList<S>{S::Inactive, S::Resumed};
        QTest::newRow("closing") << QList<Paso>{{0ms, S::Detached}} << QList<S>{S::Detached};
    }
    void reanudar() {
        QFETCH(QList<Paso>, pasos);
        QFETCH(QList<AppLifecycleState>, emitidos);
        FakeClock clock;
        AppLifecycle &ciclo = AppLifecycle::instance();
        ciclo.report(AppLifecycleState::Paused); // start each row from a clean "resumed"
        ciclo.report(AppLifecycleState::Resumed);
        QCOMPARE(ciclo.state(), AppLifecycleState::Resumed);
        QList<AppLifecycleState> vistos;
        const auto c =
            connect(&ciclo, &AppLifecycle::stateChanged, this, [&](AppLifecycleState s) { vistos.append(s); });
        for (const Paso &p : pasos) {
            clock.advance(p.tras);
            ciclo.report(p.estado);
        }
        disconnect(c);
        QCOMPARE(vistos, emitidos);
        QCOMPARE(ciclo.state(), pasos.last().estado);
    }
};

QUENZAR_TEST_MAIN(TestAppLifecycle)
#include "tst_app_lifecycle.moc"
