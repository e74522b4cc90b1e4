// quenzar-test: backend
// quenzar-test: timeout 900
// quenzar-test: cost 70
#include "models/usuario.h"
#include "platform/app_form.h"
#include "platform/supabase/supabase_client.h"
#include "platform/ui/document_view.h"
#include "screens/ordenes/editar_orden_screen.h"
#include "screens/ordenes/ordenes_table_screen.h"
#include "screens/ordenes/ver_orden_screen.h"
#include "screens/pagos/detalle_nomina_screen.h"
#include "screens/pagos/historial_transacciones_remesas_screen.h"
#include "screens/pagos/nominas_pago_screen.h"
#include "screens/pagos/pagos_repartidores_screen.h"
#include "screens/panel/page_registry.h"
#include "screens/repartidor/detalle_orden_screen.h"
#include "screens/repartidor/notificaciones_repartidor_screen.h"
#include "screens/repartidor/repartidor_mobile_screen.h"
#include "screens/repartidor/repartidor_perfil_screen.h"
#include "services/email_service.h"
#include "services/pagos/pagos_repartidores_service.h"
#include "services/whatsapp_service.h"
#include "support/app_harness.h"
#include "support/await_helpers.h"
#include "support/consola_rig.h"
#include "support/courier_data.h"
#include "support/courier_fixture.h"
#include "support/courier_ui.h"
#include "support/fake_platform.h"
#include "support/page_probe.h"
#include "support/pdf_tools.h"
#include "support/pictures.h"
#include "support/run_task.h"
#include "support/test_app.h"
#include "support/test_backend.h"
#include "support/ui_helpers.h"
#include "support/wait_bounds.h"
#include "widgets/lista_tarjetas.h"
#include "widgets/orden_form_estado.h"
#include "widgets/ordenes/recibo_documento.h"
#include "widgets/ordenes/recibo_print_modal.h"
#include "widgets/ordenes/seccion_pago.h"
#include "widgets/pagos/tarjetas_pago.h"
#include "widgets/repartidor/ordenes_repartidor_model.h"
#include "widgets/repartidor/tarjeta_orden.h"
#include "widgets/shared_layout.h"

#include <QApplication>
#include <QClipboard>
#include <QDialog>
#include <QJsonDocument>
#include <QLineEdit>
#include <QListWidget>
#include <QRadioButton>
#include <QSignalSpy>
#include <QTabWidget>
#include <QTableWidget>

// Every place that shows or prints an order's money, for these orders: each figure carries the currency it was
// counted in, two currencies are never added into one, and every reader prints the same per-currency totals of
// what the sender pays (the shipping price, the remittance and the company's fee on it, each in its currency).
// The company charges 2.50 USD a pound and 10 USD a delivery, and a 3 % remittance fee.
//  - an order charged 500 CUP (8 lb, which today's settings make 30 USD), to be collected on delivery;
//  - an order charged 70 USD (8 lb), to be collected on delivery;
//  - an order without a stored price, `moneda` CUP (6 lb): its receipt and report total the settings' lines,
//    15 + 10 = 25 USD;
//  - an order charged 650 CUP with a remittance of 100 CUP (6 lb), saved before the fee was kept: today's 3 CUP;
//  - an order stored without `moneda` (written by an older client), 300 to collect: read as pesos everywhere;
//  - an order without a stored price carrying a remittance of 100 USD: 15 + 10 + 100 + 3 = 128 USD;
//  - an order charged 30 USD (8 lb), 650 CUP to collect, a remittance of 100 CUP and its fee of 3 CUP kept with
//    it: 30 USD and 103 CUP;
//  - the 650 CUP order with its remittance of 100 CUP where the company charges a fixed fee of 5 USD;
//  - an order whose stored price is 0 (6 lb, `moneda` CUP): no price, so 25 USD as without one.
// The courier of each company asked to be paid the order's charge in its currency, and was.
namespace {

enum class Caso {
    CobradaCUP,
    CobradaUSD,
    SinPrecioCUP,
    ConRemesa,
    SinMoneda,
    RemesaUsdSinPrecio,
    RemesaCupPrecioUsd,
    FeeFijo,
    PrecioCero
};

enum class Lugar {
    ReciboVistaPrevia,
    ReciboPagina,
    VistaOrden,
    EditarOrden,
    TablaOrdenes,
    ReporteTarjetas,
    ReporteCifras,
    ReporteCopia,
    DetalleRepartidor,
    TableroRepartidor,
    PerfilRepartidor,
    AvisosRepartidor,
    AvisosCliente,
    PagosSolicitudes,
    Nominas,
    Consola,
};

// What the order stores, by case.
QVariantMap columnasDe(Caso caso) {
    switch (caso) {
    case Caso::CobradaCUP:
        return {{"peso", 8},       {"precio_total_envio", 500}, {"moneda_precio_total_envio", "CUP"},
                {"moneda", "CUP"}, {"requiere_pago", true},     {"monto_cobrar", 500}};
    case Caso::CobradaUSD:
        return {{"peso", 8},       {"precio_total_envio", 70}, {"moneda_precio_total_envio", "USD"},
                {"moneda", "USD"}, {"requiere_pago", true},    {"monto_cobrar", 70}};
    case Caso::SinPrecioCUP:
        return {{"peso", 6}, {"moneda", "CUP"}, {"requiere_pago", false}, {"monto_cobrar", 0}};
    case Caso::ConRemesa:
        return {{"peso", 6},
                {"precio_total_envio", 650},
                {"moneda_precio_total_envio", "CUP"},
                {"moneda", "CUP"},
                {"requiere_pago", false},
                {"monto_cobrar", 650},
                {"tiene_remesa", true},
                {"cantidad_remesa", 100}};
    case Caso::SinMoneda:
        return {{"peso", 6},
                {"precio_total_envio", 300},
                {"moneda_precio_total_envio", "CUP"},
                {"requiere_pago", true},
                {"monto_cobrar", 300}};
    case Caso::RemesaUsdSinPrecio:
        return {{"peso", 6},         {"moneda", "USD"},      {"requiere_pago", false},
                {"monto_cobrar", 0}, {"tiene_remesa", true}, {"cantidad_remesa", 100}};
    case Caso::RemesaCupPrecioUsd:
        return {{"peso", 8},
                {"precio_total_envio", 30},
                {"moneda_precio_total_envio", "USD"},
                {"moneda", "CUP"},
                {"requiere_pago", true},
                {"monto_cobrar", 650},
                {"tiene_remesa", true},
                {"cantidad_remesa", 100},
                {"moneda_remesa", "CUP"},
                {"fee_remesa", 3},
                {"moneda_fee_remesa", "CUP"}};
    case Caso::FeeFijo:
        return columnasDe(Caso::ConRemesa);
    case Caso::PrecioCero:
        return {{"peso", 6},       {"precio_total_envio", 0}, {"moneda_precio_total_envio", "CUP"},
                {"moneda", "CUP"}, {"requiere_pago", false},  {"monto_cobrar", 0}};
    }
    return {};
}

// The courier's payment request for the order: its charge, in its currency.
std::pair<double, QString> cobroDe(Caso caso) {
    switch (caso) {
    case Caso::CobradaCUP:
        return {500, "CUP"};
    case Caso::CobradaUSD:
        return {70, "USD"};
    case Caso::SinPrecioCUP:
        return {25, "USD"};
    case Caso::ConRemesa:
        return {650, "CUP"};
    case Caso::SinMoneda:
        return {300, "CUP"};
    case Caso::RemesaUsdSinPrecio:
        return {128, "USD"};
    case Caso::RemesaCupPrecioUsd:
        return {30, "USD"};
    case Caso::FeeFijo:
        return {650, "CUP"};
    case Caso::PrecioCero:
        return {25, "USD"};
    }
    return {};
}

// The texts of every card of a list of cards under `root`.
QStringList textosDeTarjetas(const QWidget *root) {
    QStringList out;
    for (VistaTarjetas *vista : root->findChildren<VistaTarjetas *>())
        for (int i = 0; i < vista->model()->rowCount(); ++i)
            out << vista->model()->index(i, 0).data().toString();
    return out;
}

QStringList textosDeTablas(const QWidget *root) {
    QStringList out;
    for (QTableWidget *t : root->findChildren<QTableWidget *>())
        for (int r = 0; r < t->rowCount(); ++r)
            for (int c = 0; c < t->columnCount(); ++c)
                if (t->item(r, c))
                    out << t->item(r, c)->text();
    return out;
}

// Everything a reader sees on a page: labels, buttons, fields, cards and table cells.
QString todoLoQueMuestra(const QWidget *page) {
    return (Ui::visibleTexts(page) + textosDeTarjetas(page) + textosDeTablas(page)).join(u'\n');
}

} // namespace

