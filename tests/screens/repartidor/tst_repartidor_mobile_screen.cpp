// quenzar-test: backend
// quenzar-test: timeout 300
#include "models/orden_valores.h"
#include "platform/app_form.h"
#include "platform/app_lifecycle.h"
#include "platform/connectivity.h"
#include "platform/supabase/supabase_client.h"
#include "platform/ui/elided_label.h"
#include "screens/repartidor/repartidor_mobile_screen.h"
#include "services/repartidor/orden_cache_service.h"
#include "services/sync_service.h"
#include "support/app_harness.h"
#include "support/courier_data.h"
#include "support/courier_ui.h"
#include "support/fake_connectivity.h"
#include "support/fake_location.h"
#include "support/fake_platform.h"
#include "support/run_task.h"
#include "support/settle.h"
#include "support/test_app.h"
#include "support/test_backend.h"
#include "support/ui_helpers.h"
#include "support/wait_bounds.h"
#include "widgets/repartidor/ordenes_repartidor_model.h"

#include <QDir>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QPushButton>
#include <QScrollBar>

using namespace CourierData;

namespace {

// Reads the numbers from the list model in row order, so one comparison checks both which orders
// pass the current filter and how they are sorted. The card's text has one character ahead of the
// number; mid(1) drops it, and what is left equals the numero of an inserted order.
QStringList numerosEnPantalla(RepartidorMobileScreen *board) {
    QStringList out;
    for (int i = 0; i < board->modelo()->rowCount(); ++i)
        out << board->modelo()->tarjeta(i).numero.mid(1);
    return out;
}

// findChild gives null when no label has this object name and the result is used at once, so call
// this only on a board that has built its header and list.
QString conteo(RepartidorMobileScreen *board) {
    return board->findChild<QLabel *>("conteo")->text();
}

} // namespace

// Runs the courier's order board against the test backend. A test inserts its orders, signs in as
// the courier, opens the board in an AppHarness and waits for arranqueCompleto() before it reads
// the model or the widgets, because the first load is asynchronous. Sign-in has to come before the
// board opens, since the board takes its name, company and courier id from the signed-in user.
class TestRepartidorMobileScreen : public QObject {
    Q_OBJECT

    TestBackend &backend = TestBackend::instance();
    // Installed once in initTestCase() and shared by all the tests, so its state outlives a test;
    // init() puts it back to Wifi.
    FakeConnectivity *net = nullptr;
    FakePositionProvider *gps = nullptr;

private Q_SLOTS:
    // Runs once, before the first test, so the phone form and the replaced connectivity are
    // already in force when the first window is built.
    void initTestCase() {
        setAppForm(AppForm::Phone);
        net = CourierUi::installConnectivity();
    }

    // Runs before each test and before each row of a data-driven one. When the check at its end
    // fails, Qt Test skips the test function, so no test runs against a client that could not be
    // set up.
    void init() {
        FakeCredentialStore::install();
        FakeLocationPermissions::install();
        gps = FakePositionProvider::install();
        net->change({ConnectionKind::Wifi});
        QString problem;
        QVERIFY2(freshBackendClient(&problem), qPrintable(problem));
    }

