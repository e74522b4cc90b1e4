// quenzar-test: backend
// quenzar-test: timeout 400
// quenzar-test: cost 72
#include "models/usuario.h"
#include "platform/app_form.h"
#include "platform/app_lifecycle.h"
#include "platform/connectivity.h"
#include "platform/preferences.h"
#include "platform/supabase/supabase_client.h"
#include "screens/repartidor/aviso_ubicacion_destacado_screen.h"
#include "screens/repartidor/aviso_ubicacion_segundo_plano_screen.h"
#include "screens/repartidor/notificaciones_repartidor_screen.h"
#include "screens/repartidor/repartidor_mobile_screen.h"
#include "services/notificacion_repartidor_service.h"
#include "services/sync_service.h"
#include "support/app_harness.h"
#include "support/courier_data.h"
#include "support/courier_ui.h"
#include "support/fake_alerts.h"
#include "support/fake_clock.h"
#include "support/fake_connectivity.h"
#include "support/fake_location.h"
#include "support/fake_platform.h"
#include "support/pagos_rig.h"
#include "support/run_task.h"
#include "support/settle.h"
#include "support/test_app.h"
#include "support/test_backend.h"
#include "support/ui_helpers.h"
#include "support/wait_bounds.h"
#include "support/window_fit.h"

#include <QApplication>
#include <QDir>
#include <QLabel>
#include <QPushButton>

using namespace CourierData;
using namespace std::chrono_literals;

namespace {

// Counts the stored fixes of one courier straight from the table, so a test sees what reached the
// database rather than what the board believes it sent. The aggregate gives one row even when
// nothing matches, so first() holds 0 for a courier without fixes.
int fijasDe(const QString &usuarioId) {
    return TestBackend::instance()
        .query("select count(*) as n from ubicaciones_repartidores where repartidor_id = ?", {usuarioId})
        .first()
        .value("n")
        .toInt();
}

// Tells whether the signed-in client has at least three joined channels whose names end in this
// courier's id. Tests wait for it before changing rows: a change made before a channel has joined
// may not be delivered as an event, and the test would then wait for a notice that does not come.
bool canalesUnidos(const QString &repartidorId) {
    int joined = 0;
    for (RealtimeChannel *c : supabase().channels())
        if (c->name().endsWith(repartidorId) && c->state() == RealtimeChannel::State::Joined)
            ++joined;
    // Channels that are still joining do not count, and a further channel ending in the same id
    // does no harm.
    return joined >= 3;
}

// The office's edit page naming `nombre` on the order: its notice, left running.
QCoro::Task<QJsonValue> avisoDeLaOficina(QString ordenId, QString nombre) {
    // The two strings are taken by value because the coroutine can suspend here: its frame keeps
    // its own copies, while references to the caller's temporaries would dangle once the call had
    // returned. The result is wrapped in a QJsonValue to give the task the type that is handed to
    // PagosRig::EnCurso.
    co_return QJsonValue(co_await NotificacionRepartidorService::enviarNotificacionPushRepartidorAsignado(
        ordenId, nombre, NotificacionRepartidorService::Duplicados::Omitir));
}

} // namespace

// Drives the courier's board against a real test database with the platform's services replaced by
// fakes. Qt Test calls init() before each function and each data row; a test then sets the notice
// preferences, creates its own company and couriers, signs in, and only after that opens the
// board, because the start of tracking and the first checks run as it loads. Results are read from
// the board's counters, the fakes and the tables. Most effects are asynchronous, so a check that
// something did not happen comes after an event that proves the work is over.
class TestRepartidorAvisos : public QObject {
    Q_OBJECT

    TestBackend &backend = TestBackend::instance();
    // Installed once for the whole class and reused, so a test that changed the connection would
    // affect the next one if init() did not reset it.
    FakeConnectivity *net = nullptr;
    // This fake and the three below are installed again by init(), so a pointer kept from an
    // earlier test must not be used.
    FakeLocationPermissions *permisos = nullptr;
    FakePositionProvider *gps = nullptr;
    FakeLocalNotifier *alertas = nullptr;
    FakeVibrator *vibrador = nullptr;

    // Sets which of the two location notices count as already accepted. It has to run before the
    // board opens, since the start of tracking decides from these preferences whether to show
    // them. For example, (true, true) goes straight to the permission check, and (false, false)
    // shows both.
    void avisosVistos(bool destacado, bool segundoPlano) {
        // Both keys are removed first so that a false argument means an absent key, as on a fresh
        // install, and not a value left by an earlier test.
        preferences().remove(AvisoUbicacionDestacadoScreen::kPreferencia);
        preferences().remove(AvisoUbicacionSegundoPlanoScreen::kPreferencia);
        if (destacado)
            preferences().setBool(AvisoUbicacionDestacadoScreen::kPreferencia, true);
        if (segundoPlano)
            preferences().setBool(AvisoUbicacionSegundoPlanoScreen::kPreferencia, true);
    }

private Q_SLOTS:
    // Runs once, before the first init(), which already needs net.
    void initTestCase() {
        setAppForm(AppForm::Phone);
        net = CourierUi::installConnectivity();
    }

    // Runs before every data row too. Tests compare counters such as permisos->requests and the
    // list of alerts with absolute numbers, so these have to start empty each time.
    void init() {
        FakeCredentialStore::install();
        permisos = FakeLocationPermissions::install();
        gps = FakePositionProvider::install();
        alertas = FakeLocalNotifier::install();
        vibrador = FakeVibrator::install();
        net->change({ConnectionKind::Wifi});
        QString problem;
        // A failure here makes Qt Test skip the test function, so no test runs against a client
        // left in the state of the one before.
        QVERIFY2(freshBackendClient(&problem), qPrintable(problem));
    }

