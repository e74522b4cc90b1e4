/*
 * Turns page and dialog ids into new widgets, so that one screen can open another without
 * including its header. The create functions build the real screen for an id and fall back to a
 * placeholder carrying the id's name; pages that need a row, an order or an id have their own
 * functions. The name functions give the text that becomes a placeholder's object name and the key
 * to its Spanish title. The placeholders decide on each show which exits they offer, by their
 * place in the Navigator.
 */
#include "screens/panel/page_registry.h"

#include "screens/ajustes/envios_ajustes_screen.h"
#include "screens/ajustes/informacion_empresa_screen.h"
#include "screens/autoservicio/autoservicio_form_screen.h"
#include "screens/clientes/destinatarios_screen.h"
#include "screens/clientes/emisores_screen.h"
#include "screens/clientes/enviar_push_emisores_screen.h"
#include "screens/ordenes/buscar_orden_screen.h"
#include "screens/ordenes/crear_orden_screen.h"
#include "screens/ordenes/editar_orden_screen.h"
#include "screens/ordenes/ordenes_table_screen.h"
#include "screens/ordenes/recogida_screen.h"
#include "screens/ordenes/ver_orden_screen.h"
#include "screens/pagos/detalle_nomina_screen.h"
#include "screens/pagos/historial_transacciones_remesas_screen.h"
#include "screens/pagos/nominas_pago_screen.h"
#include "screens/pagos/pagos_repartidores_screen.h"
#include "screens/panel/dashboard_screen.h"
#include "screens/panel/empleado_ordenes_screen.h"
#include "screens/personal/detalle_empleado_screen.h"
#include "screens/personal/detalle_repartidor_screen.h"
#include "screens/personal/empleados_screen.h"
#include "screens/personal/mapa_repartidor_screen.h"
#include "screens/personal/repartidores_screen.h"
#include "screens/plataforma/super_admin_dashboard_screen.h"
#include "screens/repartidor/detalle_orden_screen.h"
#include "screens/repartidor/historial_pagos_completo_screen.h"
#include "screens/repartidor/notificaciones_repartidor_screen.h"
#include "screens/repartidor/qr_scanner_fullscreen.h"
#include "screens/repartidor/repartidor_mobile_screen.h"
#include "screens/repartidor/repartidor_perfil_screen.h"
#include "screens/soporte/chat_admin_screen.h"
#include "screens/soporte/chat_repartidor_lista_screen.h"
#include "screens/soporte/soporte_empresa_screen.h"
#include "screens/soporte/soporte_super_admin_screen.h"

#include "models/orden.h"
#include "platform/log.h"
#include "platform/supabase/supabase_client.h"
#include "platform/ui/dialogs.h"
#include "platform/ui/navigator.h"
#include "platform/ui/snack_bar.h"
#include "screens/acceso/login_supabase_screen.h"

#include "services/service_text.h"
#include "widgets/ordenes/orden_print_modal.h"
#include "widgets/ordenes/recibo_print_modal.h"

#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

