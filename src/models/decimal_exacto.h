#pragma once

#include <QtGlobal>

#include <optional>

// Reals as the decimals they were written as, for amounts kept in whole units (cents of money, thousandths of a
// pound). The backend's numbers reach the client as JSON reals; their shortest decimal form is what was stored.
namespace DecimalExacto {
// The real's shortest decimal form × 10^decimales, rounded once with halves away from zero (0.285 at 2 decimals
// is 29, not 28 as 0.285 * 100 would give). None when it is not finite or does not fit in 64 bits.
std::optional<qint64> escalado(double valor, int decimales);
} // namespace DecimalExacto
