#include "models/peso.h"

#include "models/decimal_exacto.h"
#include "models/money.h"

Peso Peso::deLibras(double libras) {
    return Peso(DecimalExacto::escalado(libras, 3).value_or(0));
}

QString Peso::texto() const {
    // Thousandths to hundredths, halves away from zero, as amounts are shown.
    const qint64 centesimas = m_milesimas >= 0 ? (m_milesimas + 5) / 10 : -((-m_milesimas + 5) / 10);
    return Money::fromCents(centesimas).toString();
}

int Peso::contenedores(int libras) const {
    if (m_milesimas <= 0 || libras <= 0)
        return 0;
    const qint64 capacidad = qint64(libras) * 1000;
    return int((m_milesimas + capacidad - 1) / capacidad);
}
