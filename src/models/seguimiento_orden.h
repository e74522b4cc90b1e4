#pragma once

#include <QDateTime>
#include <QJsonObject>
#include <QList>
#include <QString>

#include <optional>

// One line of an order's progress as the search results show it.
struct PasoSeguimiento {
    QString nombre;
    QString descripcion;
    bool completado = false;
    bool actual = false;
    bool especial = false; // the lone red step of a late or cancelled order

    bool operator==(const PasoSeguimiento &) const = default;
};

// The search results' reading of an order row (a map of `ordenes` columns plus `pais_destino`): its progress
// steps and the texts inside them, and the live courier card's texts and places.
namespace SeguimientoOrden {

inline const QString kPaisPorDefecto = QStringLiteral("Cuba");

// Trimmed, upper case, accents dropped from vowels, doubled blanks halved in one pass.
QString normalizeEstado(const QString &estado);

// The steps of the row's state. `telefonoEmpresa` none: the cancelled sentence ends with `telefonoRespaldo`.
QList<PasoSeguimiento> getPasosSeguimiento(const QString &estado, const QJsonObject &row,
                                           const std::optional<QString> &telefonoEmpresa,
                                           const QString &telefonoRespaldo);

QString getRepartidorNombre(const QJsonObject &row);
// "d/M/yyyy a las H:mm" of `fecha_entrega`; "hora de entrega" when missing; an unreadable text unchanged.
QString getFechaEntrega(const QJsonObject &row);
// "d/M/yyyy" of a date or date-time text; "No especificada" when missing or unreadable.
QString formatearFechaEntrega(const QJsonValue &valor);

// Whether the delivery photo goes under the last step: that step is done and the stored state is exactly
// "ENTREGADO".
bool muestraFotoEntrega(const QJsonObject &row, const QList<PasoSeguimiento> &pasos);

// Whether a result card carries the live courier section: a courier name and the state "EN REPARTO".
bool muestraUbicacion(const QJsonObject &row);

// "Hace ..." from the fix time `texto` to `ahora`; an unreadable text comes back unchanged.
QString formatearTimestamp(const QString &texto, const QDateTime &ahora);

// Where the map looks when the courier has no fix.
struct Coordenada {
    double latitud = 0;
    double longitud = 0;
    bool operator==(const Coordenada &) const = default;
};
Coordenada centroPorDefecto(const QJsonObject &row);

// The web map address for a position: `base` + "?q=lat,lon" in shortest round-trip decimals.
QString enlaceMapaWeb(const QString &base, double latitud, double longitud);

// A column as text ("" when missing or null); numbers written out.
QString texto(const QJsonObject &row, const char *columna);
// Whether the column is absent or null.
bool falta(const QJsonObject &row, const char *columna);

} // namespace SeguimientoOrden
