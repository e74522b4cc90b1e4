#pragma once

#include "models/configuracion_envios.h"

#include <QDateTime>
#include <QHash>
#include <QJsonObject>
#include <QString>

#include <optional>
#include <qcoro/qcorotask.h>

// One fresh read of a company's shipping settings record, with what happened.
struct LecturaConfiguracion {
    enum class Estado {
        Fila,    // `fila` holds the record's asked columns
        SinFila, // the company has no record
        Error,   // the read failed: `error` says why
    };
    Estado estado = Estado::Error;
    QJsonObject fila;
    QString error;
};

// The settings page's read of the record.
struct CargaAjustes {
    LecturaConfiguracion::Estado estado = LecturaConfiguracion::Estado::Error;
    QString id; // the row's id, with Estado::Fila
    ConfiguracionEnvios configuracion;
    QString error;
};

// The settings page's write of the record: the row's id, or what went wrong.
struct GuardadoAjustes {
    std::optional<QString> id;
    QString error;
    bool ok() const { return id.has_value(); }
};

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

    // Reads `columnas` of the company's record now, past the cache (the print dialogs use the settings of the
    // moment). Never throws; a failure is logged and reported.
    static QCoro::Task<LecturaConfiguracion> leerConfiguracion(QString tenantId, QString columnas);
    // One yes/no column of the company's settings; its default without a row, with null or when the read fails.
    static QCoro::Task<bool> leerInterruptor(QString tenantId, QString clave);

    // The settings page's read: the row's id and its 39 settings, read strictly (ConfiguracionEnvios::
    // desdeFilaEstricta): a value of another type than its column's is a failed read.
    static QCoro::Task<CargaAjustes> cargarAjustes(QString tenantId);
    // The settings page's save: the 39 settings and `tenant_id` as the company's one row, inserted or updated on
    // its company key, so two pages saving at once and a save after a failed load keep one row. Answers the
    // row's id, or the failure's text (a write that answers no row is refused by the row rules).
    static QCoro::Task<GuardadoAjustes> guardarAjustes(QString tenantId, ConfiguracionEnvios configuracion);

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
