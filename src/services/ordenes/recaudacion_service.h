#pragma once

#include "models/money.h"
#include "models/montos_por_moneda.h"

#include <QString>

#include <optional>

#include <qcoro/qcorotask.h>

// The company's current collection total as the backend computes it (`get_recaudacion_actual`).
struct Recaudacion {
    Money total;             // `total_recaudado`: every currency added, kept only for a backend that sends no more
    int cantidadOrdenes = 0; // `cantidad_ordenes`
    std::optional<MontosPorMoneda> porMoneda; // `total_por_moneda`; none from a backend without it

    // What the orders table shows: the amount per currency, a line each, or the one figure of an older backend.
    QString texto() const;
};

class RecaudacionService {
public:
    // Zero and zero when the procedure answers nothing or fails (logged); never throws.
    static QCoro::Task<Recaudacion> cargarRecaudacionActual(QString tenantId);
};
