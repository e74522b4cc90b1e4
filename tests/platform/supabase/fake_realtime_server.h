/*
 * Runs a WebSocket server on the loopback address and lets a test play the far end of a realtime
 * connection. Each text frame from a client passes through onText, which records it first and then
 * picks an answer from joinMode and answerHeartbeats; both are read per frame, so a test may
 * change them while clients are connected. In the other direction sendChange builds a change frame
 * and send passes it to every socket still connected. It all runs on the event loop, so a test
 * must let the loop spin before it looks at the recorded state.
 */
#pragma once

// A loopback stand-in for the realtime service (Phoenix vsn 1.0.0 frames): answers joins and heartbeats as told,
// records every frame, and pushes changes on demand. Header-only, without Q_OBJECT.

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QList>
#include <QPointer>
#include <QWebSocket>
#include <QWebSocketServer>

struct FakeRealtimeServer {
    // Refuse answers a join with an error, Silent leaves it without any reply, and Mismatch
    // accepts it but names another table in the echoed listeners.
    enum class JoinMode { Ok, Refuse, Silent, Mismatch };
    JoinMode joinMode = JoinMode::Ok;
    bool answerHeartbeats = true;

    QList<QJsonObject> received; // every frame from the client
    QList<QUrl> connectionUrls;  // one per accepted connection
    int disconnections = 0;
    // Entries are never taken out. A socket deletes itself after disconnecting and its QPointer
    // turns null, so each loop tests the pointer, and the size counts connections so far, not open
    // ones.
    QList<QPointer<QWebSocket>> sockets;

    // Port 0 lets the system pick a free port, which port() then reports; a fixed number lets a
    // new server take the place of an earlier one at the same address.
    explicit FakeRealtimeServer(quint16 port = 0)
        : m_server(QStringLiteral("fake-realtime"), QWebSocketServer::NonSecureMode) {
        QObject::connect(&m_server, &QWebSocketServer::newConnection, &m_server, [this] {
            while (QWebSocket *socket = m_server.nextPendingConnection()) {
                sockets << socket;
                connectionUrls << socket->requestUrl();
                QObject::connect(socket, &QWebSocket::textMessageReceived, socket,
                                 [this, socket](const QString &text) { onText(socket, text); });
                QObject::connect(socket, &QWebSocket::disconnected, socket, [this, socket] {
                    ++disconnections;
                    socket->deleteLater();
                });
            }
        });
        m_server.listen(QHostAddress::LocalHost, port);
    }

    quint16 port() const { return m_server.serverPort(); }
    // The scheme is http although the server speaks WebSocket, so the connecting side has to
    // derive the ws address itself.
    QString url() const { return QStringLiteral("http://127.0.0.1:%1").arg(port()); }

    QList<QJsonObject> framesWithEvent(const QString &event) const {
        QList<QJsonObject> list;
        for (const QJsonObject &f : received) {
            if (f.value("event").toString() == event)
                list << f;
        }
        return list;
    }

    // The id the server gave to the n-th listener of a join.
    static qint64 bindingId(int index) { return 1000 + index; }

    void send(const QJsonObject &frame) {
        for (const QPointer<QWebSocket> &socket : std::as_const(sockets)) {
            if (socket && socket->state() == QAbstractSocket::ConnectedState)
                socket->sendTextMessage(QString::fromUtf8(QJsonDocument(frame).toJson(QJsonDocument::Compact)));
        }
    }

    // Sends the text untouched, so a test can also deliver something that is not valid JSON.
    void sendRaw(const QString &text) {
        for (const QPointer<QWebSocket> &socket : std::as_const(sockets)) {
            if (socket && socket->state() == QAbstractSocket::ConnectedState)
                socket->sendTextMessage(text);
        }
    }

    // `ids` names the listeners the change is meant for, as numbered by bindingId. An INSERT
    // carries only the new record, a DELETE only the old one, and an UPDATE both.
    void sendChange(const QString &topic, const QList<qint64> &ids, const QString &type, const QJsonObject &record,
                    const QJsonObject &oldRecord = {}, const QJsonArray &columns = {}) {
        QJsonArray idArray;
        for (qint64 id : ids)
            idArray.append(id);
        QJsonObject data{{"schema", "public"}, {"table", "ordenes"}, {"commit_timestamp", "2026-03-02T09:00:00.123Z"},
                         {"type", type},       {"columns", columns}, {"errors", QJsonValue::Null}};
        if (type != "DELETE")
            data.insert("record", record);
        if (type != "INSERT")
            data.insert("old_record", oldRecord);
        // The ref is null because a pushed change answers no frame of the client.
        send({{"topic", topic},
              {"event", "postgres_changes"},
              {"ref", QJsonValue::Null},
              {"payload", QJsonObject{{"ids", idArray}, {"data", data}}}});
    }

    // abort() cuts the connection without a closing handshake, so the client sees a sudden loss
    // rather than an orderly close.
    void dropAll() {
        for (const QPointer<QWebSocket> &socket : std::as_const(sockets)) {
            if (socket)
                socket->abort();
        }
    }

private:
    // The topic and ref are copied from the request, since the ref is what lets the client match a
    // reply to its own frame.
    void reply(QWebSocket *socket, const QJsonObject &frame, const QJsonObject &payload) {
        const QJsonObject out{
            {"topic", frame.value("topic")}, {"event", "phx_reply"}, {"ref", frame.value("ref")}, {"payload", payload}};
        socket->sendTextMessage(QString::fromUtf8(QJsonDocument(out).toJson(QJsonDocument::Compact)));
    }

    // Text that does not parse is still recorded, as an empty object, and gets no reply.
    void onText(QWebSocket *socket, const QString &text) {
        const QJsonObject frame = QJsonDocument::fromJson(text.toUtf8()).object();
        received << frame;
        const QString event = frame.value("event").toString();
        if (event == "heartbeat" && answerHeartbeats)
            reply(socket, frame, {{"status", "ok"}, {"response", QJsonObject()}});
        if (event == "phx_leave")
            reply(socket, frame, {{"status", "ok"}, {"response", QJsonObject()}});
        if (event != "phx_join")
            return;
        switch (joinMode) {
        case JoinMode::Silent:
            return;
        case JoinMode::Refuse:
            reply(socket, frame,
                  {{"status", "error"},
                   {"response", QJsonObject{{"reason", "InvalidJWTToken: Token has expired 12 seconds ago"}}}});
            return;
        case JoinMode::Ok:
        case JoinMode::Mismatch: {
            QJsonArray answered;
            const QJsonArray asked =
                frame.value("payload").toObject().value("config").toObject().value("postgres_changes").toArray();
            // Listeners are numbered by position: the first gets id 1000, the second 1001. The
            // rest of each entry is echoed as asked, so a client can compare the answer with its
            // request.
            for (int i = 0; i < asked.size(); ++i) {
                QJsonObject entry = asked.at(i).toObject();
                entry.insert("id", bindingId(i));
                if (joinMode == JoinMode::Mismatch)
                    entry.insert("table", "otra_tabla");
                answered.append(entry);
            }
            reply(socket, frame, {{"status", "ok"}, {"response", QJsonObject{{"postgres_changes", answered}}}});
            return;
        }
        }
    }

    // Declared last and so destroyed first: the lists and counters its handlers write to still
    // exist while it shuts down.
    QWebSocketServer m_server;
};
