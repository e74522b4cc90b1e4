#include "realtime_hub.h"

#include "gateway_server.h"
#include "jwt.h"
#include "request_guard.h"
#include "rest_sql.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QEvent>
#include <QHttpServerRequest>
#include <QJsonDocument>
#include <QPointer>
#include <QScopeGuard>
#include <QSet>
#include <QSqlError>
#include <QSqlQuery>
#include <QTcpSocket>
#include <QUrlQuery>
#include <QWebSocket>

#include <algorithm>
#include <limits>
#include <optional>

struct RealtimeHub::Client {
    quint64 id = 0;
    QWebSocket *socket = nullptr;
    // The connection under the socket: change frames are written on it whole, past the WebSocket's conversions.
    // Frames of both go whole and on this thread, so they never interleave.
    QPointer<QTcpSocket> connection;
    bool arrayForm = false;
    RequestIdentity socketIdentity; // from the API key
    QHash<QString, Channel> channels;
    // Joins answered once the database was asked, by topic: they count towards the limits, and hold their message
    // meanwhile.
    struct PendingJoin {
        int bindings = 0;
        qint64 textBytes = 0;    // of the channel it makes
        qint64 messageBytes = 0; // of the join's message
    };
    QHash<QString, PendingJoin> pendingJoins;
    QTimer idle;
    QTimer expiry;     // for the channel whose token expires first
    qint64 unsent = 0; // written and not yet taken by the system, as last counted
    bool cut = false;  // cut off: nothing more is written
    // What the gateway holds for the connection (none when it is not counted).
    std::shared_ptr<HeldBytes::Account> account;
    qint64 messageBytes = 0; // of the unfinished message, as the WebSocket layer holds it
    qint64 channelsHeld = 0; // taken from the account for its channels and joins (each byte of text several times)
};

namespace {

// A WebSocket message is read whole before it is handled, and the public key opens a socket: none may make the
// gateway hold more than this (a client's messages are joins, heartbeats and leaves of a few kB).
constexpr quint64 kMaxMessageBytes = 3 * 1024 * 1024;

qint64 bindingId(const QString &event, const QString &schema, const QString &table, const QString &filter) {
    const QByteArray key =
        (event + QLatin1Char('|') + schema + QLatin1Char('|') + table + QLatin1Char('|') + filter).toUtf8();
    return static_cast<qint64>(qHash(key, 0x5eed) & 0x7fffffff);
}

QString identityKey(const RequestIdentity &id) {
    return id.role + QLatin1Char('|') + QString::fromUtf8(QJsonDocument(id.claims).toJson(QJsonDocument::Compact));
}

// A batch of changes for the hub's thread, or (without one) the next stretch of its delivery. Posted ahead of the
// replies of the request workers, which queue up on that thread under load: a change should not wait behind
// hundreds of requests.
class BatchEvent : public QEvent {
public:
    static QEvent::Type type() {
        static const int registered = QEvent::registerEventType();
        return QEvent::Type(registered);
    }
    explicit BatchEvent(std::optional<FeedBatch> batch = std::nullopt)
        : QEvent(type())
        , batch(std::move(batch)) {}
    std::optional<FeedBatch> batch;
};

// A channel's texts are held as UTF-16 (the bytes counted) and more: a topic also as it goes into every frame, a
// filter by its binding and as the change feed's statement value for every batch; a join's message as the frame
// it was parsed into.
constexpr qint64 kChannelTextCost = 4;

const QString kUnavailable =
    QStringLiteral("UnableToConnectToProject: Realtime was unable to connect to the project database");

} // namespace

RealtimeHub::RealtimeHub(GatewayServer *server)
    : QObject(server)
    , m_server(server) {
    connect(server, &QAbstractHttpServer::newWebSocketConnection, this, &RealtimeHub::onNewConnection);
}

RealtimeHub::~RealtimeHub() {
    m_feed.reset(); // its thread ends before the clients go
    for (Client *c : std::as_const(m_clients)) {
        c->socket->disconnect(this);
        delete c->socket;
        delete c;
    }
    m_clients.clear();
}

