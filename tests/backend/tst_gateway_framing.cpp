// quenzar-test: timeout 600
// Every framing by which a request body can reach the HTTP server's buffer, each sent with a body far over the
// limits to a gateway of the test's own whose memory the test reads: the gateway answers at the head (400 for a
// framing the guard and the server could read apart, 413 or 431 for one over a limit) and its peak memory does
// not grow with the body. Framings both read alike still carry their requests, and the realtime upgrade still
// switches.
#include "gateway_http.h"
#include "private_backend.h"
#include "support/test_app.h"
#include "support/wait_bounds.h"

#include <QElapsedTimer>
#include <QRegularExpression>
#include <QScopeGuard>
#include <QSignalSpy>
#include <QSqlError>
#include <QSqlQuery>
#include <QTcpSocket>
#include <QWebSocket>

#include <arpa/inet.h>
#include <cerrno>
#include <cstring>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

namespace {

// Over the 60 MB any body may have.
constexpr qint64 kBodyBytes = 96LL * 1024 * 1024;
// What one refused request may add to the gateway's peak memory: a read of what the network holds at once, never
// the body (an unguarded read of kBodyBytes takes twice that: the server keeps the bytes and the body it made).
constexpr qint64 kGrowthKb = 24 * 1024;

// About 1 MB of small whole requests: a guard that takes a body for shorter than the server does reads the rest as
// requests and lets it through.
const QByteArray &filler() {
    static const QByteArray piece = QByteArray("GET /health HTTP/1.1\r\nHost: x\r\n\r\n").repeated(32 * 1024);
    return piece;
}

// A plain socket connected to the gateway at `url` (-1 when it could not connect).
int connectedSocket(const QString &url) {
    const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in to{};
    to.sin_family = AF_INET;
    to.sin_port = htons(quint16(QUrl(url).port()));
    to.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (fd >= 0 && ::connect(fd, reinterpret_cast<const sockaddr *>(&to), sizeof to) != 0) {
        ::close(fd);
        return -1;
    }
    return fd;
}

QByteArrayList statusLines(const QByteArray &received) {
    static const QRegularExpression status(QStringLiteral("HTTP/1\\.1 \\d{3}"));
    QByteArrayList lines;
    for (auto it = status.globalMatch(QString::fromLatin1(received)); it.hasNext();)
        lines << it.next().captured().toLatin1();
    return lines;
}

} // namespace

class TestGatewayFraming : public QObject {
    Q_OBJECT

    std::unique_ptr<PrivateBackend> backend;

    struct Exchange {
        QByteArrayList answers; // status lines, in order
        qint64 sent = 0;        // bytes of filler sent
        qint64 growthKb = -1;   // of the gateway's peak memory
        QString problem;        // why the exchange did not take place
    };

    // Sends each part but the last and waits for one more answer after it, then the last part followed by
    // `endless` (small whole requests when empty) until the gateway refuses, closes, or took kBodyBytes.
    Exchange exchange(const QByteArrayList &parts, const QByteArray &refusal, const QByteArray &endless = {}) const {
        Exchange out;
        if (!backend->resetGatewayPeak()) {
            out.problem = QStringLiteral("the gateway's peak memory cannot be reset");
            return out;
        }
        const qint64 base = backend->gatewayMemoryKb("VmHWM");
        const QUrl url(backend->url());
        QTcpSocket socket;
        // Status lines are taken as they come: a write that fails once the gateway closes drops what the socket had
        // not handed out, and a gateway that serves the filler as requests answers a great many.
        QByteArray unread;
        QObject::connect(&socket, &QIODevice::readyRead, &socket, [&] {
            unread += socket.readAll();
            qsizetype at;
            while ((at = unread.indexOf("HTTP/1.1 ")) >= 0 && unread.size() >= at + 12) {
                out.answers << unread.mid(at, 12);
                unread.remove(0, at + 12);
            }
            if (at < 0)
                unread = unread.right(8);
        });
        socket.connectToHost(url.host(), quint16(url.port()));
        if (!socket.waitForConnected(kEsperaLarga)) {
            out.problem = socket.errorString();
            return out;
        }
        const auto connected = [&] { return socket.state() == QAbstractSocket::ConnectedState; };
        const auto written = [&] {
            while (socket.bytesToWrite() > 0 && connected()) {
                if (!socket.waitForBytesWritten(kEsperaLarga))
                    break;
            }
        };
        for (qsizetype i = 0; i + 1 < parts.size(); ++i) {
            const qsizetype before = out.answers.size();
            socket.write(parts.at(i));
            written();
            while (out.answers.size() == before && connected() && socket.waitForReadyRead(kEsperaLarga)) {
            }
        }
        const auto done = [&] { return out.answers.contains(refusal) || out.answers.size() > 16; };
        socket.write(parts.last());
        written();
        const QByteArray &more = endless.isEmpty() ? filler() : endless;
        while (out.sent < kBodyBytes && connected() && !done()) {
            socket.write(more);
            written();
            out.sent += more.size();
        }
        // A gateway that read it all may still answer.
        while (!done() && connected() && socket.waitForReadyRead(kEsperaLarga)) {
        }
        socket.abort();
        const qint64 peak = backend->gatewayMemoryKb("VmHWM");
        if (base < 0 || peak < 0)
            out.problem = QStringLiteral("the gateway's memory cannot be read");
        // The kernel notes the peak when memory is given back, and the present size otherwise: the resident size
        // read as the base may have shrunk since.
        out.growthKb = qMax<qint64>(0, peak - base);
        return out;
    }

