// quenzar-test: backend
// quenzar-test: timeout 500
#include "models/usuario.h"
#include "platform/app_form.h"
#include "platform/settings.h"
#include "platform/supabase/realtime_channel.h"
#include "platform/supabase/realtime_types.h"
#include "platform/supabase/supabase_client.h"
#include "platform/ui/snack_bar.h"
#include "screens/pagos/pagos_repartidores_screen.h"
#include "support/app_harness.h"
#include "support/courier_data.h"
#include "support/fake_clock.h"
#include "support/fake_platform.h"
#include "support/local_http_server.h"
#include "support/orden_form_driver.h"
#include "support/pagos_rig.h"
#include "support/pictures.h"
#include "support/proxy_backend.h"
#include "support/settle.h"
#include "support/test_app.h"
#include "support/test_backend.h"
#include "support/ui_helpers.h"
#include "support/wait_bounds.h"
#include "widgets/lista_tarjetas.h"
#include "widgets/pagos/dialogos_pago.h"
#include "widgets/pagos/tarjetas_pago.h"

#include <QApplication>
#include <QDir>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QSignalSpy>

#include <ctime>

using namespace CourierData;
using namespace OrdenFormDriver;
using namespace PagosRig;
using namespace std::chrono_literals;

namespace {

void guardarImagen(QWidget *widget, const QString &nombre) {
    Pictures::keep(widget, nombre);
}

QString uno(const QString &sql, const QVariantList &params = {}) {
    const auto rows = TestBackend::instance().query(sql, params);
    return rows.isEmpty() ? QString() : rows.first().first().toString();
}

// The dialog of this object name shown now (the payments dialogs are window-modal children of the page).
template <typename T = QDialog> T *dialogo(const QString &objectName) {
    for (QWidget *w : QApplication::topLevelWidgets()) {
        if (w->objectName() == objectName && w->isVisible())
            return qobject_cast<T *>(w);
    }
    return nullptr;
}

// Presses the button `boton` of a pending request's card where the list draws it; false when the card is not
// shown or has no such button.
bool pulsar(PagosRepartidoresScreen *page, const QString &id, const QString &boton) {
    const std::optional<int> fila = page->filaPendiente(id);
    if (!fila || !page->vistaPendientes()->isVisible())
        return false;
    VistaTarjetas *vista = page->vistaPendientes();
    const QRect rect = vista->rectBoton(*fila, boton);
    if (rect.isEmpty())
        return false;
    QTest::mouseClick(vista->viewport(), Qt::LeftButton, {}, rect.center());
    return true;
}

// The texts of each card a list shows, in order.
QStringList textos(VistaTarjetas *vista) {
    QStringList out;
    if (!vista->isVisible())
        return out;
    for (int i = 0; i < vista->model()->rowCount(); ++i)
        out << vista->model()->index(i, 0).data().toString();
    return out;
}

} // namespace

// The payments page against the local backend, driven as an administrator uses it: the lists and their totals
// per currency, accepting (also with an edited amount), cancelling, the payroll run, two pages or two
// administrators deciding at once, and the live channel.
class TestPagosRepartidoresScreen : public QObject {
    Q_OBJECT

    TestBackend &backend = TestBackend::instance();

    struct Empresa {
        TestBackend::Company company;
        TestBackend::User admin;
        TestBackend::User ana;
    };
    Empresa empresa() {
        Empresa e;
        e.company = backend.createCompany();
        e.admin = backend.createUser({.rol = Rol::Administrador, .tenantId = e.company.id, .nombre = "Laura Admin"});
        e.ana = createCourier(e.company, QStringLiteral("Ana Pérez"));
        return e;
    }

    struct Pagina {
        std::unique_ptr<AppHarness> app;
        PagosRepartidoresScreen *page = nullptr;
    };
    Pagina abrir(const Empresa &e, bool entrar = true) {
        if (entrar && !signInClient(e.admin.email, e.admin.password))
            qWarning("sign-in failed");
        Pagina p;
        p.app = std::make_unique<AppHarness>();
        p.app->window()->resize(1366, 900);
        p.page = new PagosRepartidoresScreen;
        QSignalSpy cargada(p.page, &PagosRepartidoresScreen::nominasCargadas);
        p.app->start(p.page);
        p.app->window()->show();
        ESPERAR_O_FALLAR([&] { return !cargada.isEmpty(); }, kEsperaLarga);
        QTest::qWait(0);
        return p;
    }

    // Presses a card's button and answers the dialog it opens.
    void decidir(PagosRepartidoresScreen *page, const QString &id, const QString &boton, const QString &dialogo,
                 const QString &respuesta) {
        QVERIFY(pulsar(page, id, boton));
        QTRY_VERIFY(::dialogo(dialogo));
        if (auto *aceptar = ::dialogo<DialogoAceptarPago>(dialogo))
            QTRY_VERIFY(aceptar->ordenesCargadas());
        QVERIFY(Ui::click(::dialogo(dialogo), respuesta));
    }

private Q_SLOTS:
    void initTestCase() {
        qputenv("TZ", "QZT5"); // instants are shown in local time: five hours behind UTC here
        tzset();
    }

    void init() { prepararEscritorio(); }

    void summaryLine_data() {
        QTest::addColumn<int>("n");
        QTest::addColumn<QString>("texto");
        QTest::newRow("none: plural") << 0 << "0 pagos aceptados pendientes";
        QTest::newRow("one: singular") << 1 << "1 pago aceptado pendiente";
        QTest::newRow("two") << 2 << "2 pagos aceptados pendientes";
    }
    void summaryLine() {
        QFETCH(int, n);
        QFETCH(QString, texto);
        QCOMPARE(PagosRepartidoresScreen::textoResumen(n), texto);
    }

    void reloadAfterChange_data() {
        QTest::addColumn<QString>("evento");
        QTest::addColumn<QString>("estado");
        QTest::addColumn<bool>("recarga");
        QTest::newRow("new pending request") << "INSERT"
                                             << "PENDIENTE" << true;
        QTest::newRow("new request in another state") << "INSERT"
                                                      << "ACEPTADO" << false;
        QTest::newRow("any update") << "UPDATE"
                                    << "ACEPTADO" << true;
    }
    void reloadAfterChange() {
        QFETCH(QString, evento);
        QFETCH(QString, estado);
        QFETCH(bool, recarga);
        PostgresChangePayload p;
        p.eventType = evento;
        p.newRecord = {{"estado", estado}};
        QCOMPARE(PagosRepartidoresScreen::recargaTras(p), recarga);
    }

