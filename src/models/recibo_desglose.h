#pragma once

#include "models/cargo_orden.h"
#include "models/money.h"
#include "models/montos_por_moneda.h"
#include "models/orden.h"

#include <QJsonObject>
#include <QList>
#include <QString>
#include <QStringList>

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

// The receipt's figures: the order's charge (CargoOrden) as printed, each amount in the currency it was counted
// in. The total is what the sender pays per currency (the stored price with what of the remittance and fee is in
// its currency, the rest beside it); the lines are the charge's parts, left out where they would say no more than
// the total (a stored price alone).
namespace ReciboDesglose {

// The receipt's total per currency (CargoOrden::Cargo::total).
MontosPorMoneda total(const Orden &orden, const ConfiguracionPrecios &precios);
// The breakdown lines the receipt prints, without the total, in order (weight, delivery, each extra item or the
// stored price, remittance, fee); none when they would say no more than the total.
QList<LineaDesglose> lineas(const Orden &orden, const ConfiguracionPrecios &precios);
// The total as printed: "$" + amount with 2 decimals + " " + currency, per currency, joined by " + ".
QString textoTotal(const Orden &orden, const ConfiguracionPrecios &precios);
// The lines and the total together: what the preview and the printed page both draw.
CuadroPrecios cuadro(const Orden &orden, const ConfiguracionPrecios &precios);
// The remittance box's sentence: "El cliente envió " + the remittance in its currency (or "una cantidad no
// especificada") + " a " + the recipient.
QString textoRemesaEnviada(const Orden &orden);
// The amount to collect in its currency, as the cash-on-delivery band prints it.
QString textoMontoCobrar(const Orden &orden);
// `valor` with `decimales` decimals, rounded half away from zero on its shortest decimal form (2.5 → "3").
QString decimales(double valor, int decimales);

} // namespace ReciboDesglose
