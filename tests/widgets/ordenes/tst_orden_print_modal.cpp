// quenzar-test: backend
// quenzar-test: timeout 180
#include "models/usuario.h"
#include "platform/qr_code.h"
#include "platform/ui/dialogs.h"
#include "platform/ui/document_view.h"
#include "platform/ui/snack_bar.h"
#include "screens/ordenes/ordenes_table_delegate.h"
#include "screens/ordenes/ordenes_table_model.h"
#include "screens/ordenes/ordenes_table_screen.h"
#include "support/app_harness.h"
#include "support/fake_platform.h"
#include "support/fake_print_service.h"
#include "support/local_http_server.h"
#include "support/pdf_tools.h"
#include "support/pictures.h"
#include "support/settle.h"
#include "support/test_app.h"
#include "support/test_backend.h"
#include "support/ui_helpers.h"
#include "support/wait_bounds.h"
#include "widgets/ordenes/orden_print_modal.h"
#include "widgets/ordenes/recibo_print_modal.h"

#include <QBuffer>
#include <QDir>
#include <QLabel>
#include <QPushButton>
#include <QToolButton>

// The label dialog against the local backend: the company's include flags and data, the logo download, and the
// print dialog's outcomes.
namespace {

// The courier and the two parcels are there for the preview, which shows them even when the
// company's flags leave them off the label.
Orden ordenDePrueba() {
    Orden o;
    o.id = QStringLiteral("5c1d2e3f-4a5b-4c6d-8e7f-9a0b1c2d3e4f");
    o.numeroOrden = QStringLiteral("1042");
    o.receptor = QStringLiteral("María Pérez");
    o.direccionDestino = QStringLiteral("Calle 23 #456, Vedado");
    o.telefonoDestinatario = QStringLiteral("+53 5 123 4567");
    o.provinciaDestino = QStringLiteral("La Habana");
    o.repartidor = QStringLiteral("Carlos Gómez");
    o.cantidadBultos = 2;
    return o;
}

} // namespace

// Each test signs in a user of its own, opens the dialog over a host window and waits until
// cargando() turns false before it reads flags, company data or logo. Printing ends in the fake
// print service, which records the request and gives the answer the test chose. init() renews the
// client, the credential store and the print service before each test, so answers and requests
// don't carry over. The HTTP server lives for the whole run, and just its list of requests is
// cleared.
class TestOrdenPrintModal : public QObject {
    Q_OBJECT

    TestBackend &backend = TestBackend::instance();
    // Replaced by init() before each test and not deleted here. A test sets "answer" before it
    // clicks "Imprimir" and reads "requests" afterwards.
    FakePrintService *printer = nullptr;
    // Serves the logos and records the paths asked for, which is how a test can tell a download
    // that was skipped from one that failed.
    LocalHttpServer server;

    // A signed-in administrator of a new company with these settings (none: no settings row).
    TestBackend::Company signedInCompany(const QVariantMap &settings, bool withSettings = true,
                                         const QVariantMap &tenant = {}) {
        TestBackend::CompanyOptions options;
        // The random ending keeps the companies of different tests apart, since they are all
        // created in the same backend. Tests read the name back from the dialog instead of
        // assuming it.
        options.nombre = QStringLiteral("Envíos Caribe ") + TestBackend::randomToken(4);
        options.withSettings = withSettings;
        options.settingsColumns = settings;
        options.tenantColumns = tenant;
        const auto company = backend.createCompany(options);
        const auto admin = backend.createUser(company, Rol::Administrador);
        // QVERIFY leaves the function with a plain return, which a function that returns a value
        // can't use. Without a session the rest of the test would mean nothing, so the program
        // stops.
        if (!signInClient(admin.email, admin.password))
            qFatal("sign-in failed");
        return company;
    }

