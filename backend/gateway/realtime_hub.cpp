#include "realtime_hub.h"

#include "gateway_server.h"
#include "jwt.h"
#include "rest_sql.h"

#include <QDateTime>
#include <QHttpServerRequest>
#include <QJsonDocument>
#include <QSqlError>
#include <QSqlQuery>
#include <QTcpSocket>
#include <QUrlQuery>
#include <QWebSocket>

#include <limits>

struct RealtimeHub::Client {
    quint64 id = 0;
    QWebSocket *socket = nullptr;
    bool arrayForm = false;
    RequestIdentity socketIdentity; // from the API key
    QHash<QString, Channel> channels;
    QTimer idle;
};

namespace {

// Subscribers that share one identity are checked together.
struct Group {
    RequestIdentity identity;
    struct Target {
        quint64 client;
        QString topic;
        QList<RealtimeHub::Binding> bindings;
    };
    QList<Target> targets;
};

struct Delivery {
    QJsonObject data;                                      // the change, as sent
    QList<QPair<QPair<quint64, QString>, QJsonArray>> ids; // (client, topic) → binding ids
};

qint64 bindingId(const QString &event, const QString &schema, const QString &table, const QString &filter) {
    const QByteArray key =
        (event + QLatin1Char('|') + schema + QLatin1Char('|') + table + QLatin1Char('|') + filter).toUtf8();
    return static_cast<qint64>(qHash(key, 0x5eed) & 0x7fffffff);
}

QString identityKey(const RequestIdentity &id) {
    return id.role + QLatin1Char('|') + QString::fromUtf8(QJsonDocument(id.claims).toJson(QJsonDocument::Compact));
}

// The SELECT rules of `table` for `role`, as one boolean expression over a row aliased as the table.
QString visibilityExpression(QSqlDatabase &db, const QString &table, const QString &role) {
    if (role == QLatin1String("service_role"))
        return QStringLiteral("true");
    thread_local QHash<QString, QString> cache;
    const QString key = table + QLatin1Char('|') + role;
    const auto it = cache.constFind(key);
    if (it != cache.cend())
        return it.value();
    QSqlQuery q(db);
    SqlError error;
    const QString sql = QStringLiteral(R"(
        select c.relrowsecurity,
          (select string_agg('coalesce((' || pg_get_expr(p.polqual, p.polrelid) || '), false)', ' or ')
             from pg_policy p where p.polrelid = c.oid and p.polcmd in ('r', '*') and p.polpermissive
               and p.polqual is not null
               and (0 = any(p.polroles) or exists (select 1 from pg_roles r where r.oid = any(p.polroles)
                                                                              and r.rolname = ?))),
          (select string_agg('coalesce((' || pg_get_expr(p.polqual, p.polrelid) || '), false)', ' and ')
             from pg_policy p where p.polrelid = c.oid and p.polcmd in ('r', '*') and not p.polpermissive
               and p.polqual is not null
               and (0 = any(p.polroles) or exists (select 1 from pg_roles r where r.oid = any(p.polroles)
                                                                              and r.rolname = ?)))
        from pg_class c join pg_namespace n on n.oid = c.relnamespace
        where n.nspname = 'public' and c.relname = ?)");
    QString expr = QStringLiteral("false");
    if (Sql::exec(q, sql, {role, role, table}, &error) && q.next()) {
        const QString privilege =
            QStringLiteral("has_table_privilege(current_user, %1, 'SELECT')")
                .arg(QLatin1Char('\'') + Sql::quoteIdent(QStringLiteral("public")) + QLatin1Char('.') +
                     Sql::quoteIdent(table).replace(QLatin1Char('\''), QLatin1String("''")) + QLatin1Char('\''));
        if (!q.value(0).toBool()) {
            expr = privilege;
        } else {
            const QString permissive = q.value(1).isNull() ? QStringLiteral("false") : q.value(1).toString();
            const QString restrictive = q.value(2).isNull() ? QStringLiteral("true") : q.value(2).toString();
            expr = QStringLiteral("%1 and (%2) and (%3)").arg(privilege, permissive, restrictive);
        }
    }
    cache.insert(key, expr);
    return expr;
}

Delivery evaluate(QSqlDatabase &db, qint64 changeId, const QList<Group> &groups,
                  const std::shared_ptr<const SchemaCache> &schema) {
    Delivery out;
    QSqlQuery q(db);
    SqlError error;
    if (!Sql::exec(q,
                   QStringLiteral("select schema_name, table_name, change_type, record::text, old_record::text, "
                                  "auth.iso(commit_timestamp) from local_backend.changes where id = ?"),
                   {changeId}, &error) ||
        !q.next())
        return out;
    const QString table = q.value(1).toString();
    const QString type = q.value(2).toString();
    const QString record = q.value(3).toString();
    const QString oldRecord = q.value(4).toString();
    const QString commitTs = q.value(5).toString();
    q.finish();
    const SchemaRelation *rel = schema ? schema->relation(table) : nullptr;
    if (!rel)
        return out;
    // Rules and filters look at the row as it is after the change (before it, for a delete).
    const QString row = type == QLatin1String("DELETE") ? oldRecord : record;
    QJsonArray columns;
    for (const SchemaColumn &c : rel->columns)
        columns.append(QJsonObject{{"name", c.name}, {"type", c.udtName}});
    out.data = QJsonObject{{"schema", "public"}, {"table", table},     {"commit_timestamp", commitTs},
                           {"type", type},       {"columns", columns}, {"errors", QJsonValue::Null}};
    if (type != QLatin1String("DELETE"))
        out.data.insert("record", QJsonDocument::fromJson(record.toUtf8()).object());
    if (type != QLatin1String("INSERT"))
        out.data.insert("old_record", QJsonDocument::fromJson(oldRecord.toUtf8()).object());

    for (const Group &group : groups) {
        // One query per identity: [visible, filter of binding 1, filter of binding 2, …].
        QStringList exprs{visibilityExpression(db, table, group.identity.role)};
        QVariantList params;
        QList<QPair<int, int>> filterSlots; // (target index, binding index) of each filter column
        for (int t = 0; t < group.targets.size(); ++t) {
            for (int b = 0; b < group.targets[t].bindings.size(); ++b) {
                const RealtimeHub::Binding &binding = group.targets[t].bindings[b];
                if (binding.event != QLatin1String("*") && binding.event != type)
                    continue;
                QString expr = QStringLiteral("true");
                if (binding.hasFilter) {
                    const QString col =
                        Sql::quoteIdent(table) + QLatin1Char('.') + Sql::quoteIdent(binding.filter.column);
                    static const QHash<QString, QString> kOps{{"eq", "="},   {"neq", "<>"}, {"lt", "<"},
                                                              {"lte", "<="}, {"gt", ">"},   {"gte", ">="}};
                    if (binding.filter.op == QLatin1String("in")) {
                        expr = QStringLiteral("coalesce(%1 = any(?), false)").arg(col);
                        params << RestSqlBuilder::arrayLiteral(binding.filter.list);
                    } else {
                        expr = QStringLiteral("coalesce(%1 %2 ?, false)").arg(col, kOps.value(binding.filter.op));
                        params << binding.filter.value;
                    }
                }
                exprs << expr;
                filterSlots.append({t, b});
            }
        }
        if (filterSlots.isEmpty())
            continue;
        QVariantList all{row};
        const QString sql = QStringLiteral("select %1 from jsonb_populate_record(null::public.%2, ?::jsonb) as %2")
                                .arg(exprs.join(QLatin1String(", ")), Sql::quoteIdent(table));
        // The record comes last in the text but its placeholder is the last one too.
        all = params;
        all << row;
        if (!Sql::beginRequest(db, group.identity, nullptr, true, &error)) {
            Sql::rollback(db);
            continue;
        }
        QSqlQuery check(db);
        const bool ok = Sql::exec(check, sql, all, &error) && check.next();
        const bool visible = ok && check.value(0).toBool();
        QHash<int, QJsonArray> idsByTarget;
        if (visible) {
            for (int i = 0; i < filterSlots.size(); ++i) {
                if (check.value(i + 1).toBool())
                    idsByTarget[filterSlots[i].first].append(
                        group.targets[filterSlots[i].first].bindings[filterSlots[i].second].id);
            }
        }
        check.finish();
        Sql::rollback(db);
        for (auto it = idsByTarget.cbegin(); it != idsByTarget.cend(); ++it) {
            const auto &target = group.targets[it.key()];
            out.ids.append({{target.client, target.topic}, it.value()});
        }
    }
    return out;
}

} // namespace

