#include "models/fecha_iso.h"

#include <QRegularExpression>

namespace FechaIso {

std::optional<QDateTime> parse(const QString &text) {
    static const QRegularExpression pattern(QStringLiteral(
        R"(^(\d{4})-(\d{2})-(\d{2})(?:[T ](\d{2})(?::(\d{2})(?::(\d{2})(?:[.,](\d+))?)?)?\s?(?:([Zz])|([+-])(\d{2})(?::?(\d{2}))?)?)?$)"));
    const QRegularExpressionMatch m = pattern.match(text.trimmed());
    if (!m.hasMatch())
        return std::nullopt;
    const QDate date(m.captured(1).toInt(), m.captured(2).toInt(), m.captured(3).toInt());
    if (!date.isValid())
        return std::nullopt;
    if (!m.hasCaptured(4))
        return QDateTime(date, QTime(0, 0), Qt::LocalTime);

    const int hour = m.captured(4).toInt();
    const int minute = m.hasCaptured(5) ? m.captured(5).toInt() : 0;
    const int second = m.hasCaptured(6) ? m.captured(6).toInt() : 0;
    int msec = 0;
    if (m.hasCaptured(7)) {
        const QString fraction = (m.captured(7) + QStringLiteral("00")).left(3);
        msec = fraction.toInt();
    }
    const QTime time(hour, minute, second, msec);
    if (!time.isValid())
        return std::nullopt;

    if (m.hasCaptured(8))
        return QDateTime(date, time, Qt::UTC);
    if (m.hasCaptured(9)) {
        const int offsetHours = m.captured(10).toInt();
        const int offsetMinutes = m.hasCaptured(11) ? m.captured(11).toInt() : 0;
        if (offsetHours > 23 || offsetMinutes > 59)
            return std::nullopt;
        const int sign = m.captured(9) == QLatin1String("-") ? -1 : 1;
        const int offsetSeconds = sign * (offsetHours * 3600 + offsetMinutes * 60);
        return QDateTime(date, time, Qt::UTC).addSecs(-offsetSeconds);
    }
    return QDateTime(date, time, Qt::LocalTime);
}

QString format(const QDateTime &dateTime) {
    static const QString layout = QStringLiteral("yyyy-MM-ddTHH:mm:ss.zzz");
    if (dateTime.timeSpec() == Qt::LocalTime)
        return dateTime.toString(layout);
    return dateTime.toUTC().toString(layout) + u'Z';
}

QString dia(const QDateTime &dateTime) {
    const QDateTime own = dateTime.timeSpec() == Qt::LocalTime ? dateTime : dateTime.toUTC();
    return own.date().toString(Qt::ISODate);
}

} // namespace FechaIso