bool RealtimeHub::startListening(QString *error) {
    QPointer<RealtimeHub> self(this);
    ChangeFeed::Callbacks callbacks;
    // The feed's thread ends before the hub goes (see the destructor), so the hub is there to post to.
    callbacks.batch = [this](FeedBatch batch) {
        QCoreApplication::postEvent(this, new BatchEvent(std::move(batch)), Qt::HighEventPriority);
    };
    callbacks.listening = [](bool on) {
        qInfo("realtime: %s", on ? "listening for changes" : "lost the database connection, reconnecting");
    };
    GatewayServer *server = m_server;
    callbacks.schemaChanged = [self] {
        QMetaObject::invokeMethod(
            self.data(),
            [self] {
                if (self)
                    self->m_server->reloadSchema();
            },
            Qt::QueuedConnection);
    };
    m_feed = std::make_unique<ChangeFeed>(
        m_server->config().db, [server] { return server->schema(); }, std::move(callbacks));
    return m_feed->start(10000, error);
}

bool RealtimeHub::isListening() const {
    return m_feed && m_feed->listening();
}

bool RealtimeHub::acceptUpgrade(const HttpRequest &request, QTcpSocket *socket) {
    if (request.header("upgrade").toLower() != "websocket")
        return false;
    m_upgrading.append(socket);
    return true;
}

std::optional<RequestIdentity> RealtimeHub::identityFor(const QString &token, QString *reason) const {
    QJsonObject claims;
    const Jwt::Verdict verdict =
        Jwt::verify(token.toUtf8(), m_server->config().jwtSecret, QDateTime::currentSecsSinceEpoch(), &claims);
    if (verdict == Jwt::Verdict::Expired) {
        const qint64 ago = QDateTime::currentSecsSinceEpoch() - static_cast<qint64>(claims.value("exp").toDouble());
        *reason = QStringLiteral("InvalidJWTToken: Token has expired %1 seconds ago").arg(ago);
        return std::nullopt;
    }
    if (verdict != Jwt::Verdict::Valid) {
        *reason = QStringLiteral("InvalidJWTToken: The token provided is not a valid JWT");
        return std::nullopt;
    }
    const QString role = claims.value("role").toString();
    if (role != QLatin1String("anon") && role != QLatin1String("authenticated") &&
        role != QLatin1String("service_role")) {
        *reason = QStringLiteral("InvalidJWTToken: the role claim is not allowed");
        return std::nullopt;
    }
    return RequestIdentity{role, claims};
}

void RealtimeHub::onNewConnection() {
    while (m_server->hasPendingWebSocketConnections()) {
        std::unique_ptr<QWebSocket> ws = m_server->nextPendingWebSocketConnection();
        if (!ws)
            continue;
        auto *client = new Client;
        client->id = m_nextClient++;
        // The WebSocket does not own the connection it was made from: it is found by its peer.
        for (auto it = m_upgrading.begin(); it != m_upgrading.end();) {
            if (!*it || (*it)->state() != QAbstractSocket::ConnectedState) {
                it = m_upgrading.erase(it);
            } else if (!client->connection && (*it)->peerPort() == ws->peerPort() &&
                       (*it)->peerAddress() == ws->peerAddress()) {
                client->connection = *it;
                it = m_upgrading.erase(it);
            } else {
                ++it;
            }
        }
        client->socket = ws.release();
        client->socket->setParent(this);
        client->socket->setMaxAllowedIncomingFrameSize(kMaxMessageBytes);
        client->socket->setMaxAllowedIncomingMessageSize(kMaxMessageBytes);
        const QUrlQuery query(client->socket->requestUrl());
        client->arrayForm = query.queryItemValue(QStringLiteral("vsn")).startsWith(QLatin1String("2."));
        QString reason;
        if (auto id = identityFor(query.queryItemValue(QStringLiteral("apikey")), &reason))
            client->socketIdentity = *id;
        const quint64 clientId = client->id;
        m_clients.insert(clientId, client);
        // Phoenix drops sockets that stop sending heartbeats.
        client->idle.setSingleShot(true);
        client->idle.setInterval(60000);
        connect(&client->idle, &QTimer::timeout, client->socket, [socket = client->socket] {
            socket->close(QWebSocketProtocol::CloseCodeGoingAway, QStringLiteral("heartbeat timeout"));
        });
        client->idle.start();
        client->expiry.setSingleShot(true);
        connect(&client->expiry, &QTimer::timeout, this, [this, clientId] { closeExpired(clientId); });
        connect(client->socket, &QWebSocket::textMessageReceived, this,
                [this, clientId](const QString &text) { onText(clientId, text); });
        if (auto *guarded = qobject_cast<GuardedSocket *>(client->connection.data()); guarded && guarded->account()) {
            client->account = guarded->account();
            guarded->switched();
            connect(client->socket, &QWebSocket::textFrameReceived, this,
                    [this, clientId](const QString &frame, bool last) { onFrame(clientId, frame.size() * 2, last); });
            connect(client->socket, &QWebSocket::binaryFrameReceived, this,
                    [this, clientId](const QByteArray &frame, bool last) { onFrame(clientId, frame.size(), last); });
            // After the WebSocket's own reading, which was connected first.
            connect(client->connection, &QIODevice::readyRead, this, [this, clientId] { afterInput(clientId); });
        }
        // What the system takes as the peer reads leaves the backlog.
        const auto drained = [this, clientId] {
            if (Client *c = m_clients.value(clientId))
                recount(c);
        };
        if (client->connection)
            connect(client->connection, &QIODevice::bytesWritten, this, drained);
        else
            connect(client->socket, &QWebSocket::bytesWritten, this, drained);
        // Queued: a write or flush inside the hub's own loops can find the peer gone, and the client must not be
        // freed under them (pushBatches went on to read the freed client's socket).
        connect(
            client->socket, &QWebSocket::disconnected, this,
            [this, clientId] {
                Client *c = m_clients.take(clientId);
                if (!c)
                    return;
                m_unsent -= c->unsent;
                if (c->account) {
                    c->account->give(HeldBytes::Holder::Channels, c->channelsHeld);
                    c->account->set(HeldBytes::Holder::Message, 0);
                    c->account->set(HeldBytes::Holder::Input, 0);
                }
                bool hadBindings = false;
                for (const Channel &channel : std::as_const(c->channels))
                    hadBindings = hadBindings || !channel.bindings.isEmpty();
                c->socket->deleteLater();
                delete c;
                if (hadBindings)
                    publishSubscriptions();
            },
            Qt::QueuedConnection);
    }
}

