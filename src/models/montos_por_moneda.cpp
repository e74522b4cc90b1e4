/*
 * Keeps one running total and count per currency, so amounts of different currencies are never
 * added together. Entries are created by sumar on a currency's first amount, and texto lists them
 * in that order.
 */
#include "models/montos_por_moneda.h"

#include "models/moneda_de.h"

#include <QStringList>

void MontosPorMoneda::sumar(const QString &moneda, Money monto, int cantidad) {
    // An empty currency joins the CUP total instead of opening a nameless one.
    const QString clave = moneda.isEmpty() ? QStringLiteral("CUP") : moneda;
    for (Total &t : m_totales) {
        if (t.moneda == clave) {
            t.monto += monto;
            t.cantidad += cantidad;
            return;
        }
    }
    m_totales.append({clave, monto, cantidad});
}

Money MontosPorMoneda::de(const QString &moneda) const {
    for (const Total &t : m_totales) {
        // The code is compared as given, so asking for "" does not find the amounts that sumar
        // filed under CUP.
        if (t.moneda == moneda)
            return t.monto;
    }
    return {};
}

bool MontosPorMoneda::algunoPositivo() const {
    for (const Total &t : m_totales) {
        // Each currency is judged alone: -5 USD does not cancel out 3 CUP.
        if (t.monto > Money())
            return true;
    }
    return false;
}

int MontosPorMoneda::cantidad() const {
    int n = 0;
    for (const Total &t : m_totales)
        n += t.cantidad;
    return n;
}

QString MontosPorMoneda::texto(const QString &separador) const {
    // Nothing added: zero, in the currency a missing one counts as.
    if (m_totales.isEmpty())
        return MonedaDe::texto(Money(), QStringLiteral("CUP"));
    QStringList partes;
    for (const Total &t : m_totales)
        partes << MonedaDe::texto(t.monto, t.moneda);
    return partes.join(separador);
}