    bool healthy() const { return gatewayRequest("GET", backend->url() + "/health", {}).status == 200; }

    // A raw connection to the gateway whose arrivals are added to `received` as they come.
    bool connectRaw(QTcpSocket &socket, QByteArray &received) const {
        const QUrl url(backend->url());
        QObject::connect(&socket, &QIODevice::readyRead, &socket, [&] { received += socket.readAll(); });
        socket.connectToHost(url.host(), quint16(url.port()));
        return socket.waitForConnected(kEsperaLarga);
    }

private Q_SLOTS:
    void initTestCase() {
        // A gateway that frees what it reads would otherwise still grow by much that passed through it.
        backend = std::make_unique<PrivateBackend>(measuredGatewaySettings());
        QVERIFY2(backend->ok(), "the private backend did not start");
        QVERIFY(healthy());
        QVERIFY2(backend->gatewayMemoryKb("VmHWM") > 0 && backend->resetGatewayPeak(),
                 "the gateway's memory cannot be read from here");
    }
    void cleanupTestCase() { backend.reset(); }

    void bodiesAreBoundedWhateverTheirFraming_data() {
        QTest::addColumn<QByteArrayList>("parts");
        QTest::addColumn<QByteArray>("refusal");
        QTest::addColumn<QByteArray>("endless"); // what follows the parts (whole small requests when empty)
        const QByteArray key = "apikey: " + backend->anonKey().toUtf8() + "\r\n";
        // /health answers any request 200 at once: a 400, 413 or 431 is the guard's.
        const QByteArray post = "POST /health HTTP/1.1\r\nHost: x\r\n" + key;
        const QByteArray rest = "POST /rest/v1/emisores HTTP/1.1\r\nHost: x\r\n" + key;
        const QByteArray function = "POST /functions/v1/send-order-email HTTP/1.1\r\nHost: x\r\n" + key;
        const QByteArray upgrade = "Upgrade: websocket\r\nConnection: Upgrade\r\n";
        const QByteArray chunk = "6000000\r\n"; // one chunk of 96 MB
        const QByteArray bad = "HTTP/1.1 400";
        const QByteArray tooLarge = "HTTP/1.1 413";
        const QByteArray headTooLarge = "HTTP/1.1 431";
        const QByteArray unauthorized = "HTTP/1.1 401";
        const auto row = [](const char *name, const QByteArray &head, const QByteArray &refusal,
                            const QByteArray &endless = {}) {
            QTest::newRow(name) << QByteArrayList{head} << refusal << endless;
        };
        // One line that never ends.
        const QByteArray lineOfA(1024 * 1024, 'a');

        // An upgrade is passed on only for the realtime path, by GET, without a body; the server reads a body
        // first and switches on any path.
        row("websocket upgrade of a write, in chunks", rest + upgrade + "Transfer-Encoding: chunked\r\n\r\n" + chunk,
            bad);
        row("websocket upgrade of a write, by length", post + upgrade + "Content-Length: 62914560\r\n\r\n", bad);
        row("websocket upgrade of the realtime path with a body",
            "GET /realtime/v1/websocket HTTP/1.1\r\nHost: x\r\n" + key + upgrade + "Content-Length: 62914560\r\n\r\n",
            bad);
        row("websocket upgrade of another path",
            "GET /rest/v1/emisores HTTP/1.1\r\nHost: x\r\n" + key + upgrade + "\r\n", bad);

        // Transfer-Encoding: one plain "chunked", or nothing.
        row("encoding folded onto a second line", post + "Transfer-Encoding:\r\n chunked\r\n\r\n" + chunk, bad);
        row("encoding repeated", post + "Transfer-Encoding: chunked\r\nTransfer-Encoding: identity\r\n\r\n" + chunk,
            bad);
        row("encoding list", post + "Transfer-Encoding: gzip, chunked\r\n\r\n" + chunk, bad);
        row("encoding unknown", post + "Transfer-Encoding: identity\r\n\r\n", bad);
        row("encoding and length", post + "Content-Length: 5\r\nTransfer-Encoding: chunked\r\n\r\n" + chunk, bad);
        row("encoding on HTTP/1.0",
            "POST /health HTTP/1.0\r\nHost: x\r\n" + key + "Transfer-Encoding: chunked\r\n\r\n" + chunk, bad);
        row("chunk over the limit", post + "Transfer-Encoding: chunked\r\n\r\n" + chunk, tooLarge);
        row("chunk with an extension over the limit", post + "Transfer-Encoding: chunked\r\n\r\n6000000;x=y\r\n",
            tooLarge);
        row("chunk size the server reads otherwise", post + "Transfer-Encoding: chunked\r\n\r\n0x6000000\r\n", bad);
        row("chunk size line without an end", post + "Transfer-Encoding: chunked\r\n\r\n6;", bad, lineOfA);
        // After the last chunk the server takes two bytes and reads on as the next request.
        row("trailer that smuggles a request",
            post + "Transfer-Encoding: chunked\r\n\r\n0\r\nXXPOST /health HTTP/1.1\r\nContent-Length: 62914560\r\n\r\n",
            bad);

        // Content-Length: one, of digits.
        row("length repeated", post + "Content-Length: 62914560\r\nContent-Length: 0\r\n\r\n", bad);
        row("length with a sign", post + "Content-Length: +62914560\r\n\r\n", bad);
        row("length with spaces inside", post + "Content-Length: 6 2914560\r\n\r\n", bad);
        row("length list", post + "Content-Length: 62914560, 62914560\r\n\r\n", bad);
        row("length folded onto a second line", post + "Content-Length:\r\n 62914560\r\n\r\n", bad);
        row("length past any number", post + "Content-Length: 99999999999999999999999\r\n\r\n", tooLarge);
        row("length over the limit", post + "Content-Length: 100663296\r\n\r\n", tooLarge);
        row("length over the limit, HTTP/1.0",
            "POST /health HTTP/1.0\r\nHost: x\r\n" + key + "Content-Length: 100663296\r\n\r\n", tooLarge);

        // Lines: CR LF only, no folding, names straight before their colon.
        row("bare LF line ends", "POST /health HTTP/1.1\nHost: x\nContent-Length: 62914560\n\n\r\n\r\n", bad);
        row("bare CR in a header", post + "X-Nota: a\rContent-Length: 62914560\r\n\r\n", bad);
        row("another header folded", post + "X-Nota: a\r\n b\r\nContent-Length: 62914560\r\n\r\n", bad);
        row("space before a colon", post + "Content-Length : 62914560\r\n\r\n", bad);
        row("many headers", post + QByteArray("X-Relleno: a\r\n").repeated(101) + "Content-Length: 5\r\n\r\n",
            headTooLarge);
        row("very long header line", post + "X-Relleno: " + QByteArray(40 * 1024, 'a') + "\r\n\r\n", headTooLarge);

        // The request line, split as the server splits it; the function bound follows its route.
        row("request line with two blanks",
            "POST  /functions/v1/send-order-email HTTP/1.1\r\nHost: x\r\n" + key + "Content-Length: 52428800\r\n\r\n",
            bad);
        row("request line with a tab",
            "POST\t/functions/v1/send-order-email HTTP/1.1\r\nHost: x\r\n" + key + "Content-Length: 52428800\r\n\r\n",
            bad);
        row("request line with a blank after the version",
            "POST /functions/v1/send-order-email HTTP/1.1 \r\nHost: x\r\n" + key + "Content-Length: 52428800\r\n\r\n",
            bad);
        row("target without a host",
            "POST http:/functions/v1/send-order-email HTTP/1.1\r\nHost: x\r\n" + key +
                "Content-Length: 52428800\r\n\r\n",
            bad);
        row("target that starts with two slashes",
            "POST //functions/v1/send-order-email HTTP/1.1\r\nHost: x\r\n" + key + "Content-Length: 52428800\r\n\r\n",
            bad);
        row("absolute target of a function",
            "POST http://x/functions/v1/send-order-email HTTP/1.1\r\nHost: x\r\n" + key +
                "Content-Length: 52428800\r\n\r\n",
            tooLarge);
        row("function body over its bound", function + "Content-Length: 52428800\r\n\r\n", tooLarge);
        row("unknown version", "POST /health HTTP/1.2\r\nHost: x\r\n" + key + "Content-Length: 5\r\n\r\n", bad);

        // Whoever sends a body naming no key the gateway knows is answered at the head, before the body is read;
        // where no key is asked for, no body of size is taken.
        const QByteArray within = "Content-Length: 62914560\r\n\r\n"; // the most a body may have
        const QByteArray keyless = "POST /rest/v1/emisores HTTP/1.1\r\nHost: x\r\n";
        row("no key, by length", keyless + within, unauthorized);
        row("no key, in chunks", keyless + "Transfer-Encoding: chunked\r\n\r\n3000000\r\n", unauthorized);
        row("unknown key", keyless + "apikey: nope\r\n" + within, unauthorized);
        row("a bearer without the key",
            keyless + "Authorization: Bearer " + backend->anonKey().toUtf8() + "\r\n" + within, unauthorized);
        row("key given twice", keyless + key + key + within, unauthorized);
        row("realtime route without a key", "POST /realtime/v1/websocket HTTP/1.1\r\nHost: x\r\n" + within,
            unauthorized);
        row("the stand-ins without their key", "POST /outside/mail/emails HTTP/1.1\r\nHost: x\r\n" + key + within,
            unauthorized);
        row("a route without a key, body over its bound",
            "POST /auth/v1/verify HTTP/1.1\r\nHost: x\r\nContent-Length: 65537\r\n\r\n", tooLarge);
        row("a route without a key, in chunks over its bound",
            "POST /health HTTP/1.1\r\nHost: x\r\nTransfer-Encoding: chunked\r\n\r\n10001\r\n", tooLarge);

        // Pipelined requests: the server reads one request at a time and signals again for what it left, which the
        // guard once read a second time. Here a guard that does takes the body of the first request for the head of
        // another, whose body would then be the 96 MB request.
        const QByteArray second = "POST /health HTTP/1.1\r\nHost: x\r\nContent-Length: 100663296\r\n\r\n";
        // A head of exactly `size` bytes.
        const auto padded = [](const QByteArray &start, qsizetype size) {
            return start + "X-Relleno: " + QByteArray(size - start.size() - 15, 'a') + "\r\n\r\n";
        };
        const QByteArray first = padded("POST /health HTTP/1.1\r\nHost: x\r\nContent-Length: 200\r\n", 200);
        const QByteArray body = padded(
            "POST /health HTTP/1.1\r\nHost: x\r\nContent-Length: " + QByteArray::number(second.size()) + "\r\n", 200);
        QTest::newRow("pipelined requests read again")
            << QByteArrayList{"GET /health HTTP/1.1\r\nHost: x\r\n\r\n" + first, body, second} << tooLarge
            << QByteArray();
    }
    void bodiesAreBoundedWhateverTheirFraming() {
        QFETCH(QByteArrayList, parts);
        QFETCH(QByteArray, refusal);
        QFETCH(QByteArray, endless);
        const Exchange e = exchange(parts, refusal, endless);
        QVERIFY2(e.problem.isEmpty(), qPrintable(e.problem));
        qInfo("%s: %lld MB sent, peak memory +%lld kB, answers %s", QTest::currentDataTag(), e.sent >> 20, e.growthKb,
              e.answers.join(", ").constData());
        QVERIFY2(!e.answers.isEmpty() && e.answers.last() == refusal, e.answers.mid(0, 16).join(", ").constData());
        QVERIFY2(e.growthKb < kGrowthKb, qPrintable(QStringLiteral("+%1 kB").arg(e.growthKb)));
        QVERIFY(healthy());
    }