    // The company's requests only, in their lists, with totals that keep CUP and USD apart; the three newest
    // payroll records.
    void listsAndTotals() {
        Empresa e = empresa();
        const Empresa otra = empresa();
        solicitud(e.company, e.ana,
                  {{"monto", "150"},
                   {"moneda", "USD"},
                   {"total_ordenes_entregadas", 2},
                   {"fecha_solicitud", "2025-03-05T14:07:00Z"}});
        solicitud(e.company, e.ana, {{"monto", "40"}, {"repartidor_nombre", QVariant()}});
        solicitud(e.company, e.ana,
                  {{"estado", "ACEPTADO"},
                   {"monto", "100"},
                   {"aceptado_por_nombre", "Laura"},
                   {"fecha_aceptacion", "2025-03-04T16:05:00"}});
        solicitud(e.company, e.ana, {{"estado", "ACEPTADO"}, {"monto", "10"}, {"moneda", "USD"}});
        solicitud(e.company, e.ana, {{"estado", "ACEPTADO"}, {"dinero_enviado", true}, {"monto", "999"}});
        solicitud(otra.company, otra.ana);
        solicitud(otra.company, otra.ana, {{"estado", "ACEPTADO"}, {"monto", "777"}});
        for (int i = 1; i <= 6; ++i)
            QVERIFY(backend.exec("insert into nominas_pago (tenant_id, fecha_envio, total_pagado, moneda, "
                                 "total_repartidores, enviado_por_nombre) values (?::uuid, ?, ?, 'CUP', ?, 'Laura')",
                                 {e.company.id, QStringLiteral("2025-02-0%1T10:00:00").arg(i), i * 10, i}));
        Pagina p = abrir(e);
        PagosRepartidoresScreen *page = p.page;
        QCOMPARE(page->pendientes().size(), 2);
        QCOMPARE(page->aceptadas().size(), 2);
        QCOMPARE(page->totalPendiente().texto(), QStringLiteral("$100.00 CUP + $10.00 USD"));
        for (const char *texto : {"Pago a Repartidores", "Total Pendiente de Pago", "2 pagos aceptados pendientes",
                                  "Pagos aceptados pendientes de envío", "Solicitudes Pendientes",
                                  "Total: $100.00 CUP + $10.00 USD", "Historial de Pagos Enviados", "Nómina #"})
            QTRY_VERIFY2(Ui::showsText(page, QString::fromUtf8(texto)) ||
                             Ui::showsTextContaining(page, QString::fromUtf8(texto)),
                         texto);
        // The cards, newest first: the request without a name was made now.
        const QStringList pendientes = textos(page->vistaPendientes());
        QCOMPARE(pendientes.size(), 2);
        QVERIFY2(pendientes.at(0).startsWith(QStringLiteral("Sin nombre $40.00 CUP\nÓrdenes entregadas: 0 ")) &&
                     pendientes.at(0).endsWith(QStringLiteral("\nCancelar Editar Cantidad Aceptar Pago")),
                 qPrintable(pendientes.at(0)));
        QCOMPARE(pendientes.at(1), QStringLiteral("Ana Pérez $150.00 USD\nÓrdenes entregadas: 2 5/3/2025 09:07\n"
                                                  "Cancelar Editar Cantidad Aceptar Pago"));
        QCOMPARE(textos(page->vistaAceptadas()),
                 (QStringList{QStringLiteral("Ana Pérez $100.00 CUP\nAceptado: 4/3/2025 16:05\nPor: Laura"),
                              QStringLiteral("Ana Pérez $10.00 USD\nPor: Admin")}));
        for (const char *vacia : {"No hay solicitudes pendientes", "No hay pagos en el historial"})
            QVERIFY2(!Ui::showsText(page, QString::fromUtf8(vacia)), vacia);
        QTRY_VERIFY(Ui::showsText(page, QStringLiteral("$100.00 CUP\n$10.00 USD")));
        // As amounts: a payroll record's title carries hex digits of its random key, "777" among them now and then.
        QVERIFY(!Ui::showsTextContaining(page, QStringLiteral("$777.00")));
        QVERIFY(!Ui::showsTextContaining(page, QStringLiteral("$999.00")));
        QVERIFY(page->botonPagar()->isVisible());
        // The newest three payroll records, newest first.
        QStringList totales;
        for (QLabel *l : page->findChildren<QLabel *>(QStringLiteral("totalNomina")))
            totales << l->text();
        QCOMPARE(totales, (QStringList{"$60.00", "$50.00", "$40.00"}));
        QTRY_VERIFY(Ui::showsText(page, QStringLiteral("6 repartidores • Por: Laura")));
        guardarImagen(p.app->window(), QStringLiteral("pagos_repartidores"));
    }

    // A courier's photo is drawn on each of his cards, in both lists, once it has loaded; a courier without one
    // keeps his initial.
    void courierPhotos() {
        Empresa e = empresa();
        const auto luis = createCourier(e.company, QStringLiteral("Luis Gómez"));
        LocalHttpServer servidor;
        QVERIFY(servidor.listen());
        servidor.setResponse(QStringLiteral("/ana.png"), {200, Pictures::png(Qt::red, {40, 40})});
        QVERIFY(backend.exec("update usuarios set foto_perfil = ? where id = ?::uuid",
                             {servidor.url(QStringLiteral("/ana.png")).toString(), e.ana.usuarioId}));
        const QString deAna = solicitud(e.company, e.ana);
        const QString deLuis = solicitud(e.company, luis);
        solicitud(e.company, e.ana, {{"estado", "ACEPTADO"}});
        Pagina p = abrir(e);
        const auto avatar = [](VistaTarjetas *vista, std::optional<int> fila) {
            return fila ? vista->modelo()->tarjeta(*fila).avatar : AvatarTarjeta();
        };
        QTRY_VERIFY_WITH_TIMEOUT(!avatar(p.page->vistaPendientes(), p.page->filaPendiente(deAna)).foto.isNull(),
                                 kEsperaLarga);
        QTRY_VERIFY_WITH_TIMEOUT(!avatar(p.page->vistaAceptadas(), 0).foto.isNull(), kEsperaLarga);
        const AvatarTarjeta sinFoto = avatar(p.page->vistaPendientes(), p.page->filaPendiente(deLuis));
        QVERIFY(sinFoto.foto.isNull());
        QCOMPARE(sinFoto.letra, QStringLiteral("L"));
        QCOMPARE(sinFoto.tamano, 56);
    }

