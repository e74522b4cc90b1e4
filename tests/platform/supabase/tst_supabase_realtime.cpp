// Realtime channels against a loopback stand-in for the service: the join, change delivery to the right
// listeners, statuses, heartbeat, reconnection, token updates and removal.
#include "platform/supabase/fake_realtime_server.h"
#include "platform/supabase/supabase_client.h"
#include "support/test_app.h"
#include "support/wait_bounds.h"

#include <QUrlQuery>

namespace {

// Keeps what a channel reports, in order of arrival. Both lists grow together in the callback, so
// errors at index i belongs to statuses at index i; joinOutcomes relies on this when it compares
// the first of each.
struct StatusLog {
    QList<RealtimeSubscribeStatus> statuses;
    QStringList errors;
    // The returned callback holds a pointer to this log, so the log must outlive the channel's
    // reports and must not move. As a member of the test class that init assigns to in place,
    // m_status keeps its address.
    RealtimeChannel::StatusCallback callback() {
        return [this](RealtimeSubscribeStatus s, const QString &e) {
            statuses << s;
            errors << e;
        };
    }
    int count(RealtimeSubscribeStatus s) const { return int(statuses.count(s)); }
};

// A blank, a comma and parentheses make this value awkward on purpose: the join test expects it
// unescaped and unquoted in the listener's filter, as tenant_id=eq.t 1,(x).
const QString kTenant = QStringLiteral("t 1,(x)");

} // namespace

class TestSupabaseRealtime : public QObject {
    Q_OBJECT

private:
    std::unique_ptr<FakeRealtimeServer> m_server;
    std::unique_ptr<SupabaseClient> m_client;
    QList<PostgresChangePayload> m_inserts;
    QList<PostgresChangePayload> m_updates;
    StatusLog m_status;

    // The order of the two registrations matters: the tests address the Insert listener as
    // bindingId(0) and the Update listener as bindingId(1). The call returns before the join is
    // answered, so callers wait for Subscribed before they send changes.
    RealtimeChannel *subscribeOrders(const QString &name = QStringLiteral("ordenes_changes")) {
        RealtimeChannel *channel = m_client->channel(name);
        channel
            ->onPostgresChanges(PostgresChangeEvent::Insert, "ordenes", ChangeFilter::eq("tenant_id", kTenant),
                                [this](const PostgresChangePayload &p) { m_inserts << p; })
            .onPostgresChanges(PostgresChangeEvent::Update, "ordenes", std::nullopt,
                               [this](const PostgresChangePayload &p) { m_updates << p; })
            .subscribe(m_status.callback());
        return channel;
    }

    // A second channel whose changes prove, when they arrive, that every frame the server sent before them on the
    // same connection has been handled.
    QList<PostgresChangePayload> m_markers;
    // Must be opened before passMarker is used. It does not wait for its own join; the tests that
    // use it subscribe their own channel afterwards and wait for that one's status. While it is
    // open it also keeps the connection up when the other channel goes.
    RealtimeChannel *openMarker() {
        RealtimeChannel *marker = m_client->channel(QStringLiteral("marcador"));
        marker
            ->onPostgresChanges(PostgresChangeEvent::Insert, "ordenes", std::nullopt,
                                [this](const PostgresChangePayload &p) { m_markers << p; })
            .subscribe();
        return marker;
    }
    // Gives false when the marker change does not arrive in time, so callers wrap it in QVERIFY.
    bool passMarker() {
        // Counting from the present size lets the marker be passed more than once in a test: with
        // 2 markers already seen, it waits for a third.
        const qsizetype before = m_markers.size();
        m_server->sendChange(QStringLiteral("realtime:marcador"), {FakeRealtimeServer::bindingId(0)}, "INSERT",
                             {{"id", 0}});
        return QTest::qWaitFor([&] { return m_markers.size() > before; }, kEsperaLarga);
    }