    // Opens the dialog over a window and waits for its start-up load (three reads, slow on a loaded machine);
    // null when it never ends, so a slow load fails as such instead of as a missing logo or company.
    OrdenPrintModal *open(QWidget *host, const Orden &orden = ordenDePrueba()) {
        // The host owns the dialog as its parent, so the host has to outlive the use of the
        // returned pointer. With the attribute below, closing the dialog deletes it earlier.
        auto *modal = new OrdenPrintModal(orden, host);
        modal->setAttribute(Qt::WA_DeleteOnClose);
        modal->show();
        // The wait runs the event loop, which the replies need in order to arrive. The caller has
        // to check the result for null before using it.
        return QTest::qWaitFor([modal] { return !modal->cargando(); }, 2 * kEsperaLarga) ? modal : nullptr;
    }

private Q_SLOTS:
    void initTestCase() {
        QVERIFY(server.listen());
        // Any path not registered here has no picture behind it; the "missing logo" row relies on
        // that with /nada.png.
        server.setResponse(QStringLiteral("/logo.png"), {200, Pictures::png(QColor(0x1E, 0x88, 0xE5))});
        server.setResponse(QStringLiteral("/logo-apagado.png"), {200, Pictures::png(QColor(0x1E, 0x88, 0xE5))});
    }

    void init() {
        // The fake store goes in before the client is made, so that the new client starts with it
        // in place.
        FakeCredentialStore::install();
        QString problem;
        QVERIFY2(freshBackendClient(&problem), qPrintable(problem));
        printer = FakePrintService::install();
        // Without this, a logo fetched by an earlier test would count as requested by this one.
        server.requests.clear();
    }

    void showsLoadingThenTheDialog() {
        signedInCompany({});
        QWidget host;
        host.resize(900, 800);
        host.show();
        // Built by hand because open() returns after the load has ended, and this test needs the
        // state before that. The dialog isn't set to delete itself on closing, so it can still be
        // asked whether it is visible after "Cancelar".
        auto *modal = new OrdenPrintModal(ordenDePrueba(), &host);
        modal->show();
        // No event loop has run since show(), so no reply can have been handled yet and the
        // loading state is certain to be seen.
        QVERIFY(modal->cargando());
        QVERIFY(Ui::showsText(modal, QStringLiteral("Cargando configuración...")));
        QTRY_VERIFY_WITH_TIMEOUT(!modal->cargando(), 2 * kEsperaLarga);
        for (const QString &text :
             {QStringLiteral("Imprimir Etiqueta del Paquete"), QStringLiteral("Orden #1042"),
              QStringLiteral("Destinatario: María Pérez"), QStringLiteral("Dirección: Calle 23 #456, Vedado"),
              QStringLiteral("Vista Previa"), QStringLiteral("Cancelar"), QStringLiteral("Imprimir")})
            QVERIFY2(Ui::showsText(modal, text), qPrintable(text));
        // The preview shows every part whatever the flags say.
        const QStringList preview = modal->vistaPrevia()->texts();
        // The list is searched for whole texts, so "2" must be a text of its own and isn't
        // satisfied by "Calle 23". The settings here are all null, which leaves parcels and
        // courier off the printed label, yet both are expected in the preview.
        for (const QString &text :
             {QStringLiteral("#1042"), QStringLiteral("📦"), QStringLiteral("2"),
              QStringLiteral("Repartidor: Carlos Gómez"), QStringLiteral("PARA:"), QStringLiteral("MARÍA PÉREZ"),
              QStringLiteral("Tel: +53 5 123 4567"), QStringLiteral("Calle 23 #456, Vedado")})
            QVERIFY2(preview.contains(text), qPrintable(text + " / " + preview.join(" | ")));
        // The name is optional and is dereferenced next, so its presence has to be checked first.
        QVERIFY(modal->nombreEmpresa().has_value());
        QVERIFY(preview.contains(*modal->nombreEmpresa()));
        Pictures::keep(modal, QStringLiteral("etiqueta-dialogo"));
        // "Cancelar" closes it, nothing else.
        QVERIFY(Ui::click(modal, QStringLiteral("Cancelar")));
        QTRY_VERIFY(!modal->isVisible());
        // "Cancelar" must close the dialog without handing anything to the print service.
        QVERIFY(printer->requests.isEmpty());
    }

