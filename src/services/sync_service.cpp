/*
 * Keeps the signed-in courier's order writes in a queue and replays them one at a time through the
 * executor while the device is online. An added operation goes into memory and then into the
 * preference store; replays start from additions, connectivity signals and user switches, all
 * sharing m_queue, m_isOnline and m_isSyncing. During a replay each outcome goes to the journal,
 * and a full store at the end empties it. The queue is read lazily, and clearing m_loaded is what
 * forces a fresh read. Much of the code runs across awaits, so records are found again by id
 * afterwards instead of by a remembered position.
 */
#include "services/sync_service.h"

#include "platform/clock.h"
#include "platform/connectivity.h"
#include "platform/documents_folder.h"
#include "platform/log.h"
#include "platform/preferences.h"
#include "services/backend_sync_executor.h"
#include "services/offline_user_scope.h"
#include "services/service_text.h"
#include "services/sync_operation_executor.h"

#include <QDir>
#include <QFile>
#include <QHash>
#include <QJsonArray>
#include <QJsonDocument>
#include <QSaveFile>
#include <QSet>
#include <QUrl>

#include <optional>
#include <qcoro/qcorosignal.h>

Q_LOGGING_CATEGORY(lcSync, "quenzar.sync")

namespace {

// Text is kept as it is and a number loses its fraction, so 17.0 becomes "17". Anything else gives
// an empty id, which ensureLoaded replaces with a new one.
QString operationId(const QJsonValue &value) {
    if (value.isString())
        return value.toString();
    if (value.isDouble())
        return QString::number(qint64(value.toDouble()));
    return {};
}

QString describirOperacion(const QJsonObject &op) {
    return QStringLiteral("%1 de la orden %2 (%3)")
        .arg(op.value(QStringLiteral("type")).toString(), op.value(QStringLiteral("orden_id")).toString(),
             op.value(QStringLiteral("id")).toString());
}

} // namespace

// executeOperation refuses a type that is not in this list, so a new kind must be added here as
// well as in the executor.
const QStringList &SyncService::operationTypes() {
    static const QStringList types{UpdateOrdenEstado, MarkDelivered, UploadPhoto, UploadFirma};
    return types;
}

SyncService &SyncService::instance() {
    // Lives as long as the process: never destroyed, so nothing depends on the order of static destruction.
    static auto *executor = new BackendSyncExecutor;
    static auto *service = new SyncService(&connectivityMonitor(), executor);
    return *service;
}

SyncService::SyncService(ConnectivityMonitor *monitor, SyncOperationExecutor *executor, QObject *parent)
    : QObject(parent)
    , m_monitor(monitor)
    , m_executor(executor) {
    OfflineUserScope &scope = OfflineUserScope::instance();
    // Clearing m_loaded makes ensureLoaded read the new owner's queue and drop the encoded records
    // and journal of the previous one.
    connect(&scope, &OfflineUserScope::ownerSwitched, this, [this] {
        m_loaded = false;
        ensureLoaded();
        // Before initialize has run, m_isOnline is only its default true, so m_initialized keeps a
        // switch from starting a replay on an unchecked connection.
        if (m_initialized && m_isOnline && !m_queue.isEmpty() && !m_isSyncing)
            startSync();
    });
    // A switch put off by a replay happens as soon as the replay lets go.
    connect(&scope, &OfflineUserScope::released, this, [] { OfflineUserScope::instance().ensureCurrentUser(); });
}

SyncService::~SyncService() = default;

