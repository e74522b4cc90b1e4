#pragma once

#include "models/orden.h"
#include "models/tablero_ordenes.h"

#include <QHash>
#include <QJsonObject>
#include <QJsonValue>
#include <QList>
#include <QString>

#include <optional>
#include <qcoro/qcorotask.h>

// How the board reads a courier's orders.
enum class TipoCargaRepartidor {
    Recolector, // his own pickup orders
    Master,     // every shipment order of his company
    Repartidor, // his own shipment orders plus the company's branch pickups still "POR ENVIAR"
};

struct CargaOrdenesRepartidor {
    QList<Orden> ordenes;
    QHash<QString, QJsonObject> sucursales; // order id -> the branch row embedded in it
};

// The courier board's reads of `ordenes` and of its settings in `configuracion_envios`.
class OrdenesRepartidorService {
public:
    static constexpr int kLimite = 100;
    // Every column, the recipient and the branch embedded.
    static QString columnas();
    static TipoCargaRepartidor tipoDe(bool esRecolector, bool esRepartidorMaster);

    // Reads the courier's orders: newest first, at most kLimite per query, settled (`pagada`) and wrong-kind
    // rows left out by the backend before the limit. A "LISTO PARA RECOGER" order that is not a branch pickup
    // is listed "EN REPARTO" and corrected in the backend (sent and forgotten). Throws on a failed read (the
    // plain courier's two reads fall back to nothing each) and on a row that Orden cannot read.
    static QCoro::Task<CargaOrdenesRepartidor> cargar(QString nombre, QString tenantId, TipoCargaRepartidor tipo);

    // The branch row embedded in an order row: an object, or the first row of a non-empty list.
    static std::optional<QJsonObject> sucursalEmbebida(const QJsonValue &value);

    // The company's priority rule; none when it has no settings row or the read fails.
    static QCoro::Task<std::optional<PrioridadTablero>> cargarPrioridad(QString tenantId);
    // `foto_entrega_obligatoria` (true when empty); none when the read fails or finds no row.
    static QCoro::Task<std::optional<bool>> cargarFotoObligatoria(QString tenantId);
};
