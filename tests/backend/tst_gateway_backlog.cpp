// quenzar-test: timeout 600
// quenzar-test: cost 95
// What a caller leaves unread, or asks the gateway to keep, against gateways of the test's own whose memory the test
// reads: realtime sockets that do not read what they are sent (broadcasts, the replies to their own heartbeats),
// joins with more bindings than any page asks for, and stored objects a client does not read. The gateway's peak
// memory does not grow with what was sent, a socket that does not read is cut off, and whoever reads gets it all.
#include "gateway_http.h"
#include "phoenix_socket.h"
#include "private_backend.h"
#include "support/test_app.h"
#include "support/wait_bounds.h"

#include <QRandomGenerator>
#include <QTcpSocket>

#include <memory>
#include <vector>

namespace {

// What the work of one test may add to a gateway's peak memory: far below what it sends (hundreds of MB).
constexpr qint64 kGrowthKb = 24 * 1024;

// Reads what the socket still holds and what follows until the gateway closes it; false when it stays open.
bool closedByTheGateway(QTcpSocket &socket) {
    socket.setReadBufferSize(0);
    QElapsedTimer t;
    t.start();
    while (socket.state() == QAbstractSocket::ConnectedState && t.elapsed() < kEsperaLarga) {
        socket.readAll();
        socket.waitForReadyRead(100);
    }
    return socket.state() != QAbstractSocket::ConnectedState;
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

} // namespace

class TestGatewayBacklog : public QObject {
    Q_OBJECT

    std::unique_ptr<PrivateBackend> backend;

    // The peak memory a gateway reached over its present size since `resetProcessPeak`, in kB.
    static qint64 growthSince(const QString &pid, qint64 baseKb) {
        return qMax<qint64>(0, processMemoryKb(pid, "VmHWM") - baseKb);
    }

private Q_SLOTS:
    void initTestCase() {
        backend = std::make_unique<PrivateBackend>(measuredGatewaySettings());
        QVERIFY2(backend->ok(), "the private backend did not start");
        QVERIFY2(backend->gatewayMemoryKb("VmHWM") > 0 && backend->resetGatewayPeak(),
                 "the gateway's memory cannot be read from here");
    }
    void cleanupTestCase() { backend.reset(); }

    // Every send to a realtime socket counts against its backlog: a socket that stops reading is cut off once it
    // holds more than its own bound, or holds the most once all together hold more than theirs, whatever is sent
    // to it (broadcasts of others, the replies to its own heartbeats).
    void socketsThatDoNotReadAreCutOff_data() {
        QTest::addColumn<bool>("broadcasts"); // else heartbeats the idle sockets send themselves
        QTest::addColumn<int>("idle");        // sockets that do not read
        QTest::addColumn<QString>("socketBytes");
        QTest::addColumn<QString>("totalBytes");
        QTest::newRow("broadcasts, each socket's bound") << true << 8 << "1048576"
                                                         << "1073741824";
        QTest::newRow("broadcasts, the bound of all together") << true << 8 << "1073741824"
                                                               << "2097152";
        QTest::newRow("replies to heartbeats") << false << 1 << "1048576"
                                               << "1073741824";
    }
    void socketsThatDoNotReadAreCutOff() {
        QFETCH(bool, broadcasts);
        QFETCH(int, idle);
        QFETCH(QString, socketBytes);
        QFETCH(QString, totalBytes);
        QMap<QString, QString> settings = measuredGatewaySettings();
        settings.insert("QUENZAR_GATEWAY_REALTIME_BACKLOG_BYTES", socketBytes);
        settings.insert("QUENZAR_GATEWAY_REALTIME_TOTAL_BACKLOG_BYTES", totalBytes);
        ExtraGateway gateway(*backend, settings);
        QVERIFY2(!gateway.url().isEmpty(), "the gateway did not start");
        const QString topic = "realtime:sala_" + QString::number(QRandomGenerator::global()->generate());
        std::vector<std::unique_ptr<LazySocket>> idleSockets;
        for (int i = 0; i < idle; ++i) {
            idleSockets.push_back(std::make_unique<LazySocket>());
            QVERIFY(idleSockets.back()->open(gateway.url(), backend->anonKey()));
            QCOMPARE(idleSockets.back()->join(topic, backend->anonKey()), QStringLiteral("ok"));
        }
        Broadcaster sender;
        QVERIFY(sender.open(gateway.url(), backend->anonKey(), topic));

        QVERIFY(resetProcessPeak(gateway.pid()));
        const qint64 base = processMemoryKb(gateway.pid(), "VmHWM");
        if (broadcasts) {
            // 12 MB to each socket on the topic: more than the system takes of what a socket does not read (a few
            // MB) and a bound together, so that the last socket left holds more than all may.
            QVERIFY(sender.broadcast(24, 512 * 1024));
        } else {
            // Up to a million heartbeats, whose replies the socket never reads.
            const QByteArray heartbeat = LazySocket::frameOf(
                {{"topic", "phoenix"}, {"event", "heartbeat"}, {"payload", QJsonObject()}, {"ref", "1"}});
            const QByteArray piece = heartbeat.repeated(10000);
            QTcpSocket &tcp = idleSockets.front()->tcp;
            for (int sent = 0; sent < 1000000 && tcp.state() == QAbstractSocket::ConnectedState; sent += 10000) {
                tcp.write(piece);
                while (tcp.bytesToWrite() > 0 && tcp.state() == QAbstractSocket::ConnectedState) {
                    if (!tcp.waitForBytesWritten(kEsperaLarga))
                        break;
                }
            }
        }
        for (const auto &socket : idleSockets)
            QVERIFY2(closedByTheGateway(socket->tcp), "a socket that does not read is still served");
        const qint64 growth = growthSince(gateway.pid(), base);
        qInfo("%s: peak memory +%lld kB", QTest::currentDataTag(), growth);
        QVERIFY2(growth < kGrowthKb, qPrintable(QStringLiteral("+%1 kB").arg(growth)));
        QCOMPARE(gatewayRequest("GET", gateway.url() + "/health", {}).status, 200);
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
