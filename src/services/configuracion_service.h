#pragma once

#include <QDateTime>
#include <QHash>
#include <QJsonObject>
#include <QString>

#include <optional>
#include <qcoro/qcorotask.h>

// Reads the company's shipping settings record (`configuracion_envios`) for the code that sends notices, keeps it
// five minutes per company, and answers whether notices may go to an audience. One instance per process.
class ConfiguracionService {
public:
    static constexpr qint64 DuracionCacheMs = 5 * 60 * 1000;

    static ConfiguracionService &instance();

    // The company's record (every column), or the defaults record when the company has none. The company is
    // `tenantId`, or the signed-in user's when it is none or empty; without either, the defaults. A record stored
    // less than five minutes ago is answered without reading, unless `forceRefresh`. Never fails: a failed read
    // answers the company's cached record whatever its age, else the defaults (not stored).
    QCoro::Task<QJsonObject> obtenerConfiguracion(bool forceRefresh = false, std::optional<QString> tenantId = {});

    // The switch of an audience: "emisores" (default true), "destinatarios" (default false), "repartidores"
    // (default true); any other audience false. Uses the cache like obtenerConfiguracion without forceRefresh.
    QCoro::Task<bool> notificacionesHabilitadas(QString tipo, std::optional<QString> tenantId = {});

    // The record used when a company has none: exactly `notificaciones_emisores` and
    // `notificaciones_repartidores`, both true.
    static QJsonObject registroPorDefecto();
    // The rule above, on a record in hand (a missing or null value takes the audience's default).
    static bool interruptor(const QJsonObject &registro, const QString &tipo);

private:
    ConfiguracionService() = default;

    QHash<QString, QJsonObject> m_registros; // company key -> record
    QHash<QString, QDateTime> m_guardado;    // company key -> local time of storing
};
