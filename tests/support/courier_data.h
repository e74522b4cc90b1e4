#pragma once

#include "support/test_backend.h"

#include <QString>
#include <QVariantMap>

// Rows for the courier app's tests, written straight into the test backend (row rules do not apply).
namespace CourierData {

struct OrdenCreada {
    QString id;
    QString numero;
};

// An order of `companyId` with these columns (names from the test, values bound); the backend numbers it.
OrdenCreada insertOrden(const QString &companyId, const QVariantMap &columns);
// Any row of a public table; answers its id.
QString insertRow(const QString &table, const QVariantMap &columns);
// A courier ("REPARTIDOR") of the company with this display name and more usuarios columns.
TestBackend::User createCourier(const TestBackend::Company &company, const QString &nombre,
                                const QVariantMap &extra = {});
// One column of an order, read back.
QVariant ordenColumn(const QString &ordenId, const QString &column);

} // namespace CourierData
