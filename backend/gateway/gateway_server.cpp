#include "gateway_server.h"

#include "auth_service.h"
#include "edge_functions.h"
#include "jwt.h"
#include "messaging_standins.h"
#include "outside_standins.h"
#include "realtime_hub.h"
#include "request_guard.h"
#include "rest_service.h"
#include "storage_service.h"

#include <QDateTime>
#include <QHttpServerRequest>
#include <QHttpServerResponder>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QMetaEnum>
#include <QSqlQuery>
#include <QTcpSocket>
#include <QTimer>
#include <QUrl>

#include <algorithm>
#include <utility>

#if defined(__GLIBC__)
#include <malloc.h>
#endif

namespace {

// How far behind its answers a connection may fall before its next request cuts it off.
constexpr quint64 kMaxPendingAnswers = 64;
constexpr qint64 kMaxUnsentBytes = 4LL * 1024 * 1024;

QByteArray kongError(const QString &message, const QString &hint) {
    return QJsonDocument(QJsonObject{{"message", message}, {"hint", hint}}).toJson(QJsonDocument::Compact);
}

HttpRequest copyRequest(const QHttpServerRequest &request) {
    HttpRequest r;
    r.method = QMetaEnum::fromType<QHttpServerRequest::Method>().valueToKey(int(request.method()));
    r.method = r.method.toUpper();
    const QUrl url = request.url();
    r.path = url.path(QUrl::FullyEncoded);
    r.query = HttpRequest::parseQuery(url.query(QUrl::FullyEncoded).toUtf8());
    for (const auto &[name, value] : request.headers())
        r.headers.insert(name.toLower(), value);
    // The gateway is the edge: the caller's address is the socket's, whatever a client claims in these headers
    // (database functions limit calls per address by them).
    r.headers.remove("cf-connecting-ip");
    r.headers.insert("x-forwarded-for", request.remoteAddress().toString().toUtf8());
    r.body = request.body();
    return r;
}

// What a body costs while it is served, the server's own copy included (Admission::bodyCost): an object stored is
// written out as it came (a multipart one copied once); JSON is parsed, turned into text for the database and sent
// there, about ten times its size at the peak of a REST call (a 55 MB argument took 536 MB).
constexpr int kJsonBodyCost = 10;

bool isObjectUpload(const HttpRequest &r) {
    if ((r.method != "POST" && r.method != "PUT") || !r.path.startsWith(QLatin1String("/storage/v1/object/")))
        return false;
    const QString rest = r.path.mid(QStringLiteral("/storage/v1/object/").size());
    return !rest.startsWith(QLatin1String("list/")) && !rest.startsWith(QLatin1String("sign/")) &&
           rest.contains(QLatin1Char('/'));
}

// The answer to a REST request whose token is not valid (PostgREST 12.2 and later: an expired token fails the claims
// check, PGRST303, anything else the decoding, PGRST301).
HttpReply invalidToken(QByteArray error) {
    const bool expired = error == "JWT expired";
    HttpReply reply = HttpReply::json(401, QJsonDocument(QJsonObject{{"code", expired ? "PGRST303" : "PGRST301"},
                                                                     {"message", QString::fromUtf8(error)},
                                                                     {"details", QJsonValue::Null},
                                                                     {"hint", QJsonValue::Null}}));
    reply.header("WWW-Authenticate",
                 "Bearer error=\"invalid_token\", error_description=\"" + error.replace('"', '\'') + "\"");
    return reply;
}

// Routes anyone may call without the project's API key.
bool isPublicPath(const HttpRequest &r) {
    // A signed storage address is a link anyone holding it may follow: its token is the key.
    const bool signedRead =
        (r.method == "GET" || r.method == "HEAD") && r.path.startsWith(QLatin1String("/storage/v1/object/sign/"));
    return r.method == "OPTIONS" || r.path == QLatin1String("/health") ||
           r.path.startsWith(QLatin1String("/storage/v1/object/public/")) || signedRead ||
           r.path == QLatin1String("/auth/v1/verify") || r.path == QLatin1String("/auth/v1/callback") ||
           r.path == QLatin1String("/auth/v1/authorize") ||
           (OutsideStandins::handles(r) && !MessagingStandins::handles(r));
}

} // namespace