void RealtimeHub::onFrame(quint64 clientId, qint64 bytes, bool last) {
    Client *client = m_clients.value(clientId);
    if (!client || !client->account)
        return;
    client->messageBytes = last ? 0 : client->messageBytes + bytes;
    client->account->set(HeldBytes::Holder::Message, client->messageBytes);
}

void RealtimeHub::afterInput(quint64 clientId) {
    Client *client = m_clients.value(clientId);
    if (!client || client->cut || !client->connection)
        return;
    if (!client->account->set(HeldBytes::Holder::Input, client->connection->bytesAvailable()))
        return;
    // The WebSocket layer answers pings itself: those answers count against the backlog as every send does.
    client->socket->flush();
    recount(client);
    if (client->unsent > m_server->config().realtimeBacklogBytes)
        cut(client);
}

qint64 RealtimeHub::channelsCharge(const Client *client, const QString &except) {
    qint64 held = 0;
    for (auto it = client->channels.cbegin(); it != client->channels.cend(); ++it)
        held += it.key() == except || client->pendingJoins.contains(it.key()) ? 0 : it->textBytes;
    for (auto it = client->pendingJoins.cbegin(); it != client->pendingJoins.cend(); ++it)
        held += it.key() == except ? 0 : it->textBytes + it->messageBytes;
    return held * kChannelTextCost;
}

void RealtimeHub::countChannels(Client *client) {
    if (!client->account)
        return;
    const qint64 held = channelsCharge(client);
    if (held < client->channelsHeld) {
        client->account->give(HeldBytes::Holder::Channels, client->channelsHeld - held);
        client->channelsHeld = held;
    }
}

void RealtimeHub::reply(Client *client, const Realtime::Frame &to, const QString &status, const QJsonObject &response) {
    Realtime::Frame f;
    f.topic = to.topic;
    f.event = QStringLiteral("phx_reply");
    f.ref = to.ref;
    f.joinRef = to.joinRef;
    f.payload = QJsonObject{{"status", status}, {"response", response}};
    send(client, Realtime::serialize(f, client->arrayForm));
}

bool RealtimeHub::push(Client *client, const QString &topic, const QString &event, const QJsonObject &payload,
                       const QJsonValue &joinRef, Past past) {
    Realtime::Frame f;
    f.topic = topic;
    f.event = event;
    f.payload = payload;
    f.ref = QJsonValue::Null;
    f.joinRef = client->arrayForm ? joinRef : QJsonValue(QJsonValue::Null);
    return send(client, Realtime::serialize(f, client->arrayForm), past);
}