    // Heartbeats every 150 ms and every retry after 50 ms: once two more heartbeats have left the client after
    // an event, a rejoin it had scheduled would have left before them.
    void useQuickTimers(int joinTimeoutMs = kEsperaLarga) {
        // Starting from the present client's options keeps the settings made in init that are not
        // overwritten here, such as persistSession.
        SupabaseClientOptions options = m_client->options();
        options.realtimeHeartbeatMs = 150;
        options.realtimeReconnectMs = {50};
        options.realtimeJoinTimeoutMs = joinTimeoutMs;
        // This replaces the client, so it has to run before a channel is taken: a channel from the
        // former client would not belong to the new one.
        m_client = std::make_unique<SupabaseClient>(m_server->url(), QStringLiteral("anon-key"), options);
    }
    bool twoMoreHeartbeats() {
        // Two beats are needed because the next one may be due at once, long before a 50 ms retry
        // could run. The second follows about 150 ms after the first, which leaves room for the
        // retry. With 3 beats recorded, the wait ends at 5.
        const qsizetype before = m_server->framesWithEvent("heartbeat").size();
        return QTest::qWaitFor([&] { return m_server->framesWithEvent("heartbeat").size() >= before + 2; },
                               kEsperaLarga);
    }

private Q_SLOTS:
    void init() {
        m_server = std::make_unique<FakeRealtimeServer>();
        SupabaseClientOptions options;
        options.persistSession = false;
        options.realtimeJoinTimeoutMs = kEsperaLarga; // a busy machine must not time joins out
        // Ten seconds keeps heartbeats out of the way of the tests that do not look at them; those
        // that do build a client with a shorter interval.
        options.realtimeHeartbeatMs = 10000;
        // The delays are short so that tests which lose the connection recover within the normal
        // waiting time.
        options.realtimeReconnectMs = {50, 100, 200};
        m_client = std::make_unique<SupabaseClient>(m_server->url(), QStringLiteral("anon-key"), options);
        m_inserts.clear();
        m_updates.clear();
        m_markers.clear();
        // The members outlive a test function, so statuses left from the previous one would spoil
        // the exact counts that the tests compare.
        m_status = StatusLog();
    }

    // The client goes first. If the server closed before it, the client would see a dropped
    // connection, which it answers with a status and a reconnect.
    void cleanup() {
        m_client.reset();
        m_server.reset();
    }

    void joinCarriesListenersAndToken() {
        RealtimeChannel *channel = subscribeOrders();
        // Comparing the whole list, not a count, also shows that no other status came before
        // Subscribed.
        QTRY_COMPARE(m_status.statuses, QList<RealtimeSubscribeStatus>{RealtimeSubscribeStatus::Subscribed});
        QCOMPARE(channel->state(), RealtimeChannel::State::Joined);

        // Reading with value(0) yields an empty URL if no connection was recorded, so the test
        // fails at a comparison and does not abort on a bad index.
        const QUrlQuery query(m_server->connectionUrls.value(0));
        QCOMPARE(m_server->connectionUrls.value(0).path(), QStringLiteral("/realtime/v1/websocket"));
        QCOMPARE(query.queryItemValue("apikey"), QStringLiteral("anon-key"));
        QCOMPARE(query.queryItemValue("vsn"), QStringLiteral("1.0.0"));

        const QJsonObject join = m_server->framesWithEvent("phx_join").value(0);
        QCOMPARE(join.value("topic").toString(), QStringLiteral("realtime:ordenes_changes"));
        // A join is identified by its own ref. closeOfAnEarlierJoinIsIgnored uses that ref to tell
        // a close of the old join from a close of the present one.
        QCOMPARE(join.value("ref"), join.value("join_ref"));
        const QJsonObject payload = join.value("payload").toObject();
        // With nobody signed in, the public key stands in as the access token;
        // tokenFollowsTheSession covers the change to a user's token.
        QCOMPARE(payload.value("access_token").toString(), QStringLiteral("anon-key"));
        const QJsonArray changes = payload.value("config").toObject().value("postgres_changes").toArray();
        QCOMPARE(changes.size(), 2);
        // The objects are compared whole, so a surplus key would fail too. Listeners must appear
        // in the order they were registered, because the ids in later changes are matched to them.
        QCOMPARE(changes.at(0).toObject(), QJsonObject({{"event", "INSERT"},
                                                        {"schema", "public"},
                                                        {"table", "ordenes"},
                                                        {"filter", "tenant_id=eq." + kTenant}}));
        // A listener without a filter leaves the key out altogether; a null or empty "filter"
        // would fail this comparison.
        QCOMPARE(changes.at(1).toObject(),
                 QJsonObject({{"event", "UPDATE"}, {"schema", "public"}, {"table", "ordenes"}}));
    }

