// quenzar-test: timeout 600
// quenzar-test: cost 90
// What each caller makes the gateway hold is its own, and goes when the caller goes: against gateways of the test's
// own, what a connection held is given back once it closes (measured as the gateway memory table measures, its
// resident size); connections that send nothing or leave a request unfinished keep no member out and are closed
// after a while; two members' largest uploads pass together; one member's long statements leave the other callers
// workers of the database; and the files of answers nobody reads stay within the caller's share.
#include "gateway_http.h"
#include "phoenix_socket.h"
#include "private_backend.h"
#include "support/test_app.h"
#include "support/wait_bounds.h"

#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QRandomGenerator>
#include <QScopeGuard>
#include <QSqlError>
#include <QSqlQuery>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QTimer>

#include <algorithm>
#include <memory>
#include <vector>

namespace {

using Sockets = std::vector<std::unique_ptr<QTcpSocket>>;

bool isOpen(const QTcpSocket &socket) {
    return socket.state() == QAbstractSocket::ConnectedState;
}

// A connection to `url` whose arrivals are kept (in its "received" property), also what came before it closed.
std::unique_ptr<QTcpSocket> connectTo(const QString &url) {
    const QUrl u(url);
    auto socket = std::make_unique<QTcpSocket>();
    QTcpSocket *s = socket.get();
    QObject::connect(s, &QIODevice::readyRead, s,
                     [s] { s->setProperty("received", s->property("received").toByteArray() + s->readAll()); });
    socket->connectToHost(u.host(), quint16(u.port()));
    socket->waitForConnected(kEsperaLarga);
    return socket;
}

QByteArray receivedBy(const QTcpSocket &socket) {
    return socket.property("received").toByteArray();
}

// The status of the answer the socket waits for (0 when the gateway closed it first).
int statusOf(const QTcpSocket &socket) {
    if (!QTest::qWaitFor([&] { return receivedBy(socket).contains("\r\n") || !isOpen(socket); }, kEsperaLarga))
        return -1;
    const QByteArray got = receivedBy(socket);
    return got.startsWith("HTTP/1.1 ") ? got.mid(9, 3).toInt() : 0;
}

QByteArray head(const QByteArray &method, const QByteArray &path, const QString &key, const QString &bearer,
                const QByteArray &more = {}) {
    return method + ' ' + path + " HTTP/1.1\r\nHost: x\r\napikey: " + key.toUtf8() + "\r\nAuthorization: Bearer " +
           bearer.toUtf8() + "\r\nContent-Type: application/json\r\n" + more + "\r\n";
}

// Whether the gateway's side of the connection is still established (the client's side may not notice a reset
// while it reads nothing).
bool openOnTheGatewaysSide(const QTcpSocket &socket) {
    QFile tcp("/proc/net/tcp");
    if (!tcp.open(QIODevice::ReadOnly))
        return true;
    const auto port = [](quint16 p) { return ':' + QByteArray::number(p, 16).toUpper().rightJustified(4, '0'); };
    for (const QByteArray &line : tcp.readAll().split('\n')) {
        // sl local_address rem_address st …
        const QList<QByteArray> fields = line.simplified().split(' ');
        if (fields.size() > 3 && fields.at(1).endsWith(port(socket.peerPort())) &&
            fields.at(2).endsWith(port(socket.localPort())))
            return fields.at(3) == "01";
    }
    return false;
}

// The bytes of the files in `folder` the process `pid` holds open (its temporary files have no name there).
qint64 filesBytes(const QString &pid, const QString &folder) {
    qint64 bytes = 0;
    for (QDirIterator it("/proc/" + pid + "/fd", QDir::Files | QDir::System); it.hasNext();) {
        const QString fd = it.next();
        if (QFileInfo(fd).symLinkTarget().startsWith(folder + '/'))
            bytes += QFileInfo(fd).size();
    }
    return bytes;
}

// The statuses of the whole answers at the start of `stream`, taken out of it.
QList<int> wholeAnswers(QByteArray &stream) {
    QList<int> statuses;
    for (;;) {
        const qsizetype end = stream.indexOf("\r\n\r\n");
        if (end < 0)
            return statuses;
        const QByteArrayList lines = stream.left(end).split('\n');
        const QByteArrayList length = headerValues(lines, "content-length");
        const qint64 whole = end + 4 + (length.isEmpty() ? 0 : length.first().trimmed().toLongLong());
        if (stream.size() < whole)
            return statuses;
        statuses << stream.mid(9, 3).toInt();
        stream.remove(0, whole);
    }
}

} // namespace

