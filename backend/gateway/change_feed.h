#pragma once

#include "db.h"
#include "realtime_protocol.h"
#include "schema_cache.h"

#include <QHash>
#include <QJsonArray>
#include <QJsonObject>
#include <QList>
#include <QMap>
#include <QMutex>
#include <QPair>
#include <QSet>
#include <QString>

#include <atomic>
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

// Who listens to what, as the change feed sees it. Subscribers are grouped by identity (role and claims): the
// row rules are evaluated once per identity, table and batch.
struct FeedBinding {
    qint64 id = 0;
    QString event; // * INSERT UPDATE DELETE
    QString table;
    bool hasFilter = false;
    Realtime::ChangeFilter filter;
};
struct FeedTarget {
    quint64 client = 0;
    QString topic;
    QList<FeedBinding> bindings;
    qint64 after = 0; // the last change committed before the channel joined: it gets none up to that one
};
struct FeedGroup {
    RequestIdentity identity;
    QList<FeedTarget> targets;
};
using FeedSubscriptions = QList<FeedGroup>;

struct FeedDelivery {
    quint64 client = 0;
    QString topic;
    QList<qint64> ids; // the bindings of that channel the change matched
};
struct FeedChange {
    QByteArray data; // the postgres_changes payload's "data" as sent (compact JSON), encoded once for all
    QList<FeedDelivery> deliveries;
    qint64 id = 0; // its place in the change log (commit order)
};
struct FeedBatch {
    qint64 lastId = 0;         // every change up to it was read, also those nobody receives
    QList<FeedChange> changes; // those with a delivery, in commit order
    // Channels whose rules could not be evaluated for this batch: they get a channel error, never a gap.
    QList<QPair<quint64, QString>> failed;
};

// Reads the change log in commit order on a thread of its own, over one database connection that also
// LISTENs for new changes and schema reloads. Evaluates the subscribers' filters and row rules a batch of
// changes at a time and hands each batch over in order: each distinct filter once per batch, the rules of all
// identities of one role in one statement (each identity's rules still run under its own role and claims). The log is
// trimmed only up to what the hub reports as served. After a lost connection it reconnects and goes on from
// the last id it handed over, so changes committed meanwhile still arrive.
class ChangeFeed {
public:
    struct Callbacks {
        std::function<void(FeedBatch)> batch; // on the feed's thread: hand it over and return
        std::function<void(bool)> listening;  // the connection came up (true) or was lost (false)
        std::function<void()> schemaChanged;  // a NOTIFY pgrst arrived
    };
    ChangeFeed(DbParams params, std::function<std::shared_ptr<const SchemaCache>()> schema, Callbacks callbacks);
    ~ChangeFeed();
    ChangeFeed(const ChangeFeed &) = delete;
    ChangeFeed &operator=(const ChangeFeed &) = delete;

    // Starts the thread and waits up to `waitMs` for the first connection; false with `error` when it failed.
    bool start(int waitMs, QString *error);
    bool listening() const { return m_listening.load(); }
    void setSubscriptions(std::shared_ptr<const FeedSubscriptions> subscriptions);
    // Every change up to `lastId` was pushed to its subscribers.
    void served(qint64 lastId);

    // At most this many batches handed over and not yet served; the feed waits beyond that.
    static constexpr int kMaxBatchesInFlight = 4;
    static constexpr int kBatchRows = 500;
    // Distinct filters read in one statement of the batch's round trip.
    static constexpr qsizetype kFiltersPerStatement = 500;

private:
    struct Connection;
    struct RawChange;
    struct TableInfo {
        bool rowSecurity = false;
        bool fullIdentity = false; // REPLICA IDENTITY FULL: old rows travel whole (when no row security)
    };

