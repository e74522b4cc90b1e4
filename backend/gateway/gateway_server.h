#pragma once

#include "db.h"
#include "gateway_config.h"
#include "http_types.h"
#include "schema_cache.h"

#include <QAbstractHttpServer>
#include <QMutex>
#include <QTimer>

#include <memory>

class RealtimeHub;

// The one HTTP front: checks the API key, works out who is calling, hands the request to its service and
// writes the answer once the service is done — only if the client is still connected.
class GatewayServer : public QAbstractHttpServer {
    Q_OBJECT
public:
    GatewayServer(const GatewayConfig &config, QObject *parent = nullptr);
    ~GatewayServer() override;

    // Reads the catalog; false when the database cannot be reached.
    bool loadSchema(QString *error);
    std::shared_ptr<const SchemaCache> schema() const;
    const GatewayConfig &config() const { return m_config; }
    // The address clients use, once the port is known (before serving).
    void setPublicUrl(const QString &url) { m_config.publicUrl = url; }
    DbPool &pool() { return *m_pool; }

    // Who a request runs as: the bearer token when given, else the API key. Empty role with `error` set when
    // the token is not valid.
    RequestIdentity identify(const HttpRequest &request, QByteArray *error) const;

protected:
    bool handleRequest(const QHttpServerRequest &request, QTcpSocket *socket) override;
    void missingHandler(const QHttpServerRequest &request, QTcpSocket *socket) override;

private:
    void dispatch(const HttpRequest &request, std::shared_ptr<QHttpServerResponder> responder,
                  QPointer<QTcpSocket> socket);
    static void send(QHttpServerResponder &responder, const HttpReply &reply, bool head = false);

    GatewayConfig m_config;
    std::unique_ptr<DbPool> m_pool;
    mutable QMutex m_schemaMutex;
    std::shared_ptr<const SchemaCache> m_schema;
    RealtimeHub *m_realtime = nullptr;
    // Requests being answered; once none has been for a moment, freed memory goes back to the system.
    int m_inFlight = 0;
    QTimer *m_trim = nullptr;
};
