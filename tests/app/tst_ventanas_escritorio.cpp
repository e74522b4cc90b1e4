// quenzar-test: backend
// quenzar-test: timeout 900
// The desktop form on a 1280 × 800 screen, walked the way its users walk it: the administrator through every
// section of the shell and what each opens (forms, a picked ticket or conversation, detail pages, dialogs), and the
// platform administrator through the console and the support desk. After every step the window keeps its size and
// shows every button inside it, every text field's context menu is legible and shows its entries without "&", and
// every icon button's icon stays visible under the mouse; every dialog stays on the screen with its buttons inside,
// checked the same way. Qt's own dialogs met on the way (the print dialog and its properties, the pictures' file
// dialog) show no text of Qt's left in English. The
// company's names and texts are long on purpose, the way users write them.
#include "app/quenzar_app.h"
#include "models/usuario.h"
#include "platform/app_form.h"
#include "platform/ui/navigator.h"
#include "platform/ui/snack_bar.h"
#include "screens/ordenes/ordenes_table_screen.h"
#include "screens/pagos/pagos_repartidores_screen.h"
#include "screens/panel/page_registry.h"
#include "screens/plataforma/super_admin_dashboard_screen.h"
#include "screens/soporte/soporte_empresa_screen.h"
#include "screens/soporte/soporte_super_admin_screen.h"
#include "services/soporte/tickets_soporte_service.h"
#include "support/app_harness.h"
#include "support/clientes_rig.h"
#include "support/consola_rig.h"
#include "support/courier_data.h"
#include "support/fake_platform.h"
#include "support/ordenes_table_rig.h"
#include "support/pagos_rig.h"
#include "support/recorrido.h"
#include "support/settle.h"
#include "support/test_app.h"
#include "support/test_backend.h"
#include "support/toolkit_texts.h"
#include "support/ui_helpers.h"
#include "support/wait_bounds.h"
#include "support/window_fit.h"
#include "widgets/clientes/detalle_cliente.h"
#include "widgets/clientes/pagina_clientes.h"
#include "widgets/lista_tarjetas.h"
#include "widgets/pagos/tarjetas_pago.h"
#include "widgets/shared_layout.h"
#include "widgets/sidebar_menu_item.h"
#include "widgets/soporte/lista_tickets.h"
#include "widgets/soporte/panel_lista_tickets.h"
#include "widgets/soporte/panel_ticket.h"

#include <QAbstractButton>
#include <QApplication>
#include <QFileDialog>
#include <QLineEdit>
#include <QPrintDialog>
#include <QPrinter>
#include <QPushButton>
#include <QScreen>
#include <QScrollArea>
#include <QTemporaryDir>

#include <memory>

namespace {

TestBackend &backend() {
    return TestBackend::instance();
}

// A long title with a long unbroken word in it (an error code pasted in), the run's own (the desk lists every
// company's tickets).
const QString kTituloLargo =
    QStringLiteral("La impresora de etiquetas deja de responder después de actualizar el controlador: "
                   "Error_de_comunicacion_con_el_dispositivo_USB_0x80070057_al_imprimir_la_etiqueta ") +
    TestBackend::randomToken(6);
const QString kTituloCorto = QStringLiteral("Etiquetas ") + TestBackend::randomToken(6);

// The program's window on the desktop form's screen, started the way start-up starts it (the stored session
// routes the signed-in user to his first page).
std::unique_ptr<QuenzarApp> abrirVentana() {
    auto window = std::make_unique<QuenzarApp>();
    if (QScreen *screen = WindowFit::screenSized(WindowFit::kDesktop)) {
        window->setScreen(screen);
        window->move(screen->geometry().topLeft());
    }
    window->show();
    return window;
}

SharedLayout *shellDe(QuenzarApp *window) {
    QWidget *page = window->navigator()->current();
    if (auto *shell = qobject_cast<SharedLayout *>(page))
        return shell;
    return page ? page->findChild<SharedLayout *>() : nullptr;
}

// Picks the ticket titled `titulo` on a ticket page once its list has loaded.
template <typename Page> bool elegirTicket(Page *page, const QString &titulo) {
    if (!QTest::qWaitFor([page] { return !page->cargando(); }, kEsperaLarga))
        return false;
    ListaTickets *lista = page->panelLista()->lista();
    for (int i = 0; i < lista->modelo()->rowCount(); ++i) {
        if (TicketsSoporte::texto(lista->modelo()->at(i), "titulo") != titulo)
            continue;
        lista->scrollTo(lista->model()->index(i, 0));
        QTest::mouseClick(lista->viewport(), Qt::LeftButton, {},
                          lista->visualRect(lista->model()->index(i, 0)).center());
        return true;
    }
    return false;
}

// The shown widget named `name` under `root` (several pages of a stack may hold one of that name).
QWidget *visible(QWidget *root, const char *name) {
    for (QWidget *w : root->findChildren<QWidget *>(QLatin1String(name)))
        if (w->isVisible())
            return w;
    return nullptr;
}

QJsonObject usuarioComoFila(const TestBackend::User &u) {
    const auto rows = backend().query(
        QStringLiteral("select to_jsonb(u)::text as j from usuarios u where id = ?::uuid"), {u.usuarioId});
    return rows.isEmpty() ? QJsonObject()
                          : QJsonDocument::fromJson(rows.first().value("j").toString().toUtf8()).object();
}

} // namespace