    // The tracking start's branches, by the permission answers the platform gives.
    void arranqueDelRastreo_data() {
        // The first columns set the scene: notices seen, answer to the second notice, location
        // service, permission now and permission after asking. The last three are the expected
        // outcome: how often permission is requested, whether the dialog about allowing it all the
        // time is left open, and whether tracking runs.
        QTest::addColumn<bool>("avisosVistos");
        QTest::addColumn<QString>("segundoPlano"); // the answer to the background notice: "aceptar", "rechazar"
        QTest::addColumn<bool>("servicio");
        QTest::addColumn<LocationPermission>("permiso");
        QTest::addColumn<LocationPermission>("trasPedir");
        QTest::addColumn<int>("pedidos");
        QTest::addColumn<bool>("dialogoSiempre");
        QTest::addColumn<bool>("rastrea");
        // Denied leads to one request, the request yields Always, and so tracking starts with no
        // further dialog.
        QTest::newRow("fresh install, everything accepted") << false << "aceptar" << true << LocationPermission::Denied
                                                            << LocationPermission::Always << 1 << false << true;
        // Refusing the notice suppresses the request: trasPedir would grant Always, but pedidos is
        // 0. Tracking still runs on the while-in-use permission that is already there.
        QTest::newRow("background notice refused") << false << "rechazar" << true << LocationPermission::WhileInUse
                                                   << LocationPermission::Always << 0 << false << true;
        // The service is looked at before the permission, so nothing is requested although a
        // request would have been granted.
        QTest::newRow("location service off")
            << true << "" << false << LocationPermission::Denied << LocationPermission::Always << 0 << false << false;
        QTest::newRow("denied again") << true << "" << true << LocationPermission::Denied << LocationPermission::Denied
                                      << 1 << false << false;
        // A permanent denial must not be asked again. trasPedir is Always so that a wrong request
        // would show twice, in the request count and in tracking being started.
        QTest::newRow("denied for good") << true << "" << true << LocationPermission::DeniedForever
                                         << LocationPermission::Always << 0 << false << false;
        // One request is made to upgrade the permission. When it stays at while-in-use the
        // settings dialog appears, but tracking goes on with what was granted.
        QTest::newRow("while in use, always refused") << true << "" << true << LocationPermission::WhileInUse
                                                      << LocationPermission::WhileInUse << 1 << true << true;
        QTest::newRow("already always") << true << "" << true << LocationPermission::Always
                                        << LocationPermission::Always << 0 << false << true;
    }
    // Walks one row from the sign-in to the end of the tracking start. Rows with unseen notices
    // pass through both notices first; the others go directly to the permission branch. The
    // counters are compared at the end, when the flow is known to be over.
    void arranqueDelRastreo() {
        QFETCH(bool, avisosVistos);
        QFETCH(QString, segundoPlano);
        QFETCH(bool, servicio);
        QFETCH(LocationPermission, permiso);
        QFETCH(LocationPermission, trasPedir);
        QFETCH(int, pedidos);
        QFETCH(bool, dialogoSiempre);
        QFETCH(bool, rastrea);
        // The explicit this-> is needed because QFETCH declares a local variable with the method's
        // name, which hides it.
        this->avisosVistos(avisosVistos, avisosVistos);
        gps->serviceEnabled = servicio;
        permisos->current = permiso;
        permisos->afterRequest = trasPedir;
        const auto company = backend.createCompany();
        const auto courier = createCourier(company, "Ana");
        QVERIFY(signInClient(courier.email, courier.password));
        AppHarness app;
        auto *board = CourierUi::openBoard(app);
        if (!avisosVistos) {
            QTRY_COMPARE_WITH_TIMEOUT(app.currentName(), QStringLiteral("AvisoUbicacionDestacadoScreen"), kEsperaLarga);
            QVERIFY(Ui::showsText(app.current(), "Acceso a Ubicación Requerido"));
            CourierUi::saveShot(app.current(), "aviso_ubicacion_destacado");
            QVERIFY(!app.navigator()->back()); // the back action does nothing here
            auto *continuar = app.current()->findChild<QPushButton *>("continuar");
            QTest::mouseClick(continuar, Qt::LeftButton);
            // The second click imitates an impatient double tap. The notice must be taken off the
            // stack once only; a second step back would remove the board under it, which the next
            // check would notice.
            QTest::mouseClick(continuar, Qt::LeftButton);
            QTRY_COMPARE(app.current(), board);
            QVERIFY(preferences().getBool(AvisoUbicacionDestacadoScreen::kPreferencia));
            QTRY_VERIFY_WITH_TIMEOUT(Ui::dialog("Permiso de Ubicación en Segundo Plano"), kEsperaLarga);
            QDialog *d = Ui::dialog("Permiso de Ubicación en Segundo Plano");
            CourierUi::saveShot(d, "aviso_ubicacion_segundo_plano");
            QTest::keyClick(d, Qt::Key_Escape); // neither the back key nor a tap outside closes it
            QVERIFY(d->isVisible());
            QVERIFY(Ui::click(d, segundoPlano == "aceptar" ? "Aceptar" : "Rechazar"));
            // The dialog is looked up again by its title and not through d, which may no longer be
            // valid once the click has closed it.
            QTRY_VERIFY(!Ui::dialog("Permiso de Ubicación en Segundo Plano"));
            // Only acceptance is remembered. After a refusal the preference reads false, the same
            // as if the notice had not been answered.
            QTRY_COMPARE(preferences().getBool(AvisoUbicacionSegundoPlanoScreen::kPreferencia),
                         segundoPlano == "aceptar");
        }
        QTRY_VERIFY_WITH_TIMEOUT(board->arranqueCompleto(), kEsperaLarga);
        if (rastrea) {
            QTRY_VERIFY_WITH_TIMEOUT(board->rastreoActivo(), kEsperaLarga);
            // There is no retry here, so the board may report active tracking only once its first
            // fix is already stored.
            QCOMPARE(fijasDe(courier.usuarioId), 1);
        } else {
            // The flow ends without a timer.
            QTRY_VERIFY_WITH_TIMEOUT(board->iniciosDeRastreoTerminados() > 0, kEsperaLarga);
            // Checked after at least one start has finished. Earlier it would pass for the wrong
            // reason, because tracking is also inactive while the start is still deciding.
            QVERIFY(!board->rastreoActivo());
            QCOMPARE(fijasDe(courier.usuarioId), 0);
        }
        QCOMPARE(permisos->requests, pedidos);
        if (!servicio)
            QCOMPARE(permisos->checks, 0);
        // The settings dialog has the same title as the background notice. That notice was seen to
        // close above, so a dialog found now is the later one, and its text is checked below to be
        // sure.
        QCOMPARE(bool(Ui::dialog("Permiso de Ubicación en Segundo Plano")), dialogoSiempre);
        if (dialogoSiempre) {
            QDialog *d = Ui::dialog("Permiso de Ubicación en Segundo Plano");
            QVERIFY(Ui::showsTextContaining(d, "\"Permitir todo el tiempo\""));
            QVERIFY(Ui::click(d, "Ir a Configuración"));
            QTRY_COMPARE(permisos->appSettingsOpened, 1);
        }
    }

