// quenzar-test: timeout 600
// quenzar-test: cost 95
// What a caller sends, leaves unread or asks the gateway to keep, against gateways of the test's own whose memory the
// test reads: every way a caller can make the gateway hold bytes (realtime sockets that do not read what they are
// sent, pings, joins with huge filters, messages and frames that never end, request bodies it may not send or that
// never end, answers it does not read). The gateway's peak memory stays within its bounds whatever was sent, the
// caller is refused or cut off, and whoever reads gets it all.
#include "gateway_http.h"
#include "phoenix_socket.h"
#include "private_backend.h"
#include "support/test_app.h"
#include "support/wait_bounds.h"

#include <QRandomGenerator>
#include <QTcpSocket>

#include <functional>
#include <memory>
#include <vector>

namespace {

// What the work of one test may add to a gateway's peak memory beyond the bound it was given: below what a row that
// crosses it sends (tens of MB).
constexpr qint64 kGrowthKb = 24 * 1024;

using Sockets = std::vector<std::unique_ptr<QTcpSocket>>;

QList<QTcpSocket *> all(const Sockets &sockets) {
    QList<QTcpSocket *> out;
    for (const auto &s : sockets)
        out << s.get();
    return out;
}

bool connected(const QTcpSocket &socket) {
    return socket.state() == QAbstractSocket::ConnectedState;
}

// Reads what the socket still holds and what follows until the gateway closes it; false when it stays open.
bool closedByTheGateway(QTcpSocket &socket) {
    socket.setReadBufferSize(0);
    QElapsedTimer t;
    t.start();
    while (connected(socket) && t.elapsed() < kEsperaLarga) {
        socket.readAll();
        socket.waitForReadyRead(100);
    }
    return !connected(socket);
}

// Writes `piece(sent)` to each socket in turn, each piece taken by the system before the next, until a socket took
// `bytes` or was closed.
void pour(const QList<QTcpSocket *> &sockets, qint64 bytes, const std::function<QByteArray(qint64 sent)> &piece) {
    std::vector<qint64> sent(sockets.size(), 0);
    for (bool more = true; more;) {
        more = false;
        for (qsizetype i = 0; i < sockets.size(); ++i) {
            QTcpSocket &s = *sockets.at(i);
            if (sent[i] >= bytes || !connected(s))
                continue;
            const QByteArray p = piece(sent[i]);
            s.write(p);
            while (s.bytesToWrite() > 0 && connected(s)) {
                if (!s.waitForBytesWritten(kEsperaLarga))
                    break;
            }
            sent[i] += p.size();
            more = true;
        }
    }
}

// Waits until the gateway has taken in all that each socket sent, or closed it, and then until it closed one (each
// closing may reach its socket a moment after the gateway took in what came before it); whether it closed any.
QString cutOffAny(const QList<QTcpSocket *> &sockets) {
    const auto done = [&] {
        return std::all_of(sockets.cbegin(), sockets.cend(), [](const auto &s) { return unreadByTheGateway(*s) <= 0; });
    };
    if (!QTest::qWaitFor(done, kEsperaLarga))
        return QStringLiteral("still sending");
    const auto any = [&] {
        return std::any_of(sockets.cbegin(), sockets.cend(), [](const auto &s) { return !connected(*s); });
    };
    return QTest::qWaitFor(any, kEsperaLarga) ? QStringLiteral("some cut off") : QStringLiteral("none cut off");
}

// Keeps what a socket receives, also what came before the gateway closed it.
void keepReceived(QTcpSocket &socket) {
    QObject::connect(&socket, &QIODevice::readyRead, &socket, [&socket] {
        socket.setProperty("received", socket.property("received").toByteArray() + socket.readAll());
    });
}
QByteArray received(const QTcpSocket &socket) {
    return socket.property("received").toByteArray();
}
// Whether the answer the socket waits for starts with 200 (false when the gateway closed it instead).
bool answeredOk(const QTcpSocket &socket) {
    return QTest::qWaitFor([&] { return received(socket).contains("\r\n\r\n") || !connected(socket); }, kEsperaLarga) &&
           received(socket).startsWith("HTTP/1.1 200");
}

// A socket that broadcasts on a topic, each message sent once the one before it was acknowledged (a client that
// sends faster than it is served is cut off): once it is done, the gateway has sent each message on to the topic's
// other sockets.
class Broadcaster {
public:
    bool open(const QString &url, const QString &apiKey, const QString &topic) {
        m_topic = topic;
        if (!m_socket.open(url, apiKey))
            return false;
        const QString ref =
            m_socket.send(topic, "phx_join",
                          {{"config", QJsonObject{{"broadcast", QJsonObject{{"ack", true}, {"self", false}}}}},
                           {"access_token", apiKey}});
        const auto reply = m_socket.reply(ref);
        return reply && reply->value("payload").toObject().value("status") == "ok";
    }
    // `count` messages of `bytes` characters each, numbered from 0.
    bool broadcast(int count, int bytes) {
        const QString text(bytes, QLatin1Char('x'));
        for (int i = 0; i < count; ++i) {
            const QString ref = m_socket.send(
                m_topic, "broadcast",
                {{"type", "broadcast"}, {"event", "aviso"}, {"payload", QJsonObject{{"n", i}, {"texto", text}}}});
            if (!m_socket.reply(ref))
                return false;
        }
        return true;
    }

private:
    PhoenixSocket m_socket;
    QString m_topic;
};

// Every way a caller makes the gateway hold bytes that a row of the table below takes.
enum class Path {
    Broadcasts,         // broadcasts to sockets that do not read
    Heartbeats,         // the replies to heartbeats a socket does not read
    Pings,              // the WebSocket layer's answers to pings a socket does not read
    Filters,            // joins whose filters hold megabytes
    Topics,             // joins whose topics hold megabytes
    JoinConfigs,        // joins whose presence key and broadcast configuration hold megabytes
    ForbiddenBodies,    // JSON bodies to a table the public key may not write
    MemberArgument,     // a member's RPC argument of 55 MB
    UnfinishedMessages, // messages whose last frame never comes
    UnfinishedFrames,   // a frame whose last bytes never come
    ChunkedBodies,      // request bodies in chunks that never end
    DeclaredBodies,     // request bodies of a length given that never arrive whole
    UnreadAnswers,      // REST answers of 19 MB nobody reads
    OpenConnections,    // connections that only stay open
    UnfinishedHeads,    // request heads that never end
};

} // namespace