    // "Pagar" shows only while some currency's pending total is above 0.
    void payButton_data() {
        QTest::addColumn<QStringList>("aceptadas");
        QTest::addColumn<bool>("visible");
        QTest::addColumn<QString>("linea");
        QTest::newRow("none") << QStringList{} << false << "0 pagos aceptados pendientes";
        QTest::newRow("all zero") << QStringList{"0"} << false << "1 pago aceptado pendiente";
        QTest::newRow("one above zero") << QStringList{"0", "0.01"} << true << "2 pagos aceptados pendientes";
    }
    void payButton() {
        QFETCH(QStringList, aceptadas);
        QFETCH(bool, visible);
        QFETCH(QString, linea);
        Empresa e = empresa();
        for (const QString &m : aceptadas)
            solicitud(e.company, e.ana, {{"estado", "ACEPTADO"}, {"monto", m}});
        Pagina p = abrir(e);
        QCOMPARE(p.page->botonPagar()->isVisible(), visible);
        QTRY_VERIFY(Ui::showsText(p.page, linea));
        if (aceptadas.isEmpty()) {
            for (const char *texto : {"No hay solicitudes pendientes", "No hay pagos en el historial",
                                      "No hay nóminas de pago enviadas", "$0.00 CUP", "Total: $0.00 CUP"})
                QTRY_VERIFY2(Ui::showsText(p.page, QString::fromUtf8(texto)), texto);
        }
    }

    // "Aceptar Pago": the dialog shows what will be written and the listed orders; yes accepts, marks the
    // courier's orders and says how many were really marked; the request moves to the accepted list.
    void acceptFromThePage() {
        Empresa e = empresa();
        const auto propia = insertOrden(e.company.id, {{"repartidor_nombre", e.ana.nombre},
                                                       {"estado", "ENTREGADO"},
                                                       {"fecha_entrega", "2025-03-01T12:00:00"},
                                                       {"emisor_nombre", "María"},
                                                       {"destinatario_nombre", "José"}});
        const auto ajena = insertOrden(
            e.company.id,
            {{"repartidor_nombre", "Pepe"}, {"estado", "ENTREGADO"}, {"fecha_entrega", "2025-03-01T12:00:00"}});
        const QString id = solicitud(e.company, e.ana,
                                     {{"monto", "150"},
                                      {"kilometros_recorridos", 12.5},
                                      {"total_ordenes_entregadas", 2},
                                      {"ordenes_incluidas", QStringList{propia.id, ajena.id}}});
        Pagina p = abrir(e);
        // A press on the card away from its buttons decides nothing.
        VistaTarjetas *vista = p.page->vistaPendientes();
        const QRect card = vista->visualRect(vista->model()->index(*p.page->filaPendiente(id), 0));
        for (const QPoint punto : {card.topLeft() + QPoint(40, 40), card.center()}) {
            QTest::mouseClick(vista->viewport(), Qt::LeftButton, {}, punto);
            drainQueuedCalls();
            QVERIFY(!dialogo("dialogoAceptarPago") && !dialogo("dialogoEditarCantidad") &&
                    !dialogo("dialogoCancelarPago"));
        }
        QVERIFY(pulsar(p.page, id, TarjetasPago::kAceptar));
        QTRY_VERIFY(dialogo<DialogoAceptarPago>("dialogoAceptarPago"));
        DialogoAceptarPago *d = dialogo<DialogoAceptarPago>("dialogoAceptarPago");
        QTRY_VERIFY_WITH_TIMEOUT(d->ordenesCargadas(), kEsperaLarga);
        for (const char *texto : {"¿Confirmas que se realizó el pago en efectivo a Ana Pérez?", "Monto: $150.00 CUP",
                                  "Órdenes entregadas: 2", "Kilómetros recorridos: 12.50 km",
                                  "Órdenes incluidas en esta solicitud:", "María → José"})
            QTRY_VERIFY2(Ui::showsText(d, QString::fromUtf8(texto)), texto);
        QTRY_VERIFY(Ui::showsText(d, QStringLiteral("Orden #") + propia.numero));
        QTRY_VERIFY(Ui::showsText(d, QStringLiteral("Orden #") + ajena.numero));
        guardarImagen(d, QStringLiteral("pagos_dialogo_aceptar"));
        QSignalSpy fin(p.page, &PagosRepartidoresScreen::decisionTerminada);
        const qsizetype marca = Ui::snackMark();
        QVERIFY(Ui::click(d, QStringLiteral("Aceptar Pago")));
        QVERIFY(fin.wait(kEsperaLarga));
        const QString aceptado = QStringLiteral("Pago aceptado correctamente. 1 órdenes marcadas como pagadas");
        QTRY_COMPARE(Ui::newestSnackSince(marca), aceptado);
        QCOMPARE(Ui::snackSaid(marca, aceptado).kind, SnackKind::Success);
        QCOMPARE(uno("select estado from solicitudes_pago_repartidores where id = ?::uuid", {id}),
                 QStringLiteral("ACEPTADO"));
        QVERIFY(ordenColumn(propia.id, "pagada").toBool());
        QVERIFY(!ordenColumn(ajena.id, "pagada").toBool());
        QCOMPARE(uno("select count(*) from notificaciones_repartidores where pago_id = ?", {id}).toInt(), 1);
        // The lists follow after their reload.
        QTRY_VERIFY_WITH_TIMEOUT(!p.page->filaPendiente(id), kEsperaLarga);
        QTRY_COMPARE_WITH_TIMEOUT(p.page->aceptadas().size(), 1, kEsperaLarga);
        QTRY_VERIFY_WITH_TIMEOUT(Ui::showsText(p.page, QStringLiteral("Total: $150.00 CUP")), kEsperaLarga);
        QTRY_COMPARE_WITH_TIMEOUT(textos(p.page->vistaAceptadas()).size(), 1, kEsperaLarga);
        const QString aceptada = textos(p.page->vistaAceptadas()).constFirst();
        QVERIFY2(aceptada.startsWith(QStringLiteral("Ana Pérez $150.00 CUP\nAceptado: ")) &&
                     aceptada.endsWith(QStringLiteral("\nPor: Laura Admin")),
                 qPrintable(aceptada));
    }