GatewayServer::GatewayServer(const GatewayConfig &config, QObject *parent)
    : QAbstractHttpServer(parent)
    , m_config(config)
    , m_held(HeldBytes::create({config.connectionBytes, config.heldBytes, config.callerShare()}))
    , m_pool(std::make_unique<DbPool>(config.db, config.dbConnections)) {
    m_realtime = new RealtimeHub(this);
    // The workers' allocator keeps what a burst of large answers freed; handing it back when idle brings the
    // gateway's memory down to where it was.
    m_trim = new QTimer(this);
    m_trim->setSingleShot(true);
    m_trim->setInterval(500);
    connect(m_trim, &QTimer::timeout, this, [this] {
#if defined(__GLIBC__)
        if (m_inFlight == 0)
            malloc_trim(0);
#endif
    });
}

GatewayServer::~GatewayServer() {
    // The change feed's thread reads the schema and the pool's jobs (schema reloads among them) write it: both
    // end before the members they use do. A reload still running while the schema was destroyed released the old
    // cache a second time, freeing it under the requests reading it.
    delete m_realtime;
    m_realtime = nullptr;
    m_pool->waitForDone();
}

bool GatewayServer::loadSchema(QString *error) {
    QSqlDatabase db = DbPool::threadConnection(m_config.db, error);
    if (!db.isOpen())
        return false;
    auto cache = SchemaCache::load(db, QStringLiteral("public"), error);
    if (!cache)
        return false;
    QMutexLocker lock(&m_schemaMutex);
    m_schema = std::move(cache);
    return true;
}

bool GatewayServer::recordOwnOrigin(QString *error) {
    QSqlDatabase db = DbPool::threadConnection(m_config.db, error);
    if (!db.isOpen())
        return false;
    const QString origin =
        QUrl(m_config.publicUrl)
            .adjusted(QUrl::RemoveUserInfo | QUrl::RemovePath | QUrl::RemoveQuery | QUrl::RemoveFragment)
            .toString()
            .toLower();
    SqlError failure;
    QSqlQuery q(db);
    if (!Sql::execPlain(db, QStringLiteral("delete from public.origenes_propios"), &failure) ||
        !Sql::exec(q, QStringLiteral("insert into public.origenes_propios (origen) values (?)"), {origin}, &failure)) {
        *error = failure.message;
        return false;
    }
    return true;
}

void GatewayServer::reloadSchema() {
    // One reload at a time, and one more for every burst of requests that came meanwhile: each reads the catalog
    // after the previous one stored its cache, so an older catalog never replaces a newer one, and a burst of
    // reload requests never fills the pool that requests run on.
    if (m_reloading) {
        m_reloadAgain = true;
        return;
    }
    m_reloading = true;
    m_pool->runTask<bool>(
        [this](QSqlDatabase &) {
            QString error;
            if (!loadSchema(&error))
                qWarning("schema reload failed: %s", qPrintable(error));
            return true;
        },
        this,
        [this](bool) {
            m_reloading = false;
            if (std::exchange(m_reloadAgain, false))
                reloadSchema();
        });
}

std::shared_ptr<const SchemaCache> GatewayServer::schema() const {
    QMutexLocker lock(&m_schemaMutex);
    return m_schema;
}

