// quenzar-test: backend
// quenzar-test: timeout 240
// The package scanner driven through its camera (a fake that reports codes) against the local backend.
#include "platform/app_form.h"
#include "platform/preferences.h"
#include "platform/ui/snack_bar.h"
#include "screens/panel/page_registry.h"
#include "screens/repartidor/detalle_orden_screen.h"
#include "screens/repartidor/qr_scanner_fullscreen.h"
#include "services/cambio_estado_service.h"
#include "services/sync_service.h"
#include "support/app_harness.h"
#include "support/courier_fixture.h"
#include "support/courier_ui.h"
#include "support/fake_capture.h"
#include "support/fake_platform.h"
#include "support/net_fault.h"
#include "support/page_probe.h"
#include "support/run_task.h"
#include "support/settle.h"
#include "support/test_app.h"
#include "support/ui_helpers.h"
#include "support/wait_bounds.h"

#include <QDir>
#include <QUuid>

using CourierUi::saveShot;
using Probe::answer;
using Probe::waitDialog;

namespace {

// Looks the bar up anew at each call, which is what the waiting checks need: it appears some time
// after a code is read. Callers test for null before asking for its text.
SnackBar *snack(QWidget *anchor) {
    return Ui::newestSnack(anchor);
}

} // namespace

// Scans packages and follows each to its end. Every test has a new company and courier in `fx`,
// inserts orders through it, opens the scanner and then pushes an order id into
// FakeCodeScanner::last as if the camera had read it. Dialogs are answered by title and button,
// and the result is read back with fx.row(). A code has to be pushed after open(), and while
// procesando() is true the page drops it.
class TestQrScanner : public QObject {
    Q_OBJECT

    CourierDevice *device = nullptr;
    // Filled again by init() for each test and data row, so orders and the courier's master flag
    // do not carry over.
    CourierFixture fx;

    // Puts an empty widget at the bottom, so closing the scanner leaves a depth of 1, and builds
    // the page through the registry. `nombre` and `esMaster` are only what the page is told; the
    // courier's master flag in the database is separate, and tests that need it set it themselves.
    // Without a transition there is no animation to wait for.
    QRScannerFullscreen *open(AppHarness &app, const QString &nombre, bool esMaster) {
        app.start(new QWidget);
        auto *scanner = qobject_cast<QRScannerFullscreen *>(PageRegistry::createQrScanner(nombre, esMaster));
        app.navigator()->push(scanner, Transition::None);
        return scanner;
    }

private Q_SLOTS:
    // Runs once for the whole class, unlike init(): the device and the fake camera's installation
    // are shared by all tests.
    void initTestCase() {
        setAppForm(AppForm::Phone);
        device = new CourierDevice;
        FakeCodeScanner::install();
    }

    void init() {
        FakeCredentialStore::install();
        FakeUrlOpener::install();
        FakeImagePicker::install();
        // The choice not to be asked outlives a page, and one test here makes it. Left in place,
        // it would keep the "Repartidor Master" dialog from appearing in later tests, which would
        // then wait for it in vain.
        preferences().remove(QRScannerFullscreen::PreferenciaNoMolestar);
        QString problem;
        QVERIFY2(freshBackendClient(&problem), qPrintable(problem));
        device->attach();
        // The name has to stay the same as `me` in outcomes_data(), since the expected holders are
        // compared with it.
        QVERIFY(fx.create({}, QStringLiteral("Pedro Gómez")));
    }