class TestGatewayBacklog : public QObject {
    Q_OBJECT

    std::unique_ptr<PrivateBackend> backend;
    QString memberToken; // an administrator of a company of the test's own
    QString tenant;      // his company, with 190 senders of 100 kB: a read of 19 MB

    std::unique_ptr<QTcpSocket> open(const QString &url) const {
        const QUrl u(url);
        auto socket = std::make_unique<QTcpSocket>();
        socket->connectToHost(u.host(), quint16(u.port()));
        socket->waitForConnected(kEsperaLarga);
        keepReceived(*socket);
        return socket;
    }
    static QByteArray head(const QByteArray &method, const QByteArray &path, const QString &key, const QString &bearer,
                           const QByteArray &framing) {
        return method + ' ' + path + " HTTP/1.1\r\nHost: x\r\napikey: " + key.toUtf8() + "\r\nAuthorization: Bearer " +
               bearer.toUtf8() + "\r\nContent-Type: application/json\r\n" + framing + "\r\n";
    }

    // Sends `count` requests with a JSON body of 55 MB each: answered at their head, or else sent whole.
    QString bodies(const QString &url, int count, const QByteArray &path, const QString &bearer) const {
        constexpr qint64 kBytes = 55'000'000;
        Sockets sockets;
        for (int i = 0; i < count; ++i) {
            sockets.push_back(open(url));
            sockets.back()->write(head("POST", path, backend->anonKey(), bearer,
                                       "Content-Length: " + QByteArray::number(kBytes) + "\r\n"));
        }
        const auto answered = [&] {
            return std::all_of(sockets.cbegin(), sockets.cend(),
                               [](const auto &s) { return received(*s).contains("\r\n") || !connected(*s); });
        };
        const bool atTheHead = QTest::qWaitFor(answered, kEsperaLarga);
        if (!atTheHead) {
            const QByteArray filler(1 << 20, ' ');
            pour(all(sockets), kBytes,
                 [&](qint64 sent) { return filler.left(int(qMin<qint64>(filler.size(), kBytes - sent))); });
            if (!QTest::qWaitFor(answered, kEsperaLarga))
                return "no answer after the body";
        }
        QStringList statuses;
        for (const auto &s : sockets)
            statuses << QString::fromLatin1(received(*s).left(12).mid(9));
        statuses.removeDuplicates();
        return QStringLiteral("%1 of %2 answered %3 %4")
            .arg(sockets.size())
            .arg(count)
            .arg(statuses.join('/'), atTheHead ? "before the body" : "after the body");
    }

