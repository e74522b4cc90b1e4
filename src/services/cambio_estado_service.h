#pragma once

#include <QJsonObject>
#include <QString>

#include <functional>
#include <qcoro/qcorotask.h>
#include <stdexcept>

class PostgrestFilterBuilder;

// An update that the backend accepted but that changed no row: the order is gone, another writer moved it
// first, or the row rules do not let this user change it (they refuse silently, with no row).
class OrdenNoActualizada : public std::runtime_error {
public:
    OrdenNoActualizada();
};

// What became of a state change.
struct ResultadoCambio {
    enum class Estado {
        Escrito,          // the backend returned the changed row (`fila`)
        EnCola,           // offline, or no answer from the backend: stored in the offline queue
        EnColaSinGuardar, // in this run's queue, but the queue could not be stored: lost if the program ends
        Rechazado,        // the backend refused it or changed no row (`error` says why); nothing was queued
        NoEncolado,       // it had to be queued and the queue refused it (`error` says why)
    };
    Estado estado = Estado::Rechazado;
    QString error;
    QJsonObject fila;

    // The change stands: written, or waiting in the queue.
    bool aplicado() const { return estado != Estado::Rechazado && estado != Estado::NoEncolado; }
    bool enCola() const { return estado == Estado::EnCola || estado == Estado::EnColaSinGuardar; }
};

// The one definition of the courier app's writes to an order row (the board's cards, the detail page and the
// scanner): one row named by `id` within the company, the changed row asked back, and -- where the caller
// allows it -- the offline queue for what could not reach the backend. Only a transport failure (no
// connection, no answer in time, a 5xx) is queued; a refusal is the caller's to show.
class CambioEstadoService {
public:
    using Condiciones = std::function<void(PostgrestFilterBuilder &)>;

    // Updates the `ordenes` row `ordenId` of company `tenantId` with `cambios`, also filtered by `condiciones`
    // (e.g. the state it must still be in), and answers the changed row. Throws the backend client's
    // exceptions, and OrdenNoActualizada when no row changed.
    static QCoro::Task<QJsonObject> actualizar(QString ordenId, QString tenantId, QJsonObject cambios,
                                               Condiciones condiciones = {});

    // The write, online; offline or after a transport failure, the queue (operation `tipoOperacion`, one of
    // SyncService's kinds, with `cambios` as its data). `soloCola` skips the write (the caller knows the change
    // must wait behind work already queued for the order). Never throws.
    static QCoro::Task<ResultadoCambio> aplicar(QString ordenId, QString tenantId, QJsonObject cambios,
                                                QString tipoOperacion, bool soloCola = false);

    // Puts an operation in the offline queue. Never throws: EnCola, EnColaSinGuardar or NoEncolado.
    static QCoro::Task<ResultadoCambio> encolar(QJsonObject datos, QString ordenId, QString tipoOperacion);

    // No connection, no answer within the time limit, or a server error (5xx): worth trying again later.
    static bool esFalloDeTransporte(const std::exception &error);
};
