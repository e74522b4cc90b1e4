// quenzar-test: backend
// quenzar-test: timeout 400
// quenzar-test: cost 48
#include "models/orden_valores.h"
#include "models/usuario.h"
#include "platform/app_form.h"
#include "platform/connectivity.h"
#include "platform/preferences.h"
#include "platform/supabase/supabase_client.h"
#include "screens/repartidor/aviso_ubicacion_destacado_screen.h"
#include "screens/repartidor/aviso_ubicacion_segundo_plano_screen.h"
#include "screens/repartidor/repartidor_mobile_screen.h"
#include "services/repartidor/orden_cache_service.h"
#include "services/sync_service.h"
#include "support/app_harness.h"
#include "support/courier_data.h"
#include "support/courier_ui.h"
#include "support/fake_alerts.h"
#include "support/fake_connectivity.h"
#include "support/fake_location.h"
#include "support/fake_platform.h"
#include "support/run_task.h"
#include "support/test_app.h"
#include "support/test_backend.h"
#include "support/ui_helpers.h"
#include "support/wait_bounds.h"
#include "widgets/repartidor/ordenes_repartidor_model.h"

#include <QDir>
#include <QLabel>
#include <QListView>
#include <QToolButton>

using namespace CourierData;

namespace {

// Taps the body of an order's card instead of its action button, which the tests reach through
// CourierUi::tapCardAction. The card is first scrolled to the top of the list, then clicked at its
// horizontal centre, 20 pixels below its upper edge. Returns false without clicking when the model
// has no row for the order, so callers wrap it in QVERIFY.
bool pulsarTarjeta(RepartidorMobileScreen *board, const QString &ordenId) {
    const int row = board->modelo()->filaDe(ordenId);
    if (row < 0)
        return false;
    board->lista()->scrollTo(board->modelo()->index(row), QAbstractItemView::PositionAtTop);
    // The card's rectangle is read only after pending events have run, so that it reflects the
    // scrolled position. A rectangle taken earlier could send the click to another card.
    QCoreApplication::processEvents();
    const QRect r = board->rectTarjeta(ordenId);
    QTest::mouseClick(board->lista()->viewport(), Qt::LeftButton, {}, QPoint(r.center().x(), r.top() + 20));
    return true;
}

} // namespace

// Drives the courier's board through the user interface and checks each outcome where it matters:
// the message shown, the row in the backend, and the sync queue or local cache. The board tests
// share one order of steps: create company, courier and orders, sign in, open the board, wait for
// arranqueCompleto, then tap. Platform services are fakes, while the orders live in the test
// backend shared through TestBackend::instance(). Connectivity outlives a single test, so init
// puts it back online each time.
class TestRepartidorAcciones : public QObject {
    Q_OBJECT

    TestBackend &backend = TestBackend::instance();
    // Set once in initTestCase and used by init and by the offline test. Qt Test runs initTestCase
    // before anything else, so the pointer is filled before its first use.
    FakeConnectivity *net = nullptr;

private Q_SLOTS:
    void initTestCase() {
        // The form is chosen before any board is opened, because the tests work with
        // RepartidorMobileScreen, the phone version of the board.
        setAppForm(AppForm::Phone);
        net = CourierUi::installConnectivity();
    }

    void init() {
        // The fakes are installed again before each test and each data row.
        // inicioNoEsperaAlRastreo, for one, sets the location permission to denied with its answer
        // held back, and the next test must not start from that.
        FakeCredentialStore::install();
        FakeLocationPermissions::install();
        FakePositionProvider::install();
        FakeLocalNotifier::install();
        // The disclosures were accepted on this device before.
        preferences().setBool(AvisoUbicacionDestacadoScreen::kPreferencia, true);
        preferences().setBool(AvisoUbicacionSegundoPlanoScreen::kPreferencia, true);
        // inicioSinConexion takes the network down and may fail before restoring it. Going back to
        // Wifi here, and waiting until SyncService has noticed, keeps later online tests from
        // having their writes queued.
        net->change({ConnectionKind::Wifi});
        QTRY_VERIFY(SyncService::instance().isOnline());
        QString problem;
        QVERIFY2(freshBackendClient(&problem), qPrintable(problem));
    }

