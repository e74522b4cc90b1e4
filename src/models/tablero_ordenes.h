#pragma once

#include "models/orden.h"

#include <QDateTime>
#include <QHash>
#include <QJsonObject>
#include <QList>
#include <QString>

#include <optional>

// The courier board's view of its orders: the state chips, the master's own-orders chip, the search, the
// company's priority rule and the texts a card shows. Pure rules: "now" is always a parameter.

// The state chips (`_filtroEstado`).
namespace FiltroEstado {
inline const QString Activas = QStringLiteral("ACTIVAS");
inline const QString Urgentes = QStringLiteral("URGENTES");
inline const QString Atrasadas = QStringLiteral("ATRASADAS");
inline const QString Entregadas = QStringLiteral("ENTREGADAS");
inline const QString PorRecoger = QStringLiteral("POR RECOGER");
inline const QString EnCamino = QStringLiteral("EN CAMINO");
inline const QString Recogido = QStringLiteral("RECOGIDO");
// The chips of a collector or of a courier, in the order the board shows them.
QStringList chips(bool esRecolector);
} // namespace FiltroEstado

// The master courier's chip: none shows every order ("TODAS"), "MÍAS" his own.
namespace FiltroRepartidor {
inline const QString Todas = QStringLiteral("TODAS");
inline const QString Mias = QStringLiteral("MÍAS");
} // namespace FiltroRepartidor

struct CriteriosTablero {
    QString filtroEstado = FiltroEstado::Activas;
    std::optional<QString> filtroRepartidor; // none or "MÍAS"
    bool esRecolector = false;
    bool esRepartidorMaster = false;
    std::optional<QString> nombreRepartidor;
    QString busqueda; // as typed
};

// The company's priority rule (`configuracion_envios`).
struct PrioridadTablero {
    bool prioridadUrgentes = true;
    bool ordenarPorFecha = false;
    bool ordenarPorDistancia = true;

    // The row's three columns, each with its default when empty.
    static PrioridadTablero fromRow(const QJsonObject &row);
    static QString columnas();
    bool operator==(const PrioridadTablero &) const = default;
};

namespace TableroOrdenes {

// `fecha_estimada_entrega` passed and not delivered.
bool estaVencida(const Orden &orden, const QDateTime &now);
// Whether the state chip keeps the order.
bool pasaFiltroEstado(const Orden &orden, const QString &filtroEstado, bool esRecolector, const QDateTime &now);
// State chip, own-orders chip and search, in the list's order.
QList<Orden> filtrar(const QList<Orden> &ordenes, const CriteriosTablero &criterios, const QDateTime &now);
// Order id -> the order's age in whole days times 1000; empty without a known position.
QHash<QString, double> calcularDistancias(const QList<Orden> &ordenes, bool hayUbicacion, const QDateTime &now);
// The working orders by the priority rule, then the "POR ENVIAR" orders newest first.
QList<Orden> aplicarOrdenamiento(const QList<Orden> &ordenes, const PrioridadTablero &prioridad, bool hayUbicacion,
                                 const QDateTime &now);
// What the board shows: filtrar, then aplicarOrdenamiento.
QList<Orden> ordenesFiltradas(const QList<Orden> &ordenes, const CriteriosTablero &criterios,
                              const PrioridadTablero &prioridad, bool hayUbicacion, const QDateTime &now);

// "7/3/2025"; "No definida" without a date.
QString formatearFecha(const std::optional<QDateTime> &fecha);
// The non-empty of address, municipality and province joined with ", "; "Dirección no especificada".
QString formatearDireccionCompleta(const Orden &orden);
// The non-empty of a branch's `direccion`, `municipio`, `provincia`, `pais` joined with ", ";
// "Dirección no especificada".
QString formatearDireccionSucursal(const QJsonObject &sucursal);
// Counts on badges: the number up to 99, "99+" from 100 on.
QString textoContador(int count);

} // namespace TableroOrdenes