Q_DECLARE_METATYPE(Caso)
Q_DECLARE_METATYPE(Lugar)

class TestMontosEnDocumentos : public QObject {
    Q_OBJECT

    TestBackend &backend = TestBackend::instance();
    CourierDevice *device = nullptr;

    // One company per row: its settings, administrator, courier, the order of the case and its courier's request.
    struct Datos {
        TestBackend::Company company;
        TestBackend::User admin;
        TestBackend::User courier;
        CourierData::OrdenCreada orden;
        QString solicitud;
    };

    Datos preparar(Caso caso) {
        Datos d;
        d.company = backend.createCompany({.settingsColumns = {{"calculo_automatico_por_libras", true},
                                                               {"precio_por_libra", 2.5},
                                                               {"costo_envio", 10},
                                                               {"cobrar_fee_remesa", true},
                                                               {"tipo_fee_remesa", "porcentaje"},
                                                               {"porcentaje_fee_remesa", 3},
                                                               {"foto_entrega_obligatoria", false}}});
        if (caso == Caso::FeeFijo)
            backend.exec(QStringLiteral("update configuracion_envios set tipo_fee_remesa = 'fijo', fee_fijo_remesa = 5 "
                                        "where tenant_id = ?::uuid"),
                         {d.company.id});
        d.admin = backend.createUser(d.company, Rol::Administrador);
        d.courier = CourierData::createCourier(d.company, QStringLiteral("Carlos Repartidor"));
        QVariantMap columnas = columnasDe(caso);
        columnas.insert("estado", "EN REPARTO");
        columnas.insert("repartidor_nombre", d.courier.nombre);
        columnas.insert("emisor_nombre", "Rosa Díaz");
        columnas.insert("destinatario_nombre", "Pedro Pérez");
        columnas.insert("direccion_destino", "Calle 23 #456");
        columnas.insert("fecha_creacion", QDateTime::currentDateTime().toString(Qt::ISODate));
        columnas.insert("fecha_entrega", QDateTime::currentDateTime().addDays(1).toString(Qt::ISODate));
        d.orden = CourierData::insertOrden(d.company.id, columnas);
        if (caso == Caso::SinMoneda)
            backend.exec(QStringLiteral("update ordenes set moneda = null where id = ?::uuid"), {d.orden.id});
        const auto [monto, moneda] = cobroDe(caso);
        d.solicitud = CourierData::insertRow("solicitudes_pago_repartidores", {{"tenant_id", d.company.id},
                                                                               {"repartidor_id", d.courier.usuarioId},
                                                                               {"repartidor_nombre", d.courier.nombre},
                                                                               {"monto", monto},
                                                                               {"moneda", moneda},
                                                                               {"estado", "PENDIENTE"},
                                                                               {"total_ordenes_entregadas", 1}});
        return d;
    }

    Orden orden(const Datos &d) const {
        const auto filas = backend.query(
            QStringLiteral("select row_to_json(o)::text as j from ordenes o where id = ?::uuid"), {d.orden.id});
        if (filas.isEmpty())
            return {};
        return Orden::fromJson(QJsonDocument::fromJson(filas.first().value("j").toString().toUtf8()).object());
    }