class TestVentanasEscritorio : public QObject {
    Q_OBJECT

    TestBackend::Company empresa;
    TestBackend::User admin;
    TestBackend::User repartidor;
    TestBackend::User empleado;
    QString ordenId;
    QString recogidaId;
    QString emisorId;
    QString destinatarioId;
    QString solicitudId;

private Q_SLOTS:
    void initTestCase() {
        prepararEscritorio();
        TestBackend::CompanyOptions o;
        o.nombre = QStringLiteral("Distribuidora Internacional de Paquetería y Mensajería del Caribe Occidental S.A.");
        empresa = backend().createCompany(o);
        TestBackend::UserOptions a;
        a.rol = Rol::Administrador;
        a.tenantId = empresa.id;
        a.nombre = QStringLiteral("María Fernanda de los Ángeles Rodríguez-Castellanos");
        admin = backend().createUser(a);
        repartidor = CourierData::createCourier(
            empresa, QStringLiteral("Juan Carlos Hernández Villavicencio de la Caridad"), {});
        TestBackend::UserOptions e;
        e.rol = Rol::Empleado;
        e.tenantId = empresa.id;
        e.nombre = QStringLiteral("Ana Beatriz Gutiérrez Montenegro");
        empleado = backend().createUser(e);

        CourierData::createCourier(empresa, QStringLiteral("Raúl Ernesto Domínguez Santiesteban de la Torre"),
                                   {{"tipo_repartidor", "RECOLECTOR"}});
        // A branch besides the main one, named and placed at length.
        QVERIFY(backend().exec(
            QStringLiteral("insert into sucursales (tenant_id, nombre, pais, provincia, municipio, direccion, "
                           "es_principal) values (?::uuid, ?, 'Estados Unidos', 'Florida', 'Miami', ?, false)"),
            {empresa.id, QStringLiteral("Sucursal Centro Comercial Internacional de la Pequeña Habana"),
             QStringLiteral("Avenida Calle Ocho número 1550 entre la Veintisiete y la Veintiocho, local 14")}));

        const QString emisor = CourierData::insertRow(
            QStringLiteral("emisores"),
            {{"tenant_id", empresa.id},
             {"nombre", QStringLiteral("Roberto Alejandro Fernández de Córdoba y Sotomayor")},
             {"email", QStringLiteral("roberto.alejandro.fernandez.cordoba@correo-muy-largo.example")},
             {"telefono", QStringLiteral("3055550100")}});
        const QString destinatario = CourierData::insertRow(
            QStringLiteral("destinatarios"),
            {{"tenant_id", empresa.id},
             {"nombre", QStringLiteral("Carmen Lucía Valdés Hechavarría de Céspedes")},
             {"telefono", QStringLiteral("53512345678")},
             {"provincia", QStringLiteral("Santiago de Cuba")},
             {"municipio", QStringLiteral("Palma Soriano")},
             {"direccion", QStringLiteral("Calle Martí número 1234 entre Avenida de los Libertadores y Carretera "
                                          "Central, reparto Vista Hermosa")}});
        QVERIFY(!emisor.isEmpty() && !destinatario.isEmpty());
        emisorId = emisor;
        destinatarioId = destinatario;
        const CourierData::OrdenCreada orden = CourierData::insertOrden(
            empresa.id, {{"estado", "POR ENVIAR"},
                         {"emisor_id", emisor},
                         {"destinatario_id", destinatario},
                         {"emisor_nombre", QStringLiteral("Roberto Alejandro Fernández de Córdoba y Sotomayor")},
                         {"destinatario_nombre", QStringLiteral("Carmen Lucía Valdés Hechavarría de Céspedes")},
                         {"descripcion", QStringLiteral("Medicinas, ropa de niños y dos pares de zapatos deportivos")},
                         {"repartidor_nombre", QStringLiteral("Juan Carlos Hernández Villavicencio de la Caridad")},
                         {"cantidad_remesa", 150},
                         {"tiene_remesa", true}});
        ordenId = orden.id;
        QVERIFY(!ordenId.isEmpty());
        recogidaId =
            CourierData::insertOrden(
                empresa.id, {{"estado", "POR RECOGER"},
                             {"tipo_orden", "RECOGIDA"},
                             {"emisor_nombre", QStringLiteral("Roberto Alejandro Fernández de Córdoba y Sotomayor")},
                             {"descripcion", QStringLiteral("Dos cajas de libros y una bicicleta desarmada")}})
                .id;
        QVERIFY(!recogidaId.isEmpty());
        solicitudId =
            PagosRig::solicitud(empresa, repartidor, {{"monto", 42.5}, {"ordenes_incluidas", QStringList{ordenId}}});
        QVERIFY(!solicitudId.isEmpty());
        for (const auto &[titulo, prioridad] :
             {std::pair{kTituloLargo, QStringLiteral("urgente")}, std::pair{kTituloCorto, QStringLiteral("baja")}})
            QVERIFY(backend().exec(
                QStringLiteral("insert into soporte_tickets (tenant_id, titulo, descripcion, tipo_problema, "
                               "prioridad, estado, created_by) values (?::uuid, ?, ?, 'Otro', ?, 'pendiente', "
                               "?::uuid)"),
                {empresa.id, titulo, QStringLiteral("Desde ayer no podemos imprimir ninguna etiqueta."), prioridad,
                 admin.authId}));
        const auto conv = backend().query(
            QStringLiteral("insert into conversaciones_soporte (tenant_id, repartidor_auth_id, estado) values "
                           "(?::uuid, ?::uuid, 'ABIERTA') returning id::text as id"),
            {empresa.id, repartidor.authId});
        QVERIFY(!conv.isEmpty());
        QVERIFY(backend().exec(
            QStringLiteral("insert into mensajes_soporte (conversacion_id, remitente_auth_id, mensaje) values "
                           "(?::uuid, ?::uuid, ?)"),
            {conv.first().value("id"), repartidor.authId,
             QStringLiteral("Buenas tardes, la dirección de la orden no existe y el teléfono del destinatario no "
                            "contesta; ¿la devuelvo al almacén o intento mañana por la mañana?")}));
    }

