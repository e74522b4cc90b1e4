#pragma once

#include <QJsonObject>
#include <QString>

#include <exception>

#include <qcoro/qcorotask.h>

// The assignment notice: the row that tells a courier (or a collector, for pickups) that an order now names
// him. Orders name their courier only by display name, so each notice first finds the person's `usuarios` row
// by that name within the company: the exact name (trimmed) first, then the first row whose trimmed,
// lower-cased name matches. Every entry point answers whether a row was written and never throws; refusals
// and failures go to the log only, so the caller's own work goes on whatever happens.
//
// The backend keeps one unread assignment notice per person and order, whichever writer made it (the office's
// "nueva_orden", the phone's own "ORDEN_NUEVA"): a second one is refused, and every writer takes that refusal as
// "already told" (`yaAvisado`), never as a failure.
class NotificacionRepartidorService {
public:
    // Whether to look for the courier's unread assignment notice of the order before writing.
    enum class Duplicados {
        Omitir,   // the edit page: an unread "nueva_orden" / "ORDEN_NUEVA" row for this courier and order stops it
        Escribir, // the orders table: writes without looking (the backend still refuses a second unread one)
    };

    // Whether a write failed only because the person already has an unread assignment notice of the order.
    static bool yaAvisado(const std::exception &error);

    // A courier named on an existing order (edit page, orders table): the signed-in user's company, the order's
    // number read by its id.
    static QCoro::Task<bool> enviarNotificacionPushRepartidorAsignado(QString ordenId, QString repartidorNombre,
                                                                      Duplicados duplicados);
    // The courier of an order just created on the create page, from the row read back after the insert: only
    // for an order "POR ENVIAR" that names a courier (not empty, not "Sin asignar").
    static QCoro::Task<bool> enviarNotificacionPushRepartidores(QJsonObject orden);
    // The courier chosen for a self-service order: the company key comes from the form, not from a signed-in
    // user; nothing is written without a courier name or a company key.
    static QCoro::Task<bool> crearNotificacionOrdenNueva(QString ordenId, QString numeroOrden, QString repartidorNombre,
                                                         QString tenantId);

    // The collector of a pickup just booked (pickup page), with its number.
    static QCoro::Task<bool> enviarNotificacionPushRecolector(QString numeroOrden, QString ordenId,
                                                              QString recolectorNombre);
    // A collector named on an existing pickup (orders table): the number is read by the order's id and company.
    static QCoro::Task<bool> enviarNotificacionPushRecolectorAsignado(QString ordenId, QString recolectorNombre);

    // The texts of the rows.
    static QString tituloRepartidor() { return QStringLiteral("Nueva Orden Asignada"); }
    static QString mensajeRepartidor(const QString &numeroOrden);
    static QString tituloRecolector() { return QStringLiteral("Nueva Orden de Recogida Asignada"); }
    static QString mensajeRecolector(const QString &numeroOrden);
};