    // What both read alike is still served, pipelined or not: every request gets its own answer.
    void plainFramingsAreServed_data() {
        QTest::addColumn<QByteArray>("stream");
        QTest::addColumn<int>("answers");
        const QByteArray get = "GET /health HTTP/1.1\r\nHost: x\r\n\r\n";
        const QByteArray post = "POST /health HTTP/1.1\r\nHost: x\r\nContent-Length: 5\r\n\r\nhello";
        const QByteArray chunked = "POST /health HTTP/1.1\r\nHost: x\r\nTransfer-Encoding: Chunked\r\n\r\n"
                                   "5\r\nhello\r\n3;x=\"y\"\r\nabc\r\n00\r\n\r\n";
        QTest::newRow("by length") << post << 1;
        QTest::newRow("in chunks, with extensions") << chunked << 1;
        QTest::newRow("HTTP/1.0") << QByteArray("POST /health HTTP/1.0\r\nContent-Length: 2\r\n\r\nhi") << 1;
        QTest::newRow("absolute target") << QByteArray("GET http://x/health HTTP/1.1\r\nHost: x\r\n\r\n") << 1;
        QTest::newRow("empty lines before it") << "\r\n\r\n" + get << 1;
        QTest::newRow("an upgrade that is no WebSocket")
            << QByteArray("GET /health HTTP/1.1\r\nHost: x\r\nUpgrade: h2c\r\nConnection: Upgrade, HTTP2-Settings\r\n"
                          "HTTP2-Settings: AAMAAABkAARAAAAAAAIAAAAA\r\n\r\n")
            << 1;
        QTest::newRow("pipelined in one write") << post + chunked + get + post + get << 5;
        QTest::newRow("a body where no key is asked for, at its bound")
            << "POST /health HTTP/1.1\r\nHost: x\r\nContent-Length: 65536\r\n\r\n" + QByteArray(65536, 'a') << 1;
        QTest::newRow("the key in the address")
            << "GET /storage/v1/bucket?apikey=" + backend->anonKey().toUtf8() + " HTTP/1.1\r\nHost: x\r\n\r\n"
            << 1;
        QTest::newRow("a hundred headers")
            << "GET /health HTTP/1.1\r\n" + QByteArray("X-Relleno: a\r\n").repeated(100) + "\r\n"
            << 1;
    }
    void plainFramingsAreServed() {
        QFETCH(QByteArray, stream);
        QFETCH(int, answers);
        const QUrl url(backend->url());
        QTcpSocket socket;
        socket.connectToHost(url.host(), quint16(url.port()));
        QVERIFY(socket.waitForConnected(kEsperaLarga));
        socket.write(stream);
        QByteArray received;
        while (statusLines(received).size() < answers && socket.waitForReadyRead(kEsperaLarga))
            received += socket.readAll();
        QCOMPARE(statusLines(received), QByteArrayList(answers, "HTTP/1.1 200"));
    }

