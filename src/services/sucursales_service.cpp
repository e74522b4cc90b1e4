#include "services/sucursales_service.h"

#include "platform/log.h"
#include "platform/supabase/supabase_client.h"
#include "services/lectura_paginada.h"
#include "services/service_text.h"

#include <QJsonArray>

Q_LOGGING_CATEGORY(lcSucursales, "quenzar.sucursales")

namespace {

QCoro::Task<QList<QJsonObject>> leerSucursales(QString tenantId) {
    const QJsonArray filas = co_await leerEnPaginas([tenantId] {
        return supabase()
            .from(QStringLiteral("sucursales"))
            .select()
            .eq(QStringLiteral("tenant_id"), tenantId)
            .order(QStringLiteral("es_principal"))
            .order(QStringLiteral("nombre"))
            .order(QStringLiteral("id"));
    });
    QList<QJsonObject> lista;
    for (const QJsonValue &v : filas)
        lista.append(v.toObject());
    co_return lista;
}

} // namespace

QCoro::Task<SucursalesService::Resultado> SucursalesService::cargarSucursales(QString tenantId) {
    Resultado resultado;
    if (tenantId.isEmpty()) {
        Log::warning(lcSucursales(), QStringLiteral("Sin empresa: no se cargan sucursales"));
        co_return resultado;
    }
    try {
        resultado.sucursales = co_await leerSucursales(tenantId);
    } catch (const std::exception &e) {
        Log::error(lcSucursales(), QStringLiteral("Error al cargar sucursales: ") + ServiceText::ofError(e));
        resultado.error = true;
        co_return resultado;
    }
    if (!resultado.sucursales.isEmpty())
        co_return resultado;
    try {
        const std::optional<QJsonObject> empresa = co_await supabase()
                                                       .from(QStringLiteral("tenants"))
                                                       .select(QStringLiteral("direccion, pais_direccion_principal, "
                                                                              "provincia, municipio, zip_code"))
                                                       .eq(QStringLiteral("id"), tenantId)
                                                       .maybeSingle();
        const QJsonValue direccion = empresa ? empresa->value(QLatin1String("direccion")) : QJsonValue();
        if (!direccion.isString() || direccion.toString().isEmpty()) {
            Log::info(lcSucursales(),
                      QStringLiteral("La empresa no tiene dirección: no se crea la sucursal principal"));
            co_return resultado;
        }
        // The backend builds the row from the same company row and does nothing when the company already has
        // its main branch.
        const QJsonValue creada = co_await supabase().rpc(QStringLiteral("crear_sucursal_principal"),
                                                          {{QStringLiteral("p_tenant_id"), tenantId}});
        const QJsonArray filas = creada.toArray();
        if (!filas.isEmpty()) {
            resultado.sucursales = {filas.first().toObject()};
            Log::success(lcSucursales(), QStringLiteral("Sucursal principal creada"));
        } else {
            resultado.sucursales = co_await leerSucursales(tenantId);
            Log::info(lcSucursales(), QStringLiteral("La sucursal principal ya existía"));
        }
    } catch (const std::exception &e) {
        Log::error(lcSucursales(), QStringLiteral("Error al crear la sucursal principal: ") + ServiceText::ofError(e));
    }
    co_return resultado;
}

std::optional<QString> SucursalesService::sucursalPorDefecto(const QList<QJsonObject> &sucursales) {
    for (const QJsonObject &s : sucursales)
        if (s.value(QLatin1String("es_principal")).toBool())
            return ServiceText::ofValue(s.value(QLatin1String("id")));
    if (sucursales.isEmpty())
        return std::nullopt;
    return ServiceText::ofValue(sucursales.first().value(QLatin1String("id")));
}
