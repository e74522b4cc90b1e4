/*
 * Writes an order's state change to the backend or, where the caller allows it, leaves it in the
 * offline queue. The registro functions build the columns to write. Both update calls go through
 * escribirCambio, which filters by order, company and expected state and reads success from the
 * rows that come back. A transport failure leaves it as Encolado, a provisional mark that
 * actualizar turns into Rechazado and actualizarOEncolar acts on by calling encolar. Taking an
 * unassigned package goes through a backend function instead and is not queued.
 */
#include "services/cambio_estado_service.h"

#include "models/orden_valores.h"
#include "platform/clock.h"
#include "platform/log.h"
#include "platform/supabase/supabase_client.h"
#include "platform/supabase/supabase_exception.h"
#include "services/service_text.h"
#include "services/sync_service.h"

#include <QJsonArray>

Q_LOGGING_CATEGORY(lcCambioEstado, "quenzar.courier.state")

QJsonObject CambioEstadoService::registroEnReparto() {
    return {{QStringLiteral("estado"), EstadoOrden::EnReparto}};
}

QJsonObject CambioEstadoService::registroListoParaRecoger() {
    return {{QStringLiteral("estado"), EstadoOrden::ListoParaRecoger}};
}

QJsonObject CambioEstadoService::registroEnCamino() {
    return {{QStringLiteral("estado"), EstadoOrden::EnCamino}};
}

// The delivery time is fixed when the record is built, so a change that waits in the queue keeps
// the moment of delivery, not that of its replay. Without a name the key is left out rather than
// sent empty, so the update does not touch that column.
QJsonObject CambioEstadoService::registroEntregado(const QString &entregadoPor) {
    QJsonObject r{{QStringLiteral("estado"), EstadoOrden::Entregado}, {QStringLiteral("fecha_entrega"), localIsoNow()}};
    if (!entregadoPor.isEmpty())
        r.insert(QStringLiteral("entregado_por"), entregadoPor);
    return r;
}

// A pickup fills the same fecha_entrega column as a delivery, but names nobody in entregado_por.
QJsonObject CambioEstadoService::registroRecogido() {
    return {{QStringLiteral("estado"), EstadoOrden::Recogido}, {QStringLiteral("fecha_entrega"), localIsoNow()}};
}

// Decides between retry and refusal, so a wrong true would queue a write that can only fail again.
// For example, a PostgrestException with status 503 gives true, 409 gives false, and 500 with code
// 54001 gives false.
bool CambioEstadoService::esFalloDeTransporte(const std::exception &error) {
    if (dynamic_cast<const NetworkException *>(&error))
        return true;
    if (const auto *p = dynamic_cast<const PostgrestException *>(&error)) {
        // A program limit (SQLSTATE class 54) fails alike however often it is sent; the hosted interface answers it
        // 500, which says nothing about the connection.
        if (p->code().startsWith(QLatin1String("54")))
            return false;
        return p->status() == 0 || p->status() >= 500;
    }
    // Any other exception type counts as a refusal, so it does not lead to the queue.
    return false;
}

namespace {

// One guarded write; Encolado here only marks a transport failure, for the callers to decide.
QCoro::Task<CambioEstado> escribirCambio(QString ordenId, QString tenantId, QJsonObject valores,
                                         QStringList estadosEsperados, CambioEstadoService::Condiciones condiciones) {
    CambioEstado out;
    try {
        auto q = supabase()
                     .from(QStringLiteral("ordenes"))
                     .update(valores)
                     .eq(QStringLiteral("id"), ordenId)
                     .eq(QStringLiteral("tenant_id"), tenantId);
        // An empty list adds no filter, so the order is written whatever its state. Otherwise the
        // check and the write are one request, and a state changed by someone else in between
        // cannot be overwritten.
        if (!estadosEsperados.isEmpty())
            q.in(QStringLiteral("estado"), estadosEsperados);
        if (condiciones)
            condiciones(q);
        // Asking for the changed rows is what makes a write without effect visible: an update
        // whose filters match nothing is no error, just an empty array.
        const QJsonArray rows = co_await q.select(QStringLiteral("*"));
        if (rows.isEmpty()) {
            out.resultado = ResultadoCambio::SinFila;
            out.error = QStringLiteral("la orden no se pudo actualizar (no está asignada a ti o ya cambió de estado)");
            Log::warning(lcCambioEstado(), QStringLiteral("Orden %1 sin cambios: ninguna fila").arg(ordenId));
        } else {
            out.resultado = ResultadoCambio::Hecho;
            out.fila = rows.first().toObject();
            Log::success(lcCambioEstado(), QStringLiteral("Orden %1 actualizada").arg(ordenId));
        }
    } catch (const std::exception &e) {
        // The flag outlives the result: callers may replace Encolado, but transporte still tells
        // that the write failed for want of an answer.
        out.transporte = CambioEstadoService::esFalloDeTransporte(e);
        out.resultado = out.transporte ? ResultadoCambio::Encolado : ResultadoCambio::Rechazado;
        out.error = ServiceText::forUser(e);
        Log::error(lcCambioEstado(),
                   QStringLiteral("Error al actualizar la orden %1: %2").arg(ordenId, ServiceText::forLog(e)));
    }
    co_return out;
}

} // namespace