    // Each row gives the order's columns, what the page is told about the courier, the dialogs to
    // answer, and the state, holder and page expected at the end. A row that leaves out
    // repartidor_nombre means the courier's own package.
    void outcomes_data() {
        QTest::addColumn<QVariantMap>("columns");
        QTest::addColumn<QString>("scannerName");
        QTest::addColumn<bool>("master");
        QTest::addColumn<QStringList>("dialogs"); // "title|button" in order
        QTest::addColumn<QString>("estado");      // the row afterwards
        QTest::addColumn<QString>("courier");     // its repartidor_nombre afterwards ("-" for null)
        QTest::addColumn<QString>("page");        // the page on top afterwards

        const QString me = "Pedro Gómez";
        const QString scanner = "QRScannerFullscreen";
        const QString detail = "DetalleOrdenScreen";
        QTest::newRow("own, received") << QVariantMap{{"estado", "EN TRANSITO"}} << me << false
                                       << QStringList{"Orden Escaneada|Recibir Orden"} << "EN REPARTO" << me << scanner;
        // His own by blanks and case, for the page and for the backend's courier rules alike (they once compared
        // the name exactly and refused the write: "Error al recibir orden" for his own package).
        QTest::newRow("own by blanks and case")
            << QVariantMap{{"estado", "EN TRANSITO"}, {"repartidor_nombre", "  pedro GÓMEZ "}} << me << false
            << QStringList{"Orden Escaneada|Recibir Orden"} << "EN REPARTO"
            << "  pedro GÓMEZ " << scanner;
        // Checking only looks: the state stays as it was and the detail opens, whereas receiving
        // changes the state and keeps the scanner on top.
        QTest::newRow("own, checked") << QVariantMap{{"estado", "EN TRANSITO"}} << me << false
                                      << QStringList{"Orden Escaneada|Chequear Orden"} << "EN TRANSITO" << me << detail;
        QTest::newRow("another courier's")
            << QVariantMap{{"estado", "EN TRANSITO"}, {"repartidor_nombre", "Luisa Pérez"}} << me << false
            << QStringList{"Orden no asignada|Cerrar"} << "EN TRANSITO"
            << "Luisa Pérez" << scanner;
        // The package does belong to the signed-in courier, but the page was given an empty name.
        // It has to refuse, so an empty name must not match a holder.
        QTest::newRow("scanner without a name")
            << QVariantMap{{"estado", "EN TRANSITO"}} << "" << false << QStringList{"Orden no asignada|Cerrar"}
            << "EN TRANSITO" << me << scanner;
        // The holder is null here, and one receive has to store both the new state and the
        // courier's name.
        QTest::newRow("nobody's: becomes the scanning courier's")
            << QVariantMap{{"estado", "EN TRANSITO"}, {"repartidor_nombre", QVariant()}} << me << false
            << QStringList{"Orden Escaneada|Recibir Orden"} << "EN REPARTO" << me << scanner;
        // Here the holder is the text "Sin asignar", not null. No dialog is expected and the row
        // must keep that text, so opening the detail claims nothing.
        QTest::newRow("stored \"Sin asignar\"")
            << QVariantMap{{"estado", "ATRASADO"}, {"repartidor_nombre", "Sin asignar"}} << me << false << QStringList{}
            << "ATRASADO"
            << "Sin asignar" << detail;
        // Two dialogs in this order: first the notice that the package is another's, then the
        // usual one. Receiving as master moves the state on but leaves Luisa as the holder.
        QTest::newRow("master receives another's")
            << QVariantMap{{"estado", "EN TRANSITO"}, {"repartidor_nombre", "Luisa Pérez"}} << me << true
            << QStringList{"Repartidor Master|Aceptar", "Orden Escaneada|Recibir Orden"} << "EN REPARTO"
            << "Luisa Pérez" << scanner;
        // A branch pickup already out for delivery gets a dialog with its own buttons. Accepting
        // writes LISTO PARA RECOGER, denying leaves the row and stays in the scanner, and viewing
        // leaves the row and opens the detail. The same state without the pickup flag, further
        // down, opens the detail with no dialog.
        QTest::newRow("branch pickup made ready")
            << QVariantMap{{"estado", "EN REPARTO"}, {"recoger_en_sucursal", true}} << me << false
            << QStringList{"Orden Escaneada|Aceptar"} << "LISTO PARA RECOGER" << me << scanner;
        QTest::newRow("branch pickup denied")
            << QVariantMap{{"estado", "EN REPARTO"}, {"recoger_en_sucursal", true}} << me << false
            << QStringList{"Orden Escaneada|Denegar"} << "EN REPARTO" << me << scanner;
        QTest::newRow("branch pickup viewed")
            << QVariantMap{{"estado", "EN REPARTO"}, {"recoger_en_sucursal", true}} << me << false
            << QStringList{"Orden Escaneada|Ver Orden"} << "EN REPARTO" << me << detail;
        QTest::newRow("out for delivery opens the detail")
            << QVariantMap{{"estado", "EN REPARTO"}} << me << false << QStringList{} << "EN REPARTO" << me << detail;
        QTest::newRow("delivered opens the detail")
            << QVariantMap{{"estado", "ENTREGADO"}} << me << false << QStringList{} << "ENTREGADO" << me << detail;
    }
    void outcomes() {
        QFETCH(QVariantMap, columns);
        QFETCH(QString, scannerName);
        QFETCH(bool, master);
        QFETCH(QStringList, dialogs);
        QFETCH(QString, estado);
        QFETCH(QString, courier);
        QFETCH(QString, page);
        // contains() is asked and not the value, because a row may set the holder to null on
        // purpose; a test for an empty value would overwrite that with the courier's name.
        if (!columns.contains("repartidor_nombre"))
            columns.insert("repartidor_nombre", fx.courier.nombre);
        // Sets the flag in the database to match what the page is told, so the write is judged for
        // a master too.
        if (master)
            QVERIFY(fx.backend.exec("update usuarios set repartidor_master = true where id = ?::uuid",
                                    {fx.courier.usuarioId}));
        const QString id = fx.insertOrder(columns);
        QVERIFY(!id.isEmpty());
        AppHarness app;
        QRScannerFullscreen *scanner = open(app, scannerName, master);
        FakeCodeScanner::last->push(id);
        QList<std::pair<QString, QString>> steps;
        // "Orden Escaneada|Recibir Orden" becomes the title "Orden Escaneada" and the button
        // "Recibir Orden". A row without dialogs leaves the list empty.
        for (const QString &step : dialogs)
            steps.append({step.section('|', 0, 0), step.section('|', 1)});
        QVERIFY(answer(steps));
        // When the scanner stays on top no change of page marks the end, so the test waits until
        // it has finished processing; only then is the row below final. Otherwise the new page is
        // the sign, and it must show the scanned order.
        if (page == "QRScannerFullscreen") {
            QTRY_VERIFY_WITH_TIMEOUT(!scanner->procesando(), kEsperaLarga);
            QCOMPARE(app.currentName(), page);
        } else {
            QTRY_COMPARE(app.currentName(), page);
            QCOMPARE(qobject_cast<DetalleOrdenScreen *>(app.current())->orden().id, id);
        }
        const QJsonObject row = fx.row(id);
        QCOMPARE(row.value("estado").toString(), estado);
        QCOMPARE(row.value("repartidor_nombre").isNull() ? QString("-") : row.value("repartidor_nombre").toString(),
                 courier);
    }