    void init() { prepararEscritorio(); }

    // The administrator opens every section from the menu, and in them the forms, lists and dialogs a user
    // opens; then the pages opened over the shell.
    void administradorRecorreCadaSeccion() {
        QVERIFY(signInClient(admin.email, admin.password));
        std::unique_ptr<QuenzarApp> window = abrirVentana();
        Recorrido r(window.get(), WindowFit::kDesktop);
        QVERIFY(QTest::qWaitFor([&] { return shellDe(window.get()) != nullptr; }, kEsperaLarga));
        r.revisar(QStringLiteral("panel"));

        for (const SharedLayout::MenuEntry &entrada : SharedLayout::menuTable()) {
            SharedLayout *shell = shellDe(window.get());
            QVERIFY(shell);
            QVERIFY(Recorrido::pulsar(shell->menuItem(entrada.route)));
            QVERIFY2(QTest::qWaitFor(
                         [&] {
                             SharedLayout *s = shellDe(window.get());
                             return s && s->currentRoute() == entrada.route;
                         },
                         kEsperaLarga),
                     qPrintable(entrada.route));
            shell = shellDe(window.get());
            r.revisar(entrada.route);
            if (entrada.route == QLatin1String("emisores") || entrada.route == QLatin1String("destinatarios")) {
                recorrerDetalleCliente(r, shell, entrada.route == QLatin1String("emisores") ? emisorId : destinatarioId,
                                       entrada.route);
                if (QTest::currentTestFailed())
                    return;
                QVERIFY(Recorrido::pulsar(shell->findChild<QWidget *>(QStringLiteral("botonFormulario"))));
                r.revisar(entrada.route + QStringLiteral(" con el formulario"));
            } else if (entrada.route == QLatin1String("soporte_empresa")) {
                auto *page = window->findChild<SoporteEmpresaScreen *>();
                QVERIFY(page && elegirTicket(page, kTituloLargo));
                r.revisar(QStringLiteral("soporte_empresa con un ticket"));
                QVERIFY(Recorrido::pulsar(page->findChild<QWidget *>(QStringLiteral("nuevoTicket"))));
                r.revisarDialogo(QStringLiteral("nuevo ticket"));
            } else if (entrada.route == QLatin1String("ordenes")) {
                QVERIFY(Recorrido::pulsar(visible(shell, "botonSalidasProgramadas")));
                r.revisarDialogo(QStringLiteral("salidas programadas"));
                recorrerAccionesEnLote(r, shell);
                if (QTest::currentTestFailed())
                    return;
                recorrerImpresionDelRecibo(r, shell);
                if (QTest::currentTestFailed())
                    return;
            } else if (entrada.route == QLatin1String("envios")) {
                recorrerAjustes(r, shell);
                if (QTest::currentTestFailed())
                    return;
            } else if (entrada.route == QLatin1String("enviar_push_emisores")) {
                recorrerSelectorDeImagenes(r, shell);
                if (QTest::currentTestFailed())
                    return;
            }
        }

        SharedLayout *shell = shellDe(window.get());
        QVERIFY(Ui::click(shell, QStringLiteral("Cerrar Sesión")));
        r.revisarDialogo(QStringLiteral("cerrar sesión"));

        Navigator *nav = window->navigator();
        const QList<std::pair<QString, std::function<QWidget *()>>> encima = {
            {QStringLiteral("crear orden"), [] { return PageRegistry::create(PageId::CrearOrdenScreen); }},
            {QStringLiteral("pagos de repartidores"),
             [] { return PageRegistry::create(PageId::PagosRepartidoresScreen); }},
            {QStringLiteral("transacciones y remesas"),
             [] { return PageRegistry::create(PageId::HistorialTransaccionesRemesasScreen); }},
            {QStringLiteral("nóminas"), [this] { return PageRegistry::createNominasPago(empresa.id); }},
            {QStringLiteral("detalle del repartidor"),
             [this] { return PageRegistry::createDetalleRepartidor(usuarioComoFila(repartidor)); }},
            {QStringLiteral("detalle del empleado"),
             [this] { return PageRegistry::createDetalleEmpleado(usuarioComoFila(empleado)); }},
        };
        for (const auto &[paso, crear] : encima) {
            nav->push(crear());
            r.revisar(paso);
            if (paso == QLatin1String("crear orden")) {
                // Its dialogs, and its payment section with the amount fields.
                QVERIFY(Ui::click(nav->current(), QStringLiteral("Agregar Emisor")));
                r.revisarDialogo(QStringLiteral("crear orden, nuevo emisor"));
                QVERIFY(Ui::click(nav->current(), QStringLiteral("Agregar Destinatario")));
                r.revisarDialogo(QStringLiteral("crear orden, nuevo destinatario"));
                QVERIFY(Recorrido::pulsar(visible(nav->current(), "campoFechaEntrega")));
                r.revisarDialogo(QStringLiteral("crear orden, fecha de entrega"));
                auto *formulario = nav->current()->findChild<QScrollArea *>(QStringLiteral("formularioOrden"));
                QWidget *pago = visible(nav->current(), "seccionPago");
                QVERIFY(formulario && pago);
                Recorrido::pulsar(visible(pago, "interruptorPago"));
                formulario->ensureWidgetVisible(pago, 0, 0);
                r.revisar(QStringLiteral("crear orden, pago"));
            }
            if (paso == QLatin1String("detalle del repartidor")) {
                // In edit mode its action becomes a white save icon on the blue bar, hovered like every icon.
                QVERIFY(Recorrido::pulsar(nav->current()->findChild<QWidget *>(QStringLiteral("accionEditar"))));
                r.revisar(QStringLiteral("detalle del repartidor editando"));
            }
            if (paso == QLatin1String("transacciones y remesas")) {
                QVERIFY(Ui::click(nav->current(), QStringLiteral("Rango de Fechas")));
                QVERIFY(Recorrido::pulsar(nav->current()->findChild<QPushButton *>(QStringLiteral("botonRango"))));
                r.revisarDialogo(QStringLiteral("rango de fechas"));
            }
            if (paso == QLatin1String("pagos de repartidores")) {
                // The request's drawn "Aceptar Pago": its dialog lists the request's order whole.
                auto *pagos = qobject_cast<PagosRepartidoresScreen *>(nav->current());
                QVERIFY(pagos);
                QVERIFY(QTest::qWaitFor(
                    [&] { return pagos->filaPendiente(solicitudId) && pagos->vistaPendientes()->isVisible(); },
                    kEsperaLarga));
                VistaTarjetas *vista = pagos->vistaPendientes();
                const QRect aceptar = vista->rectBoton(*pagos->filaPendiente(solicitudId), TarjetasPago::kAceptar);
                QVERIFY(!aceptar.isEmpty());
                QTest::mouseClick(vista->viewport(), Qt::LeftButton, {}, aceptar.center());
                r.revisarDialogo(QStringLiteral("aceptar pago"));
            }
            nav->pop();
        }
        QVERIFY2(r.faltas().isEmpty(), qPrintable(QStringLiteral("\n") + r.informe()));
    }

