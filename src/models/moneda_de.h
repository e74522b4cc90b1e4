#pragma once

#include "models/money.h"

#include <QString>

class Orden;

// Which currency each figure of an order is counted in: the one answer every page, document and notice that
// shows an order's money asks. A figure is labelled with the currency it was counted in, and figures of two
// currencies are never added into one (MontosPorMoneda keeps them apart).
namespace MonedaDe {

enum class Cifra {
    // A price of the shipping settings (per pound, delivery, the fixed remittance fee) or an extra item's own
    // price, and any sum of them: the settings are dollars.
    Tarifa,
    PrecioGuardado, // `precio_total_envio`: `moneda_precio_total_envio`, else `moneda`, else USD
    MontoCobrar,    // `monto_cobrar`: `moneda`
    // `cantidad_remesa`, and a fee worked out as a percentage of it: `moneda_remesa`, else `moneda`, else CUP.
    Remesa,
};

// An order's two currency columns as its readers take them.
struct Columnas {
    QString moneda;       // `moneda`, "CUP" when missing
    QString monedaPrecio; // `moneda_precio_total_envio`, else `moneda`, else "USD"
    QString monedaRemesa; // `moneda_remesa` as stored (empty: none, the remittance is in `moneda`)
    static Columnas de(const Orden &orden);
};

QString cifra(Cifra cifra, const Columnas &columnas);
QString cifra(Cifra cifra, const Orden &orden);

// How every amount is written for a user: "$" + the amount with two decimals, a blank and its currency
// ("$12.50 USD").
QString texto(Money monto, const QString &moneda);
// A figure of an order written with the currency it was counted in.
QString texto(Money monto, Cifra cifra, const Orden &orden);

} // namespace MonedaDe