    // A package nobody holds, checked rather than received, and then started from its detail page: it once went
    // out for delivery (and on to delivered) without ever naming the courier. It is his only once it names him.
    void checkedPackageOfNobodyGoesOutOnlyInHisName() {
        const QString id = fx.insertOrder({{"estado", "EN TRANSITO"}, {"repartidor_nombre", QVariant()}});
        AppHarness app;
        open(app, fx.courier.nombre, false);
        FakeCodeScanner::last->push(id);
        QVERIFY(answer({{"Orden Escaneada", "Chequear Orden"}}));
        QTRY_COMPARE(app.currentName(), QString("DetalleOrdenScreen"));
        auto *detalle = qobject_cast<DetalleOrdenScreen *>(app.current());
        // The detail page loads the order again after opening. Waiting for that first reload keeps
        // it from running into the press below.
        QTRY_VERIFY_WITH_TIMEOUT(detalle->recargasTerminadas() >= 1, kEsperaLarga);
        // Created before the button is pressed, so the line telling the write's outcome cannot be
        // missed.
        LogWatch log;
        QVERIFY(Probe::pressWhenEnabled(detalle, "Iniciar Reparto"));
        QVERIFY(answer({{"Iniciar Reparto", "Confirmar"}}));
        // The write's outcome, whichever it is.
        QTRY_VERIFY_WITH_TIMEOUT(log.lines().filter(id).size() > 0, kEsperaLarga);
        // Nothing may be left queued, since a change sent later could alter the row after it has
        // been read here.
        QVERIFY(SyncService::instance().pendingOperations().isEmpty());
        const QJsonObject row = fx.row(id);
        if (row.value("estado").toString() == "EN TRANSITO")
            QVERIFY(row.value("repartidor_nombre").isNull());
        else
            QCOMPARE(row.value("repartidor_nombre").toString(), fx.courier.nombre);
    }

