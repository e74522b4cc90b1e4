/*
 * Does money arithmetic on decimal integers instead of binary reals. Inputs become a Decimal,
 * either from text or from a real's shortest text form, products multiply mantissas and add
 * exponents, and scaleAndRound makes the one rounding to whole units. It gives none for a result
 * too large for 64 bits, and the callers choose: parse and escalado pass that on, while the
 * computing methods saturate.
 */
#include "models/money.h"

#include "models/decimal_exacto.h"

#include <QLocale>

#include <cmath>
#include <limits>

namespace {

using Wide = __int128;

// value = (negative ? -1 : 1) * mantissa * 10^exponent
struct Decimal {
    bool negative = false;
    // Never negative: the sign is kept apart, so rounding works on magnitudes alone.
    Wide mantissa = 0;
    int exponent = 0;
};

constexpr int kMaxDigits = 36; // 10^36 < 2^127 with room for one more multiplication by 10
constexpr qint64 kMaxCents = std::numeric_limits<qint64>::max();

Wide powerOfTen(int n) {
    Wide p = 1;
    for (int i = 0; i < n; ++i)
        p *= 10;
    return p;
}

// Reads an optional sign, digits with at most one point, and an optional exponent. "-12.50e1"
// gives mantissa 1250 with exponent -2 + 1 = -1, that is -125.
std::optional<Decimal> parseDecimal(QStringView text) {
    text = text.trimmed();
    Decimal d;
    qsizetype i = 0;
    if (i < text.size() && (text[i] == u'+' || text[i] == u'-')) {
        d.negative = text[i] == u'-';
        ++i;
    }
    int digits = 0;
    int significant = 0;
    bool seenPoint = false;
    for (; i < text.size(); ++i) {
        const QChar c = text[i];
        if (c == u'.') {
            if (seenPoint)
                return std::nullopt;
            seenPoint = true;
            continue;
        }
        if (c < u'0' || c > u'9')
            break;
        ++digits;
        const int digit = c.unicode() - u'0';
        // Leading zeros use up no precision but still move the point: "0.05" ends as mantissa 5,
        // exponent -2.
        if (significant == 0 && digit == 0) {
            if (seenPoint)
                --d.exponent;
            continue;
        }
        // Past 36 significant digits the mantissa stops growing, which keeps it within 128 bits;
        // further decimals are dropped.
        if (significant < kMaxDigits) {
            d.mantissa = d.mantissa * 10 + digit;
            ++significant;
            if (seenPoint)
                --d.exponent;
        } else if (!seenPoint) {
            ++d.exponent; // digits past the precision only scale an integer part
        }
    }
    if (digits == 0)
        return std::nullopt;
    if (i < text.size() && (text[i] == u'e' || text[i] == u'E')) {
        ++i;
        bool negativeExponent = false;
        if (i < text.size() && (text[i] == u'+' || text[i] == u'-')) {
            negativeExponent = text[i] == u'-';
            ++i;
        }
        int exponentDigits = 0;
        int exponent = 0;
        for (; i < text.size() && text[i] >= u'0' && text[i] <= u'9'; ++i) {
            ++exponentDigits;
            // The cap keeps a long run of exponent digits from overflowing int; the value stays
            // below a million, already far out of range.
            if (exponent < 100000)
                exponent = exponent * 10 + (text[i].unicode() - u'0');
        }
        if (exponentDigits == 0)
            return std::nullopt;
        d.exponent += negativeExponent ? -exponent : exponent;
    }
    // Leftover characters make the whole text invalid: "12,5" stops at the comma and is refused.
    if (i != text.size())
        return std::nullopt;
    if (d.mantissa == 0)
        d.exponent = 0;
    return d;
}

// round(d * 10^shift), halves away from zero; nullopt when it does not fit in qint64.
std::optional<qint64> scaleAndRound(const Decimal &d, int shift) {
    if (d.mantissa == 0)
        return 0;
    const int k = d.exponent + shift;
    Wide magnitude = 0;
    if (k >= 0) {
        // The mantissa is at least 1 here, so 20 or more further zeros cannot fit in 64 bits.
        if (k > 19)
            return std::nullopt;
        magnitude = d.mantissa;
        for (int i = 0; i < k; ++i) {
            magnitude *= 10;
            // Checking after each step stops the loop before another multiplication could overflow
            // 128 bits.
            if (magnitude > Wide(kMaxCents))
                return std::nullopt;
        }
    } else {
        // The mantissa is below 10^36, so dividing by 10^38 or more leaves far less than a half.
        // Leaving here also keeps powerOfTen within 128 bits.
        if (-k > kMaxDigits + 1)
            return 0;
        const Wide divisor = powerOfTen(-k);
        magnitude = d.mantissa / divisor;
        const Wide rest = d.mantissa % divisor;
        // For 1.005 at shift 2, 1005 / 10 gives 100 with rest 5; 5 * 2 reaches 10, so the result
        // is 101.
        if (rest * 2 >= divisor)
            ++magnitude;
    }
    if (magnitude > Wide(kMaxCents))
        return std::nullopt;
    return d.negative ? -qint64(magnitude) : qint64(magnitude);
}

std::optional<Decimal> decimalOf(double value) {
    if (!std::isfinite(value))
        return std::nullopt;
    return parseDecimal(QString::number(value, 'g', QLocale::FloatingPointShortest));
}

Decimal decimalOfCents(qint64 cents) {
    Decimal d;
    d.negative = cents < 0;
    // Widening comes before negating, because the lowest qint64 has no positive counterpart in 64
    // bits.
    d.mantissa = d.negative ? -Wide(cents) : Wide(cents);
    d.exponent = -2;
    return d;
}

Decimal multiply(const Decimal &a, const Decimal &b) {
    Decimal r;
    r.negative = a.negative != b.negative;
    r.mantissa = a.mantissa * b.mantissa; // both stem from at most 19-digit values: no overflow
    r.exponent = a.exponent + b.exponent;
    return r;
}

// Meant for a value that scaleAndRound could not fit: it keeps the sign and takes the largest
// magnitude.
qint64 saturated(const Decimal &d) {
    return d.negative ? -kMaxCents : kMaxCents;
}

} // namespace