    // The platform administrator's console and its support desk with a ticket picked.
    void consolaYMesaDeSoporte() {
        TestBackend::UserOptions o;
        o.rol = Rol::SuperAdmin;
        const TestBackend::User plataforma = backend().createUser(o);
        QVERIFY(signInClient(plataforma.email, plataforma.password));
        std::unique_ptr<QuenzarApp> window = abrirVentana();
        Recorrido r(window.get(), WindowFit::kDesktop);
        SuperAdminDashboardScreen *consola = nullptr;
        QVERIFY(QTest::qWaitFor(
            [&] { return (consola = qobject_cast<SuperAdminDashboardScreen *>(window->navigator()->current())); },
            kEsperaLarga));
        r.revisar(QStringLiteral("consola"));
        QVERIFY(Recorrido::pulsar(consola->findChild<QWidget *>(QStringLiteral("botonEnviarPush"))));
        r.revisarDialogo(QStringLiteral("enviar push"));
        QVERIFY(Recorrido::pulsar(consola->findChild<QWidget *>(QStringLiteral("botonNuevaEmpresa"))));
        r.revisarDialogo(QStringLiteral("nueva empresa"));
        // The dialogs of a company's menu, over the walk's company with its long name.
        QVERIFY(QTest::qWaitFor([&] { return consola->modelo()->filaDe(empresa.id) >= 0; }, kEsperaLarga));
        for (const auto &entrada : SuperAdminDashboardScreen::entradasMenu({})) {
            if (entrada.first == QLatin1String("activar") || entrada.first == QLatin1String("desactivar"))
                continue; // writes at once, asks nothing
            QVERIFY2(ConsolaRig::elegirEnMenu(consola, empresa.id, entrada.second), qPrintable(entrada.second));
            r.revisarDialogo(QStringLiteral("empresa, ") + entrada.second);
        }
        QVERIFY(Ui::click(consola, QStringLiteral("Usuarios")));
        r.revisar(QStringLiteral("consola, usuarios"));
        // The users of the walk's company, opened from its card, and the dialogs of a user's row.
        QVERIFY(Ui::click(consola, QStringLiteral("Empresas")));
        ConsolaRig::abrirUsuarios(consola, empresa.id);
        if (QTest::currentTestFailed())
            return;
        r.revisar(QStringLiteral("consola, usuarios de la empresa"));
        QVERIFY(Recorrido::pulsar(ConsolaRig::accionDeUsuario(consola, admin.email, QStringLiteral("Editar"))));
        r.revisarDialogo(QStringLiteral("usuario, editar"));
        QVERIFY(Recorrido::pulsar(
            ConsolaRig::accionDeUsuario(consola, admin.email, QStringLiteral("Eliminar de esta tabla"))));
        r.revisarDialogo(QStringLiteral("usuario, eliminar"));
        QVERIFY(Ui::click(consola, QStringLiteral("Soporte")));
        SoporteSuperAdminScreen *mesa = nullptr;
        QVERIFY(
            QTest::qWaitFor([&] { return (mesa = consola->findChild<SoporteSuperAdminScreen *>()); }, kEsperaLarga));
        QVERIFY(elegirTicket(mesa, kTituloCorto));
        r.revisar(QStringLiteral("mesa con un ticket corto"));
        // The buttons stay where they were from one ticket to the next, whatever the title (a click meant for
        // "Rechazar" must not land on "Aceptar").
        const auto dondeEstan = [&] {
            QList<QRect> donde;
            for (const QString &b : {QStringLiteral("Aceptar"), QStringLiteral("Rechazar"), QStringLiteral("Cerrar")})
                if (QAbstractButton *boton = Ui::button(mesa->panelTicket(), b))
                    donde << QRect(boton->mapTo(window.get(), QPoint(0, 0)), boton->size());
            return donde;
        };
        const QList<QRect> conTituloCorto = dondeEstan();
        QCOMPARE(conTituloCorto.size(), 3);
        QVERIFY(elegirTicket(mesa, kTituloLargo));
        r.revisar(QStringLiteral("mesa con un ticket"));
        QCOMPARE(dondeEstan(), conTituloCorto);
        // Accepting opens the reply field; the notice that says so stands clear of it and takes none of its clicks.
        QVERIFY(Ui::click(mesa->panelTicket(), QStringLiteral("Aceptar")));
        SnackBar *aviso = nullptr;
        QVERIFY(QTest::qWaitFor(
            [&] {
                aviso = SnackBar::current(window.get());
                return aviso && aviso->text().startsWith(QStringLiteral("Ticket aceptado"));
            },
            kEsperaLarga));
        QLineEdit *campo = mesa->panelTicket()->campo();
        QVERIFY(QTest::qWaitFor([&] { return campo->isVisible(); }, kEsperaLarga));
        r.revisar(QStringLiteral("mesa, ticket aceptado"));
        QVERIFY(SnackBar::current(window.get()) == aviso);
        const QRect enVentana(campo->mapTo(window.get(), QPoint(0, 0)), campo->size());
        QVERIFY2(!aviso->geometry().intersects(enVentana),
                 qPrintable(QStringLiteral("notice at y=%1..%2, field at y=%3")
                                .arg(aviso->geometry().top())
                                .arg(aviso->geometry().bottom())
                                .arg(enVentana.top())));
        QVERIFY(Ui::click(consola, QStringLiteral("Empresas")));
        r.revisar(QStringLiteral("consola, de vuelta"));
        QVERIFY2(r.faltas().isEmpty(), qPrintable(QStringLiteral("\n") + r.informe()));
    }

private:
    // A customer's detail, opened from the list's eye, shown and in edit mode, and left with its back arrow.
    void recorrerDetalleCliente(Recorrido &r, SharedLayout *shell, const QString &id, const QString &ruta) {
        Navigator *nav = Navigator::of(shell);
        QWidget *lista = nav->current();
        auto *pagina = shell->findChild<PaginaClientes *>();
        QVERIFY(pagina);
        QVERIFY(QTest::qWaitFor([&] { return ClientesRig::filaDe(pagina->modelo(), id) >= 0; }, kEsperaLarga));
        QVERIFY(ClientesRig::pulsar(pagina, id, ClientesTableModel::ColAcciones, 0));
        DetalleCliente *detalle = nullptr;
        QVERIFY(
            QTest::qWaitFor([&] { return (detalle = qobject_cast<DetalleCliente *>(nav->current())); }, kEsperaLarga));
        r.revisar(ruta + QStringLiteral(", detalle"));
        QVERIFY(Recorrido::pulsar(detalle->botonEditar()));
        QVERIFY(detalle->editando());
        r.revisar(ruta + QStringLiteral(", detalle editando"));
        QVERIFY(Recorrido::pulsar(detalle->findChild<QWidget *>(QStringLiteral("volverAtras"))));
        QVERIFY(QTest::qWaitFor([&] { return nav->current() == lista; }, kEsperaLarga));
    }

