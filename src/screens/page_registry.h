#pragma once

#include <QString>

#include <optional>

class Orden;
#include <QWidget>

// Pages that a built page opens by name, without arguments. Sections still to be built answer a plain
// placeholder page that names the page; each section's change replaces its own line in page_registry.cpp.
enum class PageId {
    DashboardScreen,
    EmpleadoOrdenesScreen,
    RepartidorMobileScreen,
    SuperAdminDashboardScreen,
    ChatRepartidorListaScreen,
    OrdenesTableScreen,
    EnviosAjustesScreen,
    DestinatariosScreen,
    EmisoresScreen,
    RepartidoresScreen,
    EmpleadosScreen,
    RecogidaScreen,
    InformacionEmpresaScreen,
    ChatAdminScreen,
    SoporteEmpresaScreen,
    BuscarOrdenScreen,
    EnviarPushEmisoresScreen,
    NotificacionesRepartidorScreen,
    RepartidorPerfilScreen,
};

namespace PageRegistry {
QWidget *create(PageId page);
QString name(PageId page);
// Pages that take arguments: an order's detail page, and the package scanner (courier name, master flag).
QWidget *createDetalleOrden(const Orden &orden);
QWidget *createQrScanner(const QString &nombreRepartidor, bool esMaster);
// A courier's full payment history (his `usuarios.id`).
QWidget *createHistorialPagosCompleto(const QString &repartidorId);
} // namespace PageRegistry

// The stand-in of a page that does not exist yet: its name, centred, and nothing else.
class PlaceholderPage : public QWidget {
    Q_OBJECT
public:
    explicit PlaceholderPage(const QString &pageName, QWidget *parent = nullptr);
    QString pageName() const { return m_pageName; }

private:
    QString m_pageName;
};