std::optional<qint64> DecimalExacto::escalado(double valor, int decimales) {
    const auto d = decimalOf(valor);
    if (!d)
        return std::nullopt;
    return scaleAndRound(*d, decimales);
}

Money Money::fromDouble(double value) {
    if (std::isnan(value))
        return Money();
    // Infinities must be caught before decimalOf, which gives none for them and would turn them
    // into 0.
    if (std::isinf(value))
        return Money(value < 0 ? -kMaxCents : kMaxCents);
    const auto d = decimalOf(value);
    if (!d)
        return Money();
    const auto cents = scaleAndRound(*d, 2);
    return Money(cents ? *cents : saturated(*d));
}

std::optional<Money> Money::parse(const QString &text) {
    const auto d = parseDecimal(text);
    if (!d)
        return std::nullopt;
    const auto cents = scaleAndRound(*d, 2);
    if (!cents)
        return std::nullopt;
    return Money(*cents);
}

Money Money::product(double rate, double quantity) {
    const auto a = decimalOf(rate);
    const auto b = decimalOf(quantity);
    if (!a || !b)
        return Money();
    const Decimal p = multiply(*a, *b);
    // 2.35 × 1.5 is 3525 with exponent -3, or 352.5 cents, and rounds to 3.53.
    const auto cents = scaleAndRound(p, 2);
    return Money(cents ? *cents : saturated(p));
}

Money Money::multipliedBy(double factor) const {
    const auto f = decimalOf(factor);
    if (!f)
        return Money();
    const Decimal p = multiply(decimalOfCents(m_cents), *f);
    const auto cents = scaleAndRound(p, 2);
    return Money(cents ? *cents : saturated(p));
}

Money Money::percent(double percent) const {
    const auto f = decimalOf(percent);
    if (!f)
        return Money();
    Decimal p = multiply(decimalOfCents(m_cents), *f);
    // Lowering the exponent by 2 divides by 100 exactly, before the rounding. 5 % of 12.50 is 6250
    // with exponent -4, or 62.5 cents, giving 0.63.
    p.exponent -= 2;
    const auto cents = scaleAndRound(p, 2);
    return Money(cents ? *cents : saturated(p));
}

QString Money::toString() const {
    const bool negative = m_cents < 0;
    // Unsigned subtraction gives the right magnitude even for the lowest qint64, where a plain
    // negation would overflow.
    const quint64 magnitude = negative ? quint64(0) - quint64(m_cents) : quint64(m_cents);
    // The sign is written separately because -5 cents has a whole part of 0 and must still read
    // "-0.05".
    return (negative ? QStringLiteral("-") : QString()) + QString::number(magnitude / 100) + u'.' +
           QStringLiteral("%1").arg(magnitude % 100, 2, 10, QLatin1Char('0'));
}
