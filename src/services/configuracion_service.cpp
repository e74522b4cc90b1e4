/*
 * Serves a company's `configuracion_envios` row along two paths. obtenerConfiguracion answers from
 * two hashes held by the single instance and falls back to an older or default record, so
 * notificacionesHabilitadas gets a record even when the backend fails. leerConfiguracion asks the
 * backend on each call and reports the outcome, and leerInterruptor and cargarAjustes build on it.
 * These direct reads and guardarAjustes leave the hashes alone, so a saved change reaches the
 * cached path once the stored record expires or a caller forces a refresh.
 */
#include "services/configuracion_service.h"

#include "platform/clock.h"
#include "platform/log.h"
#include "platform/supabase/supabase_client.h"
#include "services/current_user.h"
#include "services/service_text.h"

#include <QJsonArray>

Q_LOGGING_CATEGORY(lcConfiguracion, "quenzar.configuracion")

ConfiguracionService &ConfiguracionService::instance() {
    static ConfiguracionService service;
    return service;
}

// Leaves out the recipients' switch: interruptor then finds no value for "destinatarios" and
// answers that audience's default, false.
QJsonObject ConfiguracionService::registroPorDefecto() {
    return {{QStringLiteral("notificaciones_emisores"), true}, {QStringLiteral("notificaciones_repartidores"), true}};
}

// Parses the record through ConfiguracionEnvios, so the defaults for missing or null values are
// kept in one place. The audience must match exactly, case included: "Emisores" falls through to
// false.
bool ConfiguracionService::interruptor(const QJsonObject &registro, const QString &tipo) {
    const ConfiguracionEnvios c = ConfiguracionEnvios::desdeFila(registro);
    if (tipo == QLatin1String("emisores"))
        return c.notificacionesEmisores;
    if (tipo == QLatin1String("destinatarios"))
        return c.notificacionesDestinatarios;
    if (tipo == QLatin1String("repartidores"))
        return c.notificacionesRepartidores;
    return false;
}

QCoro::Task<QJsonObject> ConfiguracionService::obtenerConfiguracion(bool forceRefresh,
                                                                    std::optional<QString> tenantId) {
    QString empresa = tenantId.value_or(QString());
    // The user's row is read only when the caller names no company, and that costs a backend
    // request even if the record is cached. Passing `tenantId` avoids it. A failed lookup yields
    // no company and ends in the branch below.
    if (empresa.isEmpty() && CurrentUser::authId()) {
        const CurrentUserResult usuario = co_await CurrentUser::loadCurrentTenantId();
        empresa = usuario.tenantId().value_or(QString());
    }
    // Returning here keeps the empty text from becoming a cache key that callers without a company
    // would share.
    if (empresa.isEmpty()) {
        Log::warning(lcConfiguracion(), QStringLiteral("Sin empresa: configuración por defecto"));
        co_return registroPorDefecto();
    }

    // The limit is strict: a record 299,999 ms old is served from memory, one of 300,000 ms is
    // read again.
    if (!forceRefresh && m_registros.contains(empresa) && m_guardado.contains(empresa) &&
        m_guardado.value(empresa).msecsTo(appClock().now()) < DuracionCacheMs)
        co_return m_registros.value(empresa);

    try {
        Log::progress(lcConfiguracion(), QStringLiteral("Leyendo la configuración de envíos de %1").arg(empresa));
        const std::optional<QJsonObject> fila = co_await supabase()
                                                    .from(QStringLiteral("configuracion_envios"))
                                                    .select(QStringLiteral("*"))
                                                    .eq(QStringLiteral("tenant_id"), empresa)
                                                    .maybeSingle();
        // A company without a row gets the defaults stored too, so it isn't asked about again for
        // five minutes. Only a read that threw stores nothing.
        const QJsonObject registro = fila.value_or(registroPorDefecto());
        // Record and time go in together, with no co_await between them, because the cache test
        // above needs both entries.
        m_registros.insert(empresa, registro);
        m_guardado.insert(empresa, appClock().now());
        if (!fila)
            Log::warning(lcConfiguracion(), QStringLiteral("La empresa no tiene configuración: valores por defecto"));
        co_return registro;
    } catch (const std::exception &e) {
        Log::error(lcConfiguracion(),
                   QStringLiteral("Error al leer la configuración de envíos: %1").arg(ServiceText::forLog(e)));
    }
    // Reached only after a failed read, forced ones included. The stored time is left as it was,
    // so an expired record is tried again on the next call.
    if (m_registros.contains(empresa))
        co_return m_registros.value(empresa);
    co_return registroPorDefecto();
}

QCoro::Task<bool> ConfiguracionService::notificacionesHabilitadas(QString tipo, std::optional<QString> tenantId) {
    const QJsonObject registro = co_await obtenerConfiguracion(false, tenantId);
    co_return interruptor(registro, tipo);
}