    // A master courier's or a collector's board starts tracking twice at once (its load starts it again while the
    // first start waits for the notices): each notice is shown once, and one fix is stored a period.
    void arranqueDobleDelRastreo_data() {
        // The extra fields are added to the courier's row; each of the two profiles makes the
        // board start tracking a second time from its load.
        QTest::addColumn<QVariantMap>("extra");
        QTest::newRow("master courier") << QVariantMap{{"repartidor_master", true}};
        QTest::newRow("collector") << QVariantMap{{"tipo_repartidor", "RECOLECTOR"}};
    }
    // Follows two overlapping starts through each stage and counts what they leave behind: pages
    // on the navigator, visible dialogs, then stored fixes. Each count is taken only after extra
    // fake time has passed, which gives the second start room to add a duplicate.
    void arranqueDobleDelRastreo() {
        QFETCH(QVariantMap, extra);
        avisosVistos(false, false);
        const auto company = backend.createCompany();
        const auto courier = createCourier(company, "Ana", extra);
        QVERIFY(signInClient(courier.email, courier.password));
        // Declared before the app so that it is destroyed after it: the board and its timers are
        // gone before the clock they run on.
        FakeClock clock(QDateTime::currentDateTime());
        AppHarness app;
        auto *board = CourierUi::openBoard(app);
        // The comma expression moves the fake clock 100 ms at every retry and then tests the
        // condition. Without it, anything in the flow that waits on a timer would stand still
        // while the macro polls. The inner parentheses keep the comma from splitting the macro's
        // arguments.
        QTRY_VERIFY_WITH_TIMEOUT((clock.advance(100ms), app.currentName() == "AvisoUbicacionDestacadoScreen"),
                                 kEsperaLarga);
        // Both starts have had their turn by the time the board is loaded.
        QTRY_VERIFY_WITH_TIMEOUT((clock.advance(100ms), board->cargasTerminadas() > 0), kEsperaLarga);
        clock.advance(2s);
        int avisos = 0;
        // The whole stack is walked because currentName() sees only the top page; a second copy of
        // the notice lying under the first would go unnoticed.
        for (int i = 0; i < app.navigator()->depth(); ++i)
            avisos += app.navigator()->pageAt(i)->objectName() == QLatin1String("AvisoUbicacionDestacadoScreen");
        QCOMPARE(avisos, 1);
        QTest::mouseClick(app.current()->findChild<QPushButton *>("continuar"), Qt::LeftButton);
        QTRY_COMPARE(app.current(), board);
        QTRY_VERIFY_WITH_TIMEOUT((clock.advance(100ms), Ui::dialog("Permiso de Ubicación en Segundo Plano")),
                                 kEsperaLarga);
        clock.advance(2s);
        int dialogos = 0;
        // Every top-level widget is examined, since a lookup by title gives back one dialog and
        // would hide a second. Each && chain yields 0 or 1, which is added to the count.
        for (QWidget *w : QApplication::topLevelWidgets())
            dialogos += qobject_cast<QDialog *>(w) && w->isVisible() &&
                        Ui::showsText(w, QStringLiteral("Permiso de Ubicación en Segundo Plano"));
        QCOMPARE(dialogos, 1);
        QVERIFY(Ui::click(Ui::dialog("Permiso de Ubicación en Segundo Plano"), "Aceptar"));
        QTRY_VERIFY_WITH_TIMEOUT((clock.advance(100ms), board->rastreoActivo()), kEsperaLarga);
        QTRY_COMPARE(fijasDe(courier.usuarioId), 1);
        // The second start would store its own immediate fix about now; the count staying at 1
        // shows it did not.
        clock.advance(2s);
        QCOMPARE(fijasDe(courier.usuarioId), 1);
        // One period later there must be exactly one more fix. Two timers would bring the count to
        // 3, and the extra second below leaves time for one that runs slightly behind.
        clock.advance(30s);
        QTRY_COMPARE(fijasDe(courier.usuarioId), 2);
        clock.advance(1s);
        QCOMPARE(fijasDe(courier.usuarioId), 2);
    }

