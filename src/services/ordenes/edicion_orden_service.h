#pragma once

#include <QJsonObject>
#include <QString>

#include <optional>
#include <qcoro/qcorotask.h>

// Saving an edited order and telling a newly named courier. The whole run belongs to the service, so the notice
// goes out even when the page that started it closes meanwhile.
class EdicionOrdenService {
public:
    // Whether a failure names the order's id columns as missing (a backend without them).
    static bool faltanColumnasId(const QString &error);

    // Updates the order `ordenId` of `tenantId` with `columnas`, asking for the row back. A backend without the
    // id columns gets the update again without `emisor_id` and `destinatario_id`. Throws the backend's failure,
    // and a refusal that reached no row: nothing was changed then.
    static QCoro::Task<void> actualizar(QString ordenId, QString tenantId, QJsonObject columnas);

    // The update, then the assignment notice to `repartidorNuevo` when it names a courier other than
    // `repartidorAnterior` and the couriers' switch is on (an unread notice for the order stops it). Throws only
    // the update's failure; the notice's are logged.
    static QCoro::Task<void> actualizarYAvisar(QString ordenId, QString tenantId, QJsonObject columnas,
                                               std::optional<QString> repartidorAnterior,
                                               std::optional<QString> repartidorNuevo);
};