// The parameters are taken by value because the coroutine's frame must own them while it waits; a
// reference could outlive the caller's text. `fila` is filled only with Estado::Fila and stays an
// empty object otherwise.
QCoro::Task<LecturaConfiguracion> ConfiguracionService::leerConfiguracion(QString tenantId, QString columnas) {
    LecturaConfiguracion lectura;
    try {
        const std::optional<QJsonObject> fila = co_await supabase()
                                                    .from(QStringLiteral("configuracion_envios"))
                                                    .select(columnas)
                                                    .eq(QStringLiteral("tenant_id"), tenantId)
                                                    .maybeSingle();
        if (fila) {
            lectura.estado = LecturaConfiguracion::Estado::Fila;
            lectura.fila = *fila;
        } else {
            lectura.estado = LecturaConfiguracion::Estado::SinFila;
        }
    } catch (const std::exception &e) {
        lectura.estado = LecturaConfiguracion::Estado::Error;
        lectura.error = ServiceText::forUser(e);
        Log::error(lcConfiguracion(),
                   QStringLiteral("Error al leer la configuración de envíos: %1").arg(ServiceText::forLog(e)));
    }
    co_return lectura;
}

// `clave` is both the column asked for and the name looked up in the settings table. The read's
// state isn't tested: without a row or after a failure `fila` is empty, and desdeFila then gives
// the column's default.
QCoro::Task<bool> ConfiguracionService::leerInterruptor(QString tenantId, QString clave) {
    const LecturaConfiguracion lectura = co_await leerConfiguracion(tenantId, clave);
    const ConfiguracionEnvios leida = ConfiguracionEnvios::desdeFila(lectura.fila);
    for (const ConfiguracionEnvios::Ajuste &a : ConfiguracionEnvios::ajustes()) {
        if (clave == QLatin1String(a.columna)) {
            // Each setting holds a pointer to its member, in a variant over the member types.
            // get_if answers null for a setting that isn't a bool, so such a column ends in the
            // warning and false, like an unknown name.
            if (const auto *puntero = std::get_if<bool ConfiguracionEnvios::*>(&a.miembro))
                co_return leida.*(*puntero);
        }
    }
    Log::warning(lcConfiguracion(), QStringLiteral("%1 no es un interruptor de la configuración").arg(clave));
    co_return false;
}

QCoro::Task<CargaAjustes> ConfiguracionService::cargarAjustes(QString tenantId) {
    CargaAjustes carga;
    QStringList columnas = ConfiguracionEnvios::columnas();
    // The id is no setting, so it is added to the settings' columns here and taken from the raw
    // row below.
    columnas.prepend(QStringLiteral("id"));
    const LecturaConfiguracion lectura =
        co_await leerConfiguracion(tenantId, ConfiguracionEnvios::listaColumnas(columnas));
    carga.estado = lectura.estado;
    carga.error = lectura.error;
    if (lectura.estado != LecturaConfiguracion::Estado::Fila)
        co_return carga;
    // The strict parser writes its reason into `carga.error`. The state copied from the read is
    // still Fila at this point, so it must be turned into Error, or the page would take default
    // settings for the stored ones.
    const std::optional<ConfiguracionEnvios> leida = ConfiguracionEnvios::desdeFilaEstricta(lectura.fila, &carga.error);
    if (!leida) {
        carga.estado = LecturaConfiguracion::Estado::Error;
        Log::error(lcConfiguracion(), QStringLiteral("Configuración de envíos ilegible: %1").arg(carga.error));
        co_return carga;
    }
    carga.configuracion = *leida;
    carga.id = ServiceText::ofValue(lectura.fila.value(QLatin1String("id")));
    co_return carga;
}

QCoro::Task<GuardadoAjustes> ConfiguracionService::guardarAjustes(QString tenantId, ConfiguracionEnvios configuracion) {
    GuardadoAjustes guardado;
    QJsonObject fila = configuracion.aFila();
    fila.insert(QStringLiteral("tenant_id"), tenantId);
    try {
        // The conflict target `tenant_id` turns a second save into an update of the same row.
        // Asking for the id back is what shows whether a row was written: a refused write can
        // answer an empty list without throwing.
        const QJsonArray filas = co_await supabase()
                                     .from(QStringLiteral("configuracion_envios"))
                                     .upsert(fila, QStringLiteral("tenant_id"))
                                     .select(QStringLiteral("id"));
        if (filas.isEmpty()) {
            guardado.error = QStringLiteral("no se permitió guardar la configuración");
        } else {
            guardado.id = ServiceText::ofValue(filas.first().toObject().value(QLatin1String("id")));
            Log::success(lcConfiguracion(), QStringLiteral("Configuración de envíos guardada"));
        }
    } catch (const std::exception &e) {
        guardado.error = ServiceText::forUser(e);
    }
    // Both failures, the empty answer and the exception, leave `id` unset and are logged here
    // once.
    if (!guardado.ok())
        Log::error(lcConfiguracion(), QStringLiteral("Error al guardar la configuración: %1").arg(guardado.error));
    co_return guardado;
}
