#pragma once

#include <QMetaType>
#include <QString>
#include <QtGlobal>

#include <compare>
#include <optional>

// An amount of money in whole cents of its currency (CUP and USD both have two decimals).
//
// Every amount the client reads, types or computes becomes a Money once, and sums, differences and products are
// done on the integer cents, so totals never drift the way sums of binary reals do (0.1 + 0.2). Conversions from
// a real number go through its shortest decimal form (the text a JSON encoder writes), so 0.285 is 28.5 cents
// and rounds to 29, not to 28 as 0.285 * 100 would. Half cents round away from zero.
class Money {
public:
    constexpr Money() = default;

    static constexpr Money fromCents(qint64 cents) { return Money(cents); }
    // Nearest cent of the real's shortest decimal form; NaN gives 0, infinities saturate.
    static Money fromDouble(double value);
    // A typed or transmitted amount: trimmed, '.' as decimal separator, an optional sign and exponent.
    // Anything else (empty, "12,5", "abc", NaN, out of range) is no number.
    static std::optional<Money> parse(const QString &text);

    // rate × quantity, e.g. price per pound × pounds, computed on the exact decimal forms and rounded once.
    static Money product(double rate, double quantity);

    constexpr qint64 cents() const { return m_cents; }
    // The amount as a real, for JSON. cents / 100 prints back as the same two-decimal text.
    double toDouble() const { return double(m_cents) / 100.0; }
    // Two decimals, '.' separator, "-" for negative amounts: "1234.50".
    QString toString() const;
    constexpr bool isZero() const { return m_cents == 0; }

    // this × factor (a real such as a weight or a ratio), rounded once to the cent.
    Money multipliedBy(double factor) const;
    // percent % of this amount, rounded once to the cent.
    Money percent(double percent) const;

    constexpr Money operator-() const { return Money(-m_cents); }
    constexpr Money operator+(Money other) const { return Money(m_cents + other.m_cents); }
    constexpr Money operator-(Money other) const { return Money(m_cents - other.m_cents); }
    constexpr Money &operator+=(Money other) {
        m_cents += other.m_cents;
        return *this;
    }
    constexpr Money &operator-=(Money other) {
        m_cents -= other.m_cents;
        return *this;
    }
    constexpr auto operator<=>(const Money &) const = default;

private:
    constexpr explicit Money(qint64 cents)
        : m_cents(cents) {}
    qint64 m_cents = 0;
};

Q_DECLARE_METATYPE(Money)