namespace PageRegistry {

// Gives the enumerator's own spelling as text. That spelling is also the key of the title table
// behind tituloDe, so a renamed page has to change in the enum, here and in that table together.
QString name(PageId page) {
    switch (page) {
    case PageId::DashboardScreen:
        return QStringLiteral("DashboardScreen");
    case PageId::EmpleadoOrdenesScreen:
        return QStringLiteral("EmpleadoOrdenesScreen");
    case PageId::RepartidorMobileScreen:
        return QStringLiteral("RepartidorMobileScreen");
    case PageId::SuperAdminDashboardScreen:
        return QStringLiteral("SuperAdminDashboardScreen");
    case PageId::ChatRepartidorListaScreen:
        return QStringLiteral("ChatRepartidorListaScreen");
    case PageId::OrdenesTableScreen:
        return QStringLiteral("OrdenesTableScreen");
    case PageId::EnviosAjustesScreen:
        return QStringLiteral("EnviosAjustesScreen");
    case PageId::DestinatariosScreen:
        return QStringLiteral("DestinatariosScreen");
    case PageId::EmisoresScreen:
        return QStringLiteral("EmisoresScreen");
    case PageId::RepartidoresScreen:
        return QStringLiteral("RepartidoresScreen");
    case PageId::EmpleadosScreen:
        return QStringLiteral("EmpleadosScreen");
    case PageId::RecogidaScreen:
        return QStringLiteral("RecogidaScreen");
    case PageId::InformacionEmpresaScreen:
        return QStringLiteral("InformacionEmpresaScreen");
    case PageId::ChatAdminScreen:
        return QStringLiteral("ChatAdminScreen");
    case PageId::SoporteEmpresaScreen:
        return QStringLiteral("SoporteEmpresaScreen");
    case PageId::BuscarOrdenScreen:
        return QStringLiteral("BuscarOrdenScreen");
    case PageId::EnviarPushEmisoresScreen:
        return QStringLiteral("EnviarPushEmisoresScreen");
    case PageId::CrearOrdenScreen:
        return QStringLiteral("CrearOrdenScreen");
    case PageId::HistorialTransaccionesRemesasScreen:
        return QStringLiteral("HistorialTransaccionesRemesasScreen");
    case PageId::NotificacionesRepartidorScreen:
        return QStringLiteral("NotificacionesRepartidorScreen");
    case PageId::RepartidorPerfilScreen:
        return QStringLiteral("RepartidorPerfilScreen");
    case PageId::PagosRepartidoresScreen:
        return QStringLiteral("PagosRepartidoresScreen");
    case PageId::SoporteSuperAdminScreen:
        return QStringLiteral("SoporteSuperAdminScreen");
    }
    // Reached only by a value that is no enumerator. The switch has no default on purpose of
    // coverage: compilers that check enum switches can then report a new page that was not given a
    // name.
    return {};
}

// Same contract as for PageId: the result has to match a key of the title table, or a placeholder
// for the page shows the raw class name as its heading.
QString name(OrdenPageId page) {
    switch (page) {
    case OrdenPageId::VerOrdenScreen:
        return QStringLiteral("VerOrdenScreen");
    case OrdenPageId::EditarOrdenScreen:
        return QStringLiteral("EditarOrdenScreen");
    case OrdenPageId::MapaRepartidorScreen:
        return QStringLiteral("MapaRepartidorScreen");
    }
    return {};
}

// The dialog names share one title table with the pages, so a dialog must not take the name of a
// page with another title.
QString name(OrdenDialogId dialog) {
    switch (dialog) {
    case OrdenDialogId::OrdenPrintModal:
        return QStringLiteral("OrdenPrintModal");
    case OrdenDialogId::ReciboPrintModal:
        return QStringLiteral("ReciboPrintModal");
    }
    return {};
}

// The tenant id is handed on unchecked, so an empty one reaches the form as it is.
QWidget *createAutoservicio(const QString &tenantId) {
    return new AutoservicioFormScreen(tenantId);
}

// Builds a new page for one order on each call; nothing is cached, so two calls with the same
// order give two independent widgets. The page gets no parent here, so the caller has to place it
// in a layout or navigator that takes it over.
QWidget *createForOrden(OrdenPageId page, const Orden &orden) {
    switch (page) {
    // Each built page returns itself here, e.g. `case OrdenPageId::X: return new X(orden);`.
    case OrdenPageId::VerOrdenScreen:
        return new VerOrdenScreen(orden);
    case OrdenPageId::EditarOrdenScreen:
        return new EditarOrdenScreen(orden);
    case OrdenPageId::MapaRepartidorScreen:
        return new MapaRepartidorScreen(orden);
    // Catches an id without a case of its own, so the caller gets a page to show and never a null
    // pointer.
    default:
        return new PlaceholderPage(name(page));
    }
}

// Unlike the pages, a dialog gets its parent at once, and Qt deletes it with that parent if nobody
// does so earlier. Each call builds a new dialog, so a caller that opens it repeatedly should
// dispose of it after use instead of letting them pile up under a long-lived parent.
QDialog *createDialogForOrden(OrdenDialogId dialog, const Orden &orden, QWidget *parent) {
    switch (dialog) {
    // Each built dialog returns itself here, e.g. `case OrdenDialogId::X: return new X(orden, parent);`.
    case OrdenDialogId::OrdenPrintModal:
        return new OrdenPrintModal(orden, parent);
    case OrdenDialogId::ReciboPrintModal:
        return new ReciboPrintModal(orden, parent);
    }
    // Stands after the switch instead of in a default, so an enumerator left out can still be
    // reported by the compiler while the caller gets a usable dialog.
    return new PlaceholderDialog(name(dialog), parent);
}

// Builds the bare page without a parent; the caller must take it over. No frame is added here:
// ShellPages::pageForRoute puts the shell around a section, while DashboardScreen and
// EmpleadoOrdenesScreen build their own shell and call back into this function for
// OrdenesTableScreen. That nested call ends there only as long as the orders table does not create
// one of those two start pages in its constructor.
QWidget *create(PageId page) {
    switch (page) {
    // Each built section returns its page here, e.g. `case PageId::X: return new X;`.
    case PageId::DashboardScreen:
        return new DashboardScreen;
    case PageId::EmpleadoOrdenesScreen:
        return new EmpleadoOrdenesScreen;
    case PageId::OrdenesTableScreen:
        return new OrdenesTableScreen;
    case PageId::CrearOrdenScreen:
        return new CrearOrdenScreen;
    case PageId::RepartidorMobileScreen:
        return new RepartidorMobileScreen;
    case PageId::NotificacionesRepartidorScreen:
        return new NotificacionesRepartidorScreen;
    case PageId::RepartidorPerfilScreen:
        return new RepartidorPerfilScreen;
    case PageId::BuscarOrdenScreen:
        return new BuscarOrdenScreen;
    case PageId::RecogidaScreen:
        return new RecogidaScreen;
    case PageId::RepartidoresScreen:
        return new RepartidoresScreen;
    case PageId::EnviosAjustesScreen:
        return new EnviosAjustesScreen;
    case PageId::EmisoresScreen:
        return new EmisoresScreen;
    case PageId::DestinatariosScreen:
        return new DestinatariosScreen;
    case PageId::EnviarPushEmisoresScreen:
        return new EnviarPushEmisoresScreen;
    case PageId::EmpleadosScreen:
        return new EmpleadosScreen;
    case PageId::ChatAdminScreen:
        return new ChatAdminScreen;
    case PageId::ChatRepartidorListaScreen:
        return new ChatRepartidorListaScreen;
    case PageId::SuperAdminDashboardScreen:
        return new SuperAdminDashboardScreen;
    case PageId::SoporteEmpresaScreen:
        return new SoporteEmpresaScreen;
    case PageId::SoporteSuperAdminScreen:
        return new SoporteSuperAdminScreen;
    case PageId::InformacionEmpresaScreen:
        return new InformacionEmpresaScreen;
    case PageId::PagosRepartidoresScreen:
        return new PagosRepartidoresScreen;
    case PageId::HistorialTransaccionesRemesasScreen:
        return new HistorialTransaccionesRemesasScreen;
    // Falls back to a placeholder for an id without a case. Its name comes from name(), so a new
    // page needs its entry there too, or the placeholder has an empty object name and heading.
    default:
        return new PlaceholderPage(name(page));
    }
}

// Separate from createForOrden because this page has no OrdenPageId.
QWidget *createDetalleOrden(const Orden &orden) {
    return new DetalleOrdenScreen(orden);
}

// Takes the whole row instead of an id, so the caller must already have read it; nothing is
// fetched or checked here.
QWidget *createDetalleRepartidor(const QJsonObject &repartidor) {
    return new DetalleRepartidorScreen(repartidor);
}

QWidget *createDetalleEmpleado(const QJsonObject &empleado) {
    return new DetalleEmpleadoScreen(empleado);
}

// Here the id alone is passed, in contrast to the detail pages that start from a row already read.
QWidget *createHistorialPagosCompleto(const QString &repartidorId) {
    return new HistorialPagosCompletoScreen(repartidorId);
}

QWidget *createNominasPago(const QString &tenantId) {
    return new NominasPagoScreen(tenantId);
}

// Starts from one record's row, whereas createNominasPago starts from the company's id.
QWidget *createDetalleNomina(const QJsonObject &nomina) {
    return new DetalleNominaScreen(nomina);
}

// Callers pass an empty name for an unknown courier, and this is the place where that convention
// becomes an absent optional for the scanner.
QWidget *createQrScanner(const QString &nombreRepartidor, bool esMaster) {
    // A null QString counts as empty too, so both give nullopt; "Ana" gives an optional holding
    // "Ana". A name made only of spaces is not empty and is passed on as a name.
    return new QRScannerFullscreen(nombreRepartidor.isEmpty() ? std::nullopt : std::optional(nombreRepartidor),
                                   esMaster);
}

} // namespace PageRegistry