QCoro::Task<void> SyncService::initialize() {
    if (m_initialized)
        co_return;
    m_initialized = true;
    // The service may be destroyed while the coroutine is suspended, so self is tested after the
    // await and before any member is touched.
    QPointer<SyncService> self(this);

    try {
        const QList<ConnectionKind> kinds = co_await m_monitor->checkConnectivity();
        if (!self)
            co_return;
        updateConnectivityStatus(kinds);
    } catch (const std::exception &e) {
        if (!self)
            co_return;
        Log::warning(lcSync(), QStringLiteral("No se pudo consultar la conectividad: %1").arg(ServiceText::forLog(e)));
        // A failed query counts as offline. The flag is set directly, so listeners are not called,
        // and a later connectivity signal can raise it again.
        m_isOnline = false;
    }

    OfflineUserScope::instance().ensureCurrentUser();
    // pendingOperations may have loaded the queue earlier; it is read again here, once the scope
    // has been asked to settle on the current user.
    m_loaded = false;
    ensureLoaded();
    Log::info(lcSync(), QStringLiteral("Operaciones pendientes: %1").arg(m_queue.size()));
    if (m_isOnline && !m_queue.isEmpty())
        startSync();

    connect(m_monitor, &ConnectivityMonitor::connectivityChanged, this, &SyncService::onConnectivityChanged);
}

QCoro::Task<void> SyncService::addOperation(QJsonObject data, QString ordenId, QString type,
                                            QStringList estadosEsperados) {
    QPointer<SyncService> self(this);
    OfflineUserScope &scope = OfflineUserScope::instance();
    // Another courier's replay holds the queue; it stops before its next operation.
    while (!scope.ensureCurrentUser()) {
        // Without a hold there is no release to wait for, so waiting would never end. With one,
        // the loop asks again after each release, since another replay may have taken the queue
        // meanwhile.
        if (!scope.isHeld())
            throw OfflineQueueError("la cola pertenece a otro usuario y no se pudo cambiar");
        co_await qCoro(&scope, &OfflineUserScope::released);
        if (!self)
            throw OfflineQueueError("el servicio de sincronización ya no existe");
    }
    // This must come before nextId: loading raises m_lastId past the stored ids, so the new id
    // cannot repeat one of them.
    ensureLoaded();

    QJsonObject record{
        {QStringLiteral("id"), nextId()},
        {QStringLiteral("type"), type},
        {QStringLiteral("orden_id"), ordenId},
        {QStringLiteral("data"), data},
        {QStringLiteral("timestamp"), localIsoNow()},
        {QStringLiteral("retries"), 0},
    };
    // The key is left out when no states are given, so a record without it carries no such
    // condition.
    if (!estadosEsperados.isEmpty())
        record.insert(EstadosEsperadosKey, QJsonArray::fromStringList(estadosEsperados));
    m_queue.append(record);
    if (!savePendingOperations())
        throw OfflineQueueError("no se pudo guardar la cola de operaciones pendientes");
    Log::info(lcSync(), QStringLiteral("Operación encolada: %1").arg(describirOperacion(record)));

    // A replay already running works on its own snapshot and will not attempt this record; it
    // stays queued for a later run.
    if (m_isOnline && !m_isSyncing)
        startSync();
}