RequestIdentity GatewayServer::identify(const HttpRequest &request, QByteArray *error) const {
    QByteArray token;
    const QByteArray auth = request.header("authorization");
    if (auth.startsWith("Bearer ") || auth.startsWith("bearer "))
        token = auth.mid(7).trimmed();
    if (token.isEmpty())
        token = request.header("apikey");
    if (token.isEmpty())
        token = request.queryValue(QStringLiteral("apikey")).toUtf8();
    QJsonObject claims;
    const Jwt::Verdict verdict = Jwt::verify(token, m_config.jwtSecret, QDateTime::currentSecsSinceEpoch(), &claims);
    if (verdict != Jwt::Verdict::Valid) {
        if (error) {
            *error = verdict == Jwt::Verdict::Expired         ? QByteArray("JWT expired")
                     : verdict == Jwt::Verdict::MissingExpiry ? QByteArray("JWT has no expiry (exp claim)")
                     : verdict == Jwt::Verdict::Malformed
                         ? QByteArray("JWSError (CompactDecodeError Invalid number of parts)")
                         : QByteArray("JWSError JWSInvalidSignature");
        }
        return {};
    }
    const QString role = claims.value("role").toString();
    if (role != QLatin1String("anon") && role != QLatin1String("authenticated") &&
        role != QLatin1String("service_role")) {
        if (error)
            *error = QByteArray("role \"") + role.toUtf8() + "\" does not exist";
        return {};
    }
    return {role, claims};
}

QString GatewayServer::callerOf(const HttpRequest &r) const {
    const RequestIdentity identity = identify(r, nullptr);
    if (identity.role.isEmpty())
        return {};
    const QString member = identity.userId();
    return member.isEmpty() ? QStringLiteral("key:") + identity.role : QStringLiteral("member:") + member;
}

Admission GatewayServer::admit(const HttpRequest &r) const {
    Admission out;
    out.bodyCost = isObjectUpload(r) ? Admission().bodyCost : kJsonBodyCost;
    out.caller = callerOf(r);
    const auto known = [this](const QByteArray &key) {
        return !key.isEmpty() && (key == m_config.anonKey || key == m_config.serviceKey);
    };
    if (HttpRequest::isRealtimeRoute(r.path)) {
        // Wherever the realtime clients put it.
        QByteArray key = r.queryValue(QStringLiteral("apikey")).toUtf8();
        if (key.isEmpty())
            key = r.header("x-api-key");
        if (key.isEmpty())
            key = r.header("apikey");
        if (!known(key)) {
            out.refusal = HttpReply::json(
                401, key.isEmpty() ? QByteArray(R"({"error":"API key is missing"})")
                                   : QByteArray(R"({"error":"The token provided is not a valid JWT"})"));
        }
        return out;
    }
    if (MessagingStandins::handles(r)) {
        // The mail and WhatsApp stand-ins take their own key, as those services do; they take only POST.
        if (r.method != "POST")
            out.keyless = true;
        else if (!MessagingStandins::authorized(r, m_config))
            out.refusal = HttpReply::json(401, QByteArray(R"({"message":"Invalid or missing API key"})"));
        return out;
    }
    if (isPublicPath(r)) {
        out.keyless = true;
        return out;
    }
    QByteArray key = r.header("apikey");
    if (key.isEmpty())
        key = r.queryValue(QStringLiteral("apikey")).toUtf8();
    if (key.isEmpty()) {
        out.refusal =
            HttpReply::json(401, kongError(QStringLiteral("No API key found in request"),
                                           QStringLiteral("No `apikey` request header or url param was found.")));
    } else if (!known(key)) {
        out.refusal = HttpReply::json(
            401, kongError(QStringLiteral("Invalid API key"), QStringLiteral("Double check your Supabase `anon` or "
                                                                             "`service_role` API key.")));
    } else {
        out.bodyRefusal = refusedWrite(r);
    }
    return out;
}

std::optional<HttpReply> GatewayServer::refusedWrite(const HttpRequest &r) const {
    if (!r.path.startsWith(QLatin1String("/rest/v1/")) || r.method == "GET" || r.method == "HEAD")
        return std::nullopt;
    QByteArray error;
    const RequestIdentity identity = identify(r, &error);
    if (identity.role.isEmpty())
        return invalidToken(error);
    if (r.method != "POST" && r.method != "PUT" && r.method != "PATCH")
        return std::nullopt;
    QString table = r.path.mid(QStringLiteral("/rest/v1/").size());
    while (table.endsWith(QLatin1Char('/')))
        table.chop(1);
    table = QUrl::fromPercentEncoding(table.toUtf8());
    const auto schema = this->schema();
    const SchemaRelation *rel = schema ? schema->relation(table) : nullptr;
    // The catalog tells: without the privilege on any of its columns, the statement is refused whatever it writes.
    if (!rel || rel->mayWrite(identity.role, r.method != "PATCH"))
        return std::nullopt;
    return HttpReply::json(
        RestService::statusForSqlState(QStringLiteral("42501"), identity.role != QLatin1String("anon"), {}),
        QJsonDocument(QJsonObject{
            {"code", "42501"},
            {"message", QStringLiteral("permission denied for %1 %2")
                            .arg(rel->isView ? QStringLiteral("view") : QStringLiteral("table"), rel->name)},
            {"details", QJsonValue::Null},
            {"hint", QJsonValue::Null}}));
}

