#pragma once

#include <QDateTime>
#include <QString>

#include <optional>

// ISO 8601 date-times as the backend and the local caches carry them.
namespace FechaIso {

// A date alone ("2024-05-01", local midnight), or a date and time with or without seconds, fraction (kept to the
// millisecond) and zone. A text with "Z" or an offset ("+02:00", "-0500", "+02") gives a UTC date-time at the
// same instant; one without a zone gives local time. Date and time may be split by "T" or a blank. Anything
// else, or an impossible date or time, is no date-time.
std::optional<QDateTime> parse(const QString &text);

// What parse() reads, before any time-zone lookup: the date and time as written, and the offset from UTC in
// seconds when the text names a zone ("Z" is 0). A date alone is midnight.
struct Partes {
    QDate fecha;
    QTime hora;
    std::optional<int> desplazamiento;
};
std::optional<Partes> partes(const QString &text);

// Local date-times without a zone suffix ("2024-05-01T10:00:00.000"); every other one as UTC with "Z".
// parse(format(x)) gives back x, its time spec included.
QString format(const QDateTime &dateTime);

// The day part of format(): the date-time's own year, month and day as YYYY-MM-DD.
QString dia(const QDateTime &dateTime);

} // namespace FechaIso
