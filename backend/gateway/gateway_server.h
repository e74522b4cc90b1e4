#pragma once

#include "db.h"
#include "gateway_config.h"
#include "held_bytes.h"
#include "http_types.h"
#include "schema_cache.h"

#include <QAbstractHttpServer>
#include <QMutex>
#include <QTimer>

#include <functional>
#include <map>
#include <memory>

class RealtimeHub;

// The answers of one connection, written in the order its requests came: pipelined requests finish in any
// order, and a client matches answers to requests by position. A child of its socket, gone with it. The answers
// waiting for the ones before them count against the connection's account.
class AnswerOrder : public QObject {
    Q_OBJECT
public:
    static AnswerOrder *of(QTcpSocket *socket);
    ~AnswerOrder() override;
    // The place of the next request read from the connection.
    quint64 take();
    // Requests read whose answers are not written whole yet (one being streamed among them).
    quint64 pending() const { return m_taken - m_written; }
    // Writes the answer of `turn` (`bytes` of it held in memory) once every earlier one is written whole. `write`
    // calls the function it is given once its answer is written whole, then or later (a body streamed as the
    // client reads it).
    using Writer = std::function<void(std::function<void()> written)>;
    void complete(quint64 turn, qint64 bytes, Writer write);

private:
    using QObject::QObject;
    void writeNext();
    void count();
    // Tells the connection how many answers it is owed (GuardedSocket::setAnswersOwed).
    void owe();
    quint64 m_taken = 0;
    quint64 m_written = 0;
    bool m_writing = false; // an answer is being written
    bool m_inWriteNext = false;
    std::map<quint64, std::pair<qint64, Writer>> m_waiting;
    qint64 m_waitingBytes = 0;
    std::shared_ptr<HeldBytes::Account> m_account;
};

// The one HTTP front: checks the API key, works out who is calling, hands the request to its service and
// writes the answer once the service is done — only if the client is still connected.
class GatewayServer : public QAbstractHttpServer {
    Q_OBJECT
public:
    GatewayServer(const GatewayConfig &config, QObject *parent = nullptr);
    ~GatewayServer() override;

    // Reads the catalog; false when the database cannot be reached.
    bool loadSchema(QString *error);
    // Reads the catalog again in the background (the database announced a change of schema).
    void reloadSchema();
    std::shared_ptr<const SchemaCache> schema() const;
    const GatewayConfig &config() const { return m_config; }
    // The address clients use, once the port is known (before serving).
    void setPublicUrl(const QString &url) { m_config.publicUrl = url; }
    // Tells the database where this backend serves its files (the origin of the public address), which the
    // stored-address checks accept as the backend's own; false when it could not be written.
    bool recordOwnOrigin(QString *error);
    DbPool &pool() { return *m_pool; }

    // Who a request runs as: the bearer token when given, else the API key. Empty role with `error` set when
    // the token is not valid.
    RequestIdentity identify(const HttpRequest &request, QByteArray *error) const;
    // Whom a request comes from (Admission::caller): the member of a valid token, else the role of a valid key, else
    // nobody (empty). Loopback tells no two callers apart by their address.
    QString callerOf(const HttpRequest &request) const;
    // Whether the key a request carries lets it on, judged from its method, route, query and headers alone: the
    // connection's guard asks before reading its body, and the request is checked again once read. A write the
    // caller's role may not make at all (no privilege on the table, a token that is not valid) is refused with its
    // body unread.
    Admission admit(const HttpRequest &head) const;
    // What the gateway holds for its connections (HeldBytes).
    const std::shared_ptr<HeldBytes> &held() const { return m_held; }

protected:
    bool handleRequest(const QHttpServerRequest &request, QTcpSocket *socket) override;
    void missingHandler(const QHttpServerRequest &request, QTcpSocket *socket) override;

private:
    using Answer = std::function<void(const HttpReply &)>;
    // Answers the request just read from `socket` in its turn (nothing when the client left meanwhile); what its
    // body holds (`hold`) is given back to the server's own copy once the answer is made.
    static Answer answerInTurn(const QHttpServerRequest &request, QTcpSocket *socket, bool head,
                               std::shared_ptr<HeldBytes::Hold> hold = nullptr);
    // A write the caller's role may not make whatever its body holds.
    std::optional<HttpReply> refusedWrite(const HttpRequest &head) const;
    // Serves the request as `caller` (its share of the database workers), its large answers kept in files that
    // count against its connection's account (`room`).
    void dispatch(const HttpRequest &request, Answer answer, const QString &caller, const SpoolRoom &room);
    void forwardToFunction(const HttpRequest &request, Answer answer, const QString &caller);
    // Writes the answer; `written` once it is written whole.
    static void send(const std::shared_ptr<QHttpServerResponder> &responder, const HttpReply &reply, bool head,
                     std::function<void()> written);

    GatewayConfig m_config;
    std::shared_ptr<HeldBytes> m_held;
    std::unique_ptr<DbPool> m_pool;
    mutable QMutex m_schemaMutex;
    std::shared_ptr<const SchemaCache> m_schema;
    RealtimeHub *m_realtime = nullptr;
    // A refused realtime request's answer, which the server asks for right after (missingHandler).
    std::optional<std::pair<QTcpSocket *, HttpReply>> m_refusedRealtime;
    // Requests being answered; once none has been for a moment, freed memory goes back to the system.
    int m_inFlight = 0;
    bool m_reloading = false;
    bool m_reloadAgain = false;
    QTimer *m_trim = nullptr;
};
