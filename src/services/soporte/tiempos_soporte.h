#pragma once

#include <QDateTime>
#include <QString>

#include <optional>

// The time labels of the chat and the support pages. Times are shown in the device's local time, and "today" and
// "yesterday" are the local calendar days, whatever zone the backend wrote the time in.
namespace TiemposSoporte {

// Whole local calendar days from `fecha` to `ahora`; 0 for a time later today or in the future.
int diasCalendario(const QDateTime &fecha, const QDateTime &ahora);

// The staff's conversation list: "HH:mm" today, "Ayer", "2d" to "6d", then "d/M".
QString etiquetaLista(const QDateTime &fecha, const QDateTime &ahora);
// A chat bubble: "HH:mm" today, "Ayer", "2 días" to "6 días", then "d/M/yyyy".
QString etiquetaBurbuja(const QDateTime &fecha, const QDateTime &ahora);
// The courier's chat list: "Hoy HH:mm", "Ayer", "2 días" to "6 días", then "d/M/yyyy".
QString etiquetaRepartidor(const QDateTime &fecha, const QDateTime &ahora);

// The age of a ticket or ticket message: whole days "3d", else hours "2h", else minutes "5m", else "Ahora" (also
// for a time ahead of `ahora`). Empty for a text that is no date-time.
QString edad(const QString &fecha, const QDateTime &ahora);

} // namespace TiemposSoporte