bool RealtimeHub::send(Client *client, const QByteArray &text, Past past) {
    // A socket that is closing sends no more data frames.
    if (client->cut || client->socket->state() != QAbstractSocket::ConnectedState)
        return false;
    // Judged before the frame goes: a socket that still holds more than it may did not read what it was sent
    // before (a frame just written has had no time to go, and one may be larger than the bound).
    client->socket->flush();
    recount(client);
    if (past == Past::Cut && client->unsent > m_server->config().realtimeBacklogBytes) {
        cut(client);
        return false;
    }
    trimTotal();
    if (client->cut)
        return false;
    if (client->connection) {
        // Written apart from its header, the text is shared by every socket it goes to, not copied for each.
        client->connection->write(Realtime::textFrameHeader(text.size()));
        client->connection->write(text);
        client->connection->flush();
    } else {
        client->socket->sendTextMessage(QString::fromUtf8(text));
        client->socket->flush();
    }
    recount(client);
    return true;
}

void RealtimeHub::recount(Client *client) {
    if (client->cut)
        return;
    // What the system took at once is not a backlog; what stays with us is.
    const qint64 now = client->socket->bytesToWrite();
    m_unsent += now - client->unsent;
    client->unsent = now;
}

void RealtimeHub::cut(Client *client) {
    if (client->cut)
        return;
    m_unsent -= client->unsent;
    client->unsent = 0;
    client->cut = true;
    // Its removal (and the subscriptions' publication) follows from the disconnection, queued.
    if (client->connection)
        client->connection->abort();
    else
        client->socket->abort();
}

void RealtimeHub::trimTotal() {
    while (m_unsent > m_server->config().realtimeTotalBacklogBytes) {
        Client *fullest = nullptr;
        for (Client *c : std::as_const(m_clients)) {
            if (!c->cut && (!fullest || c->unsent > fullest->unsent))
                fullest = c;
        }
        if (!fullest || fullest->unsent == 0)
            return;
        cut(fullest);
    }
}

void RealtimeHub::closeChannel(Client *client, const QString &topic, const QString &reason) {
    const auto it = client->channels.find(topic);
    if (it == client->channels.end())
        return;
    const QJsonValue joinRef = it->joinRef;
    const bool hadBindings = !it->bindings.isEmpty();
    client->channels.erase(it);
    countChannels(client);
    if (hadBindings)
        publishSubscriptions();
    if (!reason.isEmpty()) {
        push(client, topic, QStringLiteral("system"),
             {{"extension", "system"}, {"status", "error"}, {"message", reason}, {"channel", topic.mid(9)}}, joinRef);
    }
    push(client, topic, QStringLiteral("phx_close"), {}, joinRef);
}

void RealtimeHub::watchExpiry(Client *client) {
    qint64 first = std::numeric_limits<qint64>::max();
    for (const Channel &channel : std::as_const(client->channels)) {
        const QJsonValue exp = channel.identity.claims.value("exp");
        if (exp.isDouble())
            first = std::min(first, static_cast<qint64>(exp.toDouble()));
    }
    if (first == std::numeric_limits<qint64>::max()) {
        client->expiry.stop();
        return;
    }
    const qint64 delayMs = qMax<qint64>(0, first * 1000 - QDateTime::currentMSecsSinceEpoch());
    if (delayMs > std::numeric_limits<int>::max()) {
        client->expiry.stop(); // the API keys live for years
        return;
    }
    client->expiry.start(int(delayMs));
}

void RealtimeHub::closeExpired(quint64 clientId) {
    Client *client = m_clients.value(clientId);
    if (!client)
        return;
    const qint64 now = QDateTime::currentSecsSinceEpoch();
    QStringList expired;
    for (const Channel &channel : std::as_const(client->channels)) {
        const QJsonValue exp = channel.identity.claims.value("exp");
        if (exp.isDouble() && static_cast<qint64>(exp.toDouble()) <= now)
            expired << channel.topic;
    }
    for (const QString &topic : std::as_const(expired))
        closeChannel(client, topic, QStringLiteral("Token has expired 0 seconds ago"));
    if (m_clients.value(clientId) == client)
        watchExpiry(client);
}