    // One fix at once, then one every 30 s; none after the board has gone or the app was closed.
    void fijasCada30s() {
        avisosVistos(true, true);
        const auto company = backend.createCompany();
        const auto courier = createCourier(company, "Ana");
        QVERIFY(signInClient(courier.email, courier.password));
        FakeClock clock(QDateTime::currentDateTime());
        // Turns null when the board is destroyed. It lives outside the inner block so that it can
        // still be asked after the app has gone.
        QPointer<RepartidorMobileScreen> tablero;
        {
            AppHarness app;
            auto *board = CourierUi::openBoard(app);
            tablero = board;
            QTRY_VERIFY_WITH_TIMEOUT((clock.advance(100ms), board->rastreoActivo()), kEsperaLarga);
            QCOMPARE(fijasDe(courier.usuarioId), 1);
            // At 29 s the requests are counted instead of the rows, because a row is written some
            // time after its request and its absence would prove little. The next second completes
            // the period and brings the second fix.
            clock.advance(29s);
            QCOMPARE(board->ubicacionesPedidas(), 1);
            clock.advance(1s);
            QTRY_COMPARE(fijasDe(courier.usuarioId), 2);
            clock.advance(30s);
            QTRY_COMPARE(fijasDe(courier.usuarioId), 3);
            const auto rows = backend.query("select tenant_id::text as t from ubicaciones_repartidores "
                                            "where repartidor_id = ?",
                                            {courier.usuarioId});
            for (const auto &r : rows)
                QCOMPARE(r.value("t").toString(), company.id);
            // Closing the app stops the fixes at once; coming back starts them again.
            AppLifecycle::instance().report(AppLifecycleState::Detached);
            // No retry: the timer has to be stopped by the time report() returns, as a closing app
            // may get no further turn of the event loop.
            QVERIFY(!board->rastreoActivo());
            // Two full periods pass while detached, so a timer left running would raise the three
            // requests to five.
            clock.advance(60s);
            QCOMPARE(board->ubicacionesPedidas(), 3);
            QCOMPARE(fijasDe(courier.usuarioId), 3);
            AppLifecycle::instance().report(AppLifecycleState::Resumed);
            QTRY_VERIFY_WITH_TIMEOUT((clock.advance(100ms), board->rastreoActivo()), kEsperaLarga);
            // Resuming works like a first start and takes a fix at once, without waiting out a
            // period: hence the fourth row.
            QTRY_COMPARE(fijasDe(courier.usuarioId), 4);
            // A start while tracking runs makes no second timer.
            app.start(new QWidget); // the board goes away
        }
        // The timer went with the board: nothing is left to ask for a fix.
        QTRY_VERIFY(!tablero);
        // Four periods without a board. The clock is still alive here, so a timer that outlived
        // the board would fire and ask for fixes.
        clock.advance(120s);
        QCOMPARE(fijasDe(courier.usuarioId), 4);
    }

    // Live channels bring a courier his own notices, orders and payment decisions, and nobody else's.
    void canalesDelRepartidor() {
        // The test keeps one running total of alerts, so the order of its steps matters: a direct
        // notice, then an assigned order, then a decided payment, each adding one. The last part
        // looks at updates that must not count as new assignments.
        avisosVistos(true, true);
        const auto company = backend.createCompany();
        const auto ana = createCourier(company, "Ana");
        const auto pepe = createCourier(company, "Pepe");
        QVERIFY(signInClient(ana.email, ana.password));
        AppHarness app;
        auto *board = CourierUi::openBoard(app);
        QTRY_VERIFY_WITH_TIMEOUT(board->arranqueCompleto(), kEsperaLarga);
        QTRY_VERIFY_WITH_TIMEOUT(canalesUnidos(ana.usuarioId), kEsperaLarga);

        // A notice for Pepe raises nothing for Ana; one for Ana raises one alert and counts.
        insertRow("notificaciones_repartidores", {{"repartidor_id", pepe.usuarioId},
                                                  {"tenant_id", company.id},
                                                  {"tipo", "general"},
                                                  {"titulo", "Para Pepe"}});
        insertRow("notificaciones_repartidores", {{"repartidor_id", ana.usuarioId},
                                                  {"tenant_id", company.id},
                                                  {"tipo", "nueva_orden"},
                                                  {"titulo", "Nueva Orden Asignada"},
                                                  {"mensaje", "Nueva orden asignada: Orden #999"},
                                                  {"numero_orden", "999"}});
        // The exact list also covers Pepe: his row was inserted first, so an alert for it would
        // appear here ahead of Ana's.
        QTRY_COMPARE_WITH_TIMEOUT(alertas->titles(), QStringList{"Nueva Orden Asignada"}, kEsperaLarga);
        QCOMPARE(vibrador->vibrations, QList<int>{500});
        QTRY_COMPARE(board->notificacionesNoLeidas(), 1);
        QCOMPARE(alertas->canal.id, QStringLiteral("ordenes_channel"));

        // An order that comes to name Ana adds her "ORDEN_NUEVA" notice; one for Pepe adds none for her.
        const auto suya = insertOrden(company.id, {{"repartidor_nombre", "Ana"}, {"estado", "EN TRANSITO"}});
        insertOrden(company.id, {{"repartidor_nombre", "Pepe"}, {"estado", "EN TRANSITO"}});
        // A cancelled order that names Ana must bring her no notice. It would show up as a second
        // ORDEN_NUEVA row or as a fourth alert further down.
        const auto cancelada = insertOrden(company.id, {{"repartidor_nombre", "Ana"}, {"estado", "CANCELADA"}});
        // Counts read and unread notices alike, so a duplicate is seen even if one of the two has
        // been marked read.
        auto avisos = [&](const QString &tipo, const QString &usuario) {
            return backend
                .query("select count(*) as n from notificaciones_repartidores where repartidor_id = ? and tipo = ?",
                       {usuario, tipo})
                .first()
                .value("n")
                .toInt();
        };
        // The row is not written by this test: the board adds it when the event for the new order
        // reaches it, so the count has to be polled.
        QTRY_COMPARE_WITH_TIMEOUT(avisos("ORDEN_NUEVA", ana.usuarioId), 1, kEsperaLarga);
        const auto fila = backend.query("select mensaje, numero_orden, tenant_id::text as t from "
                                        "notificaciones_repartidores where repartidor_id = ? and tipo = 'ORDEN_NUEVA'",
                                        {ana.usuarioId});
        QCOMPARE(fila.first().value("mensaje").toString(), "Tienes una nueva orden asignada: #" + suya.numero);
        QCOMPARE(fila.first().value("t").toString(), company.id);
        // Ana's board must not write notices on behalf of a colleague, even though his order
        // belongs to the same company.
        QCOMPARE(avisos("ORDEN_NUEVA", pepe.usuarioId), 0);
        Q_UNUSED(cancelada);

        // A payment request decided by staff becomes her notice, once.
        const QString solicitud = insertRow("solicitudes_pago_repartidores", {{"tenant_id", company.id},
                                                                              {"repartidor_id", ana.usuarioId},
                                                                              {"monto", 25},
                                                                              {"moneda", "USD"},
                                                                              {"estado", "PENDIENTE"}});
        // The request is inserted as pending and decided in a second step, because the notice
        // comes from the change of state and not from the new row.
        QVERIFY(backend.exec("update solicitudes_pago_repartidores set estado = 'ACEPTADO' where id = ?::uuid",
                             {solicitud}));
        QTRY_COMPARE_WITH_TIMEOUT(avisos("PAGO_ACEPTADO", ana.usuarioId), 1, kEsperaLarga);
        const auto pago = backend.query(
            "select mensaje from notificaciones_repartidores where repartidor_id = ? and tipo = 'PAGO_ACEPTADO'",
            {ana.usuarioId});
        // The stored amount 25 and the currency USD come out as "$25.00", with the symbol in front
        // and always two decimals.
        QCOMPARE(pago.first().value("mensaje").toString(),
                 QStringLiteral("Tu solicitud de pago de $25.00 ha sido aceptada"));
        // Each new row alerts once, through the channel or the 5 s check.
        QTRY_COMPARE_WITH_TIMEOUT(alertas->shown.size(), 3, kEsperaLarga);
        // A whole 5 s check that began after every row existed adds none.
        const int revisiones = board->verificacionesDeAvisos();
        // One more finished check is not enough, as it may have begun before the last row existed.
        // With 4 checks counted, the one under way makes 5 and the first that surely began later
        // makes 6, which is the first value above 4 + 1.
        QTRY_VERIFY_WITH_TIMEOUT(board->verificacionesDeAvisos() > revisiones + 1, kEsperaLarga);
        QCOMPARE(alertas->shown.size(), 3);

        // A state change of her own order is no new assignment (the old row comes with its key only); an order
        // moved to her from a colleague is. Changes arrive in order: the second notice proves the first was seen.
        auto avisosDe = [&](const QString &numero) {
            return backend
                .query("select count(*) as n from notificaciones_repartidores where repartidor_id = ? and "
                       "tipo = 'ORDEN_NUEVA' and numero_orden = ?",
                       {ana.usuarioId, numero})
                .first()
                .value("n")
                .toInt();
        };
        // Marking everything read removes the cover of the unread-notice lookup: while an unread
        // notice for the order exists, a wrong second one would be skipped and the mistake would
        // stay hidden.
        QVERIFY(backend.exec("update notificaciones_repartidores set leida = true where repartidor_id = ?",
                             {ana.usuarioId}));
        QVERIFY(backend.exec("update ordenes set estado = 'EN REPARTO' where id = ?::uuid", {suya.id}));
        const auto dePepe = insertOrden(company.id, {{"repartidor_nombre", "Pepe"}, {"estado", "EN TRANSITO"}});
        // This change really is a new assignment, and it is made after the change of state above,
        // so its notice also serves as the signal that the earlier event has been handled.
        QVERIFY(backend.exec("update ordenes set repartidor_nombre = 'Ana' where id = ?::uuid", {dePepe.id}));
        QTRY_COMPARE_WITH_TIMEOUT(avisosDe(dePepe.numero), 1, kEsperaLarga);
        QCOMPARE(avisosDe(suya.numero), 1);
    }