    // Every card action, online, as the courier's kind and the order's state call for it.
    void accionEnLinea_data() {
        // Decides two things at once: the courier is created as RECOLECTOR, and the order becomes
        // a RECOGIDA. The two must agree for the collector's actions to be tested.
        QTest::addColumn<bool>("recolector");
        QTest::addColumn<QString>("desde");
        QTest::addColumn<bool>("sucursal");
        QTest::addColumn<QString>("dialogo");   // title of the question asked, "" for none
        QTest::addColumn<QString>("respuesta"); // the button pressed in it; "fuera": a tap outside it
        // The state expected in the backend afterwards. Rows that back out of the question repeat
        // the value of "desde" here.
        QTest::addColumn<QString>("hacia");
        // An empty message marks a row where nothing may change. The test then takes its short
        // branch: the dialog closes, the state is still "desde", and no snack is awaited.
        QTest::addColumn<QString>("mensaje");
        QTest::newRow("start delivery") << false << "EN TRANSITO" << false << ""
                                        << ""
                                        << "EN REPARTO"
                                        << "✅ Reparto iniciado - Rastreo GPS activado";
        QTest::newRow("start a late delivery") << false << "ATRASADO" << false << ""
                                               << ""
                                               << "EN REPARTO"
                                               << "✅ Reparto iniciado - Rastreo GPS activado";
        // The state EN REPARTO alone does not decide the action. With pickup at a branch, as here,
        // the next step is LISTO PARA RECOGER; without it, as in the "deliver" row, the order goes
        // straight to ENTREGADO.
        QTest::newRow("branch ready") << false << "EN REPARTO" << true << "Listo para recoger"
                                      << "Aceptar"
                                      << "LISTO PARA RECOGER"
                                      << "✅ Orden marcada como \"Listo para recoger\"";
        QTest::newRow("deliver") << false << "EN REPARTO" << false << "Confirmar Entrega"
                                 << "Confirmar"
                                 << "ENTREGADO"
                                 << "✅ Orden entregada exitosamente";
        // The second half of the branch route: an order already at LISTO PARA RECOGER gets the
        // same delivery question as a home delivery.
        QTest::newRow("deliver at the branch") << false << "LISTO PARA RECOGER" << true << "Confirmar Entrega"
                                               << "Confirmar"
                                               << "ENTREGADO"
                                               << "✅ Orden entregada exitosamente";
        QTest::newRow("collector on the way") << true << "POR RECOGER" << false << "Marcar En Camino"
                                              << "Confirmar"
                                              << "EN CAMINO"
                                              << "✅ Orden marcada como \"En Camino\"";
        // ATRASADO is a starting state for both kinds of courier. A delivery courier moves it to
        // EN REPARTO without a question, while a collector is asked first and moves it to EN
        // CAMINO.
        QTest::newRow("collector sets out for a late pickup") << true << "ATRASADO" << false << "Marcar En Camino"
                                                              << "Confirmar"
                                                              << "EN CAMINO"
                                                              << "✅ Orden marcada como \"En Camino\"";
        QTest::newRow("collector picked up") << true << "EN CAMINO" << false << "Marcar Recogido"
                                             << "Confirmar"
                                             << "RECOGIDO"
                                             << "✅ Orden marcada como \"Recogido\"";
        // The three rows from here on back out of a question, by its Cancelar button or by a tap
        // outside. Both ways must leave the order in EN REPARTO.
        QTest::newRow("deliver, then cancel") << false << "EN REPARTO" << false << "Confirmar Entrega"
                                              << "Cancelar"
                                              << "EN REPARTO"
                                              << "";
        QTest::newRow("deliver, then a tap outside") << false << "EN REPARTO" << false << "Confirmar Entrega"
                                                     << "fuera"
                                                     << "EN REPARTO"
                                                     << "";
        QTest::newRow("branch ready, then a tap outside") << false << "EN REPARTO" << true << "Listo para recoger"
                                                          << "fuera"
                                                          << "EN REPARTO"
                                                          << "";
    }
    // Runs one row from card to backend: builds the order in its starting state, taps the card's
    // action, answers the question if one is expected, then compares message, stored state, card
    // and queue.
    void accionEnLinea() {
        QFETCH(bool, recolector);
        QFETCH(QString, desde);
        QFETCH(bool, sucursal);
        QFETCH(QString, dialogo);
        QFETCH(QString, respuesta);
        QFETCH(QString, hacia);
        QFETCH(QString, mensaje);
        TestBackend::CompanyOptions options;
        // The delivery rows insert orders without a photo. With a mandatory photo they would stop
        // at the list of missing items, as in pendientesYBultos, and never reach "Confirmar
        // Entrega".
        options.settingsColumns = {{"foto_entrega_obligatoria", false}};
        const auto company = backend.createCompany(options);
        const auto courier =
            createCourier(company, "Ana", recolector ? QVariantMap{{"tipo_repartidor", "RECOLECTOR"}} : QVariantMap{});
        QVariantMap columns{{"repartidor_nombre", "Ana"}, {"estado", desde}, {"recoger_en_sucursal", sucursal}};
        if (recolector)
            columns.insert("tipo_orden", "RECOGIDA");
        // The order exists before the sign-in and the opening of the board, so the board's first
        // load already brings its card.
        const auto orden = insertOrden(company.id, columns);
        QVERIFY(signInClient(courier.email, courier.password));
        AppHarness app;
        auto *board = CourierUi::openBoard(app);
        QTRY_VERIFY_WITH_TIMEOUT(board->arranqueCompleto(), kEsperaLarga);
        // The start of delivery names the tracking only once it runs.
        if (!recolector)
            QTRY_VERIFY_WITH_TIMEOUT(board->rastreoActivo(), kEsperaLarga);
        QVERIFY(CourierUi::tapCardAction(board, orden.id));
        if (!dialogo.isEmpty()) {
            // The question is looked up by its title, so this also proves that the right one was
            // asked. It is awaited because it need not be open when the tap returns.
            QTRY_VERIFY_WITH_TIMEOUT(Ui::dialog(dialogo), kEsperaLarga);
            if (respuesta == "fuera")
                QVERIFY(Ui::tapOutside(board));
            else
                QVERIFY(Ui::click(Ui::dialog(dialogo), respuesta));
        }
        if (mensaje.isEmpty()) {
            // Waiting for the dialog to go shows that the answer was taken. Only then does it mean
            // something that the backend still holds the starting state.
            QTRY_VERIFY(!Ui::dialog(dialogo));
            QCOMPARE(ordenColumn(orden.id, "estado").toString(), desde);
            return;
        }
        // The message is the signal that the change is finished. The state is read once after it,
        // with no retry, so announcing success before the write has been stored could fail this
        // test.
        QTRY_COMPARE_WITH_TIMEOUT(CourierUi::snack(app.window()), mensaje, kEsperaLarga);
        QCOMPARE(ordenColumn(orden.id, "estado").toString(), hacia);
        // The reload after the change shows the new state on the card.
        QTRY_VERIFY_WITH_TIMEOUT(board->modelo()->filaDe(orden.id) < 0 ||
                                     board->modelo()->tarjeta(board->modelo()->filaDe(orden.id)).chipTexto == hacia,
                                 kEsperaLarga);
        // Both final states, delivery and pickup, must record their time in the same column,
        // fecha_entrega. Intermediate states are not checked for it.
        if (hacia == "ENTREGADO" || hacia == "RECOGIDO")
            QVERIFY(!ordenColumn(orden.id, "fecha_entrega").isNull());
        // With a connection the change goes directly to the backend. An entry left in the queue
        // would mean that the same change is sent again later.
        QCOMPARE(SyncService::instance().pendingOperations().size(), 0);
    }