class TestGatewayCallers : public QObject {
    Q_OBJECT

    std::unique_ptr<PrivateBackend> backend;
    QString memberA, tenantA; // administrators of two companies of the test's own
    QString memberB, tenantB;
    QString rowA, rowB;    // a recipient of each company
    QString reader, reads; // an administrator of a company of 190 senders of 100 kB (a read of 19 MB), his company

    // The gateway's resident size comes back to `baseKb` and a little: what it held for connections that closed is
    // given back (the allocator returns freed blocks of this size at once, measuredGatewaySettings).
    bool givenBack(qint64 baseKb, qint64 *lastKb) const {
        return QTest::qWaitFor(
            [&] {
                // Once idle a moment after a request served by its workers, the gateway gives back what its
                // allocator kept.
                gatewayRequest("GET", backend->url() + "/rest/v1/paises?select=id&limit=1",
                               callerHeaders(backend->anonKey()));
                *lastKb = backend->gatewayMemoryKb("VmRSS");
                return *lastKb >= 0 && *lastKb - baseKb < kGivenBackKb;
            },
            kEsperaLarga);
    }
    static constexpr qint64 kGivenBackKb = 12 * 1024;

private Q_SLOTS:
    void initTestCase() {
        backend = std::make_unique<PrivateBackend>(measuredGatewaySettings());
        QVERIFY2(backend->ok(), "the private backend did not start");
        QVERIFY2(backend->gatewayMemoryKb("VmRSS") > 0, "the gateway's memory cannot be read from here");
        memberA = backend->companyWithAdministrator(&tenantA);
        memberB = backend->companyWithAdministrator(&tenantB);
        QVERIFY(!memberA.isEmpty() && !memberB.isEmpty());
        rowA = backend
                   ->sql("insert into destinatarios (tenant_id, nombre) values (?::uuid, 'A') returning id::text",
                         {tenantA})
                   .toString();
        rowB = backend
                   ->sql("insert into destinatarios (tenant_id, nombre) values (?::uuid, 'B') returning id::text",
                         {tenantB})
                   .toString();
        reader = backend->companyWithAdministrator(&reads);
        backend->sql("insert into emisores (tenant_id, nombre, direccion) select ?::uuid, 'E' || g, "
                     "repeat('x', 100000) from generate_series(1, 190) g",
                     {reads});
        QVERIFY(!rowA.isEmpty() && !rowB.isEmpty() && !reads.isEmpty());
        // Fifty rows of 100 kB that anyone reads, each read held at its 15th row while the test holds the gate.
        backend->sql("create table public.filas_lentas (n int primary key, texto text not null)");
        backend->sql("insert into public.filas_lentas select g, repeat('f', 100000) from generate_series(1, 50) g");
        backend->sql("create function public.compuerta_filas(n int) returns boolean language plpgsql as $$ begin if n "
                     "= 15 then perform pg_advisory_xact_lock_shared(94); end if; return true; end $$");
        backend->sql("alter table public.filas_lentas enable row level security");
        backend->sql("create policy lectura on public.filas_lentas for select to anon using "
                     "(public.compuerta_filas(n))");
        backend->sql("grant select on public.filas_lentas to anon");
        backend->sql("grant execute on function public.compuerta_filas(int) to anon");
    }
    void cleanupTestCase() { backend.reset(); }