    // The office names him on an order while his phone is online: both look for an unread notice of the order,
    // find none, and write. The backend keeps one, so his "Órdenes" tab lists the order once. Both inserts are
    // held behind a lock on the company's row (each checks it) until both wait, then let go. The process has one
    // backend client, signed in as the courier, so the office's service runs on his session: it sends the rows
    // the office sends.
    void unAvisoPorOrdenAunqueEscribanDos() {
        avisosVistos(true, true);
        const auto company = backend.createCompany();
        const auto ana = createCourier(company, "Ana");
        createCourier(company, "Pepe");
        // The order starts out as Pepe's, so that naming Ana later is a change of courier that
        // both sides react to.
        const auto orden = insertOrden(company.id, {{"repartidor_nombre", "Pepe"}, {"estado", "POR ENVIAR"}});
        QVERIFY(signInClient(ana.email, ana.password));
        AppHarness app;
        auto *board = CourierUi::openBoard(app);
        QTRY_VERIFY_WITH_TIMEOUT(board->arranqueCompleto(), kEsperaLarga);
        QTRY_VERIFY_WITH_TIMEOUT(canalesUnidos(ana.usuarioId), kEsperaLarga);

        // The row lock lasts until soltar(). Inserts that refer to this company have to wait for
        // it, which holds both writers at the same point, after their lookups and before either
        // row is visible to the other.
        PagosRig::Bloqueo bloqueo(QStringLiteral("select 1 from tenants where id = '%1' for update").arg(company.id));
        QVERIFY(bloqueo.ok());
        // This update is what sets off the courier's own write, so the lock has to be in place
        // before it.
        QVERIFY(backend.exec("update ordenes set repartidor_nombre = 'Ana' where id = ?::uuid", {orden.id}));
        PagosRig::EnCurso oficina(avisoDeLaOficina(orden.id, QStringLiteral("Ana")));
        // Two waiting statements on the notices table prove that both sides have found no notice
        // and moved on to writing. Releasing the lock any earlier could let one finish before the
        // other looked, and the collision would not be tested.
        QTRY_COMPARE_WITH_TIMEOUT(bloqueo.esperando(QStringLiteral("notificaciones_repartidores")), 2, kEsperaLarga);
        bloqueo.soltar();
        QTRY_VERIFY_WITH_TIMEOUT(oficina.termino(), kEsperaLarga);
        QVERIFY2(oficina.ok(), qPrintable(oficina.error()));
        // oficina covers only the office's task. The write started by the board runs separately,
        // so the client has to be idle before the rows are counted.
        QVERIFY(waitUntilClientIdle());

        // The query leaves the type open on purpose: either writer may win, and what matters is
        // that a single unread notice of the order remains.
        const auto avisos = backend.query("select tipo from notificaciones_repartidores where repartidor_id = ? and "
                                          "orden_id = ?::uuid and not leida",
                                          {ana.usuarioId, orden.id});
        QCOMPARE(avisos.size(), 1);
        QCOMPARE(board->notificacionesNoLeidas(), 1);
        auto *centro = new NotificacionesRepartidorScreen;
        app.navigator()->push(centro);
        QTRY_VERIFY_WITH_TIMEOUT(centro->cargasTerminadas() > 0, kEsperaLarga);
        // The list in the notifications screen is grouped by order, so both the number of entries
        // and the unread count of the first entry must be 1.
        QCOMPARE(centro->ordenes().size(), 1);
        QCOMPARE(centro->noLeidas(0), 1);
    }

