/*
 * Keeps one channel subscribed over the connection of its RealtimeClient: it sends the join with
 * the registered listeners, checks the answer, passes row changes to their callbacks and joins
 * again after a failure. m_wanted says whether the caller still wants the subscription, m_state
 * how far it has come, and m_joinRef ties answers to the latest join. Listeners reach the backend
 * only inside a join, so they are registered before subscribe(). While the connection is down no
 * join is sent; socketOpened() sends it later. User callbacks may remove or delete the channel, so
 * state is settled before they run.
 */
#include "platform/supabase/realtime_channel.h"

#include "platform/log.h"
#include "platform/supabase/realtime_client.h"
#include "platform/supabase/supabase_internal.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QPointer>
#include <QSet>
#include <QTimer>

namespace {

// Values the backend may send as text, typed by the column's PostgreSQL type (as the SDKs do).
QJsonValue typedValue(const QString &type, const QJsonValue &value) {
    // Numbers, booleans, null and nested JSON already have their type and pass unchanged.
    if (!value.isString())
        return value;
    const QString text = value.toString();
    if (type == QLatin1String("bool")) {
        if (text == QLatin1String("t") || text == QLatin1String("true"))
            return true;
        if (text == QLatin1String("f") || text == QLatin1String("false"))
            return false;
        return value;
    }
    // Text that does not parse stays as it came, so no value is lost: an int4 "42" becomes 42, but
    // "abc" stays "abc".
    bool ok = false;
    if (type == QLatin1String("int2") || type == QLatin1String("int4") || type == QLatin1String("int8") ||
        type == QLatin1String("oid")) {
        const qint64 number = text.toLongLong(&ok);
        return ok ? QJsonValue(number) : value;
    }
    if (type == QLatin1String("float4") || type == QLatin1String("float8") || type == QLatin1String("numeric")) {
        const double number = text.toDouble(&ok);
        return ok ? QJsonValue(number) : value;
    }
    if (type == QLatin1String("json") || type == QLatin1String("jsonb")) {
        const QJsonValue parsed = parseJsonBody(text.toUtf8());
        return parsed.isUndefined() ? value : parsed;
    }
    // Puts a T between date and time, the ISO 8601 form; other time types fall through unchanged.
    if (type == QLatin1String("timestamp"))
        return QString(text).replace(QLatin1Char(' '), QLatin1Char('T'));
    return value;
}

// Walks the described columns, not the record: a field without a description keeps its value, and
// a described column that the record lacks is not added.
QJsonObject typedRecord(const QJsonArray &columns, const QJsonObject &record) {
    if (columns.isEmpty())
        return record;
    QJsonObject typed = record;
    for (const QJsonValue &column : columns) {
        const QString name = column.toObject().value(QLatin1String("name")).toString();
        const QString type = column.toObject().value(QLatin1String("type")).toString();
        auto it = typed.find(name);
        if (it != typed.end())
            it.value() = typedValue(type, it.value());
    }
    return typed;
}

// A missing or null filter in the answer becomes an empty string, which compares equal to the
// empty filter of a listener registered without one.
QString nullIfEmpty(const QJsonValue &value) {
    return value.isString() ? value.toString() : QString();
}

} // namespace

// The client is the QObject parent and so deletes the channel with itself; both timers are
// children of the channel and fire once per start.
RealtimeChannel::RealtimeChannel(RealtimeClient *client, QString name, QString topic)
    : QObject(client)
    , m_client(client)
    , m_name(std::move(name))
    , m_topic(std::move(topic))
    , m_joinTimer(new QTimer(this))
    , m_rejoinTimer(new QTimer(this)) {
    m_joinTimer->setSingleShot(true);
    connect(m_joinTimer, &QTimer::timeout, this, &RealtimeChannel::joinTimedOut);
    m_rejoinTimer->setSingleShot(true);
    connect(m_rejoinTimer, &QTimer::timeout, this, [this] {
        // The subscription may have ended since the timer was started.
        if (!m_wanted || m_state == State::Removed)
            return;
        if (m_client->connectionState() == RealtimeClient::ConnectionState::Open)
            sendJoin();
        else
            m_client->ensureConnected(); // the join follows when the connection opens
    });
}

