#include "screens/page_registry.h"

#include "screens/dashboard_screen.h"
#include "screens/detalle_orden_screen.h"
#include "screens/empleado_ordenes_screen.h"
#include "screens/qr_scanner_fullscreen.h"

#include <QLabel>
#include <QVBoxLayout>

namespace PageRegistry {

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
    }
    return {};
}

QWidget *create(PageId page) {
    switch (page) {
    // Each built section returns its page here, e.g. `case PageId::X: return new X;`.
    case PageId::DashboardScreen:
        return new DashboardScreen;
    case PageId::EmpleadoOrdenesScreen:
        return new EmpleadoOrdenesScreen;
    default:
        return new PlaceholderPage(name(page));
    }
}

QWidget *createDetalleOrden(const Orden &orden) {
    return new DetalleOrdenScreen(orden);
}

QWidget *createQRScanner(const std::optional<QString> &nombre, bool esMaster) {
    return new QRScannerFullscreen(nombre, esMaster);
}

} // namespace PageRegistry

PlaceholderPage::PlaceholderPage(const QString &pageName, QWidget *parent)
    : QWidget(parent)
    , m_pageName(pageName) {
    setObjectName(pageName);
    auto *layout = new QVBoxLayout(this);
    auto *label = new QLabel(pageName, this);
    label->setObjectName(QStringLiteral("placeholderName"));
    label->setAlignment(Qt::AlignCenter);
    QFont f = label->font();
    f.setPointSizeF(f.pointSizeF() * 1.6);
    label->setFont(f);
    auto *note = new QLabel(QStringLiteral("Esta sección todavía no está disponible."), this);
    note->setAlignment(Qt::AlignCenter);
    note->setStyleSheet(QStringLiteral("color: #757575;"));
    layout->addStretch();
    layout->addWidget(label);
    layout->addWidget(note);
    layout->addStretch();
}