RealtimeHub::RealtimeHub(GatewayServer *server)
    : QObject(server)
    , m_server(server)
    , m_worker(std::make_unique<DbPool>(server->config().db, 1)) {
    connect(server, &QAbstractHttpServer::newWebSocketConnection, this, &RealtimeHub::onNewConnection);
    // Change-log rows are only needed until they were delivered.
    m_cleanup.setInterval(30000);
    connect(&m_cleanup, &QTimer::timeout, this, [this] {
        m_worker->runTask<bool>(
            [](QSqlDatabase &db) {
                QSqlQuery q(db);
                return q.exec(QStringLiteral(
                    "delete from local_backend.changes where commit_timestamp < now() - interval '1 minute'"));
            },
            this, [](bool) {});
    });
    m_cleanup.start();
}

RealtimeHub::~RealtimeHub() {
    for (Client *c : std::as_const(m_clients)) {
        c->socket->disconnect(this);
        delete c->socket;
        delete c;
    }
    m_clients.clear();
}

bool RealtimeHub::startListening(QString *error) {
    m_listenerName = QStringLiteral("realtime-listener");
    QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QPSQL"), m_listenerName);
    const DbParams &p = m_server->config().db;
    db.setHostName(p.host);
    db.setPort(p.port);
    db.setDatabaseName(p.name);
    db.setUserName(p.user);
    db.setPassword(p.password);
    if (!db.open()) {
        *error = db.lastError().text();
        return false;
    }
    connect(db.driver(),
            qOverload<const QString &, QSqlDriver::NotificationSource, const QVariant &>(&QSqlDriver::notification),
            this, &RealtimeHub::onNotification);
    if (!db.driver()->subscribeToNotification(QStringLiteral("local_backend_changes")) ||
        !db.driver()->subscribeToNotification(QStringLiteral("pgrst"))) {
        *error = db.driver()->lastError().text();
        return false;
    }
    return true;
}