// The filter is encoded here, once; the same text is sent in the join and compared with the
// backend's answer.
RealtimeChannel &RealtimeChannel::onPostgresChanges(PostgresChangeEvent event, const QString &table,
                                                    std::optional<ChangeFilter> filter, ChangeCallback callback,
                                                    const QString &schema) {
    if (m_state != State::Removed)
        m_bindings.append({event, schema, table, filter ? filter->encode() : QString(), std::move(callback)});
    return *this;
}

RealtimeChannel &RealtimeChannel::subscribe(StatusCallback statusCallback) {
    // A second call while subscribed is ignored and the first callback stays. After a close
    // m_wanted is false, so the channel can be subscribed again.
    if (m_state == State::Removed || m_wanted)
        return *this;
    m_statusCallback = std::move(statusCallback);
    m_wanted = true;
    // Joining also covers the wait for the connection, so a connection that fails meanwhile is
    // reported by socketClosed().
    m_state = State::Joining;
    if (m_client->connectionState() == RealtimeClient::ConnectionState::Open)
        sendJoin();
    else
        m_client->ensureConnected();
    return *this;
}

void RealtimeChannel::sendJoin() {
    // A join can also come from socketOpened(); without this a pending retry would send a second
    // one.
    m_rejoinTimer->stop();
    QJsonArray changes;
    for (const Binding &binding : std::as_const(m_bindings)) {
        QJsonObject entry{
            {"event", postgresChangeEventName(binding.event)}, {"schema", binding.schema}, {"table", binding.table}};
        if (!binding.filter.isEmpty())
            entry.insert(QStringLiteral("filter"), binding.filter);
        changes.append(entry);
    }
    const QJsonObject config{{"broadcast", QJsonObject{{"ack", false}, {"self", false}}},
                             {"presence", QJsonObject{{"key", ""}, {"enabled", false}}},
                             {"private", false},
                             {"postgres_changes", changes}};
    // Each join gets a new ref, so answers to an earlier join no longer match. It is stored before
    // the push because handleMessage() compares against it.
    m_joinRef = m_client->makeRef();
    m_state = State::Joining;
    m_client->push(m_topic, QStringLiteral("phx_join"),
                   QJsonObject{{"config", config}, {"access_token", m_client->accessToken()}}, m_joinRef, m_joinRef);
    m_joinTimer->start(m_client->joinTimeoutMs());
}

void RealtimeChannel::handleMessage(const QString &event, const QJsonObject &payload, const QString &ref) {
    if (m_state == State::Removed)
        return;
    if (event == QLatin1String("phx_reply")) {
        // Replies to leave and token messages carry other refs and are ignored here, as is a reply
        // that arrives after the join has timed out.
        if (m_state == State::Joining && !ref.isEmpty() && ref == m_joinRef)
            joinAnswered(payload);
    } else if (event == QLatin1String("postgres_changes")) {
        // Listener ids come from the join answer, so changes can be matched only once joined.
        if (m_state == State::Joined)
            dispatchChange(payload);
    } else if (!ref.isEmpty() && ref != m_joinRef &&
               (event == QLatin1String("phx_error") || event == QLatin1String("phx_close"))) {
        // About an earlier join of this channel (they carry its join ref).
    } else if (event == QLatin1String("phx_error")) {
        failed(RealtimeSubscribeStatus::ChannelError, QStringLiteral("channel error"));
    } else if (event == QLatin1String("phx_close")) {
        // A close ends the subscription without a retry. The state is settled before the report,
        // so the callback may call subscribe() again.
        m_joinTimer->stop();
        m_rejoinTimer->stop();
        m_wanted = false;
        m_state = State::Closed;
        report(RealtimeSubscribeStatus::Closed);
    } else if (event == QLatin1String("system")) {
        const QString message = payload.value(QLatin1String("message")).toString();
        if (payload.value(QLatin1String("status")).toString() == QLatin1String("error"))
            Log::warning(lcSupabase(), QStringLiteral("Canal %1: %2").arg(m_name, message));
    }
}