    // "Iniciar Reparto" does not wait for the start of tracking: while the location question is still open, the
    // change is announced (without claiming a tracking that does not run yet) and the board reloads; tracking
    // runs once the question is answered.
    void inicioNoEsperaAlRastreo() {
        const auto company = backend.createCompany();
        const auto courier = createCourier(company, "Ana");
        const auto orden = insertOrden(company.id, {{"repartidor_nombre", "Ana"}, {"estado", "EN TRANSITO"}});
        // Installed again to get hold of the fake this test controls. It must be set up before the
        // board opens, because the board asks for the location during its own start.
        FakeLocationPermissions *permisos = FakeLocationPermissions::install();
        permisos->current = LocationPermission::Denied;
        // Holds the permission question open until the test completes respuesta, which gives it a
        // fixed stretch of time in which tracking cannot have started.
        permisos->esperarRespuesta = true;
        QVERIFY(signInClient(courier.email, courier.password));
        AppHarness app;
        auto *board = CourierUi::openBoard(app);
        QTRY_VERIFY_WITH_TIMEOUT(board->arranqueCompleto(), kEsperaLarga);
        // The board's own start of tracking waits for the answer.
        QTRY_COMPARE_WITH_TIMEOUT(permisos->requests, 1, kEsperaLarga);
        // Taken before the tap, so that loads from the board's start do not count. If it is 1
        // here, the check below passes only once a second load has finished.
        const int cargas = board->cargasTerminadas();
        QVERIFY(CourierUi::tapCardAction(board, orden.id));
        // The text lacks the ending "- Rastreo GPS activado" that accionEnLinea expects, since
        // tracking is not running at this moment.
        QTRY_COMPARE_WITH_TIMEOUT(CourierUi::snack(app.window()), QStringLiteral("✅ Reparto iniciado"), kEsperaLarga);
        QCOMPARE(ordenColumn(orden.id, "estado").toString(), QStringLiteral("EN REPARTO"));
        QTRY_VERIFY_WITH_TIMEOUT(board->cargasTerminadas() > cargas, kEsperaLarga);
        // The question is still unanswered here, so the message, the stored state and the reload
        // were all reached without tracking.
        QVERIFY(!board->rastreoActivo());
        permisos->respuesta.complete(true);
        QTRY_VERIFY_WITH_TIMEOUT(board->rastreoActivo(), kEsperaLarga);
    }