    void changesReachTheMatchingListeners() {
        subscribeOrders();
        QTRY_COMPARE(m_status.count(RealtimeSubscribeStatus::Subscribed), 1);
        const QString topic = QStringLiteral("realtime:ordenes_changes");
        // The column types decide how the text values of a record are converted. Sent with these
        // types, "42" as int8 becomes the number 42, "t" as bool becomes true, and the jsonb text
        // becomes an object.
        const QJsonArray columns{
            QJsonObject{{"name", "id"}, {"type", "int8"}},         QJsonObject{{"name", "pagado"}, {"type", "bool"}},
            QJsonObject{{"name", "extra"}, {"type", "jsonb"}},     QJsonObject{{"name", "precio"}, {"type", "numeric"}},
            QJsonObject{{"name", "fecha"}, {"type", "timestamp"}}, QJsonObject{{"name", "estado"}, {"type", "text"}}};
        m_server->sendChange(topic, {FakeRealtimeServer::bindingId(0)}, "INSERT",
                             {{"id", "42"},
                              {"pagado", "t"},
                              {"extra", "{\"a\":1}"},
                              {"precio", "12.5"},
                              {"fecha", "2026-03-02 10:00:00"},
                              {"estado", "123"}},
                             {}, columns);
        QTRY_COMPARE(m_inserts.size(), 1);
        const PostgresChangePayload insert = m_inserts.first();
        QCOMPARE(insert.eventType, QStringLiteral("INSERT"));
        QCOMPARE(insert.table, QStringLiteral("ordenes"));
        QCOMPARE(insert.commitTimestamp, QStringLiteral("2026-03-02T09:00:00.123Z"));
        // QJsonValue compares type as well as content, so the string "42" would not pass here.
        QCOMPARE(insert.newRecord.value("id"), QJsonValue(42));
        QCOMPARE(insert.newRecord.value("pagado"), QJsonValue(true));
        QCOMPARE(insert.newRecord.value("extra"), QJsonValue(QJsonObject{{"a", 1}}));
        QCOMPARE(insert.newRecord.value("precio"), QJsonValue(12.5));
        // A timestamp stays a string, but the blank between date and time becomes a T.
        QCOMPARE(insert.newRecord.value("fecha"), QJsonValue("2026-03-02T10:00:00"));
        QCOMPARE(insert.newRecord.value("estado"), QJsonValue("123")); // text stays text
        QVERIFY(insert.oldRecord.isEmpty());

        // No column types are sent this time and the values already have their JSON types; the
        // number 42 arrives unchanged in the old record.
        m_server->sendChange(topic, {FakeRealtimeServer::bindingId(1)}, "UPDATE", {{"id", 42}, {"estado", "ENTREGADO"}},
                             {{"id", 42}});
        QTRY_COMPARE(m_updates.size(), 1);
        QCOMPARE(m_updates.first().oldRecord, QJsonObject({{"id", 42}}));
        QCOMPARE(m_updates.first().newRecord.value("estado").toString(), QStringLiteral("ENTREGADO"));

        // A change for another listener's id, or of another kind than the listener asked for, goes nowhere.
        m_server->sendChange(topic, {999}, "INSERT", {{"id", 1}});
        // Binding 1 belongs to the Update listener, so the id matches but the kind of event does
        // not.
        m_server->sendChange(topic, {FakeRealtimeServer::bindingId(1)}, "INSERT", {{"id", 2}});
        // This valid change goes last on the same connection. Once it has arrived, the two before
        // it have been handled, so a size of 2 with id 3 at the end shows that neither of them
        // reached the Insert listener.
        m_server->sendChange(topic, {FakeRealtimeServer::bindingId(0)}, "INSERT", {{"id", 3}});
        QTRY_COMPARE(m_inserts.size(), 2);
        QCOMPARE(m_inserts.last().newRecord.value("id"), QJsonValue(3));
        QCOMPARE(m_updates.size(), 1);
    }