    // "Editar Cantidad": the field refuses what is not an amount of at most two decimals; a valid one leads into the
    // acceptance with the new amount and currency, written only on its yes.
    void editedAcceptance() {
        Empresa e = empresa();
        const QString id = solicitud(e.company, e.ana, {{"monto", "150"}});
        Pagina p = abrir(e);
        QVERIFY(pulsar(p.page, id, TarjetasPago::kEditar));
        QTRY_VERIFY(dialogo<DialogoEditarCantidad>("dialogoEditarCantidad"));
        auto *d = dialogo<DialogoEditarCantidad>("dialogoEditarCantidad");
        QVERIFY(Ui::showsText(d, QStringLiteral("Cantidad original solicitada: $150.00 CUP")));
        QCOMPARE(d->campo()->text(), QStringLiteral("150.00"));
        QVERIFY(d->findChild<QRadioButton *>("monedaCUP")->isChecked());
        for (const QString &malo :
             {QStringLiteral("150,50"), QStringLiteral("150.555"), QStringLiteral("0"), QStringLiteral("-3")}) {
            escribir(d->campo(), malo);
            QVERIFY(Ui::click(d, QStringLiteral("Guardar y Aceptar")));
            QCOMPARE(Ui::dialogCheck(d), QStringLiteral("Por favor ingresa un monto válido"));
            QVERIFY2(d->isVisible(), qPrintable(malo));
        }
        escribir(d->campo(), QStringLiteral(" 200.5 "));
        tocar(d->findChild<QRadioButton *>("monedaUSD"));
        QVERIFY(Ui::click(d, QStringLiteral("Guardar y Aceptar")));
        QTRY_VERIFY(dialogo<DialogoAceptarPago>("dialogoAceptarPago"));
        auto *aceptar = dialogo<DialogoAceptarPago>("dialogoAceptarPago");
        QVERIFY(Ui::showsText(aceptar, QStringLiteral("Monto: $200.50 USD")));
        QSignalSpy fin(p.page, &PagosRepartidoresScreen::decisionTerminada);
        QVERIFY(Ui::click(aceptar, QStringLiteral("Aceptar Pago")));
        QVERIFY(fin.wait(kEsperaLarga));
        QCOMPARE(uno("select monto::text || ' ' || moneda from solicitudes_pago_repartidores where id = ?::uuid", {id}),
                 QStringLiteral("200.50 USD"));
        QCOMPARE(uno("select mensaje from notificaciones_repartidores where pago_id = ?", {id}),
                 QStringLiteral("Tu solicitud de pago de $200.50 ha sido aceptada"));
    }

    // Answering no, leaving a dialog, or editing and then saying no in the acceptance writes nothing.
    void answeringNoWritesNothing_data() {
        QTest::addColumn<QString>("boton");
        QTest::addColumn<QString>("dialogo");
        QTest::addColumn<QString>("respuesta");
        QTest::newRow("acceptance: Cancelar") << "botonAceptar"
                                              << "dialogoAceptarPago"
                                              << "Cancelar";
        QTest::newRow("acceptance: Escape") << "botonAceptar"
                                            << "dialogoAceptarPago"
                                            << "";
        QTest::newRow("edit: Cancelar") << "botonEditar"
                                        << "dialogoEditarCantidad"
                                        << "Cancelar";
        QTest::newRow("edit, then no") << "botonEditar"
                                       << "dialogoEditarCantidad"
                                       << "editar y no";
        QTest::newRow("cancellation: No, mantener") << "botonCancelar"
                                                    << "dialogoCancelarPago"
                                                    << "No, mantener";
    }
    void answeringNoWritesNothing() {
        QFETCH(QString, boton);
        QFETCH(QString, dialogo);
        QFETCH(QString, respuesta);
        Empresa e = empresa();
        const QString id = solicitud(e.company, e.ana);
        const QString antes =
            uno("select to_jsonb(s)::text from solicitudes_pago_repartidores s where id = ?::uuid", {id});
        Pagina p = abrir(e);
        QVERIFY(pulsar(p.page, id, boton));
        QTRY_VERIFY(::dialogo(dialogo));
        QDialog *d = ::dialogo(dialogo);
        if (respuesta.isEmpty()) {
            QTest::keyClick(d, Qt::Key_Escape);
        } else if (respuesta == "editar y no") {
            auto *editar = qobject_cast<DialogoEditarCantidad *>(d);
            escribir(editar->campo(), QStringLiteral("999"));
            QVERIFY(Ui::click(d, QStringLiteral("Guardar y Aceptar")));
            QTRY_VERIFY(::dialogo("dialogoAceptarPago"));
            QVERIFY(Ui::click(::dialogo("dialogoAceptarPago"), QStringLiteral("Cancelar")));
        } else {
            QVERIFY(Ui::click(d, respuesta));
        }
        QTRY_VERIFY(!::dialogo(dialogo) && !::dialogo("dialogoAceptarPago"));
        QVERIFY(waitUntilClientIdle()); // whatever the answer set going has finished
        QCOMPARE(uno("select to_jsonb(s)::text from solicitudes_pago_repartidores s where id = ?::uuid", {id}), antes);
        QCOMPARE(uno("select count(*) from notificaciones_repartidores where pago_id = ?", {id}).toInt(), 0);
        QVERIFY(p.page->filaPendiente(id));
    }