    // Uses three packages: the first is received, the second is read at the wrong moment and must
    // stay untouched, and the third shows that the scanner goes on working.
    void receiveShowsTheCheckMarkThenTakesTheNextCode() {
        const QString first = fx.insertOrder({{"estado", "EN TRANSITO"}});
        const QString second = fx.insertOrder({{"estado", "EN TRANSITO"}});
        const QString third = fx.insertOrder({{"estado", "EN TRANSITO"}});
        AppHarness app;
        app.window()->resize(412, 915);
        QRScannerFullscreen *scanner = open(app, fx.courier.nombre, false);
        FakeCodeScanner::last->push(first);
        QDialog *d = waitDialog("Orden Escaneada");
        QVERIFY(d);
        saveShot(d, "escaner_orden_escaneada");
        // Codes read while the dialog is open are dropped, not handled later.
        FakeCodeScanner::last->push(second);
        QVERIFY(Ui::click(d, "Recibir Orden"));
        QDialog *check = nullptr;
        // The pointer is assigned inside the condition because the check mark appears some time
        // after the click; each try looks for it again by its object name.
        QTRY_VERIFY((check = scanner->findChild<QDialog *>("confirmacionEscaneo")) && check->isVisible());
        // The scanner still counts as busy while the check mark is shown, so a code read in that
        // time would be dropped as well.
        QVERIFY(scanner->procesando());
        // The end comes in two steps: the check mark goes away, and then the scanner is free for
        // the next code. Pushing a code before the second wait has passed would lose it.
        QTRY_VERIFY_WITH_TIMEOUT(!scanner->findChild<QDialog *>("confirmacionEscaneo"), kEsperaLarga);
        QTRY_VERIFY(!scanner->procesando());
        QVERIFY(!Ui::dialog("Orden Escaneada"));
        QCOMPARE(fx.row(second).value("estado").toString(), QString("EN TRANSITO"));
        // The next package (the dropped one stays dropped until another code was read).
        FakeCodeScanner::last->push(second);
        QVERIFY(!Ui::dialog("Orden Escaneada"));
        // Another code gets through at once, so only the repeated one was held back. The last
        // check confirms that the second package was not received along the way.
        FakeCodeScanner::last->push(third);
        QVERIFY(answer({{"Orden Escaneada", "Recibir Orden"}}));
        QTRY_COMPARE(fx.row(third).value("estado").toString(), QString("EN REPARTO"));
        QCOMPARE(fx.row(second).value("estado").toString(), QString("EN TRANSITO"));
    }