    // The rows separate failures that are tried again from the one that is final. A refused or
    // unanswered join may succeed later, whereas a server that confirms other listeners than those
    // asked for closes the channel, although its status is ChannelError as well.
    void joinOutcomes_data() {
        QTest::addColumn<int>("mode");
        QTest::addColumn<RealtimeSubscribeStatus>("first");
        QTest::addColumn<QString>("error");
        QTest::addColumn<bool>("rejoins");
        QTest::newRow("refused") << int(FakeRealtimeServer::JoinMode::Refuse) << RealtimeSubscribeStatus::ChannelError
                                 << "InvalidJWTToken: Token has expired 12 seconds ago" << true;
        QTest::newRow("no answer") << int(FakeRealtimeServer::JoinMode::Silent) << RealtimeSubscribeStatus::TimedOut
                                   << "timeout" << true;
        QTest::newRow("other listeners") << int(FakeRealtimeServer::JoinMode::Mismatch)
                                         << RealtimeSubscribeStatus::ChannelError
                                         << "mismatch between server and client bindings for postgres changes" << false;
    }

    void joinOutcomes() {
        QFETCH(int, mode);
        QFETCH(RealtimeSubscribeStatus, first);
        QFETCH(QString, error);
        QFETCH(bool, rejoins);

        // The mode has to be set before subscribeOrders, since the first join must meet it.
        m_server->joinMode = FakeRealtimeServer::JoinMode(mode);
        // A join timeout of 300 ms lets the row without an answer reach TimedOut quickly.
        useQuickTimers(300);
        RealtimeChannel *channel = subscribeOrders();
        // A channel that rejoins by itself may have failed again (its retry is 50 ms here) before a busy machine
        // lets the test look: the first outcome is what counts.
        QTRY_VERIFY(!m_status.statuses.isEmpty());
        QCOMPARE(m_status.statuses.first(), first);
        QCOMPARE(m_status.errors.first(), error);
        if (first == RealtimeSubscribeStatus::TimedOut) {
            // The client leaves the join it gave up on.
            QTRY_VERIFY(!m_server->framesWithEvent("phx_leave").isEmpty());
        }

        // From here a join would succeed. The rejoining rows need that to recover, and in the
        // final row it would turn an unwanted rejoin into a visible Subscribed.
        m_server->joinMode = FakeRealtimeServer::JoinMode::Ok;
        if (rejoins) {
            QTRY_COMPARE(m_status.count(RealtimeSubscribeStatus::Subscribed), 1);
            QCOMPARE(channel->state(), RealtimeChannel::State::Joined);
            // At least 2 and not exactly 2: retries that failed before the mode changed have sent
            // joins of their own.
            QVERIFY(m_server->framesWithEvent("phx_join").size() >= 2);
        } else {
            // The connection still beats although the channel is closed, which gives a scheduled
            // rejoin time to show up before the counts are checked.
            QVERIFY(twoMoreHeartbeats());
            QCOMPARE(m_status.statuses.size(), 1);
            QCOMPARE(m_server->framesWithEvent("phx_join").size(), 1);
            QCOMPARE(channel->state(), RealtimeChannel::State::Closed);
        }
    }

    void serverCloseIsFinal() {
        useQuickTimers();
        RealtimeChannel *channel = subscribeOrders();
        QTRY_COMPARE(m_status.count(RealtimeSubscribeStatus::Subscribed), 1);
        // A null ref ties the close to no particular join, so it applies to the channel as it is
        // now. A close that names an old join is ignored instead.
        m_server->send({{"topic", channel->topic()},
                        {"event", "phx_close"},
                        {"ref", QJsonValue::Null},
                        {"payload", QJsonObject()}});
        QTRY_COMPARE(m_status.count(RealtimeSubscribeStatus::Closed), 1);
        QVERIFY(twoMoreHeartbeats());
        QCOMPARE(m_server->framesWithEvent("phx_join").size(), 1);
    }

