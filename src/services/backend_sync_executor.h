#pragma once

#include "services/sync_operation_executor.h"

#include <QString>

// Replays queued operations through the process's backend client: the two order updates write `data` to the
// `ordenes` row of `orden_id`; the two uploads store the decoded image under the signed-in courier's company
// folder with a new object name per attempt (PruebaEntregaService: "fotos-perfil" for photos, "firmas-entrega"
// for signatures), set the order's `foto_entrega` / `firma_url` to its public address, and then forget the
// local file named by `archivo_local` (see OfflineStorageService::removePendingPhoto). No notices are sent. A state
// change applies only while the order is in a state its record expects (`estados_esperados`; a record stored
// without them: the states the courier app moves an order from to the one it writes). An update that reaches no
// row of the courier's company (the order deleted or moved on, or row security refusing it) is a failure, so the
// operation stays queued.
class BackendSyncExecutor final : public SyncOperationExecutor {
public:
    QCoro::Task<bool> execute(QJsonObject operation) override;

private:
    QCoro::Task<QString> tenantDelUsuario();

    // The signed-in user's company, read once per account rather than once per replayed operation.
    QString m_authId;
    QString m_tenantId;
};
