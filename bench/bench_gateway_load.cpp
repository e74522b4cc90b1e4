// The local backend under a mixed load of many clients: 50 connections, each a signed-in user of one of five
// companies, send filtered reads of ordenes with an embed (70 %) and inserts (30 %) back to back for a while.
// Prints throughput and p50/p99 latency through the gateway, beside the same statements run directly on
// PostgreSQL by as many connections with the same role and claims settings (goal: gateway >= 0.5x direct), and
// the realtime lag of one subscriber per client on those inserts during the gateway run (goal, nothing lost and
// p99 under 150 ms with 50 subscribers, under 1 s with 200).
// Starts its own backend (scripts/local-backend) unless QUENZAR_BACKEND_ENV names a running one.
//   bench_gateway_load [seconds per run] [clients]
#include "local_backend.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QElapsedTimer>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QMutex>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QProcess>
#include <QRandomGenerator>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QThread>
#include <QTimer>
#include <QUrl>
#include <QWebSocket>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <libpq-fe.h>
#include <memory>
#include <thread>

namespace {

// Clients are dealt to the companies in turn, client i to company i % 5, so the default 50 clients
// make ten users per company and one insert reaches ten subscribers.
constexpr int kCompanies = 5;
// A third of these rows are seeded in another state, which leaves 1334 of 2000 that match the
// reads' filter, far more than the 20 a read may return, so a read fills its page from the start.
constexpr int kOrdersPerCompany = 2000;

// Nearest-rank percentile on a sorted copy, which is why the vector is taken by value: callers
// keep their order. With 200 samples and p = 0.99 the index is 0.99 * 199 + 0.5 = 197.51, cut to
// 197, the 198th smallest value.
double percentile(std::vector<double> v, double p) {
    // Without this exit, size() - 1 would wrap around to a huge index. A run with no samples is
    // therefore reported as 0 ms.
    if (v.empty())
        return 0;
    std::sort(v.begin(), v.end());
    return v[std::min(v.size() - 1, size_t(p * double(v.size() - 1) + 0.5))];
}

// One blocking call for setting up, through the API as a client would.
QJsonDocument call(QNetworkAccessManager &nam, const QByteArray &method, const QString &url,
                   const QList<QPair<QByteArray, QByteArray>> &headers, const QByteArray &body = {}) {
    // The method turns an asynchronous request into a blocking one by running a nested event loop
    // until the reply finishes. The HTTP status is not looked at: an error body comes back parsed
    // like any other, and a body that is not JSON gives a null document, so callers judge by the
    // fields they need.
    QNetworkRequest request{QUrl(url)};
    for (const auto &[k, v] : headers)
        request.setRawHeader(k, v);
    request.setHeader(QNetworkRequest::ContentTypeHeader, "application/json");
    QNetworkReply *reply = nam.sendCustomRequest(request, method, body);
    QEventLoop loop;
    QObject::connect(reply, &QNetworkReply::finished, &loop, &QEventLoop::quit);
    loop.exec();
    const QByteArray data = reply->readAll();
    // Deletion waits for the event loop, and the body has been copied out before it.
    reply->deleteLater();
    return QJsonDocument::fromJson(data);
}

// One signed-in client's identity, used three times: the load client sends the token, the
// subscriber filters by tenant, and the direct run passes the claims to PostgreSQL itself because
// no gateway is there to do it.
struct User {
    QString tenant;
    QByteArray token;
    QByteArray claims; // the token's payload, as the gateway hands it to the database
};

// One keep-alive HTTP/1.1 connection that sends the next request when the last answer is complete.
class LoadClient : public QObject {
public:
    // The first request leaves when the socket connects; from then on each complete answer
    // triggers the next, so at most one request is in flight per client. `running` belongs to the
    // caller and must outlive the client. The seed fixes the sequence of reads and inserts, one
    // draw per request, and runDirect repeats that sequence when given the same seed.
    LoadClient(const QUrl &base, User user, QByteArray apiKey, int seed, std::atomic<bool> *running)
        : m_base(base)
        , m_user(std::move(user))
        , m_apiKey(std::move(apiKey))
        , m_random(quint32(seed))
        , m_running(running) {
        connect(&m_socket, &QTcpSocket::connected, this, [this] { next(); });
        connect(&m_socket, &QTcpSocket::readyRead, this, [this] { onData(); });
        m_socket.connectToHost(m_base.host(), quint16(m_base.port()));
    }
    // Milliseconds from writing a request to holding its whole answer, failed answers included.
    std::vector<double> latencies;
    // Only inserts answered with a 2xx status, since main derives from this the number of changes
    // the subscribers should see.
    int inserts = 0;
    int failures = 0;
    // Set once the client has seen the stop flag with no request outstanding; after that its
    // counters no longer change.
    bool idle = false;

private:
    void next() {
        // The flag is read only between requests, so a request already sent when the run ends is
        // still read to its end and counted.
        if (!m_running->load()) {
            idle = true;
            return;
        }
        QByteArray request;
        // Starts with a line break and ends without one, because it is spliced in right after the
        // Host value and each request adds its own terminator.
        const QByteArray auth = "\r\napikey: " + m_apiKey + "\r\nAuthorization: Bearer " + m_user.token;
        // Draws 0 to 29 out of 0 to 99 are inserts, the 30 % share. The kind is remembered because
        // onData needs it when the answer arrives.
        m_isInsert = m_random.bounded(100) < 30;
        if (m_isInsert) {
            const QByteArray body = QJsonDocument(QJsonObject{{"tenant_id", m_user.tenant},
                                                              {"emisor_nombre", "Carga"},
                                                              {"estado", "POR ENVIAR"},
                                                              {"notas", "carga"}})
                                        .toJson(QJsonDocument::Compact);
            request = "POST /rest/v1/ordenes HTTP/1.1\r\nHost: h" + auth +
                      "\r\nContent-Type: application/json\r\nContent-Length: " + QByteArray::number(body.size()) +
                      "\r\n\r\n" + body;
        } else {
            request = "GET /rest/v1/ordenes?select=id,numero_orden,estado,destinatario_nombre,"
                      "destinatarios(nombre,telefono)&tenant_id=eq." +
                      m_user.tenant.toUtf8() +
                      "&estado=eq.POR%20ENVIAR&order=created_at.desc&limit=20 HTTP/1.1\r\nHost: h" + auth + "\r\n\r\n";
        }
        // Started before the write, so that sending counts as part of the latency.
        m_timer.start();
        m_socket.write(request);
    }
    void onData() {
        // An answer may arrive in several pieces, so the bytes are gathered here and the method
        // returns until both the header and the announced body are present; a later readyRead
        // resumes the work.
        m_buffer += m_socket.readAll();
        const qsizetype end = m_buffer.indexOf("\r\n\r\n");
        if (end < 0)
            return;
        // Header names are case-insensitive, hence the lowered copy; lowering keeps the length, so
        // the offset found in it also holds in the original buffer.
        const qsizetype lengthAt = m_buffer.toLower().indexOf("content-length:");
        // The position must lie before the blank line, otherwise the same words inside a body
        // would be taken for the header. The 15 skipped characters are the name with its colon, so
        // "Content-Length: 42" yields " 42", trimmed to 42. An answer without the header counts as
        // having no body.
        const qsizetype length =
            lengthAt >= 0 && lengthAt < end
                ? m_buffer.mid(lengthAt + 15, m_buffer.indexOf("\r\n", lengthAt) - lengthAt - 15).trimmed().toLongLong()
                : 0;
        // The 4 is the blank line's "\r\n\r\n" between header and body.
        if (m_buffer.size() < end + 4 + length)
            return;
        // In "HTTP/1.1 201 Created" the code occupies characters 9 to 11.
        const int status = m_buffer.mid(9, 3).toInt();
        // The answer is removed before next() runs, so the following answer is parsed from the
        // front of the buffer.
        m_buffer.remove(0, end + 4 + length);
        latencies.push_back(double(m_timer.nsecsElapsed()) / 1e6);
        // Integer division keeps the class of the status: 201 / 100 is 2, a success, while 409 /
        // 100 is 4, a failure.
        if (status / 100 != 2)
            ++failures;
        else if (m_isInsert)
            ++inserts;
        next();
    }