namespace {

// The heading a placeholder shows: the title of the section it stands for, as its users know it.
QString tituloDe(const QString &name) {
    // Built once, on the first call, and only read afterwards. The keys must be spelled exactly as
    // the name functions return them; a misspelled key causes no error, the heading just falls
    // back to the class name. Some keys, such as DetalleNominaScreen, belong to pages that have no
    // id in the enums.
    static const QHash<QString, QString> titulos = {
        {QStringLiteral("ChatRepartidorListaScreen"), QStringLiteral("Chat de Soporte")},
        {QStringLiteral("OrdenesTableScreen"), QStringLiteral("Órdenes")},
        {QStringLiteral("EnviosAjustesScreen"), QStringLiteral("Ajustes de Envíos")},
        {QStringLiteral("DestinatariosScreen"), QStringLiteral("Destinatario/Recive")},
        {QStringLiteral("EmisoresScreen"), QStringLiteral("Emisores/Envia")},
        {QStringLiteral("RepartidoresScreen"), QStringLiteral("Repartidores")},
        {QStringLiteral("DetalleRepartidorScreen"), QStringLiteral("Detalles del Repartidor")},
        {QStringLiteral("PagosRepartidoresScreen"), QStringLiteral("Pago a Repartidores")},
        {QStringLiteral("NominasPagoScreen"), QStringLiteral("Historial de Pagos Enviados")},
        {QStringLiteral("DetalleNominaScreen"), QStringLiteral("Detalle de Nómina")},
        {QStringLiteral("EmpleadosScreen"), QStringLiteral("Empleados")},
        {QStringLiteral("RecogidaScreen"), QStringLiteral("Recogida")},
        {QStringLiteral("InformacionEmpresaScreen"), QStringLiteral("Información de la Empresa")},
        {QStringLiteral("ChatAdminScreen"), QStringLiteral("Soporte / Repartidores")},
        {QStringLiteral("SoporteEmpresaScreen"), QStringLiteral("Soporte")},
        {QStringLiteral("SoporteSuperAdminScreen"), QStringLiteral("Soporte")},
        {QStringLiteral("BuscarOrdenScreen"), QStringLiteral("Buscar Orden")},
        {QStringLiteral("EnviarPushEmisoresScreen"), QStringLiteral("Enviar Email Masivo")},
        {QStringLiteral("CrearOrdenScreen"), QStringLiteral("Crear Orden")},
        {QStringLiteral("HistorialTransaccionesRemesasScreen"), QStringLiteral("Historial de Transacciones y Remesas")},
        {QStringLiteral("NotificacionesRepartidorScreen"), QStringLiteral("Notificaciones")},
        {QStringLiteral("RepartidorPerfilScreen"), QStringLiteral("Mi Perfil")},
        {QStringLiteral("VerOrdenScreen"), QStringLiteral("Ver Orden")},
        {QStringLiteral("EditarOrdenScreen"), QStringLiteral("Editar Orden")},
        {QStringLiteral("MapaRepartidorScreen"), QStringLiteral("Ubicación del Repartidor")},
        {QStringLiteral("DetalleOrdenScreen"), QStringLiteral("Detalle de la Orden")},
        {QStringLiteral("QRScannerFullscreen"), QStringLiteral("Escanear Código QR")},
        {QStringLiteral("OrdenPrintModal"), QStringLiteral("Imprimir Etiqueta")},
        {QStringLiteral("ReciboPrintModal"), QStringLiteral("Imprimir Recibo")},
    };
    // The second argument is the fallback: "OrdenesTableScreen" gives "Órdenes", while
    // "DashboardScreen", which has no entry, comes back unchanged.
    return titulos.value(name, name);
}

} // namespace