    // The administrator accepts the courier's request (the backend writes his notice), and with `nomina` sends its
    // money in a payroll run.
    bool decidir(const Datos &d, bool nomina) {
        if (!signInClient(d.admin.email, d.admin.password))
            return false;
        const QDateTime ahora = QDateTime::currentDateTime();
        if (!awaitTask(PagosRepartidoresService::aceptar(d.solicitud, std::nullopt, std::nullopt, ahora)).ok())
            return false;
        return !nomina || awaitTask(PagosRepartidoresService::ejecutarNomina({d.solicitud}, ahora)).ok();
    }

    static void comoEscritorio() { prepararEscritorio(); }

    void comoTelefono(const Datos &d) {
        setAppForm(AppForm::Phone);
        FakeCredentialStore::install();
        FakeUrlOpener::install();
        QString problema;
        if (!freshBackendClient(&problema))
            qWarning("%s", qPrintable(problema));
        device->attach();
        device->setOnline(true);
        if (!signInClient(d.courier.email, d.courier.password))
            qWarning("the courier could not sign in");
    }

    ReciboPrintModal *abrirRecibo(const Datos &d, QWidget *host) const {
        auto *modal = new ReciboPrintModal(orden(d), host);
        modal->show();
        if (!QTest::qWaitFor([modal] { return !modal->cargando() && modal->preciosCargados(); }, kEsperaLarga))
            qWarning("the receipt dialog did not finish loading");
        return modal;
    }

    HistorialTransaccionesRemesasScreen *abrirReporte(AppHarness &app) {
        app.window()->resize(1366, 900);
        auto *page = new HistorialTransaccionesRemesasScreen;
        QSignalSpy precios(page, &HistorialTransaccionesRemesasScreen::preciosCargados);
        app.start(page);
        app.window()->show();
        if (!QTest::qWaitFor([page] { return page->cargado(); }, kEsperaLarga) ||
            !(precios.size() > 0 || precios.wait(kEsperaLarga)))
            return nullptr;
        return page;
    }

