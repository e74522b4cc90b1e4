/*
 * Turns page and dialog ids into widgets and into the text names of those ids. Each factory
 * switches on its id: an id with its own case gets a real screen, and the rest get a placeholder
 * labelled through the matching name() overload. Three factories have no id and pass the
 * placeholder a literal name. The widgets come back as raw pointers, and the pages are given no
 * parent here, so the caller has to place or delete them. A placeholder page can also offer a way
 * back, which it decides on when it is shown, because only then is its place under a Navigator
 * settled.
 */
#include "screens/page_registry.h"

#include "screens/autoservicio_form_screen.h"
#include "screens/buscar_orden_screen.h"
#include "screens/crear_orden_screen.h"
#include "screens/dashboard_screen.h"
#include "screens/editar_orden_screen.h"
#include "screens/empleado_ordenes_screen.h"
#include "screens/notificaciones_repartidor_screen.h"
#include "screens/ordenes_table_screen.h"
#include "screens/repartidor_mobile_screen.h"
#include "screens/repartidor_perfil_screen.h"

#include "models/orden.h"
#include "platform/ui/navigator.h"

#include "widgets/orden_print_modal.h"
#include "widgets/recibo_print_modal.h"

#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

namespace PageRegistry {

// Returns the enumerator's own spelling, which create() hands to PlaceholderPage as both its
// visible label and its object name. Renaming a string here therefore changes what a lookup by
// object name finds.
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
    }
    // Reached only by a value that has no case above. The switch has no default, so a compiler
    // with switch warnings on can point out an enumerator that was added without a name.
    return {};
}

// Same scheme for the pages that need an order; createForOrden() uses it to label its placeholder.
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

QString name(OrdenDialogId dialog) {
    switch (dialog) {
    case OrdenDialogId::OrdenPrintModal:
        return QStringLiteral("OrdenPrintModal");
    case OrdenDialogId::ReciboPrintModal:
        return QStringLiteral("ReciboPrintModal");
    }
    // An unlisted dialog id gives an empty string, not an error.
    return {};
}

QWidget *createAutoservicio(const QString &tenantId) {
    return new AutoservicioFormScreen(tenantId);
}

// Only ids with a case of their own receive the order. MapaRepartidorScreen, for example, falls to
// the default and becomes a placeholder reading "MapaRepartidorScreen", with the order left
// unused.
QWidget *createForOrden(OrdenPageId page, const Orden &orden) {
    switch (page) {
    // Each built page returns itself here, e.g. `case OrdenPageId::X: return new X(orden);`.
    case OrdenPageId::EditarOrdenScreen:
        return new EditarOrdenScreen(orden);
    default:
        return new PlaceholderPage(name(page));
    }
}

// Unlike the page factories, this one passes the parent on, so a dialog given a parent is deleted
// with it at the latest.
QDialog *createDialogForOrden(OrdenDialogId dialog, const Orden &orden, QWidget *parent) {
    switch (dialog) {
    // Each built dialog returns itself here, e.g. `case OrdenDialogId::X: return new X(orden, parent);`.
    case OrdenDialogId::OrdenPrintModal:
        return new OrdenPrintModal(orden, parent);
    case OrdenDialogId::ReciboPrintModal:
        return new ReciboPrintModal(orden, parent);
    }
    // Both ids known to name() return above, so a new dialog id needs its case in name() as well;
    // otherwise the placeholder opens with an empty name.
    return new PlaceholderDialog(name(dialog), parent);
}

// The default branch keeps every id usable: EmisoresScreen has no case, so it yields a placeholder
// with that name. Giving a section its real page takes one new case here and leaves callers
// untouched.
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
    default:
        return new PlaceholderPage(name(page));
    }
}

// The name is written out because no name() overload covers this page. The order has no effect on
// the result.
QWidget *createDetalleOrden(const Orden &) {
    return new PlaceholderPage(QStringLiteral("DetalleOrdenScreen"));
}

QWidget *createHistorialPagosCompleto(const QString &) {
    return new PlaceholderPage(QStringLiteral("HistorialPagosCompletoScreen"));
}

// Both arguments are accepted but unnamed, so every call gives the same kind of placeholder.
QWidget *createQrScanner(const QString &, bool) {
    return new PlaceholderPage(QStringLiteral("QRScannerFullscreen"));
}

} // namespace PageRegistry

// Builds the name, a notice and the back button, centred vertically by the equal stretches at both
// ends. The page name doubles as the object name.
PlaceholderPage::PlaceholderPage(const QString &pageName, QWidget *parent)
    : QWidget(parent)
    , m_pageName(pageName) {
    setObjectName(pageName);
    auto *layout = new QVBoxLayout(this);
    auto *label = new QLabel(pageName, this);
    label->setObjectName(QStringLiteral("placeholderName"));
    label->setAlignment(Qt::AlignCenter);
    QFont f = label->font();
    // Scales from the inherited size, so a 10 pt font becomes 16 pt.
    f.setPointSizeF(f.pointSizeF() * 1.6);
    label->setFont(f);
    auto *note = new QLabel(QStringLiteral("Esta sección todavía no está disponible."), this);
    note->setAlignment(Qt::AlignCenter);
    note->setStyleSheet(QStringLiteral("color: #757575;"));
    m_volver = new QPushButton(QStringLiteral("Volver"), this);
    m_volver->setObjectName(QStringLiteral("placeholderVolver"));
    // An explicit hide stops Qt from showing the button along with its parent; showEvent() then
    // decides.
    m_volver->hide();
    connect(m_volver, &QPushButton::clicked, this, [this] {
        // The navigator is looked up at the click, since the page can be built before it sits
        // under one, and a null result makes the click do nothing.
        if (Navigator *navigator = Navigator::of(this))
            navigator->pop();
    });
    layout->addStretch();
    layout->addWidget(label);
    layout->addWidget(note);
    layout->addWidget(m_volver, 0, Qt::AlignHCenter);
    layout->addStretch();
}

// Runs again at each show, so the button follows the page's present position. It appears only when
// the navigator has something to pop and its current page is this one or contains it. A
// placeholder embedded as a section of the current page qualifies, while one at the root does not.
void PlaceholderPage::showEvent(QShowEvent *event) {
    QWidget::showEvent(event);
    Navigator *navigator = Navigator::of(this);
    // isAncestorOf() is false for the widget itself, hence the separate equality test. The null
    // check on current() has to come before both.
    m_volver->setVisible(navigator && navigator->canPop() && navigator->current() &&
                         (navigator->current() == this || navigator->current()->isAncestorOf(this)));
}

// Carries the same "placeholderName" label as the page version, so one lookup serves both.
PlaceholderDialog::PlaceholderDialog(const QString &dialogName, QWidget *parent)
    : QDialog(parent)
    , m_dialogName(dialogName) {
    setObjectName(dialogName);
    setWindowTitle(dialogName);
    auto *layout = new QVBoxLayout(this);
    auto *label = new QLabel(dialogName, this);
    label->setObjectName(QStringLiteral("placeholderName"));
    label->setAlignment(Qt::AlignCenter);
    layout->addWidget(label);
    auto *note = new QLabel(QStringLiteral("Esta función todavía no está disponible."), this);
    note->setAlignment(Qt::AlignCenter);
    layout->addWidget(note);
    auto *cerrar = new QPushButton(QStringLiteral("Cerrar"), this);
    // Closing through reject() gives the same result as Escape, so a caller that waits on the
    // dialog sees it as cancelled.
    connect(cerrar, &QPushButton::clicked, this, &QDialog::reject);
    layout->addWidget(cerrar, 0, Qt::AlignHCenter);
}