    // The start of delivery without a connection goes to the queue and reaches the backend when it returns.
    void inicioSinConexion() {
        const auto company = backend.createCompany();
        const auto courier = createCourier(company, "Ana");
        const QString sucursal = insertRow("sucursales", {{"tenant_id", company.id}, {"nombre", "Centro"}});
        const auto orden = insertOrden(company.id, {{"repartidor_nombre", "Ana"},
                                                    {"estado", "EN TRANSITO"},
                                                    {"recoger_en_sucursal", true},
                                                    {"sucursal_id", sucursal}});
        QVERIFY(signInClient(courier.email, courier.password));
        AppHarness app;
        auto *board = CourierUi::openBoard(app);
        QTRY_VERIFY_WITH_TIMEOUT(board->arranqueCompleto(), kEsperaLarga);
        // The connection drops only after the board has loaded, so the session is open and the
        // card is on screen when the courier goes offline.
        net->change({ConnectionKind::None});
        // Waits for the board itself to know that it is offline. A tap before that could take the
        // online path and leave nothing in the queue.
        QTRY_VERIFY(!board->isOnline());
        QVERIFY(CourierUi::tapCardAction(board, orden.id));
        QTRY_COMPARE_WITH_TIMEOUT(CourierUi::snack(app.window()),
                                  QStringLiteral("✅ Reparto iniciado (se sincronizará cuando haya conexión)"),
                                  kEsperaLarga);
        const auto pendientes = SyncService::instance().pendingOperations();
        QCOMPARE(pendientes.size(), 1);
        QCOMPARE(pendientes.first().value("type").toString(), QStringLiteral("update_orden_estado"));
        // The whole object is compared, so an extra field fails too. The queued change carries the
        // new state alone, and sending it later does not overwrite other columns.
        QCOMPARE(pendientes.first().value("data").toObject(), (QJsonObject{{"estado", "EN REPARTO"}}));
        // The cached order takes the new state at once, while its branch fields must survive. This
        // catches a cache update that replaces the order with just the changed field.
        const std::optional<Orden> cached = OrdenCacheService::getCachedOrderById(orden.id);
        QVERIFY(cached);
        QCOMPARE(cached->estado, QStringLiteral("EN REPARTO"));
        QVERIFY(cached->recogerEnSucursal);
        QCOMPARE(cached->sucursalId.value_or(""), sucursal);
        // The count in the title bar follows the queue.
        QTRY_VERIFY_WITH_TIMEOUT(board->operacionesPendientes() == 1, kEsperaLarga);
        // The backend still has the old state, which shows that the new one seen so far comes from
        // the device alone.
        QCOMPARE(ordenColumn(orden.id, "estado").toString(), QStringLiteral("EN TRANSITO"));
        // Right after the start, a branch pickup's card offers "Listo para recoger".
        QTRY_VERIFY_WITH_TIMEOUT(board->modelo()->filaDe(orden.id) >= 0 &&
                                     board->modelo()->tarjeta(board->modelo()->filaDe(orden.id)).accion ==
                                         AccionTarjeta::ListoParaRecoger,
                                 kEsperaLarga);

        // No further tap follows: the return of the connection by itself must send the queue.
        net->change({ConnectionKind::Wifi});
        QTRY_COMPARE_WITH_TIMEOUT(ordenColumn(orden.id, "estado").toString(), QStringLiteral("EN REPARTO"),
                                  kEsperaLarga);
        // The queue is awaited separately from the state, because an entry can be removed a moment
        // after its write has arrived.
        QTRY_COMPARE_WITH_TIMEOUT(SyncService::instance().pendingOperations().size(), 0, kEsperaLarga);
    }

