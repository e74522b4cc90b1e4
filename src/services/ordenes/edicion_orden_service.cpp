#include "services/ordenes/edicion_orden_service.h"

#include "models/orden_valores.h"
#include "platform/fallo_propio.h"
#include "platform/log.h"
#include "platform/supabase/supabase_client.h"
#include "services/configuracion_service.h"
#include "services/notificacion_repartidor_service.h"
#include "services/service_text.h"

#include <QJsonArray>

#include <stdexcept>

Q_LOGGING_CATEGORY(lcEdicionOrden, "quenzar.edicion_orden")

bool EdicionOrdenService::faltanColumnasId(const QString &error) {
    const QString e = error.toLower();
    return e.contains(QLatin1String("emisor_id")) || e.contains(QLatin1String("destinatario_id")) ||
           e.contains(QLatin1String("does not exist")) || e.contains(QLatin1String("42703"));
}

QCoro::Task<void> EdicionOrdenService::actualizar(QString ordenId, QString tenantId, QJsonObject columnas) {
    auto enviar = [&ordenId, &tenantId](const QJsonObject &valores) {
        return supabase()
            .from(QStringLiteral("ordenes"))
            .update(valores)
            .eq(QStringLiteral("id"), ordenId)
            .eq(QStringLiteral("tenant_id"), tenantId)
            .select(QStringLiteral("id"));
    };
    QJsonArray filas;
    bool sinIds = false;
    try {
        filas = co_await enviar(columnas);
    } catch (const std::exception &error) {
        if (!faltanColumnasId(ServiceText::forLog(error)))
            throw;
        Log::warning(lcEdicionOrden(), QStringLiteral("Se guarda sin columnas de id: ") + ServiceText::forLog(error));
        sinIds = true;
    }
    if (sinIds) {
        columnas.remove(QStringLiteral("emisor_id"));
        columnas.remove(QStringLiteral("destinatario_id"));
        filas = co_await enviar(columnas);
    }
    // Row rules refuse silently: an update that reached no row changed nothing.
    if (filas.isEmpty())
        throw FalloPropio("no se encontró la orden o no tiene permiso para modificarla");
}

QCoro::Task<void> EdicionOrdenService::actualizarYAvisar(QString ordenId, QString tenantId, QJsonObject columnas,
                                                         std::optional<QString> repartidorAnterior,
                                                         std::optional<QString> repartidorNuevo) {
    co_await actualizar(ordenId, tenantId, std::move(columnas));
    Log::success(lcEdicionOrden(), QStringLiteral("Orden %1 actualizada").arg(ordenId));
    if (!RepartidorOrden::estaAsignado(repartidorNuevo) || repartidorNuevo == repartidorAnterior)
        co_return;
    const bool avisar = co_await ConfiguracionService::instance().notificacionesHabilitadas(
        QStringLiteral("repartidores"), tenantId.isEmpty() ? std::nullopt : std::optional<QString>(tenantId));
    if (avisar)
        co_await NotificacionRepartidorService::enviarNotificacionPushRepartidorAsignado(
            ordenId, *repartidorNuevo, NotificacionRepartidorService::Duplicados::Omitir);
}
