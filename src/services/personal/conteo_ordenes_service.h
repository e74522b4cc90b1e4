#pragma once

#include <QString>

#include <qcoro/qcorotask.h>

// The two order counts of a courier's detail page: finished and open work of the company's orders that name him.
struct ConteoOrdenes {
    qint64 terminadas = 0; // courier: "ENTREGADO"; collector: pickups "RECOGIDO"
    qint64 pendientes = 0; // courier: "POR ENVIAR" and "EN TRANSITO"; collector: pickups "POR RECOGER" and "EN CAMINO"
};

class ConteoOrdenesService {
public:
    // Orders name their courier by name: an order is his when `repartidor_nombre` equals `nombre` or contains
    // its first word, in any case. Every character the filter grammar or the pattern would read (",", "(", ")",
    // ".", "*", "%", "_", "\") counts as itself. Counts come from the backend's exact count. A failed count stays
    // 0 (logged); an empty name or company counts nothing.
    static QCoro::Task<ConteoOrdenes> contar(QString tenantId, QString nombre, bool recolector);
    // The case-insensitive pattern for "contains `palabra`", with the pattern's own characters escaped.
    static QString patronContiene(const QString &palabra);
    // The part of the name before its first blank (the whole name without one).
    static QString primeraPalabra(const QString &nombre);
};