    // All these codes must end in the same message, whether the text is no id at all, a random id
    // in the right form, or an order that exists but belongs to another company.
    void badCodes_data() {
        QTest::addColumn<QString>("code");
        QTest::newRow("plain text") << "hola mundo";
        QTest::newRow("web address") << "https://example.com/?id=1";
        QTest::newRow("filter syntax") << "eq.1,or(id.neq.x)";
        QTest::newRow("very long") << QString(5000, 'a');
        QTest::newRow("no such order") << QUuid::createUuid().toString(QUuid::WithoutBraces);
        // Only a marker: data rows are built before init() has run, when there is no company or
        // order yet. badCodes() replaces it with a real id.
        QTest::newRow("another company's order") << "otra";
    }
    void badCodes() {
        QFETCH(QString, code);
        if (code == "otra") {
            // Filled by hand instead of through create(), with a new company but the same courier,
            // so that the order differs from one of his own only in its company.
            CourierFixture other;
            other.company = fx.backend.createCompany();
            other.courier = fx.courier;
            code = other.insertOrder({{"estado", "EN TRANSITO"}});
        }
        AppHarness app;
        QRScannerFullscreen *scanner = open(app, fx.courier.nombre, false);
        FakeCodeScanner::last->push(code);
        QTRY_VERIFY(snack(app.window()) && snack(app.window())->text() == "QR inválido o orden no existe");
        QCOMPARE(snack(app.window())->kind(), SnackKind::Error);
        QCOMPARE(snack(app.window())->icon(), QString("error"));
        QVERIFY(!scanner->procesando());
        QCOMPARE(app.currentName(), QString("QRScannerFullscreen"));
    }

    void withoutConnectionTheReadSaysSo() {
        const QString id = fx.insertOrder({{"estado", "EN TRANSITO"}});
        AppHarness app;
        QRScannerFullscreen *scanner = open(app, fx.courier.nombre, false);
        // The page is left to settle while the connection still works. The fault starts after that
        // and lasts until the end of the test, so the lookup of the code is what fails.
        QTRY_VERIFY(!scanner->procesando());
        NetFault lost(NetFault::Mode::Refuse);
        FakeCodeScanner::last->push(id);
        // A lost connection has its own words and icon, so the courier is not told that a good
        // code is invalid.
        QTRY_VERIFY_WITH_TIMEOUT(snack(app.window()) && snack(app.window())->text() ==
                                                            "Sin conexión a internet. Verifica tu conexión e intenta "
                                                            "nuevamente.",
                                 kEsperaLarga);
        QCOMPARE(snack(app.window())->icon(), QString("wifi_off"));
        QVERIFY(!scanner->procesando());
        // A scan that could not be looked up leaves nothing in the queue to be sent later.
        QVERIFY(SyncService::instance().pendingOperations().isEmpty());
    }

    void masterWhoChoseNotToBeAskedIsNotAsked() {
        const QString first = fx.insertOrder({{"estado", "EN TRANSITO"}, {"repartidor_nombre", "Luisa Pérez"}});
        const QString second = fx.insertOrder({{"estado", "EN TRANSITO"}, {"repartidor_nombre", "Luisa Pérez"}});
        QVERIFY(
            fx.backend.exec("update usuarios set repartidor_master = true where id = ?::uuid", {fx.courier.usuarioId}));
        {
            AppHarness app;
            open(app, fx.courier.nombre, true);
            FakeCodeScanner::last->push(first);
            QDialog *d = waitDialog("Repartidor Master");
            QVERIFY(d);
            QVERIFY(Ui::showsText(d, "Tener en cuenta que esta orden pertenece al repartidor Luisa Pérez."));
            saveShot(d, "escaner_master");
            // This button both stores the choice and goes on, so the usual dialog has to follow
            // for the same package.
            QVERIFY(Ui::click(d, "No molestar más"));
            QVERIFY(answer({{"Orden Escaneada", "Chequear Orden"}}));
            QTRY_COMPARE(app.currentName(), QString("DetalleOrdenScreen"));
        }
        QVERIFY(preferences().getBool(QRScannerFullscreen::PreferenciaNoMolestar));
        AppHarness app;
        open(app, fx.courier.nombre, true);
        FakeCodeScanner::last->push(second);
        // Waits for the usual dialog first. Looking for the master dialog right after the push
        // would prove nothing, as no dialog might have opened yet.
        QDialog *d = waitDialog("Orden Escaneada");
        QVERIFY(d);
        QVERIFY(!Ui::dialog("Repartidor Master"));
        QVERIFY(Ui::click(d, "Recibir Orden"));
        QTRY_COMPARE(fx.row(second).value("estado").toString(), QString("EN REPARTO"));
        QCOMPARE(fx.row(second).value("repartidor_nombre").toString(), QString("Luisa Pérez"));
    }

