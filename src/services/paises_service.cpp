/*
 * Looks up operating countries and the names of provinces and municipalities in the backend, in
 * three layers. The `leer` methods query the tables and keep a failure's text, the `obtener`
 * methods reduce that to a plain value or list, and the `cargar` methods add the defaults the
 * address pickers need. Places are stored under ids, so a country name is resolved first, then the
 * province within it, then the municipalities. Exceptions from these reads are caught and logged
 * here, so callers see a default, an empty list or an error text.
 */
#include "services/paises_service.h"

#include "data/municipios_cuba.h"
#include "platform/log.h"
#include "platform/supabase/supabase_client.h"
#include "platform/supabase/supabase_exception.h"
#include "services/current_user.h"
#include "services/service_text.h"

#include <QJsonArray>
#include <QJsonObject>

Q_LOGGING_CATEGORY(lcPaises, "quenzar.paises")

namespace {

// Rows whose name is null or not text are skipped, so the list can be shorter than `rows`. Order
// and duplicates are kept as the backend sent them.
QStringList nombres(const QJsonArray &rows) {
    QStringList list;
    list.reserve(rows.size());
    for (const QJsonValue &row : rows) {
        const QJsonValue nombre = row.toObject().value(QLatin1String("nombre"));
        if (nombre.isString())
            list.append(nombre.toString());
    }
    return list;
}

// The id of the single active country of that name; throws when there is not exactly one.
QCoro::Task<QString> paisId(QString pais) {
    // single() makes zero rows or several an exception instead of an empty answer, which is what
    // sinFilaUnica later tells apart from a real failure.
    const QJsonObject row = co_await supabase()
                                .from(QStringLiteral("paises"))
                                .select(QStringLiteral("id"))
                                .eq(QStringLiteral("nombre"), pais)
                                .eq(QStringLiteral("activo"), true)
                                .single();
    co_return ServiceText::ofValue(row.value(QLatin1String("id")));
}

// No such country or province, or several of that name: the lists hold none, which is no failed read.
bool sinFilaUnica(const std::exception &e) {
    // The pointer form of the cast gives null for other exception types, so a network error, for
    // instance, is not mistaken for a missing row.
    const auto *postgrest = dynamic_cast<const PostgrestException *>(&e);
    // PGRST116 is PostgREST's code for a request for a single object that did not match exactly
    // one row.
    return postgrest && postgrest->code() == QLatin1String("PGRST116");
}

} // namespace

QCoro::Task<QString> PaisesService::obtenerPaisOperacion(QString tenantId) {
    try {
        const QJsonObject row = co_await supabase()
                                    .from(QStringLiteral("tenants"))
                                    .select(QStringLiteral("pais_operacion"))
                                    .eq(QStringLiteral("id"), tenantId)
                                    .single();
        // toString() gives an empty string for null or a non-text value, and trimming makes a
        // value of blanks count as none, so these cases all end in the default.
        const QString pais = row.value(QLatin1String("pais_operacion")).toString().trimmed();
        co_return pais.isEmpty() ? PaisPorDefecto : pais;
    } catch (const std::exception &e) {
        Log::error(lcPaises(), QStringLiteral("Error al obtener el país de operación: %1").arg(ServiceText::forLog(e)));
    }
    co_return PaisPorDefecto;
}

// Goes from the session's user to the `usuarios` row, from there to the company and then to its
// country. A gap along the way ends in the default.
QCoro::Task<QString> PaisesService::obtenerPaisOperacionActual() {
    const auto uid = CurrentUser::authId();
    if (!uid)
        co_return PaisPorDefecto;
    try {
        // The session knows the authentication id, hence the filter on `auth_id` and not on the
        // row's own `id`. maybeSingle() lets a user without a row be an ordinary case, answered
        // without logging an error.
        const std::optional<QJsonObject> row = co_await supabase()
                                                   .from(QStringLiteral("usuarios"))
                                                   .select(QStringLiteral("tenant_id"))
                                                   .eq(QStringLiteral("auth_id"), *uid)
                                                   .maybeSingle();
        if (!row)
            co_return PaisPorDefecto;
        const QString tenantId = ServiceText::ofValue(row->value(QLatin1String("tenant_id")));
        if (tenantId.isEmpty())
            co_return PaisPorDefecto;
        const QString pais = co_await obtenerPaisOperacion(tenantId);
        co_return pais;
    } catch (const std::exception &e) {
        Log::error(lcPaises(), QStringLiteral("Error al obtener el país del usuario: %1").arg(ServiceText::forLog(e)));
    }
    co_return PaisPorDefecto;
}

// Drops the error text, so the caller cannot tell an empty list from a failed read; a page that
// must do so calls leerProvinciasPorPais.
QCoro::Task<QStringList> PaisesService::obtenerProvinciasPorPais(QString pais) {
    const LecturaNombres lectura = co_await leerProvinciasPorPais(pais);
    co_return lectura.nombres;
}

QCoro::Task<QStringList> PaisesService::obtenerMunicipiosPorProvincia(QString pais, QString provincia) {
    const LecturaNombres lectura = co_await leerMunicipiosPorProvincia(pais, provincia);
    co_return lectura.nombres;
}

