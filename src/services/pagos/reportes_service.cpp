#include "services/pagos/reportes_service.h"

#include "platform/supabase/supabase_client.h"

#include <QJsonArray>

QCoro::Task<QVector<FilaReporte>> ReportesService::ordenes(QString tenantId, int tamanoPagina) {
    QVector<FilaReporte> filas;
    for (int desde = 0;; desde += tamanoPagina) {
        // Ordered by the key so that pages neither skip nor repeat rows; the report orders its lists itself.
        const QJsonArray pagina = co_await supabase()
                                      .from(QStringLiteral("ordenes"))
                                      .select(ReporteTransacciones::columnas())
                                      .eq(QStringLiteral("tenant_id"), tenantId)
                                      .order(QStringLiteral("id"), true)
                                      .range(desde, desde + tamanoPagina - 1);
        filas.reserve(filas.size() + pagina.size());
        for (const QJsonValue &v : pagina)
            filas.append(FilaReporte::fromJson(v.toObject()));
        if (pagina.size() < tamanoPagina)
            break;
    }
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