    void cancelFromThePage() {
        Empresa e = empresa();
        const QString id = solicitud(e.company, e.ana, {{"monto", "25"}, {"moneda", "USD"}});
        Pagina p = abrir(e);
        QVERIFY(pulsar(p.page, id, TarjetasPago::kCancelar));
        QTRY_VERIFY(dialogo("dialogoCancelarPago"));
        QDialog *d = dialogo("dialogoCancelarPago");
        for (const char *texto :
             {"Cancelar Pago", "¿Confirmas que deseas cancelar esta solicitud de pago de Ana Pérez?",
              "Esta acción no se puede deshacer. El repartidor verá la solicitud como cancelada."})
            QVERIFY2(Ui::showsText(d, QString::fromUtf8(texto)), texto);
        QSignalSpy fin(p.page, &PagosRepartidoresScreen::decisionTerminada);
        const qsizetype marca = Ui::snackMark();
        QVERIFY(Ui::click(d, QStringLiteral("Sí, cancelar")));
        QVERIFY(fin.wait(kEsperaLarga));
        QTRY_COMPARE(Ui::newestSnackSince(marca), QStringLiteral("Solicitud de pago cancelada"));
        QCOMPARE(uno("select estado from solicitudes_pago_repartidores where id = ?::uuid", {id}),
                 QStringLiteral("CANCELADA"));
        QCOMPARE(uno("select mensaje || ' ' || tenant_id from notificaciones_repartidores where pago_id = ?", {id}),
                 QStringLiteral("Tu solicitud de pago de $25.00 ha sido cancelada ") + e.company.id);
        QTRY_VERIFY_WITH_TIMEOUT(!p.page->filaPendiente(id), kEsperaLarga);
        QTRY_VERIFY_WITH_TIMEOUT(Ui::showsText(p.page, QStringLiteral("No hay solicitudes pendientes")), kEsperaLarga);
    }

    // Two pages of the program accept the same request at the same moment: one acceptance, one clear refusal,
    // one notice.
    void twoPagesAcceptAtOnce() {
        Empresa e = empresa();
        const QString id = solicitud(e.company, e.ana, {{"monto", "80"}});
        Pagina una = abrir(e);
        Pagina otra = abrir(e, false);
        Bloqueo bloqueo(
            QStringLiteral("select 1 from solicitudes_pago_repartidores where id = '%1' for update").arg(id));
        QVERIFY(bloqueo.ok());
        QSignalSpy finUna(una.page, &PagosRepartidoresScreen::decisionTerminada);
        QSignalSpy finOtra(otra.page, &PagosRepartidoresScreen::decisionTerminada);
        const qsizetype marca = Ui::snackMark();
        for (Pagina *p : {&una, &otra}) {
            QVERIFY(pulsar(p->page, id, TarjetasPago::kAceptar));
            QTRY_VERIFY(dialogo("dialogoAceptarPago"));
            QVERIFY(Ui::click(dialogo("dialogoAceptarPago"), QStringLiteral("Aceptar Pago")));
            QTRY_VERIFY(!dialogo("dialogoAceptarPago"));
        }
        QTRY_COMPARE_WITH_TIMEOUT(bloqueo.esperando(), 2, kEsperaLarga);
        bloqueo.soltar();
        QTRY_VERIFY_WITH_TIMEOUT(!finUna.isEmpty() && !finOtra.isEmpty(), kEsperaLarga);
        // What each page's window said since the presses (a bar may be gone once both ends were seen).
        QTRY_VERIFY_WITH_TIMEOUT(!Ui::newestSnackSince(marca, una.page).isEmpty() &&
                                     !Ui::newestSnackSince(marca, otra.page).isEmpty(),
                                 kEsperaLarga);
        const QStringList textos{Ui::newestSnackSince(marca, una.page), Ui::newestSnackSince(marca, otra.page)};
        QVERIFY2(textos.contains(QStringLiteral("Pago aceptado correctamente. 0 órdenes marcadas como pagadas")),
                 qPrintable(textos.join(" | ")));
        QVERIFY2(
            textos.contains(QStringLiteral("Error al aceptar pago: Esta solicitud ya fue aceptada por Laura Admin")),
            qPrintable(textos.join(" | ")));
        QCOMPARE(uno("select count(*) from notificaciones_repartidores where pago_id = ?", {id}).toInt(), 1);
        // Both pages come to show what the backend holds (the refused one after its reload).
        QTRY_VERIFY_WITH_TIMEOUT(!una.page->filaPendiente(id), kEsperaLarga);
        QTRY_VERIFY_WITH_TIMEOUT(!otra.page->filaPendiente(id), kEsperaLarga);
    }

    // "Pagar": the confirmation names each currency's total; while the run waits the button is disabled; another
    // administrator's run at the same moment makes no second payroll; the page resets.
    void payrollFromThePage() {
        Empresa e = empresa();
        const auto otroAdmin = backend.createUser(e.company, Rol::Administrador);
        // The newest acceptance first, so the totals name CUP first.
        const QJsonArray aceptadas{
            solicitud(e.company, e.ana,
                      {{"estado", "ACEPTADO"}, {"monto", "100"}, {"fecha_aceptacion", "2026-03-02T10:00:00"}}),
            solicitud(e.company, e.ana,
                      {{"estado", "ACEPTADO"},
                       {"monto", "10.50"},
                       {"moneda", "USD"},
                       {"fecha_aceptacion", "2026-03-01T10:00:00"}})};
        Pagina p = abrir(e);
        std::unique_ptr<SupabaseClient> otro = clienteAparte(otroAdmin);
        QVERIFY(otro);
        tocar(p.page->botonPagar());
        QTRY_VERIFY(dialogo("dialogoConfirmarPago"));
        QDialog *d = dialogo("dialogoConfirmarPago");
        QVERIFY(
            Ui::showsText(d, QStringLiteral("¿Confirmas que ya enviaste el dinero total a todos los repartidores?")));
        QVERIFY(Ui::showsText(d, QStringLiteral("Total a pagar: $100.00 CUP + $10.50 USD")));
        guardarImagen(d, QStringLiteral("pagos_dialogo_nomina"));

        Bloqueo bloqueo(QStringLiteral("select 1 from solicitudes_pago_repartidores where tenant_id = '%1' "
                                       "and estado = 'ACEPTADO' for update")
                            .arg(e.company.id));
        QVERIFY(bloqueo.ok());
        QSignalSpy fin(p.page, &PagosRepartidoresScreen::nominaTerminada);
        const qsizetype marca = Ui::snackMark();
        QVERIFY(Ui::click(d, QStringLiteral("Confirmar Pago")));
        EnCurso ajena(
            otro->rpc("ejecutar_nomina_pago", {{"p_solicitudes", aceptadas}, {"p_fecha", "2025-03-05T10:31:00"}}));
        QTRY_COMPARE_WITH_TIMEOUT(bloqueo.esperando(), 2, kEsperaLarga);
        QVERIFY(p.page->pagando());
        QVERIFY(!p.page->botonPagar()->isEnabled());
        bloqueo.soltar();
        QVERIFY(fin.wait(kEsperaLarga));
        QTRY_VERIFY_WITH_TIMEOUT(ajena.termino(), kEsperaLarga);
        QVERIFY2(ajena.ok(), qPrintable(ajena.error()));
        QTRY_VERIFY_WITH_TIMEOUT(!Ui::newestSnackSince(marca).isEmpty(), kEsperaLarga);
        const QString texto = Ui::newestSnackSince(marca);
        QVERIFY2(texto == QStringLiteral("Nómina de pago creada y pagos marcados como enviados. El contador se ha "
                                         "reseteado.") ||
                     texto == QStringLiteral("No hay pagos pendientes de envío"),
                 qPrintable(texto));
        QCOMPARE(uno("select count(*) from nominas_pago where tenant_id = ?::uuid", {e.company.id}).toInt(), 2);
        QCOMPARE(uno("select count(distinct fecha_envio) from nominas_pago where tenant_id = ?::uuid", {e.company.id})
                     .toInt(),
                 1);
        QTRY_VERIFY_WITH_TIMEOUT(!p.page->botonPagar()->isVisible(), kEsperaLarga);
        QTRY_VERIFY_WITH_TIMEOUT(p.page->findChildren<TarjetaNominaReciente *>().size() == 2, kEsperaLarga);
        QTRY_VERIFY(Ui::showsText(p.page, QStringLiteral("0 pagos aceptados pendientes")));
    }

