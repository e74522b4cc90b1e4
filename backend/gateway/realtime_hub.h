#pragma once

#include "change_feed.h"
#include "db.h"
#include "http_types.h"
#include "realtime_protocol.h"

#include <QHash>
#include <QJsonArray>
#include <QObject>
#include <QPointer>
#include <QTimer>

#include <deque>

class GatewayServer;
class QHttpServerRequest;
class QTcpSocket;
class QWebSocket;

// /realtime/v1/websocket: Phoenix channels with postgres_changes. The change feed reads the change log in commit
// order; each subscriber receives a change only when its own role and claims may read the row (the table's row
// rules are evaluated on the changed row under the subscriber's identity) and its filter matches. A subscriber
// whose socket falls too far behind gets a channel error on its channels, never a silent gap.
//
// What a socket is sent and does not read stays with the gateway, so every send counts against the socket's
// backlog (the config's realtimeBacklogBytes): changes fail its change channels past it, and a socket past it when
// anything else is to be sent (a reply, a broadcast, a notice) or once the WebSocket layer answered what it read
// (pongs) is cut off, as is the one holding the most while all sockets together hold more than
// realtimeTotalBacklogBytes. A socket so holds at most its bound and one message. A channel holds at most
// kMaxBindingsPerChannel bindings and a socket kMaxBindingsPerSocket; the texts of a socket's channels (their
// topics, join references and filters) hold at most the config's channelTextBytes, whatever the number of joins.
//
// What a socket holds counts against its connection's account (HeldBytes) as well: the unfinished message it is
// sending (the frames the WebSocket layer decoded so far, and a frame still arriving), its channels' texts, each
// join's message while the database checks it, and what waits to be sent. All of it goes with the socket.
class RealtimeHub : public QObject {
    Q_OBJECT
public:
    explicit RealtimeHub(GatewayServer *server);
    ~RealtimeHub() override;

    // Called for an upgrade request whose key was accepted: true hands the socket to the WebSocket side; false when
    // it asks for no WebSocket.
    bool acceptUpgrade(const HttpRequest &request, QTcpSocket *socket);
    // Opens the LISTEN connection; false with `error` when the database cannot be reached. Later losses are
    // repaired by the feed itself; meanwhile joins that ask for changes are refused.
    bool startListening(QString *error);
    bool isListening() const;

    // Far beyond what a page asks for (a few bindings a channel, a few dozen channels): each join is answered and
    // every binding is published to the change feed and checked against every change.
    static constexpr int kMaxBindingsPerChannel = 100;
    static constexpr int kMaxBindingsPerSocket = 1000;

    struct Channel {
        QString topic;
        QJsonValue joinRef;
        RequestIdentity identity;
        QString identityKey; // the feed groups subscribers by it
        // As the feed takes them: published by sharing this list, never by copying each binding.
        QList<FeedBinding> bindings;
        bool broadcastSelf = false;
        bool broadcastAck = false;
        qint64 textBytes = 0;              // of its topic, join reference and filters
        QByteArray topicJson, joinRefJson; // as they go into every change frame
        // The last change committed before the join: the feed may still be handing over older ones, which a
        // channel that did not yet exist never receives.
        qint64 afterChange = 0;
    };
    struct Client;

protected:
    bool event(QEvent *event) override;

private:
    void onNewConnection();
    void onText(quint64 clientId, const QString &text);
    // A frame of a message the WebSocket layer decoded (`bytes` of text), the message's last or not.
    void onFrame(quint64 clientId, qint64 bytes, bool last);
    // After the WebSocket layer read what arrived: what is left of a frame still arriving, and its answers (pongs)
    // judged against the backlog.
    void afterInput(quint64 clientId);
    // What the socket's channels and joins hold of its account, but for `except`'s.
    static qint64 channelsCharge(const Client *client, const QString &except = {});
    // Gives back what channels (and joins) the socket no longer has held.
    void countChannels(Client *client);
    void onBatch(FeedBatch batch);
    // Pushes queued batches in order, returning to the event loop after every kStepBytes (at most the backlog a
    // socket may hold, so that one stretch never makes a socket that reads along look behind).
    void pushBatches();
    void publishSubscriptions();
    // The socket holds more unsent bytes than allowed: its change channels fail instead of growing without end.
    void overflow(Client *client);
    // A join that came in a message of `messageBytes` (as the WebSocket layer decoded it).
    void handleJoin(quint64 clientId, const Realtime::Frame &frame, qint64 messageBytes);
    void reply(Client *client, const Realtime::Frame &to, const QString &status, const QJsonObject &response);
    // How a send treats a socket that then holds more than its backlog.
    enum class Past {
        Cut,     // cut off: it does not read what it is sent
        Allowed, // the channel errors that tell a subscriber he fell behind
    };
    // Writes one text frame (its UTF-8 JSON) and counts it against the socket's backlog; false when the socket is
    // closing or was cut off.
    bool send(Client *client, const QByteArray &text, Past past = Past::Cut);
    bool push(Client *client, const QString &topic, const QString &event, const QJsonObject &payload,
              const QJsonValue &joinRef = QJsonValue::Null, Past past = Past::Cut);
    // Takes the socket's unsent bytes into the total anew.
    void recount(Client *client);
    // Closes the connection at once: what it held is freed.
    void cut(Client *client);
    // While all sockets together hold more than allowed, cuts off the one holding the most.
    void trimTotal();
    void closeChannel(Client *client, const QString &topic, const QString &reason);
    // Closes each channel when its token expires, as the hosted server does (a newer token moves the deadline): the
    // socket's timer is set for the first of them, and goes with the socket.
    void watchExpiry(Client *client);
    void closeExpired(quint64 clientId);
    std::optional<RequestIdentity> identityFor(const QString &token, QString *reason) const;

    GatewayServer *m_server;
    // A batch for a few hundred subscribers is a few megabytes: in 1 MB stretches each one waited behind the
    // requests handled between them (p99 0.6–1 s against 0.3 s, bench_gateway_load 20 200 in turns).
    static constexpr qint64 kStepBytes = 4 << 20;
    std::unique_ptr<ChangeFeed> m_feed;
    std::deque<FeedBatch> m_batches;
    QList<QPointer<QTcpSocket>> m_upgrading; // accepted upgrades whose WebSocket has not come yet
    qsizetype m_nextChange = 0;              // in the first queued batch
    bool m_draining = false;
    QHash<quint64, Client *> m_clients;
    quint64 m_nextClient = 1;
    qint64 m_unsent = 0; // of all sockets, as last counted
};