QCoro::Task<bool> SyncService::syncPendingOperations() {
    if (m_isSyncing)
        co_return false;
    ensureLoaded();
    if (m_queue.isEmpty())
        co_return true;
    if (!m_isOnline)
        co_return false;
    OfflineUserScope &scope = OfflineUserScope::instance();
    if (!scope.ensureCurrentUser())
        co_return false;
    // The owner is remembered for the whole run and compared with the signed-in user before each
    // operation.
    const QString owner = scope.owner();
    if (scope.currentUser() != owner)
        co_return false; // the owner signed out: his work waits for him

    QPointer<SyncService> self(this);
    m_isSyncing = true;
    // The hold puts off an owner switch while the replay is suspended. Being an optional, it can
    // be released by hand at the end, and an early return releases it with the coroutine.
    auto hold = std::make_optional<OfflineUserScope::Hold>();
    // This reference is used across the awaits below, so the journal object must not be replaced
    // during a run; ensureLoaded does that on a reload, and journal() on a change of owner.
    SyncJournal &log = journal();
    // addOperation may append to m_queue during an await, which would upset a loop over it, so the
    // loop walks a copy and changes go to m_queue.
    const QList<QJsonObject> snapshot = m_queue;
    Log::progress(lcSync(), QStringLiteral("Sincronizando %1 operaciones pendientes").arg(snapshot.size()));

    bool leftFailed = false;
    bool stopped = false;
    // An order's operations apply in their order: after one fails, the order's later ones wait for the next run
    // (a delivery never lands before the upload of its photo).
    QSet<QString> waiting;
    for (const QJsonObject &operation : snapshot) {
        // Tested before each operation, so a running one is left to finish, and those not yet
        // started keep their retry count.
        if (!m_isOnline || scope.currentUser() != owner) {
            stopped = true;
            break;
        }
        // Records without a textual orden_id all read as an empty one and so wait for each other
        // as if they were one order.
        const QString ordenId = operation.value(QStringLiteral("orden_id")).toString();
        if (waiting.contains(ordenId)) {
            // An operation dropped together with its failed predecessor is no longer in the queue
            // and must not count as left failed.
            if (indexOf(operation.value(QStringLiteral("id")).toString()) >= 0) {
                leftFailed = true;
                Log::info(lcSync(),
                          QStringLiteral("Espera a la operación anterior: %1").arg(describirOperacion(operation)));
            }
            continue;
        }
        const bool ok = co_await executeOperation(operation);
        if (!self)
            co_return false;

        const QString id = operation.value(QStringLiteral("id")).toString();
        // The position is looked up after the await because the queue may have changed meanwhile.
        // A record that has gone needs no outcome.
        const qsizetype index = indexOf(id);
        if (index < 0)
            continue;
        // Without a journal (its folder unusable) the whole queue is stored instead, which costs more.
        if (ok) {
            m_queue.removeAt(index);
            if (!log.recordApplied(id))
                savePendingOperations();
            Log::success(lcSync(), QStringLiteral("Sincronizada: %1").arg(describirOperacion(operation)));
            continue;
        }
        // The count comes from the live record, not the snapshot, and a missing one reads as 0.
        // With MaxAttempts at 3, a stored 2 becomes 3 and the operation is due to be dropped.
        const int retries = m_queue[index].value(QStringLiteral("retries")).toInt() + 1;
        m_queue[index].insert(QStringLiteral("retries"), retries);
        // The kept encoding still holds the old count, and savePendingOperations would write it
        // again if it were not removed.
        m_encoded.remove(id);
        waiting.insert(ordenId);
        // The copy must be on disk before the record leaves the queue. If keepDropped fails, the
        // record takes the other branch, stays queued with its count at 3 or more, and the next
        // failed attempt tries to set it aside again.
        if (retries >= MaxAttempts && keepDropped(m_queue[index], owner)) {
            m_queue.removeAt(index);
            if (!log.recordDropped(id))
                savePendingOperations();
            Log::error(lcSync(), QStringLiteral("Operación descartada tras %1 intentos: %2")
                                     .arg(retries)
                                     .arg(describirOperacion(operation)));
            // What came after it for the same order counted on it (a delivery on its photo): it goes too, kept
            // aside like it.
            for (qsizetype later = index; later < m_queue.size();) {
                // Removal shifts the rest down, so `later` moves only when a record stays. With
                // order A's first record dropped from [A1, B1, A2, A3], the scan starts at B1,
                // steps to 1, takes A2 there, then takes A3 at the same position.
                if (m_queue[later].value(QStringLiteral("orden_id")).toString() != ordenId ||
                    !keepDropped(m_queue[later], owner)) {
                    ++later;
                    continue;
                }
                const QJsonObject dependiente = m_queue.takeAt(later);
                if (!log.recordDropped(dependiente.value(QStringLiteral("id")).toString()))
                    savePendingOperations();
                Log::error(lcSync(), QStringLiteral("Operación descartada con la anterior de su orden: %1")
                                         .arg(describirOperacion(dependiente)));
            }
        } else {
            if (!log.recordRetries(id, retries))
                savePendingOperations();
            leftFailed = true;
            Log::warning(lcSync(),
                         QStringLiteral("Falló (intento %1): %2").arg(retries).arg(describirOperacion(operation)));
        }
    }

    // This store folds the run's outcomes into the preference and empties the journal. If it
    // fails, the journal keeps its lines for the next load.
    savePendingOperations();
    // The flag must fall before the hold is released: the release can bring on the postponed owner
    // switch, whose handler starts a replay only when none is running.
    m_isSyncing = false;
    hold.reset();
    co_return !leftFailed && !stopped;
}