    void survivesADroppedConnection() {
        subscribeOrders();
        QTRY_COMPARE(m_status.count(RealtimeSubscribeStatus::Subscribed), 1);
        m_server->dropAll();
        // The loss is reported to the channel before it recovers, so the statuses run Subscribed,
        // ChannelError, Subscribed.
        QTRY_COMPARE(m_status.count(RealtimeSubscribeStatus::ChannelError), 1);
        QTRY_COMPARE(m_status.count(RealtimeSubscribeStatus::Subscribed), 2);
        QCOMPARE(m_server->connectionUrls.size(), 2);
        // The listeners registered before the drop must work on the new connection without being
        // registered again; the first one is still addressed as binding 0.
        m_server->sendChange("realtime:ordenes_changes", {FakeRealtimeServer::bindingId(0)}, "INSERT", {{"id", 7}});
        QTRY_COMPARE(m_inserts.size(), 1);

        // The client's own hook breaks the connection the same way.
        m_client->realtime().dropConnectionForTesting();
        QTRY_COMPARE(m_status.count(RealtimeSubscribeStatus::Subscribed), 3);
        QCOMPARE(m_server->connectionUrls.size(), 3);
    }

    void reconnectsUntilTheServerIsBack() {
        // The port is read before the server is destroyed, because the client keeps the URL it got
        // in init and the new server must listen at that same place.
        const quint16 port = m_server->port();
        m_server.reset();
        subscribeOrders();
        // Several attempts may have failed by the time the test looks, hence at least one error
        // and not exactly one.
        QTRY_VERIFY(m_status.count(RealtimeSubscribeStatus::ChannelError) >= 1);
        // Between failed attempts the client still counts as Connecting, since a retry is pending.
        QCOMPARE(m_client->realtime().connectionState(), RealtimeClient::ConnectionState::Connecting);
        // A server on the same port again: the pending reconnect finds it.
        m_server = std::make_unique<FakeRealtimeServer>(port);
        // Another process can take the port while it is free. The client could then not find the
        // new server, so the test is skipped and does not fail.
        if (m_server->port() != port)
            QSKIP("the port was taken meanwhile");
        QTRY_COMPARE_WITH_TIMEOUT(m_status.count(RealtimeSubscribeStatus::Subscribed), 1, kEsperaLarga);
    }

    void heartbeatWithoutAnswerReconnects() {
        SupabaseClientOptions options = m_client->options();
        // Longer than the 150 ms of useQuickTimers, which leaves a busy machine more time to
        // answer a beat while the connection is expected to hold.
        options.realtimeHeartbeatMs = 400;
        m_client = std::make_unique<SupabaseClient>(m_server->url(), QStringLiteral("anon-key"), options);
        subscribeOrders();
        QTRY_COMPARE(m_status.count(RealtimeSubscribeStatus::Subscribed), 1);
        // Waiting for three beats covers more than one full interval with answers, so the check
        // for a single connection below means something.
        QTRY_VERIFY(m_server->framesWithEvent("heartbeat").size() >= 3);
        const QJsonObject beat = m_server->framesWithEvent("heartbeat").first();
        QCOMPARE(beat.value("topic").toString(), QStringLiteral("phoenix"));
        QCOMPARE(m_server->connectionUrls.size(), 1); // answered beats keep the connection

        // The socket stays open and merely falls silent. The client has to notice the missing
        // answer itself, drop the connection and rejoin on a second one.
        m_server->answerHeartbeats = false;
        QTRY_COMPARE(m_server->connectionUrls.size(), 2);
        QTRY_COMPARE(m_status.count(RealtimeSubscribeStatus::Subscribed), 2);
    }