AnswerOrder *AnswerOrder::of(QTcpSocket *socket) {
    if (auto *order = socket->findChild<AnswerOrder *>(QString(), Qt::FindDirectChildrenOnly))
        return order;
    auto *order = new AnswerOrder(socket);
    if (const auto *guarded = qobject_cast<GuardedSocket *>(socket))
        order->m_account = guarded->account();
    return order;
}

quint64 AnswerOrder::take() {
    const quint64 turn = m_taken++;
    owe();
    return turn;
}

void AnswerOrder::owe() {
    if (auto *guarded = qobject_cast<GuardedSocket *>(parent()))
        guarded->setAnswersOwed(pending());
}

AnswerOrder::~AnswerOrder() {
    if (m_account)
        m_account->set(HeldBytes::Holder::Answers, 0);
}

void AnswerOrder::complete(quint64 turn, qint64 bytes, Writer write) {
    m_waiting.emplace(turn, std::make_pair(bytes, std::move(write)));
    m_waitingBytes += bytes;
    count();
    writeNext();
}

void AnswerOrder::count() {
    // Past the bounds, the connection is cut off: its answers go with it.
    if (m_account)
        m_account->set(HeldBytes::Holder::Answers, m_waitingBytes);
}

void AnswerOrder::writeNext() {
    if (m_inWriteNext)
        return; // the loop below goes on
    m_inWriteNext = true;
    while (!m_writing && !m_waiting.empty() && m_waiting.begin()->first == m_written) {
        const Writer next = std::move(m_waiting.begin()->second.second);
        m_waitingBytes -= m_waiting.begin()->second.first;
        m_waiting.erase(m_waiting.begin());
        count();
        m_writing = true;
        next([order = QPointer<AnswerOrder>(this)] {
            if (!order)
                return;
            order->m_writing = false;
            ++order->m_written;
            order->owe();
            order->writeNext();
        });
    }
    m_inWriteNext = false;
}

namespace {

// The body of an answer read from a file as the connection takes it: what the gateway holds for a client that
// does not read is what stays below kAhead in the socket's buffer plus one piece, never the whole file. A child
// of the socket, gone with it.
class BodyStream : public QObject {
public:
    BodyStream(std::shared_ptr<QHttpServerResponder> responder, std::shared_ptr<QIODevice> source, qint64 bytes,
               std::function<void()> written)
        : QObject(responder->socket())
        , m_responder(std::move(responder))
        , m_socket(m_responder->socket())
        , m_source(std::move(source))
        , m_left(bytes)
        , m_written(std::move(written)) {
        connect(m_socket, &QIODevice::bytesWritten, this, &BodyStream::pump);
    }
    void pump() {
        while (m_left > 0 && m_socket->bytesToWrite() < kAhead) {
            const QByteArray piece = m_source->read(qMin(kPiece, m_left));
            if (piece.isEmpty()) {
                // Shorter than the length announced: the client cannot tell where this answer ends.
                m_socket->abort();
                return;
            }
            m_socket->write(piece);
            m_left -= piece.size();
        }
        if (m_left == 0 && m_written) {
            disconnect(m_socket, nullptr, this, nullptr);
            std::exchange(m_written, nullptr)();
            deleteLater();
        }
    }

private:
    static constexpr qint64 kPiece = 64 * 1024;
    static constexpr qint64 kAhead = 256 * 1024;
    std::shared_ptr<QHttpServerResponder> m_responder; // the answer's, until it is written whole
    QTcpSocket *m_socket;
    std::shared_ptr<QIODevice> m_source;
    qint64 m_left;
    std::function<void()> m_written;
};

} // namespace