    // A write the backend refuses (4xx) or that reaches no row is shown now and never queued.
    void rechazoSeMuestra_data() {
        // Names what happens to the order behind the courier's back: "reasignada" gives it to
        // Pepe, "entregada" sets it to ENTREGADO.
        QTest::addColumn<QString>("cambio");
        QTest::addColumn<QString>("prefijo");
        QTest::newRow("reassigned to a colleague") << "reasignada"
                                                   << "Error al iniciar reparto: ";
        QTest::newRow("already delivered by staff") << "entregada"
                                                    << "Error al iniciar reparto: ";
    }
    // The order is changed directly in the backend after the board has loaded it, so the tap acts
    // on a card that is out of date. The courier must get an error instead of a success message.
    void rechazoSeMuestra() {
        QFETCH(QString, cambio);
        QFETCH(QString, prefijo);
        const auto company = backend.createCompany();
        const auto courier = createCourier(company, "Ana");
        const auto orden = insertOrden(company.id, {{"repartidor_nombre", "Ana"}, {"estado", "EN TRANSITO"}});
        QVERIFY(signInClient(courier.email, courier.password));
        AppHarness app;
        auto *board = CourierUi::openBoard(app);
        QTRY_VERIFY_WITH_TIMEOUT(board->arranqueCompleto(), kEsperaLarga);
        if (cambio == "reasignada")
            QVERIFY(backend.exec("update ordenes set repartidor_nombre = 'Pepe' where id = ?::uuid", {orden.id}));
        else
            QVERIFY(backend.exec("update ordenes set estado = 'ENTREGADO' where id = ?::uuid", {orden.id}));
        QVERIFY(CourierUi::tapCardAction(board, orden.id));
        // Only the beginning is compared, since the reason that follows the prefix may differ
        // between the two cases.
        QTRY_VERIFY_WITH_TIMEOUT(CourierUi::snack(app.window()).startsWith(prefijo), kEsperaLarga);
        // A refusal is not a lost connection. Queued, the write would be tried again although the
        // order is no longer this courier's to start.
        QCOMPARE(SyncService::instance().pendingOperations().size(), 0);
        // The cache does not keep the refused state.
        const std::optional<Orden> cached = OrdenCacheService::getCachedOrderById(orden.id);
        // Either outcome is fine: no cached order at all, or one in another state. Only EN REPARTO
        // would show the courier a start that the backend refused.
        QVERIFY(!cached || cached->estado != QStringLiteral("EN REPARTO"));
    }