    // A client that pipelines requests and never reads the answers is cut off once far behind, whether its answers
    // come at once or from the database: the gateway holds neither all the answers nor all the requests.
    void aClientThatReadsNoAnswersIsCutOff_data() {
        QTest::addColumn<QByteArray>("request");
        QTest::newRow("answered at once") << QByteArray("GET /health HTTP/1.1\r\nHost: x\r\n\r\n");
        QTest::newRow("answered by the database")
            << "GET /rest/v1/paises?select=id&limit=1 HTTP/1.1\r\nHost: x\r\napikey: " + backend->anonKey().toUtf8() +
                   "\r\n\r\n";
    }
    void aClientThatReadsNoAnswersIsCutOff() {
        QFETCH(QByteArray, request);
        QVERIFY(backend->resetGatewayPeak());
        const qint64 base = backend->gatewayMemoryKb("VmHWM");
        const QUrl url(backend->url());
        QTcpSocket socket;
        // The answers stay with the network and the gateway, not in this socket's buffer.
        socket.setReadBufferSize(64 * 1024);
        socket.connectToHost(url.host(), quint16(url.port()));
        QVERIFY(socket.waitForConnected(kEsperaLarga));
        const QByteArray piece = request.repeated(qMax<qsizetype>(1, (1 << 20) / request.size()));
        qint64 sent = 0;
        while (sent < kBodyBytes && socket.state() == QAbstractSocket::ConnectedState) {
            socket.write(piece);
            while (socket.bytesToWrite() > 0 && socket.state() == QAbstractSocket::ConnectedState) {
                if (!socket.waitForBytesWritten(kEsperaLarga))
                    break;
            }
            sent += piece.size();
        }
        const bool cut = socket.state() != QAbstractSocket::ConnectedState;
        socket.abort();
        const qint64 growth = qMax<qint64>(0, backend->gatewayMemoryKb("VmHWM") - base);
        qInfo("%s: %lld MB sent, peak memory +%lld kB", QTest::currentDataTag(), sent >> 20, growth);
        QVERIFY2(cut, "the gateway took every request");
        QVERIFY2(growth < kGrowthKb, qPrintable(QStringLiteral("+%1 kB").arg(growth)));
        QVERIFY(healthy());
    }