void RealtimeHub::onText(quint64 clientId, const QString &text) {
    Client *client = m_clients.value(clientId);
    if (!client)
        return;
    Realtime::Frame frame;
    QString error;
    if (!Realtime::parseFrame(text.toUtf8(), &frame, &error)) {
        // The hosted server's socket process dies on a frame it cannot decode, which closes the connection.
        client->socket->close(QWebSocketProtocol::CloseCodeDatatypeNotSupported, error.left(120));
        return;
    }
    client->idle.start();
    if (frame.topic == QLatin1String("phoenix") && frame.event == QLatin1String("heartbeat")) {
        reply(client, frame, QStringLiteral("ok"), {});
        return;
    }
    if (frame.event == QLatin1String("phx_join")) {
        handleJoin(clientId, frame, text.size() * 2);
        return;
    }
    const auto channel = client->channels.find(frame.topic);
    if (channel == client->channels.end()) {
        reply(client, frame, QStringLiteral("error"), {{"reason", "unmatched topic"}});
        return;
    }
    if (frame.event == QLatin1String("phx_leave")) {
        reply(client, frame, QStringLiteral("ok"), {});
        closeChannel(client, frame.topic, {});
        return;
    }
    if (frame.event == QLatin1String("access_token")) {
        QString reason;
        const auto identity = identityFor(frame.payload.value("access_token").toString(), &reason);
        if (!identity) {
            closeChannel(client, frame.topic, reason);
            return;
        }
        channel->identity = *identity;
        channel->identityKey = identityKey(*identity);
        if (!channel->bindings.isEmpty())
            publishSubscriptions();
        watchExpiry(client);
        return;
    }
    if (frame.event == QLatin1String("broadcast")) {
        const bool self = channel->broadcastSelf;
        const bool ack = channel->broadcastAck;
        // One message for every socket on the topic: each one's copy counts against its own backlog. The sockets
        // of the first form all get the same text.
        QByteArray sameForAll;
        for (Client *other : std::as_const(m_clients)) {
            const auto target = other->channels.constFind(frame.topic);
            if (target == other->channels.cend() || (other == client && !self))
                continue;
            Realtime::Frame f;
            f.topic = frame.topic;
            f.event = QStringLiteral("broadcast");
            f.payload = frame.payload;
            f.ref = QJsonValue::Null;
            if (other->arrayForm) {
                f.joinRef = target->joinRef;
                send(other, Realtime::serialize(f, true));
                continue;
            }
            f.joinRef = QJsonValue::Null;
            if (sameForAll.isEmpty())
                sameForAll = Realtime::serialize(f, false);
            send(other, sameForAll);
        }
        if (ack)
            reply(client, frame, QStringLiteral("ok"), {});
        return;
    }
    // presence and anything else a channel may send: acknowledged, nothing to do here.
    reply(client, frame, QStringLiteral("ok"), {});
}

