// quenzar-test: timeout 900
// quenzar-test: parts secciones:grande secciones:chico secciones:grande-2 secciones:chico-2
// quenzar-test: parts encima:grande encima:chico empleado suspendida
// quenzar-test: cost 200
// The desktop form walked the way its users walk it, between the smallest window it supports (1024 × 700) and a
// large one (1440 × 900): every page is checked at one size, resized to the other through the sizes between, and
// checked there; its dialogs open at the size the window has then, and each row of a walk starts at the other end,
// so every dialog is seen at both. The administrator goes through every section of the shell and what each opens
// (forms, a picked ticket or conversation, detail pages, dialogs, the label's and the receipt's printing, Qt's print
// and file dialogs) and the pages opened over the shell; the employee through the start page and the sections he
// may open. Every step must settle and fit (support/recorrido.h says what that holds to). The data is the run
// command's demo, with names and texts made long on purpose, the way users write them, and an "&" in the company's
// and a sender's name.
#include "app/censo_comun.h"
#include "app/quenzar_app.h"
#include "models/usuario.h"
#include "platform/app_form.h"
#include "platform/supabase/http_transport.h"
#include "platform/supabase/supabase_client.h"
#include "platform/ui/navigator.h"
#include "platform/ui/snack_bar.h"
#include "screens/acceso/account_suspended_screen.h"
#include "screens/acceso/login_supabase_screen.h"
#include "screens/autoservicio/autoservicio_form_screen.h"
#include "screens/ordenes/ordenes_table_screen.h"
#include "screens/pagos/pagos_repartidores_screen.h"
#include "screens/panel/page_registry.h"
#include "screens/soporte/chat_admin_screen.h"
#include "screens/soporte/soporte_empresa_screen.h"
#include "services/soporte/tickets_soporte_service.h"
#include "support/app_harness.h"
#include "support/clientes_rig.h"
#include "support/courier_data.h"
#include "support/demo_backend.h"
#include "support/fake_capture.h"
#include "support/fake_platform.h"
#include "support/net_fault.h"
#include "support/orden_form_driver.h"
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
#include "widgets/soporte/lista_conversaciones.h"
#include "widgets/soporte/lista_tickets.h"
#include "widgets/soporte/panel_lista_tickets.h"

#include <QAbstractButton>
#include <QApplication>
#include <QCalendarWidget>
#include <QFileDialog>
#include <QLineEdit>
#include <QNetworkAccessManager>
#include <QNetworkReply>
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

DemoBackend *g_demo = nullptr;

const QString kNombreEmpresa =
    QStringLiteral("Distribuidora Internacional de Paquetería & Mensajería del Caribe Occidental S.A.");
// A long title with a long unbroken word in it (an error code pasted in).
const QString kTituloLargo =
    QStringLiteral("La impresora de etiquetas deja de responder después de actualizar el controlador: "
                   "Error_de_comunicacion_con_el_dispositivo_USB_0x80070057_al_imprimir_la_etiqueta");
const QString kEmisorLargo = QStringLiteral("Roberto Alejandro Fernández de Córdoba & Sotomayor");
const QString kDestinatarioLargo = QStringLiteral("Carmen Lucía Valdés Hechavarría de Céspedes");
const QString kRepartidorLargo = QStringLiteral("Juan Carlos Hernández Villavicencio de la Caridad");

// The window the walk starts at, from the row's name: "grande" starts large, "chico" at the smallest.
std::pair<QSize, QSize> tamanosDeLaFila() {
    return Censo::tamanosDeLaFila(WindowFit::kDesktopSmallest, WindowFit::kDesktopLarge);
}

std::unique_ptr<QuenzarApp> abrirVentana(QSize tamano) {
    return Censo::abrirVentana(WindowFit::kDesktopLarge, tamano);
}

bool entrar(Recorrido &r, QuenzarApp *window, const QString &email) {
    return Censo::entrar(r, window, email, g_demo->password(email));
}

// The demo's notice of the platform to the company's staff opens over the first page of the session once its
// channel has joined: it is checked when it opens and closed with its own "Cerrar", which marks it read (dismissed
// otherwise, it opens again over the next section).
void revisarAvisoDeLaPlataforma(Recorrido &r) {
    if (!QTest::qWaitFor([] { return Ui::dialog(QStringLiteral("Bienvenidos")) != nullptr; }, kEsperaLarga)) {
        r.anotar(QStringLiteral("aviso de la plataforma"), {QStringLiteral("the demo's notice never opened")});
        return;
    }
    QPointer<QDialog> aviso = r.revisarSinCerrar(QStringLiteral("aviso de la plataforma"));
    if (!aviso || !Ui::click(aviso, QStringLiteral("Cerrar")) ||
        !QTest::qWaitFor([&] { return !aviso || !aviso->isVisible(); }, kEsperaLarga))
        r.anotar(QStringLiteral("aviso de la plataforma"), {QStringLiteral("the notice did not close")});
}