// The country's id is needed before the provinces can be filtered, so the two requests run in
// sequence. Names are assigned only after both succeed, so a failure leaves the list empty.
QCoro::Task<PaisesService::LecturaNombres> PaisesService::leerProvinciasPorPais(QString pais) {
    LecturaNombres lectura;
    try {
        const QString id = co_await paisId(pais);
        const QJsonArray rows = co_await supabase()
                                    .from(QStringLiteral("provincias"))
                                    .select(QStringLiteral("nombre"))
                                    .eq(QStringLiteral("pais_id"), id)
                                    .eq(QStringLiteral("activo"), true)
                                    .order(QStringLiteral("nombre"));
        lectura.nombres = nombres(rows);
    } catch (const std::exception &e) {
        Log::error(lcPaises(),
                   QStringLiteral("Error al obtener las provincias de %1: %2").arg(pais, ServiceText::forLog(e)));
        // The exception is logged either way, but only a real failure is reported. An unknown
        // country gives an empty list with fallo() false; a lost connection gives an empty list
        // with fallo() true, which relies on the user text not being empty.
        if (!sinFilaUnica(e))
            lectura.error = ServiceText::forUser(e);
    }
    co_return lectura;
}

QCoro::Task<PaisesService::LecturaNombres> PaisesService::leerMunicipiosPorProvincia(QString pais, QString provincia) {
    LecturaNombres lectura;
    try {
        const QString id = co_await paisId(pais);
        // The province is sought inside the country's id, because a name alone could belong to
        // provinces of different countries.
        const QJsonObject provinciaRow = co_await supabase()
                                             .from(QStringLiteral("provincias"))
                                             .select(QStringLiteral("id"))
                                             .eq(QStringLiteral("pais_id"), id)
                                             .eq(QStringLiteral("nombre"), provincia)
                                             .eq(QStringLiteral("activo"), true)
                                             .single();
        // Third request in the chain, which uses the province id just found. If one of the three
        // throws, `nombres` is still empty when the handler runs.
        const QJsonArray rows =
            co_await supabase()
                .from(QStringLiteral("municipios"))
                .select(QStringLiteral("nombre"))
                .eq(QStringLiteral("provincia_id"), ServiceText::ofValue(provinciaRow.value(QLatin1String("id"))))
                .eq(QStringLiteral("activo"), true)
                .order(QStringLiteral("nombre"));
        lectura.nombres = nombres(rows);
    } catch (const std::exception &e) {
        Log::error(lcPaises(), QStringLiteral("Error al obtener los municipios de %1 (%2): %3")
                                   .arg(provincia, pais, ServiceText::forLog(e)));
        // The same test covers both look-ups above: a missing or repeated country and a missing or
        // repeated province each count as an empty list, not as an error.
        if (!sinFilaUnica(e))
            lectura.error = ServiceText::forUser(e);
    }
    co_return lectura;
}

// Without a company key there is nothing to look up, so the default is answered without a request.
QCoro::Task<QString> PaisesService::cargarPaisOperacion(std::optional<QString> tenantId) {
    if (!tenantId || tenantId->isEmpty())
        co_return PaisPorDefecto;
    const QString pais = co_await obtenerPaisOperacion(*tenantId);
    co_return pais;
}

// Since failures arrive here as an empty list, the constant list also stands in when the backend
// cannot be reached, not only when it holds no provinces.
QCoro::Task<QStringList> PaisesService::cargarProvinciasPorPais(QString pais) {
    const QStringList provincias = co_await obtenerProvinciasPorPais(pais);
    co_return provinciasConRespaldo(pais, provincias);
}

// An unset country or an unchosen province is the normal state of a picker before its first
// selection, so it is answered at once, without a request or a log entry.
QCoro::Task<QStringList> PaisesService::cargarMunicipiosPorProvincia(std::optional<QString> pais, QString provincia) {
    if (!pais || provincia.isEmpty())
        co_return QStringList();
    const QStringList municipios = co_await obtenerMunicipiosPorProvincia(*pais, provincia);
    co_return municipiosConRespaldo(*pais, provincia, municipios);
}

QStringList PaisesService::provinciasConRespaldo(const QString &pais, const QStringList &delBackend) {
    // The constant list replaces an empty answer and is never merged with a partial one: "Cuba"
    // with one backend province keeps just that one. The country is compared exactly, so "cuba"
    // gets no fallback, and neither does another country with an empty answer.
    if (delBackend.isEmpty() && pais == PaisPorDefecto)
        return MunicipiosCuba::getProvincias();
    return delBackend;
}

QStringList PaisesService::municipiosConRespaldo(const QString &pais, const QString &provincia,
                                                 const QStringList &delBackend) {
    // Same rule as for provinces. The constant data is looked up by the province's name, as no
    // backend id is at hand here.
    if (delBackend.isEmpty() && pais == PaisPorDefecto)
        return MunicipiosCuba::getMunicipiosPorProvincia(provincia);
    return delBackend;
}
