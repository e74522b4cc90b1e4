#pragma once

#include "models/money.h"
#include "models/orden.h"

#include <QJsonObject>
#include <QList>
#include <QString>

#include <optional>

// The price settings a shipping receipt is worked out from (`configuracion_envios`); the receipt never reads
// the price stored on the order.
struct PreciosRecibo {
    std::optional<double> precioPorLibra; // `precio_por_libra`: none until the settings arrive, 0 when null
    std::optional<double> costoEnvio;     // `costo_envio`: likewise
    bool cobrarFeeRemesa = false;         // `cobrar_fee_remesa`
    QString tipoFeeRemesa = QStringLiteral("porcentaje"); // `tipo_fee_remesa`: "porcentaje" or "fijo"
    double porcentajeFeeRemesa = 0;                       // `porcentaje_fee_remesa`
    double feeFijoRemesa = 0;                             // `fee_fijo_remesa`

    static QString columnas();
    // The settings of a row; a null (or unreadable) key takes its value for null.
    static PreciosRecibo desdeConfiguracion(const QJsonObject &fila);
};

// One line of the receipt's price breakdown: its label and its amount as printed.
struct LineaDesglose {
    QString etiqueta;
    QString importe;
    bool operator==(const LineaDesglose &) const = default;
};

// The receipt's arithmetic, exact to the cent: every line is a Money and the total is the sum of the lines it
// shows, so the printed lines always add up to the printed total.
namespace ReciboDesglose {

// The remittance fee for `monto`: a percentage of it or a fixed fee, as the settings say; 0 when not charged.
Money feeRemesa(const PreciosRecibo &precios, Money monto);
// The receipt's total: weight, delivery, extra items and remittance with its fee; the order's `monto_cobrar`
// when none of them applies.
Money total(const Orden &orden, const PreciosRecibo &precios);
// The breakdown lines without the total, in order (weight, delivery, each extra item, remittance, fee).
QList<LineaDesglose> lineas(const Orden &orden, const PreciosRecibo &precios);
// "$" + total with 2 decimals + " " + the order's currency.
QString textoTotal(const Orden &orden, const PreciosRecibo &precios);
// "$" + amount with 2 decimals + " USD".
QString dolares(Money monto);
// `valor` with `decimales` decimals, rounded half away from zero on its shortest decimal form (2.5 → "3").
QString decimales(double valor, int decimales);

} // namespace ReciboDesglose