// Compares ids as text, which ensureLoaded guarantees for loaded records. The position holds only
// until the queue next changes, and -1 means the id is absent.
qsizetype SyncService::indexOf(const QString &id) const {
    for (qsizetype i = 0; i < m_queue.size(); ++i) {
        if (m_queue[i].value(QStringLiteral("id")).toString() == id)
            return i;
    }
    return -1;
}

void SyncService::addConnectivityListener(std::function<void(bool)> callback) {
    m_listeners.append({nullptr, false, std::move(callback)});
}

void SyncService::addConnectivityListener(QObject *context, std::function<void(bool)> callback) {
    m_listeners.append({context, true, std::move(callback)});
}

// When a replay holds the queue this returns at once, and the constructor's handler for `released`
// asks for the switch again.
void SyncService::onUserChanged() {
    OfflineUserScope &scope = OfflineUserScope::instance();
    if (!scope.ensureCurrentUser())
        return;
    ensureLoaded();
    if (m_initialized && m_isOnline && !m_queue.isEmpty() && !m_isSyncing)
        startSync();
}

void SyncService::updateConnectivityStatus(const QList<ConnectionKind> &kinds) {
    // An empty list means offline, and so does None anywhere in it, even beside another kind.
    const bool online = !kinds.isEmpty() && !kinds.contains(ConnectionKind::None);
    if (online == m_isOnline)
        return;
    m_isOnline = online;
    Log::info(lcSync(), online ? QStringLiteral("Conexión disponible") : QStringLiteral("Sin conexión"));
    // A callback may register another listener, which would alter m_listeners during the loop. The
    // copy prevents that, and the new listener first hears the next change.
    const QList<Listener> listeners = m_listeners;
    for (const Listener &listener : listeners) {
        // A null context alone is ambiguous: it may never have been given or may have been
        // destroyed. hasContext tells the two apart, and only the second is skipped.
        if (listener.hasContext && !listener.context)
            continue;
        try {
            listener.callback(online);
        } catch (const std::exception &e) {
            Log::error(lcSync(), QStringLiteral("Error en un oyente de conectividad: %1").arg(ServiceText::forLog(e)));
        }
    }
}

void SyncService::onConnectivityChanged(const QList<ConnectionKind> &kinds) {
    updateConnectivityStatus(kinds);
    // This runs on each signal, not only when the online flag changes, so moving from one network
    // to another also retries operations left by an earlier failure.
    if (m_isOnline && !m_isSyncing && !pendingOperations().isEmpty())
        startSync();
}

const QList<QJsonObject> &SyncService::pendingOperations() {
    ensureLoaded();
    return m_queue;
}

// Rebuilds the queue in a fixed order: read the preference, repair the ids, fold in the journal,
// then store if anything changed. Folding matches by id, so it has to follow the repair.
void SyncService::ensureLoaded() {
    if (m_loaded)
        return;
    m_loaded = true;
    m_queue.clear();
    m_encoded.clear();
    m_journal.reset();

    bool changed = false;
    const QString text = preferences().getString(PreferenceKey);
    if (!text.trimmed().isEmpty()) {
        QJsonParseError error;
        const QJsonDocument doc = QJsonDocument::fromJson(text.toUtf8(), &error);
        if (error.error != QJsonParseError::NoError || !doc.isArray()) {
            if (error.error != QJsonParseError::NoError)
                Log::error(lcSync(), QStringLiteral("La cola guardada no es JSON: %1").arg(error.errorString()));
            // The queue starts empty here without being marked as changed, so the unreadable text
            // stays in the preference until a later store replaces it.
            keepUnreadable(text, error.error != QJsonParseError::NoError ? QStringLiteral("no es JSON")
                                                                         : QStringLiteral("no es una lista"));
        } else {
            bool foreign = false;
            for (const QJsonValue &value : doc.array()) {
                if (value.isObject())
                    m_queue.append(value.toObject());
                else
                    foreign = true;
            }
            if (foreign) {
                // For [{...}, 5] the object is queued and the whole text is copied aside; marking
                // the change writes the reduced list back.
                keepUnreadable(text, QStringLiteral("elementos que no son operaciones"));
                changed = true;
            }
        }
    }

    // Removal goes by id, so every id must be text and unique (an older queue may repeat one).
    for (const QJsonObject &op : std::as_const(m_queue))
        m_lastId = std::max(m_lastId, operationId(op.value(QStringLiteral("id"))).toLongLong());
    // m_lastId is already above every numeric id in the list, including those further on, so
    // nextId cannot hand out an id that a later record holds.
    QSet<QString> seen;
    for (QJsonObject &op : m_queue) {
        QString id = operationId(op.value(QStringLiteral("id")));
        // Of two records with id "7", the first keeps it and the second gets a new one. Without
        // this, removing one by id could remove the other.
        if (id.isEmpty() || seen.contains(id)) {
            id = nextId();
            changed = true;
        }
        // Also true for a numeric id: 7 is not equal to "7", so it is rewritten as text, the form
        // indexOf looks for.
        if (op.value(QStringLiteral("id")) != QJsonValue(id)) {
            op.insert(QStringLiteral("id"), id);
            changed = true;
        }
        seen.insert(id);
    }

    if (journal().foldInto(m_queue))
        changed = true;
    // A successful store empties the journal itself. When nothing changed, leftover journal lines
    // had no effect on the queue and can go without a store.
    if (changed)
        savePendingOperations();
    else if (!journal().isEmpty())
        journal().clear();
}

