#pragma once

#include <QJsonObject>
#include <QString>
#include <QStringList>

#include <exception>
#include <functional>
#include <optional>
#include <qcoro/qcorotask.h>

// How an order write of the courier app ended.
enum class ResultadoCambio {
    Hecho,              // the backend changed the row and returned it
    Encolado,           // no connection (or no answer, or a 5xx): the change waits in the offline queue
    EncoladoSinGuardar, // as Encolado, but the queue could not be stored: the change is lost if the program ends
    SinFila,   // the backend changed nothing: the order is not this courier's, or no longer in the expected state
    Rechazado, // the backend refused the write (4xx: row rules, constraints); nothing is queued
};

struct CambioEstado {
    ResultadoCambio resultado = ResultadoCambio::SinFila;
    QJsonObject fila;        // the changed row (Hecho)
    QString error;           // the failure's text (Encolado: the transport's; SinFila, Rechazado: for the courier)
    bool transporte = false; // the write failed for want of an answer (no connection, time-out, 5xx)
    bool hecho() const { return resultado == ResultadoCambio::Hecho; }
    bool encolado() const {
        return resultado == ResultadoCambio::Encolado || resultado == ResultadoCambio::EncoladoSinGuardar;
    }
};

class PostgrestFilterBuilder;

// The state changes of an order that the courier app writes, from the board's cards, the order detail and
// the package scanner alike: one order by id within the courier's company, guarded by the state it must
// still be in, and answered by the changed row. Never throws.
class CambioEstadoService {
public:
    // The records the courier app writes.
    static QJsonObject registroEnReparto();
    static QJsonObject registroListoParaRecoger();
    static QJsonObject registroEnCamino();
    // "ENTREGADO" / "RECOGIDO" with `fecha_entrega` = the local time now; `entregado_por` when not empty.
    static QJsonObject registroEntregado(const QString &entregadoPor = {});
    static QJsonObject registroRecogido();

    // True for a failure that a later retry may cure: no connection, time-out, a 5xx answer (but a program limit,
    // SQLSTATE class 54, read from the body: it fails again).
    static bool esFalloDeTransporte(const std::exception &error);

    // Further filters of a write (e.g. the courier the order must still name).
    using Condiciones = std::function<void(PostgrestFilterBuilder &)>;

    // Writes `valores` to the order when its `estado` is one of `estadosEsperados` (any when empty) and it
    // meets `condiciones`. Online only: a transport failure is reported as Rechazado (with `transporte` set),
    // nothing is queued.
    static QCoro::Task<CambioEstado> actualizar(QString ordenId, QString tenantId, QJsonObject valores,
                                                QStringList estadosEsperados, Condiciones condiciones = {});
    // The same, but without a connection, or on a transport failure, the change goes to the offline queue
    // as `tipoOperacion` ("update_orden_estado", "mark_delivered"); a refusal is reported, never queued.
    // `soloCola` queues without trying the backend (the change must wait behind work already queued for the
    // order, such as its proof's upload). A queue that cannot be stored but keeps the change for this run is
    // EncoladoSinGuardar; one that refused it is Rechazado.
    static QCoro::Task<CambioEstado> actualizarOEncolar(QString ordenId, QString tenantId, QJsonObject valores,
                                                        QStringList estadosEsperados, QString tipoOperacion,
                                                        bool soloCola = false);
    // Puts an operation of any kind in the offline queue: Encolado, EncoladoSinGuardar or Rechazado. Its replay
    // applies only while the order is in one of `estadosEsperados` (any when empty).
    static QCoro::Task<CambioEstado> encolar(QJsonObject datos, QString ordenId, QString tipoOperacion,
                                             QStringList estadosEsperados = {});

    // A package with no courier, scanned by a courier: it becomes his and goes out for delivery in one write
    // (the backend's `recibir_orden_sin_repartidor`), so no order is ever out for delivery without a courier.
    // SinFila when it is no longer "EN TRANSITO"/"ATRASADO" without a courier.
    static QCoro::Task<CambioEstado> recibirSinRepartidor(QString ordenId);
};