    // A decided request announces its decision once: later updates of it (money sent, a note) once added the same
    // notice again as soon as the first was read, since the event's old row carries only the key.
    void pagoDecididoSeAvisaUnaVez() {
        // Uses three requests in turn: one accepted, one cancelled, one rejected. Each later
        // decision doubles as a marker that the updates made to the previous request have already
        // come through.
        avisosVistos(true, true);
        const auto company = backend.createCompany();
        const auto ana = createCourier(company, "Ana");
        QVERIFY(signInClient(ana.email, ana.password));
        AppHarness app;
        auto *board = CourierUi::openBoard(app);
        QTRY_VERIFY_WITH_TIMEOUT(board->arranqueCompleto(), kEsperaLarga);
        QTRY_VERIFY_WITH_TIMEOUT(canalesUnidos(ana.usuarioId), kEsperaLarga);
        // Filters by the payment's id, because the three requests are otherwise alike, and counts
        // read notices too.
        const auto avisos = [&](const QString &tipo, const QString &pago) {
            return backend
                .query("select count(*) as n from notificaciones_repartidores where repartidor_id = ? and tipo = ? "
                       "and pago_id = ?",
                       {ana.usuarioId, tipo, pago})
                .first()
                .value("n")
                .toInt();
        };
        // Each call inserts a new pending request and returns its id.
        const auto solicitud = [&] {
            return insertRow("solicitudes_pago_repartidores", {{"tenant_id", company.id},
                                                               {"repartidor_id", ana.usuarioId},
                                                               {"monto", 25},
                                                               {"moneda", "USD"},
                                                               {"estado", "PENDIENTE"}});
        };
        const QString aceptada = solicitud();
        QVERIFY(backend.exec("update solicitudes_pago_repartidores set estado = 'ACEPTADO' where id = ?::uuid",
                             {aceptada}));
        QTRY_COMPARE_WITH_TIMEOUT(avisos("PAGO_ACEPTADO", aceptada), 1, kEsperaLarga);
        // The notice is marked read before the further updates. An unread one would make the
        // duplicate lookup succeed and hide a repeated announcement.
        QVERIFY(backend.exec("update notificaciones_repartidores set leida = true where repartidor_id = ?",
                             {ana.usuarioId}));
        // Updated twice more after the notice was read.
        QVERIFY(backend.exec("update solicitudes_pago_repartidores set dinero_enviado = true where id = ?::uuid",
                             {aceptada}));
        // Neither this update nor the one before it touches the state, which stays ACEPTADO, so
        // neither is a new decision.
        QVERIFY(backend.exec("update solicitudes_pago_repartidores set monto = 26 where id = ?::uuid", {aceptada}));
        // Changes arrive in order: the notice of a later cancellation proves both updates were seen.
        const QString cancelada = solicitud();
        QVERIFY(backend.exec("update solicitudes_pago_repartidores set estado = 'CANCELADA', motivo_cancelacion = "
                             "'Duplicada' where id = ?::uuid",
                             {cancelada}));
        QTRY_COMPARE_WITH_TIMEOUT(avisos("PAGO_CANCELADO", cancelada), 1, kEsperaLarga);
        QVERIFY(backend.exec("update notificaciones_repartidores set leida = true where repartidor_id = ?",
                             {ana.usuarioId}));
        // The same case for a cancellation: only the reason changes, after its notice was read,
        // and the state was CANCELADA already.
        QVERIFY(backend.exec("update solicitudes_pago_repartidores set motivo_cancelacion = 'Repetida' where id = "
                             "?::uuid",
                             {cancelada}));
        const QString rechazada = solicitud();
        QVERIFY(backend.exec("update solicitudes_pago_repartidores set estado = 'RECHAZADO' where id = ?::uuid",
                             {rechazada}));
        QTRY_COMPARE_WITH_TIMEOUT(avisos("PAGO_RECHAZADO", rechazada), 1, kEsperaLarga);
        // Each event's check and write run on their own: wait until none is left on the wire.
        QVERIFY(waitUntilClientIdle());
        // The final counts are taken only now. The rejection's notice shows that the earlier
        // events had arrived, and the idle client shows that no write they may have started is
        // still under way.
        QCOMPARE(avisos("PAGO_ACEPTADO", aceptada), 1);
        QCOMPARE(avisos("PAGO_CANCELADO", cancelada), 1);
    }

