/*
 * Keeps one WebSocket alive for the channels in m_channels and passes messages between them and
 * the backend. Connecting goes ensureConnected(), openSocket(), socketConnected(), after which
 * each channel is told the socket is open and can join. Every loss, whether a socket signal, a
 * connect timeout or an unanswered heartbeat, ends in socketLost(), which discards the socket and
 * lets retryLater() arm the timer that runs openSocket() again. Incoming text is matched to a
 * channel by topic. Removing the last channel closes the socket and stops the timers, so nothing
 * reconnects without channels.
 */
#include "platform/supabase/realtime_client.h"

#include "platform/log.h"
#include "platform/net_parts.h"
#include "platform/supabase/realtime_channel.h"
#include "platform/supabase/supabase_client.h"
#include "platform/supabase/supabase_internal.h"

#include <QJsonDocument>
#include <QTimer>

RealtimeClient::RealtimeClient(SupabaseClient *client)
    : QObject(client)
    , m_client(client)
    , m_heartbeatTimer(new QTimer(this))
    , m_reconnectTimer(new QTimer(this))
    , m_connectTimer(new QTimer(this)) {
    m_heartbeatTimer->setInterval(client->options().realtimeHeartbeatMs);
    connect(m_heartbeatTimer, &QTimer::timeout, this, &RealtimeClient::sendHeartbeat);
    m_reconnectTimer->setSingleShot(true);
    connect(m_reconnectTimer, &QTimer::timeout, this, &RealtimeClient::openSocket);
    m_connectTimer->setSingleShot(true);
    connect(m_connectTimer, &QTimer::timeout, this, [this] { socketLost(QStringLiteral("connection_timeout")); });
    // Channels may join before setAuth() is first called, so the token starts as that of the
    // current session, or as the anonymous key when nobody is signed in.
    const std::optional<Session> session = client->auth().currentSession();
    m_accessToken = session ? session->accessToken : client->anonKey();
}

RealtimeClient::~RealtimeClient() {
    for (const QPointer<RealtimeChannel> &channel : std::as_const(m_channels)) {
        if (channel)
            channel->remove();
    }
    m_channels.clear();
    closeSocket();
}

RealtimeChannel *RealtimeClient::channel(const QString &name, QObject *owner, const QString &account) {
    // A name used before gets a topic of its own: the backend keeps one channel per topic, and the close of a
    // removed channel must not reach its successor.
    const int uses = m_topicUses[name]++;
    const QString topic = QStringLiteral("realtime:") + name + (uses ? QStringLiteral(":%1").arg(uses + 1) : QString());
    auto *channel = new RealtimeChannel(this, name, topic);
    channel->m_account = account;
    m_channels.append(channel);
    if (owner) {
        // The channel may be removed before its owner dies; the guard is null once it has been
        // deleted.
        QPointer<RealtimeChannel> guard(channel);
        connect(owner, &QObject::destroyed, this, [this, guard] {
            if (guard)
                removeChannel(guard);
        });
    }
    return channel;
}

void RealtimeClient::removeChannel(RealtimeChannel *channel) {
    // A null or already removed channel is ignored, so removing twice does nothing.
    if (!channel || !m_channels.contains(channel))
        return;
    // remove() runs while the socket may still be open, because forget() closes it when this was
    // the last channel. Deletion is deferred since the call can come from one of the channel's own
    // callbacks.
    channel->remove();
    forget(channel);
    channel->deleteLater();
}

void RealtimeClient::removeAllChannels() {
    // removeChannel() edits m_channels, so the loop walks a copy.
    const auto channels = m_channels;
    for (const QPointer<RealtimeChannel> &channel : channels)
        removeChannel(channel);
}

void RealtimeClient::forget(RealtimeChannel *channel) {
    // Entries whose channel was deleted elsewhere are purged too; otherwise they would keep the
    // list non-empty and the socket open.
    m_channels.removeIf([channel](const QPointer<RealtimeChannel> &c) { return !c || c == channel; });
    if (m_channels.isEmpty())
        closeSocket();
}

QList<RealtimeChannel *> RealtimeClient::channels() const {
    QList<RealtimeChannel *> list;
    for (const QPointer<RealtimeChannel> &channel : m_channels) {
        if (channel)
            list << channel;
    }
    return list;
}

void RealtimeClient::setAuth(const QString &accessToken) {
    if (accessToken == m_accessToken)
        return;
    // Stored before the channels are told, so a join sent from here on already carries the new
    // token.
    m_accessToken = accessToken;
    for (const QPointer<RealtimeChannel> &channel : std::as_const(m_channels)) {
        if (channel)
            channel->sendAccessToken(accessToken);
    }
}