QCoro::Task<CambioEstado> CambioEstadoService::actualizar(QString ordenId, QString tenantId, QJsonObject valores,
                                                          QStringList estadosEsperados, Condiciones condiciones) {
    CambioEstado out = co_await escribirCambio(ordenId, tenantId, valores, estadosEsperados, condiciones);
    if (out.resultado == ResultadoCambio::Encolado)
        out.resultado = ResultadoCambio::Rechazado; // online only: nothing is queued
    co_return out;
}

QCoro::Task<CambioEstado> CambioEstadoService::actualizarOEncolar(QString ordenId, QString tenantId,
                                                                  QJsonObject valores, QStringList estadosEsperados,
                                                                  QString tipoOperacion, bool soloCola) {
    CambioEstado out;
    // Each way to the queue leaves its reason in out.error; it goes to the log and, if the change
    // is stored, to the caller.
    if (soloCola) {
        out.error = QStringLiteral("espera detrás de lo que ya está en la cola");
    } else if (SyncService::instance().isOnline()) {
        out = co_await escribirCambio(ordenId, tenantId, valores, estadosEsperados, {});
        // Hecho, SinFila and Rechazado are final answers from the attempt. Queueing after one of
        // them would repeat a change already made or refused.
        if (out.resultado != ResultadoCambio::Encolado)
            co_return out;
    } else {
        out.error = QStringLiteral("sin conexión");
    }
    // The result returned from here on is the queue's. If it refused the operation, the caller
    // gets Rechazado with the queue's own error, and the transport's is dropped.
    CambioEstado cola = co_await encolar(valores, ordenId, tipoOperacion, estadosEsperados);
    if (cola.encolado()) {
        cola.transporte = out.transporte;
        // For EncoladoSinGuardar the storage error stays, since that is what the courier risks
        // losing the change to. Offline with a working queue, the outcome is Encolado with "sin
        // conexión" and transporte false, because no write was tried.
        if (cola.resultado == ResultadoCambio::Encolado)
            cola.error = out.error;
        Log::info(lcCambioEstado(), QStringLiteral("Orden %1 en cola (%2): %3").arg(ordenId, tipoOperacion, out.error));
    }
    co_return cola;
}

QCoro::Task<CambioEstado> CambioEstadoService::encolar(QJsonObject datos, QString ordenId, QString tipoOperacion,
                                                       QStringList estadosEsperados) {
    CambioEstado out;
    SyncService &cola = SyncService::instance();
    try {
        co_await cola.addOperation(datos, ordenId, tipoOperacion, estadosEsperados);
        out.resultado = ResultadoCambio::Encolado;
        co_return out;
    } catch (const std::exception &e) {
        out.error = ServiceText::forUser(e);
    }
    // A queue that could not be stored may still hold the operation for this run; the queue itself says.
    const QList<QJsonObject> &pendientes = cola.pendingOperations();
    // The operation is looked for at the end of the queue and must match in order, type and data,
    // so an earlier entry for the same order is not taken for this one. The empty test has to come
    // first, because last() needs an element.
    const bool enMemoria = !pendientes.isEmpty() &&
                           pendientes.last().value(QStringLiteral("orden_id")).toString() == ordenId &&
                           pendientes.last().value(QStringLiteral("type")).toString() == tipoOperacion &&
                           pendientes.last().value(QStringLiteral("data")).toObject() == datos;
    out.resultado = enMemoria ? ResultadoCambio::EncoladoSinGuardar : ResultadoCambio::Rechazado;
    Log::error(lcCambioEstado(),
               QStringLiteral("No se pudo guardar en la cola la operación %1 de la orden %2 (%3): %4")
                   .arg(tipoOperacion, ordenId,
                        enMemoria ? QStringLiteral("queda en memoria") : QStringLiteral("perdida"), out.error));
    co_return out;
}

QCoro::Task<CambioEstado> CambioEstadoService::recibirSinRepartidor(QString ordenId) {
    CambioEstado out;
    try {
        const QJsonValue fila = co_await supabase().rpc(QStringLiteral("recibir_orden_sin_repartidor"),
                                                        {{QStringLiteral("p_orden_id"), ordenId}});
        // The function's answer may be a list of rows or a single row. A null or an empty list
        // both end as an empty object, which means that no order was taken.
        const QJsonObject row = fila.isArray() ? fila.toArray().first().toObject() : fila.toObject();
        if (row.isEmpty()) {
            out.resultado = ResultadoCambio::SinFila;
            out.error = QStringLiteral("la orden ya no está disponible para recibir (otro repartidor la tomó o cambió "
                                       "de estado)");
        } else {
            out.resultado = ResultadoCambio::Hecho;
            out.fila = row;
            Log::success(lcCambioEstado(), QStringLiteral("Orden %1 recibida y asignada").arg(ordenId));
        }
    } catch (const std::exception &e) {
        out.transporte = esFalloDeTransporte(e);
        // A transport failure is also Rechazado here, with transporte set: the courier has to scan
        // again, as nothing waits in the queue.
        out.resultado = ResultadoCambio::Rechazado;
        out.error = ServiceText::forUser(e);
        Log::error(lcCambioEstado(),
                   QStringLiteral("Error al recibir la orden %1: %2").arg(ordenId, ServiceText::forLog(e)));
    }
    co_return out;
}