SharedLayout *shellDe(QuenzarApp *window) {
    QWidget *page = window->navigator()->current();
    if (auto *shell = qobject_cast<SharedLayout *>(page))
        return shell;
    return page ? page->findChild<SharedLayout *>() : nullptr;
}

using Censo::elegirTicket;

// The shown widget named `name` under `root` (several pages of a stack may hold one of that name).
QWidget *visible(QWidget *root, const char *name) {
    for (QWidget *w : root->findChildren<QWidget *>(QLatin1String(name)))
        if (w->isVisible())
            return w;
    return nullptr;
}

QJsonObject usuarioComoFila(const QString &usuarioId) {
    const auto rows = backend().query(
        QStringLiteral("select to_jsonb(u)::text as j from usuarios u where id = ?::uuid"), {usuarioId});
    return rows.isEmpty() ? QJsonObject()
                          : QJsonDocument::fromJson(rows.first().value("j").toString().toUtf8()).object();
}

} // namespace

class TestVentanasEscritorio : public QObject {
    Q_OBJECT

    TestBackend::User repartidor;
    QString empleadoId;
    QString ordenId;
    QString recogidaId;
    QString emisorId;
    QString destinatarioId;
    QString solicitudId;

private Q_SLOTS:
    void initTestCase() {
        QVERIFY(g_demo);
        QVERIFY2(g_demo->ok(), qPrintable(g_demo->problema()));
        const TestBackend::Company empresa = Censo::empresaDemo();
        QVERIFY(backend().exec(QStringLiteral("update tenants set nombre = ? where id = ?::uuid"),
                               {kNombreEmpresa, empresa.id}));
        repartidor = CourierData::createCourier(empresa, kRepartidorLargo, {});
        QVERIFY(!repartidor.usuarioId.isEmpty());
        const auto empleados = backend().query(QStringLiteral("select id::text as id from usuarios where email = ?"),
                                               {DemoBackend::kEmpleado});
        QVERIFY(!empleados.isEmpty());
        empleadoId = empleados.first().value("id").toString();
        QVERIFY(backend().exec(QStringLiteral("update usuarios set nombre = ? where id = ?::uuid"),
                               {QStringLiteral("Ana Beatriz Gutiérrez Montenegro de la Concepción"), empleadoId}));
        CourierData::createCourier(empresa, QStringLiteral("Raúl Ernesto Domínguez Santiesteban de la Torre"),
                                   {{"tipo_repartidor", "RECOLECTOR"}});
        // Staff whose name and address are long, as the cards of the staff pages show them.
        TestBackend::UserOptions largo;
        largo.rol = Rol::Empleado;
        largo.tenantId = empresa.id;
        largo.nombre = QStringLiteral("María de los Ángeles Villavicencio Hernández de la Caridad y Montenegro");
        largo.email = QStringLiteral("maria.de.los.angeles.villavicencio.hernandez.montenegro@caribe.demo");
        QVERIFY(!backend().createUser(largo).usuarioId.isEmpty());
        // A branch besides the demo's, named and placed at length.
        QVERIFY(backend().exec(
            QStringLiteral("insert into sucursales (tenant_id, nombre, pais, provincia, municipio, direccion, "
                           "es_principal) values (?::uuid, ?, 'Estados Unidos', 'Florida', 'Miami', ?, false)"),
            {empresa.id, QStringLiteral("Sucursal Centro Comercial Internacional de la Pequeña Habana"),
             QStringLiteral("Avenida Calle Ocho número 1550 entre la Veintisiete y la Veintiocho, local 14")}));
        emisorId = CourierData::insertRow(QStringLiteral("emisores"),
                                          {{"tenant_id", empresa.id},
                                           {"nombre", kEmisorLargo},
                                           {"email", QStringLiteral("roberto.alejandro.fernandez.cordoba@correo-muy-"
                                                                    "largo.example")},
                                           {"telefono", QStringLiteral("3055550100")}});
        destinatarioId = CourierData::insertRow(
            QStringLiteral("destinatarios"),
            {{"tenant_id", empresa.id},
             {"nombre", kDestinatarioLargo},
             {"telefono", QStringLiteral("53512345678")},
             {"provincia", QStringLiteral("Santiago de Cuba")},
             {"municipio", QStringLiteral("Palma Soriano")},
             {"direccion", QStringLiteral("Calle Martí número 1234 entre Avenida de los Libertadores y Carretera "
                                          "Central, reparto Vista Hermosa")}});
        QVERIFY(!emisorId.isEmpty() && !destinatarioId.isEmpty());
        ordenId = CourierData::insertOrden(
                      empresa.id, {{"estado", "POR ENVIAR"},
                                   {"emisor_id", emisorId},
                                   {"destinatario_id", destinatarioId},
                                   {"emisor_nombre", kEmisorLargo},
                                   {"destinatario_nombre", kDestinatarioLargo},
                                   {"descripcion", QStringLiteral("Medicinas, ropa de niños y dos pares de zapatos "
                                                                  "deportivos")},
                                   {"repartidor_nombre", kRepartidorLargo},
                                   {"cantidad_remesa", 150},
                                   {"tiene_remesa", true},
                                   {"es_urgente", true}})
                      .id;
        QVERIFY(!ordenId.isEmpty());
        recogidaId = CourierData::insertOrden(
                         empresa.id, {{"estado", "POR RECOGER"},
                                      {"tipo_orden", "RECOGIDA"},
                                      {"emisor_nombre", kEmisorLargo},
                                      {"descripcion", QStringLiteral("Dos cajas de libros y una bicicleta desarmada")}})
                         .id;
        QVERIFY(!recogidaId.isEmpty());
        solicitudId =
            PagosRig::solicitud(empresa, repartidor, {{"monto", 42.5}, {"ordenes_incluidas", QStringList{ordenId}}});
        QVERIFY(!solicitudId.isEmpty());
        const auto admins = backend().query(QStringLiteral("select auth_id::text as a from usuarios where email = ?"),
                                            {DemoBackend::kAdministrador});
        QVERIFY(!admins.isEmpty());
        QVERIFY(backend().exec(
            QStringLiteral("insert into soporte_tickets (tenant_id, titulo, descripcion, tipo_problema, prioridad, "
                           "estado, created_by) values (?::uuid, ?, ?, 'Otro', 'urgente', 'pendiente', ?::uuid)"),
            {empresa.id, kTituloLargo, QStringLiteral("Desde ayer no podemos imprimir ninguna etiqueta."),
             admins.first().value("a")}));
        // The courier chat with as many conversations as its list shows at a height between the sizes: there the
        // room it keeps under its last row for "+" decides whether it needs its scroll bar.
        QList<TestBackend::User> conChat{repartidor};
        for (int i = 1; i <= 8; ++i)
            conChat << CourierData::createCourier(empresa,
                                                  QStringLiteral("Repartidor de la Ruta %1 de Centro Habana y "
                                                                 "Cerro")
                                                      .arg(i),
                                                  {});
        for (const TestBackend::User &conQuien : conChat) {
            const auto conv = backend().query(
                QStringLiteral("insert into conversaciones_soporte (tenant_id, repartidor_auth_id, estado) values "
                               "(?::uuid, ?::uuid, 'ABIERTA') returning id::text as id"),
                {empresa.id, conQuien.authId});
            QVERIFY(!conv.isEmpty());
            QVERIFY(backend().exec(
                QStringLiteral("insert into mensajes_soporte (conversacion_id, remitente_auth_id, mensaje, tenant_id) "
                               "values (?::uuid, ?::uuid, ?, ?::uuid)"),
                {conv.first().value("id"), conQuien.authId,
                 QStringLiteral("Buenas tardes, la dirección de la orden no existe y el teléfono del destinatario no "
                                "contesta; ¿la devuelvo al almacén o intento mañana por la mañana?"),
                 empresa.id}));
        }
    }