void RealtimeHub::handleJoin(quint64 clientId, const Realtime::Frame &frame, qint64 messageBytes) {
    Client *client = m_clients.value(clientId);
    // Joins still waiting for the database count as well, so joins sent back to back cannot pass the limit.
    QSet<QString> topics;
    qsizetype held = 0;       // bindings of the socket's other channels
    qint64 heldTextBytes = 0; // and their texts
    for (auto it = client->pendingJoins.cbegin(); it != client->pendingJoins.cend(); ++it) {
        topics.insert(it.key());
        held += it.key() == frame.topic ? 0 : it->bindings;
        heldTextBytes += it.key() == frame.topic ? 0 : it->textBytes;
    }
    for (auto it = client->channels.cbegin(); it != client->channels.cend(); ++it) {
        topics.insert(it.key());
        const bool other = it.key() != frame.topic && !client->pendingJoins.contains(it.key());
        held += other ? it->bindings.size() : 0;
        heldTextBytes += other ? it->textBytes : 0;
    }
    if (!topics.contains(frame.topic) && topics.size() >= 100) {
        reply(client, frame, QStringLiteral("error"), {{"reason", "ChannelRateLimitReached: Too many channels"}});
        return;
    }
    const QJsonObject config = frame.payload.value("config").toObject();
    const QJsonArray wanted = config.value("postgres_changes").toArray();
    // Counted before anything is made of them.
    if (wanted.size() > kMaxBindingsPerChannel || held + wanted.size() > kMaxBindingsPerSocket) {
        reply(client, frame, QStringLiteral("error"),
              {{"reason", QStringLiteral("TooManyBindings: at most %1 postgres_changes bindings a channel and %2 a "
                                         "socket")
                              .arg(kMaxBindingsPerChannel)
                              .arg(kMaxBindingsPerSocket)}});
        return;
    }
    // So are the texts the channel keeps (its topic, join reference and filters), per socket whatever the number of
    // joins, and what the join holds is taken from the connection's account before anything is made of it (a
    // filter of megabytes took the hub a quarter of a second a join; 30 topics of 2.8 MB held 453 MB); a socket
    // joining a topic again gives back what its channel held.
    qint64 filterBytes = 0;
    for (const QJsonValue &v : wanted)
        filterBytes += v.toObject().value("filter").toString().size() * 2;
    const QJsonValue joinRef = frame.joinRef.isNull() ? frame.ref : frame.joinRef;
    const qint64 textBytes = (frame.topic.size() + Realtime::jsonText(joinRef).size()) * 2 + filterBytes;
    const auto refuseTexts = [&](const QString &why) {
        reply(client, frame, QStringLiteral("error"),
              {{"reason", QStringLiteral("%1: %2").arg(filterBytes * 2 > textBytes ? QStringLiteral("FiltersTooLarge")
                                                                                   : QStringLiteral("TopicTooLarge"),
                                                       why)}});
    };
    if (const qint64 bound = m_server->config().channelTextBytes; heldTextBytes + textBytes > bound) {
        refuseTexts(QStringLiteral("the topics, join references and postgres_changes filters of a socket hold at "
                                   "most %1 characters")
                        .arg(bound / 2));
        return;
    }
    const qint64 charge =
        channelsCharge(client, frame.topic) + (textBytes + messageBytes) * kChannelTextCost - client->channelsHeld;
    if (client->account && charge > 0) {
        if (client->account->take(HeldBytes::Holder::Channels, charge) != HeldBytes::Verdict::Held) {
            refuseTexts(QStringLiteral("the gateway holds too much for this connection"));
            return;
        }
        client->channelsHeld += charge;
    }
    // Whatever becomes of this join, what it no longer needs is given back.
    const auto settleChannels = qScopeGuard([this, client] { countChannels(client); });
    QString reason;
    std::optional<RequestIdentity> identity;
    const QString token = frame.payload.value("access_token").toString();
    if (!token.isEmpty())
        identity = identityFor(token, &reason);
    else if (!client->socketIdentity.role.isEmpty())
        identity = client->socketIdentity;
    else
        reason = QStringLiteral("InvalidJWTToken: The token provided is not a valid JWT");
    if (!identity) {
        reply(client, frame, QStringLiteral("error"), {{"reason", reason}});
        return;
    }
    // Without the change feed no change would ever arrive: say so instead of "Subscribed".
    if (!wanted.isEmpty() && !isListening()) {
        reply(client, frame, QStringLiteral("error"), {{"reason", kUnavailable}});
        return;
    }
    Channel channel;
    channel.topic = frame.topic;
    channel.joinRef = frame.joinRef.isNull() ? frame.ref : frame.joinRef;
    channel.topicJson = Realtime::jsonText(channel.topic);
    channel.joinRefJson = Realtime::jsonText(channel.joinRef);
    channel.identity = *identity;
    channel.identityKey = identityKey(channel.identity);
    channel.textBytes = textBytes;
    channel.broadcastSelf = config.value("broadcast").toObject().value("self").toBool();
    channel.broadcastAck = config.value("broadcast").toObject().value("ack").toBool();
    QJsonArray replyBindings;
    QString bindingError;
    // Filter values are checked against their column's type by the database before the join is answered.
    struct ValueCheck {
        QString sql;
        QString value;
        int binding;
    };
    QList<ValueCheck> checks;
    const auto schema = m_server->schema();
    for (const QJsonValue &v : wanted) {
        const QJsonObject o = v.toObject();
        FeedBinding b;
        b.event = o.value("event").toString(QStringLiteral("*")).toUpper();
        const QString bindingSchema = o.value("schema").toString(QStringLiteral("public"));
        b.table = o.value("table").toString();
        const QString filterText = o.value("filter").toString();
        b.id = bindingId(b.event, bindingSchema, b.table, filterText);
        QJsonObject echo{{"id", b.id},
                         {"event", o.value("event").toString(QStringLiteral("*"))},
                         {"schema", bindingSchema},
                         {"table", b.table}};
        if (o.contains("filter"))
            echo.insert("filter", filterText);
        replyBindings.append(echo);
        const SchemaRelation *rel = schema ? schema->relation(b.table) : nullptr;
        static const QStringList kEvents{"*", "INSERT", "UPDATE", "DELETE"};
        if (bindingSchema != QLatin1String("public") || !rel || !kEvents.contains(b.event)) {
            bindingError = QStringLiteral("Unable to subscribe to changes with given parameters. Please check "
                                          "Realtime is enabled for the given connect parameters: [schema: %1, "
                                          "table: %2, filters: [%3]]")
                               .arg(bindingSchema, b.table, filterText);
            continue;
        }
        if (!filterText.isEmpty()) {
            QString filterError;
            if (!Realtime::parseChangeFilter(filterText, &b.filter, &filterError)) {
                bindingError = filterError;
                continue;
            }
            const SchemaColumn *column = rel->column(b.filter.column);
            if (!column) {
                bindingError = QStringLiteral("Error parsing `filter` params: unknown column %1").arg(b.filter.column);
                continue;
            }
            b.hasFilter = true;
            if (b.filter.op == QLatin1String("in")) {
                checks.append({QStringLiteral("select ?::%1[]").arg(column->sqlType),
                               RestSqlBuilder::arrayLiteral(b.filter.list), int(channel.bindings.size())});
            } else {
                checks.append({QStringLiteral("select ?::%1").arg(column->sqlType), b.filter.value,
                               int(channel.bindings.size())});
            }
        }
        channel.bindings.append(b);
    }
    // A test may hold back or refuse the join of a channel whose topic holds a given text.
    const QString topic = frame.topic;
    client->pendingJoins.insert(topic, {int(channel.bindings.size()), channel.textBytes, messageBytes});
    struct JoinCheck {
        qint64 head = 0;
        QString mode;
        QList<int> badBindings;
        QString valueError;
    };
    const QString caller = client->account ? client->account->caller() : QString();
    m_server->pool().runTask<JoinCheck>(
        [topic, checks](QSqlDatabase &db) {
            JoinCheck out;
            QSqlQuery q(db);
            SqlError error;
            // Ids follow commit order, so this is the newest change committed before the join.
            if (Sql::exec(q, QStringLiteral("select coalesce(max(id), 0) from local_backend.changes"), {}, &error) &&
                q.next())
                out.head = q.value(0).toLongLong();
            if (Sql::exec(q,
                          QStringLiteral("select setting->>'mode' from local_backend.control where kind = "
                                         "'realtime:join' and strpos(?, scope) > 0 limit 1"),
                          {topic}, &error) &&
                q.next())
                out.mode = q.value(0).toString();
            for (const ValueCheck &check : checks) {
                QSqlQuery v(db);
                if (!Sql::exec(v, check.sql, {check.value}, &error)) {
                    out.badBindings << check.binding;
                    out.valueError = QStringLiteral("Error parsing `filter` params: %1").arg(error.message);
                }
            }
            return out;
        },
        this,
        [this, clientId, frame, channel, replyBindings, bindingError](JoinCheck check) mutable {
            Client *client = m_clients.value(clientId);
            if (!client)
                return;
            client->pendingJoins.remove(frame.topic);
            // Whatever becomes of the join, the filters it no longer needs are given back.
            const auto settle = qScopeGuard([this, client] { countChannels(client); });
            if (check.mode == QLatin1String("withhold"))
                return;
            if (check.mode == QLatin1String("error")) {
                reply(client, frame, QStringLiteral("error"), {{"reason", "UnableToJoin: forced by the test control"}});
                return;
            }
            if (!channel.bindings.isEmpty() && !isListening()) {
                reply(client, frame, QStringLiteral("error"), {{"reason", kUnavailable}});
                return;
            }
            for (auto it = check.badBindings.crbegin(); it != check.badBindings.crend(); ++it)
                channel.bindings.removeAt(*it);
            if (!check.valueError.isEmpty())
                bindingError = check.valueError;
            channel.afterChange = check.head;
            client->channels.insert(frame.topic, channel);
            if (!channel.bindings.isEmpty())
                publishSubscriptions();
            watchExpiry(client);
            QJsonObject response;
            if (frame.payload.contains("config"))
                response.insert("postgres_changes", replyBindings);
            reply(client, frame, QStringLiteral("ok"), response);
            if (!replyBindings.isEmpty()) {
                QJsonObject system{{"extension", "postgres_changes"},
                                   {"channel", frame.topic.mid(QStringLiteral("realtime:").size())}};
                if (bindingError.isEmpty()) {
                    system.insert("status", "ok");
                    system.insert("message", "Subscribed to PostgreSQL");
                } else {
                    system.insert("status", "error");
                    system.insert("message", bindingError);
                }
                push(client, frame.topic, QStringLiteral("system"), system, channel.joinRef);
            }
        },
        caller);
}