    // What a reader of `lugar` sees of the case's order, as one text.
    QString leer(Lugar lugar, Caso caso) {
        Datos d = preparar(caso);
        switch (lugar) {
        case Lugar::ReciboVistaPrevia: {
            comoEscritorio();
            if (!signInClient(d.admin.email, d.admin.password))
                return QStringLiteral("<sin sesión>");
            QWidget host;
            host.resize(900, 800);
            host.show();
            ReciboPrintModal *modal = abrirRecibo(d, &host);
            // Layouts are redone from posted events: the picture after them, what is read does not wait on them.
            QCoreApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
            Pictures::keep(modal->vistaPrevia(), QStringLiteral("montos-recibo-%1").arg(int(caso)));
            return modal->vistaPrevia()->texts().join(u'\n');
        }
        case Lugar::ReciboPagina: {
            comoEscritorio();
            if (!signInClient(d.admin.email, d.admin.password))
                return QStringLiteral("<sin sesión>");
            QWidget host;
            ReciboPrintModal *modal = abrirRecibo(d, &host);
            // What "Imprimir Recibo" draws: the page of the dialog's content.
            const QByteArray pdf = ReciboDocumento::pdf(modal->contenido());
            Pictures::keep(PdfTools::render(pdf, 100), QStringLiteral("montos-recibo-pagina-%1").arg(int(caso)));
            return PdfTools::text(pdf).simplified();
        }
        case Lugar::VistaOrden: {
            comoEscritorio();
            if (!signInClient(d.admin.email, d.admin.password))
                return QStringLiteral("<sin sesión>");
            AppHarness app;
            app.window()->resize(1000, 900);
            app.start(new QWidget);
            auto *page = new VerOrdenScreen(orden(d));
            app.navigator()->push(page, Transition::None);
            if (!QTest::qWaitFor([page] { return !page->cargando(); }, kEsperaLarga))
                return QStringLiteral("<la vista de la orden no cargó>");
            return todoLoQueMuestra(page);
        }
        case Lugar::EditarOrden: {
            comoEscritorio();
            if (!signInClient(d.admin.email, d.admin.password))
                return QStringLiteral("<sin sesión>");
            AppHarness app;
            app.start(new QWidget);
            auto *page = qobject_cast<EditarOrdenScreen *>(
                PageRegistry::createForOrden(OrdenPageId::EditarOrdenScreen, orden(d)));
            if (!page)
                return QStringLiteral("<sin página>");
            QSignalSpy config(page, &EditarOrdenScreen::configuracionCargada);
            app.navigator()->push(new SharedLayout(page, QStringLiteral("ordenes")), Transition::None);
            if (!(config.size() > 0 || config.wait(kEsperaLarga)) ||
                !QTest::qWaitFor([page] { return !page->estado()->cargando; }, kEsperaLarga))
                return QStringLiteral("<la edición no cargó>");
            // The price box as the user reads it: the amount and the currency chosen under it.
            SeccionPago *pago = page->seccionPago();
            return QStringLiteral("Precio: ") + pago->precio()->text() + QLatin1Char(' ') +
                   (pago->usd()->isChecked() ? pago->usd()->text() : pago->cup()->text());
        }
        case Lugar::TablaOrdenes: {
            // The collection total adds what was collected of paid orders.
            backend.exec(QStringLiteral("update ordenes set pagado = true where id = ?::uuid"), {d.orden.id});
            comoEscritorio();
            if (!signInClient(d.admin.email, d.admin.password))
                return QStringLiteral("<sin sesión>");
            AppHarness app;
            app.window()->resize(1600, 900);
            auto *page = new OrdenesTableScreen;
            QSignalSpy recaudacion(page, &OrdenesTableScreen::recaudacionActualizada);
            app.start(page);
            if (!(recaudacion.size() > 0 || recaudacion.wait(kEsperaLarga)))
                return QStringLiteral("<sin recaudación>");
            return page->findChild<QLabel *>(QStringLiteral("recaudacionTotal"))->text();
        }
        case Lugar::ReporteTarjetas:
        case Lugar::ReporteCifras:
        case Lugar::ReporteCopia: {
            comoEscritorio();
            if (!signInClient(d.admin.email, d.admin.password))
                return QStringLiteral("<sin sesión>");
            AppHarness app;
            HistorialTransaccionesRemesasScreen *page = abrirReporte(app);
            if (!page)
                return QStringLiteral("<el reporte no cargó>");
            if (lugar == Lugar::ReporteTarjetas) {
                QStringList tarjetas;
                for (ModeloTarjetas *m : {page->modeloTransacciones(), page->modeloRemesas()})
                    for (int i = 0; i < m->rowCount(); ++i)
                        tarjetas << m->index(i).data().toString();
                return tarjetas.join(u'\n');
            }
            if (lugar == Lugar::ReporteCifras)
                return Ui::visibleTexts(page).join(u'\n');
            // The print action copies the open tab's list: both tabs.
            QStringList copias;
            for (int pestana : {0, 1}) {
                page->pestanas()->setCurrentIndex(pestana);
                QApplication::clipboard()->clear();
                QTest::mouseClick(page->botonImprimir(), Qt::LeftButton);
                copias << QApplication::clipboard()->text();
            }
            return copias.join(u'\n');
        }
        case Lugar::DetalleRepartidor: {
            comoTelefono(d);
            AppHarness app;
            app.start(new QWidget);
            auto *page = new DetalleOrdenScreen(orden(d));
            app.navigator()->push(page, Transition::None);
            if (!QTest::qWaitFor([page] { return page->recargasTerminadas() >= 1; }, kEsperaLarga))
                return QStringLiteral("<el detalle no cargó>");
            QString texto = todoLoQueMuestra(page);
            // The first check of a delivery names what the courier hands over or collects.
            if (!Probe::pressWhenEnabled(page, QStringLiteral("Marcar Entregado")))
                return texto + QStringLiteral("\n<sin entrega>");
            QDialog *dialogo = nullptr;
            const bool abierto = QTest::qWaitFor(
                [&] {
                    for (const char *titulo : {"Confirmar Entrega de Remesa", "Confirmar Cobro", "Confirmar Entrega"})
                        if ((dialogo = Ui::dialog(QString::fromUtf8(titulo))))
                            return true;
                    return false;
                },
                kEsperaLarga);
            if (!abierto)
                return texto + QStringLiteral("\n<sin diálogo>");
            texto += QStringLiteral("\n") + Ui::visibleTexts(dialogo).join(u'\n');
            Ui::click(dialogo, QStringLiteral("Cancelar"));
            return texto;
        }
        case Lugar::TableroRepartidor: {
            comoTelefono(d);
            AppHarness app;
            auto *board = CourierUi::openBoard(app);
            if (!QTest::qWaitFor([&] { return board->arranqueCompleto() && board->modelo()->filaDe(d.orden.id) >= 0; },
                                 kEsperaLarga))
                return QStringLiteral("<el tablero no cargó>");
            QString texto = board->modelo()->tarjeta(board->modelo()->filaDe(d.orden.id)).textos().join(u'\n');
            // With something to hand over or collect, "Marcar Entregado" lists it.
            if (caso == Caso::SinPrecioCUP)
                return texto;
            const int fila = board->modelo()->filaDe(d.orden.id);
            board->lista()->scrollTo(board->modelo()->index(fila), QAbstractItemView::PositionAtTop);
            QCoreApplication::processEvents();
            const QRect r = board->rectBotonAccion(d.orden.id);
            if (r.isEmpty())
                return texto + QStringLiteral("\n<sin botón>");
            QTest::mouseClick(board->lista()->viewport(), Qt::LeftButton, {}, r.center());
            QDialog *dialogo = Probe::waitDialog(QStringLiteral("No se puede entregar"));
            if (!dialogo)
                return texto + QStringLiteral("\n<sin pendientes>");
            texto += QStringLiteral("\n") + Ui::visibleTexts(dialogo).join(u'\n');
            Ui::click(dialogo, QStringLiteral("Cerrar"));
            return texto;
        }
        case Lugar::PerfilRepartidor: {
            // The order was delivered this week and its request accepted, its money not sent yet.
            backend.exec(QStringLiteral("update ordenes set estado = 'ENTREGADO', fecha_entrega = localtimestamp "
                                        "where id = ?::uuid"),
                         {d.orden.id});
            if (!decidir(d, false))
                return QStringLiteral("<sin decisión>");
            comoTelefono(d);
            AppHarness app;
            auto *page = new RepartidorPerfilScreen;
            CourierUi::openOver(app, page);
            if (!QTest::qWaitFor([page] { return page->cargasTerminadas() > 0 && !page->cargando(); }, kEsperaLarga))
                return QStringLiteral("<el perfil no cargó>");
            return todoLoQueMuestra(page);
        }
        case Lugar::AvisosRepartidor: {
            if (!decidir(d, false))
                return QStringLiteral("<sin decisión>");
            comoTelefono(d);
            AppHarness app;
            auto *page = new NotificacionesRepartidorScreen;
            CourierUi::openOver(app, page);
            if (!QTest::qWaitFor([page] { return page->cargasTerminadas() > 0 && !page->pagos().isEmpty(); },
                                 kEsperaLarga))
                return QStringLiteral("<sin avisos de pago>");
            QStringList textos;
            for (int i = 0; i < page->lista(1)->count(); ++i)
                textos << page->lista(1)->item(i)->text();
            return textos.join(u'\n');
        }
        case Lugar::AvisosCliente: {
            // The sender on file, and the recipient's phone on the order: whom its notices go to.
            backend.exec(QStringLiteral("insert into emisores (tenant_id, nombre, email) values (?::uuid, ?, ?)"),
                         {d.company.id, QStringLiteral("Rosa Díaz"), QStringLiteral("rosa@emisor.test")});
            backend.exec(QStringLiteral("update ordenes set telefono_destinatario = '+5355512345' where id = ?::uuid"),
                         {d.orden.id});
            comoEscritorio();
            if (!signInClient(d.admin.email, d.admin.password))
                return QStringLiteral("<sin sesión>");
            const Orden o = orden(d);
            const auto correo =
                awaitTask(EmailService::enviarEmailOrdenEnReparto(o, QStringLiteral("rosa@emisor.test"), d.company.id),
                          kEsperaLarga);
            const auto whatsapp = awaitTask(
                WhatsAppService::enviarWhatsAppOrdenEnReparto(o, QStringLiteral("+5355512345"), true, d.company.id),
                kEsperaLarga);
            if (!correo.ok() || !correo.value.value_or(false) || !whatsapp.ok() || !whatsapp.value.value_or(false))
                return QStringLiteral("<sin avisos al cliente>");
            QStringList textos;
            for (const char *canal : {"mail:en_reparto", "whatsapp:en_reparto"})
                for (const QJsonObject &m : backend.deliveredMails(QString::fromUtf8(canal), d.company.id)) {
                    const QJsonObject payload = m.value(QStringLiteral("payload")).toObject();
                    textos << payload.value(QStringLiteral("texto")).toString()
                           << payload.value(QStringLiteral("html")).toString();
                }
            return textos.join(u'\n');
        }
        case Lugar::PagosSolicitudes: {
            comoEscritorio();
            if (!signInClient(d.admin.email, d.admin.password))
                return QStringLiteral("<sin sesión>");
            AppHarness app;
            app.window()->resize(1366, 900);
            auto *page = new PagosRepartidoresScreen;
            QSignalSpy cargadas(page, &PagosRepartidoresScreen::solicitudesCargadas);
            app.start(page);
            if (!(cargadas.size() > 0 || cargadas.wait(kEsperaLarga)) ||
                !QTest::qWaitFor([page] { return !page->cargando(); }, kEsperaLarga))
                return QStringLiteral("<los pagos no cargaron>");
            QString texto = todoLoQueMuestra(page);
            // What "Aceptar" asks the administrator to confirm.
            const std::optional<int> filaSolicitud = page->filaPendiente(d.solicitud);
            const QRect boton =
                filaSolicitud ? page->vistaPendientes()->rectBoton(*filaSolicitud, TarjetasPago::kAceptar) : QRect();
            if (boton.isEmpty())
                return texto + QStringLiteral("\n<sin botón Aceptar>");
            QTest::mouseClick(page->vistaPendientes()->viewport(), Qt::LeftButton, {}, boton.center());
            QDialog *dialogo = nullptr;
            if (!QTest::qWaitFor(
                    [&] {
                        for (QWidget *w : QApplication::topLevelWidgets())
                            if (w->objectName() == QStringLiteral("dialogoAceptarPago") && w->isVisible())
                                dialogo = qobject_cast<QDialog *>(w);
                        return dialogo != nullptr;
                    },
                    kEsperaLarga))
                return texto + QStringLiteral("\n<sin diálogo de aceptar>");
            texto += QStringLiteral("\n") + Ui::visibleTexts(dialogo).join(u'\n');
            Ui::click(dialogo, QStringLiteral("Cancelar"));
            return texto;
        }
        case Lugar::Nominas: {
            if (!decidir(d, true))
                return QStringLiteral("<sin nómina>");
            comoEscritorio();
            if (!signInClient(d.admin.email, d.admin.password))
                return QStringLiteral("<sin sesión>");
            AppHarness app;
            app.window()->resize(1366, 900);
            auto *lista = new NominasPagoScreen(d.company.id);
            QSignalSpy cargadas(lista, &NominasPagoScreen::nominasCargadas);
            app.start(lista);
            if (!(cargadas.size() > 0 || cargadas.wait(kEsperaLarga)))
                return QStringLiteral("<las nóminas no cargaron>");
            QString texto = todoLoQueMuestra(lista);
            const auto filas = backend.query(QStringLiteral("select row_to_json(n)::text as j from nominas_pago n "
                                                            "where tenant_id = ?::uuid"),
                                             {d.company.id});
            if (filas.size() != 1)
                return texto + QStringLiteral("\n<nóminas: %1>").arg(filas.size());
            auto *detalle =
                new DetalleNominaScreen(QJsonDocument::fromJson(filas.first().value("j").toString().toUtf8()).object());
            app.navigator()->push(detalle, Transition::None);
            return texto + QStringLiteral("\n") + todoLoQueMuestra(detalle);
        }
        case Lugar::Consola: {
            comoEscritorio();
            ConsolaRig::entrarComoPlataforma();
            ConsolaRig::Consola c = ConsolaRig::abrir();
            QStringList textos;
            for (const auto &mini :
                 TarjetaEmpresaDelegate::miniStats(c.page->modelo()->stats(d.company.id), c.page->modelo()->mes()))
                textos << mini.etiqueta + QStringLiteral(": ") + mini.valor;
            return textos.join(u'\n');
        }
        }
        return {};
    }