bool SyncService::savePendingOperations() {
    // Each record is encoded once and kept: a store after one more add then costs a join, not a new encoding of
    // the whole queue.
    QByteArray json = "[";
    QHash<QString, QByteArray> encoded;
    encoded.reserve(m_queue.size());
    for (const QJsonObject &op : std::as_const(m_queue)) {
        // Encodings are found by id alone, so code that edits a record in place must also remove
        // its entry from m_encoded, as the retry count does.
        const QString id = op.value(QStringLiteral("id")).toString();
        QByteArray record = m_encoded.value(id);
        if (record.isEmpty())
            record = QJsonDocument(op).toJson(QJsonDocument::Compact);
        if (json.size() > 1)
            json += ',';
        json += record;
        encoded.insert(id, record);
    }
    json += ']';
    // Replacing the whole table also discards the encodings of records that have left the queue.
    m_encoded = std::move(encoded);
    // On failure this returns before the journal is cleared; its outcomes are not in the stored
    // queue yet and would otherwise be lost at a restart.
    if (!preferences().setString(PreferenceKey, QString::fromUtf8(json))) {
        Log::error(lcSync(), QStringLiteral("No se pudo guardar la cola de operaciones pendientes"));
        return false;
    }
    // The stored queue now holds every outcome the journal recorded.
    journal().clear();
    return true;
}

// The task runs at once up to its first suspension, and dropping the handle does not cancel it. A
// replay that suspends has therefore set m_isSyncing by the time this returns, which keeps a
// second call from starting another.
void SyncService::startSync() {
    // Started and forgotten: syncPendingOperations catches everything itself.
    auto task = syncPendingOperations();
    Q_UNUSED(task);
}

QCoro::Task<bool> SyncService::executeOperation(QJsonObject operation) {
    const QString type = operation.value(QStringLiteral("type")).toString();
    // An unknown type counts as a failed attempt, so such a record is retried and finally set
    // aside like any other failure.
    if (!operationTypes().contains(type)) {
        Log::error(lcSync(), QStringLiteral("Tipo de operación desconocido: %1").arg(type));
        co_return false;
    }
    try {
        // The await must sit inside the try, because the executor's exception surfaces here. One
        // that escaped would end the replay with m_isSyncing still true, blocking later runs.
        const bool ok = co_await m_executor->execute(operation);
        co_return ok;
    } catch (const std::exception &e) {
        Log::error(
            lcSync(),
            QStringLiteral("Error al sincronizar %1: %2").arg(describirOperacion(operation), ServiceText::forLog(e)));
    } catch (...) {
        Log::error(lcSync(), QStringLiteral("Error al sincronizar %1").arg(describirOperacion(operation)));
    }
    co_return false;
}