bool RealtimeHub::acceptUpgrade(const HttpRequest &request, const QHttpServerRequest &raw, QTcpSocket *socket) {
    Q_UNUSED(raw);
    QByteArray key = request.queryValue(QStringLiteral("apikey")).toUtf8();
    if (key.isEmpty())
        key = request.header("x-api-key");
    if (key.isEmpty())
        key = request.header("apikey");
    const GatewayConfig &config = m_server->config();
    if (key == config.anonKey || key == config.serviceKey)
        return request.header("upgrade").toLower() == "websocket";
    const QByteArray body = key.isEmpty() ? QByteArray(R"({"error":"API key is missing"})")
                                          : QByteArray(R"({"error":"The token provided is not a valid JWT"})");
    socket->write("HTTP/1.1 401 Unauthorized\r\nContent-Type: application/json\r\nConnection: close\r\n"
                  "Content-Length: " +
                  QByteArray::number(body.size()) + "\r\n\r\n" + body);
    socket->flush();
    return false;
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
        client->socket = ws.release();
        client->socket->setParent(this);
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
        connect(client->socket, &QWebSocket::textMessageReceived, this,
                [this, clientId](const QString &text) { onText(clientId, text); });
        connect(client->socket, &QWebSocket::disconnected, this, [this, clientId] {
            Client *c = m_clients.take(clientId);
            if (!c)
                return;
            c->socket->deleteLater();
            delete c;
        });
    }
}

void RealtimeHub::reply(Client *client, const Realtime::Frame &to, const QString &status, const QJsonObject &response) {
    Realtime::Frame f;
    f.topic = to.topic;
    f.event = QStringLiteral("phx_reply");
    f.ref = to.ref;
    f.joinRef = to.joinRef;
    f.payload = QJsonObject{{"status", status}, {"response", response}};
    client->socket->sendTextMessage(QString::fromUtf8(Realtime::serialize(f, client->arrayForm)));
}

