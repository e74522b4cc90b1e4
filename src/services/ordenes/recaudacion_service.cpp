/*
 * Asks the backend for a company's collection total and turns it into the text to show.
 * cargarRecaudacionActual starts from a zeroed Recaudacion and fills it from the first row of the
 * reply, so a failed call leaves the zeros; texto then prefers the amounts per currency to the
 * single total.
 */
#include "services/ordenes/recaudacion_service.h"

#include "models/pago_repartidor.h"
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
        // A reply that is not an array becomes an empty one here and leaves the zeros too.
        if (!filas.isEmpty()) {
            const QJsonObject fila = filas.first().toObject();
            const QJsonValue total = fila.value(QLatin1String("total_recaudado"));
            recaudacion.total = FormatoPago::monto(total);
            recaudacion.cantidadOrdenes = fila.value(QLatin1String("cantidad_ordenes")).toInt();
            const QJsonValue porMoneda = fila.value(QLatin1String("total_por_moneda"));
            // Null or absent leaves `porMoneda` unset, and texto() falls back to `total`; an empty
            // object still sets it, with no amounts.
            if (porMoneda.isObject()) {
                MontosPorMoneda montos;
                // The object's keys come sorted, so the currencies keep one order from load to load.
                const QJsonObject o = porMoneda.toObject();
                for (auto it = o.begin(); it != o.end(); ++it)
                    montos.sumar(it.key(), FormatoPago::monto(it.value()));
                recaudacion.porMoneda = montos;
            }
        }
    } catch (const std::exception &e) {
        Log::error(lcRecaudacion(), QStringLiteral("Error al cargar la recaudación: %1").arg(ServiceText::forLog(e)));
    }
    co_return recaudacion;
}

QString Recaudacion::texto() const {
    return porMoneda ? porMoneda->texto(QStringLiteral("\n")) : FormatoPago::dinero(total);
}