QList<QJsonObject> SyncService::droppedOperations() const {
    const QDir dir(documentsFolder() + QStringLiteral("/sync-dropped/") +
                   OfflineUserScope::fileTag(OfflineUserScope::instance().owner()));
    QList<std::pair<QString, QJsonObject>> found;
    for (const QString &name : dir.entryList({QStringLiteral("*.json")}, QDir::Files)) {
        QFile file(dir.filePath(name));
        // A file that cannot be opened, or whose content is not a JSON object, is left out of the
        // result without an error.
        if (!file.open(QIODevice::ReadOnly))
            continue;
        const QJsonObject op = QJsonDocument::fromJson(file.readAll()).object();
        if (!op.isEmpty())
            found.append({op.value(QStringLiteral("dropped_at")).toString(), op});
    }
    // The times are compared as text, and a record without `dropped_at` sorts first.
    std::sort(found.begin(), found.end(), [](const auto &a, const auto &b) { return a.first < b.first; });
    QList<QJsonObject> ops;
    for (const auto &entry : found)
        ops.append(entry.second);
    return ops;
}

bool SyncService::keepDropped(const QJsonObject &operation, const QString &owner) const {
    const QString dir = documentsFolder() + QStringLiteral("/sync-dropped/") + OfflineUserScope::fileTag(owner);
    QDir().mkpath(dir);
    QJsonObject kept = operation;
    kept.insert(QStringLiteral("dropped_at"), localIsoNow());
    // Encoding keeps an id within one file name: "a/b" becomes "a%2Fb". Dropping the same id again
    // replaces its earlier file.
    const QString name = QString::fromLatin1(QUrl::toPercentEncoding(operation.value(QStringLiteral("id")).toString()));
    // QSaveFile puts the file in place only at commit, so an interrupted write leaves no partial
    // record to be read back.
    QSaveFile file(dir + QLatin1Char('/') + name + QStringLiteral(".json"));
    if (!file.open(QIODevice::WriteOnly) || file.write(QJsonDocument(kept).toJson()) < 0 || !file.commit()) {
        // Not kept anywhere else: it stays queued rather than being lost.
        Log::error(lcSync(),
                   QStringLiteral("No se pudo apartar la operación descartada %1").arg(describirOperacion(operation)));
        return false;
    }
    return true;
}

void SyncService::keepUnreadable(const QString &text, const QString &why) const {
    const QString dir = documentsFolder() + QStringLiteral("/sync-unreadable");
    QDir().mkpath(dir);
    // The time in the name keeps a later copy from replacing an earlier one, unless both fall in
    // the same millisecond.
    const QString path = QStringLiteral("%1/%2-%3.json").arg(dir, PreferenceKey).arg(appClock().nowMsecsSinceEpoch());
    QSaveFile file(path);
    if (file.open(QIODevice::WriteOnly) && file.write(text.toUtf8()) >= 0 && file.commit())
        Log::error(lcSync(),
                   QStringLiteral("La cola guardada no se pudo leer (%1); copia apartada en %2").arg(why, path));
    else
        Log::error(lcSync(), QStringLiteral("La cola guardada no se pudo leer (%1) ni apartar en %2").arg(why, path));
}

// Ids keep rising even if the clock is set back: after 1000, a clock reading 900 gives 1001, and
// one reading 2000 gives 2000.
QString SyncService::nextId() {
    // Milliseconds at queueing, moved on by one when that number is taken (two operations in one millisecond).
    m_lastId = std::max(m_lastId + 1, appClock().nowMsecsSinceEpoch());
    return QString::number(m_lastId);
}

SyncJournal &SyncService::journal() {
    const QString owner = OfflineUserScope::instance().owner();
    // Made on first use, after a reload and when the owner changes. The owner's tag is part of the
    // file name, so one user's outcomes are not folded into another's queue.
    if (!m_journal || owner != m_journalOwner) {
        m_journalOwner = owner;
        m_journal = std::make_unique<SyncJournal>(documentsFolder() + QStringLiteral("/sync-journal-") +
                                                  OfflineUserScope::fileTag(owner) + QStringLiteral(".log"));
    }
    return *m_journal;
}