    void removedChannelStaysSilent() {
        RealtimeChannel *channel = subscribeOrders();
        QTRY_COMPARE(m_status.count(RealtimeSubscribeStatus::Subscribed), 1);
        // The topic is copied first because the channel must not be touched once it has been
        // removed.
        const QString topic = channel->topic();
        // The guard turns null when the channel is destroyed, which shows that removal also frees
        // it, possibly a little later.
        QPointer<RealtimeChannel> guard(channel);
        m_client->removeChannel(channel);
        // The client's list is updated within the call, while the leave frame and the closing of
        // the connection are waited for.
        QCOMPARE(m_client->channels().size(), 0);
        QTRY_COMPARE(m_server->framesWithEvent("phx_leave").size(), 1);
        QCOMPARE(m_server->framesWithEvent("phx_leave").first().value("topic").toString(), topic);
        // The last channel gone, the connection closes.
        QTRY_COMPARE(m_server->disconnections, 1);
        QTRY_VERIFY(!guard);
        // Nothing can reach the client any more: no connection is left open.
        QVERIFY(std::none_of(m_server->sockets.begin(), m_server->sockets.end(), [](const QPointer<QWebSocket> &w) {
            // A guard that is null, its socket already destroyed, counts as not connected.
            return w && w->state() == QAbstractSocket::ConnectedState;
        }));
        QVERIFY(m_inserts.isEmpty());
    }

    void removingInsideACallbackStopsTheRest() {
        // The marker comes first so that the connection outlives the removed channel; without it
        // passMarker would have nothing to travel on.
        openMarker();
        RealtimeChannel *channel = m_client->channel("doble");
        int calls = 0;
        // Both listeners share this callback, so calls would reach 2 if the second still ran. The
        // channel is removed while it is delivering a change, so it must stay usable until that
        // delivery has ended.
        auto remove = [&](const PostgresChangePayload &) {
            ++calls;
            m_client->removeChannel(channel);
        };
        channel->onPostgresChanges(PostgresChangeEvent::All, "ordenes", std::nullopt, remove)
            .onPostgresChanges(PostgresChangeEvent::All, "ordenes", std::nullopt, remove)
            .subscribe(m_status.callback());
        QTRY_COMPARE(m_status.count(RealtimeSubscribeStatus::Subscribed), 1);
        // One frame names both listeners, so the second is already due when the first removes the
        // channel.
        m_server->sendChange(channel->topic(), {FakeRealtimeServer::bindingId(0), FakeRealtimeServer::bindingId(1)},
                             "INSERT", {{"id", 1}});
        QTRY_COMPARE(calls, 1);
        QVERIFY(passMarker());
        // The earlier wait ends as soon as calls is 1 and would miss a later call; after the
        // marker the count is final.
        QCOMPARE(calls, 1);
    }

    void ownerGoingAwayRemovesTheChannel() {
        openMarker(); // keeps the connection open once the page's channel is gone
        auto owner = std::make_unique<QObject>();
        // The second argument ties the channel to an object: when that object is destroyed, the
        // client removes the channel as if by removeChannel.
        RealtimeChannel *channel = m_client->channel("pagina", owner.get());
        channel
            ->onPostgresChanges(PostgresChangeEvent::Insert, "ordenes", std::nullopt,
                                [this](const PostgresChangePayload &p) { m_inserts << p; })
            .subscribe(m_status.callback());
        QTRY_COMPARE(m_status.count(RealtimeSubscribeStatus::Subscribed), 1);
        owner.reset();
        // Compared without waiting, since the removal happens while the owner is being destroyed.
        QCOMPARE(m_client->channels().size(), 1); // the marker
        QTRY_COMPARE(m_server->framesWithEvent("phx_leave").size(), 1);
        // The server still sends to the old topic, as can happen with a change already on its way.
        // The marker behind it proves that the frame was handled and dropped.
        m_server->sendChange("realtime:pagina", {FakeRealtimeServer::bindingId(0)}, "INSERT", {{"id", 1}});
        QVERIFY(passMarker());
        QVERIFY(m_inserts.isEmpty());
    }