GatewayServer::Answer GatewayServer::answerInTurn(const QHttpServerRequest &request, QTcpSocket *socket, bool head,
                                                  std::shared_ptr<HeldBytes::Hold> hold) {
    auto responder = std::make_shared<QHttpServerResponder>(makeResponder(request, socket));
    QPointer<AnswerOrder> order = AnswerOrder::of(socket);
    const quint64 turn = order->take();
    QPointer<QTcpSocket> guard(socket);
    const qint64 bodyBytes = request.body().size();
    return [responder, order, turn, guard, head, hold, bodyBytes](const HttpReply &reply) {
        // Served: what is left of its body is the server's copy, until it reads the connection's next request.
        if (hold)
            hold->resize(qMin(hold->bytes(), bodyBytes));
        if (!order)
            return;
        order->complete(turn, reply.body.size(), [responder, guard, reply, head](std::function<void()> written) {
            // The client may have left while the database worked.
            if (guard && guard->state() == QAbstractSocket::ConnectedState)
                send(responder, reply, head, std::move(written));
            else
                written();
        });
    };
}

bool GatewayServer::handleRequest(const QHttpServerRequest &request, QTcpSocket *socket) {
    // A client that sends requests without reading their answers would have the gateway hold every answer, and every
    // request waiting for the database: one this far behind when it sends another is cut off. (A client that reads
    // each answer before its next request never is; only a pipelining one far behind.)
    const auto *order = socket->findChild<AnswerOrder *>(QString(), Qt::FindDirectChildrenOnly);
    if ((order && order->pending() >= kMaxPendingAnswers) || socket->bytesToWrite() > kMaxUnsentBytes) {
        socket->abort();
        return true;
    }
    auto *guarded = qobject_cast<GuardedSocket *>(socket);
    const std::shared_ptr<HeldBytes::Hold> hold = guarded ? guarded->takeRequestHold() : nullptr;
    HttpRequest r = copyRequest(request);
    // An answer kept in a file counts against the account of the connection it waits for, from its first byte.
    SpoolRoom room;
    if (guarded && guarded->account()) {
        room = [account = guarded->account()] { return std::make_shared<HeldBytes::File>(account); };
    }
    if (HttpRequest::isRealtimeRoute(r.path)) {
        if (Admission admission = admit(r); admission.refusal) {
            // Answered once, in its turn, by missingHandler, which the server calls for a request not taken: a
            // refused upgrade must not be taken (the server would hand the connection to the WebSocket side).
            admission.refusal->header("Connection", "close");
            m_refusedRealtime = std::make_pair(socket, std::move(*admission.refusal));
            return false;
        }
        return m_realtime->acceptUpgrade(r, socket);
    }

    const Answer answer = answerInTurn(request, socket, r.method == "HEAD", hold);
    if (r.method == "OPTIONS") {
        HttpReply reply = HttpReply::empty(204);
        reply.header("Access-Control-Allow-Origin", "*")
            .header("Access-Control-Allow-Methods", "GET, POST, PUT, PATCH, DELETE, HEAD, OPTIONS")
            .header("Access-Control-Allow-Headers", request.value("access-control-request-headers"));
        answer(reply);
        return true;
    }
    if (r.path == QLatin1String("/health")) {
        answer(HttpReply::json(200, QByteArray(R"({"status":"ok"})")));
        return true;
    }
    if (OutsideStandins::handles(r) && !MessagingStandins::handles(r)) {
        answer(OutsideStandins::answer(r));
        return true;
    }
    if (r.body.size() > m_config.maxBodyBytes) {
        answer(HttpReply::json(413, QByteArray(R"({"message":"Request Entity Too Large"})")));
        return true;
    }
    if (const Admission admission = admit(r); admission.refusal || (admission.bodyRefusal && !r.body.isEmpty())) {
        answer(admission.refusal ? *admission.refusal : *admission.bodyRefusal);
        return true;
    }
    dispatch(r, answer, callerOf(r), room);
    return true;
}

