#include "services/ordenes/ordenes_empresa_service.h"

#include "platform/log.h"
#include "platform/supabase/supabase_client.h"
#include "services/service_text.h"

#include <QJsonArray>

Q_LOGGING_CATEGORY(lcOrdenesEmpresa, "quenzar.ordenes_empresa")

namespace {

QCoro::Task<QJsonArray> leerPagina(QString tenantId, int desde) {
    co_return co_await supabase()
        .from(QStringLiteral("ordenes"))
        .select(QStringLiteral("*"))
        .eq(QStringLiteral("tenant_id"), tenantId)
        .order(QStringLiteral("es_urgente"))
        .order(QStringLiteral("fecha_creacion"))
        .order(QStringLiteral("id"))
        .range(desde, desde + OrdenesEmpresaService::TamanoPagina - 1);
}

} // namespace

QCoro::Task<CargaOrdenes> OrdenesEmpresaService::cargarOrdenes(QString tenantId) {
    CargaOrdenes carga;
    try {
        QJsonArray filas = co_await leerPagina(tenantId, 0);
        for (int desde = 0;; desde += TamanoPagina) {
            ++carga.paginas;
            // A full page: the next one is asked for before this one is read, so the two overlap.
            std::optional<QCoro::Task<QJsonArray>> siguiente;
            if (filas.size() >= TamanoPagina)
                siguiente.emplace(leerPagina(tenantId, desde + TamanoPagina));
            QStringList errores;
            carga.ordenes.append(Orden::fromJsonList(filas, &errores));
            if (!errores.isEmpty()) {
                carga.ordenes.clear();
                carga.error = errores.first();
                co_return carga;
            }
            if (!siguiente)
                break;
            filas = co_await std::move(*siguiente);
        }
        Log::success(lcOrdenesEmpresa(), QStringLiteral("%1 órdenes cargadas").arg(carga.ordenes.size()));
    } catch (const std::exception &e) {
        carga.ordenes.clear();
        carga.error = ServiceText::ofError(e);
        Log::error(lcOrdenesEmpresa(), QStringLiteral("Error al cargar órdenes: %1").arg(*carga.error));
    }
    co_return carga;
}
