/*
 * Turns the self-service form's requests into two backend functions and their answers into one
 * result type. The four public calls only pack their arguments by name; llamar sends them and
 * sorts the outcome into answer, refusal or failure, so a caller tests the state and needs no try
 * block. The three searches share one function and differ in p_tipo. After a successful company
 * search, empresaDe reads the company out of the answer's datos. Nothing is kept between calls.
 */
#include "services/autoservicio/autoservicio_service.h"

#include "platform/log.h"
#include "platform/supabase/supabase_client.h"
#include "services/service_text.h"

#include <QJsonArray>

Q_LOGGING_CATEGORY(lcAutoservicio, "quenzar.autoservicio")

namespace {

// The arguments are taken by value because the coroutine outlives the caller's temporaries while
// it waits for the backend.
QCoro::Task<AutoservicioService::Respuesta> llamar(QString funcion, QJsonObject argumentos) {
    AutoservicioService::Respuesta r;
    try {
        const QJsonValue valor = co_await supabase().rpc(funcion, argumentos);
        const QJsonObject respuesta = valor.toObject();
        // A value that is not an object becomes an empty one, so it lands in the refusal branch
        // with empty codigo and mensaje.
        if (respuesta.value(QLatin1String("ok")).toBool()) {
            r.estado = AutoservicioService::Respuesta::Estado::Ok;
            r.datos = respuesta;
        } else {
            r.estado = AutoservicioService::Respuesta::Estado::Rechazo;
            r.codigo = respuesta.value(QLatin1String("codigo")).toString();
            r.mensaje = respuesta.value(QLatin1String("mensaje")).toString();
            r.registro = r.mensaje;
            // The three texts go in through one arg call, so a "%1" inside the backend's message
            // is not replaced again.
            Log::warning(lcAutoservicio(), QStringLiteral("%1 rechazado (%2): %3").arg(funcion, r.codigo, r.mensaje));
        }
    } catch (const std::exception &e) {
        // Here codigo and datos stay empty; mensaje holds the user's wording, registro the log's.
        r.estado = AutoservicioService::Respuesta::Estado::Fallo;
        r.mensaje = ServiceText::forUser(e);
        r.registro = ServiceText::forLog(e);
        Log::error(lcAutoservicio(), QStringLiteral("Error en %1: %2").arg(funcion, r.registro));
    }
    co_return r;
}

} // namespace

QCoro::Task<AutoservicioService::Respuesta> AutoservicioService::buscarEmpresa(QString tenantId) {
    return llamar(QStringLiteral("autoservicio_buscar"),
                  {{QStringLiteral("p_tenant_id"), tenantId}, {QStringLiteral("p_tipo"), QStringLiteral("empresa")}});
}

// The sender key travels in p_telefono, the same parameter that carries the typed phone in a
// recipient search.
QCoro::Task<AutoservicioService::Respuesta> AutoservicioService::buscarEmisor(QString tenantId, QString clave) {
    return llamar(QStringLiteral("autoservicio_buscar"), {{QStringLiteral("p_tenant_id"), tenantId},
                                                          {QStringLiteral("p_tipo"), QStringLiteral("emisor")},
                                                          {QStringLiteral("p_telefono"), clave}});
}

QCoro::Task<AutoservicioService::Respuesta> AutoservicioService::buscarDestinatario(QString tenantId, QString telefono,
                                                                                    QString codigo, bool boton) {
    return llamar(QStringLiteral("autoservicio_buscar"), {{QStringLiteral("p_tenant_id"), tenantId},
                                                          {QStringLiteral("p_tipo"), QStringLiteral("destinatario")},
                                                          {QStringLiteral("p_telefono"), telefono},
                                                          {QStringLiteral("p_codigo"), codigo},
                                                          {QStringLiteral("p_boton"), boton}});
}

// The form's fields stay nested as one object under p_datos instead of becoming separate
// parameters.
QCoro::Task<AutoservicioService::Respuesta> AutoservicioService::crearOrden(QString tenantId, QJsonObject datos) {
    return llamar(QStringLiteral("autoservicio_crear_orden"),
                  {{QStringLiteral("p_tenant_id"), tenantId}, {QStringLiteral("p_datos"), datos}});
}

AutoservicioService::Empresa AutoservicioService::empresaDe(const QJsonObject &respuesta) {
    const QJsonObject e = respuesta.value(QLatin1String("empresa")).toObject();
    Empresa empresa;
    const QJsonValue nombre = e.value(QLatin1String("nombre"));
    // A missing or null name leaves the optional empty; an empty string still counts as a name,
    // unlike the logo below.
    if (nombre.isString())
        empresa.nombre = nombre.toString();
    const QJsonValue logo = e.value(QLatin1String("logo_url"));
    if (logo.isString() && !logo.toString().isEmpty())
        empresa.logoUrl = logo.toString();
    // Anything but a non-empty string keeps the struct's default, "Cuba".
    const QString pais = e.value(QLatin1String("pais_operacion")).toString();
    if (!pais.isEmpty())
        empresa.paisOperacion = pais;
    for (const QJsonValue &p : e.value(QLatin1String("provincias")).toArray())
        empresa.provincias.append(p.toString());
    const QJsonObject municipios = e.value(QLatin1String("municipios")).toObject();
    // Each key is a province and its value the list of municipalities. A value that is not an
    // array gives that province an empty list, but the province stays in the map.
    for (auto it = municipios.begin(); it != municipios.end(); ++it) {
        QStringList nombres;
        for (const QJsonValue &m : it.value().toArray())
            nombres.append(m.toString());
        empresa.municipios.insert(it.key(), nombres);
    }
    return empresa;
}
