#include "services/ordenes/recaudacion_service.h"

#include "platform/log.h"
#include "platform/supabase/supabase_client.h"
#include "services/service_text.h"

#include <QJsonArray>

Q_LOGGING_CATEGORY(lcRecaudacion, "quenzar.recaudacion")

QCoro::Task<Recaudacion> RecaudacionService::cargarRecaudacionActual(QString tenantId) {
    Recaudacion recaudacion;
    try {
        const QJsonValue respuesta = co_await supabase().rpc(QStringLiteral("get_recaudacion_actual"),
                                                             {{QStringLiteral("p_tenant_id"), tenantId}});
        const QJsonArray filas = respuesta.toArray();
        if (!filas.isEmpty()) {
            const QJsonObject fila = filas.first().toObject();
            const QJsonValue total = fila.value(QLatin1String("total_recaudado"));
            if (total.isDouble())
                recaudacion.total = Money::fromDouble(total.toDouble());
            else if (total.isString())
                recaudacion.total = Money::parse(total.toString()).value_or(Money());
            recaudacion.cantidadOrdenes = fila.value(QLatin1String("cantidad_ordenes")).toInt();
        }
    } catch (const std::exception &e) {
        Log::error(lcRecaudacion(), QStringLiteral("Error al cargar la recaudación: %1").arg(ServiceText::forLog(e)));
    }
    co_return recaudacion;
}
