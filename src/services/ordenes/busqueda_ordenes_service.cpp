/*
 * Looks up orders, couriers, positions and company details for the order search. tenantActual
 * turns the session into a company id or throws, and buscarOrdenes and fotoPerfilRepartidor build
 * on it; buscarRepartidor and estadoOrden take the company from the caller, and the two position
 * reads need only the courier's id. telefonoEmpresa and fotoPerfilRepartidor catch failures, log
 * them and return none, while the other methods let exceptions reach the caller.
 */
#include "services/ordenes/busqueda_ordenes_service.h"

#include "platform/fallo_propio.h"
#include "platform/log.h"
#include "platform/supabase/supabase_client.h"
#include "services/current_user.h"
#include "services/lectura_paginada.h"
#include "services/paises_service.h"
#include "services/service_text.h"

#include <QHash>
#include <QJsonArray>

#include <stdexcept>

Q_LOGGING_CATEGORY(lcBusqueda, "quenzar.busqueda")

namespace {

const QString kRolRepartidor = QStringLiteral("REPARTIDOR");

// Missing and null become none, so callers can tell "no value" from a value that is present; the
// rest is turned into text by ofValue.
std::optional<QString> valorOpcional(const QJsonValue &v) {
    if (v.isUndefined() || v.isNull())
        return std::nullopt;
    return ServiceText::ofValue(v);
}

} // namespace

QCoro::Task<QString> BusquedaOrdenesService::tenantActual() {
    const CurrentUserResult usuario = co_await CurrentUser::loadCurrentTenantId();
    // Only Listo leaves the switch normally; the other statuses throw. The code after it can
    // therefore rely on a loaded user, though that user may still lack a company.
    switch (usuario.status) {
    case CurrentUserResult::Status::SinSesion:
        throw FalloPropio("no hay un usuario autenticado");
    case CurrentUserResult::Status::SinFila:
    case CurrentUserResult::Status::Error:
        // The loader's own error text is preferred; the fixed text stands in when it left none.
        throw FalloPropio(usuario.error.isEmpty() ? std::string("el usuario no tiene fila")
                                                  : usuario.error.toStdString());
    case CurrentUserResult::Status::Listo:
        break;
    }
    if (!usuario.usuario.tenantId)
        throw FalloPropio("el usuario no pertenece a ninguna empresa");
    co_return *usuario.usuario.tenantId;
}

QCoro::Task<QList<QJsonObject>> BusquedaOrdenesService::buscarOrdenes(QString numeroOrden,
                                                                      std::optional<QString> provincia) {
    const QString tenantId = co_await tenantActual();
    // Pages need a total order; the search itself promises none.
    const QJsonArray filas = co_await leerEnPaginas([tenantId, numeroOrden, provincia] {
        // The query is built anew at each call from the lambda's own copies of the values, so one
        // page's request does not carry over conditions from another.
        PostgrestFilterBuilder q = supabase()
                                       .from(QStringLiteral("ordenes"))
                                       .select(QStringLiteral("*"))
                                       .eq(QStringLiteral("tenant_id"), tenantId);
        // An empty number drops its filter, but only an absent province drops the next one: an
        // empty province looks for orders whose province is an empty text. An empty number with no
        // province returns all the company's orders.
        if (!numeroOrden.isEmpty())
            q.eq(QStringLiteral("numero_orden"), numeroOrden);
        if (provincia)
            q.eq(QStringLiteral("provincia_destino"), *provincia);
        q.order(QStringLiteral("id"), true);
        return q;
    });
    // Countries already looked up, by company: 500 rows of one company that lack the column cost
    // one lookup, not 500.
    QHash<QString, QString> paises;
    QList<QJsonObject> resultado;
    resultado.reserve(filas.size());
    for (const QJsonValue &v : filas) {
        QJsonObject fila = v.toObject();
        const QString tenant = ServiceText::ofValue(fila.value(QLatin1String("tenant_id")));
        // This tests whether the column exists, not its value: a row with a null pais_destino
        // keeps the null, and only a row without the key is filled in.
        if (!fila.contains(QLatin1String("pais_destino")) && !tenant.isEmpty()) {
            // Testing for the key rather than for a non-empty country means that an empty answer
            // is remembered too and not asked for again.
            if (!paises.contains(tenant)) {
                const QString pais = co_await PaisesService::obtenerPaisOperacion(tenant);
                paises.insert(tenant, pais);
            }
            fila.insert(QStringLiteral("pais_destino"), paises.value(tenant));
        }
        resultado.append(fila);
    }
    Log::success(lcBusqueda(), QStringLiteral("Órdenes encontradas: %1").arg(resultado.size()));
    co_return resultado;
}

QCoro::Task<std::optional<QString>> BusquedaOrdenesService::telefonoEmpresa() {
    // Having no session is an ordinary case here: it returns none without a log entry, before any
    // request.
    if (!CurrentUser::authId())
        co_return std::nullopt;
    try {
        const CurrentUserResult usuario = co_await CurrentUser::loadCurrentTenantId();
        const std::optional<QString> tenant = usuario.tenantId();
        // A user without a company gives none here, where tenantActual would throw.
        if (!tenant)
            co_return std::nullopt;
        const QJsonObject fila = co_await supabase()
                                     .from(QStringLiteral("tenants"))
                                     .select(QStringLiteral("telefono"))
                                     .eq(QStringLiteral("id"), *tenant)
                                     .single();
        co_return valorOpcional(fila.value(QLatin1String("telefono")));
    } catch (const std::exception &e) {
        Log::error(lcBusqueda(),
                   QStringLiteral("Error al cargar el teléfono de la empresa: %1").arg(ServiceText::forLog(e)));
    }
    co_return std::nullopt;
}

