#pragma once

#include <QJsonObject>
#include <QString>

// Rules about a `sucursales` row that several pages print.
namespace Sucursal {

// The one-line address of a branch: `direccion`, `municipio`, `provincia` and `pais`, the non-empty ones as they
// are (blanks are not trimmed away), joined by ", "; "Dirección no especificada" when none is left.
QString direccionEnUnaLinea(const QJsonObject &sucursal);

} // namespace Sucursal