    // The include flags as the company's settings give them; null keys take their defaults.
    void flagsComeFromTheCompanySettings_data() {
        QTest::addColumn<QVariantMap>("settings");
        QTest::addColumn<bool>("withSettings");
        QTest::addColumn<OpcionesEtiqueta>("expected");

        // The first two rows differ in the database, one company having no settings row and the
        // other a row of nulls, but both must end in the same defaults.
        QTest::newRow("no settings row") << QVariantMap{} << false << OpcionesEtiqueta{};
        QTest::newRow("all keys null") << QVariantMap{} << true << OpcionesEtiqueta{};
        OpcionesEtiqueta changed;
        changed.incluirQR = false;
        changed.incluirNumeroBultos = true;
        changed.incluirSoloNombreDestinatario = true;
        QTest::newRow("some set") << QVariantMap{{"incluir_qr", false},
                                                 {"incluir_numero_bultos", true},
                                                 {"incluir_solo_nombre_destinatario", true}}
                                  << true << changed;
        // Same settings as the row above except that incluir_qr is left out and so stays null. The
        // expected options differ in that one flag, which shows that null means on for the code.
        OpcionesEtiqueta qrNull = changed;
        qrNull.incluirQR = true;
        QTest::newRow("qr null is on") << QVariantMap{{"incluir_numero_bultos", true},
                                                      {"incluir_solo_nombre_destinatario", true}}
                                       << true << qrNull;
    }

    void flagsComeFromTheCompanySettings() {
        QFETCH(QVariantMap, settings);
        QFETCH(bool, withSettings);
        QFETCH(OpcionesEtiqueta, expected);
        signedInCompany(settings, withSettings);
        QWidget host;
        OrdenPrintModal *modal = open(&host);
        QVERIFY(modal);
        QVERIFY(modal->opciones() == expected);
    }

    // With no company there are no settings and no company name to read. The load must still come
    // to an end and leave a usable dialog with the default options.
    void userWithoutCompanyKeepsTheDefaults() {
        const auto user = backend.createUser({.rol = Rol::Administrador, .tenantId = QString()});
        QVERIFY(signInClient(user.email, user.password));
        QWidget host;
        OrdenPrintModal *modal = open(&host);
        QVERIFY(modal);
        QVERIFY(modal->opciones() == OpcionesEtiqueta{});
        QVERIFY(!modal->nombreEmpresa());
    }

    // Another company's settings never reach this company's labels.
    void readsOnlyItsOwnCompany() {
        TestBackend::CompanyOptions other;
        // Both flags are off by default, so a read that mixed up the companies would show them as
        // on.
        other.settingsColumns = {{"incluir_numero_bultos", true}, {"incluir_nombre_empresa", true}};
        backend.createCompany(other);
        signedInCompany({{"incluir_qr", false}});
        QWidget host;
        OrdenPrintModal *modal = open(&host);
        QVERIFY(modal);
        // The code is on by default, so finding it off proves that the company's own row was read.
        // Without this check, the two below would also pass after a failed read that left the
        // defaults.
        QVERIFY(!modal->opciones().incluirQR);
        QVERIFY(!modal->opciones().incluirNumeroBultos);
        QVERIFY(!modal->opciones().incluirNombreEmpresa);
    }

    void logoIsDownloadedOnlyWhenIncluded_data() {
        // "requested" and "logo" are separate because a download can be tried and still bring
        // nothing, as in the last row.
        QTest::addColumn<bool>("incluir");
        QTest::addColumn<QString>("path");
        QTest::addColumn<bool>("requested");
        QTest::addColumn<bool>("logo");
        QTest::newRow("flag on") << true << "/logo.png" << true << true;
        // A path of its own: a late repeat of the row before's download would count as this row's.
        QTest::newRow("flag off") << false << "/logo-apagado.png" << false << false;
        QTest::newRow("missing logo") << true << "/nada.png" << true << false;
    }

    void logoIsDownloadedOnlyWhenIncluded() {
        QFETCH(bool, incluir);
        QFETCH(QString, path);
        QFETCH(bool, requested);
        QFETCH(bool, logo);
        // The flag lives in the company's settings and the address in its tenant data, so the
        // dialog has to combine the two before it decides on the download.
        signedInCompany({{"incluir_logo_empresa", incluir}}, true, {{"logo_url", server.url(path).toString()}});
        QWidget host;
        OrdenPrintModal *modal = open(&host);
        QVERIFY(modal);
        // A read that failed or ran out of time reads here as such, not as a logo taken or left.
        QVERIFY2(modal->nombreEmpresa().has_value(), "the company's flags or data were not read");
        QCOMPARE(server.requests.contains(path), requested);
        QCOMPARE(modal->tieneLogo(), logo);
        // The address is known in all three rows, even when the flag is off or the download found
        // nothing; just the picture is missing then.
        QCOMPARE(modal->logoUrl(), std::optional<QString>(server.url(path).toString()));
    }