    // The dialog showed who held the package; a receive is refused once another courier holds it.
    void packageTakenByAnotherCourierMeanwhileIsNotReceived_data() {
        QTest::addColumn<QVariant>("holder"); // repartidor_nombre when scanned
        QTest::addColumn<bool>("master");
        QTest::newRow("nobody's, assigned meanwhile") << QVariant() << false;
        // A master may receive another's package, but only from the holder he was shown. Here he
        // agreed to Rosa's, and by the time he presses the button it is Luisa's.
        QTest::newRow("master, reassigned meanwhile") << QVariant("Rosa Díaz") << true;
    }
    void packageTakenByAnotherCourierMeanwhileIsNotReceived() {
        QFETCH(QVariant, holder);
        QFETCH(bool, master);
        if (master)
            QVERIFY(fx.backend.exec("update usuarios set repartidor_master = true where id = ?::uuid",
                                    {fx.courier.usuarioId}));
        const QString id = fx.insertOrder({{"estado", "EN TRANSITO"}, {"repartidor_nombre", holder}});
        AppHarness app;
        QRScannerFullscreen *scanner = open(app, fx.courier.nombre, master);
        FakeCodeScanner::last->push(id);
        if (master)
            QVERIFY(answer({{"Repartidor Master", "Aceptar"}}));
        // The order of the next steps is the point of the test: the dialog must be open before the
        // holder changes, and the button is pressed only after that.
        QDialog *d = waitDialog("Orden Escaneada");
        QVERIFY(d);
        fx.update(id, {{"repartidor_nombre", "Luisa Pérez"}}); // assigned while the courier looks at the dialog
        QVERIFY(Ui::click(d, "Recibir Orden"));
        // Only the fixed start of the message is compared; the reason after the colon is left
        // open.
        QTRY_VERIFY(snack(app.window()) && snack(app.window())->text().startsWith("Error al recibir orden: "));
        QTRY_VERIFY(!scanner->procesando());
        // State and holder are both checked, so a refusal that had stored half of the change would
        // show.
        QCOMPARE(fx.row(id).value("estado").toString(), QString("EN TRANSITO"));
        QCOMPARE(fx.row(id).value("repartidor_nombre").toString(), QString("Luisa Pérez"));
    }

    // Calls the service without any page, so it is the backend that has to turn the claim down.
    // The order is inserted before the stranger is created and belongs to the first company. The
    // expected result is SinFila, and the row must keep both its null holder and its state.
    void anotherCompanysCourierCannotClaimAPackageThroughTheBackend() {
        const QString id = fx.insertOrder({{"estado", "EN TRANSITO"}, {"repartidor_nombre", QVariant()}});
        CourierFixture stranger;
        QVERIFY(stranger.create({}, "Extraño"));
        const CambioEstado cambio = runTask(CambioEstadoService::recibirSinRepartidor(id));
        QCOMPARE(cambio.resultado, ResultadoCambio::SinFila);
        QVERIFY(fx.row(id).value("repartidor_nombre").isNull());
        QCOMPARE(fx.row(id).value("estado").toString(), QString("EN TRANSITO"));
    }

