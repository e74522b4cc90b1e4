/*
 * Reads and writes a company's branches, creates a missing main branch through backend procedures
 * and counts its active master couriers. Both list loaders start with leerSucursales and treat its
 * failure as an error for the page, while a failure in the creation that may follow is only
 * logged. The three branch edits build their query and hand it to escribirSucursal, which turns
 * the outcome into an optional error text. These calls catch the exceptions of their requests and
 * report them in the result, so callers must look at it.
 */
#include "services/sucursales_service.h"

#include "platform/log.h"
#include "platform/supabase/supabase_client.h"
#include "services/empresa_service.h"
#include "services/lectura_paginada.h"
#include "services/service_text.h"

#include <QJsonArray>

#include <algorithm>

Q_LOGGING_CATEGORY(lcSucursales, "quenzar.sucursales")

namespace {

// Lets a failed read out as an exception; both loaders catch it. The final order by id separates
// branches of the same name, so that the pages neither repeat nor skip one.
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
    // The result keeps `error` false here, so the page sees an empty list and no failure.
    if (tenantId.isEmpty()) {
        Log::warning(lcSucursales(), QStringLiteral("Sin empresa: no se cargan sucursales"));
        co_return resultado;
    }
    try {
        resultado.sucursales = co_await leerSucursales(tenantId);
    } catch (const std::exception &e) {
        Log::error(lcSucursales(), QStringLiteral("Error al cargar sucursales: ") + ServiceText::forLog(e));
        resultado.error = true;
        resultado.detalle = ServiceText::forUser(e);
        // Must leave before the creation below: after a failed read the list is empty too, and
        // would pass for a company without branches.
        co_return resultado;
    }
    if (!resultado.sucursales.isEmpty())
        co_return resultado;
    try {
        const EmpresaService::LecturaDireccion lectura = co_await EmpresaService::leerDireccionPrincipal(tenantId);
        // The optional is tested before it is read. Without an address the company keeps its empty
        // list, which is no error either.
        if (!lectura.direccion || lectura.direccion->direccion.isEmpty()) {
            Log::info(lcSucursales(),
                      QStringLiteral("La empresa no tiene dirección: no se crea la sucursal principal"));
            co_return resultado;
        }
        // The backend builds the row from the same company row and does nothing when the company already has
        // its main branch.
        const QJsonValue creada = co_await supabase().rpc(QStringLiteral("crear_sucursal_principal"),
                                                          {{QStringLiteral("p_tenant_id"), tenantId}});
        const QJsonArray filas = creada.toArray();
        // An empty reply means that the main branch was already there, made since the first read,
        // so the list is read again to pick it up.
        if (!filas.isEmpty()) {
            resultado.sucursales = {filas.first().toObject()};
            Log::success(lcSucursales(), QStringLiteral("Sucursal principal creada"));
        } else {
            resultado.sucursales = co_await leerSucursales(tenantId);
            Log::info(lcSucursales(), QStringLiteral("La sucursal principal ya existía"));
        }
    } catch (const std::exception &e) {
        // `error` stays false: the list itself was read, and it is still empty because a throwing
        // call assigns nothing.
        Log::error(lcSucursales(), QStringLiteral("Error al crear la sucursal principal: ") + ServiceText::forLog(e));
    }
    co_return resultado;
}

QCoro::Task<SucursalesService::Resultado> SucursalesService::cargarSucursalesAjustes(QString tenantId,
                                                                                     bool crearPrincipal) {
    Resultado resultado;
    try {
        resultado.sucursales = co_await leerSucursales(tenantId);
    } catch (const std::exception &e) {
        Log::error(lcSucursales(), QStringLiteral("Error al cargar sucursales: ") + ServiceText::forLog(e));
        resultado.error = true;
        resultado.detalle = ServiceText::forUser(e);
        co_return resultado;
    }
    // A reference into the result, so the changes to the list below are what the caller receives.
    QList<QJsonObject> &lista = resultado.sucursales;
    // Only a JSON true counts as main; a missing mark, a number or a text does not.
    const bool hayPrincipal = std::any_of(lista.cbegin(), lista.cend(), [](const QJsonObject &s) {
        return s.value(QLatin1String("es_principal")) == QJsonValue(true);
    });
    // Unlike cargarSucursales, this goes on to create when there are branches but none is main.
    if (hayPrincipal || !crearPrincipal)
        co_return resultado;
    try {
        const QJsonArray creada = (co_await supabase().rpc(QStringLiteral("crear_sucursal_principal_ajustes"),
                                                           {{QStringLiteral("p_tenant_id"), tenantId}}))
                                      .toArray();
        if (!creada.isEmpty()) {
            // Put in front to keep the main branch first without a second read.
            lista.prepend(creada.first().toObject());
            Log::success(lcSucursales(), QStringLiteral("Sucursal principal creada"));
        } else {
            // Another page made it meanwhile.
            lista = co_await leerSucursales(tenantId);
        }
    } catch (const std::exception &e) {
        Log::error(lcSucursales(), QStringLiteral("Error al crear la sucursal principal: ") + ServiceText::forLog(e));
    }
    co_return resultado;
}