    void init() { prepararEscritorio(); }

    // The administrator opens every section from the menu, and in them the forms, lists and dialogs a user opens.
    // The sections are walked in two halves (every other entry), each at both sizes: the whole walk outlasted a
    // test function's time under the sanitizers on a busy machine, and the halves run side by side.
    void secciones_data() {
        QTest::addColumn<int>("mitad");
        QTest::newRow("grande") << 0;
        QTest::newRow("chico") << 0;
        QTest::newRow("grande-2") << 1;
        QTest::newRow("chico-2") << 1;
    }
    void secciones() {
        QFETCH(int, mitad);
        const auto [tamano, otro] = tamanosDeLaFila();
        std::unique_ptr<QuenzarApp> window = abrirVentana(tamano);
        Recorrido r(window.get(), tamano, otro);
        QVERIFY(entrar(r, window.get(), DemoBackend::kAdministrador));
        QVERIFY(QTest::qWaitFor([&] { return shellDe(window.get()) != nullptr; }, kEsperaLarga));
        revisarAvisoDeLaPlataforma(r);
        if (mitad == 0)
            r.revisar(QStringLiteral("panel"));

        const QList<SharedLayout::MenuEntry> &menu = SharedLayout::menuTable();
        for (qsizetype i = mitad; i < menu.size(); i += 2) {
            const SharedLayout::MenuEntry &entrada = menu.at(i);
            SharedLayout *shell = abrirSeccion(window.get(), entrada.route);
            QVERIFY2(shell, qPrintable(entrada.route));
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
            } else if (entrada.route == QLatin1String("chat_soporte")) {
                recorrerChat(r, window.get());
                if (QTest::currentTestFailed())
                    return;
            } else if (entrada.route == QLatin1String("ordenes")) {
                QVERIFY(Recorrido::pulsar(visible(shell, "botonSalidasProgramadas")));
                r.revisarDialogo(QStringLiteral("salidas programadas"));
                recorrerAccionesEnLote(r, shell);
                if (QTest::currentTestFailed())
                    return;
                recorrerImpresiones(r, shell);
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
            } else if (entrada.route == QLatin1String("repartidores") || entrada.route == QLatin1String("empleados")) {
                recorrerPersonal(r, shell, entrada.route);
                if (QTest::currentTestFailed())
                    return;
            } else if (entrada.route == QLatin1String("buscar_orden")) {
                recorrerBusqueda(r, shell);
                if (QTest::currentTestFailed())
                    return;
            }
        }