    // Answers go in the order of their requests, so the answers of reads pipelined behind a write that waits (here
    // on a row the test holds locked) stay with the gateway until the write is done: a client that reads none of
    // them is cut off once 64 answers wait, though no byte of them was sent yet.
    void aClientFarBehindOneSlowAnswerIsCutOff() {
        const QString tenant =
            backend->sql("insert into tenants (nombre) values ('Lenta') returning id::text").toString();
        QVERIFY(!tenant.isEmpty());
        const auto cleanup = qScopeGuard([&] { backend->sql("delete from tenants where id = ?::uuid", {tenant}); });
        // Each read answers about 100 kB.
        backend->sql("insert into emisores (tenant_id, nombre, direccion) select ?::uuid, 'E' || g, repeat('x', 2500) "
                     "from generate_series(1, 40) g",
                     {tenant});
        QSqlDatabase holder = backend->connection(QStringLiteral("cerrojo"));
        QVERIFY(holder.transaction());
        const auto release = qScopeGuard([&] {
            holder.rollback();
            holder = QSqlDatabase();
            QSqlDatabase::removeDatabase(QStringLiteral("cerrojo"));
        });
        {
            QSqlQuery lock(holder);
            lock.prepare("select 1 from tenants where id = ?::uuid for update");
            lock.addBindValue(tenant);
            QVERIFY2(lock.exec() && lock.next(), qPrintable(lock.lastError().text()));
        }

        const QByteArray key = "apikey: " + backend->serviceKey().toUtf8() + "\r\nAuthorization: Bearer " +
                               backend->serviceKey().toUtf8() + "\r\n";
        const QByteArray change = R"({"notas":"x"})";
        const QByteArray slow =
            "PATCH /rest/v1/tenants?id=eq." + tenant.toUtf8() + " HTTP/1.1\r\nHost: x\r\n" + key +
            "Content-Type: application/json\r\nContent-Length: " + QByteArray::number(change.size()) + "\r\n\r\n" +
            change;
        const QByteArray read = "GET /rest/v1/emisores?select=*&tenant_id=eq." + tenant.toUtf8() +
                                " HTTP/1.1\r\nHost: x\r\n" + key + "\r\n";
        QVERIFY(backend->resetGatewayPeak());
        const qint64 base = backend->gatewayMemoryKb("VmHWM");
        const QUrl url(backend->url());
        QTcpSocket socket;
        socket.setReadBufferSize(64 * 1024);
        socket.connectToHost(url.host(), quint16(url.port()));
        QVERIFY(socket.waitForConnected(kEsperaLarga));
        // Well within the bytes of requests a client may have ahead of the server.
        socket.write(slow + read.repeated(400));
        QElapsedTimer waited;
        waited.start();
        while (socket.state() == QAbstractSocket::ConnectedState && waited.elapsed() < kEsperaLarga)
            socket.waitForReadyRead(100);
        const bool cut = socket.state() != QAbstractSocket::ConnectedState;
        socket.abort();
        const qint64 growth = qMax<qint64>(0, backend->gatewayMemoryKb("VmHWM") - base);
        qInfo("peak memory +%lld kB", growth);
        QVERIFY2(cut, "the gateway kept every answer");
        QVERIFY2(growth < kGrowthKb, qPrintable(QStringLiteral("+%1 kB").arg(growth)));
        QVERIFY(healthy());
    }