namespace {

// The columns that adding and editing share. The company and the main mark are left out on purpose
// of the update: actualizar sends this row as it is and so leaves both unchanged. Name and address
// are not trimmed here.
QJsonObject filaSucursal(const SucursalesService::DatosSucursal &d) {
    return {{QStringLiteral("nombre"), d.nombre},
            {QStringLiteral("pais"), QStringLiteral("Estados Unidos")},
            {QStringLiteral("provincia"), ServiceText::trimmedOrNull(d.provincia)},
            {QStringLiteral("municipio"), ServiceText::trimmedOrNull(d.municipio)},
            {QStringLiteral("direccion"), d.direccion}};
}

// Runs one branch write; none when it changed a row, else why not.
QCoro::Task<std::optional<QString>> escribirSucursal(PostgrestFilterBuilder consulta, QString accion) {
    QString error;
    try {
        // Asking for the ids makes the write answer the rows it touched. Without them a write that
        // matched nothing would look like a success.
        const QJsonArray filas = co_await consulta.select(QStringLiteral("id"));
        if (!filas.isEmpty())
            co_return std::nullopt;
        // A missing branch and one hidden by the row rules both answer an empty array, so the text
        // names both.
        error = QStringLiteral("la sucursal no existe o no tienes permiso");
    } catch (const std::exception &e) {
        error = ServiceText::forUser(e);
    }
    // Both texts go into one arg() call, so a "%1" inside the error text is not taken for a place
    // to fill.
    Log::error(lcSucursales(), QStringLiteral("Error al %1 sucursal: %2").arg(accion, error));
    co_return error;
}

} // namespace

QCoro::Task<std::optional<QString>> SucursalesService::agregar(QString tenantId, DatosSucursal datos) {
    QJsonObject fila = filaSucursal(datos);
    fila.insert(QStringLiteral("tenant_id"), tenantId);
    // A branch added by hand is never the main one; in this class that comes only from the two
    // creation procedures.
    fila.insert(QStringLiteral("es_principal"), false);
    co_return co_await escribirSucursal(supabase().from(QStringLiteral("sucursales")).insert(fila),
                                        QStringLiteral("agregar"));
}

QCoro::Task<std::optional<QString>> SucursalesService::actualizar(QString tenantId, QString id, DatosSucursal datos) {
    // The company filter goes with the id: the id of another company's branch matches no row and
    // ends in the error text.
    co_return co_await escribirSucursal(supabase()
                                            .from(QStringLiteral("sucursales"))
                                            .update(filaSucursal(datos))
                                            .eq(QStringLiteral("id"), id)
                                            .eq(QStringLiteral("tenant_id"), tenantId),
                                        QStringLiteral("actualizar"));
}

QCoro::Task<std::optional<QString>> SucursalesService::eliminar(QString tenantId, QString id) {
    // Deleting the same branch twice gives the error text the second time, since no row is left to
    // match.
    co_return co_await escribirSucursal(supabase()
                                            .from(QStringLiteral("sucursales"))
                                            .remove()
                                            .eq(QStringLiteral("id"), id)
                                            .eq(QStringLiteral("tenant_id"), tenantId),
                                        QStringLiteral("eliminar"));
}

QCoro::Task<SucursalesService::ConteoMasters> SucursalesService::contarRepartidoresMasterActivos(QString tenantId) {
    ConteoMasters conteo;
    try {
        const QJsonArray filas = co_await leerEnPaginas([tenantId] {
            return supabase()
                .from(QStringLiteral("usuarios"))
                .select(QStringLiteral("id, cuenta_suspendida"))
                .eq(QStringLiteral("rol"), QStringLiteral("REPARTIDOR"))
                .eq(QStringLiteral("tenant_id"), tenantId)
                .eq(QStringLiteral("repartidor_master"), true)
                .order(QStringLiteral("id"));
        });
        // Counted only after the whole read succeeded. A failure leaves `activos` at 0, so callers
        // check fallo() before they use the number.
        for (const QJsonValue &v : filas) {
            const QJsonValue suspendida = v.toObject().value(QLatin1String("cuenta_suspendida"));
            // Null, missing, false and "" all mean not suspended. Any other value, such as true or
            // a filled text, keeps the courier out of the count.
            if (suspendida.isNull() || suspendida.isUndefined() || suspendida == QJsonValue(false) ||
                suspendida == QJsonValue(QString()))
                ++conteo.activos;
        }
    } catch (const std::exception &e) {
        Log::error(lcSucursales(), QStringLiteral("Error al contar repartidores Master: ") + ServiceText::forLog(e));
        conteo.error = ServiceText::forUser(e);
    }
    co_return conteo;
}

std::optional<QString> SucursalesService::sucursalPorDefecto(const QList<QJsonObject> &sucursales) {
    for (const QJsonObject &s : sucursales)
        if (s.value(QLatin1String("es_principal")).toBool())
            return ServiceText::ofValue(s.value(QLatin1String("id")));
    // Needed before first(), which must not be called on an empty list.
    if (sucursales.isEmpty())
        return std::nullopt;
    // The list's order decides. As leerSucursales sorts names from Z to A, "Norte" is chosen
    // before "Centro" when neither is main.
    return ServiceText::ofValue(sucursales.first().value(QLatin1String("id")));
}