    void printHandsTheLabelToThePrintDialog() {
        signedInCompany({{"incluir_numero_bultos", true}, {"incluir_nombre_empresa", true}});
        QWidget host;
        host.resize(900, 800);
        host.show();
        OrdenPrintModal *modal = open(&host);
        QVERIFY(modal);
        QVERIFY(Ui::click(modal, QStringLiteral("Imprimir")));
        // The request doesn't have to be there when the click returns, so the test waits for it. A
        // count of exactly one also shows that one click doesn't print twice.
        QTRY_COMPARE(printer->requests.size(), 1);
        const PrintRequest &request = printer->requests.first();
        QCOMPARE(request.jobName, QStringLiteral("Document"));
        QCOMPARE(request.title, QStringLiteral("Imprimir Etiqueta del Paquete")); // the job's name is no title
        // The size is checked twice, as stated in the request and as found in the PDF, because the
        // two could drift apart: 4 × 6 inches is 288 × 432 pt in both.
        QCOMPARE(request.pageSizePt, QSizeF(288, 432));
        QCOMPARE(PdfTools::pageSize(request.pdf), QSizeF(288, 432));
        const QString text = PdfTools::text(request.pdf);
        // Parcels and company name are off by default, so their presence in the PDF shows that the
        // label was made with the flags loaded from the settings.
        QVERIFY(text.contains(QStringLiteral("Bultos: 2")));
        QVERIFY(text.contains(*modal->nombreEmpresa()));
        QCOMPARE(PdfTools::decodeQr(PdfTools::render(request.pdf, 200)), QStringList{ordenDePrueba().id});
        // Nothing else happens: the dialog stays, no message.
        drainQueuedCalls();
        // The dialog stays open after a successful print, so the label can be printed again
        // without opening it anew.
        QVERIFY(modal->isVisible());
        QVERIFY(!SnackBar::current(&host));
        // The suggested layout is A4 with margins of 2 cm.
        const QPageLayout suggested = PrintService::suggestedLayout();
        QCOMPARE(suggested.pageSize().id(), QPageSize::A4);
        QCOMPARE(suggested.margins(QPageLayout::Millimeter), QMarginsF(20, 20, 20, 20));
        // The drawing for printers without PDF paints the same page.
        QImage drawn(288, 432, QImage::Format_RGB32);
        drawn.fill(Qt::white);
        QPainter painter(&drawn);
        request.paintPage(painter, 1.0);
        painter.end();
        QVERIFY(drawn != QImage(288, 432, QImage::Format_RGB32));
    }

    void cancelledPrintLeavesEverythingAsItWas() {
        signedInCompany({});
        // Has to be set before the click, since the fake service answers the request with it.
        printer->answer = FakePrintService::Answer::Cancel;
        QWidget host;
        host.show();
        OrdenPrintModal *modal = open(&host);
        QVERIFY(modal);
        // A cancelled print leaves no message and closes nothing, so this signal is the sign that
        // it has ended. The spy must exist before the click or it could miss the signal. Without
        // waiting for it, the checks below might run too early and pass for no reason.
        QSignalSpy done(modal, &OrdenPrintModal::impresionTerminada);
        QVERIFY(Ui::click(modal, QStringLiteral("Imprimir")));
        QTRY_COMPARE(done.size(), 1);
        QVERIFY(modal->isVisible());
        QVERIFY(!SnackBar::current(&host));
    }

