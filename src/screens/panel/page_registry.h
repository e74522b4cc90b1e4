#pragma once

#include "platform/ui/page_task.h"

#include <QDialog>
#include <QJsonObject>
#include <QString>
#include <QWidget>

#include <optional>

class Orden;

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
    CrearOrdenScreen,
    HistorialTransaccionesRemesasScreen,
    NotificacionesRepartidorScreen,
    RepartidorPerfilScreen,
    PagosRepartidoresScreen,
    SoporteSuperAdminScreen,
};

// Pages that show or work on one order (the orders table opens them from a row).
enum class OrdenPageId {
    VerOrdenScreen,
    EditarOrdenScreen,
    MapaRepartidorScreen,
};

// Dialogs over a page that work on one order.
enum class OrdenDialogId {
    OrdenPrintModal,
    ReciboPrintModal,
};

namespace PageRegistry {
QWidget *create(PageId page);
QString name(PageId page);
QWidget *createForOrden(OrdenPageId page, const Orden &orden);
QString name(OrdenPageId page);
// A dialog with `parent`, not shown yet (open it with Dialogs::open).
QDialog *createDialogForOrden(OrdenDialogId dialog, const Orden &orden, QWidget *parent);
QString name(OrdenDialogId dialog);
// Pages that take arguments: an order's detail page, and the package scanner (courier name, empty when
// unknown; master flag).
QWidget *createDetalleOrden(const Orden &orden);
QWidget *createQrScanner(const QString &nombreRepartidor, bool esMaster);
// The self-service order form of a company (the shipping settings page's "Probar Formulario").
QWidget *createAutoservicio(const QString &tenantId);
// The administrator's page of one courier or collector (his `usuarios` row as the couriers page read it).
QWidget *createDetalleRepartidor(const QJsonObject &repartidor);
// The administrator's page of one employee (his `usuarios` row as the employees page read it).
QWidget *createDetalleEmpleado(const QJsonObject &empleado);
// A courier's full payment history (his `usuarios.id`).
QWidget *createHistorialPagosCompleto(const QString &repartidorId);
// Every payroll record of a company, and one payroll record (its `nominas_pago` row as read).
QWidget *createNominasPago(const QString &tenantId);
QWidget *createDetalleNomina(const QJsonObject &nomina);
} // namespace PageRegistry

// The stand-in of a page that does not exist yet: the title of its section, centred (its name stays the object
// name), and, when it was pushed over another page, a way back to it; shown as the whole page (a start page
// outside the shell), a "Cerrar Sesión" button, so it is never a dead end.
class PlaceholderPage : public QWidget {
    Q_OBJECT
public:
    explicit PlaceholderPage(const QString &pageName, QWidget *parent = nullptr);
    QString pageName() const { return m_pageName; }
    // The heading shown for the page named `pageName`.
    static QString titleOf(const QString &pageName);

protected:
    void showEvent(QShowEvent *event) override;

private:
    PageTask<> cerrarSesion();

    QString m_pageName;
    class QPushButton *m_volver;
    class QPushButton *m_cerrarSesion;
};

// The stand-in of a dialog that does not exist yet: its name and a button that closes it.
class PlaceholderDialog : public QDialog {
    Q_OBJECT
public:
    PlaceholderDialog(const QString &dialogName, QWidget *parent);
    QString dialogName() const { return m_dialogName; }

private:
    QString m_dialogName;
};
