#pragma once

#include <QString>
#include <QWidget>

#include <optional>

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
};

class Orden;

namespace PageRegistry {
QWidget *create(PageId page);
QString name(PageId page);

// Pages opened with arguments.
// The courier's detail of one order (the board, the scanner and the notification centre open it).
QWidget *createDetalleOrden(const Orden &orden);
// The package scanner: the signed-in courier's display name (none when unknown) and his master flag.
QWidget *createQRScanner(const std::optional<QString> &nombre, bool esMaster);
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
