#pragma once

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
    // A truth value of a record: the stored one, or `porDefecto` when the key is missing or null.
    static bool valorBool(const QJsonObject &registro, const QString &clave, bool porDefecto);
    // One yes/no column of the company's settings; `porDefecto` without a row, with null or when the read fails.
    static QCoro::Task<bool> leerInterruptor(QString tenantId, QString clave, bool porDefecto);
    // A number of a record (stored as a number or as numeric text), or none when missing, null or unreadable.
    static std::optional<double> valorNumero(const QJsonObject &registro, const QString &clave);
    // A text of a record, or `porDefecto` when the key is missing or null.
    static QString valorTexto(const QJsonObject &registro, const QString &clave, const QString &porDefecto);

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
