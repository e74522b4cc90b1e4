/*
 * Decides the currency label of each figure of an order and writes amounts with it. The overloads
 * that take an order reduce it to its Columnas first, so the fallback rules live in a single
 * switch.
 */
#include "models/moneda_de.h"

#include "models/orden.h"
#include "models/orden_valores.h"

namespace MonedaDe {

Columnas Columnas::de(const Orden &orden) {
    // A remittance without a currency becomes an empty text, which cifra takes as the sign to fall
    // back on the order's moneda.
    return {orden.moneda, orden.monedaPrecioTotalEnvio, orden.monedaRemesa.value_or(QString())};
}

QString cifra(Cifra c, const Columnas &columnas) {
    switch (c) {
    case Cifra::Tarifa:
        return Moneda::USD;
    case Cifra::PrecioGuardado:
        return columnas.monedaPrecio.isEmpty() ? Moneda::USD : columnas.monedaPrecio;
    case Cifra::Remesa:
        if (!columnas.monedaRemesa.isEmpty())
            return columnas.monedaRemesa;
        // With no currency of its own, the remittance is counted like the amount to collect.
        [[fallthrough]];
    case Cifra::MontoCobrar:
        return columnas.moneda.isEmpty() ? Moneda::CUP : columnas.moneda;
    }
    return Moneda::CUP;
}

QString cifra(Cifra c, const Orden &orden) {
    return cifra(c, Columnas::de(orden));
}

QString texto(Money monto, const QString &moneda) {
    return QStringLiteral("$") + monto.toString() + QLatin1Char(' ') + moneda;
}

QString texto(Money monto, Cifra c, const Orden &orden) {
    return texto(monto, cifra(c, orden));
}

} // namespace MonedaDe