    void failedPrintShowsRedMessageAndCanBeRepeated() {
        signedInCompany({});
        printer->answer = FakePrintService::Answer::Fail;
        QWidget host;
        host.resize(900, 800);
        host.show();
        OrdenPrintModal *modal = open(&host);
        QVERIFY(modal);
        QSignalSpy done(modal, &OrdenPrintModal::impresionTerminada);
        QVERIFY(Ui::click(modal, QStringLiteral("Imprimir")));
        // The signal comes after a failure as well as after a cancel, so by now the message must
        // be in place.
        QTRY_COMPARE(done.size(), 1);
        // Said inside the dialog, which stays; not in the page's bar under it.
        QCOMPARE(Ui::dialogCheck(modal), QStringLiteral("Error al preparar impresión: no hay impresora"));
        QVERIFY(!SnackBar::current(&host));
        QVERIFY(modal->isVisible());
        // The dialog must be ready for another try without being reopened. The count goes to 2
        // because the fake service records the failed request too.
        printer->answer = FakePrintService::Answer::Accept;
        QVERIFY(Ui::click(modal, QStringLiteral("Imprimir")));
        QTRY_COMPARE(printer->requests.size(), 2);
    }

    // In the desktop's smallest window and shorter ones only the body scrolls: "Cancelar" and "Imprimir" show whole
    // as the dialog opens, Return pressed then (nothing scrolled) prints, and the failure's message shows in sight
    // above them. Scrolled with the body, the buttons lay past a 700 px window's lower edge and the message under it.
    void shortWindowKeepsTheMessageAndButtonsInSight_data() {
        QTest::addColumn<int>("alto");
        QTest::newRow("1024x700") << 700;
        QTest::newRow("1024x560") << 560;
        QTest::newRow("1024x420") << 420;
    }
    void shortWindowKeepsTheMessageAndButtonsInSight() {
        QFETCH(int, alto);
        signedInCompany({});
        printer->answer = FakePrintService::Answer::Fail;
        QWidget host;
        host.resize(1024, alto);
        host.show();
        // Whether something is in sight depends on real sizes and positions, so the window has to
        // be on screen before the dialog is opened and measured.
        QVERIFY(QTest::qWaitForWindowExposed(&host, kEsperaLarga));
        auto *modal = new OrdenPrintModal(ordenDePrueba(), &host);
        Dialogs::open(modal); // with the program's keys, as the orders table opens it
        QVERIFY(QTest::qWaitFor([modal] { return !modal->cargando(); }, kEsperaLarga));
        QVERIFY(waitForLayout());
        // Returns the buttons that are not in sight, not a yes or no, so a failed comparison with
        // the empty list names the button that was cut off.
        const auto aLaVista = [modal](const QStringList &textos) {
            QStringList fuera;
            for (const QString &texto : textos)
                if (!Ui::inSight(Ui::button(modal, texto)))
                    fuera << texto;
            return fuera;
        };
        const QStringList botones{QStringLiteral("Cancelar"), QStringLiteral("Imprimir")};
        QCOMPARE(aLaVista(botones), QStringList());

        // The key goes to the dialog itself and not to a button, so it tests what Return does
        // right after opening, with no focus chosen by the test.
        QTest::keyClick(modal, Qt::Key_Return);
        QTRY_COMPARE(printer->requests.size(), 1);
        QTRY_COMPARE(Ui::dialogCheck(modal), QStringLiteral("Error al preparar impresión: no hay impresora"));
        // The message takes up room that was free when the buttons were first checked. The layout
        // has to settle before message and buttons are looked at again.
        QVERIFY(waitForLayout());
        // The row's name is part of the picture's name, so the three heights don't overwrite one
        // another.
        Pictures::keep(modal, QStringLiteral("etiqueta-aviso-") + QString::fromUtf8(QTest::currentDataTag()));
        QVERIFY(Ui::inSight(modal->findChild<QLabel *>(QStringLiteral("dialogCheck"))));
        QCOMPARE(aLaVista(botones), QStringList());
        QVERIFY(modal->isVisible());
        modal->reject();
    }

    // An order without id prints the "QR no disponible" box instead of a code.
    void orderWithoutIdPrintsTheMissingCodeBox() {
        signedInCompany({});
        QWidget host;
        host.show();
        Orden orden = ordenDePrueba();
        // The id is the content of the code, so without it there is nothing to encode. The print
        // must still go through, with a notice on the label and no error.
        orden.id.clear();
        OrdenPrintModal *modal = open(&host, orden);
        QVERIFY(modal);
        QVERIFY(Ui::click(modal, QStringLiteral("Imprimir")));
        QTRY_COMPARE(printer->requests.size(), 1);
        QVERIFY(PdfTools::text(printer->requests.first().pdf).contains(QStringLiteral("QR no disponible")));
    }

