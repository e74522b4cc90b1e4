#pragma once

#include <QJsonObject>
#include <QList>
#include <QString>

#include <qcoro/qcorotask.h>

#include <optional>

// The backend reads of the order search and of its live courier card. Reads that a page reports throw
// (std::exception, with the backend's text); the others log their failures and answer none.
class BusquedaOrdenesService {
public:
    // The signed-in user's company key; throws without a session, a `usuarios` row or a company.
    static QCoro::Task<QString> tenantActual();

    // Every order of the user's company whose `numero_orden` equals `numeroOrden` (when not empty) and whose
    // `provincia_destino` equals `provincia` (when given), all columns, each with `pais_destino` added. Read in
    // pages of at most 1,000 rows. Throws on any failure.
    static QCoro::Task<QList<QJsonObject>> buscarOrdenes(QString numeroOrden, std::optional<QString> provincia);

    // `telefono` of the user's company; none without a session, a company, or on failure (logged).
    static QCoro::Task<std::optional<QString>> telefonoEmpresa();

    // The company's courier named `nombre`: the exact name first, else the first whose name contains it in any
    // case. {id, foto_perfil}; none when there is no such courier. Throws on failure.
    static QCoro::Task<std::optional<QJsonObject>> buscarRepartidor(QString tenantId, QString nombre);

    // The photo address of that courier; none without a session, a courier or a photo, or on failure (logged).
    static QCoro::Task<std::optional<QString>> fotoPerfilRepartidor(QString nombre);

    struct Ubicacion {
        double latitud = 0;
        double longitud = 0;
        QString timestamp; // `ubicacion_timestamp` as the backend wrote it
    };
    // Whether the courier ever sent a fix. Throws on failure.
    static QCoro::Task<bool> tieneUbicaciones(QString repartidorId);
    // The courier's latest fix; none when he has none. Throws on failure and on a fix without numeric
    // coordinates.
    static QCoro::Task<std::optional<Ubicacion>> ultimaUbicacion(QString repartidorId);
    // `estado` of the company's order with that number; none when no row comes back. Throws on failure.
    static QCoro::Task<std::optional<QString>> estadoOrden(QString tenantId, QString numeroOrden);
};