    // After the switch a WebSocket message is bounded as a body is, whether it comes as one frame or in many: one of
    // 96 MB is refused at its frame header, or at the fragment that takes it past the bound (a close with 1009, "too
    // much data"), and the gateway's memory does not grow with it.
    void aWebSocketMessageIsBounded_data() {
        QTest::addColumn<qint64>("frameBytes");
        QTest::newRow("in one frame") << kBodyBytes;
        QTest::newRow("in frames of 1 MiB") << qint64(1024 * 1024);
    }
    void aWebSocketMessageIsBounded() {
        QFETCH(qint64, frameBytes);
        QVERIFY(backend->resetGatewayPeak());
        const qint64 base = backend->gatewayMemoryKb("VmHWM");
        QTcpSocket socket;
        QByteArray received;
        QVERIFY(connectRaw(socket, received));
        socket.write("GET /realtime/v1/websocket?apikey=" + backend->anonKey().toUtf8() +
                     "&vsn=1.0.0 HTTP/1.1\r\nHost: x\r\nUpgrade: websocket\r\nConnection: Upgrade\r\n"
                     "Sec-WebSocket-Key: dGhlIHNhbXBsZSBub25jZQ==\r\nSec-WebSocket-Version: 13\r\n\r\n");
        while (!received.contains("\r\n\r\n") && socket.waitForReadyRead(kEsperaLarga)) {
        }
        QVERIFY2(received.startsWith("HTTP/1.1 101"), received.constData());
        received.remove(0, received.indexOf("\r\n\r\n") + 4);
        // Text frames of one message, masked as a client's are (with a mask of zeros the payload goes as it is): the
        // first a text frame, those after it continuations, the last final.
        const auto frameHeader = [](bool first, bool last, qint64 bytes) {
            QByteArray header;
            header += char((last ? 0x80 : 0) | (first ? 0x01 : 0x00));
            header += char(0xff);
            for (int shift = 56; shift >= 0; shift -= 8)
                header += char((bytes >> shift) & 0xff);
            return header + QByteArray(4, '\0');
        };
        const auto closed = [&] { return received.contains("\x88"); };
        const QByteArray payload(1024 * 1024, 'a');
        qint64 sent = 0;
        while (sent < kBodyBytes && socket.state() == QAbstractSocket::ConnectedState && !closed()) {
            // A frame's header before its first byte.
            if (sent % frameBytes == 0)
                socket.write(frameHeader(sent == 0, sent + frameBytes >= kBodyBytes, frameBytes));
            socket.write(payload);
            while (socket.bytesToWrite() > 0 && socket.state() == QAbstractSocket::ConnectedState) {
                if (!socket.waitForBytesWritten(kEsperaLarga))
                    break;
            }
            sent += payload.size();
        }
        while (!closed() && socket.state() == QAbstractSocket::ConnectedState &&
               socket.waitForReadyRead(kEsperaLarga)) {
        }
        const bool reset = socket.error() == QAbstractSocket::RemoteHostClosedError;
        socket.abort();
        const qint64 growth = qMax<qint64>(0, backend->gatewayMemoryKb("VmHWM") - base);
        qInfo("%lld MB sent, peak memory +%lld kB", sent >> 20, growth);
        const qsizetype close = received.indexOf("\x88");
        if (close >= 0 && received.size() >= close + 4) {
            QCOMPARE((uchar(received.at(close + 2)) << 8) | uchar(received.at(close + 3)), 1009);
        } else {
            // The gateway closes with the client's frames still arriving, so its system may answer them with a
            // reset that takes the close frame with it before this side reads it (seen on a busy machine). The
            // message was still cut off: the connection ended before all of it was sent.
            QVERIFY2(reset && sent < kBodyBytes, qPrintable(QStringLiteral("no close frame, %1 MB sent, received %2")
                                                                .arg(sent >> 20)
                                                                .arg(QString::fromLatin1(received.toHex().left(64)))));
        }
        QVERIFY2(growth < kGrowthKb, qPrintable(QStringLiteral("+%1 kB").arg(growth)));
        QVERIFY(healthy());
    }