void RealtimeHub::push(Client *client, const QString &topic, const QString &event, const QJsonObject &payload,
                       const QJsonValue &joinRef) {
    Realtime::Frame f;
    f.topic = topic;
    f.event = event;
    f.payload = payload;
    f.ref = QJsonValue::Null;
    f.joinRef = client->arrayForm ? joinRef : QJsonValue(QJsonValue::Null);
    client->socket->sendTextMessage(QString::fromUtf8(Realtime::serialize(f, client->arrayForm)));
}

void RealtimeHub::closeChannel(Client *client, const QString &topic, const QString &reason) {
    const auto it = client->channels.find(topic);
    if (it == client->channels.end())
        return;
    const QJsonValue joinRef = it->joinRef;
    client->channels.erase(it);
    if (!reason.isEmpty()) {
        push(client, topic, QStringLiteral("system"),
             {{"extension", "system"}, {"status", "error"}, {"message", reason}, {"channel", topic.mid(9)}}, joinRef);
    }
    push(client, topic, QStringLiteral("phx_close"), {}, joinRef);
}

void RealtimeHub::watchExpiry(quint64 clientId, const QString &topic, const RequestIdentity &identity) {
    const QJsonValue exp = identity.claims.value("exp");
    if (!exp.isDouble())
        return;
    const qint64 expiresAt = static_cast<qint64>(exp.toDouble());
    const qint64 delayMs = qMax<qint64>(0, expiresAt * 1000 - QDateTime::currentMSecsSinceEpoch());
    if (delayMs > std::numeric_limits<int>::max())
        return; // the API keys live for years
    QTimer::singleShot(int(delayMs), this, [this, clientId, topic, expiresAt] {
        Client *client = m_clients.value(clientId);
        if (!client)
            return;
        const auto channel = client->channels.constFind(topic);
        if (channel == client->channels.cend() ||
            static_cast<qint64>(channel->identity.claims.value("exp").toDouble()) != expiresAt)
            return;
        closeChannel(client, topic, QStringLiteral("Token has expired 0 seconds ago"));
    });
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
        handleJoin(clientId, frame);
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
        watchExpiry(clientId, frame.topic, *identity);
        return;
    }
    if (frame.event == QLatin1String("broadcast")) {
        for (Client *other : std::as_const(m_clients)) {
            const auto target = other->channels.constFind(frame.topic);
            if (target == other->channels.cend() || (other == client && !channel->broadcastSelf))
                continue;
            push(other, frame.topic, QStringLiteral("broadcast"), frame.payload, target->joinRef);
        }
        if (channel->broadcastAck)
            reply(client, frame, QStringLiteral("ok"), {});
        return;
    }
    // presence and anything else a channel may send: acknowledged, nothing to do here.
    reply(client, frame, QStringLiteral("ok"), {});
}