    // Once the connections that made it hold something closed, the gateway gives it back: the last request of every
    // connection, its body included, stayed with the gateway (five rounds of twenty connections posting 2 MB: +200
    // MB); a member's channels stayed with the timer that was to close them when his token expired (an hour later).
    // Each round leaves what it kept well past what the allocator's noise may (kGivenBackKb).
    void whatACallerHeldIsGivenBackWhenItGoes_data() {
        QTest::addColumn<QString>("what");
        QTest::newRow("bodies of 2 MB, three rounds of ten connections") << "bodies";
        QTest::newRow("a member's channels with topics of 120,000 characters, on 60 sockets") << "channels";
    }
    void whatACallerHeldIsGivenBackWhenItGoes() {
        QFETCH(QString, what);
        const QString anon = backend->anonKey();
        // A round first, so that what the gateway keeps for good (its workers' connections, pools) is in the base.
        const auto round = [&]() -> QString {
            if (what == QLatin1String("bodies")) {
                const QByteArray body = "{\"texto\":\"" + QByteArray(2'000'000, 'b') + "\"}";
                Sockets sockets;
                for (int i = 0; i < 10; ++i) {
                    sockets.push_back(connectTo(backend->url()));
                    sockets.back()->write(head("POST", "/rest/v1/rpc/get_actualizacion_windows", anon, anon,
                                               "Content-Length: " + QByteArray::number(body.size()) + "\r\n") +
                                          body);
                    const int status = statusOf(*sockets.back());
                    if (status <= 0)
                        return QStringLiteral("connection %1 answered %2").arg(i).arg(status);
                }
                return {};
            }
            std::vector<std::unique_ptr<PhoenixSocket>> sockets;
            for (int i = 0; i < 60; ++i) {
                sockets.push_back(std::make_unique<PhoenixSocket>());
                if (!sockets.back()->open(backend->url(), anon))
                    return QStringLiteral("socket %1 did not open").arg(i);
                const QString topic = "realtime:tema_" + QString::number(i) + "_" + QString(120'000, QLatin1Char('t'));
                const QJsonObject reply = sockets.back()->join(topic, memberA, {});
                if (reply.value("payload").toObject().value("status") != QLatin1String("ok"))
                    return QStringLiteral("join %1: %2").arg(i).arg(QString::fromUtf8(QJsonDocument(reply).toJson()));
            }
            return {};
        };
        QCOMPARE(round(), QString());
        qint64 last = 0;
        QVERIFY(givenBack(backend->gatewayMemoryKb("VmRSS"), &last));
        const qint64 base = last;
        const int rounds = what == QLatin1String("bodies") ? 3 : 2;
        for (int i = 0; i < rounds; ++i) {
            QCOMPARE(round(), QString());
            const bool back = givenBack(base, &last);
            qInfo("%s, round %d: resident %lld kB, base %lld kB", qPrintable(what), i + 1, last, base);
            QVERIFY2(back, qPrintable(QStringLiteral("round %1: +%2 kB kept").arg(i + 1).arg(last - base)));
        }
    }

    // Connections that send nothing, or a head announcing a body they never send, fill what the gateway may hold for
    // them and no more: a member's new connection is still taken, and his write larger than any of theirs served,
    // while they stay (every new connection was reset, and members' writes answered 503, for as long as they stayed).
    void idleOrUnfinishedConnectionsKeepNobodyOut_data() {
        QTest::addColumn<QByteArray>("sent"); // by each connection
        QTest::addColumn<int>("count");
        // The gateway holds 1 MiB in all, those that named nobody half of it: 32 connections that only stay open (16 kB
        // each), 2 such heads (216 kB each: ten times the JSON body announced, and the connection).
        QTest::newRow("connections that send nothing") << QByteArray() << 40;
        QTest::newRow("public-key heads announcing a body never sent")
            << "POST /auth/v1/signup HTTP/1.1\r\nHost: x\r\napikey: " + backend->anonKey().toUtf8() +
                   "\r\nContent-Type: application/json\r\nContent-Length: 20000\r\n\r\n"
            << 5;
    }
    void idleOrUnfinishedConnectionsKeepNobodyOut() {
        QFETCH(QByteArray, sent);
        QFETCH(int, count);
        ExtraGateway gateway(*backend, {{"QUENZAR_GATEWAY_HELD_BYTES", "1048576"}});
        QVERIFY2(!gateway.url().isEmpty(), qPrintable(gateway.failure()));
        Sockets idle;
        for (int i = 0; i < count; ++i) {
            idle.push_back(connectTo(gateway.url()));
            if (!sent.isEmpty())
                idle.back()->write(sent);
        }
        // The gateway has taken in what each sent (or closed it).
        QVERIFY(QTest::qWaitFor(
            [&] {
                return std::all_of(idle.cbegin(), idle.cend(),
                                   [](const auto &s) { return unreadByTheGateway(*s) <= 0; });
            },
            kEsperaLarga));
        const auto member = callerHeaders(backend->anonKey(), memberA);
        const QString notes = "entre los que esperan " + QString(30000, QLatin1Char('n'));
        const GatewayReply write = gatewayRequest("PATCH", gateway.url() + "/rest/v1/destinatarios?id=eq." + rowA,
                                                  member, QJsonDocument(QJsonObject{{"notas", notes}}).toJson());
        QVERIFY2(write.status == 204, qPrintable(QString::number(write.status) + " " + write.body));
        const GatewayReply read =
            gatewayRequest("GET", gateway.url() + "/rest/v1/destinatarios?select=notas&id=eq." + rowA, member);
        QCOMPARE(read.status, 200);
        QCOMPARE(read.array().first().toObject().value("notas").toString(), notes);
        const auto stillOpen = std::count_if(idle.cbegin(), idle.cend(), [](const auto &s) { return isOpen(*s); });
        qInfo("%lld of %zu waiting connections still open", qint64(stillOpen), idle.size());
    }

    // A connection that sends nothing, leaves its request unfinished or reads nothing of its answer is closed after
    // a while (an unfinished request with 408); one whose request the gateway is still serving is not, however long
    // that takes, and gets its answer.
    void idleAndUnfinishedConnectionsAreClosed() {
        ExtraGateway gateway(*backend, {{"QUENZAR_GATEWAY_IDLE_MS", "1500"}});
        QVERIFY2(!gateway.url().isEmpty(), qPrintable(gateway.failure()));
        const QString anon = backend->anonKey();
        // The write waits on the test's lock on its row for as long as the test holds it.
        QSqlDatabase holder = backend->connection(QStringLiteral("cerrojo_espera"));
        QVERIFY(holder.transaction());
        auto release = qScopeGuard([&] { holder.rollback(); });
        QSqlQuery lock(holder);
        lock.prepare("select 1 from destinatarios where id = ?::uuid for update");
        lock.addBindValue(rowB);
        QVERIFY2(lock.exec() && lock.next(), qPrintable(lock.lastError().text()));

        struct Case {
            const char *name;
            QByteArray sent;
            int status; // what it is answered before it is closed (0: nothing)
        };
        const QList<Case> closed{
            {"sends nothing", {}, 0},
            {"a head without its end", "GET /rest/v1/paises HTTP/1.1\r\nHost: x\r\napikey: " + anon.toUtf8(), 408},
            {"a body without its end",
             head("POST", "/rest/v1/rpc/get_actualizacion_windows", anon, anon, "Content-Length: 1000\r\n") + "{\"a\":",
             408},
            {"served, and then nothing", "GET /health HTTP/1.1\r\nHost: x\r\n\r\n", 200},
        };
        Sockets sockets;
        for (const Case &c : closed) {
            sockets.push_back(connectTo(gateway.url()));
            sockets.back()->write(c.sent);
        }
        // A 19 MB answer it never reads: what the system takes of it, and no more.
        QTcpSocket unread;
        unread.setReadBufferSize(4096);
        unread.connectToHost(QUrl(gateway.url()).host(), quint16(QUrl(gateway.url()).port()));
        QVERIFY(unread.waitForConnected(kEsperaLarga));
        unread.write(head("GET", "/rest/v1/emisores?select=*&tenant_id=eq." + reads.toUtf8(), anon, reader));
        auto served = connectTo(gateway.url());
        const QByteArray change = R"({"notas":"tras la espera"})";
        served->write(head("PATCH", "/rest/v1/destinatarios?id=eq." + rowB.toUtf8(), anon, memberB,
                           "Content-Length: " + QByteArray::number(change.size()) + "\r\n") +
                      change);

        for (qsizetype i = 0; i < closed.size(); ++i) {
            QTcpSocket &s = *sockets.at(i);
            QVERIFY2(QTest::qWaitFor([&] { return !isOpen(s); }, kEsperaLarga), closed.at(i).name);
            const QByteArray got = receivedBy(s);
            if (closed.at(i).status == 0)
                QVERIFY2(got.isEmpty(), closed.at(i).name);
            else
                QVERIFY2(got.startsWith("HTTP/1.1 " + QByteArray::number(closed.at(i).status)),
                         qPrintable(QString(closed.at(i).name) + ": " + got.left(100)));
        }
        QVERIFY2(QTest::qWaitFor([&] { return !openOnTheGatewaysSide(unread); }, kEsperaLarga),
                 "the connection that reads nothing of its answer stayed open");
        // The write was waiting all along: its connection stays, and its answer comes once it can be made.
        QVERIFY2(isOpen(*served) && receivedBy(*served).isEmpty(), receivedBy(*served).constData());
        release.dismiss();
        holder.rollback();
        QCOMPARE(statusOf(*served), 204);
        QCOMPARE(backend->sql("select notas from destinatarios where id = ?::uuid", {rowB}).toString(),
                 QStringLiteral("tras la espera"));
    }

    // Bytes that keep coming are no idleness: an upload whose pieces come a fifth of the idle time apart, for more
    // than twice the idle time, is served (one whose bytes did not count as the client's was answered 408 after the
    // idle time, while its bytes kept arriving).
    void aSlowUploadIsNotIdle() {
        const int idleMs = enEscala(500);
        ExtraGateway gateway(*backend, {{"QUENZAR_GATEWAY_IDLE_MS", QString::number(idleMs)}});
        QVERIFY2(!gateway.url().isEmpty(), qPrintable(gateway.failure()));
        const QByteArray start = "{\"texto\":\"";
        const QByteArray piece(1000, 'p');
        constexpr int kPieces = 12;
        const qint64 length = start.size() + kPieces * piece.size() + 2;
        auto upload = connectTo(gateway.url());
        upload->write(head("POST", "/rest/v1/rpc/get_actualizacion_windows", backend->anonKey(), backend->anonKey(),
                           "Content-Length: " + QByteArray::number(length) + "\r\n") +
                      start);
        int sent = 0;
        QTimer pace;
        pace.setInterval(idleMs / 5);
        connect(&pace, &QTimer::timeout, upload.get(), [&] {
            upload->write(++sent < kPieces ? piece : piece + "\"}");
            if (sent == kPieces)
                pace.stop();
        });
        pace.start();
        const int status = statusOf(*upload);
        QVERIFY2(sent == kPieces && status > 0 && status != 408,
                 qPrintable(QStringLiteral("answered %1 after %2 of %3 pieces: %4")
                                .arg(status)
                                .arg(sent)
                                .arg(kPieces)
                                .arg(QString::fromLatin1(receivedBy(*upload).left(200)))));
    }

    // Two members' uploads sent at once each count against the member's own share: objects that take most of a
    // share each (the server holds an upload's bytes twice while they arrive), together past any one share, are
    // both stored (one was refused 503: the gateway had room for one). That the default bounds hold two of the
    // largest objects the program stores, tst_held_bytes checks.
    void twoMembersUploadTheirLargestObjectsAtOnce() {
        ExtraGateway gateway(*backend, {{"QUENZAR_GATEWAY_HELD_BYTES", QString::number(8 * 1024 * 1024)}});
        QVERIFY2(!gateway.url().isEmpty(), qPrintable(gateway.failure()));
        QByteArray object(3 * 1024 * 1024 / 2, Qt::Uninitialized);
        QRandomGenerator(89).fillRange(reinterpret_cast<quint32 *>(object.data()), object.size() / 4);
        std::vector<std::unique_ptr<QNetworkAccessManager>> clients;
        QList<QNetworkReply *> replies;
        for (const auto &[tenant, token] : {std::pair{tenantA, memberA}, std::pair{tenantB, memberB}}) {
            clients.push_back(std::make_unique<QNetworkAccessManager>());
            QNetworkRequest request(QUrl(gateway.url() + "/storage/v1/object/empresas/" + tenant + "/grande_" +
                                         QString::number(QRandomGenerator::global()->generate()) + ".jpg"));
            for (const auto &[k, v] : callerHeaders(backend->anonKey(), token))
                request.setRawHeader(k, v);
            request.setRawHeader("Content-Type", "image/jpeg");
            request.setTransferTimeout(kEsperaLarga);
            replies << clients.back()->post(request, object);
        }
        QVERIFY(QTest::qWaitFor(
            [&] { return std::all_of(replies.cbegin(), replies.cend(), [](auto *r) { return r->isFinished(); }); },
            kEsperaLarga));
        for (QNetworkReply *r : std::as_const(replies)) {
            const int status = r->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
            QVERIFY2(status == 200, qPrintable(QStringLiteral("answered %1 (%2): %3")
                                                   .arg(status)
                                                   .arg(r->errorString(), QString::fromUtf8(r->readAll()))));
            r->deleteLater();
        }
    }

    // One member's requests that wait on the database as long as its statement limit leave workers to the other
    // callers: another company's read is answered while all eight of his still wait (it waited for them).
    void oneCallerLeavesTheOthersDatabaseWorkers() {
        ExtraGateway gateway(*backend);
        QVERIFY2(!gateway.url().isEmpty(), qPrintable(gateway.failure()));
        QSqlDatabase holder = backend->connection(QStringLiteral("cerrojo_trabajadores"));
        QVERIFY(holder.transaction());
        auto release = qScopeGuard([&] { holder.rollback(); });
        QSqlQuery lock(holder);
        lock.prepare("select 1 from destinatarios where id = ?::uuid for update");
        lock.addBindValue(rowA);
        QVERIFY2(lock.exec() && lock.next(), qPrintable(lock.lastError().text()));

        // Eight writes of one row by member A, each on a connection of its own: as many as the gateway has workers.
        const QByteArray change = R"({"notas":"ocho a la vez"})";
        Sockets writes;
        for (int i = 0; i < 8; ++i) {
            writes.push_back(connectTo(gateway.url()));
            writes.back()->write(head("PATCH", "/rest/v1/destinatarios?id=eq." + rowA.toUtf8(), backend->anonKey(),
                                      memberA, "Content-Length: " + QByteArray::number(change.size()) + "\r\n") +
                                 change);
        }
        // The gateway read them all, and some wait on the lock.
        QVERIFY(QTest::qWaitFor(
            [&] {
                return std::all_of(writes.cbegin(), writes.cend(),
                                   [](const auto &s) { return unreadByTheGateway(*s) == 0; });
            },
            kEsperaLarga));
        QVERIFY(QTest::qWaitFor(
            [&] {
                return backend
                           ->sql("select count(*) from pg_stat_activity where wait_event_type = 'Lock' and query "
                                 "like '%destinatarios%'")
                           .toInt() >= 4;
            },
            kEsperaLarga));
        const GatewayReply other =
            gatewayRequest("GET", gateway.url() + "/rest/v1/destinatarios?select=nombre&id=eq." + rowB,
                           callerHeaders(backend->anonKey(), memberB));
        const auto answered =
            std::count_if(writes.cbegin(), writes.cend(), [](const auto &s) { return !receivedBy(*s).isEmpty(); });
        QCOMPARE(other.status, 200);
        QCOMPARE(other.array().first().toObject().value("nombre").toString(), QStringLiteral("B"));
        QVERIFY2(answered == 0, qPrintable(QStringLiteral("%1 of member A's writes ended first").arg(answered)));
        release.dismiss();
        holder.rollback();
        for (const auto &s : writes)
            QCOMPARE(statusOf(*s), 204);
    }

    // The answers a caller asks for and does not read wait in files that count against its share from their first
    // byte. Answers made side by side (as many as the caller's share of the database workers, four) grow a row at a
    // time: the first admitted is made whole and those after it are refused (503) once their sum would pass three
    // quarters of the share, whatever the order their rows come in. Each judged alone, every answer in flight was
    // refused once the sum passed it, and none finished (24 reads of 19 MB on two busy cores under the sanitizers).
    // The test holds each read at its 15th row until all four are there, so the four are made side by side on any
    // machine; read to the end, the files give their room back.
    void filesOfAnswersNobodyReadsStayWithinTheShare() {
        QTemporaryDir files;
        QVERIFY(files.isValid());
        // Three quarters of it (7.9 MB) hold one answer of 5 MB and four answers' first 14 rows, not two answers.
        constexpr qint64 kShare = 10 * 1024 * 1024;
        ExtraGateway gateway(*backend,
                             {{"QUENZAR_GATEWAY_CALLER_BYTES", QString::number(kShare)}, {"TMPDIR", files.path()}});
        QVERIFY2(!gateway.url().isEmpty(), qPrintable(gateway.failure()));
        QSqlDatabase gate = backend->connection(QStringLiteral("compuerta_filas"));
        QSqlQuery closed(gate);
        QVERIFY2(closed.exec("select pg_advisory_lock(94)"), qPrintable(closed.lastError().text()));
        auto open = qScopeGuard([&] { QSqlQuery(gate).exec("select pg_advisory_unlock_all()"); });
        const auto reads = [&](const QString &where) {
            return backend
                ->sql("select count(*) from pg_stat_activity where pid <> pg_backend_pid() and query like "
                      "'%filas_lentas%' and " +
                      where)
                .toInt();
        };

        const QByteArray read = head("GET", "/rest/v1/filas_lentas?select=*", backend->anonKey(), backend->anonKey());
        Sockets sockets;
        for (int i = 0; i < 2; ++i) {
            sockets.push_back(connectTo(gateway.url()));
            sockets.back()->setReadBufferSize(4096);
            sockets.back()->write(read.repeated(2));
        }
        QVERIFY2(QTest::qWaitFor([&] { return reads("wait_event = 'advisory'") == 4; }, kEsperaLarga),
                 qPrintable(QStringLiteral("%1 reads wait at the gate").arg(reads("wait_event = 'advisory'"))));
        // Each holds its rows before the gate in its file (1.4 MB), as the worker takes them in.
        qint64 most = 0;
        QVERIFY2(QTest::qWaitFor(
                     [&] {
                         most = qMax(most, filesBytes(gateway.pid(), files.path()));
                         return most > 4'000'000;
                     },
                     kEsperaLarga),
                 qPrintable(QStringLiteral("the files hold %1 bytes at the gate").arg(most)));
        open.dismiss();
        QSqlQuery(gate).exec("select pg_advisory_unlock_all()");
        // Every answer is made (or refused) before any is read: the room the first gives back as it is read goes to
        // nobody already under way.
        QVERIFY(QTest::qWaitFor(
            [&] {
                most = qMax(most, filesBytes(gateway.pid(), files.path()));
                return reads("state = 'active'") == 0;
            },
            kEsperaLarga));
        QList<int> statuses;
        QList<QByteArray> streams(2);
        for (const auto &s : sockets)
            s->setReadBufferSize(0);
        const bool all = QTest::qWaitFor(
            [&] {
                for (qsizetype i = 0; i < 2; ++i) {
                    streams[i] += receivedBy(*sockets.at(i));
                    sockets.at(i)->setProperty("received", QByteArray());
                    statuses += wholeAnswers(streams[i]);
                }
                most = qMax(most, filesBytes(gateway.pid(), files.path()));
                return statuses.size() == 4;
            },
            kEsperaLarga);
        QVERIFY2(all, qPrintable(QStringLiteral("%1 of 4 answers came").arg(statuses.size())));
        std::sort(statuses.begin(), statuses.end());
        QStringList got;
        for (int status : std::as_const(statuses))
            got << QString::number(status);
        QCOMPARE(got.join(' '), QStringLiteral("200 503 503 503"));
        // Within the share: three quarters of it, and what files refused hold until their workers come to their next
        // row (the quarter left for what grows by itself takes that).
        QVERIFY2(most <= kShare, qPrintable(QStringLiteral("the files held %1 bytes").arg(most)));
        // Read, they gave their room back.
        auto again = connectTo(gateway.url());
        again->write(read);
        QCOMPARE(statusOf(*again), 200);
    }
};

QUENZAR_TEST_MAIN(TestGatewayCallers)
#include "tst_gateway_callers.moc"
