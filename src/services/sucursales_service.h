#pragma once

#include <QJsonObject>
#include <QList>
#include <QString>

#include <qcoro/qcorotask.h>

// The company's branches (`sucursales`) as the order pages list them, and the main branch that a company
// without any branch gets from its address.
class SucursalesService {
public:
    static inline const QString NombrePrincipal = QStringLiteral("Sucursal Principal");

    struct Resultado {
        QList<QJsonObject> sucursales; // the main branch first, then by name Z to A
        bool error = false;            // the list could not be read (logged)
    };

    // The branch list of the order pages. When the company has no branch at all and its address
    // (`tenants.direccion`) is not empty, the main branch "Sucursal Principal" is created from the company's
    // address and is the list's only entry. The backend keeps one main branch per company, so two pages that
    // open at once create it once; the one that loses finds the other's. A failed creation is logged and
    // leaves the list empty.
    static QCoro::Task<Resultado> cargarSucursales(QString tenantId);

    // The branch to choose when pickup at a branch is turned on: the first main branch, else the first one.
    static std::optional<QString> sucursalPorDefecto(const QList<QJsonObject> &sucursales);
};
