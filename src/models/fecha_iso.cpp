/*
 * Reads and writes ISO 8601 texts in two steps. The function partes checks the text and splits it
 * without touching time zones, and parse builds the QDateTime from its result. In the other
 * direction, format and dia follow the same split between local time and UTC.
 */
#include "models/fecha_iso.h"

#include <QRegularExpression>

namespace FechaIso {

std::optional<Partes> partes(const QString &text) {
    // Each time part is optional only if the ones after it are absent too, and a zone needs at
    // least an hour before it.
    static const QRegularExpression pattern(QStringLiteral(
        R"(^(\d{4})-(\d{2})-(\d{2})(?:[T ](\d{2})(?::(\d{2})(?::(\d{2})(?:[.,](\d+))?)?)?\s?(?:([Zz])|([+-])(\d{2})(?::?(\d{2}))?)?)?$)"));
    const QRegularExpressionMatch m = pattern.match(QStringView(text).trimmed());
    if (!m.hasMatch())
        return std::nullopt;
    const auto numero = [&m](int n) { return m.capturedView(n).toInt(); };
    const QDate date(numero(1), numero(2), numero(3));
    if (!date.isValid())
        return std::nullopt;
    if (!m.hasCaptured(4))
        return Partes{date, QTime(0, 0), std::nullopt};

    const int hour = numero(4);
    const int minute = m.hasCaptured(5) ? numero(5) : 0;
    const int second = m.hasCaptured(6) ? numero(6) : 0;
    int msec = 0;
    if (m.hasCaptured(7)) {
        // Milliseconds: the first three digits, padded.
        const QStringView fraction = m.capturedView(7).left(3);
        // ".5" reads as 5 and is scaled twice to 500 ms, while ".1239" is cut to 123 ms.
        msec = fraction.toInt();
        for (qsizetype i = fraction.size(); i < 3; ++i)
            msec *= 10;
    }
    // The pattern checks digits only, so an hour 24 or a second 60 is turned away here.
    const QTime time(hour, minute, second, msec);
    if (!time.isValid())
        return std::nullopt;

    if (m.hasCaptured(8))
        return Partes{date, time, 0};
    if (m.hasCaptured(9)) {
        const int offsetHours = numero(10);
        const int offsetMinutes = m.hasCaptured(11) ? numero(11) : 0;
        if (offsetHours > 23 || offsetMinutes > 59)
            return std::nullopt;
        const int sign = m.capturedView(9) == QLatin1String("-") ? -1 : 1;
        // The sign covers hours and minutes together: "-05:30" gives -(18000 + 1800) = -19800
        // seconds.
        return Partes{date, time, sign * (offsetHours * 3600 + offsetMinutes * 60)};
    }
    return Partes{date, time, std::nullopt};
}

std::optional<QDateTime> parse(const QString &text) {
    const std::optional<Partes> p = partes(text);
    if (!p)
        return std::nullopt;
    if (!p->desplazamiento)
        return QDateTime(p->fecha, p->hora, Qt::LocalTime);
    // The written time is ahead of UTC by the offset, so the offset is subtracted: 10:00+02:00
    // becomes 08:00 UTC.
    return QDateTime(p->fecha, p->hora, Qt::UTC).addSecs(-*p->desplazamiento);
}

QString format(const QDateTime &dateTime) {
    static const QString layout = QStringLiteral("yyyy-MM-ddTHH:mm:ss.zzz");
    if (dateTime.timeSpec() == Qt::LocalTime)
        return dateTime.toString(layout);
    return dateTime.toUTC().toString(layout) + u'Z';
}

QString dia(const QDateTime &dateTime) {
    // A 23:00 at -05:00 on 1 May is already 2 May in UTC, and that is the day format would show.
    const QDateTime own = dateTime.timeSpec() == Qt::LocalTime ? dateTime : dateTime.toUTC();
    return own.date().toString(Qt::ISODate);
}

} // namespace FechaIso
