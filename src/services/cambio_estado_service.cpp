#include "services/cambio_estado_service.h"

#include "platform/log.h"
#include "platform/supabase/supabase_client.h"
#include "services/service_text.h"
#include "services/sync_service.h"

Q_LOGGING_CATEGORY(lcCambioEstado, "quenzar.cambio_estado")

OrdenNoActualizada::OrdenNoActualizada()
    : std::runtime_error("la orden no se actualizó: ya cambió, no existe o no tienes permiso para cambiarla") {}

bool CambioEstadoService::esFalloDeTransporte(const std::exception &error) {
    if (dynamic_cast<const NetworkException *>(&error))
        return true;
    if (const auto *rest = dynamic_cast<const PostgrestException *>(&error))
        return rest->status() >= 500;
    if (const auto *storage = dynamic_cast<const StorageException *>(&error))
        return storage->status() >= 500;
    return false;
}

QCoro::Task<QJsonObject> CambioEstadoService::actualizar(QString ordenId, QString tenantId, QJsonObject cambios,
                                                         Condiciones condiciones) {
    auto query = supabase()
                     .from(QStringLiteral("ordenes"))
                     .update(cambios)
                     .eq(QStringLiteral("id"), ordenId)
                     .eq(QStringLiteral("tenant_id"), tenantId);
    if (condiciones)
        condiciones(query);
    query.select(QStringLiteral("*"));
    const QJsonArray filas = co_await query;
    if (filas.isEmpty())
        throw OrdenNoActualizada();
    co_return filas.first().toObject();
}

QCoro::Task<ResultadoCambio> CambioEstadoService::encolar(QJsonObject datos, QString ordenId, QString tipoOperacion) {
    ResultadoCambio resultado;
    SyncService &cola = SyncService::instance();
    try {
        co_await cola.addOperation(datos, ordenId, tipoOperacion);
        resultado.estado = ResultadoCambio::Estado::EnCola;
        co_return resultado;
    } catch (const std::exception &e) {
        resultado.error = ServiceText::ofError(e);
    }
    // A queue that could not be stored keeps the operation for this run; whether it did is in the queue itself.
    const QList<QJsonObject> &pendientes = cola.pendingOperations();
    const bool enMemoria = !pendientes.isEmpty() &&
                           pendientes.last().value(QStringLiteral("orden_id")).toString() == ordenId &&
                           pendientes.last().value(QStringLiteral("type")).toString() == tipoOperacion &&
                           pendientes.last().value(QStringLiteral("data")).toObject() == datos;
    resultado.estado = enMemoria ? ResultadoCambio::Estado::EnColaSinGuardar : ResultadoCambio::Estado::NoEncolado;
    Log::error(lcCambioEstado(), QStringLiteral("No se pudo guardar en la cola (%1) la operación %2 de la orden %3: %4")
                                     .arg(enMemoria ? QStringLiteral("queda en memoria") : QStringLiteral("perdida"),
                                          tipoOperacion, ordenId, resultado.error));
    co_return resultado;
}

QCoro::Task<ResultadoCambio> CambioEstadoService::aplicar(QString ordenId, QString tenantId, QJsonObject cambios,
                                                          QString tipoOperacion, bool soloCola) {
    ResultadoCambio resultado;
    if (!soloCola && SyncService::instance().isOnline()) {
        bool transporte = false;
        try {
            resultado.fila = co_await actualizar(ordenId, tenantId, cambios);
            resultado.estado = ResultadoCambio::Estado::Escrito;
            Log::success(lcCambioEstado(), QStringLiteral("Orden %1 actualizada: %2")
                                               .arg(ordenId, QString::fromUtf8(QJsonDocument(cambios).toJson(
                                                                 QJsonDocument::Compact))));
            co_return resultado;
        } catch (const std::exception &e) {
            transporte = esFalloDeTransporte(e);
            resultado.error = ServiceText::ofError(e);
        }
        if (!transporte) {
            resultado.estado = ResultadoCambio::Estado::Rechazado;
            Log::error(lcCambioEstado(),
                       QStringLiteral("El servidor rechazó el cambio de la orden %1: %2").arg(ordenId, resultado.error));
            co_return resultado;
        }
        Log::warning(lcCambioEstado(),
                     QStringLiteral("Sin respuesta del servidor para la orden %1 (%2): a la cola").arg(ordenId,
                                                                                                       resultado.error));
    }
    co_return co_await encolar(cambios, ordenId, tipoOperacion);
}