    // Five orders go in and four reach the board: the three that carry the courier's name, and one
    // with no courier that is to be collected at the branch. The fifth belongs to someone else.
    void arranqueYOrdenes() {
        const auto company = backend.createCompany();
        const auto courier = createCourier(company, "Ana Pérez");
        // Older than the urgent order below and not urgent itself, so it must come second. Its
        // amount of 12.5 also checks the two decimals of "12.50" on the card.
        const auto a = insertOrden(company.id, {{"repartidor_nombre", "Ana Pérez"},
                                                {"estado", "EN REPARTO"},
                                                {"emisor_nombre", "Luis Gómez"},
                                                {"destinatario_nombre", "Rosa Díaz"},
                                                {"direccion_destino", "Calle 23 #405"},
                                                {"requiere_pago", true},
                                                {"monto_cobrar", 12.5},
                                                {"moneda", "CUP"}});
        // Inserted after the first order yet expected ahead of it, which only the urgent flag
        // explains.
        const auto b = insertOrden(company.id, {{"repartidor_nombre", "Ana Pérez"},
                                                {"estado", "EN TRANSITO"},
                                                {"es_urgente", true},
                                                {"emisor_nombre", "Marta"}});
        // Delivered, so it counts among the four loaded orders but stays out of ACTIVAS; the chip
        // ENTREGADAS must bring it up.
        const auto c = insertOrden(company.id, {{"repartidor_nombre", "Ana Pérez"}, {"estado", "ENTREGADO"}});
        const auto d = insertOrden(company.id, {{"estado", "POR ENVIAR"}, {"recoger_en_sucursal", true}});
        // Without this order a board that loaded the whole company would still show the right
        // total; with it the total would be 5 instead of 4.
        insertOrden(company.id, {{"repartidor_nombre", "Otro"}, {"estado", "EN REPARTO"}});
        QVERIFY(signInClient(courier.email, courier.password));

        AppHarness app;
        auto *board = CourierUi::openBoard(app);
        QTRY_VERIFY_WITH_TIMEOUT(board->arranqueCompleto(), kEsperaLarga);
        // value_or turns a missing value into an ordinary failed comparison instead of a read of
        // an empty optional.
        QCOMPARE(board->nombreRepartidor().value_or(""), QStringLiteral("Ana Pérez"));
        QCOMPARE(board->tenantId().value_or(""), company.id);
        QCOMPARE(board->repartidorId().value_or(""), courier.usuarioId);
        QVERIFY(!board->esRepartidorMaster());
        QCOMPARE(board->ordenes().size(), 4);
        // ACTIVAS, default rule with the fake's position: urgent first, then by age; "POR ENVIAR" last.
        QCOMPARE(numerosEnPantalla(board), (QStringList{b.numero, a.numero, d.numero}));
        // The count follows the filter, not the load: 3 of the 4 loaded orders are active.
        QCOMPARE(conteo(board), QStringLiteral("3 órdenes encontradas"));
        QVERIFY(Ui::showsText(board, QStringLiteral("Repartidor")));
        QVERIFY(Ui::showsText(board, QStringLiteral("Ana Pérez")));
        // Row 1 is the order with the payment, as the sorted list above has just shown.
        const QStringList textos = board->modelo()->tarjeta(1).textos();
        QVERIFY(textos.contains(QStringLiteral("Cobrar: $ 12.50 CUP")));
        QVERIFY(textos.contains(QStringLiteral("Dirección: Calle 23 #405")));
        // Each load is cached for the times without a connection.
        QCOMPARE(OrdenCacheService::getCachedOrders().size(), 4);
        CourierUi::saveShot(app.window(), "tablero_repartidor");

        // Chips.
        QTest::mouseClick(board->findChild<QPushButton *>("chip_ENTREGADAS"), Qt::LeftButton);
        // Compared without waiting: a chip filters the orders already loaded, within the click
        // itself. A filter that went to the backend would need a wait here.
        QCOMPARE(numerosEnPantalla(board), QStringList{c.numero});
        QTest::mouseClick(board->findChild<QPushButton *>("chip_URGENTES"), Qt::LeftButton);
        QCOMPARE(numerosEnPantalla(board), QStringList{b.numero});
        // The urgent tag belongs to the chosen chip; it must be gone again once ATRASADAS is
        // pressed below.
        QVERIFY(board->findChild<QLabel *>("tagUrgente")->isVisible());
        QTest::mouseClick(board->findChild<QPushButton *>("chip_ATRASADAS"), Qt::LeftButton);
        QCOMPARE(conteo(board), QStringLiteral("0 órdenes encontradas"));
        QVERIFY(board->findChild<QWidget *>("sinOrdenes")->isVisible());
        QVERIFY(Ui::showsText(board, QStringLiteral("No tienes órdenes asignadas en este momento")));
        QVERIFY(!board->findChild<QLabel *>("tagUrgente")->isVisible());
        // Search over number, sender, recipient and address, in any letter case.
        QTest::mouseClick(board->findChild<QPushButton *>("chip_ACTIVAS"), Qt::LeftButton);
        // The stored sender is "Marta". The search works on top of the chip, so ACTIVAS is chosen
        // first; under ATRASADAS the list was already empty.
        QTest::keyClicks(board->findChild<QLineEdit *>("busqueda"), "MARTA");
        QCOMPARE(numerosEnPantalla(board), QStringList{b.numero});
        // This chip exists for a master courier only, so here the widget must be missing, not just
        // hidden.
        QVERIFY(!board->findChild<QPushButton *>("chip_MÍAS"));
    }