    QUrl m_base;
    User m_user;
    QByteArray m_apiKey;
    QRandomGenerator m_random;
    // Shared by all the load clients and cleared by main to end the run.
    std::atomic<bool> *m_running;
    QTcpSocket m_socket;
    QByteArray m_buffer;
    QElapsedTimer m_timer;
    bool m_isInsert = false;
};

// Realtime subscribers, on threads of their own (a few dozen each) so that neither the load's clients nor one
// another delay their reading.
class Subscribers : public QObject {
public:
    // Guards `lags` and `receivedByTenant`, which the reader's thread writes while main polls
    // them. `joined` is atomic and needs no lock.
    QMutex mutex;
    std::vector<double> lags;
    QHash<QString, int> receivedByTenant; // summed over the subscribers of that company
    std::atomic<int> joined{0};

    // Has to run on the thread this object was moved to, because the sockets and timers are
    // created here and belong to the thread that creates them. `first` is the index of the slice's
    // first client and keeps topics distinct across readers: first = 25 and i = 3 give carga_28.
    void open(const QString &url, const QString &apiKey, const QList<User> &users, int first) {
        QString ws = url;
        ws.replace("http://", "ws://");
        for (int i = 0; i < users.size(); ++i) {
            // Parented to this object, which lets main close every socket of a reader by deleting
            // its children.
            auto *socket = new QWebSocket(QString(), QWebSocketProtocol::VersionLatest, this);
            const User user = users[i];
            const QString topic = "realtime:carga_" + QString::number(first + i);
            // The join can only be sent once the connection is up. User and topic are captured by
            // value because the loop's variables are gone by then.
            connect(socket, &QWebSocket::connected, socket, [socket, user, topic] {
                // The filter restricts each subscriber to its own company's inserts; the count
                // main expects is built on exactly that.
                const QJsonObject change{{"event", "INSERT"},
                                         {"schema", "public"},
                                         {"table", "ordenes"},
                                         {"filter", "tenant_id=eq." + user.tenant}};
                socket->sendTextMessage(QString::fromUtf8(
                    QJsonDocument(
                        QJsonObject{
                            {"topic", topic},
                            {"event", "phx_join"},
                            {"ref", "1"},
                            {"join_ref", "1"},
                            {"payload", QJsonObject{{"config", QJsonObject{{"postgres_changes", QJsonArray{change}}}},
                                                    {"access_token", QString::fromUtf8(user.token)}}}})
                        .toJson(QJsonDocument::Compact)));
            });
            connect(socket, &QWebSocket::textMessageReceived, this, [this, user](const QString &text) {
                // Taken before any parsing, so the reader's own decoding does not enter the lag.
                // The lag is the difference between this machine's clock and the commit time in
                // the message, and is only meaningful when both clocks agree.
                const qint64 now = QDateTime::currentMSecsSinceEpoch();
                // A change is only timed and counted: its commit time is read out of the text, without decoding
                // the whole row, so that the readers keep up with what they measure.
                static const QString kChange = QStringLiteral("{\"event\":\"postgres_changes\"");
                static const QString kCommitted = QStringLiteral("\"commit_timestamp\":\"");
                if (text.startsWith(kChange)) {
                    const qsizetype at = text.indexOf(kCommitted);
                    // The 24 characters are an ISO time with milliseconds and zone, such as
                    // 2030-01-02T03:04:05.678Z. A change with no commit time in its text still
                    // counts as received, with a lag of 0.
                    const qint64 committed =
                        at < 0 ? now
                               : QDateTime::fromString(text.mid(at + kCommitted.size(), 24), Qt::ISODateWithMs)
                                     .toMSecsSinceEpoch();
                    QMutexLocker lock(&mutex);
                    lags.push_back(double(now - committed));
                    ++receivedByTenant[user.tenant];
                    return;
                }
                // What remains is rare enough to decode in full: replies, and changes whose text
                // does not start with the expected key.
                const QJsonObject m = QJsonDocument::fromJson(text.toUtf8()).object();
                // The ref tells the join's reply from those to heartbeats, which are sent with ref
                // "hb"; without the test a heartbeat's answer could count as a second join.
                if (m.value("event") == "phx_reply" && m.value("ref") == "1" &&
                    m.value("payload").toObject().value("status") == "ok") {
                    ++joined;
                } else if (m.value("event") == "postgres_changes") { // written in another order of keys
                    const QString committed =
                        m.value("payload").toObject().value("data").toObject().value("commit_timestamp").toString();
                    QMutexLocker lock(&mutex);
                    lags.push_back(
                        double(now - QDateTime::fromString(committed, Qt::ISODateWithMs).toMSecsSinceEpoch()));
                    ++receivedByTenant[user.tenant];
                }
            });
            socket->open(QUrl(ws + "/realtime/v1/websocket?apikey=" + apiKey + "&vsn=1.0.0"));
            // A child of the socket, so it stops when the socket is deleted. Heartbeats keep
            // traffic on a connection that otherwise sends nothing after its join.
            QTimer *heartbeat = new QTimer(socket);
            connect(heartbeat, &QTimer::timeout, socket, [socket] {
                socket->sendTextMessage(R"({"topic":"phoenix","event":"heartbeat","payload":{},"ref":"hb"})");
            });
            heartbeat->start(20000);
        }
    }
};

// Besides waiting, this runs the main thread's events, and the load clients' sockets live on that
// thread: the gateway run advances only while main is inside this function. On timeout it answers
// the condition's last value.
bool waitFor(const std::function<bool()> &done, int ms) {
    QElapsedTimer t;
    t.start();
    while (!done() && t.elapsed() < ms)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    return done();
}

// The same statements on a connection of their own: begin, role and claims, the statement, commit.
struct DirectResult {
    std::vector<double> latencies;
    int failures = 0;
};

// Runs on a thread of its own with its own connection and blocks on each statement, which matches
// the one request in flight of a load client. The time taken covers the whole transaction from
// begin to commit.
DirectResult runDirect(const QByteArray &conninfo, const User &user, int seed, int seconds) {
    DirectResult out;
    // libpq returns an object even when connecting fails, and it has to be released with PQfinish
    // in that case too. Such a client reports one failure and no latencies.
    PGconn *pg = PQconnectdb(conninfo.constData());
    if (PQstatus(pg) != CONNECTION_OK) {
        out.failures = 1;
        PQfinish(pg);
        return out;
    }
    QRandomGenerator random{quint32(seed)};
    const QByteArray sub = QJsonDocument::fromJson(user.claims).object().value("sub").toString().toUtf8();
    const QByteArray tenant = user.tenant.toUtf8();
    // An array with one object, since json_populate_recordset expects an array of rows.
    const QByteArray insertBody =
        QJsonDocument(
            QJsonArray{QJsonObject{
                {"tenant_id", user.tenant}, {"emisor_nombre", "Carga"}, {"estado", "POR ENVIAR"}, {"notas", "carga"}}})
            .toJson(QJsonDocument::Compact);
    // Clears every result, good or bad, so no caller has to. The pointer is null when libpq could
    // not build a result, and PQclear accepts that.
    const auto ok = [](PGresult *r) {
        const bool good = r && (PQresultStatus(r) == PGRES_COMMAND_OK || PQresultStatus(r) == PGRES_TUPLES_OK);
        PQclear(r);
        return good;
    };
    QElapsedTimer clock;
    clock.start();
    while (clock.elapsed() < seconds * 1000) {
        QElapsedTimer t;
        t.start();
        const bool insert = random.bounded(100) < 30;
        // Several statements go in one string, so they cost one round trip, and the status is that
        // of the last one run. The `set local` values end with the transaction, so each pass has
        // to set them again.
        bool good = ok(PQexec(pg, insert ? "begin isolation level read committed; set local role authenticated; "
                                           "set local statement_timeout = 30000"
                                         : "begin isolation level read committed read only; set local role "
                                           "authenticated; set local statement_timeout = 30000"));
        // The order must match $1 to $6 of the statement below.
        const char *claims[] = {user.claims.constData(), sub.constData(),    "authenticated",
                                insert ? "POST" : "GET", "/rest/v1/ordenes", "{}"};
        // The final `true` of set_config limits each value to the current transaction. After a
        // failed step the `good &&` skips the remaining statements, which an aborted transaction
        // would reject anyway.
        good = good && ok(PQexecParams(pg,
                                       "select set_config('request.jwt.claims', $1::text, true), "
                                       "set_config('request.jwt.claim.sub', $2::text, true), "
                                       "set_config('request.jwt.claim.role', $3::text, true), "
                                       "set_config('request.method', $4::text, true), "
                                       "set_config('request.path', $5::text, true), "
                                       "set_config('request.headers', $6::text, true)",
                                       6, nullptr, claims, nullptr, nullptr, 0));
        if (insert) {
            const char *params[] = {insertBody.constData()};
            good = good && ok(PQexecParams(pg,
                                           "with _w as (insert into public.ordenes (tenant_id, emisor_nombre, estado, "
                                           "notas) select tenant_id, emisor_nombre, estado, notas from "
                                           "json_populate_recordset(null::public.ordenes, $1::json) returning *) "
                                           "select '', (select count(*) from _w)",
                                           1, nullptr, params, nullptr, nullptr, 0));
        } else {
            // The same tenant, state and limit as the gateway read, passed as text and cast inside
            // the statement where needed.
            const char *params[] = {tenant.constData(), "POR ENVIAR", "20"};
            good =
                good &&
                ok(PQexecParams(pg,
                                "select coalesce(json_agg(_s), '[]'::json)::text, count(*) from (select t0.id, "
                                "t0.numero_orden, t0.estado, t0.destinatario_nombre, (select row_to_json(t1s) from "
                                "(select t1.nombre, t1.telefono from public.destinatarios t1 where t1.id = "
                                "t0.destinatario_id) t1s) as destinatarios from public.ordenes t0 where t0.tenant_id = "
                                "$1::uuid and t0.estado = $2 order by t0.created_at desc limit $3::bigint) _s",
                                3, nullptr, params, nullptr, nullptr, 0));
        }
        // The call stands on the left of `&&` so that it runs even when an earlier step failed;
        // the other way round, a failed transaction would stay open and spoil the next pass. A
        // failed commit also counts as a failure.
        good = ok(PQexec(pg, good ? "commit" : "rollback")) && good;
        out.latencies.push_back(double(t.nsecsElapsed()) / 1e6);
        if (!good)
            ++out.failures;
    }
    PQfinish(pg);
    return out;
}

} // namespace

