/*
 * Loads a company's orders page by page into one CargaOrdenes: each page is parsed into `ordenes`,
 * and the raw columns of its rows go into `leidas` beside it. The two are filled from the same
 * rows and cleared together, so a caller gets either the whole list with its raw values or an
 * `error` with both empty.
 */
#include "services/ordenes/ordenes_empresa_service.h"

#include "platform/log.h"
#include "platform/supabase/supabase_client.h"
#include "services/decision_orden.h"
#include "services/lectura_paginada.h"
#include "services/service_text.h"

#include <QJsonArray>

Q_LOGGING_CATEGORY(lcOrdenesEmpresa, "quenzar.ordenes_empresa")

const QStringList &OrdenesEmpresaService::columnasLeidas() {
    return DecisionOrden::columnasVistas();
}

QCoro::Task<CargaOrdenes> OrdenesEmpresaService::cargarOrdenes(QString tenantId) {
    CargaOrdenes carga;
    try {
        QStringList errores;
        co_await recorrerPaginas(
            [tenantId] {
                // `id` as the last key gives orders of equal urgency and creation time a definite
                // order, without which a page could not tell where the one before it ended.
                return supabase()
                    .from(QStringLiteral("ordenes"))
                    .select(QStringLiteral("*"))
                    .eq(QStringLiteral("tenant_id"), tenantId)
                    .order(QStringLiteral("es_urgente"))
                    .order(QStringLiteral("fecha_creacion"))
                    .order(QStringLiteral("id"));
            },
            [&carga, &errores](const QJsonArray &filas) {
                ++carga.paginas;
                // After an unreadable row the list is void; the pages still to come are only passed over.
                if (!errores.isEmpty())
                    return;
                carga.ordenes.append(Orden::fromJsonList(filas, &errores));
                for (const QJsonValue &v : filas) {
                    const QJsonObject fila = v.toObject();
                    // A column the row lacks comes as an undefined value, which
                    // QJsonObject::insert does not store, so `leida` tells an absent column from a
                    // null one.
                    QJsonObject leida;
                    for (const QString &c : columnasLeidas())
                        leida.insert(c, fila.value(c));
                    carga.leidas.insert(ServiceText::ofValue(fila.value(QLatin1String("id"))), leida);
                }
            },
            TamanoPagina);
        if (!errores.isEmpty()) {
            carga.ordenes.clear();
            carga.leidas.clear();
            carga.error = errores.first();
            co_return carga;
        }
        Log::success(lcOrdenesEmpresa(), QStringLiteral("%1 órdenes cargadas").arg(carga.ordenes.size()));
    } catch (const std::exception &e) {
        // Pages that arrived before the failure are dropped, while `paginas` still counts them.
        carga.ordenes.clear();
        carga.leidas.clear();
        carga.error = ServiceText::forUser(e);
        Log::error(lcOrdenesEmpresa(), QStringLiteral("Error al cargar órdenes: %1").arg(ServiceText::forLog(e)));
    }
    co_return carga;
}