        if (mitad == 1) {
            SharedLayout *shell = shellDe(window.get());
            QVERIFY(Ui::click(shell, QStringLiteral("Cerrar Sesión")));
            r.revisarDialogo(QStringLiteral("cerrar sesión"));
        }
        QVERIFY2(r.sinFaltas(), "the walk's faults are listed above");
    }

    // The pages opened over the shell, and the dialogs they open.
    void encima_data() { filasDeTamano(); }
    void encima() {
        const auto [tamano, otro] = tamanosDeLaFila();
        std::unique_ptr<QuenzarApp> window = abrirVentana(tamano);
        Recorrido r(window.get(), tamano, otro);
        QVERIFY(entrar(r, window.get(), DemoBackend::kAdministrador));
        QVERIFY(QTest::qWaitFor([&] { return shellDe(window.get()) != nullptr; }, kEsperaLarga));
        revisarAvisoDeLaPlataforma(r);
        Navigator *nav = window->navigator();
        const QList<std::pair<QString, std::function<QWidget *()>>> encima = {
            {QStringLiteral("crear orden"), [] { return PageRegistry::create(PageId::CrearOrdenScreen); }},
            {QStringLiteral("pagos de repartidores"),
             [] { return PageRegistry::create(PageId::PagosRepartidoresScreen); }},
            {QStringLiteral("transacciones y remesas"),
             [] { return PageRegistry::create(PageId::HistorialTransaccionesRemesasScreen); }},
            {QStringLiteral("nóminas"), [] { return PageRegistry::createNominasPago(DemoBackend::kEmpresa); }},
            {QStringLiteral("detalle del repartidor"),
             [this] { return PageRegistry::createDetalleRepartidor(usuarioComoFila(repartidor.usuarioId)); }},
            {QStringLiteral("detalle del empleado"),
             [this] { return PageRegistry::createDetalleEmpleado(usuarioComoFila(empleadoId)); }},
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
                // Its calendars open on this month; each is taken back to a month over six weeks, as a user
                // looking for one does with its arrow.
                QPointer<QDialog> rango = r.revisarSinCerrar(QStringLiteral("rango de fechas"));
                QVERIFY(rango);
                for (QCalendarWidget *calendario : rango->findChildren<QCalendarWidget *>()) {
                    const auto seisSemanas = [calendario] {
                        const QDate primero(calendario->yearShown(), calendario->monthShown(), 1);
                        return primero.dayOfWeek() % 7 + primero.daysInMonth() > 35;
                    };
                    for (int i = 0; i < 12 && !seisSemanas(); ++i)
                        QVERIFY(Recorrido::pulsar(
                            calendario->findChild<QWidget *>(QStringLiteral("qt_calendar_prevmonth"))));
                    QVERIFY(seisSemanas());
                }
                r.revisarDialogo(QStringLiteral("rango de fechas, un mes de seis semanas"));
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
                // Its other questions, cancelled: the request stays pending.
                for (const QString &boton : {TarjetasPago::kEditar, TarjetasPago::kCancelar}) {
                    QVERIFY(
                        QTest::qWaitFor([&] { return pagos->filaPendiente(solicitudId).has_value(); }, kEsperaLarga));
                    const QRect donde = vista->rectBoton(*pagos->filaPendiente(solicitudId), boton);
                    QVERIFY(!donde.isEmpty());
                    QTest::mouseClick(vista->viewport(), Qt::LeftButton, {}, donde.center());
                    r.revisarDialogo(QStringLiteral("pagos, ") + boton);
                }
                // The payroll run asks before it writes: its question over the demo's accepted requests, cancelled.
                QVERIFY(Recorrido::pulsar(visible(pagos, "botonPagar")));
                r.revisarDialogo(QStringLiteral("pagos, confirmar pago"));
            }
            nav->pop();
        }
        QVERIFY2(r.sinFaltas(), "the walk's faults are listed above");
    }

    // The employee: his start page, the sections he may open, and the refusal of those he may not.
    void empleado() {
        std::unique_ptr<QuenzarApp> window = abrirVentana(WindowFit::kDesktopLarge);
        Recorrido r(window.get(), WindowFit::kDesktopLarge, WindowFit::kDesktopSmallest);
        QVERIFY(entrar(r, window.get(), DemoBackend::kEmpleado));
        QVERIFY(QTest::qWaitFor([&] { return shellDe(window.get()) != nullptr; }, kEsperaLarga));
        revisarAvisoDeLaPlataforma(r);
        r.revisar(QStringLiteral("inicio del empleado"));
        for (const SharedLayout::MenuEntry &entrada : SharedLayout::menuTable()) {
            SharedLayout *shell = shellDe(window.get());
            QVERIFY(shell);
            if (SharedLayout::isEmployeeBarredRoute(entrada.route)) {
                QVERIFY(Recorrido::pulsar(shell->menuItem(entrada.route)));
                r.revisar(entrada.route + QStringLiteral(", no permitida"));
                continue;
            }
            QVERIFY2(abrirSeccion(window.get(), entrada.route), qPrintable(entrada.route));
            r.revisar(entrada.route);
        }
        QVERIFY2(r.sinFaltas(), "the walk's faults are listed above");
    }

    // An administrator of a company the platform switched off: the page that says so is where he stays, at the
    // smallest window and a large one, until he signs out.
    void suspendida() {
        const Censo::ContactoDeSoporte contacto;
        const TestBackend::User admin = backend().createUser(Censo::empresaApagada(), Rol::Administrador);
        QVERIFY(!admin.usuarioId.isEmpty());
        std::unique_ptr<QuenzarApp> window = abrirVentana(WindowFit::kDesktopSmallest);
        Recorrido r(window.get(), WindowFit::kDesktopSmallest, WindowFit::kDesktopLarge);
        QVERIFY(Censo::entrar(r, window.get(), admin.email, admin.password));
        auto *pagina = Censo::paginaMostrada<AccountSuspendedScreen>(window.get());
        QVERIFY(pagina);
        r.revisar(QStringLiteral("empresa suspendida"));
        QVERIFY(Recorrido::pulsar(pagina->findChild<QWidget *>(QStringLiteral("cerrarSesion"))));
        QVERIFY(Censo::paginaMostrada<LoginSupabaseScreen>(window.get()));
        QVERIFY2(r.sinFaltas(), "the walk's faults are listed above");
    }

