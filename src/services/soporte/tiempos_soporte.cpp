/*
 * Turns times into short Spanish labels by two measures: the chat labels count local calendar days
 * through diasCalendario, while edad divides elapsed seconds. The present time comes from the
 * caller, so nothing here reads the clock. etiquetaRepartidor has its own text for day 0 and
 * leaves the rest to etiquetaBurbuja.
 */
#include "services/soporte/tiempos_soporte.h"

#include "models/fecha_iso.h"

namespace TiemposSoporte {

namespace {

QString hora(const QDateTime &fecha) {
    return fecha.toLocalTime().toString(QStringLiteral("HH:mm"));
}

QString fechaCompleta(const QDateTime &fecha) {
    const QDate d = fecha.toLocalTime().date();
    return QStringLiteral("%1/%2/%3").arg(d.day()).arg(d.month()).arg(d.year());
}

} // namespace

int diasCalendario(const QDateTime &fecha, const QDateTime &ahora) {
    // Dates are compared, not hours: from 23:50 to 00:10 is 1 day, though 20 minutes passed. A
    // future date gives a negative count, raised to 0.
    return int(qMax<qint64>(0, fecha.toLocalTime().date().daysTo(ahora.toLocalTime().date())));
}

QString etiquetaLista(const QDateTime &fecha, const QDateTime &ahora) {
    const int d = diasCalendario(fecha, ahora);
    if (d == 0)
        return hora(fecha);
    if (d == 1)
        return QStringLiteral("Ayer");
    if (d < 7)
        return QString::number(d) + QLatin1Char('d');
    const QDate dia = fecha.toLocalTime().date();
    return QStringLiteral("%1/%2").arg(dia.day()).arg(dia.month());
}

QString etiquetaBurbuja(const QDateTime &fecha, const QDateTime &ahora) {
    const int d = diasCalendario(fecha, ahora);
    if (d == 0)
        return hora(fecha);
    if (d == 1)
        return QStringLiteral("Ayer");
    if (d < 7)
        return QString::number(d) + QStringLiteral(" días");
    return fechaCompleta(fecha);
}

QString etiquetaRepartidor(const QDateTime &fecha, const QDateTime &ahora) {
    if (diasCalendario(fecha, ahora) == 0)
        return QStringLiteral("Hoy ") + hora(fecha);
    return etiquetaBurbuja(fecha, ahora);
}

QString edad(const QString &fecha, const QDateTime &ahora) {
    const std::optional<QDateTime> t = FechaIso::parse(fecha);
    if (!t)
        return {};
    const qint64 segundos = t->secsTo(ahora);
    // Tested from the largest unit down, dropping the remainder: 90000 seconds give "1d", 7199
    // give "1h".
    if (segundos >= 86400)
        return QString::number(segundos / 86400) + QLatin1Char('d');
    if (segundos >= 3600)
        return QString::number(segundos / 3600) + QLatin1Char('h');
    if (segundos >= 60)
        return QString::number(segundos / 60) + QLatin1Char('m');
    return QStringLiteral("Ahora");
}

} // namespace TiemposSoporte
