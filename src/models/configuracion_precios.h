#pragma once

#include <QJsonObject>
#include <QString>

struct ConfiguracionEnvios;

// The prices of a company's shipping settings (`configuracion_envios`) that an order's charge is made of: the one
// view of them that the order pages' automatic price and every reader of a charge (CargoOrden) take. A missing or
// null key takes its default, and the defaults mean manual pricing and no charge.
struct ConfiguracionPrecios {
    bool calculoAutomaticoPorLibras = false;
    double precioPorLibra = 0;                 // USD per pound of the order's weight
    double costoEnvio = 0;                     // USD per order, whatever its sign
    bool desestimarCargoEnvioRecogida = false; // no costo_envio for a branch pickup
    bool cobrarFeeRemesa = false;
    QString tipoFeeRemesa = QStringLiteral("porcentaje"); // "porcentaje" or "fijo"
    double porcentajeFeeRemesa = 0;                       // 5 means 5 %
    double feeFijoRemesa = 0;                             // USD per remittance

    // The columns of the settings row, in one select list.
    static QString columnas();
    // Numbers may be stored as integers, decimals or numeric text.
    static ConfiguracionPrecios fromJson(const QJsonObject &registro);
    static ConfiguracionPrecios desde(const ConfiguracionEnvios &configuracion);

    bool operator==(const ConfiguracionPrecios &) const = default;
};