void RealtimeClient::ensureConnected() {
    // In Connecting either a socket is opening or the retry timer is running; opening here as well
    // would cut that attempt short and bypass the delay.
    if (m_state == ConnectionState::Closed)
        openSocket();
}

void RealtimeClient::openSocket() {
    m_reconnectTimer->stop();
    if (m_socket) {
        // Disconnecting before abort() keeps the old socket's closing signals from being taken for
        // a loss of the new one.
        m_socket->disconnect(this);
        m_socket->abort();
        m_socket->deleteLater();
    }
    QUrl url = m_client->endpoint(QStringLiteral("/realtime/v1/websocket"));
    url.setScheme(url.scheme() == QLatin1String("https") ? QStringLiteral("wss") : QStringLiteral("ws"));
    // The key is percent-encoded beforehand because characters such as '+' or '&' would change
    // meaning in a query; StrictMode takes the result as already encoded.
    url.setQuery(QStringLiteral("apikey=") + QString::fromLatin1(SupabaseInternal::percentEncode(m_client->anonKey())) +
                     QStringLiteral("&vsn=1.0.0"),
                 QUrl::StrictMode);

    const NetParts *net = netParts();
    if (!net) {
        // As a refused connection: retried on the same schedule.
        m_socket = nullptr;
        retryLater(QStringLiteral("no se pudo cargar el módulo de red"));
        return;
    }
    WebSocketLink *socket = net->newWebSocket(this);
    m_socket = socket;
    // Each handler compares its socket with m_socket, so a signal from a replaced or dropped
    // socket has no effect on the current connection.
    connect(socket, &WebSocketLink::connected, this, [this, socket] {
        if (socket == m_socket)
            socketConnected();
    });
    connect(socket, &WebSocketLink::disconnected, this, [this, socket] {
        if (socket == m_socket)
            socketLost(QStringLiteral("connection_closed"));
    });
    connect(socket, &WebSocketLink::failed, this, [this, socket] {
        if (socket == m_socket)
            socketLost(socket->errorString());
    });
    connect(socket, &WebSocketLink::textReceived, this, [this, socket](const QString &text) {
        if (socket == m_socket)
            textReceived(text);
    });
    // State and timer are set before open(): socketLost() ignores losses while the state is
    // Closed, so a failure raised inside open() would otherwise go unnoticed. The join time limit
    // also bounds the opening of the socket.
    setState(ConnectionState::Connecting);
    m_connectTimer->start(joinTimeoutMs());
    socket->open(url);
}

void RealtimeClient::closeSocket() {
    m_heartbeatTimer->stop();
    m_reconnectTimer->stop();
    m_connectTimer->stop();
    m_pendingHeartbeat.clear();
    if (m_socket) {
        WebSocketLink *socket = m_socket;
        m_socket = nullptr;
        // Signals are cut before close(), so a deliberate close doesn't reach socketLost() and
        // schedule a reconnect.
        socket->disconnect(this);
        socket->close();
        socket->deleteLater();
    }
    setState(ConnectionState::Closed);
}

void RealtimeClient::socketConnected() {
    m_connectTimer->stop();
    // Only a connection that really opened resets the count, so repeated failed attempts keep
    // moving to longer delays.
    m_reconnectTries = 0;
    m_pendingHeartbeat.clear();
    setState(ConnectionState::Open);
    m_heartbeatTimer->start();
    Log::info(lcSupabase(), QStringLiteral("Conexión en tiempo real abierta"));
    // Channel code run from this loop can add or remove channels, so it walks a copy; the
    // QPointers turn null for channels deleted meanwhile.
    const auto channels = m_channels;
    for (const QPointer<RealtimeChannel> &channel : channels) {
        if (channel)
            channel->socketOpened();
    }
}

void RealtimeClient::socketLost(const QString &reason) {
    // With no socket a retry is already pending, so one loss reported twice doesn't count as two
    // tries.
    if (m_state == ConnectionState::Closed || !m_socket)
        return;
    m_heartbeatTimer->stop();
    m_connectTimer->stop();
    m_pendingHeartbeat.clear();
    WebSocketLink *socket = m_socket;
    m_socket = nullptr;
    socket->disconnect(this);
    socket->abort();
    // Deferred because this often runs inside a signal of that very socket.
    socket->deleteLater();
    retryLater(reason);
}

