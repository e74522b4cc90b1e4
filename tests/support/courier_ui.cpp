/*
 * Prepares the phone-sized window and the device fakes for courier page tests, and works the board
 * through its model and list. Cards are found by order id in the model, then tapped with a mouse
 * event on the list's viewport, so the tap follows the path of real input. The fakes belong in
 * place before a page that uses them opens.
 */
#include "support/courier_ui.h"

#include "platform/preferences.h"
#include "platform/ui/snack_bar.h"
#include "screens/repartidor/aviso_ubicacion_destacado_screen.h"
#include "screens/repartidor/aviso_ubicacion_segundo_plano_screen.h"
#include "screens/repartidor/detalle_orden_screen.h"
#include "screens/repartidor/repartidor_mobile_screen.h"
#include "services/sync_service.h"
#include "support/app_harness.h"
#include "support/fake_alerts.h"
#include "support/fake_connectivity.h"
#include "support/fake_location.h"
#include "support/fake_platform.h"
#include "support/pictures.h"
#include "support/run_task.h"
#include "support/settle.h"
#include "support/ui_helpers.h"
#include "support/wait_bounds.h"
#include "widgets/repartidor/ordenes_repartidor_model.h"

#include <QCoreApplication>
#include <QDir>
#include <QListView>
#include <QTest>

namespace {

// Both parameters live in the coroutine's frame, so the shared result outlasts the caller's
// DetalleAbierto. The optional stays empty while the detail is open; once it closes it holds a
// value, even if that QVariant is itself invalid.
QCoro::Task<void> awaitDetailPush(QCoro::Task<QVariant> push, std::shared_ptr<std::optional<QVariant>> result) {
    *result = co_await std::move(push);
}

} // namespace

namespace CourierUi {

FakeConnectivity *installConnectivity() {
    auto monitor = std::make_unique<FakeConnectivity>();
    FakeConnectivity *net = monitor.get();
    setConnectivityMonitor(std::move(monitor));
    runTask(SyncService::instance().initialize());
    return net;
}

RepartidorMobileScreen *openBoard(AppHarness &app) {
    auto *board = new RepartidorMobileScreen;
    app.window()->resize(412, 860);
    app.start(board);
    app.window()->show();
    return board;
}

void openOver(AppHarness &app, QWidget *page) {
    app.window()->resize(412, 860);
    // The empty page gives the pushed one something to return to when it closes.
    app.start(new QWidget);
    app.navigator()->push(page, Transition::None);
    app.window()->show();
}

DetalleAbierto openDetail(AppHarness &app, const Orden &orden) {
    app.start(new QWidget);
    DetalleAbierto o;
    o.page = new DetalleOrdenScreen(orden);
    awaitDetailPush(app.navigator()->push(o.page, Transition::None), o.result);
    // Both conditions are needed, as a finished reload does not tell whether the photo setting has
    // been read.
    ESPERAR_O_FALLAR([&] { return o.page->recargasTerminadas() >= 1 && o.page->configuracionFotoCargada(); },
                     kEsperaLarga);
    return o;
}

void installPhoneFakes() {
    FakeCredentialStore::install();
    FakeUrlOpener::install();
    FakeLocationPermissions::install();
    FakePositionProvider::install();
    FakeLocalNotifier::install();
    preferences().setBool(AvisoUbicacionDestacadoScreen::kPreferencia, true);
    preferences().setBool(AvisoUbicacionSegundoPlanoScreen::kPreferencia, true);
}

bool tapCardAction(RepartidorMobileScreen *board, const QString &ordenId) {
    const int fila = board->modelo()->filaDe(ordenId);
    if (fila < 0)
        return false;
    // The card must be in view, because the click below uses viewport coordinates; its rectangle
    // is read only after the layout has settled, or it could describe the position before
    // scrolling.
    board->lista()->scrollTo(board->modelo()->index(fila), QAbstractItemView::PositionAtTop);
    if (!waitForLayout())
        return false;
    const QRect boton = board->rectBotonAccion(ordenId);
    if (boton.isEmpty())
        return false;
    QTest::mouseClick(board->lista()->viewport(), Qt::LeftButton, {}, boton.center());
    return true;
}

QString cardAction(RepartidorMobileScreen *board, const QString &ordenId) {
    const int fila = board->modelo()->filaDe(ordenId);
    // Read from the model, so the card need not be scrolled into view; a row of -1 must not reach
    // tarjeta().
    return fila < 0 ? QString() : TarjetaOrdenes::textoAccion(board->modelo()->tarjeta(fila).accion);
}

QString snack(const QWidget *anchor) {
    const SnackBar *bar = Ui::newestSnack(anchor);
    return bar ? bar->text() : QString();
}

void saveShot(QWidget *widget, const QString &name) {
    Pictures::keep(widget, name);
}

} // namespace CourierUi
