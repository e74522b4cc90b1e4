#pragma once

#include <QJsonObject>

#include <qcoro/qcorotask.h>

// Performs the backend writes of one queued operation record (`id`, `type`, `orden_id`, `data`, `timestamp`,
// `retries`) whose `type` is one of the four kinds. Answers true when the writes went through; false or an
// exception mean failure. The queue itself never talks to the backend, so its rules can be exercised against any
// executor.
class SyncOperationExecutor {
public:
    virtual ~SyncOperationExecutor() = default;
    virtual QCoro::Task<bool> execute(QJsonObject operation) = 0;
};
