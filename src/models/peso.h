#pragma once

#include "models/money.h"

#include <QString>
#include <QtGlobal>

#include <compare>

// A weight in whole thousandths of a pound. A stored weight becomes a Peso once, through its shortest decimal form
// (as Money does for amounts), and weights add as whole numbers: a hundred parcels of 0.7 lb weigh exactly 70 lb,
// one suitcase, where adding the reals gives 70.00000000000001 and a second suitcase.
class Peso {
public:
    constexpr Peso() = default;

    static constexpr Peso deMilesimas(qint64 milesimas) { return Peso(milesimas); }
    // The nearest thousandth of the real's shortest decimal form; NaN, infinities and weights past 64 bits are 0.
    static Peso deLibras(double libras);

    constexpr qint64 milesimas() const { return m_milesimas; }
    double libras() const { return double(m_milesimas) / 1000.0; }
    constexpr bool esPositivo() const { return m_milesimas > 0; }
    // Two decimals, halves away from zero, '.' separator: "70.00".
    QString texto() const;
    // The weight as it is charged, wherever a weight stands beside its charge: every decimal it has, none
    // after the last that is not 0 ("12.5", "13", "0.125"), so the printed weight times the price is the charge.
    QString textoCobrado() const;
    // What `precioPorLibra` a pound makes of this weight, to the cent: the charge textoCobrado() stands beside.
    Money cargo(double precioPorLibra) const;
    // How many containers of `libras` pounds hold this weight: a started one counts whole, nothing needs none.
    int contenedores(int libras) const;

    constexpr Peso operator+(Peso otro) const { return Peso(m_milesimas + otro.m_milesimas); }
    constexpr Peso &operator+=(Peso otro) {
        m_milesimas += otro.m_milesimas;
        return *this;
    }
    constexpr auto operator<=>(const Peso &) const = default;

private:
    constexpr explicit Peso(qint64 milesimas)
        : m_milesimas(milesimas) {}
    qint64 m_milesimas = 0;
};
