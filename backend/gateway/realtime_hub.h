#pragma once

#include "change_feed.h"
#include "db.h"
#include "http_types.h"
#include "realtime_protocol.h"

#include <QHash>
#include <QJsonArray>
#include <QObject>
#include <QTimer>

#include <deque>
#include <memory>

class GatewayServer;
class QHttpServerRequest;
class QTcpSocket;
class QWebSocket;

// /realtime/v1/websocket: Phoenix channels with postgres_changes. The change feed reads the change log in commit
// order; each subscriber receives a change only when its own role and claims may read the row (the table's row
// rules are evaluated on the changed row under the subscriber's identity) and its filter matches. A subscriber
// whose socket falls too far behind gets a channel error on its channels, never a silent gap.
// The hub, its sockets and its timers live on a thread of their own (the server's `realtime` thread); only
// acceptUpgrade and adopt are called from the server's thread.
class RealtimeHub : public QObject {
    Q_OBJECT
public:
    explicit RealtimeHub(GatewayServer *server);
    ~RealtimeHub() override;

    // Called for the upgrade request: true hands the socket to the WebSocket side; false after writing the
    // refusal (bad or missing API key).
    bool acceptUpgrade(const HttpRequest &request, const QHttpServerRequest &raw, QTcpSocket *socket) const;
    // A WebSocket out of its handshake, on its way from the server's thread to the hub's. Its first frames can
    // arrive before the hub has it: they are kept in order and handled first.
    struct Arrival {
        std::unique_ptr<QWebSocket> socket;
        QTcpSocket *connection = nullptr; // under the WebSocket, its child
        std::shared_ptr<QStringList> early;
        QMetaObject::Connection keeping;
    };
    // On the server's thread, as soon as the handshake is done.
    static Arrival arrive(std::unique_ptr<QWebSocket> socket);
    // The socket already moved (with the connection under it) to the hub's thread.
    void adopt(Arrival arrival);
    // Opens the LISTEN connection; false with `error` when the database cannot be reached. Later losses are
    // repaired by the feed itself; meanwhile joins that ask for changes are refused.
    bool startListening(QString *error);
    bool isListening() const;

    struct Binding {
        qint64 id = 0;
        QString event; // * INSERT UPDATE DELETE
        QString schema;
        QString table;
        QString filterText;
        bool hasFilter = false;
        Realtime::ChangeFilter filter;
    };
    struct Channel {
        QString topic;
        QJsonValue joinRef;
        RequestIdentity identity;
        QList<Binding> bindings;
        bool broadcastSelf = false;
        bool broadcastAck = false;
        QJsonObject joinConfig;
        QByteArray topicJson, joinRefJson; // as they go into every change frame
        // The last change committed before the join: the feed may still be handing over older ones, which a
        // channel that did not yet exist never receives.
        qint64 afterChange = 0;
    };
    struct Client;

protected:
    bool event(QEvent *event) override;

private:
    void onNewConnection(Arrival &arrival);
    void onText(quint64 clientId, const QString &text);
    void onBatch(FeedBatch batch);
    // Pushes queued batches in order, returning to the event loop after every kStepBytes.
    void pushBatches();
    void publishSubscriptions();
    // The socket holds more unsent bytes than allowed: its change channels fail instead of growing without end.
    void overflow(Client *client);
    void handleJoin(quint64 clientId, const Realtime::Frame &frame);
    void reply(Client *client, const Realtime::Frame &to, const QString &status, const QJsonObject &response);
    // Answers the bytes sent.
    qint64 push(Client *client, const QString &topic, const QString &event, const QJsonObject &payload,
                const QJsonValue &joinRef = QJsonValue::Null);
    void closeChannel(Client *client, const QString &topic, const QString &reason);
    // Closes the channel when its token expires, as the hosted server does (a newer token moves the deadline).
    void watchExpiry(quint64 clientId, const QString &topic, const RequestIdentity &identity);
    std::optional<RequestIdentity> identityFor(const QString &token, QString *reason) const;

    GatewayServer *m_server;
    static constexpr qint64 kStepBytes = 1 << 20;
    std::unique_ptr<ChangeFeed> m_feed;
    std::deque<FeedBatch> m_batches;
    qsizetype m_nextChange = 0; // in the first queued batch
    bool m_draining = false;
    QHash<quint64, Client *> m_clients;
    quint64 m_nextClient = 1;
};