    // A realtime request whose key does not let it on is answered once, in its turn, and its connection closed as
    // the answer says (it was answered twice, the second time 404, and a plain request's connection served on).
    void aRefusedRealtimeRequestIsAnsweredOnce_data() {
        QTest::addColumn<QByteArray>("request");
        const QByteArray upgrade = "Upgrade: websocket\r\nConnection: Upgrade\r\nSec-WebSocket-Key: "
                                   "dGhlIHNhbXBsZSBub25jZQ==\r\nSec-WebSocket-Version: 13\r\n";
        QTest::newRow("an upgrade without a key")
            << "GET /realtime/v1/websocket?vsn=1.0.0 HTTP/1.1\r\nHost: x\r\n" + upgrade + "\r\n";
        QTest::newRow("an upgrade with a key the gateway does not know")
            << "GET /realtime/v1/websocket?apikey=otra&vsn=1.0.0 HTTP/1.1\r\nHost: x\r\n" + upgrade + "\r\n";
        QTest::newRow("a plain request without a key")
            << QByteArray("GET /realtime/v1/websocket?vsn=1.0.0 HTTP/1.1\r\nHost: x\r\n\r\n");
    }
    void aRefusedRealtimeRequestIsAnsweredOnce() {
        QFETCH(QByteArray, request);
        QTcpSocket socket;
        QByteArray received;
        QVERIFY(connectRaw(socket, received));
        socket.write(request + "GET /health HTTP/1.1\r\nHost: x\r\n\r\n");
        const bool closed =
            QTest::qWaitFor([&] { return socket.state() == QAbstractSocket::UnconnectedState; }, kEsperaLarga);
        QCOMPARE(statusLines(received), QByteArrayList{"HTTP/1.1 401"});
        QVERIFY2(received.contains("\r\nConnection: close\r\n"), received.constData());
        QVERIFY2(closed, "the connection stayed open");
    }

    // A client still sending what the gateway refused reads its answer: the gateway answers, reads no more of it
    // into memory and lets what comes drain until the client closes. It used to close at once with the client's
    // bytes coming: the system reset the connection under the client's writes, and a client that stops at a failed
    // write (Qt's does) never read the answer. The client here sends until the system takes no more, then reads.
    void aRefusalIsReadByAClientStillSending_data() {
        QTest::addColumn<QByteArray>("head");
        QTest::addColumn<QByteArray>("status");
        const QByteArray key = "apikey: " + backend->anonKey().toUtf8() + "\r\n";
        QTest::newRow("length with a sign")
            << "POST /health HTTP/1.1\r\nHost: x\r\n" + key + "Content-Length: +62914560\r\n\r\n"
            << QByteArray("400");
        QTest::newRow("length over the limit")
            << "POST /health HTTP/1.1\r\nHost: x\r\n" + key + "Content-Length: 100663296\r\n\r\n"
            << QByteArray("413");
        QTest::newRow("no key") << QByteArray("POST /rest/v1/emisores HTTP/1.1\r\nHost: x\r\nContent-Length: "
                                              "62914560\r\n\r\n")
                                << QByteArray("401");
        QTest::newRow("a table the key may not write")
            << "POST /rest/v1/ordenes HTTP/1.1\r\nHost: x\r\n" + key + "Authorization: Bearer " +
                   backend->anonKey().toUtf8() + "\r\nContent-Length: 62914560\r\n\r\n"
            << QByteArray("401");
    }
    void aRefusalIsReadByAClientStillSending() {
        QFETCH(QByteArray, head);
        QFETCH(QByteArray, status);
        const int fd = connectedSocket(backend->url());
        QVERIFY(fd >= 0);
        const auto closeIt = qScopeGuard([fd] { ::close(fd); });
        QCOMPARE(::send(fd, head.constData(), size_t(head.size()), MSG_NOSIGNAL), ssize_t(head.size()));
        // The body, until the system holds all it takes of it on either side.
        const QByteArray piece(1024 * 1024, 'x');
        qint64 sent = 0;
        int failed = 0; // what a write failed with
        while (sent < kBodyBytes) {
            pollfd out{fd, POLLOUT, 0};
            if (::poll(&out, 1, 100) <= 0)
                break;
            const ssize_t n = ::send(fd, piece.constData(), size_t(piece.size()), MSG_NOSIGNAL | MSG_DONTWAIT);
            if (n < 0 && errno != EAGAIN && errno != EWOULDBLOCK)
                failed = errno;
            if (n <= 0)
                break;
            sent += n;
        }
        // The gateway's side ends the connection: the end of its stream, or a reset.
        pollfd end{fd, POLLRDHUP, 0};
        QElapsedTimer waited;
        waited.start();
        while (!(end.revents & (POLLRDHUP | POLLHUP | POLLERR)) && waited.elapsed() < kEsperaLarga)
            ::poll(&end, 1, 100);
        QByteArray received;
        char buffer[4096];
        for (ssize_t n; (n = ::recv(fd, buffer, sizeof buffer, 0)) > 0;)
            received.append(buffer, n);
        qInfo("%lld MB sent before the gateway's end; received \"%s\"", sent >> 20,
              received.left(received.indexOf("\r\n")).constData());
        QVERIFY2(end.revents & (POLLRDHUP | POLLHUP | POLLERR), "the gateway kept the connection open");
        QVERIFY2(!failed && !(end.revents & POLLERR),
                 qPrintable(QStringLiteral("the connection was reset under the client's writes (%1)")
                                .arg(QString::fromLatin1(strerror(failed ? failed : ECONNRESET)))));
        QVERIFY2(received.startsWith("HTTP/1.1 " + status), received.left(100).constData());
    }