// The lookup itself is local to this source file; this static method is how other code gets the
// same heading without building a page.
QString PlaceholderPage::titleOf(const QString &pageName) {
    return tituloDe(pageName);
}

// Builds both exit buttons hidden, because the page may not yet be in a navigator at this point;
// showEvent picks the ones that apply. The raw name is kept apart from the translated heading, so
// code can still identify the page by pageName() or its object name.
PlaceholderPage::PlaceholderPage(const QString &pageName, QWidget *parent)
    : QWidget(parent)
    , m_pageName(pageName) {
    setObjectName(pageName);
    auto *layout = new QVBoxLayout(this);
    auto *label = new QLabel(tituloDe(pageName), this);
    label->setObjectName(QStringLiteral("placeholderName"));
    label->setAlignment(Qt::AlignCenter);
    QFont f = label->font();
    // Scales from the current font instead of setting a fixed size, so the heading follows the
    // application font: 10 pt becomes 16 pt.
    f.setPointSizeF(f.pointSizeF() * 1.6);
    label->setFont(f);
    auto *note = new QLabel(QStringLiteral("Esta sección todavía no está disponible."), this);
    note->setAlignment(Qt::AlignCenter);
    note->setStyleSheet(QStringLiteral("color: #757575;"));
    m_volver = new QPushButton(QStringLiteral("Volver"), this);
    m_volver->setObjectName(QStringLiteral("placeholderVolver"));
    // An explicit hide is needed: a child that was never hidden would appear together with its
    // parent, before showEvent has decided.
    m_volver->hide();
    // The navigator is looked up at the click, not stored, since the page may have been moved
    // since it was built. Without one the click does nothing.
    connect(m_volver, &QPushButton::clicked, this, [this] {
        if (Navigator *navigator = Navigator::of(this))
            navigator->pop();
    });
    // A placeholder shown as the whole page (a start page, not framed by the shell) must not be a dead end.
    m_cerrarSesion = new QPushButton(QStringLiteral("Cerrar Sesión"), this);
    m_cerrarSesion->setObjectName(QStringLiteral("placeholderCerrarSesion"));
    m_cerrarSesion->hide();
    // The click starts the coroutine and does not wait for it; errors thrown by the sign-out are
    // handled inside cerrarSesion.
    connect(m_cerrarSesion, &QPushButton::clicked, this, [this] { cerrarSesion(); });
    // This stretch and the one at the end share the spare height equally, which keeps the group
    // vertically centred.
    layout->addStretch();
    layout->addWidget(label);
    layout->addWidget(note);
    layout->addWidget(m_volver, 0, Qt::AlignHCenter);
    layout->addWidget(m_cerrarSesion, 0, Qt::AlignHCenter);
    layout->addStretch();
}