    void layoutFlashAndClose() {
        AppHarness app;
        app.window()->resize(400, 800);
        QRScannerFullscreen *scanner = open(app, fx.courier.nombre, false);
        QTRY_COMPARE(scanner->size(), QSize(400, 800));
        // S = 0.72 × W, centred; the label 60 above the window; the buttons 40 below it.
        QCOMPARE(scanner->scanWindow(), QRect(56, 256, 288, 288));
        auto *label = scanner->findChild<QLabel *>("etiquetaEscanear");
        QCOMPARE(label->text(), QString("Escanea el paquete"));
        QCOMPARE(label->y(), 256 - 60);
        QCOMPARE(scanner->findChild<QPushButton *>("flash")->y(), 256 + 288 + 40);
        QVERIFY(FakeCodeScanner::last->isRunning());
        saveShot(app.window(), "escaner");
        QVERIFY(Ui::click(scanner, "Flash"));
        QVERIFY(FakeCodeScanner::last->torchOn());
        QVERIFY(Ui::click(scanner, "Flash"));
        QVERIFY(!FakeCodeScanner::last->torchOn());
        // A QPointer turns null when its object is destroyed, so it can show that closing the page
        // also ended the camera.
        QPointer<FakeCodeScanner> camera = FakeCodeScanner::last;
        QVERIFY(Ui::click(scanner, "Cerrar"));
        QTRY_COMPARE(app.navigator()->depth(), 1);
        QTRY_VERIFY(!camera); // released with the page
    }

    // Without a camera the page says so inside the scan window, above its cross, never across its frame.
    void withoutACameraTheMessageSitsInTheWindow() {
        // Set only while the page and its camera are created, and reset before the first check, so
        // a failure further down cannot leave later tests without a camera.
        FakeCodeScanner::withoutCamera = true;
        AppHarness app;
        app.window()->resize(400, 800);
        QRScannerFullscreen *scanner = open(app, fx.courier.nombre, false);
        FakeCodeScanner::withoutCamera = false;
        QTRY_COMPARE(scanner->size(), QSize(400, 800));
        auto *message = scanner->findChild<QLabel *>("scannerSinCamara");
        QVERIFY(message && message->isVisible());
        // Compared with the window the page reports, not with fixed numbers, so the check still
        // holds if the proportions change.
        const QRect window = scanner->scanWindow();
        QVERIFY2(window.contains(message->geometry()), qPrintable(QString("%1,%2 %3x%4")
                                                                      .arg(message->x())
                                                                      .arg(message->y())
                                                                      .arg(message->width())
                                                                      .arg(message->height())));
        // For the window at (56, 256) with a side of 288, the centre's y is 399, so the message
        // has to end above 369.
        QVERIFY(message->geometry().bottom() < window.center().y() - 30); // the cross's upper arm
        // Its words fit the width it has.
        QVERIFY(message->heightForWidth(message->width()) <= message->height());
        saveShot(app.window(), "escaner_sin_camara");
    }

    // Takes pictures of dialogs that outcomes() only answers, and checks that they name the holder
    // and the recipient. One scanner serves both packages, so the first dialog has to be closed
    // and its processing ended before the next code.
    void screenshotsOfTheDialogs() {
        const QString other = fx.insertOrder({{"estado", "EN TRANSITO"}, {"repartidor_nombre", "Luisa Pérez"}});
        const QString branch = fx.insertOrder({{"estado", "EN REPARTO"}, {"recoger_en_sucursal", true}});
        AppHarness app;
        app.window()->resize(412, 915);
        QRScannerFullscreen *scanner = open(app, fx.courier.nombre, false);
        FakeCodeScanner::last->push(other);
        QDialog *d = waitDialog("Orden no asignada");
        QVERIFY(d);
        QVERIFY(Ui::showsText(d, "Asignada a: Luisa Pérez"));
        saveShot(d, "escaner_no_asignada");
        QVERIFY(Ui::click(d, "Cerrar"));
        QTRY_VERIFY(!scanner->procesando()); // until then a reading is dropped
        FakeCodeScanner::last->push(branch);
        // The variable is filled again because the dialog it pointed to has been closed.
        d = waitDialog("Orden Escaneada");
        QVERIFY(d);
        QVERIFY(Ui::showsText(d, "Destinatario: Luis Destinatario"));
        saveShot(d, "escaner_listo_para_recoger");
        QVERIFY(Ui::click(d, "Denegar"));
    }
};

QUENZAR_TEST_MAIN(TestQrScanner)
#include "tst_qr_scanner.moc"