void RealtimeChannel::joinAnswered(const QJsonObject &payload) {
    m_joinTimer->stop();
    const QJsonObject response = payload.value(QLatin1String("response")).toObject();
    if (payload.value(QLatin1String("status")).toString() != QLatin1String("ok")) {
        const QString reason = response.value(QLatin1String("reason")).toString();
        failed(RealtimeSubscribeStatus::ChannelError, reason.isEmpty() ? QStringLiteral("join refused") : reason);
        return;
    }
    // The backend answers one id per listener, in the order they were sent; anything else means it
    // understood other listeners than ours.
    const QJsonArray answered = response.value(QLatin1String("postgres_changes")).toArray();
    // With two listeners sent and one answered the sizes differ, and the loop is skipped. A
    // channel without listeners matches an empty answer.
    bool matches = answered.size() == m_bindings.size();
    for (qsizetype i = 0; matches && i < m_bindings.size(); ++i) {
        const QJsonObject entry = answered.at(i).toObject();
        const Binding &binding = m_bindings.at(i);
        matches = entry.value(QLatin1String("event")).toString() == postgresChangeEventName(binding.event) &&
                  entry.value(QLatin1String("schema")).toString() == binding.schema &&
                  entry.value(QLatin1String("table")).toString() == binding.table &&
                  nullIfEmpty(entry.value(QLatin1String("filter"))) == binding.filter;
    }
    // A mismatch leaves the topic and clears m_wanted, so it is not retried, unlike a refused
    // join, which goes through failed().
    if (!matches) {
        m_client->push(m_topic, QStringLiteral("phx_leave"), QJsonObject(), m_client->makeRef(), m_joinRef);
        m_wanted = false;
        m_state = State::Closed;
        report(RealtimeSubscribeStatus::ChannelError,
               QStringLiteral("mismatch between server and client bindings for postgres changes"));
        return;
    }
    // dispatchChange() finds listeners by these ids. A missing id becomes -1 here and -2 there, so
    // two missing ids never match each other.
    for (qsizetype i = 0; i < m_bindings.size(); ++i)
        m_bindings[i].id = answered.at(i).toObject().value(QLatin1String("id")).toInteger(-1);
    m_state = State::Joined;
    // The next failure starts again from the first retry delay.
    m_rejoinTries = 0;
    report(RealtimeSubscribeStatus::Subscribed);
}

void RealtimeChannel::joinTimedOut() {
    if (m_state != State::Joining)
        return;
    // Tells the backend to drop a join that it may still be working on, before the retry sends a
    // new one.
    m_client->push(m_topic, QStringLiteral("phx_leave"), QJsonObject(), m_client->makeRef(), m_joinRef);
    failed(RealtimeSubscribeStatus::TimedOut, QStringLiteral("timeout"));
}

void RealtimeChannel::failed(RealtimeSubscribeStatus status, const QString &error) {
    m_joinTimer->stop();
    if (m_state == State::Removed)
        return;
    m_state = State::Errored;
    // The callback may delete the channel, so self is tested before any member is read. The state
    // test then skips the retry if the callback removed the channel.
    QPointer self(this);
    report(status, error);
    if (self && m_state == State::Errored)
        scheduleRejoin();
}

void RealtimeChannel::scheduleRejoin() {
    if (!m_wanted)
        return;
    // Counts before asking for the delay: the first failure passes 1, the second 2, until a
    // successful join sets the count back to 0.
    m_rejoinTimer->start(m_client->retryDelayMs(++m_rejoinTries));
}

// Joins channels that waited for the connection as well as those that lost it; a channel closed by
// the backend has m_wanted false and stays closed.
void RealtimeChannel::socketOpened() {
    if (!m_wanted || m_state == State::Removed || m_state == State::Joined)
        return;
    sendJoin();
}

void RealtimeChannel::socketClosed(const QString &reason) {
    m_joinTimer->stop();
    m_rejoinTimer->stop(); // the join follows the reopened connection
    // A channel already in Errored has reported its failure and is not reported again; it still
    // joins when the connection reopens.
    if (!m_wanted || (m_state != State::Joined && m_state != State::Joining))
        return;
    m_state = State::Errored;
    report(RealtimeSubscribeStatus::ChannelError, reason);
}

void RealtimeChannel::sendAccessToken(const QString &token) {
    if (m_state == State::Joined)
        m_client->push(m_topic, QStringLiteral("access_token"), QJsonObject{{"access_token", token}},
                       m_client->makeRef(), m_joinRef);
}