void GatewayServer::missingHandler(const QHttpServerRequest &request, QTcpSocket *socket) {
    const bool head = request.method() == QHttpServerRequest::Method::Head;
    if (m_refusedRealtime && m_refusedRealtime->first == socket) {
        const HttpReply refusal = std::move(m_refusedRealtime->second);
        m_refusedRealtime.reset();
        answerInTurn(request, socket, head)(refusal);
        return;
    }
    answerInTurn(request, socket,
                 head)(HttpReply::json(404, QByteArray(R"({"message":"no Route matched with those values"})")));
}

void GatewayServer::dispatch(const HttpRequest &request, Answer written, const QString &caller, const SpoolRoom &room) {
    ++m_inFlight;
    const auto answer = [this, written](HttpReply reply) {
        if (reply.delayMs > 0) {
            const int delay = std::exchange(reply.delayMs, 0);
            QTimer::singleShot(delay, this, [this, written, reply] {
                if (--m_inFlight == 0)
                    m_trim->start();
                written(reply);
            });
            return;
        }
        if (--m_inFlight == 0)
            m_trim->start();
        written(reply);
    };
    const GatewayConfig &config = m_config;
    if (request.path.startsWith(QLatin1String("/auth/v1/"))) {
        m_pool->run([request, &config](QSqlDatabase &db) { return AuthService::execute(db, request, config); }, this,
                    answer, 0, caller, room);
        return;
    }
    if (request.path.startsWith(QLatin1String("/rest/v1/")) || request.path == QLatin1String("/rest/v1")) {
        QByteArray error;
        const RequestIdentity identity = identify(request, &error);
        if (identity.role.isEmpty()) {
            answer(invalidToken(error));
            return;
        }
        auto schema = this->schema();
        if (!schema) {
            answer(HttpReply::json(503, QByteArray(R"({"code":"PGRST002","message":"Could not query the database )"
                                                   R"(for the schema cache. Retrying.","details":null,"hint":null})")));
            return;
        }
        const RestLimits limits{config.maxRows, config.maxResponseBytes, config.maxTerms, room};
        m_pool->run([request, identity, schema,
                     limits](QSqlDatabase &db) { return RestService::execute(db, request, identity, schema, limits); },
                    this, answer, request.body.size(), caller, room);
        return;
    }
    if (request.path.startsWith(QLatin1String("/storage/v1/"))) {
        QByteArray error;
        const RequestIdentity identity = identify(request, &error);
        m_pool->run([request, identity,
                     &config](QSqlDatabase &db) { return StorageService::execute(db, request, identity, config); },
                    this, answer, 0, caller, room);
        return;
    }
    if (request.path.startsWith(QLatin1String("/functions/v1/"))) {
        forwardToFunction(request, answer, caller);
        return;
    }
    if (MessagingStandins::handles(request)) {
        m_pool->run([request, &config](QSqlDatabase &db) { return MessagingStandins::execute(db, request, config); },
                    this, answer, 0, caller, room);
        return;
    }
    answer(HttpReply::json(404, QByteArray(R"({"message":"no Route matched with those values"})")));
}

namespace {

// A fault a test asked for on a function's calls about one company (or "*"): an answer the function never gives
// ("status" and "body"), an answer held back ("delay_ms"), or none at all ("hang"). Status 0: no fault.
struct FunctionFault {
    int status = 0;
    QByteArray body;
    int delayMs = 0;
    bool hang = false;
};

FunctionFault functionFault(QSqlDatabase &db, const QString &name, const QByteArray &body) {
    const QJsonValue tenant = QJsonDocument::fromJson(body).object().value("tenant_id");
    SqlError error;
    QSqlQuery q(db);
    FunctionFault fault;
    if (!Sql::exec(
            q,
            QStringLiteral("select setting::text from local_backend.control where kind = ? and scope in (?, '*') "
                           "order by scope = '*' limit 1"),
            {QStringLiteral("function:") + name, tenant.isString() ? tenant.toString() : QStringLiteral("")}, &error) ||
        !q.next())
        return fault;
    const QJsonObject setting = QJsonDocument::fromJson(q.value(0).toString().toUtf8()).object();
    fault.status = setting.value("status").toInt(200);
    fault.delayMs = setting.value("delay_ms").toInt(0);
    fault.hang = setting.value("hang").toBool();
    if (setting.contains("body"))
        fault.body = QJsonDocument(QJsonArray{setting.value("body")}).toJson(QJsonDocument::Compact).mid(1).chopped(1);
    else if (fault.status != 200)
        fault.body = QJsonDocument(QJsonObject{{"error", QStringLiteral("forced failure %1").arg(fault.status)}})
                         .toJson(QJsonDocument::Compact);
    return fault;
}

} // namespace