void RealtimeHub::publishSubscriptions() {
    if (!m_feed)
        return;
    // Each channel's bindings are shared, not copied: a publication costs a few words a channel.
    QHash<QString, qsizetype> groupOf;
    auto subscriptions = std::make_shared<FeedSubscriptions>();
    for (const Client *client : std::as_const(m_clients)) {
        for (const Channel &channel : client->channels) {
            if (channel.bindings.isEmpty())
                continue;
            auto group = groupOf.constFind(channel.identityKey);
            if (group == groupOf.cend()) {
                group = groupOf.insert(channel.identityKey, subscriptions->size());
                subscriptions->append({channel.identity, {}});
            }
            (*subscriptions)[group.value()].targets.append(
                FeedTarget{client->id, channel.topic, channel.bindings, channel.afterChange});
        }
    }
    m_feed->setSubscriptions(std::move(subscriptions));
}

bool RealtimeHub::event(QEvent *event) {
    if (event->type() == BatchEvent::type()) {
        auto *posted = static_cast<BatchEvent *>(event);
        if (posted->batch)
            onBatch(std::move(*posted->batch));
        else
            pushBatches();
        return true;
    }
    return QObject::event(event);
}

void RealtimeHub::onBatch(FeedBatch batch) {
    m_batches.push_back(std::move(batch));
    if (!m_draining)
        pushBatches();
}

