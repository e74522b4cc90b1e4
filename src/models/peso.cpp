/*
 * Keeps rounding in whole-number arithmetic on thousandths; only the charge goes back through a
 * real number of pounds.
 */
#include "models/peso.h"

#include "models/decimal_exacto.h"

Peso Peso::deLibras(double libras) {
    return Peso(DecimalExacto::escalado(libras, 3).value_or(0));
}

// Integer division drops the remainder toward zero, so negatives are rounded on their mirrored
// value: 12345 gives 1235, "12.35", and -12345 gives "-12.35".
QString Peso::texto() const {
    // Thousandths to hundredths, halves away from zero, as amounts are shown.
    const qint64 centesimas = m_milesimas >= 0 ? (m_milesimas + 5) / 10 : -((-m_milesimas + 5) / 10);
    return Money::fromCents(centesimas).toString();
}

QString Peso::textoCobrado() const {
    const qint64 absolutas = m_milesimas < 0 ? -m_milesimas : m_milesimas;
    QString texto = QString::number(absolutas / 1000);
    // Padded to three digits before trimming: 12050 gives "050", then "05", so "12.05" and not
    // "12.5".
    QString fraccion = QStringLiteral("%1").arg(absolutas % 1000, 3, 10, QLatin1Char('0'));
    while (fraccion.endsWith(QLatin1Char('0')))
        fraccion.chop(1);
    if (!fraccion.isEmpty())
        texto += QLatin1Char('.') + fraccion;
    return m_milesimas < 0 ? QLatin1Char('-') + texto : texto;
}

Money Peso::cargo(double precioPorLibra) const {
    return Money::product(precioPorLibra, libras());
}

int Peso::contenedores(int libras) const {
    if (m_milesimas <= 0 || libras <= 0)
        return 0;
    const qint64 capacidad = qint64(libras) * 1000;
    // Rounds up: with 70 lb containers, 70000 gives 139999 / 70000 = 1, and 70001 gives 2.
    return int((m_milesimas + capacidad - 1) / capacidad);
}
