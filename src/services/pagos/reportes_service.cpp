#include "services/pagos/reportes_service.h"

#include "models/cargo_orden.h"
#include "platform/fallo_propio.h"
#include "platform/supabase/supabase_client.h"
#include "services/configuracion_service.h"
#include "services/lectura_paginada.h"

#include <QJsonArray>

#include <stdexcept>

QCoro::Task<QVector<FilaReporte>> ReportesService::ordenes(QString tenantId, int tamanoPagina) {
    QVector<FilaReporte> filas;
    co_await recorrerPaginas(
        [tenantId] {
            // Read by key; the report orders its lists itself.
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

QCoro::Task<ConfiguracionEnvios> ReportesService::configuracion(QString tenantId) {
    const LecturaConfiguracion lectura = co_await ConfiguracionService::leerConfiguracion(
        tenantId,
        // What an order's charge is worked out from where the order does not keep it (CargoOrden).
        ConfiguracionPrecios::columnas());
    if (lectura.estado == LecturaConfiguracion::Estado::Error)
        throw FalloPropio(lectura.error.toStdString());
    co_return ConfiguracionEnvios::desdeFila(lectura.fila);
}