    void sameNameGetsItsOwnTopic() {
        RealtimeChannel *first = subscribeOrders("x");
        QList<PostgresChangePayload> second;
        RealtimeChannel *other = m_client->channel("x");
        other
            ->onPostgresChanges(PostgresChangeEvent::Insert, "ordenes", std::nullopt,
                                [&](const PostgresChangePayload &p) { second << p; })
            .subscribe();
        // The name stays what the caller gave; only the topic gets a number, so that frames for
        // two channels of one name can be told apart.
        QCOMPARE(first->name(), other->name());
        QCOMPARE(first->topic(), QStringLiteral("realtime:x"));
        QCOMPARE(other->topic(), QStringLiteral("realtime:x:2"));
        // Two joins show that the second channel did not take over the first one's subscription.
        QTRY_COMPARE(m_server->framesWithEvent("phx_join").size(), 2);
        QTRY_COMPARE(other->state(), RealtimeChannel::State::Joined);

        // The page that goes away last must not take the new one with it.
        m_client->removeChannel(first);
        QTRY_COMPARE(m_server->framesWithEvent("phx_leave").size(), 1);
        QCOMPARE(m_server->framesWithEvent("phx_leave").first().value("topic").toString(),
                 QStringLiteral("realtime:x"));
        // The second channel must still receive after the first has left, so the leave may touch
        // nothing but its own topic.
        m_server->sendChange(other->topic(), {FakeRealtimeServer::bindingId(0)}, "INSERT", {{"id", 5}});
        QTRY_COMPARE(second.size(), 1);

        // Opened again after its removal (a page re-subscribing), the name never returns to a used topic.
        RealtimeChannel *third = m_client->channel("x");
        // One channel named x remains open here, yet the next number is 3 and not 2: numbers are
        // not given again after a removal.
        QCOMPARE(third->topic(), QStringLiteral("realtime:x:3"));
    }

    void closeOfAnEarlierJoinIsIgnored() {
        RealtimeChannel *channel = subscribeOrders();
        QTRY_COMPARE(m_status.count(RealtimeSubscribeStatus::Subscribed), 1);
        // The ref of the present join is kept now, because the forced timeout makes the channel
        // join again under another ref.
        const QString oldJoin = m_server->framesWithEvent("phx_join").last().value("ref").toString();
        channel->forceStatusForTesting(RealtimeSubscribeStatus::TimedOut);
        QTRY_COMPARE(m_status.count(RealtimeSubscribeStatus::Subscribed), 2);
        // The server closes what the client left: that close names the old join and changes nothing now.
        m_server->send(
            {{"topic", channel->topic()}, {"event", "phx_close"}, {"ref", oldJoin}, {"payload", QJsonObject()}});
        // A change on the same channel after it shows that the close was handled.
        m_server->sendChange(channel->topic(), {FakeRealtimeServer::bindingId(0)}, "INSERT", {{"id", 4}});
        QTRY_COMPARE(m_inserts.size(), 1);
        QCOMPARE(m_status.count(RealtimeSubscribeStatus::Closed), 0);
        QCOMPARE(channel->state(), RealtimeChannel::State::Joined);
        // The same kind of frame with the ref of the latest join does close the channel, so it is
        // the ref that decides and not the event.
        const QString newJoin = m_server->framesWithEvent("phx_join").last().value("ref").toString();
        m_server->send(
            {{"topic", channel->topic()}, {"event", "phx_close"}, {"ref", newJoin}, {"payload", QJsonObject()}});
        QTRY_COMPARE(m_status.count(RealtimeSubscribeStatus::Closed), 1);
    }