    // What a client still sends after its refusal is dropped as it is read: the gateway holds none of it, however
    // long the client goes on (the drain read it "until the client closes" within the HTTP server's read of the
    // connection, which kept every byte: a keyless chunked POST answered 401 grew the gateway by what its client
    // sent, 390 MB after 400 MiB). The client sends 32 MiB after its head, then reads its answer.
    void whatARefusedClientStillSendsIsDropped_data() {
        QTest::addColumn<QByteArray>("head");
        QTest::addColumn<QByteArray>("status");
        const QByteArray key = "apikey: " + backend->anonKey().toUtf8() + "\r\n";
        QTest::newRow("no key, in chunks")
            << QByteArray("POST /rest/v1/emisores HTTP/1.1\r\nHost: x\r\nTransfer-Encoding: chunked\r\n\r\n")
            << QByteArray("401");
        QTest::newRow("length over the limit")
            << "POST /health HTTP/1.1\r\nHost: x\r\n" + key + "Content-Length: 100663296\r\n\r\n"
            << QByteArray("413");
        QTest::newRow("a framing refused")
            << "POST /health HTTP/1.1\r\nHost: x\r\n" + key + "Content-Length: +62914560\r\n\r\n"
            << QByteArray("400");
    }
    void whatARefusedClientStillSendsIsDropped() {
        QFETCH(QByteArray, head);
        QFETCH(QByteArray, status);
        constexpr qint64 kSent = 32LL * 1024 * 1024;
        constexpr qint64 kDrainKb = 8 * 1024;
        QVERIFY(backend->resetGatewayPeak());
        const qint64 base = backend->gatewayMemoryKb("VmHWM");
        // A socket of its own: Qt's ends the connection once the gateway ends its side, where this one goes on.
        const int fd = connectedSocket(backend->url());
        QVERIFY(fd >= 0);
        const auto closeIt = qScopeGuard([fd] { ::close(fd); });
        QCOMPARE(::send(fd, head.constData(), size_t(head.size()), MSG_NOSIGNAL), ssize_t(head.size()));
        const QByteArray piece = QByteArray("100000\r\n") + QByteArray(1024 * 1024, 'x') + "\r\n";
        qint64 sent = 0;
        int failed = 0;
        QElapsedTimer waited;
        waited.start();
        while (sent < kSent && !failed && waited.elapsed() < kEsperaLarga) {
            pollfd out{fd, POLLOUT, 0};
            if (::poll(&out, 1, 100) <= 0)
                continue;
            const ssize_t n = ::send(fd, piece.constData(), size_t(piece.size()), MSG_NOSIGNAL | MSG_DONTWAIT);
            if (n < 0 && errno != EAGAIN && errno != EWOULDBLOCK)
                failed = errno;
            sent += qMax<ssize_t>(0, n);
        }
        const qint64 growth = qMax<qint64>(0, backend->gatewayMemoryKb("VmHWM") - base);
        QByteArray received;
        char buffer[4096];
        for (ssize_t n; (n = ::recv(fd, buffer, sizeof buffer, MSG_DONTWAIT)) > 0;)
            received.append(buffer, n);
        qInfo("%lld MiB sent after the head; peak memory +%lld kB", sent >> 20, growth);
        QVERIFY2(sent >= kSent, qPrintable(QStringLiteral("%1 bytes sent (%2)")
                                               .arg(sent)
                                               .arg(QString::fromLatin1(failed ? strerror(failed) : "no error"))));
        QVERIFY2(received.startsWith("HTTP/1.1 " + status), received.left(100).constData());
        QVERIFY2(growth < kDrainKb, qPrintable(QStringLiteral("+%1 kB").arg(growth)));
    }

    // The realtime upgrade switches, and from then on the guard no longer reads: a message larger than any head
    // the guard would let wait for the switch is answered.
    void theRealtimeUpgradeStillSwitches() {
        QString address = backend->url() + "/realtime/v1/websocket?apikey=" + backend->anonKey() + "&vsn=1.0.0";
        address.replace("http://", "ws://");
        QWebSocket socket;
        QSignalSpy connected(&socket, &QWebSocket::connected);
        QList<QJsonObject> replies;
        connect(&socket, &QWebSocket::textMessageReceived, this,
                [&](const QString &text) { replies << QJsonDocument::fromJson(text.toUtf8()).object(); });
        socket.open(QUrl(address));
        QVERIFY(connected.wait(kEsperaLarga));
        const QByteArray heartbeat = R"({"topic":"phoenix","event":"heartbeat","payload":{},"ref":"7"})";
        socket.sendTextMessage(QString::fromLatin1(heartbeat + QByteArray(64 * 1024, ' ')));
        QTRY_VERIFY_WITH_TIMEOUT(std::any_of(replies.cbegin(), replies.cend(),
                                             [](const QJsonObject &m) { return m.value("ref") == QLatin1String("7"); }),
                                 kEsperaLarga);
    }
};

QUENZAR_TEST_MAIN(TestGatewayFraming)
#include "tst_gateway_framing.moc"
