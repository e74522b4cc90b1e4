#pragma once

#include <QJsonObject>
#include <QList>
#include <QString>

#include <optional>
#include <qcoro/qcorotask.h>

// The company's branches (`sucursales`) as the order pages list them, and the main branch that a company
// without any branch gets from its address.
class SucursalesService {
public:
    static inline const QString NombrePrincipal = QStringLiteral("Sucursal Principal");

    struct Resultado {
        QList<QJsonObject> sucursales; // the main branch first, then by name Z to A
        bool error = false;            // the list could not be read (logged)
        QString detalle;               // then what the user reads of the failure
    };

    // The branch list of the order pages. When the company has no branch at all and its address
    // (`tenants.direccion`) is not empty, the main branch "Sucursal Principal" is created from the company's
    // address and is the list's only entry. The backend keeps one main branch per company, so two pages that
    // open at once create it once; the one that loses finds the other's. A failed creation is logged and
    // leaves the list empty.
    static QCoro::Task<Resultado> cargarSucursales(QString tenantId);

    // The branch list of the settings page. When no branch is marked main and `crearPrincipal` (the page read the
    // company's main address), the main branch is made from the company's address as it is and put first; a
    // failed creation is logged and leaves the list as read. A failed read is logged and says so (`error`, with
    // its sentence in `detalle`): its empty list is no list of the company's.
    static QCoro::Task<Resultado> cargarSucursalesAjustes(QString tenantId, bool crearPrincipal);

    // A branch as the settings page's dialogs write it: always in "Estados Unidos"; a blank municipality (or
    // province) is stored as null.
    struct DatosSucursal {
        QString nombre;
        QString direccion;
        QString provincia;
        QString municipio;
    };
    // Each answers none when the row was written, else the failure's text (a write that changes no row was
    // refused by the row rules, or the branch is gone).
    static QCoro::Task<std::optional<QString>> agregar(QString tenantId, DatosSucursal datos);
    static QCoro::Task<std::optional<QString>> actualizar(QString tenantId, QString id, DatosSucursal datos);
    static QCoro::Task<std::optional<QString>> eliminar(QString tenantId, QString id);

    // The company's master couriers (collectors included) whose account is not suspended: `cuenta_suspendida`
    // empty or false; a failed read is logged and says so in `error` (what the user reads).
    struct ConteoMasters {
        int activos = 0;
        QString error;
        bool fallo() const { return !error.isEmpty(); }
    };
    static QCoro::Task<ConteoMasters> contarRepartidoresMasterActivos(QString tenantId);

    // The branch to choose when pickup at a branch is turned on: the first main branch, else the first one.
    static std::optional<QString> sucursalPorDefecto(const QList<QJsonObject> &sucursales);
};