    // The cards are as wide as the list, also once the vertical scroll bar came back after a shorter list: the
    // board never scrolls sideways.
    void tarjetasDelAnchoDeLaLista() {
        const auto company = backend.createCompany();
        const auto courier = createCourier(company, "Ana Pérez");
        // Nine active cards are more than the window holds, while the single delivered one fits.
        // Going from ACTIVAS to ENTREGADAS and back therefore hides the vertical scroll bar and
        // brings it back, which changes the viewport's width each time.
        for (int i = 0; i < 9; ++i)
            insertOrden(company.id, {{"repartidor_nombre", "Ana Pérez"}, {"estado", "EN REPARTO"}});
        insertOrden(company.id, {{"repartidor_nombre", "Ana Pérez"}, {"estado", "ENTREGADO"}});
        QVERIFY(signInClient(courier.email, courier.password));
        AppHarness app;
        auto *board = CourierUi::openBoard(app);
        QTRY_VERIFY_WITH_TIMEOUT(board->arranqueCompleto(), kEsperaLarga);
        QListView *lista = board->lista();
        // True when each card is exactly as wide as the viewport, which excludes the scroll bar,
        // and there is nothing to scroll sideways. With no rows only the second condition counts.
        auto ajustadas = [&] {
            for (int row = 0; row < board->modelo()->rowCount(); ++row)
                if (lista->visualRect(board->modelo()->index(row)).width() != lista->viewport()->width())
                    return false;
            return lista->horizontalScrollBar()->maximum() == 0;
        };
        QTRY_VERIFY(lista->verticalScrollBar()->isVisible());
        QTRY_VERIFY(ajustadas());
        QTest::mouseClick(board->findChild<QPushButton *>("chip_ENTREGADAS"), Qt::LeftButton);
        QTRY_VERIFY(!lista->verticalScrollBar()->isVisible());
        QTRY_VERIFY(ajustadas());
        QTest::mouseClick(board->findChild<QPushButton *>("chip_ACTIVAS"), Qt::LeftButton);
        QTRY_VERIFY(lista->verticalScrollBar()->isVisible());
        QTRY_VERIFY(ajustadas());
        // QTRY_VERIFY is content with the first moment the condition holds. Checking once more
        // after the layout has come to rest catches a later pass that would leave the cards at a
        // wrong width.
        QVERIFY(waitForLayout());
        QVERIFY(ajustadas());
        CourierUi::saveShot(app.window(), "tablero_de_vuelta_a_activas");
    }

    // Each width becomes a test row of its own, with its own init(), company and courier.
    void cabeceraEnteraEnTelefonosEstrechos_data() {
        QTest::addColumn<int>("ancho");
        for (const int ancho : {360, 380, 395, 412})
            QTest::newRow(qPrintable(QStringLiteral("%1 px").arg(ancho))) << ancho;
    }