    // A payroll run the backend refuses: its error in red, nothing written, the page not reloaded and "Pagar"
    // usable again for the same requests.
    void payrollRefused() {
        Empresa e = empresa();
        const QString aceptada = solicitud(e.company, e.ana, {{"estado", "ACEPTADO"}, {"monto", "40"}});
        ProxyBackend proxy(backend.url());
        proxy.interceptar = [](const RecordedRequest &r) -> std::optional<CannedResponse> {
            if (r.path() != "/rest/v1/rpc/ejecutar_nomina_pago")
                return std::nullopt;
            return CannedResponse{400,
                                  "{\"code\":\"22023\",\"message\":\"nómina rechazada por la prueba\","
                                  "\"details\":null,\"hint\":null}",
                                  {{"Content-Type", "application/json"}}};
        };
        SupabaseClient::initialize(proxy.url(), settings().anonKey);
        Pagina p = abrir(e);
        QTRY_VERIFY_WITH_TIMEOUT(p.page->botonPagar()->isVisible(), kEsperaLarga);
        QSignalSpy cargas(p.page, &PagosRepartidoresScreen::solicitudesCargadas);
        QSignalSpy fin(p.page, &PagosRepartidoresScreen::nominaTerminada);
        tocar(p.page->botonPagar());
        QTRY_VERIFY(dialogo("dialogoConfirmarPago"));
        const qsizetype marca = Ui::snackMark();
        QVERIFY(Ui::click(dialogo("dialogoConfirmarPago"), QStringLiteral("Confirmar Pago")));
        QVERIFY(fin.wait(kEsperaLarga));
        const QString rechazo =
            QStringLiteral("Error al procesar pagos: Algún dato no es válido. Revísalo e inténtalo de nuevo.");
        QTRY_COMPARE(Ui::newestSnackSince(marca), rechazo);
        QCOMPARE(Ui::snackSaid(marca, rechazo).kind, SnackKind::Error);
        QVERIFY(waitUntilClientIdle());
        QCOMPARE(cargas.size(), 0);
        QCOMPARE(uno("select count(*) from nominas_pago where tenant_id = ?::uuid", {e.company.id}).toInt(), 0);
        QCOMPARE(uno("select dinero_enviado::text from solicitudes_pago_repartidores where id = ?::uuid", {aceptada}),
                 QStringLiteral("false"));
        QVERIFY(p.page->botonPagar()->isVisible() && p.page->botonPagar()->isEnabled());
        QCOMPARE(p.page->aceptadas().size(), 1);
    }

    // "Pagar" while an acceptance from the page is still on its way: whichever way the two meet at the backend,
    // every accepted request ends in exactly one payroll record, and none is marked sent without one.
    void payrollWhileAnAcceptanceIsInFlight() {
        Empresa e = empresa();
        const QString aceptada = solicitud(e.company, e.ana, {{"estado", "ACEPTADO"}, {"monto", "100"}});
        const auto orden = insertOrden(
            e.company.id,
            {{"repartidor_nombre", e.ana.nombre}, {"estado", "ENTREGADO"}, {"fecha_entrega", "2025-03-01T12:00:00"}});
        const QString pendiente =
            solicitud(e.company, e.ana, {{"monto", "50"}, {"ordenes_incluidas", QStringList{orden.id}}});
        Pagina p = abrir(e);
        QTRY_VERIFY_WITH_TIMEOUT(p.page->filaPendiente(pendiente) && p.page->botonPagar()->isVisible(), kEsperaLarga);
        // The acceptance waits on its order, after deciding the request, until the test lets it go.
        Bloqueo bloqueo(QStringLiteral("select 1 from ordenes where id = '%1' for update").arg(orden.id));
        QVERIFY(bloqueo.ok());
        QSignalSpy decidida(p.page, &PagosRepartidoresScreen::decisionTerminada);
        decidir(p.page, pendiente, QStringLiteral("botonAceptar"), QStringLiteral("dialogoAceptarPago"),
                QStringLiteral("Aceptar Pago"));
        QTRY_COMPARE_WITH_TIMEOUT(bloqueo.esperando(), 1, kEsperaLarga);
        QSignalSpy nomina(p.page, &PagosRepartidoresScreen::nominaTerminada);
        tocar(p.page->botonPagar());
        QTRY_VERIFY(dialogo("dialogoConfirmarPago"));
        QVERIFY(Ui::click(dialogo("dialogoConfirmarPago"), QStringLiteral("Confirmar Pago")));
        // The run either ends on its own or waits behind the acceptance.
        QTRY_VERIFY_WITH_TIMEOUT(!nomina.isEmpty() || bloqueo.esperando() == 2, kEsperaLarga);
        bloqueo.soltar();
        QVERIFY(!nomina.isEmpty() || nomina.wait(kEsperaLarga));
        QVERIFY(!decidida.isEmpty() || decidida.wait(kEsperaLarga));
        QVERIFY(waitUntilClientIdle());
        QCOMPARE(uno("select estado from solicitudes_pago_repartidores where id = ?::uuid", {pendiente}),
                 QStringLiteral("ACEPTADO"));
        // A later run takes whatever the first one left: a run refused because what was pending changed asks
        // again by itself; one that paid what it was shown leaves "Pagar" for the rest.
        if (dialogo("dialogoConfirmarPago") || p.page->botonPagar()->isVisible()) {
            QSignalSpy otra(p.page, &PagosRepartidoresScreen::nominaTerminada);
            if (!dialogo("dialogoConfirmarPago"))
                tocar(p.page->botonPagar());
            QTRY_VERIFY(dialogo("dialogoConfirmarPago"));
            QVERIFY(Ui::click(dialogo("dialogoConfirmarPago"), QStringLiteral("Confirmar Pago")));
            QVERIFY(otra.wait(kEsperaLarga));
        }
        for (const QString &id : {aceptada, pendiente})
            QCOMPARE(uno("select dinero_enviado::text from solicitudes_pago_repartidores where id = ?::uuid", {id}),
                     QStringLiteral("true"));
        QCOMPARE(uno("select sum(total_pagado)::numeric(10, 2)::text from nominas_pago where tenant_id = ?::uuid",
                     {e.company.id}),
                 QStringLiteral("150.00"));
        QTRY_VERIFY_WITH_TIMEOUT(!p.page->botonPagar()->isVisible(), kEsperaLarga);
    }