    // Makes the gateway at `url` hold what `path` sends it; what became of the caller.
    QString hold(Path path, int count, const QString &url) const {
        const QString anon = backend->anonKey();
        switch (path) {
        case Path::Broadcasts:
        case Path::Heartbeats:
        case Path::Pings: {
            const QString topic = "realtime:sala_" + QString::number(QRandomGenerator::global()->generate());
            std::vector<std::unique_ptr<LazySocket>> idle;
            for (int i = 0; i < count; ++i) {
                idle.push_back(std::make_unique<LazySocket>());
                if (!idle.back()->open(url, anon) || idle.back()->join(topic, anon) != "ok")
                    return "a socket did not open";
            }
            if (path == Path::Broadcasts) {
                Broadcaster sender;
                // 12 MB to each socket on the topic: more than the system takes of what a socket does not read (a
                // few MB) and a bound together, so that the last socket left holds more than all may. (The system's
                // part is the machine's: the socket's bound cannot be crossed with less.)
                if (!sender.open(url, anon, topic) || !sender.broadcast(24, 512 * 1024))
                    return "the broadcasts were not sent";
            } else {
                // Up to 64 MiB of heartbeats or pings, whose answers the socket never reads.
                const QByteArray one =
                    path == Path::Heartbeats
                        ? LazySocket::frameOf(
                              {{"topic", "phoenix"}, {"event", "heartbeat"}, {"payload", QJsonObject()}, {"ref", "1"}})
                        : LazySocket::frameOf(0x9, true, QByteArray(125, 'p'));
                const QByteArray piece = one.repeated((1 << 20) / one.size());
                QTcpSocket &tcp = idle.front()->tcp;
                for (qint64 sent = 0; sent < (64LL << 20) && connected(tcp); sent += piece.size()) {
                    tcp.write(piece);
                    while (tcp.bytesToWrite() > 0 && connected(tcp)) {
                        if (!tcp.waitForBytesWritten(kEsperaLarga))
                            break;
                    }
                }
            }
            const auto cut =
                std::count_if(idle.cbegin(), idle.cend(), [](const auto &s) { return closedByTheGateway(s->tcp); });
            return QStringLiteral("%1 of %2 cut off").arg(cut).arg(count);
        }
        case Path::Filters:
        case Path::Topics: {
            PhoenixSocket socket;
            if (!socket.open(url, anon))
                return "the socket did not open";
            // Each past what a socket's channels may keep, by a quarter (the row sets that bound).
            int refused = 0;
            const QString value(20'000, QLatin1Char('x'));
            const bool filters = path == Path::Filters;
            for (int i = 0; i < count; ++i) {
                const QJsonArray changes{QJsonObject{{"event", "*"},
                                                     {"schema", "public"},
                                                     {"table", "ordenes"},
                                                     {"filter", filters ? "notas=eq." + value : QString()}}};
                const QString topic = "realtime:canal_" + QString::number(i) + (filters ? QString() : value);
                const QJsonObject reply =
                    socket.join(topic, anon, filters ? changes : QJsonArray()).value("payload").toObject();
                refused +=
                    reply.value("status") == "error" && reply.value("response")
                                                            .toObject()
                                                            .value("reason")
                                                            .toString()
                                                            .startsWith(filters ? "FiltersTooLarge" : "TopicTooLarge");
            }
            return QStringLiteral("%1 of %2 refused").arg(refused).arg(count);
        }
        case Path::JoinConfigs: {
            // The channel keeps its broadcast flags of a configuration, nothing of its text.
            PhoenixSocket socket;
            if (!socket.open(url, anon))
                return "the socket did not open";
            const QString text(700'000, QLatin1Char('k'));
            int joined = 0;
            for (int i = 0; i < count; ++i) {
                const QJsonObject config{
                    {"broadcast", QJsonObject{{"ack", false}, {"self", false}, {"replay", QJsonObject{{"x", text}}}}},
                    {"presence", QJsonObject{{"key", text}}}};
                const auto reply = socket.reply(socket.send("realtime:configurado_" + QString::number(i), "phx_join",
                                                            {{"config", config}, {"access_token", anon}}));
                joined += reply && reply->value("payload").toObject().value("status") == "ok";
            }
            return QStringLiteral("%1 of %2 joined").arg(joined).arg(count);
        }
        case Path::ForbiddenBodies:
            return bodies(url, count, "/rest/v1/ordenes", anon);
        case Path::MemberArgument:
            return bodies(url, count, "/rest/v1/rpc/es_enlace_web", memberToken);
        case Path::UnfinishedMessages:
        case Path::UnfinishedFrames: {
            // 1 MB each, within what one message may hold: 10 frames of a message, or of one frame (announcing 2.9 MB)
            // all but its end; a few sockets are past the bound the row sets.
            std::vector<std::unique_ptr<LazySocket>> sockets;
            QList<QTcpSocket *> tcp;
            for (int i = 0; i < count; ++i) {
                sockets.push_back(std::make_unique<LazySocket>());
                if (!sockets.back()->open(url, anon))
                    return "a socket did not open";
                tcp << &sockets.back()->tcp;
            }
            const QByteArray text(100'000, 'm');
            const QByteArray first = LazySocket::frameHeader(0x1, false, text.size()) + text;
            const QByteArray next = LazySocket::frameHeader(0x0, false, text.size()) + text;
            const QByteArray frameStart = LazySocket::frameHeader(0x1, true, 2'900'000) + text;
            if (path == Path::UnfinishedMessages)
                pour(tcp, 10 * next.size(), [&](qint64 sent) { return sent == 0 ? first : next; });
            else
                pour(tcp, 10 * text.size(), [&](qint64 sent) { return sent == 0 ? frameStart : text; });
            return cutOffAny(tcp);
        }
        case Path::ChunkedBodies:
        case Path::DeclaredBodies: {
            // With the public key, to the object store: 1 MiB in chunks, or 1 MiB of a length given but one byte; a
            // few of them are past the bound the row sets.
            const bool chunked = path == Path::ChunkedBodies;
            const qint64 bytes = 1LL << 20;
            Sockets sockets;
            for (int i = 0; i < count; ++i) {
                sockets.push_back(open(url));
                sockets.back()->write(
                    head("POST", "/storage/v1/object/empresas/sin_fin_" + QByteArray::number(i) + ".jpg", anon, anon,
                         chunked ? QByteArray("Transfer-Encoding: chunked\r\n")
                                 : "Content-Length: " + QByteArray::number(bytes + 1) + "\r\n"));
            }
            const QByteArray piece(256 * 1024, 'c');
            const QByteArray chunk = "40000\r\n" + piece + "\r\n";
            pour(all(sockets), chunked ? 4 * chunk.size() : bytes, [&](qint64) { return chunked ? chunk : piece; });
            return cutOffAny(all(sockets));
        }
        case Path::UnreadAnswers: {
            Sockets sockets;
            int started = 0;
            for (int i = 0; i < count; ++i) {
                sockets.push_back(open(url));
                QTcpSocket &s = *sockets.back();
                s.setReadBufferSize(4096);
                // 5 MB each, 50 MB in all: more than the row lets the gateway's memory grow by.
                s.write(head("GET", "/rest/v1/emisores?select=*&limit=50&tenant_id=eq." + tenant.toUtf8(),
                             backend->serviceKey(), backend->serviceKey(), {}));
                started += answeredOk(s);
            }
            return QStringLiteral("%1 of %2 started").arg(started).arg(count);
        }
        case Path::OpenConnections: {
            // Each new one is served; those that wait longest make room for it.
            Sockets sockets;
            int answered = 0;
            for (int i = 0; i < count; ++i) {
                sockets.push_back(open(url));
                QTcpSocket &s = *sockets.back();
                s.write("GET /health HTTP/1.1\r\nHost: x\r\n\r\n");
                answered += answeredOk(s);
            }
            const bool closed = QTest::qWaitFor(
                [&] {
                    return std::any_of(sockets.cbegin(), sockets.cend(), [](const auto &s) { return !connected(*s); });
                },
                kEsperaLarga);
            return QStringLiteral("%1 of %2 served, %3")
                .arg(answered)
                .arg(count)
                .arg(closed ? QStringLiteral("some closed") : QStringLiteral("none closed"));
        }
        case Path::UnfinishedHeads: {
            // 31 kB of a head each, within what a head may hold, its end never sent.
            Sockets sockets;
            const QByteArray start = "GET /rest/v1/paises HTTP/1.1\r\nHost: x\r\nX-Relleno: " + QByteArray(31'000, 'h');
            for (int i = 0; i < count; ++i) {
                sockets.push_back(open(url));
                sockets.back()->write(start);
            }
            return cutOffAny(all(sockets));
        }
        }
        return {};
    }

private Q_SLOTS:
    void initTestCase() {
        backend = std::make_unique<PrivateBackend>(measuredGatewaySettings());
        QVERIFY2(backend->ok(), "the private backend did not start");
        QVERIFY2(backend->gatewayMemoryKb("VmHWM") > 0 && backend->resetGatewayPeak(),
                 "the gateway's memory cannot be read from here");
        memberToken = backend->companyWithAdministrator(&tenant);
        QVERIFY(!memberToken.isEmpty());
        backend->sql("insert into emisores (tenant_id, nombre, direccion) select ?::uuid, 'E' || g, "
                     "repeat('x', 100000) from generate_series(1, 190) g",
                     {tenant});
    }
    void cleanupTestCase() { backend.reset(); }

    // Every byte the gateway holds for a caller counts against the caller's connection and against all of them:
    // whatever the path, the caller is refused (an answer or a join error given before the bytes are taken) or cut
    // off once over the bound, and the gateway's peak memory stays within it. Each row runs against a gateway of its
    // own with the bound it crosses set small (a socket's backlog, what a socket's channels keep, what all connections
    // may hold), and crosses it by a little: a holder left uncounted lets every connection stay, or every join in.
    // (The sizes that once grew the gateway by hundreds of MB are bench_gateway_holders'.)
    void whatACallerMakesTheGatewayHoldIsBounded_data() {
        QTest::addColumn<Path>("path");
        QTest::addColumn<int>("count"); // sockets or requests
        QTest::addColumn<QStringList>("settings");
        QTest::addColumn<QString>("outcome");
        const QString socketMiB = "QUENZAR_GATEWAY_REALTIME_BACKLOG_BYTES=1048576";
        const QString allSockets2MiB = "QUENZAR_GATEWAY_REALTIME_TOTAL_BACKLOG_BYTES=2097152";
        // 16,384 characters: each join's text of 20,000 characters is past it.
        const QString texts32KiB = "QUENZAR_GATEWAY_CHANNEL_TEXT_BYTES=32768";
        const QString all2MiB = "QUENZAR_GATEWAY_HELD_BYTES=2097152";
        const QString all4MiB = "QUENZAR_GATEWAY_HELD_BYTES=4194304";
        QTest::newRow("broadcasts, each socket's bound")
            << Path::Broadcasts << 4 << QStringList{socketMiB} << "4 of 4 cut off";
        QTest::newRow("broadcasts, the bound of all sockets")
            << Path::Broadcasts << 4 << QStringList{allSockets2MiB} << "4 of 4 cut off";
        QTest::newRow("replies to heartbeats") << Path::Heartbeats << 1 << QStringList{socketMiB} << "1 of 1 cut off";
        QTest::newRow("pings never read") << Path::Pings << 1 << QStringList{socketMiB} << "1 of 1 cut off";
        QTest::newRow("joins with filters past what a socket's channels keep")
            << Path::Filters << 20 << QStringList{texts32KiB} << "20 of 20 refused";
        QTest::newRow("joins with topics past what a socket's channels keep")
            << Path::Topics << 20 << QStringList{texts32KiB} << "20 of 20 refused";
        // The channel kept the whole join message through its join reference (a JSON value that shares the parsed
        // message): 100 joins of 2.8 MB held 387 MB. What is crossed here is the row's bound on memory.
        QTest::newRow("joins with configurations of 1.4 MB")
            << Path::JoinConfigs << 24 << QStringList{} << "24 of 24 joined";
        QTest::newRow("a body to a table the key may not write")
            << Path::ForbiddenBodies << 1 << QStringList{} << "1 of 1 answered 401 before the body";
        QTest::newRow("three of them at once")
            << Path::ForbiddenBodies << 3 << QStringList{} << "3 of 3 answered 401 before the body";
        QTest::newRow("a member's argument of 55 MB")
            << Path::MemberArgument << 1 << QStringList{} << "1 of 1 answered 413 before the body";
        // 1 MB of a message each (2 MB as the WebSocket layer decodes it), past the 1 MiB share of those that named
        // nobody.
        QTest::newRow("messages that never end")
            << Path::UnfinishedMessages << 4 << QStringList{all2MiB} << "some cut off";
        QTest::newRow("frames that never end") << Path::UnfinishedFrames << 4 << QStringList{all2MiB} << "some cut off";
        // 2 MiB each as the server holds them, past the public key's share of 2 MiB.
        QTest::newRow("bodies in chunks that never end")
            << Path::ChunkedBodies << 4 << QStringList{all4MiB} << "some cut off";
        QTest::newRow("bodies of a length given that never arrive whole")
            << Path::DeclaredBodies << 4 << QStringList{all4MiB} << "some cut off";
        // The answers wait in files, not in memory.
        QTest::newRow("answers nobody reads") << Path::UnreadAnswers << 10 << QStringList{} << "10 of 10 started";
        // 16 kB each: 16 fit the 256 KiB share of those that named nobody.
        QTest::newRow("connections that only stay open")
            << Path::OpenConnections << 24 << QStringList{"QUENZAR_GATEWAY_HELD_BYTES=524288"}
            << "24 of 24 served, some closed";
        // A head held three times over (the socket's buffer, the server's copy, the line looked at): 109 kB each, and
        // a dozen are past the 1 MiB share of those that named nobody; once each, they would fit.
        QTest::newRow("heads that never end") << Path::UnfinishedHeads << 12 << QStringList{all2MiB} << "some cut off";
    }
    void whatACallerMakesTheGatewayHoldIsBounded() {
        QFETCH(Path, path);
        QFETCH(int, count);
        QFETCH(QStringList, settings);
        QFETCH(QString, outcome);
        QMap<QString, QString> env = measuredGatewaySettings();
        qint64 boundKb = kGrowthKb;
        for (const QString &setting : std::as_const(settings)) {
            env.insert(setting.section('=', 0, 0), setting.section('=', 1));
            if (setting.startsWith("QUENZAR_GATEWAY_HELD_BYTES="))
                boundKb += setting.section('=', 1).toLongLong() / 1024;
        }
        ExtraGateway gateway(*backend, env);
        QVERIFY2(!gateway.url().isEmpty(), qPrintable(gateway.failure()));
        QVERIFY(resetProcessPeak(gateway.pid()));
        const qint64 base = processMemoryKb(gateway.pid(), "VmHWM");
        const QString got = hold(path, count, gateway.url());
        const qint64 growth = qMax<qint64>(0, processMemoryKb(gateway.pid(), "VmHWM") - base);
        qInfo("%s: %s, peak memory +%lld kB", QTest::currentDataTag(), qPrintable(got), growth);
        QCOMPARE(got, outcome);
        QVERIFY2(growth < boundKb, qPrintable(QStringLiteral("+%1 kB").arg(growth)));
        QCOMPARE(gatewayRequest("GET", gateway.url() + "/health", {}).status, 200);
    }

    // The bounds are sized for what the program does: under the defaults an object of 50 MB is stored and read back
    // whole, a read of 10,000 rows answers every one, and one row larger than an answer kept in memory (it goes from
    // a file) comes as the object asked for.
    void whatTheProgramDoesStillPasses() {
        ExtraGateway gateway(*backend, {{"QUENZAR_GATEWAY_MAX_ROWS", "0"}});
        QVERIFY2(!gateway.url().isEmpty(), qPrintable(gateway.failure()));
        const auto service = callerHeaders(backend->serviceKey());
        QByteArray object(50 * 1024 * 1024, Qt::Uninitialized);
        QRandomGenerator(50).fillRange(reinterpret_cast<quint32 *>(object.data()), object.size() / 4);
        const QString name = tenant + "/grande_" + QString::number(QRandomGenerator::global()->generate()) + ".jpg";
        const GatewayReply stored =
            gatewayRequest("POST", gateway.url() + "/storage/v1/object/empresas/" + name,
                           service + QList<QPair<QByteArray, QByteArray>>{{"Content-Type", "image/jpeg"}}, object);
        QVERIFY2(stored.status == 200, stored.body.constData());
        const GatewayReply back = gatewayRequest("GET", gateway.url() + "/storage/v1/object/empresas/" + name, service);
        QCOMPARE(back.status, 200);
        QVERIFY(back.body == object);

        backend->sql("insert into destinatarios (tenant_id, nombre, direccion) select ?::uuid, 'D' || g, 'Calle ' || g "
                     "from generate_series(1, 10000) g",
                     {tenant});
        const GatewayReply rows = gatewayRequest(
            "GET", gateway.url() + "/rest/v1/destinatarios?select=nombre,direccion&tenant_id=eq." + tenant, service);
        QCOMPARE(rows.status, 200);
        QCOMPARE(rows.array().size(), 10000);

        backend->sql(
            "insert into emisores (tenant_id, nombre, direccion) values (?::uuid, 'grande', repeat('g', 2000000))",
            {tenant});
        const GatewayReply one = gatewayRequest(
            "GET", gateway.url() + "/rest/v1/emisores?select=nombre,direccion&nombre=eq.grande&tenant_id=eq." + tenant,
            service + QList<QPair<QByteArray, QByteArray>>{{"Accept", "application/vnd.pgrst.object+json"}});
        QCOMPARE(one.status, 200);
        QCOMPARE(one.object().value("direccion").toString().size(), 2000000);
        QCOMPARE(one.object().value("nombre").toString(), QStringLiteral("grande"));
    }

    // The bounds cut no socket that reads: at the gateway's own, one that reads along gets every broadcast of a
    // burst larger than a socket's bound, whole and in order.
    void aSocketThatReadsGetsEveryBroadcast() {
        const QString topic = "realtime:sala_" + QString::number(QRandomGenerator::global()->generate());
        PhoenixSocket reader;
        QVERIFY(reader.open(backend->url(), backend->anonKey()));
        QCOMPARE(reader.join(topic, backend->anonKey(), {}).value("payload").toObject().value("status"),
                 QJsonValue("ok"));
        Broadcaster sender;
        QVERIFY(sender.open(backend->url(), backend->anonKey(), topic));
        constexpr int kMessages = 10;
        QVERIFY(sender.broadcast(kMessages, 2 * 1024 * 1024));
        for (int i = 0; i < kMessages; ++i) {
            const auto got = reader.waitFor([](const QJsonObject &m) { return m.value("event") == "broadcast"; });
            QVERIFY2(got, qPrintable(QStringLiteral("%1 of %2 broadcasts arrived").arg(i).arg(kMessages)));
            const QJsonObject payload = got->value("payload").toObject().value("payload").toObject();
            QCOMPARE(payload.value("n").toInt(), i);
            QCOMPARE(payload.value("texto").toString().size(), 2 * 1024 * 1024);
        }
    }

    // A join is bounded in bindings before anything is made of them: one socket asking for six channels of 10,000
    // bindings each is refused each time, and the gateway holds none of them.
    void joinsWithTooManyBindingsHoldNothing() {
        PhoenixSocket socket;
        QVERIFY(socket.open(backend->url(), backend->anonKey()));
        QJsonArray many;
        for (int i = 0; i < 10000; ++i) {
            many.append(QJsonObject{{"event", "*"},
                                    {"schema", "public"},
                                    {"table", "ordenes"},
                                    {"filter", "numero_orden=eq." + QString::number(i)}});
        }
        QVERIFY(backend->resetGatewayPeak());
        const qint64 base = backend->gatewayMemoryKb("VmHWM");
        for (int channel = 0; channel < 6; ++channel) {
            const QJsonObject payload =
                socket.join("realtime:muchos_" + QString::number(channel), backend->anonKey(), many)
                    .value("payload")
                    .toObject();
            QCOMPARE(payload.value("status").toString(), QStringLiteral("error"));
            QVERIFY2(payload.value("response").toObject().value("reason").toString().startsWith("TooManyBindings"),
                     QJsonDocument(payload).toJson().constData());
        }
        socket.socket.close();
        const qint64 growth = qMax<qint64>(0, backend->gatewayMemoryKb("VmHWM") - base);
        qInfo("peak memory +%lld kB", growth);
        QVERIFY2(growth < kGrowthKb, qPrintable(QStringLiteral("+%1 kB").arg(growth)));
        QCOMPARE(gatewayRequest("GET", backend->url() + "/health", {}).status, 200);
    }

    // Sockets within their bounds, together holding many thousands of filters (16 anonymous sockets of ten channels
    // of 100 distinct ones), leave the change feed going: a company's subscriber still gets its change.
    void manySocketsFullOfBindingsLeaveTheFeedGoing() {
        QString tenant;
        const QString token = backend->companyWithAdministrator(&tenant);
        QVERIFY(!token.isEmpty());
        const QString topic = "realtime:propia_" + tenant;
        PhoenixSocket subscriber;
        QVERIFY(subscriber.open(backend->url(), backend->anonKey()));
        const QJsonArray own{QJsonObject{
            {"event", "INSERT"}, {"schema", "public"}, {"table", "ordenes"}, {"filter", "tenant_id=eq." + tenant}}};
        QCOMPARE(subscriber.join(topic, token, own).value("payload").toObject().value("status"), QJsonValue("ok"));

        std::vector<std::unique_ptr<PhoenixSocket>> full;
        for (int s = 0; s < 16; ++s) {
            full.push_back(std::make_unique<PhoenixSocket>());
            QVERIFY(full.back()->open(backend->url(), backend->anonKey()));
            QStringList refs;
            for (int channel = 0; channel < 10; ++channel) {
                QJsonArray changes;
                for (int b = 0; b < 100; ++b) {
                    changes.append(
                        QJsonObject{{"event", "*"},
                                    {"schema", "public"},
                                    {"table", "ordenes"},
                                    {"filter", "numero_orden=eq." + QString::number(s * 1000 + channel * 100 + b)}});
                }
                refs << full.back()->send(
                    "realtime:lleno_" + tenant + "_" + QString::number(s) + "_" + QString::number(channel), "phx_join",
                    {{"config", QJsonObject{{"postgres_changes", changes}}}, {"access_token", backend->anonKey()}});
            }
            for (const QString &ref : std::as_const(refs)) {
                const auto reply = full.back()->reply(ref);
                QVERIFY(reply);
                QCOMPARE(reply->value("payload").toObject().value("status").toString(), QStringLiteral("ok"));
            }
        }
        backend->sql("insert into ordenes (tenant_id, notas) values (?::uuid, 'tras los enlaces')", {tenant});
        const auto change = subscriber.change(topic);
        QVERIFY2(change, "the change feed delivered nothing");
        QCOMPARE(change->value("payload").toObject().value("data").toObject().value("record").toObject().value("notas"),
                 QJsonValue("tras los enlaces"));
    }

    // A stored object goes as the client reads it: ten clients that ask for an 8 MB picture and read none of it
    // hold the gateway to a little each; one that reads gets it whole, and the answer it asked for next on the same
    // connection behind it. A HEAD tells its length.
    void objectsGoAsTheClientReads() {
        QByteArray picture(8 * 1024 * 1024, Qt::Uninitialized);
        QRandomGenerator(78).fillRange(reinterpret_cast<quint32 *>(picture.data()), picture.size() / 4);
        const QString name = "grande/" + QString::number(QRandomGenerator::global()->generate()) + ".jpg";
        auto upload = callerHeaders(backend->serviceKey());
        upload << qMakePair(QByteArray("Content-Type"), QByteArray("image/jpeg"));
        const GatewayReply stored =
            gatewayRequest("POST", backend->url() + "/storage/v1/object/empresas/" + name, upload, picture);
        QVERIFY2(stored.status == 200, stored.body.constData());
        const QByteArray get =
            "GET /storage/v1/object/public/empresas/" + name.toUtf8() + " HTTP/1.1\r\nHost: x\r\n\r\n";
        const QUrl url(backend->url());

        QVERIFY(backend->resetGatewayPeak());
        const qint64 base = backend->gatewayMemoryKb("VmHWM");
        std::vector<std::unique_ptr<QTcpSocket>> idle;
        for (int i = 0; i < 10; ++i) {
            idle.push_back(std::make_unique<QTcpSocket>());
            idle.back()->connectToHost(url.host(), quint16(url.port()));
            QVERIFY(idle.back()->waitForConnected(kEsperaLarga));
            idle.back()->setReadBufferSize(4096);
            idle.back()->write(get);
        }
        // Each has its answer's head: the gateway has started on every answer.
        for (const auto &socket : idle) {
            QByteArray received;
            while (!received.contains("\r\n\r\n") && socket->waitForReadyRead(kEsperaLarga))
                received += socket->read(4096);
            QVERIFY2(received.startsWith("HTTP/1.1 200"), received.left(200).constData());
        }
        const qint64 growth = qMax<qint64>(0, backend->gatewayMemoryKb("VmHWM") - base);
        qInfo("ten unread answers of 8 MB: peak memory +%lld kB", growth);
        QVERIFY2(growth < kGrowthKb, qPrintable(QStringLiteral("+%1 kB").arg(growth)));
        idle.clear();

        QTcpSocket reading;
        reading.connectToHost(url.host(), quint16(url.port()));
        QVERIFY(reading.waitForConnected(kEsperaLarga));
        reading.write(get + "GET /health HTTP/1.1\r\nHost: x\r\n\r\n");
        QByteArray received;
        const QByteArray health = "\r\n\r\n{\"status\":\"ok\"}";
        while (!received.endsWith(health) && received.size() < 2 * picture.size() &&
               reading.waitForReadyRead(kEsperaLarga))
            received += reading.readAll();
        const qsizetype headEnd = received.indexOf("\r\n\r\n");
        QVERIFY2(received.startsWith("HTTP/1.1 200") && headEnd > 0, received.left(200).constData());
        QCOMPARE(headerValues(received.left(headEnd).split('\n'), "content-length"),
                 QByteArrayList{QByteArray::number(picture.size())});
        QVERIFY(received.mid(headEnd + 4, picture.size()) == picture);
        QVERIFY2(received.mid(headEnd + 4 + picture.size()).startsWith("HTTP/1.1 200"),
                 received.mid(headEnd + 4 + picture.size()).left(200).constData());
        QVERIFY(received.endsWith(health));

        const QByteArrayList headOnly =
            rawReplyHead(backend->url(),
                         "HEAD /storage/v1/object/public/empresas/" + name.toUtf8() + " HTTP/1.1\r\nHost: x\r\n\r\n");
        QCOMPARE(headerValues(headOnly, "content-length"), QByteArrayList{QByteArray::number(picture.size())});
    }
};

QUENZAR_TEST_MAIN(TestGatewayBacklog)
#include "tst_gateway_backlog.moc"
