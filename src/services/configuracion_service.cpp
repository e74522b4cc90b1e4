#include "services/configuracion_service.h"

#include "platform/clock.h"
#include "platform/log.h"
#include "platform/supabase/supabase_client.h"
#include "services/current_user.h"
#include "services/service_text.h"

Q_LOGGING_CATEGORY(lcConfiguracion, "quenzar.configuracion")

ConfiguracionService &ConfiguracionService::instance() {
    static ConfiguracionService service;
    return service;
}

QJsonObject ConfiguracionService::registroPorDefecto() {
    return {{QStringLiteral("notificaciones_emisores"), true}, {QStringLiteral("notificaciones_repartidores"), true}};
}

bool ConfiguracionService::interruptor(const QJsonObject &registro, const QString &tipo) {
    QString columna;
    bool porDefecto = false;
    if (tipo == QLatin1String("emisores")) {
        columna = QStringLiteral("notificaciones_emisores");
        porDefecto = true;
    } else if (tipo == QLatin1String("destinatarios")) {
        columna = QStringLiteral("notificaciones_destinatarios");
        porDefecto = false;
    } else if (tipo == QLatin1String("repartidores")) {
        columna = QStringLiteral("notificaciones_repartidores");
        porDefecto = true;
    } else {
        return false;
    }
    const QJsonValue valor = registro.value(columna);
    return valor.isBool() ? valor.toBool() : porDefecto;
}

QCoro::Task<QJsonObject> ConfiguracionService::obtenerConfiguracion(bool forceRefresh,
                                                                    std::optional<QString> tenantId) {
    QString empresa = tenantId.value_or(QString());
    if (empresa.isEmpty() && CurrentUser::authId()) {
        const CurrentUserResult usuario = co_await CurrentUser::loadCurrentTenantId();
        empresa = usuario.tenantId().value_or(QString());
    }
    if (empresa.isEmpty()) {
        Log::warning(lcConfiguracion(), QStringLiteral("Sin empresa: configuración por defecto"));
        co_return registroPorDefecto();
    }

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
        const QJsonObject registro = fila.value_or(registroPorDefecto());
        m_registros.insert(empresa, registro);
        m_guardado.insert(empresa, appClock().now());
        if (!fila)
            Log::warning(lcConfiguracion(), QStringLiteral("La empresa no tiene configuración: valores por defecto"));
        co_return registro;
    } catch (const std::exception &e) {
        Log::error(lcConfiguracion(),
                   QStringLiteral("Error al leer la configuración de envíos: %1").arg(ServiceText::ofError(e)));
    }
    if (m_registros.contains(empresa))
        co_return m_registros.value(empresa);
    co_return registroPorDefecto();
}

QCoro::Task<bool> ConfiguracionService::notificacionesHabilitadas(QString tipo, std::optional<QString> tenantId) {
    const QJsonObject registro = co_await obtenerConfiguracion(false, tenantId);
    co_return interruptor(registro, tipo);
}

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
        lectura.error = ServiceText::ofError(e);
        Log::error(lcConfiguracion(),
                   QStringLiteral("Error al leer la configuración de envíos: %1").arg(lectura.error));
    }
    co_return lectura;
}

QCoro::Task<bool> ConfiguracionService::leerInterruptor(QString tenantId, QString clave, bool porDefecto) {
    const LecturaConfiguracion lectura = co_await leerConfiguracion(tenantId, clave);
    co_return valorBool(lectura.fila, clave, porDefecto);
}

bool ConfiguracionService::valorBool(const QJsonObject &registro, const QString &clave, bool porDefecto) {
    const QJsonValue valor = registro.value(clave);
    return valor.isBool() ? valor.toBool() : porDefecto;
}

std::optional<double> ConfiguracionService::valorNumero(const QJsonObject &registro, const QString &clave) {
    const QJsonValue valor = registro.value(clave);
    if (valor.isDouble())
        return valor.toDouble();
    if (valor.isString()) {
        bool ok = false;
        const double numero = valor.toString().trimmed().toDouble(&ok);
        if (ok)
            return numero;
    }
    return std::nullopt;
}

QString ConfiguracionService::valorTexto(const QJsonObject &registro, const QString &clave, const QString &porDefecto) {
    const QJsonValue valor = registro.value(clave);
    if (valor.isNull() || valor.isUndefined())
        return porDefecto;
    if (valor.isString())
        return valor.toString();
    return valor.toVariant().toString();
}