    // A request accepted by another administrator while the confirmation is open: the run pays only what was
    // confirmed, so it is refused and writes nothing; the page reloads and asks again with the new total, and
    // confirming that pays both. The page may take in the acceptance before the answer or only after it (its live
    // channel reloads the lists meanwhile): the answer pays what the dialog showed either way.
    void payrollAsksAgainWhenWhatIsPendingChanged_data() {
        QTest::addColumn<bool>("recargada");
        QTest::newRow("answered at once") << false;
        QTest::newRow("answered after the page reloaded") << true;
    }
    void payrollAsksAgainWhenWhatIsPendingChanged() {
        QFETCH(bool, recargada);
        Empresa e = empresa();
        const auto otroAdmin = backend.createUser(e.company, Rol::Administrador);
        const QString a = solicitud(e.company, e.ana, {{"estado", "ACEPTADO"}, {"monto", "100"}});
        const QString b = solicitud(e.company, e.ana, {{"monto", "40"}});
        Pagina p = abrir(e);
        std::unique_ptr<SupabaseClient> otro = clienteAparte(otroAdmin);
        QVERIFY(otro);
        if (recargada)
            QVERIFY(waitChannelJoined(QStringLiteral("notificaciones_pagos_pantalla_") + e.company.id));
        tocar(p.page->botonPagar());
        QTRY_VERIFY(dialogo("dialogoConfirmarPago"));
        QTRY_VERIFY_WITH_TIMEOUT(
            Ui::showsText(dialogo("dialogoConfirmarPago"), QStringLiteral("Total a pagar: $100.00 CUP")), kEsperaLarga);
        EnCurso aceptacion(
            otro->rpc("aceptar_solicitud_pago", {{"p_solicitud_id", b}, {"p_fecha", "2026-03-03T10:00:00"}}));
        QTRY_VERIFY_WITH_TIMEOUT(aceptacion.termino(), kEsperaLarga);
        QVERIFY2(aceptacion.ok(), qPrintable(aceptacion.error()));
        if (recargada)
            QTRY_COMPARE_WITH_TIMEOUT(p.page->aceptadas().size(), 2, kEsperaLarga);
        QVERIFY(dialogo("dialogoConfirmarPago"));

        const qsizetype marca = Ui::snackMark();
        QVERIFY(Ui::click(dialogo("dialogoConfirmarPago"), QStringLiteral("Confirmar Pago")));
        QTRY_VERIFY_WITH_TIMEOUT(
            dialogo("dialogoConfirmarPago") &&
                Ui::showsText(dialogo("dialogoConfirmarPago"), QStringLiteral("Total a pagar: $140.00 CUP")),
            kEsperaLarga);
        QTRY_COMPARE(Ui::newestSnackSince(marca),
                     QStringLiteral("Error al procesar pagos: Los pagos pendientes cambiaron desde la "
                                    "confirmación: revisa el nuevo total y confirma otra vez"));
        QCOMPARE(uno("select count(*) from nominas_pago where tenant_id = ?::uuid", {e.company.id}).toInt(), 0);
        QCOMPARE(uno("select count(*) from solicitudes_pago_repartidores where tenant_id = ?::uuid and dinero_enviado",
                     {e.company.id})
                     .toInt(),
                 0);
        QSignalSpy fin(p.page, &PagosRepartidoresScreen::nominaTerminada);
        QVERIFY(Ui::click(dialogo("dialogoConfirmarPago"), QStringLiteral("Confirmar Pago")));
        QVERIFY(fin.wait(kEsperaLarga));
        QCOMPARE(uno("select total_pagado::text from nominas_pago where tenant_id = ?::uuid", {e.company.id}),
                 QStringLiteral("140.00"));
        QCOMPARE(uno("select count(*) from solicitudes_pago_repartidores where id in (?::uuid, ?::uuid) and "
                     "dinero_enviado",
                     {a, b})
                     .toInt(),
                 2);
    }