    // The orders table's row actions open the real dialogs with the row's order.
    void rowActionsOfTheOrdersTableOpenTheDialogs() {
        const auto company = signedInCompany({});
        // The order is inserted straight into the table with the fewest columns the test needs.
        // The company is new, so this is the one row that its orders table can show.
        QVERIFY(backend.exec(QStringLiteral("insert into ordenes (tenant_id, destinatario_nombre, estado) "
                                            "values (?::uuid, 'Luisa Martínez', 'POR ENVIAR')"),
                             {company.id}));
        AppHarness app;
        auto *mesa = new OrdenesTableScreen;
        app.start(mesa);
        // The rows are loaded from the backend after the screen starts; the order and its cell
        // can't be read before the row is there.
        QTRY_COMPARE_WITH_TIMEOUT(mesa->modelo()->rowCount(), 1, kEsperaLarga);
        const Orden orden = mesa->modelo()->filtrada(0);
        // The buttons in a row depend on its order, so a button's place is looked up in this list
        // and not assumed.
        const QList<OrdenesTabla::AccionFila> acciones = OrdenesTabla::accionesDe(orden);
        const QRect celda = mesa->tabla()->visualRect(mesa->modelo()->index(0, OrdenesTableModel::ColAcciones));
        // The delegate works out the button's rectangle within the cell, and the click goes to its
        // centre. visualRect gives viewport coordinates, so the click must be sent to the viewport
        // and not to the table.
        const auto pulsar = [&](OrdenesTabla::AccionFila accion) {
            const int posicion = int(acciones.indexOf(accion));
            QVERIFY(posicion >= 0);
            QTest::mouseClick(mesa->tabla()->viewport(), Qt::LeftButton, {},
                              OrdenesTableDelegate::botonRect(celda, posicion).center());
        };
        // Dialogs are top-level windows even when they have a parent, so they are found there by
        // object name. Asking for visibility too keeps a dialog that is closed but not yet deleted
        // from counting as open.
        const auto abierto = [](const QString &nombre) -> QDialog * {
            for (QWidget *w : QApplication::topLevelWidgets())
                if (w->objectName() == nombre && w->isVisible())
                    return qobject_cast<QDialog *>(w);
            return nullptr;
        };

        pulsar(OrdenesTabla::AccionFila::Etiqueta);
        QTRY_VERIFY(abierto(QStringLiteral("OrdenPrintModal")));
        auto *etiqueta = qobject_cast<OrdenPrintModal *>(abierto(QStringLiteral("OrdenPrintModal")));
        QVERIFY(etiqueta);
        QTRY_VERIFY_WITH_TIMEOUT(!etiqueta->cargando(), 2 * kEsperaLarga);
        // The recipient is the one inserted above, which shows that the dialog received the order
        // of the clicked row.
        QVERIFY(Ui::showsText(etiqueta, QStringLiteral("Destinatario: Luisa Martínez")));
        etiqueta->reject();
        QTRY_VERIFY(!abierto(QStringLiteral("OrdenPrintModal")));

        pulsar(OrdenesTabla::AccionFila::Recibo);
        QTRY_VERIFY(abierto(QStringLiteral("ReciboPrintModal")));
        auto *recibo = qobject_cast<ReciboPrintModal *>(abierto(QStringLiteral("ReciboPrintModal")));
        QVERIFY(recibo);
        // The receipt dialog has a loading phase of its own, and it is closed after that has
        // ended, not in the middle of it.
        QTRY_VERIFY_WITH_TIMEOUT(!recibo->cargando(), 2 * kEsperaLarga);
        recibo->reject();
    }

    void closeIconClosesIt() {
        signedInCompany({});
        QWidget host;
        host.show();
        OrdenPrintModal *modal = open(&host);
        QVERIFY(modal);
        // The button is found by its object name, so renaming it in the dialog breaks this test at
        // the next check.
        auto *close = modal->findChild<QToolButton *>(QStringLiteral("cerrar"));
        QVERIFY(close);
        close->click();
        QTRY_VERIFY(!modal->isVisible());
    }
};

QUENZAR_TEST_MAIN(TestOrdenPrintModal)
#include "tst_orden_print_modal.moc"