    // A general notice shows in the banner; its detail marks it read and opens only web links.
    void bannerYDetalle() {
        avisosVistos(true, true);
        auto *opener = FakeUrlOpener::install();
        const auto company = backend.createCompany();
        const auto ana = createCourier(company, "Ana");
        QVERIFY(signInClient(ana.email, ana.password));
        // Inserted before the board opens, so no live event announces it and it has to be found by
        // a check of the table.
        const QString id = insertRow("notificaciones_repartidores", {{"repartidor_id", ana.usuarioId},
                                                                     {"tenant_id", company.id},
                                                                     {"tipo", "general"},
                                                                     {"titulo", "Cierre por ciclón"},
                                                                     {"mensaje", "Mañana no hay reparto en Holguín."},
                                                                     {"tiene_adjunto", true},
                                                                     {"tipo_adjunto", "url"},
                                                                     {"url_adjunto", "https://empresa.test/aviso"}});
        AppHarness app;
        auto *board = CourierUi::openBoard(app);
        QTRY_VERIFY_WITH_TIMEOUT(board->arranqueCompleto(), kEsperaLarga);
        // The 5 s check finds it.
        QTRY_VERIFY_WITH_TIMEOUT(board->notificacionBanner().has_value(), kEsperaLarga);
        QWidget *banner = board->findChild<QWidget *>("banner");
        QVERIFY(banner && banner->isVisible());
        QTRY_VERIFY(Ui::showsText(banner, "Cierre por ciclón"));
        QCOMPARE(alertas->titles(), QStringList{"Cierre por ciclón"});
        CourierUi::saveShot(app.window(), "banner_aviso");
        QTest::mouseClick(banner, Qt::LeftButton, {}, QPoint(40, 20));
        QTRY_VERIFY_WITH_TIMEOUT(Ui::dialog("Cierre por ciclón"), kEsperaLarga);
        QDialog *d = Ui::dialog("Cierre por ciclón");
        // Depends on the row being less than a minute old when the detail opens; fechaRelativa()
        // covers this text at 59 s.
        QVERIFY(Ui::showsText(d, "Hace unos momentos"));
        CourierUi::saveShot(d, "detalle_aviso");
        QVERIFY(Ui::click(d, "Ver Enlace"));
        QCOMPARE(opener->opened, QList<QUrl>{QUrl("https://empresa.test/aviso")});
        QVERIFY(Ui::click(d, "Cerrar"));
        // Closing the detail takes the banner away. This also matters for the second half, where a
        // banner can then only belong to the new notice.
        QTRY_VERIFY(!board->notificacionBanner());
        const auto rows = backend.query("select leida from notificaciones_repartidores where id = ?::uuid", {id});
        // Read without a retry, so the read mark has to be in the table by the time the banner
        // disappears.
        QVERIFY(rows.first().value("leida").toBool());

        // A link to anything but a web page is refused.
        insertRow("notificaciones_repartidores", {{"repartidor_id", ana.usuarioId},
                                                  {"tenant_id", company.id},
                                                  {"tipo", "general"},
                                                  {"titulo", "Archivo"},
                                                  {"tiene_adjunto", true},
                                                  {"tipo_adjunto", "archivo"},
                                                  {"archivo_nombre", "guia.pdf"},
                                                  {"archivo_url", "file:///etc/passwd"}});
        QTRY_VERIFY_WITH_TIMEOUT(board->notificacionBanner().has_value(), kEsperaLarga);
        QTest::mouseClick(board->findChild<QWidget *>("banner"), Qt::LeftButton, {}, QPoint(40, 20));
        QTRY_VERIFY_WITH_TIMEOUT(Ui::dialog("Archivo"), kEsperaLarga);
        QVERIFY(Ui::click(Ui::dialog("Archivo"), "Descargar guia.pdf"));
        // The count is still the 1 from the web link above, so the file address was not handed to
        // the opener.
        QCOMPARE(opener->opened.size(), 1);
        // Only the start of the message is compared, since the rest depends on the reason for the
        // refusal.
        QVERIFY(Ui::dialogCheck(Ui::dialog("Archivo")).startsWith("Error al descargar archivo: "));
    }

    void unAvisoLargoSeCortaConPuntos_data() {
        // The first row keeps one size throughout and tests the first layout; the second shrinks
        // the window after the banner is filled, which fails if the text is shortened only once.
        QTest::addColumn<QSize>("antes");
        QTest::addColumn<QSize>("despues");
        QTest::newRow("opened on a 360 px phone") << WindowFit::kPhoneSmallest << WindowFit::kPhoneSmallest;
        QTest::newRow("turned from 412 to 360 px") << WindowFit::kPhone << WindowFit::kPhoneSmallest;
    }

    // A notice longer than the banner shows its title and message cut with "…" at the board's width, also after the
    // window turned narrower.
    void unAvisoLargoSeCortaConPuntos() {
        QFETCH(QSize, antes);
        QFETCH(QSize, despues);
        avisosVistos(true, true);
        const auto company = backend.createCompany();
        const auto ana = createCourier(company, "Ana");
        QVERIFY(signInClient(ana.email, ana.password));
        insertRow("notificaciones_repartidores",
                  {{"repartidor_id", ana.usuarioId},
                   {"tenant_id", company.id},
                   {"tipo", "general"},
                   {"titulo", "Aviso importante para todos los repartidores de la zona oriental"},
                   {"mensaje", "Mañana la oficina abre a las diez; recuerden traer los comprobantes de las entregas "
                               "de la semana y las llaves de las motos para la revisión mensual."}});
        AppHarness app;
        // Sized before the board opens, so that the banner is first laid out at the starting width
        // and the later resize is a real change in the second row.
        app.window()->resize(antes);
        auto *board = CourierUi::openBoard(app);
        QTRY_VERIFY_WITH_TIMEOUT(board->arranqueCompleto(), kEsperaLarga);
        QTRY_VERIFY_WITH_TIMEOUT(board->notificacionBanner().has_value(), kEsperaLarga);
        app.window()->resize(despues);
        QWidget *banner = board->findChild<QWidget *>("banner");
        QVERIFY(banner && banner->isVisible());
        // The widths have to be final before they are measured; text that is about to be shortened
        // again would be reported as cut.
        QVERIFY(layoutSettles(app.window()));
        CourierUi::saveShot(app.window(), "banner_aviso_largo");
        // An empty list is the pass. Otherwise the offending texts are printed one per line as the
        // failure message.
        const QStringList cortados = WindowFit::cutTexts(banner);
        QVERIFY2(cortados.isEmpty(), qPrintable(cortados.join(QLatin1Char('\n'))));
    }