    // The bulk actions' pickers and dialogs over a shipment, a pickup, and both at once (which asks for one kind).
    void recorrerAccionesEnLote(Recorrido &r, SharedLayout *shell) {
        rig::Tabla tabla{shell->findChild<OrdenesTableScreen *>()};
        QVERIFY(tabla.page);
        QVERIFY(QTest::qWaitFor([&] { return tabla.page->cargasEjecutadas() >= 1 && !tabla.page->cargando(); },
                                kEsperaLarga));
        QVERIFY(tabla.tocar(QStringLiteral("chipEstado_TODAS")));
        const auto abrir = [&](const QString &accion, const QString &paso) {
            QVERIFY2(tabla.elegirAccion(accion), qPrintable(paso));
            r.revisarDialogo(QStringLiteral("lote, ") + paso);
        };
        QVERIFY(tabla.marcar(ordenId));
        abrir(OrdenesTableScreen::AccionFecha, QStringLiteral("fecha de entrega"));
        abrir(OrdenesTableScreen::AccionEstado, QStringLiteral("estado"));
        abrir(OrdenesTableScreen::AccionRepartidor, QStringLiteral("repartidor"));
        QVERIFY(tabla.marcar(ordenId));
        QVERIFY(tabla.marcar(recogidaId));
        abrir(OrdenesTableScreen::AccionFecha, QStringLiteral("fecha de recogida"));
        abrir(OrdenesTableScreen::AccionEstado, QStringLiteral("estado de recogida"));
        abrir(OrdenesTableScreen::AccionRecolector, QStringLiteral("recolector"));
        QVERIFY(tabla.marcar(ordenId));
        abrir(OrdenesTableScreen::AccionEstado, QStringLiteral("tipos mezclados"));
        // Deleting asks first, naming how many go.
        QVERIFY(tabla.elegirAccion(OrdenesTableScreen::AccionEliminar));
        QVERIFY(Recorrido::pulsar(tabla.page->findChild<QWidget *>(QStringLiteral("ejecutarAccion"))));
        r.revisarDialogo(QStringLiteral("lote, eliminar"));
        QVERIFY(tabla.marcar(ordenId));
        QVERIFY(tabla.marcar(recogidaId));
        QVERIFY(tabla.page->modelo()->seleccion().isEmpty());
    }