void RealtimeHub::pushBatches() {
    m_draining = true;
    qint64 sent = 0;
    // Sockets are flushed and judged once per stretch, not per frame: a write (and the socket notifier it
    // switches) per frame was a large part of delivering to many subscribers.
    QSet<quint64> written;
    const auto settle = [this, &written] {
        for (quint64 clientId : std::as_const(written)) {
            Client *client = m_clients.value(clientId);
            if (!client || client->cut)
                continue;
            client->socket->flush();
            recount(client);
            if (client->unsent > m_server->config().realtimeBacklogBytes)
                overflow(client);
        }
        written.clear();
        trimTotal();
    };
    while (!m_batches.empty()) {
        FeedBatch &batch = m_batches.front();
        if (m_nextChange == 0) {
            for (const auto &[clientId, topic] : std::as_const(batch.failed)) {
                Client *client = m_clients.value(clientId);
                if (!client)
                    continue;
                const auto channel = client->channels.constFind(topic);
                if (channel == client->channels.cend())
                    continue;
                const QJsonValue joinRef = channel->joinRef;
                client->channels.remove(topic);
                countChannels(client);
                push(client, topic, QStringLiteral("phx_error"), {}, joinRef);
                publishSubscriptions();
            }
        }
        while (m_nextChange < batch.changes.size()) {
            const FeedChange &change = batch.changes.at(m_nextChange++);
            for (const FeedDelivery &delivery : change.deliveries) {
                Client *client = m_clients.value(delivery.client);
                if (!client)
                    continue;
                const auto channel = client->channels.constFind(delivery.topic);
                if (channel == client->channels.cend() || change.id <= channel->afterChange)
                    continue;
                // A socket that is closing sends no more data frames.
                if (client->cut || client->socket->state() != QAbstractSocket::ConnectedState)
                    continue;
                if (client->connection) {
                    const Realtime::ChangeFrameParts parts = Realtime::changeFrameParts(
                        channel->topicJson, channel->joinRefJson, delivery.ids, client->arrayForm);
                    const qint64 length = parts.head.size() + change.data.size() + parts.tail.size();
                    client->connection->write(Realtime::textFrameHeader(length) + parts.head);
                    client->connection->write(change.data);
                    client->connection->write(parts.tail);
                    sent += length;
                } else {
                    sent += client->socket->sendTextMessage(QString::fromUtf8(Realtime::changeFrame(
                        channel->topicJson, channel->joinRefJson, delivery.ids, change.data, client->arrayForm)));
                }
                written.insert(delivery.client);
            }
            // Let the sockets write and the other work run between large stretches.
            if (sent > std::min(kStepBytes, m_server->config().realtimeBacklogBytes)) {
                settle();
                QCoreApplication::postEvent(this, new BatchEvent, Qt::HighEventPriority);
                return;
            }
        }
        m_feed->served(batch.lastId);
        m_batches.pop_front();
        m_nextChange = 0;
    }
    settle();
    m_draining = false;
}

void RealtimeHub::overflow(Client *client) {
    bool changed = false;
    for (auto it = client->channels.begin(); it != client->channels.end();) {
        if (it->bindings.isEmpty()) {
            ++it;
            continue;
        }
        push(client, it->topic, QStringLiteral("phx_error"), {}, it->joinRef, Past::Allowed);
        it = client->channels.erase(it);
        changed = true;
    }
    countChannels(client);
    if (changed)
        publishSubscriptions();
}
