#pragma once

#include "services/sync_operation_executor.h"

// Replays queued operations through the process's backend client: the two order updates write `data` to the
// `ordenes` row of `orden_id`; the two uploads store the decoded image in the signed-in courier's company folder
// (a new object name per attempt: "<tenant_id>/entrega_<orden>_<ms>.jpg" in "fotos-perfil",
// "<tenant_id>/firma_<orden>_<ms>.png" in "firmas-entrega") and set the
// order's `foto_entrega` / `firma_url` to its public address. No notices are sent. An update that reaches no row
// (the order deleted, or row security refusing it) is a failure, so the operation stays queued.
class BackendSyncExecutor final : public SyncOperationExecutor {
public:
    QCoro::Task<bool> execute(QJsonObject operation) override;
};