    // The receipt of the walk's order, sent to print: Qt's print dialog and the window of its "Propiedades" speak
    // Spanish throughout, its title too (the job keeps the system's name). Cancelled, the receipt stays open.
    void recorrerImpresionDelRecibo(Recorrido &r, SharedLayout *shell) {
        rig::Tabla tabla{shell->findChild<OrdenesTableScreen *>()};
        QVERIFY(tabla.page);
        const int fila = tabla.filaDe(ordenId);
        QVERIFY(fila >= 0);
        QVERIFY(tabla.pulsarAccion(ordenId, OrdenesTabla::AccionFila::Recibo));
        QPointer<QDialog> recibo = r.revisarSinCerrar(QStringLiteral("recibo"));
        QVERIFY(recibo);
        QVERIFY(Ui::click(recibo, QStringLiteral("Imprimir Recibo")));
        QPrintDialog *impresion = nullptr;
        QVERIFY(QTest::qWaitFor(
            [&] {
                for (QWidget *w : QApplication::topLevelWidgets())
                    if (auto *d = qobject_cast<QPrintDialog *>(w); d && d->isVisible())
                        impresion = d;
                return impresion != nullptr;
            },
            kEsperaLarga));
        r.revisarSinCerrar(QStringLiteral("recibo, imprimir"));
        QCOMPARE(impresion->printer()->docName(), QStringLiteral("Document"));
        QCOMPARE(impresion->windowTitle(), QStringLiteral("Imprimir Recibo"));
        r.anotar(QStringLiteral("recibo, imprimir"), ToolkitTexts::english(impresion));
        QVERIFY(ToolkitTexts::withPrintProperties(impresion, [&](QDialog *propiedades) {
            r.anotar(QStringLiteral("recibo, imprimir, propiedades"), ToolkitTexts::english(propiedades));
        }));
        impresion->reject();
        QVERIFY(QTest::qWaitFor([&] { return !impresion->isVisible(); }, kEsperaLarga));
        QVERIFY(recibo && recibo->isVisible());
        r.revisarDialogo(QStringLiteral("recibo, impresión cancelada"));
    }