    // Follows the checks that come before a delivery, in their order: missing items block it, then
    // several packages raise their own question, and only then is the delivery confirmed.
    void pendientesYBultos() {
        // Created with the default settings, unlike in accionEnLinea, and the dialog below
        // therefore also lists the delivery photo as missing.
        const auto company = backend.createCompany();
        const auto courier = createCourier(company, "Ana");
        // Lacks all four items at once. No remittance amount is given, so its line reads $0.00,
        // while 12.5 to collect is shown as $12.50, both in CUP.
        const auto conPendientes = insertOrden(company.id, {{"repartidor_nombre", "Ana"},
                                                            {"estado", "EN REPARTO"},
                                                            {"tiene_remesa", true},
                                                            {"requiere_pago", true},
                                                            {"monto_cobrar", 12.5},
                                                            {"moneda", "CUP"},
                                                            {"requiere_firma", true}});
        // Already has its photo and needs neither payment nor signature, so nothing blocks it and
        // its 3 packages bring up "Verificar Bultos".
        const auto bultos = insertOrden(company.id, {{"repartidor_nombre", "Ana"},
                                                     {"estado", "EN REPARTO"},
                                                     {"cantidad_bultos", 3},
                                                     {"foto_entrega", "https://x.test/f.jpg"}});
        QVERIFY(signInClient(courier.email, courier.password));
        AppHarness app;
        auto *board = CourierUi::openBoard(app);
        QTRY_VERIFY_WITH_TIMEOUT(board->arranqueCompleto(), kEsperaLarga);

        QVERIFY(CourierUi::tapCardAction(board, conPendientes.id));
        QTRY_VERIFY_WITH_TIMEOUT(Ui::dialog("No se puede entregar"), kEsperaLarga);
        QDialog *d = Ui::dialog("No se puede entregar");
        QVERIFY(Ui::showsText(d, "⚠️ Debes completar lo siguiente:"));
        QVERIFY(Ui::showsText(d, "Debes entregar remesa de $0.00 CUP"));
        QVERIFY(Ui::showsText(d, "Falta cobrar $12.50 CUP"));
        QVERIFY(Ui::showsText(d, "Falta obtener la firma del cliente (obligatorio)"));
        QVERIFY(Ui::showsText(d, "Falta tomar la foto de entrega"));
        QVERIFY(Ui::showsText(d, "Completa los pendientes antes de marcar como entregada"));
        CourierUi::saveShot(d, "pendientes_entrega");
        // A tap outside closes it and changes nothing; "Ver Detalles" opens the order.
        QVERIFY(Ui::tapOutside(board));
        QTRY_VERIFY(!Ui::dialog("No se puede entregar"));
        QCOMPARE(app.currentName(), QStringLiteral("RepartidorMobileScreen"));
        QVERIFY(CourierUi::tapCardAction(board, conPendientes.id));
        QTRY_VERIFY_WITH_TIMEOUT(Ui::dialog("No se puede entregar"), kEsperaLarga);
        // Looked up again because the earlier dialog was closed by the tap outside. The old
        // pointer must not be used for the second one.
        d = Ui::dialog("No se puede entregar");
        QVERIFY(Ui::click(d, "Ver Detalles"));
        QTRY_COMPARE(app.currentName(), QStringLiteral("DetalleOrdenScreen"));
        // Goes back to the board, whose cards the next steps tap.
        app.navigator()->pop();
        QCOMPARE(ordenColumn(conPendientes.id, "estado").toString(), QStringLiteral("EN REPARTO"));

        QVERIFY(CourierUi::tapCardAction(board, bultos.id));
        QTRY_VERIFY_WITH_TIMEOUT(Ui::dialog("Verificar Bultos"), kEsperaLarga);
        QDialog *b = Ui::dialog("Verificar Bultos");
        QVERIFY(Ui::showsTextContaining(b, "3 bultos"));
        QVERIFY(Ui::showsText(b, "¿Entregaste todos los bultos correctamente?"));
        QVERIFY(!Ui::tapOutside(board)); // this question must be answered
        QVERIFY(Ui::click(b, "Sí, Todos Entregados"));
        // Confirming the packages does not deliver the order yet; the usual confirmation still
        // follows.
        QTRY_VERIFY_WITH_TIMEOUT(Ui::dialog("Confirmar Entrega"), kEsperaLarga);
        QVERIFY(Ui::click(Ui::dialog("Confirmar Entrega"), "Confirmar"));
        // No message is awaited here, so the state is polled until the write arrives.
        QTRY_COMPARE_WITH_TIMEOUT(ordenColumn(bultos.id, "estado").toString(), QStringLiteral("ENTREGADO"),
                                  kEsperaLarga);
    }