    void tokenFollowsTheSession() {
        RealtimeChannel *channel = subscribeOrders();
        QTRY_COMPARE(m_status.count(RealtimeSubscribeStatus::Subscribed), 1);
        Session session;
        session.accessToken = QStringLiteral("user-token-2");
        // The signal is emitted by hand, with no sign-in request: the test covers how realtime
        // follows the auth state, not how a token is obtained.
        Q_EMIT m_client->auth().authStateChanged(AuthChangeEvent::TokenRefreshed, session);
        // A joined channel gets the new token in a frame of its own and does not have to rejoin
        // for it.
        QTRY_COMPARE(m_server->framesWithEvent("access_token").size(), 1);
        const QJsonObject update = m_server->framesWithEvent("access_token").first();
        QCOMPARE(update.value("topic").toString(), channel->topic());
        QCOMPARE(update.value("payload").toObject().value("access_token").toString(), QStringLiteral("user-token-2"));

        // A rejoin carries the new token; after sign-out the public key is used again.
        m_server->dropAll();
        QTRY_COMPARE(m_server->framesWithEvent("phx_join").size(), 2);
        QCOMPARE(
            m_server->framesWithEvent("phx_join").last().value("payload").toObject().value("access_token").toString(),
            QStringLiteral("user-token-2"));
        // The channel has to be joined again before the sign-out, so that the second token frame
        // has a live subscription to go to.
        QTRY_COMPARE(channel->state(), RealtimeChannel::State::Joined);
        // No session comes with the signal, so the token falls back to the public key, which the
        // last frame must carry.
        Q_EMIT m_client->auth().authStateChanged(AuthChangeEvent::SignedOut, std::nullopt);
        QTRY_COMPARE(m_server->framesWithEvent("access_token").size(), 2);
        QCOMPARE(m_server->framesWithEvent("access_token")
                     .last()
                     .value("payload")
                     .toObject()
                     .value("access_token")
                     .toString(),
                 QStringLiteral("anon-key"));
    }

    // A forced status has the same effect as a real one: after TimedOut and ChannelError the
    // channel rejoins, while Closed is final.
    void forcedStatuses_data() {
        QTest::addColumn<RealtimeSubscribeStatus>("forced");
        QTest::addColumn<bool>("rejoins");
        QTest::newRow("timed out") << RealtimeSubscribeStatus::TimedOut << true;
        QTest::newRow("channel error") << RealtimeSubscribeStatus::ChannelError << true;
        QTest::newRow("closed") << RealtimeSubscribeStatus::Closed << false;
    }

    void forcedStatuses() {
        QFETCH(RealtimeSubscribeStatus, forced);
        QFETCH(bool, rejoins);
        useQuickTimers();
        RealtimeChannel *channel = subscribeOrders();
        QTRY_COMPARE(m_status.count(RealtimeSubscribeStatus::Subscribed), 1);
        channel->forceStatusForTesting(forced);
        // Index 0 holds the Subscribed of the first join, so the forced status is at index 1.
        // There is no wait, because the callback runs inside the forcing call.
        QCOMPARE(m_status.statuses.value(1), forced); // reported at once
        if (rejoins) {
            QTRY_COMPARE(m_status.count(RealtimeSubscribeStatus::Subscribed), 2);
        } else {
            QVERIFY(twoMoreHeartbeats());
            // Just Subscribed and Closed: a rejoin would have added a third status.
            QCOMPARE(m_status.statuses.size(), 2);
            QCOMPARE(channel->state(), RealtimeChannel::State::Closed);
        }
    }

    void unreadableFramesAreIgnored() {
        subscribeOrders();
        QTRY_COMPARE(m_status.count(RealtimeSubscribeStatus::Subscribed), 1);
        // Three ways to be unreadable: text that is not JSON, JSON that is not an object, and a
        // well-addressed change whose payload is a number.
        m_server->sendRaw("not json at all");
        m_server->sendRaw("[1,2,3]");
        m_server->sendRaw("{\"topic\":\"realtime:ordenes_changes\",\"event\":\"postgres_changes\",\"payload\":7}");
        // A good change after the bad frames shows that they were passed over and that channel and
        // connection still work.
        m_server->sendChange("realtime:ordenes_changes", {FakeRealtimeServer::bindingId(0)}, "INSERT", {{"id", 9}});
        QTRY_COMPARE(m_inserts.size(), 1);
        // The single status is the first Subscribed, so the bad frames caused neither an error
        // report nor a rejoin.
        QCOMPARE(m_status.statuses.size(), 1);
    }
};

QUENZAR_TEST_MAIN(TestSupabaseRealtime)
#include "tst_supabase_realtime.moc"