void RealtimeClient::retryLater(const QString &reason) {
    const int delay = retryDelayMs(++m_reconnectTries);
    Log::warning(lcSupabase(),
                 QStringLiteral("Conexión en tiempo real perdida (%1); reintento en %2 ms").arg(reason).arg(delay));
    // State and timer are set before the channels hear of the loss. A channel calling
    // ensureConnected() then opens no second socket, and if a callback removes the last channel,
    // closeSocket() stops the timer started here.
    setState(ConnectionState::Connecting);
    m_reconnectTimer->start(delay);
    const auto channels = m_channels;
    for (const QPointer<RealtimeChannel> &channel : channels) {
        if (channel)
            channel->socketClosed(reason);
    }
}

void RealtimeClient::dropConnectionForTesting() {
    socketLost(QStringLiteral("connection_closed"));
}

void RealtimeClient::textReceived(const QString &text) {
    QJsonParseError error{};
    const QJsonDocument doc = QJsonDocument::fromJson(text.toUtf8(), &error);
    if (error.error != QJsonParseError::NoError || !doc.isObject()) {
        Log::warning(lcSupabase(), QStringLiteral("Mensaje en tiempo real ilegible descartado"));
        return;
    }
    const QJsonObject message = doc.object();
    const QString topic = message.value(QLatin1String("topic")).toString();
    const QString event = message.value(QLatin1String("event")).toString();
    const QJsonObject payload = message.value(QLatin1String("payload")).toObject();
    const QJsonValue refValue = message.value(QLatin1String("ref"));
    // The ref is accepted as a string or a number and compared as text, so 7 and "7" match;
    // anything else becomes empty.
    const QString ref = refValue.isString()   ? refValue.toString()
                        : refValue.isDouble() ? QString::number(refValue.toInteger())
                                              : QString();

    if (topic == QLatin1String("phoenix")) {
        // Only the reply to the latest heartbeat counts; a late answer to an older one leaves the
        // pending ref in place.
        if (event == QLatin1String("phx_reply") && !ref.isEmpty() && ref == m_pendingHeartbeat)
            m_pendingHeartbeat.clear();
        return;
    }
    for (const QPointer<RealtimeChannel> &channel : std::as_const(m_channels)) {
        if (channel && channel->topic() == topic) {
            channel->handleMessage(event, payload, ref);
            // Topics are unique per channel name use, and returning at once avoids stepping on
            // through a list the handler may have changed. A message for an unknown topic, such as
            // a late one for a removed channel, is dropped.
            return;
        }
    }
}

void RealtimeClient::sendHeartbeat() {
    if (m_state != ConnectionState::Open)
        return;
    // A ref still pending from the previous tick means a whole interval passed without a reply. At
    // 25 s, a heartbeat sent at 25 s and unanswered drops the connection at 50 s.
    if (!m_pendingHeartbeat.isEmpty()) {
        socketLost(QStringLiteral("heartbeat_timeout"));
        return;
    }
    m_pendingHeartbeat = makeRef();
    push(QStringLiteral("phoenix"), QStringLiteral("heartbeat"), QJsonObject(), m_pendingHeartbeat);
}

void RealtimeClient::setState(ConnectionState state) {
    if (state == m_state)
        return;
    // Stored before the signal, so slots that query connectionState() see the new value.
    m_state = state;
    Q_EMIT connectionStateChanged(state);
}

QString RealtimeClient::makeRef() {
    // Heartbeats and channels share this counter and reconnecting doesn't reset it, so a reply
    // can't match a request from an earlier connection.
    return QString::number(++m_ref);
}

bool RealtimeClient::push(const QString &topic, const QString &event, const QJsonObject &payload, const QString &ref,
                          const QString &joinRef) {
    // Nothing is queued: false means the message was dropped, and the caller must send it again
    // once the connection is open.
    if (m_state != ConnectionState::Open || !m_socket)
        return false;
    QJsonObject message{{"topic", topic}, {"event", event}, {"payload", payload}, {"ref", ref}};
    if (!joinRef.isEmpty())
        message.insert(QStringLiteral("join_ref"), joinRef);
    m_socket->sendText(QString::fromUtf8(QJsonDocument(message).toJson(QJsonDocument::Compact)));
    return true;
}

int RealtimeClient::joinTimeoutMs() const {
    return m_client->options().realtimeJoinTimeoutMs;
}

int RealtimeClient::retryDelayMs(int tries) const {
    const QList<int> &delays = m_client->options().realtimeReconnectMs;
    if (delays.isEmpty())
        return 10000;
    // Tries count from 1 and the last delay repeats. With four delays, try 1 reads index 0, and
    // try 6 is clamped to 4 and reads index 3.
    return delays.at(std::clamp(tries, 1, int(delays.size())) - 1);
}
