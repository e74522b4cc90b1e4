#pragma once

#include "platform/fallo_propio.h"
#include "services/sync_journal.h"

#include <QHash>
#include <QJsonObject>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QStringList>

#include <functional>
#include <memory>
#include <qcoro/qcorotask.h>
#include <stdexcept>

class ConnectivityMonitor;
class SyncOperationExecutor;
enum class ConnectionKind;

// The queue could not be stored: the operation is not safe from a restart.
class OfflineQueueError : public FalloPropio {
public:
    using FalloPropio::FalloPropio;
};

// The courier's order writes that did not reach the backend, kept in the preference `pending_sync_operations`
// (a JSON array of records {id, type, orden_id, data, timestamp, retries}) and replayed in order once the device
// is online; an operation is dropped at its third failed attempt. Also the device's online flag and its
// listeners. A state change's record also names the states the order must still be in (`estados_esperados`),
// which its replay requires as the online write did.
//
// Beyond that contract:
// - every change of the queue is on disk before the call that made it returns; a replay records each outcome in
//   a journal as it happens (see SyncJournal), so a kill mid-replay replays at most the running operation again;
// - a dropped operation is kept in "<documents>/sync-dropped/<user>/<id>.json" (with `dropped_at`), so a
//   delivery proof that failed three times can still be recovered; droppedOperations() reads them back;
// - an order's operations apply in their order: once one fails, the order's later ones wait (no attempt
//   counted) until it goes through, and when it is dropped they are dropped and kept aside with it, so a delivery
//   never lands without the photo or signature queued before it;
// - a stored queue that cannot be read is copied to "<documents>/sync-unreadable/" before anything overwrites it;
// - the queue belongs to the signed-in courier (OfflineUserScope): it replays only while its owner is signed
//   in, and stops between operations when he is not any more (or when the device goes offline), without
//   counting a failure.
class SyncService : public QObject {
    Q_OBJECT
public:
    // The four operation kinds.
    static inline const QString UpdateOrdenEstado = QStringLiteral("update_orden_estado");
    static inline const QString MarkDelivered = QStringLiteral("mark_delivered");
    static inline const QString UploadPhoto = QStringLiteral("upload_photo");
    static inline const QString UploadFirma = QStringLiteral("upload_firma");
    static const QStringList &operationTypes();
    static constexpr int MaxAttempts = 3;
    static inline const QString PreferenceKey = QStringLiteral("pending_sync_operations");

    // The process's queue: follows connectivityMonitor() and writes through the backend client.
    static SyncService &instance();

    // A queue over the given monitor and executor (not owned; they must outlive it).
    SyncService(ConnectivityMonitor *monitor, SyncOperationExecutor *executor, QObject *parent = nullptr);
    ~SyncService() override;

    // Checks connectivity, loads the stored queue (replaying it when online) and follows connectivity changes.
    // A second call does nothing.
    QCoro::Task<void> initialize();

    // Appends an operation and stores the queue; starts a replay when online and none runs. Completes once the
    // queue is stored; throws OfflineQueueError when it could not be (the operation stays in memory and may
    // still be replayed by this process). `estadosEsperados`: the states the order must be in for it to apply.
    QCoro::Task<void> addOperation(QJsonObject data, QString ordenId, QString type, QStringList estadosEsperados = {});
    static inline const QString EstadosEsperadosKey = QStringLiteral("estados_esperados");

    // Replays a copy of the queue, one operation at a time. True when the queue was empty or no operation is
    // left failed; false when a replay already runs, when offline, when the queue's owner is not signed in, when
    // the run stopped early, or when an operation failed and stays queued.
    QCoro::Task<bool> syncPendingOperations();

    bool isOnline() const { return m_isOnline; }
    bool isSyncing() const { return m_isSyncing; }
    // The queue in order (read from the store on first use).
    const QList<QJsonObject> &pendingOperations();

    // Called with the new online flag each time it changes, in registration order. Never removed; the variant
    // with a context is skipped once the context is gone.
    void addConnectivityListener(std::function<void(bool)> callback);
    void addConnectivityListener(QObject *context, std::function<void(bool)> callback);

    // Operations dropped at their third failure for the current owner, oldest first.
    QList<QJsonObject> droppedOperations() const;

public Q_SLOTS:
    // The signed-in user changed: switch the queue to him and replay his work when online.
    void onUserChanged();

private:
    struct Listener {
        QPointer<QObject> context;
        bool hasContext = false;
        std::function<void(bool)> callback;
    };

    void updateConnectivityStatus(const QList<ConnectionKind> &kinds);
    void onConnectivityChanged(const QList<ConnectionKind> &kinds);
    void ensureLoaded();
    qsizetype indexOf(const QString &id) const;
    bool savePendingOperations();
    void startSync();
    QCoro::Task<bool> executeOperation(QJsonObject operation);
    bool keepDropped(const QJsonObject &operation, const QString &owner) const;
    void keepUnreadable(const QString &text, const QString &why) const;
    QString nextId();
    SyncJournal &journal();

    ConnectivityMonitor *m_monitor;
    SyncOperationExecutor *m_executor;
    bool m_isOnline = true;
    bool m_isSyncing = false;
    bool m_initialized = false;
    bool m_loaded = false;
    QList<Listener> m_listeners;
    QList<QJsonObject> m_queue;
    QHash<QString, QByteArray> m_encoded; // compact JSON of each record by id, as last stored
    qint64 m_lastId = 0;
    std::unique_ptr<SyncJournal> m_journal;
    QString m_journalOwner;
};
