#include "services/pagos/reportes_service.h"

#include "platform/supabase/supabase_client.h"
#include "services/lectura_paginada.h"

#include <QJsonArray>

QCoro::Task<QVector<FilaReporte>> ReportesService::ordenes(QString tenantId, int tamanoPagina) {
    QVector<FilaReporte> filas;
    co_await recorrerPaginas(
        [tenantId] {
            // Ordered by the key so that pages neither skip nor repeat rows; the report orders its lists itself.
            return supabase()
                .from(QStringLiteral("ordenes"))
                .select(ReporteTransacciones::columnas())
                .eq(QStringLiteral("tenant_id"), tenantId)
                .order(QStringLiteral("id"), true);
        },
        // No reserve per page: a list reserved to the byte copies itself whole at every page.
        [&filas](const QJsonArray &pagina) { FilaReporte::agregar(pagina, filas); }, tamanoPagina);
    co_return filas;
}

QCoro::Task<PreciosReporte> ReportesService::precios(QString tenantId) {
    const QJsonArray rows = co_await supabase()
                                .from(QStringLiteral("configuracion_envios"))
                                .select(QStringLiteral("costo_envio, precio_por_libra"))
                                .eq(QStringLiteral("tenant_id"), tenantId)
                                .limit(1);
    co_return rows.isEmpty() ? PreciosReporte() : PreciosReporte::desde(rows.first().toObject());
}