    void run();
    bool connectAndListen(QString *error);
    bool readNotifications();
    bool drain();
    // What a batch asks, worked out from the subscriptions before it is read.
    struct Plan {
        std::shared_ptr<const FeedSubscriptions> subscriptions;
        QSet<QString> listened; // tables some binding listens to
        QList<QByteArray> filterSql;
        QList<QList<QList<int>>> filterOf;     // per group, target and binding: its filter, -1 without one
        std::vector<std::vector<char>> passes; // per filter and place in the batch, once read
    };
    // subscriptionsHeld: the caller holds m_subsMutex.
    bool makePlan(Plan *plan, bool subscriptionsHeld = false);
    // The batch's deliveries: a change nobody may receive is left out of it (never encoded).
    bool evaluate(FeedBatch *batch, const QList<RawChange> &raw, const Plan &plan);
    // A change's "data" as sent (compact JSON); `columnsOf` keeps each table's column list for the batch.
    QByteArray encode(const RawChange &change, const SchemaCache *schema, QHash<QString, QJsonArray> &columnsOf);
    struct RuleAsk;
    struct RuleSession;
    using AsksByRole = QMap<QString, QList<RuleAsk>>;
    // The rows of `table` each identity may read, out of the ones it wants (`wanted`: one entry per identity,
    // rows by their place in the batch), all under one role. -1 for a failed identity.
    bool readableRows(RuleSession &session, const QString &role, QList<RuleAsk> &asks, const QList<RawChange> &raw);
    // The batch function that evaluates `table`'s SELECT rules (`rules`) for `role` under claims given per call.
    QByteArray ruleFunction(RuleSession &session, const QString &table, const QString &role, const QString &rules);
    // Makes the session's table of typed rows of `table` when it has none yet.
    bool makeTyped(RuleSession &session, const QString &table);
    // The statement that fills it from the batch table.
    static QByteArray typedRows(Connection &conn, const QString &table);
    // The statements that evaluate the rules of `role` for the asks `which` (one per table: `statements`), the
    // role taken in a savepoint.
    static QByteArray ruleQueries(RuleSession &session, const QString &role, const QList<RuleAsk> &asks,
                                  const QList<int> &which, const QList<RawChange> &raw, int *statements);
    // Adds the rows a rule statement answered, (ask, change id) pairs, to their asks.
    static void takeReadable(const QList<QPair<int, qint64>> &answered, QList<RuleAsk> &asks,
                             const QHash<qint64, int> &placeOf);
    // Every ask of `asks`, inside the batch's transaction (which filled the typed rows): a round trip per role.
    bool evaluateRules(RuleSession &session, AsksByRole &asks, const QList<RawChange> &raw,
                       const QHash<QString, QString> &rules);
    bool trim();
    void waitForWork(int timeoutMs);
    void wake();
    QString visibility(const QString &table, const QString &role);
    // A connection's own table of typed rows of `table` for the current batch.
    static QString typedName(const QString &table);
    std::unique_ptr<Connection> openConnection(const char *applicationName, QString *error) const;
    void setListening(bool on);

    DbParams m_params;
    std::function<std::shared_ptr<const SchemaCache>()> m_schema;
    Callbacks m_callbacks;

    std::thread m_thread;
    std::atomic<bool> m_stop{false};
    std::atomic<bool> m_listening{false};
    int m_wakeFds[2] = {-1, -1};

    std::mutex m_startMutex;
    std::condition_variable m_started;
    bool m_firstAttemptDone = false;
    QString m_firstError;

    QMutex m_subsMutex;
    std::shared_ptr<const FeedSubscriptions> m_subscriptions;

    std::atomic<qint64> m_served{0};
    std::atomic<int> m_inFlight{0};

    // Feed thread only.
    std::unique_ptr<Connection> m_conn;
    qint64 m_cursor = -1; // last id handed over; -1 before the first connection
    qint64 m_trimmed = 0;
    bool m_pending = false;
    QHash<QString, TableInfo> m_tables;
    QHash<QString, QString> m_visibility;
    std::unique_ptr<RuleSession> m_rules; // over m_conn
};