    // Checks the list of missing items directly, without board or backend. The second argument
    // says whether the photo is mandatory: with false no photo line appears, although these orders
    // have no photo.
    void pendientesDeEntrega() {
        Orden o;
        o.tieneRemesa = true;
        o.requierePago = true;
        o.montoCobrar = Money::fromDouble(12.5);
        o.moneda = "USD";
        QCOMPARE(RepartidorMobileScreen::pendientesDeEntrega(o, false),
                 (QStringList{"📦 Debes entregar remesa de $0.00 USD", "💰 Falta cobrar $12.50 USD"}));
        // The remittance is in the order's currency: pesos are not handed over as dollars.
        o.moneda = "CUP";
        // With an amount set, 100 becomes $100.00. Both lines now end in CUP, which shows that
        // remittance and payment read the same currency field.
        o.cantidadRemesa = Money::fromDouble(100);
        QCOMPARE(RepartidorMobileScreen::pendientesDeEntrega(o, false),
                 (QStringList{"📦 Debes entregar remesa de $100.00 CUP", "💰 Falta cobrar $12.50 CUP"}));
        // A new order drops the remittance and the payment, leaving only signature and photo to be
        // reported. The empty signature address counts as not signed.
        o = Orden();
        o.requiereFirma = true;
        o.firmaUrl = "";
        QCOMPARE(RepartidorMobileScreen::pendientesDeEntrega(o, true),
                 (QStringList{"✍️ Falta obtener la firma del cliente (obligatorio)",
                              "📷 Falta tomar la foto de entrega"}));
        // Once both addresses are filled the list is empty, even with signature and photo
        // mandatory, and the delivery has nothing left to wait for.
        o.firmaUrl = "https://x.test/f.png";
        o.fotoEntrega = "https://x.test/e.jpg";
        QVERIFY(RepartidorMobileScreen::pendientesDeEntrega(o, true).isEmpty());
    }

    // The sender hears of the start of delivery; the assignment notice is marked read when the card opens.
    void correoYAvisoLeido() {
        const auto company = backend.createCompany();
        const auto courier = createCourier(company, "Ana");
        // The test links sender and order by name alone: the order is given "Luis Gómez", and the
        // address to write to stands in this row of the same company.
        insertRow("emisores", {{"tenant_id", company.id}, {"nombre", "Luis Gómez"}, {"email", "luis@cliente.test"}});
        const auto orden = insertOrden(
            company.id, {{"repartidor_nombre", "Ana"}, {"estado", "EN TRANSITO"}, {"emisor_nombre", "Luis Gómez"}});
        // The notice refers to the order by its number, not its id, and starts unread so that the
        // change to read can be seen.
        const QString aviso = insertRow("notificaciones_repartidores", {{"repartidor_id", courier.usuarioId},
                                                                        {"tenant_id", company.id},
                                                                        {"tipo", "nueva_orden"},
                                                                        {"numero_orden", orden.numero},
                                                                        {"leida", false}});
        QVERIFY(signInClient(courier.email, courier.password));
        AppHarness app;
        auto *board = CourierUi::openBoard(app);
        QTRY_VERIFY_WITH_TIMEOUT(board->arranqueCompleto(), kEsperaLarga);
        // The start of delivery shows a message of its own. The mark is set before the tap, so the
        // search for the newest snack ignores everything older.
        const qsizetype marca = Ui::snackMark();
        QVERIFY(CourierUi::tapCardAction(board, orden.id));
        // Calls are filtered by company, which keeps those of other tests out of the count.
        // Exactly one is expected, so a second email for the same start would be noticed.
        QTRY_COMPARE_WITH_TIMEOUT(backend.functionCalls("send-order-email", company.id).size(), 1, kEsperaLarga);
        QTRY_COMPARE_WITH_TIMEOUT(Ui::newestSnackSince(marca), QStringLiteral("✅ Email de notificación enviado"),
                                  kEsperaLarga);

        // The board reloads after the change of state, so the card must be back in the model
        // before pulsarTarjeta looks for its row.
        QTRY_VERIFY_WITH_TIMEOUT(board->modelo()->filaDe(orden.id) >= 0, kEsperaLarga);
        QVERIFY(pulsarTarjeta(board, orden.id));
        QTRY_COMPARE_WITH_TIMEOUT(app.currentName(), QStringLiteral("DetalleOrdenScreen"), kEsperaLarga);
        // Read once, without a retry: by the time the detail screen is showing, the notice must
        // already be stored as read.
        const auto rows = backend.query("select leida from notificaciones_repartidores where id = ?::uuid", {aviso});
        QVERIFY(rows.first().value("leida").toBool());
    }