// Removed is final: the other entry points check for it and do nothing. The leave goes out first,
// while the state still tells whether there is a join to leave. Clearing the listeners and the
// status callback also releases what they captured.
void RealtimeChannel::remove() {
    if (m_state == State::Removed)
        return;
    if (m_state == State::Joined || m_state == State::Joining)
        m_client->push(m_topic, QStringLiteral("phx_leave"), QJsonObject(), m_client->makeRef(), m_joinRef);
    m_joinTimer->stop();
    m_rejoinTimer->stop();
    m_state = State::Removed;
    m_wanted = false;
    m_bindings.clear();
    m_statusCallback = nullptr;
}

// One text per listener, "event schema.table filter", ending in a space when there is no filter.
QStringList RealtimeChannel::listeners() const {
    QStringList out;
    for (const Binding &b : m_bindings)
        out << postgresChangeEventName(b.event) + QLatin1Char(' ') + b.schema + QLatin1Char('.') + b.table +
                   QLatin1Char(' ') + b.filter;
    return out;
}

// Failures and closes take the same paths as real ones, including the retry. Subscribed only calls
// the callback and leaves m_state as it is.
void RealtimeChannel::forceStatusForTesting(RealtimeSubscribeStatus status, const QString &error) {
    switch (status) {
    case RealtimeSubscribeStatus::TimedOut:
        if (m_state == State::Joined || m_state == State::Joining)
            m_client->push(m_topic, QStringLiteral("phx_leave"), QJsonObject(), m_client->makeRef(), m_joinRef);
        failed(RealtimeSubscribeStatus::TimedOut, error);
        break;
    case RealtimeSubscribeStatus::ChannelError:
        failed(RealtimeSubscribeStatus::ChannelError, error);
        break;
    case RealtimeSubscribeStatus::Closed:
        // An empty ref is not taken for a message about an earlier join, so the close is handled.
        handleMessage(QStringLiteral("phx_close"), QJsonObject(), QString());
        break;
    case RealtimeSubscribeStatus::Subscribed:
        if (m_state != State::Removed)
            report(RealtimeSubscribeStatus::Subscribed);
        break;
    }
}

void RealtimeChannel::dispatchChange(const QJsonObject &payload) {
    // One change can name several listeners; each of them with a matching id is called once, in
    // the order of registration.
    QSet<qint64> ids;
    for (const QJsonValue &id : payload.value(QLatin1String("ids")).toArray())
        ids.insert(id.toInteger(-2));
    const QJsonObject data = payload.value(QLatin1String("data")).toObject();
    const QJsonArray columns = data.value(QLatin1String("columns")).toArray();
    PostgresChangePayload change;
    change.eventType = data.value(QLatin1String("type")).toString();
    change.schema = data.value(QLatin1String("schema")).toString();
    change.table = data.value(QLatin1String("table")).toString();
    change.commitTimestamp = data.value(QLatin1String("commit_timestamp")).toString();
    change.newRecord = typedRecord(columns, data.value(QLatin1String("record")).toObject());
    change.oldRecord = typedRecord(columns, data.value(QLatin1String("old_record")).toObject());
    change.errors = data.value(QLatin1String("errors"));

    QPointer self(this);
    const QList<Binding> bindings = m_bindings; // a callback may remove the channel
    for (const Binding &binding : bindings) {
        if (!ids.contains(binding.id))
            continue;
        // The event type has to fit as well as the id, except for listeners on All.
        if (binding.event != PostgresChangeEvent::All && postgresChangeEventName(binding.event) != change.eventType)
            continue;
        if (binding.callback)
            binding.callback(change);
        // self comes first, because m_state cannot be read once a callback has deleted the
        // channel.
        if (!self || m_state == State::Removed)
            return;
    }
}

void RealtimeChannel::report(RealtimeSubscribeStatus status, const QString &error) {
    if (m_state == State::Removed || !m_statusCallback)
        return;
    // Calls a copy, because remove() or a new subscribe() inside the callback replaces
    // m_statusCallback while it is still running.
    const StatusCallback callback = m_statusCallback;
    callback(status, error);
}