int main(int argc, char **argv) {
    QCoreApplication app(argc, argv);
    // Text that is not a number becomes 0 in atoi and is raised to the minimum of 2 seconds.
    const int seconds = argc > 1 ? std::max(2, atoi(argv[1])) : 10;
    const int clients = argc > 2 ? std::max(1, atoi(argv[2])) : 50;

    QTemporaryDir dir;
    LocalBackend backend;
    if (!backend.start(qEnvironmentVariable("QUENZAR_BACKEND_ENV"), dir.filePath("b"))) {
        std::fprintf(stderr, "bench_gateway_load: the local backend did not start\n");
        return 1;
    }
    const auto stop = [&] { backend.stop(); };
    const QString url = backend.url();
    const QByteArray service = backend.serviceKey().toUtf8();
    const QByteArray anon = backend.anonKey().toUtf8();

    // Five companies, each with a recipient and its orders, and the users of the clients.
    QNetworkAccessManager nam;
    const QList<QPair<QByteArray, QByteArray>> asService{{"apikey", service}, {"Authorization", "Bearer " + service}};
    QStringList tenants;
    // Milliseconds in the slugs and emails keep them distinct between runs, which matters when an
    // already running backend still holds the rows of an earlier one.
    const QString stamp = QString::number(QDateTime::currentMSecsSinceEpoch());
    for (int c = 0; c < kCompanies; ++c) {
        auto headers = asService;
        // Asks for the inserted row in the answer, because its generated id is needed as the
        // tenant of everything that follows.
        headers.append(qMakePair(QByteArray("Prefer"), QByteArray("return=representation")));
        const QJsonDocument t = call(nam, "POST", url + "/rest/v1/tenants", headers,
                                     QJsonDocument(QJsonObject{{"nombre", "Carga " + QString::number(c)},
                                                               {"slug", "carga-" + stamp + "-" + QString::number(c)}})
                                         .toJson());
        tenants << t.array().first().toObject().value("id").toString();
    }
    {
        // The orders are seeded straight in SQL, one statement per company instead of thousands of
        // API calls. This happens before any subscriber joins, so these rows are not among the
        // counted changes.
        const QByteArray conninfo = backend.connectionInfo();
        PGconn *pg = PQconnectdb(conninfo.constData());
        for (const QString &tenant : tenants) {
            const QByteArray t = tenant.toUtf8();
            const char *params[] = {t.constData(), nullptr};
            const QByteArray count = QByteArray::number(kOrdersPerCompany);
            params[1] = count.constData();
            // The CTE yields one recipient, and joining it with the series 1 to 2000 gives 2000
            // orders that share it. Every n divisible by 3 is delivered: 666 rows, with the other
            // 1334 left in the state the reads ask for.
            PQclear(PQexecParams(pg,
                                 "with d as (insert into destinatarios (tenant_id, nombre, telefono) values ($1::uuid, "
                                 "'Destinataria', '+5350000000') returning id) insert into ordenes (tenant_id, "
                                 "estado, destinatario_id, destinatario_nombre, emisor_nombre) select $1::uuid, case "
                                 "when n % 3 = 0 then 'ENTREGADO' else 'POR ENVIAR' end, d.id, 'Destinataria', "
                                 "'Emisor ' || n from d, generate_series(1, $2::int) n",
                                 2, nullptr, params, nullptr, nullptr, 0));
        }
        PQfinish(pg);
    }
    QList<User> users;
    for (int i = 0; i < clients; ++i) {
        const QString tenant = tenants[i % kCompanies];
        const QString email = QStringLiteral("carga-%1-%2@carga.test").arg(stamp).arg(i);
        // The account comes first because the id it returns links the usuarios row, which in turn
        // ties the user to a company. The sign-in afterwards yields the token for the load and the
        // subscription.
        const QJsonObject user =
            call(nam, "POST", url + "/auth/v1/admin/users", asService,
                 QJsonDocument(QJsonObject{{"email", email}, {"password", "clave-de-carga-1"}, {"email_confirm", true}})
                     .toJson())
                .object();
        call(nam, "POST", url + "/rest/v1/usuarios", asService,
             QJsonDocument(QJsonObject{{"auth_id", user.value("id")},
                                       {"email", email},
                                       {"nombre", "Empleado " + QString::number(i)},
                                       {"rol", i % 2 ? "ADMINISTRADOR" : "EMPLEADO"},
                                       {"tenant_id", tenant}})
                 .toJson());
        const QJsonObject session =
            call(nam, "POST", url + "/auth/v1/token?grant_type=password", {{"apikey", anon}},
                 QJsonDocument(QJsonObject{{"email", email}, {"password", "clave-de-carga-1"}}).toJson())
                .object();
        const QByteArray token = session.value("access_token").toString().toUtf8();
        if (token.isEmpty()) {
            std::fprintf(stderr, "bench_gateway_load: sign-in failed\n");
            stop();
            return 1;
        }
        // A JWT is three parts separated by dots, and the middle one is the payload in base64url
        // without padding. It is parsed and written again as compact JSON, the form the direct run
        // hands over as claims.
        users.append({tenant, token,
                      QJsonDocument(QJsonDocument::fromJson(QByteArray::fromBase64(token.split('.').value(1),
                                                                                   QByteArray::Base64UrlEncoding |
                                                                                       QByteArray::OmitTrailingEquals)))
                          .toJson(QJsonDocument::Compact)});
    }

    // The subscribers: one per client user, each on the inserts of its own company.
    constexpr int kPerReader = 25;
    std::vector<std::unique_ptr<QThread>> readerThreads;
    std::vector<std::unique_ptr<Subscribers>> readers;
    // One reader thread per 25 clients: with 60 clients the slices start at 0, 25 and 50, and the
    // last one holds 10.
    for (int first = 0; first < clients; first += kPerReader) {
        readerThreads.push_back(std::make_unique<QThread>());
        readers.push_back(std::make_unique<Subscribers>());
        Subscribers *reader = readers.back().get();
        // Moved while it has no sockets yet, so that open() creates them on the new thread.
        reader->moveToThread(readerThreads.back().get());
        readerThreads.back()->start();
        const QList<User> slice = users.mid(first, kPerReader);
        // The reader lives on another thread, so the call is queued and runs there later;
        // everything it uses is captured by value, as the loop has moved on by then.
        QMetaObject::invokeMethod(reader, [=] { reader->open(url, QString::fromUtf8(anon), slice, first); });
    }
    const auto joinedCount = [&] {
        int n = 0;
        for (const auto &reader : readers)
            n += reader->joined.load();
        return n;
    };
    // The load may start only when all have joined. An insert made before a subscriber's join
    // would be expected of it but never delivered, and would show up as lost.
    if (!waitFor([&] { return joinedCount() == clients; }, 30000)) {
        std::fprintf(stderr, "bench_gateway_load: only %d of %d subscribers joined\n", joinedCount(), clients);
        stop();
        return 1;
    }

    // Run 1: through the gateway.
    std::atomic<bool> running{true};
    std::vector<std::unique_ptr<LoadClient>> loadClients;
    // Seeds 1000 + i are used again in the direct run, so client i draws the same mix of reads and
    // inserts in both.
    for (int i = 0; i < clients; ++i)
        loadClients.push_back(std::make_unique<LoadClient>(QUrl(url), users[i], anon, 1000 + i, &running));
    QElapsedTimer elapsed;
    elapsed.start();
    // The condition is never true, so this lets the load run for the full time.
    waitFor([] { return false; }, seconds * 1000);
    running = false;
    // The measured time is used because the wait can overrun its limit while it handles events.
    const double gatewaySeconds = double(elapsed.elapsed()) / 1000;
    // Inserts still in flight must be answered before the sums below, or their changes would
    // arrive without being expected.
    waitFor([&] { return std::all_of(loadClients.begin(), loadClients.end(), [](const auto &c) { return c->idle; }); },
            30000);
    std::vector<double> gatewayLatencies;
    int gatewayFailures = 0;
    QHash<QString, int> insertsByTenant;
    for (int i = 0; i < clients; ++i) {
        const auto &c = loadClients[i];
        gatewayLatencies.insert(gatewayLatencies.end(), c->latencies.begin(), c->latencies.end());
        gatewayFailures += c->failures;
        insertsByTenant[users[i].tenant] += c->inserts;
    }
    // Each company's inserts go to each of its subscribers.
    qint64 expected = 0;
    // Adds a company's inserts once per subscriber of that company: 300 inserts in a company with
    // ten subscribers account for 3000 expected changes.
    for (int i = 0; i < clients; ++i)
        expected += insertsByTenant.value(users[i].tenant);
    // Locks one reader at a time, since their threads may still be receiving. as_const keeps the
    // loop from detaching the hash.
    const auto received = [&] {
        qint64 n = 0;
        for (const auto &reader : readers) {
            QMutexLocker lock(&reader->mutex);
            for (int v : std::as_const(reader->receivedByTenant))
                n += v;
        }
        return n;
    };
    // Changes trail the answers to their inserts, so late ones get up to 30 s; what has not come
    // by then is reported as lost.
    waitFor([&] { return received() >= expected; }, 30000);
    std::vector<double> lags;
    for (const auto &reader : readers) {
        QMutexLocker lock(&reader->mutex);
        lags.insert(lags.end(), reader->lags.begin(), reader->lags.end());
    }
    const qint64 got = received();
    for (size_t r = 0; r < readers.size(); ++r) {
        Subscribers *reader = readers[r].get();
        // Sockets and timers have to be deleted on the thread they live on. The blocking call must
        // come before quit(): once the reader's event loop has ended nothing would run the
        // deletion, and main would wait forever.
        QMetaObject::invokeMethod(
            reader, [reader] { qDeleteAll(reader->children()); }, Qt::BlockingQueuedConnection);
        readerThreads[r]->quit();
        readerThreads[r]->wait();
    }

    // Run 2: the same mix straight on PostgreSQL.
    std::vector<DirectResult> direct;
    // Sized before the threads start, so each writes only its own element and the vector never
    // reallocates under them.
    direct.resize(size_t(clients));
    {
        const QByteArray conninfo = backend.connectionInfo();
        std::vector<std::thread> threads;
        // `i` is captured by value because the loop changes it while the threads start; the rest
        // is captured by reference and outlives the join below.
        for (int i = 0; i < clients; ++i)
            threads.emplace_back([&, i] { direct[size_t(i)] = runDirect(conninfo, users[i], 1000 + i, seconds); });
        for (auto &t : threads)
            t.join();
    }
    std::vector<double> directLatencies;
    int directFailures = 0;
    for (const DirectResult &d : direct) {
        directLatencies.insert(directLatencies.end(), d.latencies.begin(), d.latencies.end());
        directFailures += d.failures;
    }

    const double gatewayRate = double(gatewayLatencies.size()) / gatewaySeconds;
    // Each direct client loops for the nominal time on its own clock, so that time is the divisor.
    const double directRate = double(directLatencies.size()) / seconds;
    std::printf("bench_gateway_load: %d clients, 70 %% filtered reads of ordenes with an embed, 30 %% inserts, %d s "
                "per run\n",
                clients, seconds);
    std::printf("  gateway: %8.0f requests/s  p50 %6.2f ms  p99 %6.2f ms  (%zu requests, %d failed)\n", gatewayRate,
                percentile(gatewayLatencies, 0.5), percentile(gatewayLatencies, 0.99), gatewayLatencies.size(),
                gatewayFailures);
    std::printf("  direct:  %8.0f requests/s  p50 %6.2f ms  p99 %6.2f ms  (%zu requests, %d failed)\n", directRate,
                percentile(directLatencies, 0.5), percentile(directLatencies, 0.99), directLatencies.size(),
                directFailures);
    // The floor of 1 avoids a division by zero when no direct connection could be made.
    std::printf("  gateway / direct throughput: %.2fx (goal >= 0.5x)\n", gatewayRate / std::max(1.0, directRate));
    // The lost count is held at 0 in case more changes arrive than were expected, and an empty
    // list of lags prints a maximum of 0. The printed goal depends on the clients: 150 ms up to
    // 50, 1000 ms above.
    std::printf("  realtime, %d subscribers during the gateway run: %lld of %lld changes received (%lld lost), lag "
                "p50 %.0f ms, p99 %.0f ms, max %.0f ms (goal p99 < %d ms, 0 lost)\n",
                clients, got, expected, std::max<qint64>(0, expected - got), percentile(lags, 0.5),
                percentile(lags, 0.99), lags.empty() ? 0.0 : *std::max_element(lags.begin(), lags.end()),
                clients <= 50 ? 150 : 1000);
    stop();
    return 0;
}