    void contadores_data() {
        // The two rows sit on either side of the badge's limit: 99 is still written out, and 100
        // becomes "99+".
        QTest::addColumn<int>("avisos");
        QTest::addColumn<QString>("badge");
        QTest::newRow("99") << 99 << "99";
        QTest::newRow("100") << 100 << "99+";
    }
    void contadores() {
        QFETCH(int, avisos);
        QFETCH(QString, badge);
        avisosVistos(true, true);
        const auto company = backend.createCompany();
        const auto ana = createCourier(company, "Ana");
        // generate_series(1, n) yields n rows, so one statement creates all the unread notices in
        // place of up to a hundred inserts.
        QVERIFY(backend.exec("insert into notificaciones_repartidores (repartidor_id, tenant_id, tipo, leida) "
                             "select ?, ?::uuid, 'PAGO_ACEPTADO', false from generate_series(1, ?)",
                             {ana.usuarioId, company.id, avisos}));
        // Kinds the board does not know are not counted.
        insertRow("notificaciones_repartidores",
                  {{"repartidor_id", ana.usuarioId}, {"tenant_id", company.id}, {"tipo", "otro"}});
        const QString conversacion =
            insertRow("conversaciones_soporte",
                      {{"tenant_id", company.id}, {"repartidor_auth_id", ana.authId}, {"estado", "ABIERTA"}});
        const auto admin = backend.createUser(company, Rol::Administrador);
        // Two of these three messages are unread. With the courier's own unread one below, the
        // table holds three unread rows, of which the board must count two.
        for (const bool leido : {false, true, false})
            insertRow("mensajes_soporte", {{"conversacion_id", conversacion},
                                           {"mensaje", "hola"},
                                           {"remitente_auth_id", admin.authId},
                                           {"leido", leido}});
        // A message the courier sent himself stays unread until the other side opens it, so it
        // must not count as waiting for him.
        insertRow("mensajes_soporte", {{"conversacion_id", conversacion},
                                       {"mensaje", "mío"},
                                       {"remitente_auth_id", ana.authId},
                                       {"leido", false}});
        QVERIFY(signInClient(ana.email, ana.password));
        AppHarness app;
        auto *board = CourierUi::openBoard(app);
        QTRY_VERIFY_WITH_TIMEOUT(board->arranqueCompleto(), kEsperaLarga);
        // The number itself is not capped: with 100 notices this is 100 while the badge shows
        // "99+".
        QCOMPARE(board->notificacionesNoLeidas(), avisos);
        QTRY_COMPARE(board->findChild<QLabel *>("badgeNotificaciones")->text(), badge);
        QCOMPARE(board->mensajesNoLeidos(), 2);
        QTRY_COMPARE(board->findChild<QLabel *>("badgeMensajes")->text(), QStringLiteral("2"));
    }

    void fechaRelativa_data() {
        // Each row gives an age in seconds and the text expected for it, with values chosen close
        // to where one form gives way to the next.
        QTest::addColumn<qint64>("segundos");
        QTest::addColumn<QString>("texto");
        QTest::newRow("59 s") << qint64(59) << "Hace unos momentos";
        QTest::newRow("5 min") << qint64(300) << "Hace 5 min";
        // 61 minutes is 3660 s, which counts as one whole hour; the remaining minute is dropped.
        QTest::newRow("61 min") << qint64(61 * 60) << "Hace 1 h";
        QTest::newRow("25 h") << qint64(25 * 3600) << "Ayer";
        // 47 hours is still one whole day, so it reads the same as 25 hours.
        QTest::newRow("47 h") << qint64(47 * 3600) << "Ayer";
        QTest::newRow("6 days") << qint64(6 * 86400) << "Hace 6 días";
        // From seven days on the date itself is shown, without leading zeros: 2 March 2026 minus
        // seven days is 23 February.
        QTest::newRow("7 days") << qint64(7 * 86400) << "23/2/2026";
    }
    void fechaRelativa() {
        QFETCH(qint64, segundos);
        QFETCH(QString, texto);
        // The reference time is fixed and passed in, so the results do not depend on the day the
        // test runs.
        const QDateTime now(QDate(2026, 3, 2), QTime(9, 0));
        QCOMPARE(RepartidorMobileScreen::formatearFechaString(now.addSecs(-segundos).toString(Qt::ISODateWithMs), now),
                 texto);
        QCOMPARE(RepartidorMobileScreen::formatearFechaString(std::nullopt, now),
                 QStringLiteral("Fecha no disponible"));
        // Text that cannot be read as a date gets the same answer as a missing one.
        QCOMPARE(RepartidorMobileScreen::formatearFechaString(QStringLiteral("ayer"), now),
                 QStringLiteral("Fecha no disponible"));
    }

    // Checks the wording through a static function, so no board or database row is needed. The
    // currency text goes straight in front of the amount as given, and 1200 and 7.5 both come out
    // with two decimals. An empty reason leaves out the "Motivo:" part entirely.
    void mensajesDePago() {
        QCOMPARE(RepartidorMobileScreen::mensajePago("PAGO_CANCELADO", "CUP", 1200, ""),
                 QStringLiteral("Tu solicitud de pago de CUP1200.00 ha sido cancelada"));
        QCOMPARE(RepartidorMobileScreen::mensajePago("PAGO_RECHAZADO", "$", 7.5, "Faltan órdenes"),
                 QStringLiteral("Tu solicitud de pago de $7.50 ha sido rechazada. Motivo: Faltan órdenes"));
    }
};

// The class with Q_OBJECT is defined in this .cpp, so its generated moc code has to be included
// below, after the class; without it the meta-object would be undefined at link time.
QUENZAR_TEST_MAIN(TestRepartidorAvisos)
#include "tst_repartidor_avisos.moc"