    // A refused run's reload meets a live change's, in the order that lost the lists: the page's own load starts,
    // a live change starts a newer one, and the page's own ends first, without its lists. Asked again then, the
    // question showed the refused total; it waits for a load that ends with the lists. The order is the test's: the
    // proxy holds the lists' reads and lets them go load by load, while the page's live channel passes.
    void payrollAsksAgainWithTheListsOfALoadThatEnded() {
        Empresa e = empresa();
        const auto otroAdmin = backend.createUser(e.company, Rol::Administrador);
        solicitud(e.company, e.ana, {{"estado", "ACEPTADO"}, {"monto", "100"}});
        const QString b = solicitud(e.company, e.ana, {{"monto", "40"}});
        ProxyBackend proxy(backend.url());
        proxy.pasarTiempoReal = true;
        SupabaseClient::initialize(proxy.url(), settings().anonKey);
        Pagina p = abrir(e);
        QVERIFY(waitChannelJoined(QStringLiteral("notificaciones_pagos_pantalla_") + e.company.id));
        std::unique_ptr<SupabaseClient> otro = clienteAparte(otroAdmin);
        QVERIFY(otro);
        // From here every load's two reads of the lists wait for the test. Only the page's lists (read in order):
        // the shell counts the same table for its badge, whenever a change reaches it, and a count held among the
        // lists left one of the page's own reads held for good.
        proxy.retener = [](const RecordedRequest &r) {
            return r.method == "GET" && r.path() == "/rest/v1/solicitudes_pago_repartidores" &&
                   !r.rawParams("order").isEmpty();
        };
        tocar(p.page->botonPagar());
        QTRY_VERIFY(dialogo("dialogoConfirmarPago"));
        QTRY_VERIFY_WITH_TIMEOUT(
            Ui::showsText(dialogo("dialogoConfirmarPago"), QStringLiteral("Total a pagar: $100.00 CUP")), kEsperaLarga);
        // Another administrator accepts a request meanwhile: the run will be refused. The live load it brings waits.
        EnCurso aceptacion(
            otro->rpc("aceptar_solicitud_pago", {{"p_solicitud_id", b}, {"p_fecha", "2026-03-03T10:00:00"}}));
        QTRY_VERIFY_WITH_TIMEOUT(aceptacion.termino(), kEsperaLarga);
        QVERIFY2(aceptacion.ok(), qPrintable(aceptacion.error()));
        QTRY_COMPARE_WITH_TIMEOUT(proxy.retenidas(), 2, kEsperaLarga);
        // Confirmed: refused, and the page's own load starts.
        QVERIFY(Ui::click(dialogo("dialogoConfirmarPago"), QStringLiteral("Confirmar Pago")));
        QTRY_COMPARE_WITH_TIMEOUT(proxy.retenidas(), 4, kEsperaLarga);
        // A live change while it runs (a new pending request) starts a newer load.
        solicitud(e.company, e.ana, {{"monto", "7"}});
        QTRY_COMPARE_WITH_TIMEOUT(proxy.retenidas(), 6, kEsperaLarga);
        // The first live load and the page's own end, both without their lists: a newer load began.
        proxy.soltarPrimeras(4);
        // Then either the question comes again or the page loads once more (two more reads).
        QTRY_VERIFY_WITH_TIMEOUT(dialogo("dialogoConfirmarPago") || proxy.retenidas() == 4, kEsperaLarga);
        proxy.dejarPasar();
        QTRY_VERIFY_WITH_TIMEOUT(dialogo("dialogoConfirmarPago"), kEsperaLarga);
        const QStringList dice = Ui::visibleTexts(dialogo("dialogoConfirmarPago"));
        QVERIFY2(dice.contains(QStringLiteral("Total a pagar: $140.00 CUP")),
                 qPrintable(QStringLiteral("the question asked again shows: ") + dice.join(QStringLiteral(" | "))));
        QSignalSpy fin(p.page, &PagosRepartidoresScreen::nominaTerminada);
        QVERIFY(Ui::click(dialogo("dialogoConfirmarPago"), QStringLiteral("Confirmar Pago")));
        QVERIFY(fin.wait(kEsperaLarga));
        QCOMPARE(uno("select total_pagado::text from nominas_pago where tenant_id = ?::uuid", {e.company.id}),
                 QStringLiteral("140.00"));
    }

    // The live channel: a new pending request and any update reload the page; a request inserted in another state
    // does not. A channel whose join fails is opened again.
    void liveReload() {
        Empresa e = empresa();
        LogWatch log;
        const QString nombre = QStringLiteral("notificaciones_pagos_pantalla_") + e.company.id;
        const auto canales = [&] {
            QList<RealtimeChannel *> lista;
            for (RealtimeChannel *c : supabase().channels())
                if (c->name() == nombre)
                    lista << c;
            return lista;
        };
        // The page's own timers run on this clock; the channel's rejoins on the wall clock.
        FakeClock clock(QDateTime::currentDateTime());
        backend.setChannelJoin(nombre, "error");
        Pagina p = abrir(e);
        // The page subscribes half a second after its first load; the join fails.
        QVERIFY(QTest::qWaitFor(
            [&] {
                clock.advance(100ms);
                return !log.lines().filter(QStringLiteral("Canal de solicitudes de pago")).isEmpty();
            },
            kEsperaLarga));
        backend.setChannelJoin(nombre, "");
        QVERIFY(waitChannelJoined(nombre)); // the channel rejoined by itself
        QVERIFY(log.waitFor(QStringLiteral("Suscrito a las solicitudes de pago"), kEsperaLarga));
        // The page's own attempt two seconds after the failure finds that channel delivering and leaves it alone:
        // a replacement would lose whatever happens while it joins.
        const QList<RealtimeChannel *> antes = canales();
        QCOMPARE(antes.size(), 1);
        clock.advance(2s);
        drainQueuedCalls();
        QCOMPARE(canales(), antes);
        QCOMPARE(antes.first()->state(), RealtimeChannel::State::Joined);
        const QString primera = solicitud(e.company, e.ana);
        QTRY_COMPARE_WITH_TIMEOUT(p.page->pendientes().size(), 1, kEsperaLarga);

        QSignalSpy cargas(p.page, &PagosRepartidoresScreen::solicitudesCargadas);
        solicitud(e.company, e.ana, {{"estado", "ACEPTADO"}, {"monto", "5"}});
        const QString segunda = solicitud(e.company, e.ana);
        QTRY_COMPARE_WITH_TIMEOUT(p.page->pendientes().size(), 2, kEsperaLarga);
        QVERIFY(waitUntilClientIdle());
        QCOMPARE(cargas.size(), 1); // the accepted insert, committed before the pending one, did not reload
        QCOMPARE(p.page->aceptadas().size(), 1);

        backend.exec("update solicitudes_pago_repartidores set estado = 'RECHAZADO' where id = ?::uuid", {segunda});
        QTRY_COMPARE_WITH_TIMEOUT(p.page->pendientes().size(), 1, kEsperaLarga);
        QVERIFY(p.page->filaPendiente(primera));
    }
};

QUENZAR_TEST_MAIN(TestPagosRepartidoresScreen)
#include "tst_pagos_repartidores_screen.moc"
