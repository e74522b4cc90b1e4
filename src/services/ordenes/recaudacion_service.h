#pragma once

#include "models/money.h"

#include <QString>

#include <qcoro/qcorotask.h>

// The company's current collection total as the backend computes it (`get_recaudacion_actual`).
struct Recaudacion {
    Money total;             // `total_recaudado`
    int cantidadOrdenes = 0; // `cantidad_ordenes`
};

class RecaudacionService {
public:
    // Zero and zero when the procedure answers nothing or fails (logged); never throws.
    static QCoro::Task<Recaudacion> cargarRecaudacionActual(QString tenantId);
};
