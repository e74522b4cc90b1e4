#pragma once

#include <QDateTime>
#include <QString>
#include <QStringList>

#include <optional>

// The value sets of an `ordenes` row, in one place: states, kinds, currencies and the courier-name rule.

// `ordenes.estado`
namespace EstadoOrden {
// Shipments
inline const QString PorEnviar = QStringLiteral("POR ENVIAR");                // entered, waits for a departure
inline const QString EnTransito = QStringLiteral("EN TRANSITO");              // left on a scheduled departure day
inline const QString EnReparto = QStringLiteral("EN REPARTO");                // the courier is delivering it
inline const QString ListoParaRecoger = QStringLiteral("LISTO PARA RECOGER"); // at the branch (branch pickup only)
inline const QString Entregado = QStringLiteral("ENTREGADO");                 // delivered, proof filled
inline const QString Atrasado = QStringLiteral("ATRASADO");                   // side state: estimate passed
inline const QString Cancelada = QStringLiteral("CANCELADA");                 // side state: cancelled
// Pickups
inline const QString PorRecoger = QStringLiteral("POR RECOGER"); // booked
inline const QString EnCamino = QStringLiteral("EN CAMINO");     // the collector is on the way
inline const QString Recogido = QStringLiteral("RECOGIDO");      // collected

// Closed: delivered, collected or cancelled. A closed order is never late.
bool estaCerrado(const QString &estado);
// Moved on by the courier or collector who has it: out for delivery, ready at the branch, on the way to a pickup.
bool avanzadoPorRepartidor(const QString &estado);
// On its way with the courier or collector who has it: out for delivery, on the way to a pickup.
bool enManosDelRepartidor(const QString &estado);
// Whether the orders table's automatic marking may write "ATRASADO" over `estado`: not closed, not "ATRASADO"
// already, and not moved on by a courier or collector (his pages would start him again from "ATRASADO").
bool admiteMarcaDeAtraso(const QString &estado);

// The one rule for a new date of an order, on every page that writes one: a stored "ATRASADO" given a date after
// `ahora` waits again in its kind's first state ("POR ENVIAR", "POR RECOGER"), since what made it late is gone;
// any other state, or a date not ahead, stays (none).
std::optional<QString> trasNuevaFecha(const QString &estado, const std::optional<QString> &tipoOrden,
                                      const QDateTime &nueva, const QDateTime &ahora);

// Every shipment state, in the order the state lists offer them.
QStringList envios();
// Every pickup state, in order.
QStringList recogidas();
// The states of an order of this kind (`tipo_orden`; none or anything but "RECOGIDA" is a shipment).
QStringList deTipo(const std::optional<QString> &tipoOrden);
} // namespace EstadoOrden

// `ordenes.tipo_orden`
namespace TipoOrden {
inline const QString Envio = QStringLiteral("ENVIO");       // read for a null kind; never written
inline const QString Recogida = QStringLiteral("RECOGIDA"); // pickup order, written by the pickup page
// The kind a reader works with: "RECOGIDA" or "ENVIO".
QString efectivo(const std::optional<QString> &tipoOrden);
bool esRecogida(const std::optional<QString> &tipoOrden);
} // namespace TipoOrden

// `ordenes.moneda`, `ordenes.moneda_precio_total_envio`
namespace Moneda {
inline const QString CUP = QStringLiteral("CUP");
inline const QString USD = QStringLiteral("USD");
QStringList todas();
} // namespace Moneda

// `ordenes.repartidor_nombre`
namespace RepartidorOrden {
inline const QString SinAsignar = QStringLiteral("Sin asignar");
// Null, the empty text and "Sin asignar" all mean no courier.
bool estaAsignado(const std::optional<QString> &repartidorNombre);
// What pages show: the name, or "Sin asignar".
QString paraMostrar(const std::optional<QString> &repartidorNombre);
} // namespace RepartidorOrden