    // Fills the board with one order for each of five states and saves two pictures of it. Apart
    // from the number of cards, the result is meant to be looked at.
    void tarjetasEnCadaEstado() {
        const auto company = backend.createCompany();
        // As a master courier, Ana must also see the orders assigned to Pepe.
        const auto courier = createCourier(company, "Ana", {{"repartidor_master", true}});
        const QString sucursal = insertRow("sucursales", {{"tenant_id", company.id},
                                                          {"nombre", "Sucursal Centro"},
                                                          {"direccion", "Calle 1"},
                                                          {"provincia", "La Habana"},
                                                          {"es_principal", true}});
        int n = 0;
        for (const QString estado : {"EN TRANSITO", "ATRASADO", "EN REPARTO", "LISTO PARA RECOGER", "POR ENVIAR"}) {
            // The counter spreads the variations over the cards. Orders 0, 2 and 4 belong to Ana,
            // 1 and 3 to Pepe; 0 is urgent, 1 has 25 USD to collect, and 2 needs a signature and
            // carries a remittance.
            QVariantMap c{{"repartidor_nombre", n % 2 ? "Pepe" : "Ana"},
                          {"estado", estado},
                          {"emisor_nombre", "Emisor " + QString::number(n)},
                          {"destinatario_nombre", "Destinatario " + QString::number(n)},
                          {"direccion_destino", "Calle " + QString::number(10 + n)},
                          {"es_urgente", n == 0},
                          {"requiere_firma", n == 2},
                          {"tiene_remesa", n == 2},
                          {"requiere_pago", n == 1},
                          {"monto_cobrar", 25},
                          {"moneda", "USD"}};
            // These two states are shown as branch pickups, so orders 3 and 4 get the branch
            // created above.
            if (estado == "LISTO PARA RECOGER" || estado == "POR ENVIAR") {
                c.insert("recoger_en_sucursal", true);
                c.insert("sucursal_id", sucursal);
            }
            insertOrden(company.id, c);
            ++n;
        }
        QVERIFY(signInClient(courier.email, courier.password));
        AppHarness app;
        auto *board = CourierUi::openBoard(app);
        QTRY_VERIFY_WITH_TIMEOUT(board->arranqueCompleto(), kEsperaLarga);
        // Three orders of Ana and two of Pepe. A board limited to her own would show 3.
        QCOMPARE(board->modelo()->rowCount(), 5);
        CourierUi::saveShot(app.window(), "tablero_estados_1");
        // The second picture shows the end of the list, for cards that do not fit in the first.
        // Events are processed in between so that the scrolling has taken effect.
        board->lista()->scrollToBottom();
        QCoreApplication::processEvents();
        CourierUi::saveShot(app.window(), "tablero_estados_2");
    }
};

// The test class is declared in this source file and uses Q_OBJECT, so its generated moc code is
// included below, where the class is already defined.
QUENZAR_TEST_MAIN(TestRepartidorAcciones)
#include "tst_repartidor_acciones.moc"
