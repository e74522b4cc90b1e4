#pragma once

#include <QHash>
#include <QJsonObject>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QString>

class QTimer;
class WebSocketLink;
class RealtimeChannel;
class SupabaseClient;

// The realtime connection of one client: one WebSocket (Phoenix protocol vsn 1.0.0) shared by its channels.
// It opens with the first subscription and closes when the last channel is removed; heartbeat every 25 s (no
// reply by the next one: the connection is dropped); reconnects after 1, 2, 5, then every 10 s; the access token
// follows the session (sign-in, refresh, sign-out). Its timers run on the wall clock: they pace a real peer.
// Use it through SupabaseClient::channel()/removeChannel(); this class is for the client and for tests.
class RealtimeClient : public QObject {
    Q_OBJECT
public:
    enum class ConnectionState {
        Closed,     // no socket (no channel wants one)
        Connecting, // opening, or waiting to reconnect
        Open,       // connected; channels join
    };
    Q_ENUM(ConnectionState)

    explicit RealtimeClient(SupabaseClient *client);
    ~RealtimeClient() override;

    // `account`: the signed-in account the channel is opened for (RealtimeChannel::account()).
    RealtimeChannel *channel(const QString &name, QObject *owner = nullptr, const QString &account = {});
    void removeChannel(RealtimeChannel *channel);
    void removeAllChannels();
    QList<RealtimeChannel *> channels() const;

    // Token for joins; sent at once to the joined channels.
    void setAuth(const QString &accessToken);
    ConnectionState connectionState() const { return m_state; }

    // Test hook: breaks the connection as a network failure would (no clean close), so the reconnect path runs.
    void dropConnectionForTesting();

Q_SIGNALS:
    void connectionStateChanged(RealtimeClient::ConnectionState state);

private:
    friend class RealtimeChannel;

    void ensureConnected();
    void openSocket();
    void closeSocket();
    void socketConnected();
    void socketLost(const QString &reason);
    // Reconnects after the delay of the next try; the channels hear of the loss.
    void retryLater(const QString &reason);
    void textReceived(const QString &text);
    void sendHeartbeat();
    void setState(ConnectionState state);
    void forget(RealtimeChannel *channel);

    // For channels.
    QString makeRef();
    bool push(const QString &topic, const QString &event, const QJsonObject &payload, const QString &ref,
              const QString &joinRef = {});
    const QString &accessToken() const { return m_accessToken; }
    int joinTimeoutMs() const;
    int retryDelayMs(int tries) const;

    SupabaseClient *m_client;
    WebSocketLink *m_socket = nullptr;
    ConnectionState m_state = ConnectionState::Closed;
    QList<QPointer<RealtimeChannel>> m_channels;
    QHash<QString, int> m_topicUses;
    QString m_accessToken;
    QString m_pendingHeartbeat;
    quint64 m_ref = 0;
    int m_reconnectTries = 0;
    QTimer *m_heartbeatTimer;
    QTimer *m_reconnectTimer;
    QTimer *m_connectTimer;
};
