#pragma once

#include "models/money.h"

#include <QList>
#include <QString>

// Amounts kept apart by currency, in the order the currencies first appear: CUP and USD are never added into one
// figure. A missing currency counts as "CUP".
class MontosPorMoneda {
public:
    struct Total {
        QString moneda;
        Money monto;
        int cantidad = 0; // how many amounts were added
    };

    // Adds `monto` as `cantidad` amounts (a subtotal counts as the amounts it sums).
    void sumar(const QString &moneda, Money monto, int cantidad = 1);

    const QList<Total> &totales() const { return m_totales; }
    bool vacio() const { return m_totales.isEmpty(); }
    // The total of one currency (0 when it is absent).
    Money de(const QString &moneda) const;
    // Whether some currency totals more than 0.
    bool algunoPositivo() const;
    // How many amounts were added, all currencies together.
    int cantidad() const;

    // "$" + each total with two decimals, a blank and its currency, joined by `separador`; "$0.00 CUP" when there
    // is none (a missing currency counts as "CUP"), so no figure is shown without its currency.
    QString texto(const QString &separador = QStringLiteral(" + ")) const;

private:
    QList<Total> m_totales;
};