// Signs out first and changes the page only after that succeeded, so a failed sign-out leaves the
// user where he was, with a message and a button to try again.
PageTask<> PlaceholderPage::cerrarSesion() {
    // Blocks a second click while the request is under way. On success it stays disabled, as the
    // login page then replaces this one.
    m_cerrarSesion->setEnabled(false);
    try {
        co_await supabase().auth().signOut();
    } catch (const std::exception &e) {
        // The log and the user get different texts of the same error: forLog here, forUser in the
        // snack bar.
        Log::error(lcUi(), QStringLiteral("Error al cerrar sesión: %1").arg(ServiceText::forLog(e)));
        m_cerrarSesion->setEnabled(true);
        SnackBar::show(this, QStringLiteral("Error al cerrar sesión: ") + ServiceText::forUser(e), SnackKind::Error);
        co_return;
    }
    // Removes every page of the navigator, not just this one, so going back from the login cannot
    // lead to a page of the ended session.
    if (Navigator *navigator = Navigator::of(this))
        navigator->pushAndRemoveAll(new LoginSupabaseScreen);
}

// Runs on each show, so the choice of buttons is renewed when the page reappears after the
// navigation stack has changed. Without a navigator both buttons are hidden.
void PlaceholderPage::showEvent(QShowEvent *event) {
    QWidget::showEvent(event);
    Navigator *navigator = Navigator::of(this);
    // Going back needs a page underneath and this placeholder must belong to the page on top. It
    // may be that page itself or sit deeper inside it, for instance framed by a SharedLayout,
    // which is why ancestors count as well.
    m_volver->setVisible(navigator && navigator->canPop() && navigator->current() &&
                         (navigator->current() == this || navigator->current()->isAncestorOf(this)));
    // Stricter than the test above: inside a shell the current page is the shell and not this
    // widget, so the button stays hidden there.
    m_cerrarSesion->setVisible(navigator && navigator->current() == this);
}

// Built ready to open but not shown. Title bar and heading get the same translated text, while the
// object name keeps the raw name.
PlaceholderDialog::PlaceholderDialog(const QString &dialogName, QWidget *parent)
    : QDialog(parent)
    , m_dialogName(dialogName) {
    setObjectName(dialogName);
    Dialogs::applyCardLook(this);
    setWindowTitle(tituloDe(dialogName));
    auto *layout = new QVBoxLayout(this);
    auto *label = new QLabel(tituloDe(dialogName), this);
    label->setObjectName(QStringLiteral("placeholderName"));
    label->setAlignment(Qt::AlignCenter);
    layout->addWidget(label);
    auto *note = new QLabel(QStringLiteral("Esta función todavía no está disponible."), this);
    note->setAlignment(Qt::AlignCenter);
    layout->addWidget(note);
    auto *cerrar = new QPushButton(QStringLiteral("Cerrar"), this);
    // Closing counts as a rejection, so a caller that checks the dialog's result does not take it
    // for a completed action.
    connect(cerrar, &QPushButton::clicked, this, &QDialog::reject);
    layout->addWidget(cerrar, 0, Qt::AlignHCenter);
}