    // The mass e-mail's pictures: the system's file dialog over a folder of pictures names their kinds and dates in
    // Spanish, as everything else it shows.
    void recorrerSelectorDeImagenes(Recorrido &r, SharedLayout *shell) {
        QTemporaryDir carpeta;
        QVERIFY(carpeta.isValid());
        for (const char *nombre : {"playa.png", "paquete.jpg"}) {
            QImage foto(40, 30, QImage::Format_RGB32);
            foto.fill(Qt::darkGreen);
            QVERIFY(foto.save(carpeta.filePath(QLatin1String(nombre))));
        }
        QVERIFY(Ui::click(shell, QStringLiteral("Agregar Imágenes")));
        QFileDialog *dialogo = nullptr;
        QVERIFY(QTest::qWaitFor(
            [&] {
                for (QWidget *w : QApplication::topLevelWidgets())
                    if (auto *d = qobject_cast<QFileDialog *>(w); d && d->isVisible())
                        dialogo = d;
                return dialogo != nullptr;
            },
            kEsperaLarga));
        dialogo->setDirectory(carpeta.path());
        r.anotar(QStringLiteral("agregar imágenes"), ToolkitTexts::fileListProblems(dialogo));
        r.anotar(QStringLiteral("agregar imágenes"), ToolkitTexts::english(dialogo));
        r.revisarDialogo(QStringLiteral("agregar imágenes"));
    }

