#pragma once

#include <QJsonObject>
#include <QString>
#include <QStringList>

#include <exception>
#include <optional>
#include <qcoro/qcorotask.h>

// How an order write of the courier app ended.
enum class ResultadoCambio {
    Hecho,     // the backend changed the row and returned it
    Encolado,  // no connection (or no answer, or a 5xx): the change waits in the offline queue
    SinFila,   // the backend changed nothing: the order is not this courier's, or no longer in the expected state
    Rechazado, // the backend refused the write (4xx: row rules, constraints); nothing is queued
};

struct CambioEstado {
    ResultadoCambio resultado = ResultadoCambio::SinFila;
    QJsonObject fila; // the changed row (Hecho)
    QString error;    // the failure's text (Encolado: the transport's; SinFila, Rechazado: for the courier)
    bool hecho() const { return resultado == ResultadoCambio::Hecho; }
};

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

    // The states an order must be in for a change to `estado` (what the courier app offers the action for).
    static QStringList estadosPrevios(const QString &estado, bool recogerEnSucursal);

    // True for a failure that a later retry may cure: no connection, time-out, a 5xx answer.
    static bool esFalloDeTransporte(const std::exception &error);

    // Writes `valores` to the order when its `estado` is one of `estadosEsperados` (any when empty). Online
    // only: a transport failure is reported as Rechazado with its text, nothing is queued.
    static QCoro::Task<CambioEstado> actualizar(QString ordenId, QString tenantId, QJsonObject valores,
                                                QStringList estadosEsperados);
    // The same, but without a connection, or on a transport failure, the change goes to the offline queue
    // as `tipoOperacion` ("update_orden_estado", "mark_delivered"); a refusal is reported, never queued. A
    // queue that cannot be stored is reported as Rechazado.
    static QCoro::Task<CambioEstado> actualizarOEncolar(QString ordenId, QString tenantId, QJsonObject valores,
                                                        QStringList estadosEsperados, QString tipoOperacion);
};