void RealtimeHub::handleJoin(quint64 clientId, const Realtime::Frame &frame) {
    Client *client = m_clients.value(clientId);
    if (!client->channels.contains(frame.topic) && client->channels.size() >= 100) {
        reply(client, frame, QStringLiteral("error"), {{"reason", "ChannelRateLimitReached: Too many channels"}});
        return;
    }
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
    const QJsonObject config = frame.payload.value("config").toObject();
    Channel channel;
    channel.topic = frame.topic;
    channel.joinRef = frame.joinRef.isNull() ? frame.ref : frame.joinRef;
    channel.identity = *identity;
    channel.joinConfig = config;
    channel.broadcastSelf = config.value("broadcast").toObject().value("self").toBool();
    channel.broadcastAck = config.value("broadcast").toObject().value("ack").toBool();
    QJsonArray replyBindings;
    QString bindingError;
    const auto schema = m_server->schema();
    for (const QJsonValue &v : config.value("postgres_changes").toArray()) {
        const QJsonObject o = v.toObject();
        Binding b;
        b.event = o.value("event").toString(QStringLiteral("*")).toUpper();
        b.schema = o.value("schema").toString(QStringLiteral("public"));
        b.table = o.value("table").toString();
        b.filterText = o.value("filter").toString();
        b.id = bindingId(b.event, b.schema, b.table, b.filterText);
        QJsonObject echo{{"id", b.id},
                         {"event", o.value("event").toString(QStringLiteral("*"))},
                         {"schema", b.schema},
                         {"table", b.table}};
        if (o.contains("filter"))
            echo.insert("filter", b.filterText);
        replyBindings.append(echo);
        const SchemaRelation *rel = schema ? schema->relation(b.table) : nullptr;
        static const QStringList kEvents{"*", "INSERT", "UPDATE", "DELETE"};
        if (b.schema != QLatin1String("public") || !rel || !kEvents.contains(b.event)) {
            bindingError = QStringLiteral("Unable to subscribe to changes with given parameters. Please check "
                                          "Realtime is enabled for the given connect parameters: [schema: %1, "
                                          "table: %2, filters: [%3]]")
                               .arg(b.schema, b.table, b.filterText);
            continue;
        }
        if (!b.filterText.isEmpty()) {
            QString filterError;
            if (!Realtime::parseChangeFilter(b.filterText, &b.filter, &filterError)) {
                bindingError = filterError;
                continue;
            }
            if (!rel->column(b.filter.column)) {
                bindingError = QStringLiteral("Error parsing `filter` params: unknown column %1").arg(b.filter.column);
                continue;
            }
            b.hasFilter = true;
        }
        channel.bindings.append(b);
    }
    // A test may hold back or refuse the join of a channel whose topic holds a given text.
    const QString topic = frame.topic;
    m_worker->runTask<QString>(
        [topic](QSqlDatabase &db) {
            QSqlQuery q(db);
            SqlError error;
            if (Sql::exec(q,
                          QStringLiteral("select setting->>'mode' from local_backend.control where kind = "
                                         "'realtime:join' and strpos(?, scope) > 0 limit 1"),
                          {topic}, &error) &&
                q.next())
                return q.value(0).toString();
            return QString();
        },
        this,
        [this, clientId, frame, channel, replyBindings, bindingError](QString mode) {
            Client *client = m_clients.value(clientId);
            if (!client)
                return;
            if (mode == QLatin1String("withhold"))
                return;
            if (mode == QLatin1String("error")) {
                reply(client, frame, QStringLiteral("error"), {{"reason", "UnableToJoin: forced by the test control"}});
                return;
            }
            client->channels.insert(frame.topic, channel);
            watchExpiry(clientId, frame.topic, channel.identity);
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
        });
}

void RealtimeHub::onNotification(const QString &name, QSqlDriver::NotificationSource, const QVariant &payload) {
    if (name == QLatin1String("pgrst")) {
        QString error;
        m_server->loadSchema(&error);
        return;
    }
    const QString text = payload.toString();
    const qint64 changeId = text.section(QLatin1Char(':'), 0, 0).toLongLong();
    deliverChange(changeId, text.section(QLatin1Char(':'), 1));
}

void RealtimeHub::deliverChange(qint64 changeId, const QString &table) {
    QHash<QString, Group> groups;
    for (Client *client : std::as_const(m_clients)) {
        for (const Channel &channel : std::as_const(client->channels)) {
            QList<Binding> bindings;
            for (const Binding &b : channel.bindings) {
                if (b.table == table)
                    bindings << b;
            }
            if (bindings.isEmpty())
                continue;
            Group &g = groups[identityKey(channel.identity)];
            g.identity = channel.identity;
            g.targets.append({client->id, channel.topic, bindings});
        }
    }
    if (groups.isEmpty())
        return;
    const QList<Group> list = groups.values();
    const auto schema = m_server->schema();
    m_worker->runTask<Delivery>(
        [changeId, list, schema](QSqlDatabase &db) { return evaluate(db, changeId, list, schema); }, this,
        [this](Delivery delivery) {
            for (const auto &[target, ids] : delivery.ids) {
                Client *client = m_clients.value(target.first);
                if (!client)
                    continue;
                const auto channel = client->channels.constFind(target.second);
                if (channel == client->channels.cend())
                    continue;
                push(client, target.second, QStringLiteral("postgres_changes"), {{"ids", ids}, {"data", delivery.data}},
                     channel->joinRef);
            }
        });
}