    // Every section of the shipping settings; the self-service form they let the user try, and the way back.
    void recorrerAjustes(Recorrido &r, SharedLayout *shell) {
        Navigator *nav = Navigator::of(shell);
        QWidget *ajustes = nav->current();
        const auto tarjetas = shell->findChildren<QWidget *>(QRegularExpression(QStringLiteral("^tarjeta_")));
        QStringList claves;
        for (QWidget *t : tarjetas)
            claves << t->objectName();
        for (const QString &clave : claves) {
            QVERIFY(Recorrido::pulsar(ajustes->findChild<QWidget *>(clave)));
            r.revisar(QStringLiteral("ajustes ") + clave);
            if (nav->current() != ajustes) {
                // A section that is a page of its own (the integrations).
                nav->pop();
                QVERIFY(QTest::qWaitFor([&] { return nav->current() == ajustes; }, kEsperaLarga));
                continue;
            }
            if (QWidget *libras = visible(ajustes, "calculo_automatico_por_libras")) {
                // The amount fields it shows, then back as it was (nothing left to save).
                QVERIFY(Recorrido::pulsar(libras));
                r.revisar(QStringLiteral("ajustes, importes"));
                QVERIFY(Recorrido::pulsar(libras));
            }
            if (Recorrido::pulsar(visible(ajustes, "agregarSucursal"))) {
                r.revisarDialogo(QStringLiteral("agregar sucursal"));
                QVERIFY2(Recorrido::pulsar(visible(ajustes, "editarSucursal")), "the walk's branch is not listed");
                r.revisarDialogo(QStringLiteral("editar sucursal"));
                QVERIFY(Recorrido::pulsar(visible(ajustes, "eliminarSucursal")));
                r.revisarDialogo(QStringLiteral("eliminar sucursal"));
            }
            if (QWidget *probar = visible(ajustes, "probarFormulario")) {
                QVERIFY(Recorrido::pulsar(probar));
                QVERIFY(QTest::qWaitFor([&] { return nav->current() != ajustes; }, kEsperaLarga));
                r.revisar(QStringLiteral("probar formulario"));
                // A visible way back, not only the keyboard's.
                QWidget *volver = nav->current()->findChild<QWidget *>(QStringLiteral("atras"));
                QVERIFY2(volver && volver->isVisible(), "the self-service form offers no way back");
                QVERIFY(Recorrido::pulsar(volver));
                QVERIFY(QTest::qWaitFor([&] { return nav->current() == ajustes; }, kEsperaLarga));
            }
            QVERIFY(Recorrido::pulsar(visible(ajustes, "volverAAjustes")));
        }
    }
};

int main(int argc, char **argv) {
    WindowFit::useFormScreens();
    QApplication app(argc, argv);
    prepareTestApplication();
    ToolkitTexts::listen();
    TestVentanasEscritorio test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_ventanas_escritorio.moc"