QCoro::Task<std::optional<QJsonObject>> BusquedaOrdenesService::buscarRepartidor(QString tenantId, QString nombre) {
    // Both reads use the same columns, so the caller gets the same shape whichever one finds the
    // courier.
    const QString columnas = QStringLiteral("id, nombre, foto_perfil");
    // The exact name is tried first so that a search for "Ana" is not answered with "Mariana"
    // while a courier called just "Ana" exists.
    const QJsonArray exacto = co_await supabase()
                                  .from(QStringLiteral("usuarios"))
                                  .select(columnas)
                                  .eq(QStringLiteral("rol"), kRolRepartidor)
                                  .eq(QStringLiteral("tenant_id"), tenantId)
                                  .eq(QStringLiteral("nombre"), nombre)
                                  .limit(1);
    if (!exacto.isEmpty())
        co_return exacto.first().toObject();
    // The name is a pattern argument: its own % and _ must match themselves.
    QString patron = nombre;
    // The backslash must be doubled first. "a_b" becomes "a\_b"; if backslashes were doubled last,
    // the one just added would be doubled too, and the underscore would be a wildcard again.
    patron.replace(QLatin1Char('\\'), QStringLiteral("\\\\"))
        .replace(QLatin1Char('%'), QStringLiteral("\\%"))
        .replace(QLatin1Char('_'), QStringLiteral("\\_"));
    // The second attempt ignores case and accepts the name anywhere within the stored one, so
    // "ana" finds "Mariana". The role and company filters are repeated, which keeps the looser
    // match within the same group of people.
    const QJsonArray parecido = co_await supabase()
                                    .from(QStringLiteral("usuarios"))
                                    .select(columnas)
                                    .eq(QStringLiteral("rol"), kRolRepartidor)
                                    .eq(QStringLiteral("tenant_id"), tenantId)
                                    .ilike(QStringLiteral("nombre"), QLatin1Char('%') + patron + QLatin1Char('%'))
                                    .limit(1);
    if (!parecido.isEmpty())
        co_return parecido.first().toObject();
    co_return std::nullopt;
}

QCoro::Task<std::optional<QString>> BusquedaOrdenesService::fotoPerfilRepartidor(QString nombre) {
    if (nombre.isEmpty() || !CurrentUser::authId())
        co_return std::nullopt;
    try {
        // This throws when the company cannot be determined; inside the try, that becomes a log
        // entry and none, so a missing photo does not stop the caller.
        const QString tenant = co_await tenantActual();
        const std::optional<QJsonObject> repartidor = co_await buscarRepartidor(tenant, nombre);
        if (!repartidor)
            co_return std::nullopt;
        co_return valorOpcional(repartidor->value(QLatin1String("foto_perfil")));
    } catch (const std::exception &e) {
        Log::error(lcBusqueda(),
                   QStringLiteral("Error al obtener la foto del repartidor: %1").arg(ServiceText::forLog(e)));
    }
    co_return std::nullopt;
}

QCoro::Task<bool> BusquedaOrdenesService::tieneUbicaciones(QString repartidorId) {
    // One id is enough to prove that positions exist, so the limit spares reading the whole track.
    const QJsonArray filas = co_await supabase()
                                 .from(QStringLiteral("ubicaciones_repartidores"))
                                 .select(QStringLiteral("id"))
                                 .eq(QStringLiteral("repartidor_id"), repartidorId)
                                 .limit(1);
    co_return !filas.isEmpty();
}

QCoro::Task<std::optional<BusquedaOrdenesService::Ubicacion>>
BusquedaOrdenesService::ultimaUbicacion(QString repartidorId) {
    // Descending time with a limit of one leaves just the latest position.
    const QJsonArray filas = co_await supabase()
                                 .from(QStringLiteral("ubicaciones_repartidores"))
                                 .select(QStringLiteral("latitude, longitude, ubicacion_timestamp, accuracy, speed"))
                                 .eq(QStringLiteral("repartidor_id"), repartidorId)
                                 .order(QStringLiteral("ubicacion_timestamp"), false)
                                 .limit(1);
    if (filas.isEmpty())
        co_return std::nullopt;
    const QJsonObject fila = filas.first().toObject();
    const QJsonValue lat = fila.value(QLatin1String("latitude"));
    const QJsonValue lon = fila.value(QLatin1String("longitude"));
    if (!lat.isDouble() || !lon.isDouble())
        throw FalloPropio("la ubicación no tiene coordenadas numéricas");
    co_return Ubicacion{lat.toDouble(), lon.toDouble(),
                        ServiceText::ofValue(fila.value(QLatin1String("ubicacion_timestamp")))};
}

QCoro::Task<std::optional<QString>> BusquedaOrdenesService::estadoOrden(QString tenantId, QString numeroOrden) {
    // The number is looked up within the given company, so an equal number in another company is
    // not matched.
    const QJsonArray filas = co_await supabase()
                                 .from(QStringLiteral("ordenes"))
                                 .select(QStringLiteral("estado"))
                                 .eq(QStringLiteral("tenant_id"), tenantId)
                                 .eq(QStringLiteral("numero_orden"), numeroOrden)
                                 .limit(1);
    // None means that no such order was found, which the caller can tell apart from a failed read,
    // since that throws.
    if (filas.isEmpty())
        co_return std::nullopt;
    co_return ServiceText::ofValue(filas.first().toObject().value(QLatin1String("estado")));
}