private:
    static void filasDeTamano() {
        QTest::addColumn<int>("unused");
        QTest::newRow("grande") << 0;
        QTest::newRow("chico") << 0;
    }

    // Opens the menu entry `ruta` and waits for its page; answers the shell that shows it.
    static SharedLayout *abrirSeccion(QuenzarApp *window, const QString &ruta) {
        SharedLayout *shell = shellDe(window);
        if (!shell || !Recorrido::pulsar(shell->menuItem(ruta)))
            return nullptr;
        if (!QTest::qWaitFor(
                [&] {
                    SharedLayout *s = shellDe(window);
                    return s && s->currentRoute() == ruta;
                },
                kEsperaLarga))
            return nullptr;
        return shellDe(window);
    }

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

    // The staff pages: the new person's form (the courier's with its provinces' dialog), a person's detail from
    // the list, and what a courier's card asks before it changes him.
    void recorrerPersonal(Recorrido &r, SharedLayout *shell, const QString &ruta) {
        Navigator *nav = Navigator::of(shell);
        QWidget *lista = nav->current();
        const bool repartidores = ruta == QLatin1String("repartidores");
        const char *tarjeta = repartidores ? "tarjetaRepartidor" : "tarjetaEmpleado";
        QVERIFY(QTest::qWaitFor([&] { return visible(lista, tarjeta) != nullptr; }, kEsperaLarga));
        if (repartidores) {
            for (const char *accion : {"botonMaster", "botonSuspension", "botonEliminar"}) {
                QVERIFY2(Recorrido::pulsar(visible(lista, accion)), accion);
                r.revisarDialogo(ruta + QStringLiteral(", ") + QLatin1String(accion));
            }
        } else {
            QVERIFY(Recorrido::pulsar(visible(lista, "eliminar")));
            r.revisarDialogo(ruta + QStringLiteral(", eliminar"));
        }
        QVERIFY(Recorrido::pulsar(repartidores ? visible(lista, tarjeta) : visible(lista, "verDetalles")));
        QVERIFY(QTest::qWaitFor([&] { return nav->current() != lista; }, kEsperaLarga));
        r.revisar(ruta + QStringLiteral(", detalle"));
        nav->pop();
        QVERIFY(QTest::qWaitFor([&] { return nav->current() == lista; }, kEsperaLarga));
        QVERIFY(Recorrido::pulsar(visible(lista, "botonFormulario")));
        r.revisar(ruta + QStringLiteral(", formulario"));
        if (repartidores) {
            QVERIFY(Recorrido::pulsar(visible(lista, "seleccionarProvincias")));
            r.revisarDialogo(QStringLiteral("repartidores, provincias"));
        }
    }

    // An order looked for by its number: the results, then the way back.
    void recorrerBusqueda(Recorrido &r, SharedLayout *shell) {
        Navigator *nav = Navigator::of(shell);
        QWidget *busqueda = nav->current();
        auto *numero = busqueda->findChild<QLineEdit *>(QStringLiteral("numeroOrden"));
        QVERIFY(numero);
        numero->setText(CourierData::ordenColumn(ordenId, QStringLiteral("numero_orden")).toString());
        QVERIFY(Recorrido::pulsar(visible(busqueda, "buscarOrdenes")));
        QVERIFY(QTest::qWaitFor([&] { return nav->current() != busqueda; }, kEsperaLarga));
        r.revisar(QStringLiteral("buscar_orden, resultados"));
        while (nav->current() != busqueda && nav->depth() > 1)
            nav->pop();
        QVERIFY(QTest::qWaitFor([&] { return nav->current() == busqueda; }, kEsperaLarga));
    }

    // The courier chat: the conversation list with its "+" over it, a conversation picked, and the dialog "+" opens.
    void recorrerChat(Recorrido &r, QuenzarApp *window) {
        auto *chat = window->findChild<ChatAdminScreen *>();
        QVERIFY(chat);
        QVERIFY(
            QTest::qWaitFor([&] { return !chat->cargando() && chat->lista()->model()->rowCount() > 0; }, kEsperaLarga));
        r.revisar(QStringLiteral("chat_soporte, cargado"));
        QVERIFY(Recorrido::pulsar(chat->findChild<QWidget *>(QStringLiteral("nuevaConversacion"))));
        r.revisarDialogo(QStringLiteral("chat_soporte, nueva conversación"));
        // A conversation, opened from the list.
        Navigator *nav = window->navigator();
        QWidget *lista = nav->current();
        ListaConversaciones *conversaciones = chat->lista();
        const QModelIndex primera = conversaciones->model()->index(0, 0);
        QTest::mouseClick(conversaciones->viewport(), Qt::LeftButton, {}, conversaciones->visualRect(primera).center());
        QVERIFY(QTest::qWaitFor([&] { return nav->current() != lista; }, kEsperaLarga));
        r.revisar(QStringLiteral("chat_soporte, conversación"));
        nav->pop();
        QVERIFY(QTest::qWaitFor([&] { return nav->current() == lista; }, kEsperaLarga));
    }

    // The bulk actions' pickers and dialogs over a shipment, a pickup, and both at once (which asks for one kind).
    void recorrerAccionesEnLote(Recorrido &r, SharedLayout *shell) {
        rig::Tabla tabla{shell->findChild<OrdenesTableScreen *>()};
        QVERIFY(tabla.page);
        QVERIFY(QTest::qWaitFor([&] { return tabla.page->cargasEjecutadas() >= 1 && !tabla.page->cargando(); },
                                kEsperaLarga));
        QVERIFY(tabla.tocar(QStringLiteral("chipEstado_TODAS")));
        r.asentar(QStringLiteral("ordenes, todas"));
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

    // The walk's order sent to print: its package label ("Imprimir Etiqueta del Paquete") and its receipt, through
    // Qt's print dialog and the window of its "Propiedades", which speak Spanish throughout, its title too (the job
    // keeps the system's name). Cancelled, the receipt stays open.
    void recorrerImpresiones(Recorrido &r, SharedLayout *shell) {
        rig::Tabla tabla{shell->findChild<OrdenesTableScreen *>()};
        QVERIFY(tabla.page);
        QVERIFY(tabla.filaDe(ordenId) >= 0);
        QVERIFY(tabla.pulsarAccion(ordenId, OrdenesTabla::AccionFila::Etiqueta));
        r.revisarDialogo(QStringLiteral("etiqueta"));
        // The pages a row opens over the table, and the repeat of a delivered order.
        Navigator *nav = Navigator::of(shell);
        QWidget *lista = nav->current();
        const auto demo = [](const char *estado) {
            const auto filas = backend().query(
                QStringLiteral("select id::text as id from ordenes where tenant_id = ?::uuid and estado = ? "
                               "order by fecha_creacion limit 1"),
                {DemoBackend::kEmpresa, QString::fromLatin1(estado)});
            return filas.isEmpty() ? QString() : filas.first().value("id").toString();
        };
        const QList<std::tuple<QString, OrdenesTabla::AccionFila, QString>> paginas{
            {ordenId, OrdenesTabla::AccionFila::Ver, QStringLiteral("ver orden")},
            {ordenId, OrdenesTabla::AccionFila::Editar, QStringLiteral("editar orden")},
            {demo("EN REPARTO"), OrdenesTabla::AccionFila::Mapa, QStringLiteral("mapa del repartidor")}};
        for (const auto &[id, accion, paso] : paginas) {
            QVERIFY2(tabla.pulsarAccion(id, accion), qPrintable(paso));
            QVERIFY(QTest::qWaitFor([&] { return nav->current() != lista; }, kEsperaLarga));
            r.revisar(paso);
            nav->pop();
            QVERIFY(QTest::qWaitFor([&] { return nav->current() == lista; }, kEsperaLarga));
        }
        QVERIFY(tabla.pulsarAccion(demo("ENTREGADO"), OrdenesTabla::AccionFila::Recargar));
        r.revisarDialogo(QStringLiteral("recargar orden"));
        QVERIFY(tabla.pulsarAccion(ordenId, OrdenesTabla::AccionFila::Eliminar));
        r.revisarDialogo(QStringLiteral("eliminar orden"));
        QVERIFY(tabla.pulsarAccion(ordenId, OrdenesTabla::AccionFila::Recibo));
        QPointer<QDialog> recibo = r.revisarSinCerrar(QStringLiteral("recibo"));
        QVERIFY(recibo);
        QVERIFY(Ui::click(recibo, QStringLiteral("Imprimir Recibo")));
        QPrintDialog *impresion = nullptr;
        // The first print of the process loads the printing module and asks the print service for its printers:
        // seconds alone, past the suite's bound twice under the busy suite (load 53-61).
        QVERIFY(QTest::qWaitFor(
            [&] {
                for (QWidget *w : QApplication::topLevelWidgets())
                    if (auto *d = qobject_cast<QPrintDialog *>(w); d && d->isVisible())
                        impresion = d;
                return impresion != nullptr;
            },
            2 * kEsperaLarga));
        r.revisarSinCerrar(QStringLiteral("recibo, imprimir"));
        QCOMPARE(impresion->printer()->docName(), QStringLiteral("Document"));
        QCOMPARE(impresion->windowTitle(), QStringLiteral("Imprimir Recibo"));
        QVERIFY(ToolkitTexts::withPrintProperties(impresion, [&](QDialog *propiedades) {
            r.anotar(QStringLiteral("recibo, imprimir, propiedades"), ToolkitTexts::english(propiedades));
        }));
        impresion->reject();
        QVERIFY(QTest::qWaitFor([&] { return !impresion->isVisible(); }, kEsperaLarga));
        QVERIFY(recibo && recibo->isVisible());
        r.revisarDialogo(QStringLiteral("recibo, impresión cancelada"));
    }

    // The mass e-mail's pictures: the system's file dialog over a folder of pictures names their kinds and dates in
    // Spanish and shows its columns whole; then pictures picked and on their way up, the button saying so.
    void recorrerSelectorDeImagenes(Recorrido &r, SharedLayout *shell) {
        QTemporaryDir carpeta;
        QVERIFY(carpeta.isValid());
        QStringList fotos;
        for (const char *nombre : {"playa.png", "paquete.jpg"}) {
            QImage foto(40, 30, QImage::Format_RGB32);
            foto.fill(Qt::darkGreen);
            fotos << carpeta.filePath(QLatin1String(nombre));
            QVERIFY(foto.save(fotos.last()));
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
        r.revisarDialogo(QStringLiteral("agregar imágenes"));

        FakeImagePicker *picker = FakeImagePicker::install();
        picker->galleryFiles = fotos;
        {
            // The upload held on the wire: the button shows its progress for as long as it lasts.
            NetFault colgada(NetFault::Mode::Hang);
            QVERIFY(Ui::click(shell, QStringLiteral("Agregar Imágenes")));
            QVERIFY(QTest::qWaitFor(
                [&] { return Ui::button(shell, QStringLiteral("Subiendo...")) && colgada.held() > 0; }, kEsperaLarga));
            r.revisarEsperando(QStringLiteral("enviar_push_emisores, subiendo"));
            // Ended now rather than at the request's time limit: the page tells of the failure.
            const auto enCurso = supabase().transport().manager()->findChildren<QNetworkReply *>();
            for (QNetworkReply *reply : enCurso)
                reply->abort();
        }
        QVERIFY(QTest::qWaitFor([&] { return Ui::button(shell, QStringLiteral("Agregar Imágenes")); }, kEsperaLarga));
    }

    // An order sent through the self-service form into the walk's own backend, as a customer sends one: the thanks
    // it answers with, closed with its "Aceptar".
    void enviarAutoservicio(Recorrido &r, QWidget *pagina) {
        auto *form = qobject_cast<AutoservicioFormScreen *>(pagina);
        if (!form)
            form = pagina->findChild<AutoservicioFormScreen *>();
        QVERIFY(form);
        QTest::keyClicks(form->telefonoEmisor(), QStringLiteral("3055550123"));
        form->nombreEmisor()->setText(kEmisorLargo);
        QTest::keyClicks(form->emailEmisor(), QStringLiteral("roberto.alejandro@correo-muy-largo.example"));
        QTest::keyClicks(form->telefonoDestinatario(), QStringLiteral("52345678"));
        form->nombreDestinatario()->setText(kDestinatarioLargo);
        form->direccionDestinatario()->setText(
            QStringLiteral("Calle Martí número 1234 entre Avenida de los Libertadores y Carretera Central"));
        QVERIFY(OrdenFormDriver::elegirEnLista(form->provincia(), QStringLiteral("Granma")));
        QVERIFY(OrdenFormDriver::elegirEnLista(form->municipio(), QStringLiteral("Bayamo")));
        r.asentar(QStringLiteral("autoservicio, orden escrita"));
        QVERIFY(Ui::click(form, QStringLiteral("Crear Orden")));
        QVERIFY(QTest::qWaitFor(
            [&] {
                QWidget *gracias = form->findChild<QWidget *>(QStringLiteral("dialogoGracias"));
                return gracias && gracias->isVisible();
            },
            kEsperaLarga));
        QPointer<QDialog> gracias = r.revisarSinCerrar(QStringLiteral("autoservicio, orden creada"));
        QVERIFY(gracias && gracias->objectName() == QLatin1String("dialogoGracias"));
        QVERIFY(Ui::click(gracias, QStringLiteral("Aceptar")));
        QVERIFY(QTest::qWaitFor([&] { return !gracias || !gracias->isVisible(); }, kEsperaLarga));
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
                enviarAutoservicio(r, nav->current());
                if (QTest::currentTestFailed())
                    return;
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
    return Censo::correr<TestVentanasEscritorio>(argc, argv, WindowFit::kDesktopLarge, g_demo);
}

#include "tst_ventanas_escritorio.moc"