    static void fila(Caso caso, Lugar lugar, const char *nombre, const QStringList &muestra,
                     const QStringList &noMuestra) {
        QTest::newRow(nombre) << caso << lugar << muestra << noMuestra;
    }

private Q_SLOTS:
    void initTestCase() {
        QVERIFY2(backend.available(), qPrintable(backend.problem()));
        QVERIFY(PdfTools::missingTools().isEmpty());
        setAppForm(AppForm::Phone);
        device = new CourierDevice;
    }

    void amountsCarryTheirCurrency_data() {
        QTest::addColumn<Caso>("caso");
        QTest::addColumn<Lugar>("lugar");
        QTest::addColumn<QStringList>("muestra");
        QTest::addColumn<QStringList>("noMuestra");
        using enum Caso;
        using enum Lugar;
        // Today's dollar figures of an order stored in pesos, and today's total labelled with the wrong currency.
        const QStringList cupMalos{"USD", "$30.00", "DESGLOSE DE PRECIOS"};
        const QStringList usdMalos{"CUP", "$30.00", "DESGLOSE DE PRECIOS"};
        // The dollar lines' sum under the order's pesos (#1012 printed "PRECIO TOTAL: $25.00 CUP").
        const QStringList sinPrecioMalos{"CUP", "$25.00 + ", "MONTO A COBRAR"};
        // A remittance in pesos labelled dollars, added to dollar lines, or left out of what the sender pays with
        // its fee.
        const QStringList remesaMalos{"$100.00 USD", "$128.00", "$125.00", "$650.00 USD", "USD", "$750.00"};

        fila(CobradaCUP, ReciboVistaPrevia, "CUP: receipt preview", {"PRECIO TOTAL:", "$500.00 CUP", "MONTO A COBRAR:"},
             cupMalos);
        fila(CobradaUSD, ReciboVistaPrevia, "USD: receipt preview", {"PRECIO TOTAL:", "$70.00 USD", "MONTO A COBRAR:"},
             usdMalos);
        fila(SinPrecioCUP, ReciboVistaPrevia, "no price: receipt preview",
             {"DESGLOSE DE PRECIOS", "6 LB a $2.50 USD", "$15.00 USD", "Entrega / Delivery", "$10.00 USD",
              "PRECIO TOTAL:", "$25.00 USD"},
             sinPrecioMalos);
        fila(ConRemesa, ReciboVistaPrevia, "remittance: receipt preview",
             {"DESGLOSE DE PRECIOS", "Envío", "$650.00 CUP", "Remesa", "$100.00 CUP", "Fee remesa (3.0%)", "$3.00 CUP",
              "PRECIO TOTAL:", "$753.00 CUP", "Remesa Enviada", "El cliente envió $100.00 CUP a Pedro Pérez"},
             remesaMalos);

        fila(CobradaCUP, ReciboPagina, "CUP: receipt page",
             {"PRECIO TOTAL: $500.00 CUP", "MONTO A COBRAR: $500.00 CUP"}, cupMalos);
        fila(CobradaUSD, ReciboPagina, "USD: receipt page", {"PRECIO TOTAL: $70.00 USD", "MONTO A COBRAR: $70.00 USD"},
             usdMalos);
        fila(SinPrecioCUP, ReciboPagina, "no price: receipt page",
             {"DESGLOSE DE PRECIOS", "6 LB a $2.50 USD $15.00 USD", "Entrega / Delivery $10.00 USD",
              "PRECIO TOTAL: $25.00 USD"},
             sinPrecioMalos);
        fila(ConRemesa, ReciboPagina, "remittance: receipt page",
             {"Envío $650.00 CUP", "Remesa $100.00 CUP", "Fee remesa (3.0%) $3.00 CUP", "PRECIO TOTAL: $753.00 CUP",
              "El cliente envió $100.00 CUP a Pedro Pérez"},
             remesaMalos);

        fila(CobradaCUP, VistaOrden, "CUP: order view", {"$ 500.00 CUP", "Pesos Cubanos (CUP)"}, {"USD"});
        fila(CobradaUSD, VistaOrden, "USD: order view", {"$ 70.00 USD", "Dólares (USD)"}, {"CUP"});
        // What its receipt prints (the view read "$ 0.00 CUP" where the receipt printed "$25.00 USD").
        fila(SinPrecioCUP, VistaOrden, "no price: order view", {"Precio Total Cobrado:", "$ 25.00 USD"},
             {"CUP", "0.00"});
        fila(ConRemesa, VistaOrden, "remittance: order view", {"$ 753.00 CUP", "$100.00 CUP"}, {"USD", "750.00"});

        // Opening the edit page changes no stored price; one without a stored price is priced as it opens.
        fila(CobradaCUP, EditarOrden, "CUP: edit page", {"Precio: 500.0 CUP"}, {"USD", "30.00"});
        fila(CobradaUSD, EditarOrden, "USD: edit page", {"Precio: 70.0 USD"}, {"CUP", "30.00"});
        fila(SinPrecioCUP, EditarOrden, "no price: edit page", {"Precio: 25.00 USD"}, {"CUP"});
        fila(ConRemesa, EditarOrden, "remittance: edit page", {"Precio: 650.0 CUP"}, {"USD", "128.00"});

        // What was collected of paid orders, per currency. (Further down, a dollar order's rows look for its own
        // amounts labelled CUP: a page's total of nothing reads "$0.00 CUP", zero in the currency a missing one
        // counts as, never without a currency.)
        fila(CobradaCUP, TablaOrdenes, "CUP: orders table", {"$500.00 CUP"}, {"USD"});
        fila(CobradaUSD, TablaOrdenes, "USD: orders table", {"$70.00 USD"}, {"CUP"});
        fila(SinPrecioCUP, TablaOrdenes, "no price: orders table", {"$0.00 CUP"}, {"USD"});
        fila(ConRemesa, TablaOrdenes, "remittance: orders table", {"$650.00 CUP"}, {"USD"});
        // A missing `moneda` is pesos, as every reader takes it, in the backend's total too.
        fila(SinMoneda, TablaOrdenes, "no currency: orders table", {"$300.00 CUP"}, {"USD"});

        // The report's cards: the order's total, the parts of it today's settings make (the settings' dollars,
        // shown only when they make that total, as the receipt prints its breakdown), the remittance's pesos and
        // the list's totals; the remittance's own card and total.
        fila(CobradaCUP, ReporteTarjetas, "CUP: report cards", {"Total: $500.00 CUP", "Precio Total: $500.00 CUP"},
             {"Libras/Items", "Envío:", "$500.00 USD"});
        fila(CobradaUSD, ReporteTarjetas, "USD: report cards", {"Total: $70.00 USD", "Precio Total: $70.00 USD"},
             {"CUP", "Libras/Items", "Envío:"});
        fila(SinPrecioCUP, ReporteTarjetas, "no price: report cards",
             {"Total: $25.00 USD", "Libras/Items: $15.00 USD", "Envío: $10.00 USD", "Precio Total: $25.00 USD"},
             {"CUP"});
        fila(ConRemesa, ReporteTarjetas, "remittance: report cards",
             {"Total: $753.00 CUP", "Precio del envío: $650.00 CUP", "Remesa: $100.00 CUP", "Fee remesa: $3.00 CUP",
              "Precio Total: $753.00 CUP", "Total Remesas: $100.00 CUP", "Total: $100.00 CUP"},
             {"Libras/Items", "Envío:", "$100.00 USD", "$750.00", "USD"});

        fila(CobradaCUP, ReporteCifras, "CUP: report figures", {"$500.00 CUP"}, {"USD"});
        fila(CobradaUSD, ReporteCifras, "USD: report figures", {"$70.00 USD"}, {"70.00 CUP"});
        fila(SinPrecioCUP, ReporteCifras, "no price: report figures", {"$25.00 USD"},
             {"25.00 CUP", "15.00 CUP", "10.00 CUP"});
        fila(ConRemesa, ReporteCifras, "remittance: report figures", {"$753.00 CUP", "$100.00 CUP"},
             {"USD", "$750.00"});

        fila(CobradaCUP, ReporteCopia, "CUP: report copies", {"Total: $500.00 CUP", "$500.00 CUP Rosa Díaz"}, {"USD"});
        fila(CobradaUSD, ReporteCopia, "USD: report copies", {"Total: $70.00 USD", "$70.00 USD Rosa Díaz"},
             {"70.00 CUP"});
        fila(SinPrecioCUP, ReporteCopia, "no price: report copies", {"Total: $25.00 USD", "$25.00 USD Rosa Díaz"},
             {"25.00 CUP", "15.00 CUP", "10.00 CUP"});
        fila(ConRemesa, ReporteCopia, "remittance: report copies",
             {"Total: $753.00 CUP", "$753.00 CUP Rosa Díaz", "Total: $100.00 CUP", "$100.00 CUP Rosa Díaz"}, {"USD"});

        // The courier's order detail and the first check of its delivery.
        fila(CobradaCUP, DetalleRepartidor, "CUP: courier's order", {"$ 500.00 CUP", "$500.00 CUP"}, {"USD"});
        fila(CobradaUSD, DetalleRepartidor, "USD: courier's order", {"$ 70.00 USD", "$70.00 USD"}, {"CUP"});
        fila(SinPrecioCUP, DetalleRepartidor, "no price: courier's order", {"Confirmar Entrega"}, {"USD", "$25.00"});
        fila(ConRemesa, DetalleRepartidor, "remittance: courier's order",
             {"Remesa a Entregar", "$100.00 CUP", "Confirmar Entrega de Remesa"}, {"USD"});

        // The board's card and what "Marcar Entregado" says is missing.
        fila(CobradaCUP, TableroRepartidor, "CUP: courier's board",
             {"Cobrar: $ 500.00 CUP", "Falta cobrar $500.00 CUP"}, {"USD"});
        fila(CobradaUSD, TableroRepartidor, "USD: courier's board", {"Cobrar: $ 70.00 USD", "Falta cobrar $70.00 USD"},
             {"CUP"});
        fila(SinPrecioCUP, TableroRepartidor, "no price: courier's board", {"Pedro Pérez"}, {"Cobrar", "$"});
        fila(ConRemesa, TableroRepartidor, "remittance: courier's board", {"Debes entregar remesa de $100.00 CUP"},
             {"USD"});

        // The courier's balance (the accepted request), his week's remittances and his payment history.
        fila(CobradaCUP, PerfilRepartidor, "CUP: courier's profile", {"Saldo 500.00 CUP", "$500.00 CUP"}, {"USD"});
        fila(CobradaUSD, PerfilRepartidor, "USD: courier's profile", {"Saldo 70.00 USD", "$70.00 USD"}, {"70.00 CUP"});
        fila(SinPrecioCUP, PerfilRepartidor, "no price: courier's profile", {"Saldo 25.00 USD", "$25.00 USD"},
             {"25.00 CUP", "15.00 CUP", "10.00 CUP"});
        fila(ConRemesa, PerfilRepartidor, "remittance: courier's profile",
             {"Saldo 650.00 CUP", "$650.00 CUP", "$100.00 CUP"}, {"USD", "$750.00"});

        // The notice the backend wrote when the request was accepted.
        fila(CobradaCUP, AvisosRepartidor, "CUP: courier's notices", {"CUP500.00", "500.00 CUP"}, {"USD", "$500"});
        fila(CobradaUSD, AvisosRepartidor, "USD: courier's notices", {"$70.00", "$70.00 USD"}, {"CUP"});
        fila(SinPrecioCUP, AvisosRepartidor, "no price: courier's notices", {"$25.00 USD"}, {"CUP"});
        fila(ConRemesa, AvisosRepartidor, "remittance: courier's notices", {"650.00 CUP"}, {"USD"});

        // The customer's notices tell where the parcel is, never what it cost: no figure to mislabel.
        fila(CobradaCUP, AvisosCliente, "CUP: customer's notices", {"Pedro Pérez", "salió a reparto"}, {"$", "CUP"});
        fila(CobradaUSD, AvisosCliente, "USD: customer's notices", {"Pedro Pérez", "salió a reparto"}, {"$", "USD"});
        fila(SinPrecioCUP, AvisosCliente, "no price: customer's notices", {"Pedro Pérez", "salió a reparto"},
             {"$", "CUP", "USD"});
        fila(ConRemesa, AvisosCliente, "remittance: customer's notices", {"Pedro Pérez", "salió a reparto"},
             {"$", "CUP"});

        // The request's card and what "Aceptar" asks to confirm.
        fila(CobradaCUP, PagosSolicitudes, "CUP: payments page", {"$500.00 CUP", "Monto: $500.00 CUP"}, {"USD"});
        fila(CobradaUSD, PagosSolicitudes, "USD: payments page", {"$70.00 USD", "Monto: $70.00 USD"}, {"70.00 CUP"});
        fila(SinPrecioCUP, PagosSolicitudes, "no price: payments page", {"$25.00 USD", "Monto: $25.00 USD"},
             {"25.00 CUP", "15.00 CUP", "10.00 CUP"});
        fila(ConRemesa, PagosSolicitudes, "remittance: payments page", {"$650.00 CUP", "Monto: $650.00 CUP"}, {"USD"});

        // The payroll record's card (its currency under the amount) and its detail.
        fila(CobradaCUP, Nominas, "CUP: payroll", {"$500.00", "CUP", "$500.00 CUP"}, {"USD"});
        fila(CobradaUSD, Nominas, "USD: payroll", {"$70.00", "USD", "$70.00 USD"}, {"CUP"});
        fila(SinPrecioCUP, Nominas, "no price: payroll", {"$25.00", "USD", "$25.00 USD"}, {"CUP"});
        fila(ConRemesa, Nominas, "remittance: payroll", {"$650.00", "CUP", "$650.00 CUP"}, {"USD"});

        // The platform console's money of the month: stored prices and remittances, each in its currency.
        fila(CobradaCUP, Consola, "CUP: console", {"Dinero Órdenes (Mes): $500.00 CUP"}, {"USD"});
        fila(CobradaUSD, Consola, "USD: console", {"Dinero Órdenes (Mes): $70.00 USD"}, {"70.00 CUP"});
        // An order without a stored price is charged its settings' lines here too (it counted as "$0.00 CUP").
        fila(SinPrecioCUP, Consola, "no price: console", {"Dinero Órdenes (Mes): $25.00 USD"},
             {"Dinero Órdenes (Mes): $0.00"});
        fila(ConRemesa, Consola, "remittance: console",
             {"Dinero Órdenes (Mes): $753.00 CUP", "Dinero Remesas (Mes): $100.00 CUP"}, {"USD"});

        // What the sender pays, per currency, the same on every reader: the remittance and its fee beside the
        // price, in their currencies. Before, a dollar remittance without a stored price was 128 USD on the
        // receipt and 25 USD in the report; a peso remittance's fee was charged nowhere; a fixed fee (dollars)
        // went uncounted beside pesos; a stored 0 was read as a price of 0 by the order view.
        struct Cifras {
            Caso caso;
            const char *nombre;
            QStringList total;  // the receipt's total lines, the order view's figure and the report's cards
            QStringList lineas; // the receipt's lines as the page prints them
            QString vista;      // the order view's figure
            QString reporte;    // the report card's total
            QStringList malos;
        };
        const QList<Cifras> cifras{
            {RemesaUsdSinPrecio,
             "USD remittance, no price",
             {"$128.00 USD"},
             {"6 LB a $2.50 USD $15.00 USD", "Entrega / Delivery $10.00 USD", "Remesa $100.00 USD",
              "Fee remesa (3.0%) $3.00 USD"},
             "$ 128.00 USD",
             "Total: $128.00 USD",
             {"CUP", "$25.00 USD"}},
            {RemesaCupPrecioUsd,
             "CUP remittance, USD price",
             {"$30.00 USD", "$103.00 CUP"},
             {"8 LB a $2.50 USD $20.00 USD", "Entrega / Delivery $10.00 USD", "Remesa $100.00 CUP",
              "Fee remesa (3.0%) $3.00 CUP"},
             "$ 30.00 USD + $ 103.00 CUP",
             "Total: $30.00 USD + $103.00 CUP",
             {"$133.00", "$130.00", "$100.00 USD", "$3.00 USD"}},
            {FeeFijo,
             "fixed fee",
             {"$750.00 CUP", "$5.00 USD"},
             {"Envío $650.00 CUP", "Remesa $100.00 CUP", "Fee remesa $5.00 USD"},
             "$ 750.00 CUP + $ 5.00 USD",
             "Total: $750.00 CUP + $5.00 USD",
             {"$755.00", "$5.00 CUP", "$100.00 USD"}},
            {PrecioCero,
             "stored price 0",
             {"$25.00 USD"},
             {"6 LB a $2.50 USD $15.00 USD", "Entrega / Delivery $10.00 USD"},
             "$ 25.00 USD",
             "Total: $25.00 USD",
             {"$0.00 USD", "$ 0.00"}},
        };
        for (const Cifras &c : cifras) {
            const QString n = QString::fromUtf8(c.nombre);
            QStringList pagina = c.lineas;
            pagina << QStringLiteral("PRECIO TOTAL: ") + c.total.first();
            fila(c.caso, ReciboVistaPrevia, qPrintable(n + QStringLiteral(": receipt preview")),
                 QStringList{"PRECIO TOTAL:"} + c.total, c.malos);
            fila(c.caso, ReciboPagina, qPrintable(n + QStringLiteral(": receipt page")), pagina, c.malos);
            fila(c.caso, VistaOrden, qPrintable(n + QStringLiteral(": order view")), {c.vista}, c.malos);
            fila(c.caso, ReporteTarjetas, qPrintable(n + QStringLiteral(": report cards")), {c.reporte}, c.malos);
            fila(c.caso, ReporteCopia, qPrintable(n + QStringLiteral(": report copies")), {c.reporte}, c.malos);
            // The console lists the currencies of the month in an order of its own.
            fila(c.caso, Consola, qPrintable(n + QStringLiteral(": console")),
                 QStringList{QStringLiteral("Dinero Órdenes (Mes): ")} + c.total,
                 c.caso == PrecioCero ? QStringList{"Dinero Órdenes (Mes): $0.00"} : c.malos);
        }
    }

    void amountsCarryTheirCurrency() {
        QFETCH(Caso, caso);
        QFETCH(Lugar, lugar);
        QFETCH(QStringList, muestra);
        QFETCH(QStringList, noMuestra);
        const QString texto = leer(lugar, caso);
        for (const QString &t : muestra)
            QVERIFY2(texto.contains(t), qPrintable(t + QStringLiteral("\n--- not in ---\n") + texto));
        for (const QString &t : noMuestra)
            QVERIFY2(!texto.contains(t), qPrintable(t + QStringLiteral("\n--- in ---\n") + texto));
    }
};

QUENZAR_TEST_MAIN(TestMontosEnDocumentos)
#include "tst_montos_en_documentos.moc"
