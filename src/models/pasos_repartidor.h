#pragma once

#include "models/orden.h"

#include <QList>
#include <QString>
#include <QStringList>

#include <optional>

// The state moves of the courier app, in one table: which move an order of which kind may take, from which
// states. The board's cards and the order detail offer and guard a move by it, their writes (and the offline
// queue's replay, which keeps the states a write expected) are held to its states, and the backend's rule on the
// writes of couriers and collectors (`paso_de_repartidor`, backend/migrations) allows exactly these moves.
enum class PasoRepartidor {
    IniciarReparto,   // shipment: out for delivery
    ListoParaRecoger, // branch pickup shipment: waits at the branch
    Entregar,         // shipment: delivered
    CorregirListo,    // shipment without branch pickup found "LISTO PARA RECOGER": back out for delivery
    EnCamino,         // pickup: the collector sets out
    Recoger,          // pickup: collected
};

namespace PasosRepartidor {

struct Regla {
    PasoRepartidor paso;
    bool recogida;                    // a pickup's move, else a shipment's
    QStringList desde;                // the states the order may be in
    QString hacia;                    // the state it is moved to
    std::optional<bool> enSucursal{}; // the order's `recoger_en_sucursal` the move needs (none: either)
};

// Every move, once.
const QList<Regla> &reglas();
const Regla &regla(PasoRepartidor paso);
// The states a write of the move expects the order to be still in (never empty).
QStringList desde(PasoRepartidor paso);
// Whether an order of this kind in `estado` may take the move.
bool admite(PasoRepartidor paso, const QString &estado, bool recogida, bool recogerEnSucursal);
bool admite(PasoRepartidor paso, const Orden &orden);

} // namespace PasosRepartidor
