#pragma once

#include "db.h"
#include "http_types.h"
#include "realtime_protocol.h"

#include <QHash>
#include <QJsonArray>
#include <QObject>
#include <QSqlDriver>
#include <QTimer>

class GatewayServer;
class QHttpServerRequest;
class QTcpSocket;
class QWebSocket;

// /realtime/v1/websocket: Phoenix channels with postgres_changes. Changes arrive as NOTIFY ids of change-log
// rows; each subscriber receives a change only when its own role and claims may read the row (the table's
// row rules are evaluated on the changed row under the subscriber's identity) and its filter matches.
class RealtimeHub : public QObject {
    Q_OBJECT
public:
    explicit RealtimeHub(GatewayServer *server);
    ~RealtimeHub() override;

    // Called for the upgrade request: true hands the socket to the WebSocket side; false after writing the
    // refusal (bad or missing API key).
    bool acceptUpgrade(const HttpRequest &request, const QHttpServerRequest &raw, QTcpSocket *socket);
    // Opens the LISTEN connection; false with `error` when the database cannot be reached.
    bool startListening(QString *error);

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
    };
    struct Client;

private:
    void onNewConnection();
    void onText(quint64 clientId, const QString &text);
    void onNotification(const QString &name, QSqlDriver::NotificationSource source, const QVariant &payload);
    void handleJoin(quint64 clientId, const Realtime::Frame &frame);
    void reply(Client *client, const Realtime::Frame &to, const QString &status, const QJsonObject &response);
    void push(Client *client, const QString &topic, const QString &event, const QJsonObject &payload,
              const QJsonValue &joinRef = QJsonValue::Null);
    void closeChannel(Client *client, const QString &topic, const QString &reason);
    // Closes the channel when its token expires, as the hosted server does (a newer token moves the deadline).
    void watchExpiry(quint64 clientId, const QString &topic, const RequestIdentity &identity);
    void deliverChange(qint64 changeId, const QString &table);
    std::optional<RequestIdentity> identityFor(const QString &token, QString *reason) const;

    GatewayServer *m_server;
    std::unique_ptr<DbPool> m_worker; // one thread: changes are delivered in commit order
    QHash<quint64, Client *> m_clients;
    quint64 m_nextClient = 1;
    QString m_listenerName;
    QTimer m_cleanup;
};