// /functions/v1/<name>: a plain name of a function the runtime serves, a valid token, then the test's fault if
// one is set, else the function itself.
void GatewayServer::forwardToFunction(const HttpRequest &request, Answer answer, const QString &caller) {
    // The socket's guard refuses these before reading them; this holds should its reading of the route and the
    // server's ever part.
    if (request.body.size() > m_config.maxFunctionBodyBytes) {
        answer(HttpReply::json(413, QByteArray(R"({"message":"Request Entity Too Large"})")));
        return;
    }
    auto *functions = findChild<EdgeFunctions *>();
    const QString name = EdgeFunctions::functionName(request.path);
    if (!functions || !functions->serves(name)) {
        answer(
            HttpReply::json(404, QByteArray(R"({"code":"NOT_FOUND","message":"Requested function was not found"})")));
        return;
    }
    if (const std::optional<HttpReply> refused = functions->refuseToken(request)) {
        answer(*refused);
        return;
    }
    auto fault = std::make_shared<FunctionFault>();
    m_pool->run(
        [request, name, fault](QSqlDatabase &db) {
            *fault = functionFault(db, name, request.body);
            return HttpReply::empty(204);
        },
        this,
        [functions, request, answer, fault](const HttpReply &) {
            if (fault->hang)
                return;
            const auto go = [functions, request, answer, fault] {
                if (fault->status != 0 && fault->status != 200)
                    answer(HttpReply::json(fault->status, fault->body));
                else
                    functions->forward(request, answer);
            };
            if (fault->delayMs > 0)
                QTimer::singleShot(fault->delayMs, functions, go);
            else
                go();
        },
        0, caller);
}

void GatewayServer::send(const std::shared_ptr<QHttpServerResponder> &responder, const HttpReply &reply, bool head,
                         std::function<void()> written) {
    responder->writeStatusLine(static_cast<QHttpServerResponder::StatusCode>(reply.status));
    for (const auto &[name, value] : reply.headers) {
        // Some values come from the request (a redirect's address, a file name): none ends the header it is in.
        QByteArray line = value;
        line.removeIf([](char c) { return c == '\r' || c == '\n' || c == '\0'; });
        responder->writeHeader(name, line);
    }
    // An answer that closes the connection (a refused realtime request) ends it once written whole.
    const bool closing = std::any_of(reply.headers.cbegin(), reply.headers.cend(), [](const auto &h) {
        return h.first.compare("connection", Qt::CaseInsensitive) == 0 &&
               h.second.compare("close", Qt::CaseInsensitive) == 0;
    });
    if (closing) {
        written = [written = std::move(written), socket = QPointer<QTcpSocket>(responder->socket())] {
            if (auto *guarded = qobject_cast<GuardedSocket *>(socket.data()))
                guarded->closeAfterAnswer();
            else if (socket)
                socket->disconnectFromHost();
            written();
        };
    }
    // A HEAD answer ends with its headers: a body after them would be read as the start of the next answer.
    const bool streamed = reply.stream != nullptr;
    responder->writeHeader("Content-Length", QByteArray::number(streamed ? reply.streamBytes : reply.body.size()));
    responder->writeBody(head || streamed ? QByteArray() : reply.body);
    if (!streamed || head || reply.streamBytes == 0) {
        written();
        return;
    }
    auto *stream = new BodyStream(responder, reply.stream, reply.streamBytes, std::move(written));
    stream->pump();
}
