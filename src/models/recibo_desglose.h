#pragma once

#include "models/money.h"
#include "models/montos_por_moneda.h"
#include "models/orden.h"

#include <QJsonObject>
#include <QList>
#include <QString>
#include <QStringList>

#include <optional>

// The price settings a shipping receipt's breakdown is worked out from (`configuracion_envios`).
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

// What a receipt's price box prints: the breakdown lines and the total line's amount.
struct CuadroPrecios {
    QList<LineaDesglose> lineas;
    QString total;         // each currency's total, "$" + amount with 2 decimals + " " + currency, joined by " + "
    QStringList porMoneda; // the same totals one by one, as the box prints them (a line each)
};

// The receipt's arithmetic, exact to the cent, each amount in the currency it was counted in (MonedaDe). An
// order that stores its price (`precio_total_envio` above 0) prints that price in its own currency: what the
// customer was charged, whatever today's settings say. The lines are worked out from today's settings (dollars)
// and the order's remittance (its `moneda`), and are printed beside a stored price only when they are all in its
// currency and add up to it; otherwise they are left out, so no line contradicts the total. An order without a
// stored price totals its lines per currency (dollar lines are never added to pesos), or shows its
// `monto_cobrar` when none applies.
namespace ReciboDesglose {

// The remittance fee for `monto`: a percentage of it or a fixed fee, as the settings say; 0 when not charged.
Money feeRemesa(const PreciosRecibo &precios, Money monto);
// The receipt's total per currency: the stored price; without one, weight, delivery, extra items and remittance
// with its fee, or the order's `monto_cobrar` when none of them applies.
MontosPorMoneda total(const Orden &orden, const PreciosRecibo &precios);
// The breakdown lines the receipt prints, without the total, in order (weight, delivery, each extra item,
// remittance, fee); none when they would not make a stored price.
QList<LineaDesglose> lineas(const Orden &orden, const PreciosRecibo &precios);
// The total as printed: "$" + amount with 2 decimals + " " + currency, per currency, joined by " + ".
QString textoTotal(const Orden &orden, const PreciosRecibo &precios);
// The lines and the total together: what the preview and the printed page both draw.
CuadroPrecios cuadro(const Orden &orden, const PreciosRecibo &precios);
// The remittance box's sentence: "El cliente envió " + the remittance in its currency (or "una cantidad no
// especificada") + " a " + the recipient.
QString textoRemesaEnviada(const Orden &orden);
// The amount to collect in its currency, as the cash-on-delivery band prints it.
QString textoMontoCobrar(const Orden &orden);
// `valor` with `decimales` decimals, rounded half away from zero on its shortest decimal form (2.5 → "3").
QString decimales(double valor, int decimales);

} // namespace ReciboDesglose
