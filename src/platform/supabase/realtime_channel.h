#pragma once

#include "platform/supabase/realtime_types.h"

#include <QJsonObject>
#include <QList>
#include <QObject>
#include <QString>
#include <QStringList>

#include <functional>
#include <optional>

class QTimer;
class RealtimeClient;

// One realtime channel: row-change listeners on tables, then subscribe(). Made by supabase().channel(name,
// owner), removed by supabase().removeChannel(channel) or when its owner goes away; from then on none of its
// callbacks runs (not even CLOSED). Hold it in a QPointer.
//
//   auto *ch = supabase().channel("ordenes_changes_" + tenantId, this);
//   ch->onPostgresChanges(PostgresChangeEvent::Insert, "ordenes", ChangeFilter::eq("tenant_id", tenantId),
//                         [this](const PostgresChangePayload &p) { ... p.newRecord ... })
//       .subscribe([this](RealtimeSubscribeStatus s, const QString &error) { ... });
//
// After a lost connection, a refused join or a join timeout, the channel reports CHANNEL_ERROR or TIMED_OUT and
// joins again by itself (at once when the connection is back; otherwise after 1, 2, 5, then every 10 s),
// reporting SUBSCRIBED when that succeeds.
class RealtimeChannel : public QObject {
    Q_OBJECT
public:
    enum class State {
        Closed,  // not subscribed, or closed by the backend
        Joining, // join sent, waiting for the answer (or for the connection)
        Joined,  // the backend delivers changes
        Errored, // failed; a rejoin is scheduled
        Removed, // removed by the program; silent forever
    };
    Q_ENUM(State)

    using ChangeCallback = std::function<void(const PostgresChangePayload &)>;
    using StatusCallback = std::function<void(RealtimeSubscribeStatus, const QString &error)>;

    // The name given to channel(). The topic on the wire is "realtime:" + name, plus a suffix when this client
    // used the name before (the backend keeps one channel per topic).
    const QString &name() const { return m_name; }
    const QString &topic() const { return m_topic; }
    State state() const { return m_state; }
    // Changes reach the bindings. A channel that failed rejoins by itself, so a page's own later attempt checks
    // this first: replacing a channel that already recovered would drop what happens while the new one joins.
    bool delivering() const { return m_state == State::Joined; }
    // The id of the signed-in account the channel was opened for (empty: none).
    const QString &account() const { return m_account; }

    // Adds a listener (before subscribe()). `filter` none: every row of the table the user may read.
    RealtimeChannel &onPostgresChanges(PostgresChangeEvent event, const QString &table,
                                       std::optional<ChangeFilter> filter, ChangeCallback callback,
                                       const QString &schema = QStringLiteral("public"));
    // Joins; `statusCallback` receives every status change (may be empty).
    RealtimeChannel &subscribe(StatusCallback statusCallback = {});

    // What the channel listens to, one "<event> <schema>.<table> <filter>" per binding ("*" for every event, the
    // filter empty when none), in the order added: for tests and diagnostics.
    QStringList listeners() const;

    // Test hook: acts as if the backend had produced `status` on this channel — TIMED_OUT as a join time-out,
    // CHANNEL_ERROR as a channel failure (both report the status and schedule the usual rejoin), CLOSED as the
    // backend closing the channel. Lets tests of pages drive their re-subscription without a real failure.
    void forceStatusForTesting(RealtimeSubscribeStatus status, const QString &error = QStringLiteral("forced"));

private:
    friend class RealtimeClient;
    struct Binding {
        PostgresChangeEvent event;
        QString schema;
        QString table;
        QString filter;
        ChangeCallback callback;
        qint64 id = -1; // given by the backend's join answer
    };

    RealtimeChannel(RealtimeClient *client, QString name, QString topic);

    // Called by the client.
    void socketOpened();
    void socketClosed(const QString &reason);
    void handleMessage(const QString &event, const QJsonObject &payload, const QString &ref);
    void sendAccessToken(const QString &token);
    void remove();

    void sendJoin();
    void joinAnswered(const QJsonObject &payload);
    void joinTimedOut();
    void failed(RealtimeSubscribeStatus status, const QString &error);
    void scheduleRejoin();
    void dispatchChange(const QJsonObject &payload);
    void report(RealtimeSubscribeStatus status, const QString &error = {});

    RealtimeClient *m_client;
    QString m_name;
    QString m_topic;
    QString m_account;
    State m_state = State::Closed;
    bool m_wanted = false; // subscribe() was called and the channel was not closed since
    QList<Binding> m_bindings;
    StatusCallback m_statusCallback;
    QString m_joinRef;
    int m_rejoinTries = 0;
    QTimer *m_joinTimer;
    QTimer *m_rejoinTimer;
};