    // On the narrowest phones the bar keeps its bold role line whole and every button inside the window; only the
    // name gives way, ending in "…".
    void cabeceraEnteraEnTelefonosEstrechos() {
        QFETCH(int, ancho);
        const auto company = backend.createCompany();
        // The long name competes with the role line and the buttons for the width of the bar.
        const auto courier = createCourier(company, "Ana María Pérez de la Caridad Fernández");
        QVERIFY(signInClient(courier.email, courier.password));
        AppHarness app;
        auto *board = CourierUi::openBoard(app);
        // Resized before the start completes, so the name and the buttons are laid out at the
        // width under test.
        app.window()->resize(ancho, 640);
        QTRY_VERIFY_WITH_TIMEOUT(board->arranqueCompleto(), kEsperaLarga);
        // The positions below are read once, without retries, so the layout has to be at rest
        // first.
        QVERIFY(layoutSettles(app.window()));
        CourierUi::saveShot(app.window(), QStringLiteral("cabecera_tablero_%1").arg(ancho));
        auto *rol = board->findChild<ElidedLabel *>(QStringLiteral("tituloRol"));
        auto *nombre = board->findChild<ElidedLabel *>(QStringLiteral("tituloNombre"));
        QVERIFY(rol && nombre);
        // shownText() is the text after shortening; equality with the full word means that nothing
        // was cut.
        QCOMPARE(rol->shownText(), QStringLiteral("Repartidor"));
        // The name is there, as much of it as fits.
        QVERIFY(nombre->isVisible());
        // At least three letters and the ellipsis: "Ana…" has 4 characters and passes, "An…" has 3
        // and fails.
        QVERIFY2(nombre->shownText().size() >= 4, qPrintable(nombre->shownText()));
        QWidget *titulo = board->findChild<QWidget *>(QStringLiteral("tituloTablero"));
        for (const char *boton :
             {"botonNotificaciones", "botonChat", "botonEscanear", "botonPerfil", "botonActualizar", "conexion"}) {
            // Searched below the title bar and not the whole board, so a widget of the same name
            // elsewhere cannot satisfy the check.
            auto *w = titulo->findChild<QWidget *>(QString::fromLatin1(boton));
            QVERIFY2(w && w->isVisible(), boton);
            // A widget's own rectangle starts at 0,0. Mapping its corner to the window puts the
            // button, the role line and the window in the same coordinates, so they can be
            // compared.
            const QRect enVentana(w->mapTo(app.window(), QPoint()), w->size());
            QVERIFY2(app.window()->rect().contains(enVentana), boton);
            QVERIFY2(!enVentana.intersects(QRect(rol->mapTo(app.window(), QPoint()), rol->size())), boton);
        }
    }

    void masterVeTodasYMias() {
        const auto company = backend.createCompany();
        // The master flag is what lets this courier see orders assigned to others.
        const auto courier = createCourier(company, "Jefe", {{"repartidor_master", "true"}});
        const auto mine = insertOrden(company.id, {{"repartidor_nombre", "Jefe"}, {"estado", "EN REPARTO"}});
        const auto other = insertOrden(company.id, {{"repartidor_nombre", "Pepe"}, {"estado", "EN REPARTO"}});
        // A pickup carrying the master's own name, and still not loaded: the total below is 2, not
        // 3.
        insertOrden(company.id, {{"repartidor_nombre", "Jefe"}, {"estado", "POR RECOGER"}, {"tipo_orden", "RECOGIDA"}});
        QVERIFY(signInClient(courier.email, courier.password));
        AppHarness app;
        auto *board = CourierUi::openBoard(app);
        QTRY_VERIFY_WITH_TIMEOUT(board->arranqueCompleto(), kEsperaLarga);
        QVERIFY(board->esRepartidorMaster());
        QCOMPARE(board->ordenes().size(), 2);
        QVERIFY(board->findChild<QPushButton *>("chip_TODAS")->isChecked());
        QTest::mouseClick(board->findChild<QPushButton *>("chip_MÍAS"), Qt::LeftButton);
        QCOMPARE(numerosEnPantalla(board), QStringList{mine.numero});
        QVERIFY(board->modelo()->tarjeta(0).textos().contains("MI ORDEN"));
        QTest::mouseClick(board->findChild<QPushButton *>("chip_TODAS"), Qt::LeftButton);
        QCOMPARE(board->modelo()->rowCount(), 2);
        // The row is looked up by the order's id because the sequence of the two cards is not what
        // is tested here.
        QVERIFY(board->modelo()->tarjeta(board->modelo()->filaDe(other.id)).textos().contains("Asignada a: Pepe"));
    }

    // The reverse of the delivery courier: a collector gets the pickup, while the EN REPARTO order
    // is left out although it carries his name.
    void recolectorVeSusRecogidas() {
        const auto company = backend.createCompany();
        const auto courier = createCourier(company, "Reco", {{"tipo_repartidor", "RECOLECTOR"}});
        const auto pickup = insertOrden(
            company.id, {{"repartidor_nombre", "Reco"}, {"estado", "POR RECOGER"}, {"tipo_orden", "RECOGIDA"}});
        insertOrden(company.id, {{"repartidor_nombre", "Reco"}, {"estado", "EN REPARTO"}});
        QVERIFY(signInClient(courier.email, courier.password));
        AppHarness app;
        auto *board = CourierUi::openBoard(app);
        QTRY_VERIFY_WITH_TIMEOUT(board->arranqueCompleto(), kEsperaLarga);
        QVERIFY(board->esRecolector());
        QCOMPARE(numerosEnPantalla(board), QStringList{pickup.numero});
        for (const QString chip : {"ACTIVAS", "POR RECOGER", "EN CAMINO", "RECOGIDO"})
            QVERIFY2(board->findChild<QPushButton *>(QStringLiteral("chip_") + chip), qPrintable(chip));
        // The collector's chips replace the usual ones instead of being added to them.
        QVERIFY(!board->findChild<QPushButton *>("chip_URGENTES"));
    }

