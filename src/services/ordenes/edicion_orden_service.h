#pragma once

#include "services/escritura_orden_service.h"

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

    // Writes `columnas` (what the user changed) to the order `ordenId` of `tenantId` while each column of
    // `esperado` still holds what the page read (EscrituraOrdenService): Escrita or Movida. A backend without the
    // id columns gets the write again without `emisor_id` and `destinatario_id`. Throws the backend's failure,
    // and a refusal that reached no row: nothing was changed then.
    static QCoro::Task<EscrituraOrden> actualizar(QString ordenId, QString tenantId, QJsonObject esperado,
                                                  QJsonObject columnas);

    // The write, then, once written, the assignment notice to `repartidorNuevo` when it names a courier other than
    // `repartidorAnterior` and the couriers' switch is on (an unread notice for the order stops it). Throws only
    // the write's failure; the notice's are logged.
    static QCoro::Task<EscrituraOrden> actualizarYAvisar(QString ordenId, QString tenantId, QJsonObject esperado,
                                                         QJsonObject columnas,
                                                         std::optional<QString> repartidorAnterior,
                                                         std::optional<QString> repartidorNuevo);
};