    void sinConexionMuestraLaCache() {
        const auto company = backend.createCompany();
        const auto courier = createCourier(company, "Ana");
        insertOrden(company.id, {{"repartidor_nombre", "Ana"}, {"estado", "EN REPARTO"}});
        // Signing in needs the backend, so it happens while the connection is still up.
        QVERIFY(signInClient(courier.email, courier.password));
        Orden cached;
        // Neither this id nor this number exists in the backend, where the courier has a different
        // order. What the board shows thus tells where it was read from.
        cached.id = "cache-1";
        cached.numeroOrden = "C-1";
        cached.estado = "EN TRANSITO";
        OrdenCacheService::cacheOrders({cached});
        net->change({ConnectionKind::None});
        // The service learns of the change asynchronously. Opening the board earlier could let it
        // load from the backend and replace the cached order.
        QTRY_VERIFY(!SyncService::instance().isOnline());

        AppHarness app;
        auto *board = CourierUi::openBoard(app);
        QTRY_VERIFY_WITH_TIMEOUT(board->arranqueCompleto(), kEsperaLarga);
        QCOMPARE(numerosEnPantalla(board), QStringList{"C-1"});
        QVERIFY(!board->isOnline());
        QTRY_VERIFY(Ui::showsText(app.window(), QStringLiteral("📴 Modo offline - Mostrando órdenes en caché")));

        // The connection comes back: the icon follows, and the next load reads the backend.
        net->change({ConnectionKind::Wifi});
        QTRY_VERIFY(board->isOnline());
        // Taken before the click, so the wait below can only end with a load that finished after
        // it.
        const int cargas = board->cargasTerminadas();
        QTest::mouseClick(board->findChild<QToolButton *>("botonActualizar"), Qt::LeftButton);
        QTRY_VERIFY_WITH_TIMEOUT(board->cargasTerminadas() > cargas, kEsperaLarga);
        QCOMPARE(board->ordenes().size(), 1);
        // The cache and the backend hold one order each, so the total alone would not tell them
        // apart; the id does.
        QVERIFY(board->ordenes().first().id != QStringLiteral("cache-1"));
        QTRY_VERIFY(Ui::showsText(app.window(), QStringLiteral("Datos actualizados")));
    }

    void reanudarRecarga() {
        const auto company = backend.createCompany();
        const auto courier = createCourier(company, "Ana");
        QVERIFY(signInClient(courier.email, courier.password));
        AppHarness app;
        auto *board = CourierUi::openBoard(app);
        QTRY_VERIFY_WITH_TIMEOUT(board->arranqueCompleto(), kEsperaLarga);
        QCOMPARE(board->ordenes().size(), 0);
        // Inserted after the first load ended with no orders, so it can reach the screen only
        // through another load.
        const auto nueva = insertOrden(company.id, {{"repartidor_nombre", "Ana"}, {"estado", "EN TRANSITO"}});
        // A desktop focus change is no resume.
        const int cargas = board->cargasTerminadas();
        AppLifecycle::instance().report(AppLifecycleState::Inactive);
        AppLifecycle::instance().report(AppLifecycleState::Resumed);
        // This pair passes through Paused, as when the app goes to the background and comes back,
        // unlike the pair before it.
        AppLifecycle::instance().report(AppLifecycleState::Paused);
        AppLifecycle::instance().report(AppLifecycleState::Resumed);
        QTRY_VERIFY_WITH_TIMEOUT(board->cargasTerminadas() > cargas, kEsperaLarga);
        // Waits for the list as well as for the load counter, since the counter says that a load
        // ended but not what it brought.
        QTRY_COMPARE(numerosEnPantalla(board), QStringList{nueva.numero});
    }
};

QUENZAR_TEST_MAIN(TestRepartidorMobileScreen)
#include "tst_repartidor_mobile_screen.moc"
