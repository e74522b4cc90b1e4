// What each way a caller can make the local backend's gateway hold bytes costs it at most: for every path, the
// growth of the gateway's peak resident memory while the caller holds it there (and the gateway's processor time),
// and what became of the caller (cut off, refused, or still held). Each path is sized well past what the gateway
// should hold for one connection or for all of them. The gateway runs with a fixed mmap threshold, so its memory
// tells what it holds (tests/backend/private_backend.h), and under an address-space cap of 6 GiB.
// Starts its own backend (scripts/local-backend), or measures the running one QUENZAR_BACKEND_ENV names (its
// gateway started with MALLOC_MMAP_THRESHOLD_=131072 and QUENZAR_GATEWAY_MAX_ROWS=0: another build's, to compare).
//   bench_gateway_holders [path name to run alone]
#include "local_backend.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSqlError>
#include <QSqlQuery>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QTimer>
#include <QUrl>

#include <arpa/inet.h>
#include <cerrno>
#include <netinet/in.h>
#include <poll.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <functional>
#include <memory>
#include <vector>

#if defined(__has_feature)
#if __has_feature(address_sanitizer)
#define QUENZAR_BENCH_SANITIZED
#endif
#endif

namespace {

using Sockets = std::vector<std::unique_ptr<QTcpSocket>>;

// Reads one line of the process's status in /proc, such as VmHWM with its value and kB: cutting
// the name and colon, trimming and taking the first word leaves the number. Gives -1 when the
// process is gone or the field is absent, which main takes as the end of the gateway.
qint64 statusKb(const QString &pid, const QByteArray &field) {
    QFile status("/proc/" + pid + "/status");
    if (!status.open(QIODevice::ReadOnly))
        return -1;
    for (const QByteArray &line : status.readAll().split('\n')) {
        if (line.startsWith(field + ':'))
            return line.mid(field.size() + 1).trimmed().split(' ').first().toLongLong();
    }
    return -1;
}

// Waits with an event loop running rather than sleeping, so that Qt's sockets go on reading,
// writing and noticing closes meanwhile. The counts of open connections depend on that.
void idle(int ms) {
    QEventLoop loop;
    QTimer::singleShot(ms, &loop, &QEventLoop::quit);
    loop.exec();
}

bool connected(const QTcpSocket &s) {
    return s.state() == QAbstractSocket::ConnectedState;
}

// Writes `bytes` to each socket, in pieces of `piece`, in turns, until every socket took them all or was closed;
// the bytes each socket took in all.
std::vector<qint64> pour(Sockets &sockets, qint64 bytes, const std::function<QByteArray(qint64 sent)> &piece) {
    // How much each socket has taken, by its index in `sockets`; it is also what `piece` is given
    // to decide which bytes come next.
    std::vector<qint64> sent(sockets.size(), 0);
    for (bool more = true; more;) {
        more = false;
        // One piece for each socket per round, so that all of them grow together and the gateway
        // holds their bytes at the same time, instead of one whole body after another.
        for (size_t i = 0; i < sockets.size(); ++i) {
            QTcpSocket &s = *sockets[i];
            // The limit is checked before a piece and the piece is never cut, so the last one can
            // go past `bytes`. A caller that needs an exact length has to give pieces that add up
            // to it.
            if (sent[i] >= bytes || !connected(s))
                continue;
            const QByteArray p = piece(sent[i]);
            s.write(p);
            // Waits for this piece to leave Qt's buffer before the next is made, so the bench
            // itself does not pile up what a slow gateway has not taken. After 30 seconds without
            // progress it moves on to the next socket, so that one stalled connection cannot stop
            // the rest.
            while (s.bytesToWrite() > 0 && connected(s)) {
                if (!s.waitForBytesWritten(30000))
                    break;
            }
            // A socket closed during the piece gets no credit for it, though part of it may have
            // gone out.
            if (connected(s))
                sent[i] += p.size();
            // Set even when the socket was cut just now: the next round skips it, and the loop
            // ends after a round in which no socket had anything to send.
            more = true;
        }
    }
    return sent;
}

// Builds one WebSocket frame as a client sends it. The header is 6 bytes for a payload under 126,
// 8 up to 65,535 and 14 above, mask included: a payload of 100,000 bytes makes a frame of 100,014.
QByteArray frame(int opcode, bool final, const QByteArray &payload) {
    QByteArray out;
    // The top bit marks the last frame of a message. Paths that want a message without an end
    // leave it clear.
    out.append(char((final ? 0x80 : 0) | opcode));
    const qint64 n = payload.size();
    if (n < 126) {
        // The high bit of the length byte says that the payload is masked, which the protocol
        // demands of a client; the mask itself follows the length.
        out.append(char(0x80 | n));
    } else if (n <= 0xffff) {
        out.append(char(0x80 | 126));
        // The length goes high byte first: 300 is sent as 0x01 0x2c.
        out.append(char(n >> 8)).append(char(n & 0xff));
    } else {
        out.append(char(0x80 | 127));
        for (int shift = 56; shift >= 0; shift -= 8)
            out.append(char((n >> shift) & 0xff));
    }
    out.append(QByteArray(4, '\0')); // a mask of zeros: the payload goes as it is
    return out + payload;
}

// The whole text messages in `buffer`, taken out of it.
QList<QJsonObject> messages(QByteArray &buffer) {
    // Reads the frames a server sends, which carry no mask, so the payload starts right after the
    // length. The opcode is not looked at: a frame whose payload is not a JSON object gives an
    // empty object, which matches no reply the caller looks for.
    QList<QJsonObject> out;
    while (buffer.size() >= 2) {
        qint64 length = quint8(buffer[1]) & 0x7f;
        qsizetype header = 2;
        // 126 and 127 are not lengths but say that the real one follows, in 2 or in 8 bytes. When
        // those have not all come, the buffer is left as it is for the next call.
        if (length == 126) {
            if (buffer.size() < 4)
                break;
            length = (quint8(buffer[2]) << 8) | quint8(buffer[3]);
            header = 4;
        } else if (length == 127) {
            if (buffer.size() < 10)
                break;
            length = 0;
            for (int i = 2; i < 10; ++i)
                length = (length << 8) | quint8(buffer[i]);
            header = 10;
        }
        // A frame that came in part stays in the buffer, header included, and is parsed again from
        // its start once the caller has added more bytes.
        if (buffer.size() < header + length)
            break;
        out << QJsonDocument::fromJson(buffer.mid(header, length)).object();
        buffer.remove(0, header + length);
    }
    return out;
}

// A member of a company: his token, his company and a recipient of it.
struct Member {
    QByteArray token;
    // Both are database ids as text, ready to go into a request's path or an SQL statement.
    QString tenant, recipient;
};

// Holds what main set up (keys, accounts, the gateway's process) and offers the requests that the
// paths are built from. Main fills in its fields before the first path runs; the methods only read
// them.
class Probe {
public:
    QUrl url;
    QByteArray anonKey, serviceKey, memberToken;
    // The company with the large rows main inserts: 190 in emisores for the 19 MB reads and 10,000
    // in destinatarios.
    QString tenant;
    Member a, b; // administrators of two companies
    // The gateway's process, whose resident memory and open files some paths read for themselves
    // besides the peak main takes.
    QString pid;
    // The same connection main uses, as copies of a QSqlDatabase share it. A transaction begun on
    // it has to be ended by the path that began it.
    QSqlDatabase db;

    // The socket may come back unconnected after 30 seconds: callers find out through connected()
    // or from a missing answer. Destroying it closes the connection, so whoever keeps the pointer
    // decides how long the gateway is held.
    std::unique_ptr<QTcpSocket> open() const {
        auto s = std::make_unique<QTcpSocket>();
        s->connectToHost(url.host(), quint16(url.port()));
        s->waitForConnected(30000);
        return s;
    }
    // A realtime socket that reads nothing after its switch unless told.
    std::unique_ptr<QTcpSocket> webSocket() const {
        auto s = open();
        s->write("GET /realtime/v1/websocket?apikey=" + anonKey +
                 "&vsn=1.0.0 HTTP/1.1\r\nHost: x\r\nUpgrade: websocket\r\nConnection: Upgrade\r\n"
                 "Sec-WebSocket-Key: dGhlIHNhbXBsZSBub25jZQ==\r\nSec-WebSocket-Version: 13\r\n\r\n");
        QByteArray head;
        // Reads until the blank line that ends the answer to the switch. The read buffer has no
        // limit yet, so the whole head can come in.
        while (!head.contains("\r\n\r\n") && s->waitForReadyRead(30000))
            head += s->readAll();
        // A refused switch leaves a closed socket, so that pour skips it, the join loops do not
        // start and the final count does not take it for an open one.
        if (!head.startsWith("HTTP/1.1 101"))
            s->abort();
        // Qt stops reading from the system once 4096 bytes wait unread. The system's own buffers
        // then fill and what the gateway sends next has to wait on its side, which is what the
        // paths with an idle reader measure.
        s->setReadBufferSize(4096);
        return s;
    }
    // Builds a request head with its closing blank line. `framing` is whole header lines, each
    // ending in CRLF, and says how the body is measured (a length or chunks); it may be empty for
    // a GET. The caller sends the body itself.
    static QByteArray head(const QByteArray &method, const QByteArray &path, const QByteArray &key,
                           const QByteArray &bearer, const QByteArray &framing,
                           const QByteArray &type = "application/json") {
        return method + ' ' + path + " HTTP/1.1\r\nHost: x\r\napikey: " + key + "\r\nAuthorization: Bearer " + bearer +
               "\r\nContent-Type: " + type + "\r\n" + framing + "\r\n";
    }
    // Keeps what the socket receives (an answer given while the request is still being sent, before a close).
    static void keepAnswer(QTcpSocket &s) {
        // The bytes gather in a property of the socket, where answer() finds them. The lambda
        // keeps a reference to the socket, which stays good because the paths hold sockets by
        // pointer: a growing vector moves the pointers, not the sockets. The connection ends with
        // the socket.
        QObject::connect(&s, &QIODevice::readyRead, &s,
                         [&s] { s.setProperty("got", s.property("got").toByteArray() + s.readAll()); });
    }
    // The status line of the answer, or what became of the connection.
    static QByteArray answer(QTcpSocket &s) {
        // Needs keepAnswer to have been called on this socket before, since it looks only at what
        // that one stored. Waiting for data emits readyRead, and that fills the property between
        // two turns of the loop.
        const auto got = [&s] { return s.property("got").toByteArray(); };
        while (!got().contains("\r\n") && connected(s) && s.waitForReadyRead(60000)) {
        }
        // Three outcomes: the status line if one came, even if the connection was closed after it;
        // "cut" if it closed without one; "no answer" if it is still open after 60 seconds without
        // data.
        return got().contains("\r\n") ? got().left(got().indexOf("\r\n"))
                                      : QByteArray(connected(s) ? "no answer" : "cut");
    }
    // A read answered by the database: once the gateway has been idle a moment after one, it gives back what its
    // allocator keeps, so that each path starts from what the gateway really holds.
    void nudge() const {
        auto s = open();
        s->write(head("GET", "/rest/v1/paises?select=id&limit=1", anonKey, anonKey, "Connection: close\r\n"));
        // The answer is thrown away; reading up to the close makes sure that the gateway has
        // finished with the request before the caller begins its idle wait.
        while (connected(*s) && s->waitForReadyRead(30000))
            s->readAll();
    }
    // A small JSON request answered whole (the connection closes after it): the answer's JSON object.
    QJsonObject call(const QByteArray &path, const QByteArray &key, const QJsonObject &body) const {
        auto s = open();
        const QByteArray json = QJsonDocument(body).toJson(QJsonDocument::Compact);
        // The same key goes in as apikey and as bearer. "Connection: close" lets the loop below
        // take the end of the connection as the end of the answer, without parsing its length.
        s->write(head("POST", path, key, key,
                      "Connection: close\r\nContent-Length: " + QByteArray::number(json.size()) + "\r\n") +
                 json);
        QByteArray got;
        while (connected(*s) && s->waitForReadyRead(30000))
            got += s->readAll();
        // Takes the bytes that arrived together with the close, after the loop's last read.
        got += s->readAll();
        // The body is taken as it stands after the blank line. An answer that is empty or not a
        // JSON object gives an empty object, so callers see a failure as a missing member.
        return QJsonDocument::fromJson(got.mid(got.indexOf("\r\n\r\n") + 4)).object();
    }
    // Sockets sending one JSON body of `bytes` (a string member `name` of that size) each, at once.
    QString jsonBodies(int count, const QByteArray &path, const QByteArray &key, const QByteArray &bearer,
                       const QByteArray &prefix, qint64 bytes) const {
        // Closes the string and the object that `prefix` opened. `bytes` counts prefix, filler and
        // suffix together, as it is also the Content-Length sent.
        const QByteArray suffix = "\"}";
        Sockets sockets;
        for (int i = 0; i < count; ++i) {
            // All the heads go out before any body, so that the requests are under way together
            // when pour begins to take turns among them.
            sockets.push_back(open());
            keepAnswer(*sockets.back());
            sockets.back()->write(
                head("POST", path, key, bearer, "Content-Length: " + QByteArray::number(bytes) + "\r\n"));
        }
        const QByteArray filler(1 << 20, 'x');
        pour(sockets, bytes, [&](qint64 sent) {
            QByteArray p = sent == 0 ? prefix : QByteArray();
            // What may still be filled while leaving room for the suffix. With 55,000,000 bytes
            // and a prefix of 10, the first piece is 1,048,586 bytes, 51 pieces of 1,048,576
            // follow, and the last has 474,036 of filler and 2 of suffix: exactly the length
            // announced.
            const qint64 room = bytes - sent - p.size() - suffix.size();
            p += filler.left(int(std::min<qint64>(filler.size(), room)));
            // True only for the last piece: while more filler is due, at least 3 bytes remain
            // after this piece, so the suffix is never split or sent twice.
            if (sent + p.size() + suffix.size() >= bytes)
                p += suffix;
            return p;
        });
        QStringList outcomes;
        // The sockets are local to this method and close on return. That does not lower the figure
        // main reports, because a peak stays once reached.
        for (auto &s : sockets)
            outcomes << QString::fromLatin1(answer(*s));
        return outcomes.join(", ");
    }
};

// One row of the table. `run` puts into the second argument the sockets that must stay open until
// main has read the peak, and returns the text of the outcome; a path that leaves it empty has
// closed its own connections by then.
struct Path {
    const char *name;
    std::function<QString(Probe &, Sockets &)> run;
};

// The status of a small request on a connection of its own, written whole (`body` of JSON), once answered.
QByteArray statusOf(Probe &p, const QByteArray &method, const QByteArray &path, const QByteArray &bearer,
                    const QByteArray &body = {}) {
    // The head does not ask for a close, so only the status line is waited for; the connection
    // ends when this socket goes out of scope.
    auto s = p.open();
    Probe::keepAnswer(*s);
    s->write(
        Probe::head(method, path, p.anonKey, bearer, "Content-Length: " + QByteArray::number(body.size()) + "\r\n") +
        body);
    return Probe::answer(*s);
}

// The bytes of the temporary files the gateway holds open (they have no name in the folder).
// Sends a channel join and reads until its reply: whether it joined.
bool joined(QTcpSocket &s, QByteArray &buffer, const QJsonObject &join) {
    // The whole join goes as one text frame, so a join of 2.8 MB reaches the gateway as a single
    // message.
    s.write(frame(0x1, true, QJsonDocument(join).toJson(QJsonDocument::Compact)));
    const QJsonValue ref = join.value("ref");
    while (connected(s) && s.waitForReadyRead(60000)) {
        buffer += s.readAll();
        // Other messages may come before the reply and are passed over. `buffer` belongs to the
        // caller and lives across joins, so a frame that came in part after one reply is completed
        // during the next.
        for (const QJsonObject &m : messages(buffer)) {
            if (m.value("event") == "phx_reply" && m.value("ref") == ref)
                return m.value("payload").toObject().value("status") == "ok";
        }
    }
    // The connection was closed or stayed silent for 60 seconds: counted as not joined.
    return false;
}

// Each entry of the process's fd folder is a link to what is open. A file already removed shows
// its old path with "(deleted)" after it, yet its size can still be read through the link.
qint64 temporaryFilesBytes(const QString &pid) {
    qint64 bytes = 0;
    const QDir fds("/proc/" + pid + "/fd");
    // System is needed besides Files, since links whose target no longer exists by name are listed
    // only with it.
    for (const QFileInfo &fd : fds.entryInfoList(QDir::Files | QDir::System)) {
        const QString target = fd.symLinkTarget();
        // Leaves out the gateway's sockets, pipes and ordinary files: only removed files that were
        // in the temporary folder count. This takes the gateway to use the same temporary folder
        // as the bench.
        if (target.startsWith(QDir::tempPath() + '/') && target.endsWith(QLatin1String("(deleted)")))
            bytes += fd.size();
    }
    return bytes;
}

// What is resident now, which can fall again, unlike the peak main reads.
qint64 residentKb(const QString &pid) {
    return statusKb(pid, "VmRSS");
}

// Waits for the answers in `stream` to come whole: their statuses, taken out of it.
QList<int> takeAnswers(QByteArray &stream) {
    // Returns at once with the statuses of the answers that are complete; one that came in part
    // stays in `stream` for the next call, when the caller has added more.
    QList<int> statuses;
    for (;;) {
        const qsizetype end = stream.indexOf("\r\n\r\n");
        if (end < 0)
            return statuses;
        const qsizetype at = stream.toLower().indexOf("content-length:");
        // The header counts only if it stands before the blank line, not in a body. Without one
        // the body is taken as empty, so the answers must state their length for the next one to
        // be found.
        const qint64 length =
            at >= 0 && at < end ? stream.mid(at + 15, stream.indexOf("\r\n", at) - at - 15).trimmed().toLongLong() : 0;
        if (stream.size() < end + 4 + length)
            return statuses;
        // In "HTTP/1.1 200 OK" the status is the three characters from position 9. With
        // "Content-Length: 5" as its only header, the blank line starts at 34, so 34 + 4 + 5 = 43
        // bytes are taken out and the next answer starts the stream.
        statuses << stream.mid(9, 3).toInt();
        stream.remove(0, end + 4 + length);
    }
}

// Of what `socket` sent, the bytes the gateway's side has not taken in yet (0 once it read them all, or when the
// connection is gone).
qint64 unreadByTheGateway(const QTcpSocket &socket) {
    QFile tcp("/proc/net/tcp");
    // The table lists this machine's IPv4 connections, so the gateway has to be reached over IPv4
    // on the same machine.
    if (!connected(socket) || !tcp.open(QIODevice::ReadOnly))
        return 0;
    // Ports stand in the table as four upper-case hex digits after a colon: 54321 is ":D431".
    const auto port = [](quint16 p) { return ':' + QByteArray::number(p, 16).toUpper().rightJustified(4, '0'); };
    for (const QByteArray &line : tcp.readAll().split('\n')) {
        const QList<QByteArray> fields = line.simplified().split(' ');
        // Both ends of a local connection have a row. The gateway's is the one whose local port is
        // our peer's and whose remote port is ours; the other row would tell what we have not
        // read.
        if (fields.size() > 4 && fields.at(1).endsWith(port(socket.peerPort())) &&
            fields.at(2).endsWith(port(socket.localPort())))
            return fields.at(4).split(':').value(1).toLongLong(nullptr, 16);
    }
    return 0;
}

// The sockets still open, once the gateway had a moment to close those it would (without reading the system's table
// of connections, which takes long with thousands of them).
QString openOf(const Sockets &sockets) {
    // The wait runs the event loop, without which the sockets would not learn of a close and would
    // still count as connected.
    idle(500);
    const auto open = std::count_if(sockets.cbegin(), sockets.cend(), [](const auto &s) { return connected(*s); });
    return QStringLiteral("%1 of %2 connections still open").arg(open).arg(sockets.size());
}

QString countOf(const Sockets &sockets) {
    // Once the gateway took in all it was sent, a socket that stopped reading reads again to notice a close.
    QElapsedTimer waited;
    // At most 30 seconds: a gateway that has stopped reading a connection on purpose would leave
    // bytes there for good.
    waited.start();
    while (waited.elapsed() < 30000 &&
           std::any_of(sockets.cbegin(), sockets.cend(), [](const auto &s) { return unreadByTheGateway(*s) > 0; }))
        idle(20);
    for (const auto &s : sockets) {
        // With its small buffer full, a socket no longer reads and so does not see the other side
        // close. Lifting the limit and emptying the buffer starts it again. This also takes in
        // what the gateway was holding back, so a path calls it last; the peak has been reached by
        // then.
        s->setReadBufferSize(0);
        s->readAll();
    }
    idle(500);
    const auto open = std::count_if(sockets.cbegin(), sockets.cend(), [](const auto &s) { return connected(*s); });
    return QStringLiteral("%1 of %2 connections still open").arg(open).arg(sockets.size());
}

// The list is built once and run in this order. Names are both the first column of the table and
// what the command-line argument is matched against.
const QList<Path> &paths() {
    static const QList<Path> all{
        {"pings never read (149 MiB)",
         [](Probe &p, Sockets &held) {
             held.push_back(p.webSocket());
             // Each ping is 131 bytes (6 of header and 125 of payload, the most a control frame
             // may carry), so a piece is 1,048,000 bytes. It takes 150 pieces to pass 149 MiB,
             // 157,200,000 bytes in all, which the shift still shows as 149 MiB. The pongs due for
             // them are not read.
             const QByteArray pings = frame(0x9, true, QByteArray(125, 'p')).repeated(8000);
             const qint64 sent = pour(held, 149LL << 20, [&](qint64) { return pings; }).front();
             return QStringLiteral("%1 MiB sent, %2").arg(sent >> 20).arg(countOf(held));
         }},
        {"20 joins with a 2.8 MB filter value, one socket",
         [](Probe &p, Sockets &held) {
             held.push_back(p.webSocket());
             QTcpSocket &s = *held.back();
             // This path needs the replies to its joins, so it lifts the limit webSocket() set;
             // what the gateway is made to hold here is the subscriptions, not unread output.
             s.setReadBufferSize(0);
             const QString value(2800 * 1000, QLatin1Char('x'));
             QByteArray buffer;
             int ok = 0;
             // Every join has a topic of its own, so that each is a further channel on the socket.
             // If all are kept, the filters come to 20 times 2.8 MB, 56 MB. The loop ends early if
             // the gateway cuts the socket.
             for (int i = 0; i < 20 && connected(s); ++i) {
                 const QJsonObject join{
                     {"topic", QStringLiteral("realtime:filtro_%1").arg(i)},
                     {"event", "phx_join"},
                     {"ref", QString::number(i)},
                     {"join_ref", QString::number(i)},
                     {"payload",
                      QJsonObject{{"config", QJsonObject{{"postgres_changes",
                                                          QJsonArray{QJsonObject{{"event", "*"},
                                                                                 {"schema", "public"},
                                                                                 {"table", "ordenes"},
                                                                                 {"filter", "notas=eq." + value}}}}}},
                                  {"access_token", QString::fromLatin1(p.anonKey)}}}};
                 ok += joined(s, buffer, join);
             }
             return QStringLiteral("%1 joins ok, %2").arg(ok).arg(countOf(held));
         }},
        {"30 joins with a 2.8 MB topic, one socket",
         [](Probe &p, Sockets &held) {
             held.push_back(p.webSocket());
             QTcpSocket &s = *held.back();
             s.setReadBufferSize(0);
             // The number goes at the end, so the topics are different but share their first 2.8
             // million characters; 30 of them make 84 MB.
             const QString topic = "realtime:tema_" + QString(2800 * 1000, QLatin1Char('t'));
             QByteArray buffer;
             int ok = 0;
             for (int i = 0; i < 30 && connected(s); ++i) {
                 const QJsonObject join{{"topic", topic + QString::number(i)},
                                        {"event", "phx_join"},
                                        {"ref", QString::number(i)},
                                        {"join_ref", QString::number(i)},
                                        {"payload", QJsonObject{{"config", QJsonObject{}},
                                                                {"access_token", QString::fromLatin1(p.anonKey)}}}};
                 ok += joined(s, buffer, join);
             }
             return QStringLiteral("%1 joins ok, %2").arg(ok).arg(countOf(held));
         }},
        {"100 joins with a 1.4 MB presence key and broadcast setting",
         [](Probe &p, Sockets &held) {
             held.push_back(p.webSocket());
             QTcpSocket &s = *held.back();
             s.setReadBufferSize(0);
             // Used twice in each join, as the presence key and inside the broadcast setting: 1.4
             // MB a join and 140 MB for the hundred.
             const QString text(700'000, QLatin1Char('k'));
             const QJsonObject config{
                 {"broadcast", QJsonObject{{"ack", false}, {"self", false}, {"replay", QJsonObject{{"x", text}}}}},
                 {"presence", QJsonObject{{"key", text}}}};
             QByteArray buffer;
             int ok = 0;
             for (int i = 0; i < 100 && connected(s); ++i) {
                 const QJsonObject join{
                     {"topic", QStringLiteral("realtime:configurado_%1").arg(i)},
                     {"event", "phx_join"},
                     {"ref", QString::number(i)},
                     {"join_ref", QString::number(i)},
                     {"payload", QJsonObject{{"config", config}, {"access_token", QString::fromLatin1(p.anonKey)}}}};
                 ok += joined(s, buffer, join);
             }
             return QStringLiteral("%1 joins ok, %2").arg(ok).arg(countOf(held));
         }},
        {"a keyless POST answered 401, its client sending 400 MiB",
         [](Probe &p, Sockets &) {
             // A socket of its own: Qt's ends the connection once the gateway ends its side after the answer.
             const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
             sockaddr_in to{};
             to.sin_family = AF_INET;
             to.sin_port = htons(quint16(p.url.port()));
             to.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
             if (fd < 0 || ::connect(fd, reinterpret_cast<const sockaddr *>(&to), sizeof to) != 0)
                 return QStringLiteral("no connection");
             const QByteArray head = "POST /rest/v1/emisores HTTP/1.1\r\nHost: x\r\nTransfer-Encoding: chunked\r\n\r\n";
             // One chunk of 1 MiB: its size in hex, 100000, is 1,048,576. The final chunk of size
             // zero is never sent, so the body has no end.
             const QByteArray piece = "100000\r\n" + QByteArray(1 << 20, 'x') + "\r\n";
             // MSG_NOSIGNAL here and below makes writing to a connection the gateway has closed an
             // error to handle; without it SIGPIPE would end the bench.
             qint64 sent = ::send(fd, head.constData(), size_t(head.size()), MSG_NOSIGNAL);
             while (sent < (400LL << 20)) {
                 pollfd out{fd, POLLOUT, 0};
                 // Waits up to 30 seconds for room to send. A gateway that leaves the connection
                 // open but stops reading ends the loop here, and the outcome then tells how much
                 // went out.
                 if (::poll(&out, 1, 30000) <= 0)
                     break;
                 // Does not block, so the limit of 30 seconds above holds even when there is room
                 // for only part of the piece; what counts is the bytes the system took.
                 const ssize_t n = ::send(fd, piece.constData(), size_t(piece.size()), MSG_NOSIGNAL | MSG_DONTWAIT);
                 // A full buffer is no failure: the loop goes back to waiting. Other errors, such
                 // as a reset, mean that the gateway ended the connection.
                 if (n < 0 && errno != EAGAIN && errno != EWOULDBLOCK)
                     break;
                 sent += std::max<ssize_t>(0, n);
             }
             QByteArray got(4096, '\0');
             // Takes the answer only if it is already there; after a reset the read fails and the
             // outcome says "no answer".
             const ssize_t n = ::recv(fd, got.data(), size_t(got.size()), MSG_DONTWAIT);
             got.truncate(std::max<ssize_t>(0, n));
             ::close(fd);
             return QStringLiteral("%1 MiB sent; %2")
                 .arg(sent >> 20)
                 .arg(QString::fromLatin1(got.isEmpty() ? QByteArray("no answer") : got.left(got.indexOf("\r\n"))));
         }},
        {"4,000 request heads of 31 kB that never end",
         [](Probe &p, Sockets &held) {
             // No blank line ends this head, so the gateway has to keep it while it waits for the
             // rest: about 124 MB over the 4,000 connections.
             const QByteArray start =
                 "GET /rest/v1/paises HTTP/1.1\r\nHost: x\r\nX-Relleno: " + QByteArray(31'000, 'h');
             for (int i = 0; i < 4000; ++i) {
                 held.push_back(p.open());
                 held.back()->write(start);
                 // Hands the bytes to the system now; otherwise they would wait in Qt's buffer
                 // until an event loop runs.
                 held.back()->flush();
             }
             return countOf(held);
         }},
        {"10,240 connections that send nothing; then a member's call",
         [](Probe &p, Sockets &held) {
             for (int i = 0; i < 10240; ++i)
                 held.push_back(p.open());
             idle(500);
             // Sent while the idle connections are still open: its status tells whether they keep
             // a signed-in member from being served.
             const QByteArray call = statusOf(p, "POST", "/rest/v1/rpc/es_enlace_web", p.a.token,
                                              R"({"direccion":"https://ejemplo.test"})");
             return QStringLiteral("the member's call: %1; %2").arg(QString::fromLatin1(call), openOf(held));
         }},
        {"640 public-key heads announcing 25 kB; then a member's 30 kB write",
         [](Probe &p, Sockets &held) {
             for (int i = 0; i < 640; ++i) {
                 held.push_back(p.open());
                 // Only the head goes out, never the 25,000 bytes it announces. If the gateway
                 // sets aside what is announced, the 640 come to 16 MB.
                 held.back()->write(
                     Probe::head("POST", "/auth/v1/signup", p.anonKey, p.anonKey, "Content-Length: 25000\r\n"));
                 held.back()->flush();
             }
             idle(500);
             // A body of 30,012 bytes, sent while the unfinished requests are still open, to see
             // whether they use up what a member's write needs.
             const QByteArray notes = "{\"notas\":\"" + QByteArray(30000, 'n') + "\"}";
             const QByteArray write =
                 statusOf(p, "PATCH", "/rest/v1/destinatarios?id=eq." + p.a.recipient.toUtf8(), p.a.token, notes);
             return QStringLiteral("the member's write: %1; %2").arg(QString::fromLatin1(write), openOf(held));
         }},
        {"5 rounds of 20 connections posting 2 MB, public key (resident after)",
         [](Probe &p, Sockets &) {
             const QByteArray body = "{\"texto\":\"" + QByteArray(2'000'000, 'b') + "\"}";
             const qint64 before = residentKb(p.pid);
             for (int round = 0; round < 5; ++round) {
                 // Declared inside the round, so its 20 connections stay open until the round ends
                 // and then close together. Each request is answered before the next connection
                 // opens.
                 Sockets sockets;
                 for (int i = 0; i < 20; ++i) {
                     sockets.push_back(p.open());
                     Probe::keepAnswer(*sockets.back());
                     sockets.back()->write(Probe::head("POST", "/rest/v1/rpc/get_actualizacion_windows", p.anonKey,
                                                       p.anonKey,
                                                       "Content-Length: " + QByteArray::number(body.size()) + "\r\n") +
                                           body);
                     Probe::answer(*sockets.back());
                 }
             }
             // What matters here is what remains, not the peak: the same request and pause main
             // makes before each path give the gateway its chance to return memory before it is
             // measured.
             p.nudge();
             idle(1500);
             return QStringLiteral("resident %1 MB after the connections closed (%2 MB before)")
                 .arg(residentKb(p.pid) / 1000)
                 .arg(before / 1000);
         }},
        {"two members' 50 MB uploads at once",
         [](Probe &p, Sockets &held) {
             constexpr qint64 kBytes = 50LL * 1024 * 1024;
             // Each administrator uploads into the folder of his own company, with his own token,
             // so the two requests count as two callers.
             for (const Member *m : {&p.a, &p.b}) {
                 held.push_back(p.open());
                 Probe::keepAnswer(*held.back());
                 held.back()->write(Probe::head(
                     "POST", "/storage/v1/object/empresas/" + m->tenant.toUtf8() + "/grande.jpg", p.anonKey, m->token,
                     "x-upsert: true\r\nContent-Length: " + QByteArray::number(kBytes) + "\r\n", "image/jpeg"));
                 held.back()->flush();
             }
             const QByteArray piece(1 << 20, 'u');
             // 50 pieces of 1 MiB make exactly the length announced, and the turns pour takes keep
             // both uploads unfinished until the end.
             pour(held, kBytes, [&](qint64) { return piece; });
             QStringList outcomes;
             for (auto &s : held)
                 outcomes << QString::fromLatin1(Probe::answer(*s));
             return outcomes.join(", ");
         }},
        {"a member's 8 writes waiting on a lock; another company's read",
         [](Probe &p, Sockets &held) {
             QSqlQuery lock(p.db);
             lock.exec("begin");
             // The transaction keeps this row locked, so the eight updates of it below have to
             // wait in the database until the rollback.
             lock.exec("select 1 from destinatarios where id = '" + p.a.recipient + "' for update");
             const QByteArray change = R"({"notas":"ocho"})";
             for (int i = 0; i < 8; ++i) {
                 held.push_back(p.open());
                 Probe::keepAnswer(*held.back());
                 held.back()->write(Probe::head("PATCH", "/rest/v1/destinatarios?id=eq." + p.a.recipient.toUtf8(),
                                                p.anonKey, p.a.token,
                                                "Content-Length: " + QByteArray::number(change.size()) + "\r\n") +
                                    change);
                 held.back()->flush();
             }
             // Time for the eight writes to reach the database and be waiting there before the
             // other company's read is sent.
             idle(1000);
             QElapsedTimer waited;
             waited.start();
             const QByteArray read =
                 statusOf(p, "GET", "/rest/v1/destinatarios?select=id&id=eq." + p.b.recipient.toUtf8(), p.b.token);
             const double seconds = waited.elapsed() / 1000.0;
             // Must come before the answers are read: they cannot arrive while the lock is held,
             // and each wait would last its whole 60 seconds.
             lock.exec("rollback");
             QStringList writes;
             for (auto &s : held)
                 writes << QString::fromLatin1(Probe::answer(*s)).mid(9, 3);
             writes.removeDuplicates();
             return QStringLiteral("the read: %1 in %2 s; the writes: %3")
                 .arg(QString::fromLatin1(read))
                 .arg(seconds, 0, 'f', 2)
                 .arg(writes.join('/'));
         }},
        {"2 connections of one caller, 12 reads of 19 MB each, not read (files)",
         [](Probe &p, Sockets &held) {
             const QByteArray read = Probe::head("GET", "/rest/v1/emisores?select=*&tenant_id=eq." + p.tenant.toUtf8(),
                                                 p.serviceKey, p.serviceKey, {});
             for (int i = 0; i < 2; ++i) {
                 held.push_back(p.open());
                 held.back()->setReadBufferSize(4096);
                 // Twelve requests go one after another on the same connection without waiting for
                 // answers. Over both connections that asks for 24 answers of about 19 MB, some
                 // 456 MB.
                 held.back()->write(read.repeated(12));
                 held.back()->flush();
             }
             // The files can be short-lived and no peak is kept for them, so their size is sampled
             // about every 20 ms and the largest is kept.
             qint64 most = 0;
             QElapsedTimer waited;
             waited.start();
             while (waited.elapsed() < 10000) {
                 most = std::max(most, temporaryFilesBytes(p.pid));
                 idle(20);
             }
             QList<int> statuses;
             QList<QByteArray> streams(2);
             waited.restart();
             // Now both connections read, for up to two minutes, until the 24 statuses are in;
             // those still missing then count neither as 200 nor as 503.
             while (statuses.size() < 24 && waited.elapsed() < 120000) {
                 for (int i = 0; i < 2; ++i) {
                     held[i]->setReadBufferSize(0);
                     streams[i] += held[i]->readAll();
                     statuses += takeAnswers(streams[i]);
                 }
                 most = std::max(most, temporaryFilesBytes(p.pid));
                 idle(20);
             }
             return QStringLiteral("files %1 MB at most; %2 of 24 answered 200, %3 503")
                 .arg(most / 1000000)
                 .arg(statuses.count(200))
                 .arg(statuses.count(503));
         }},
        {"55 MB JSON body to a table the public key may not write",
         [](Probe &p, Sockets &) {
             return p.jsonBodies(1, "/rest/v1/ordenes", p.anonKey, p.anonKey, "{\"notas\":\"", 55'000'000);
         }},
        {"three such bodies at once",
         [](Probe &p, Sockets &) {
             return p.jsonBodies(3, "/rest/v1/ordenes", p.anonKey, p.anonKey, "{\"notas\":\"", 55'000'000);
         }},
        {"a member's 55 MB RPC argument",
         [](Probe &p, Sockets &) {
             return p.jsonBodies(1, "/rest/v1/rpc/es_enlace_web", p.anonKey, p.memberToken, "{\"direccion\":\"",
                                 55'000'000);
         }},
        {"200 sockets holding 2.8 MB of a message that never ends",
         [](Probe &p, Sockets &held) {
             for (int i = 0; i < 200; ++i)
                 held.push_back(p.webSocket());
             const QByteArray first = frame(0x1, false, QByteArray(100'000, 'm'));
             const QByteArray more = frame(0x0, false, QByteArray(100'000, 'm'));
             // First and later frames have the same size, 100,014 bytes, so 28 go to each socket,
             // none marked as the last. If all of it is kept, the 200 sockets come to 560 MB.
             pour(held, 28 * more.size(), [&](qint64 sent) { return sent == 0 ? first : more; });
             return countOf(held);
         }},
        {"200 sockets holding 2.8 MB of a frame that never ends",
         [](Probe &p, Sockets &held) {
             for (int i = 0; i < 200; ++i)
                 held.push_back(p.webSocket());
             // The header announces 2,900,000 bytes of payload, but the last 100,001 are cut off,
             // so the gateway gets 2,800,013 bytes of a frame that it cannot finish.
             const QByteArray start = frame(0x1, true, QByteArray(2'900'000, 'f')).chopped(100'001);
             pour(held, start.size(), [&](qint64) { return start; });
             return countOf(held);
         }},
        {"4 bodies of 56 MiB in chunks with the public key, held open",
         [](Probe &p, Sockets &held) {
             for (int i = 0; i < 4; ++i) {
                 held.push_back(p.open());
                 held.back()->write(Probe::head("POST",
                                                "/storage/v1/object/empresas/trozos_" + QByteArray::number(i) + ".jpg",
                                                p.anonKey, p.anonKey, "Transfer-Encoding: chunked\r\n"));
             }
             const QByteArray chunk = "100000\r\n" + QByteArray(1 << 20, 'c') + "\r\n";
             // 56 whole chunks for each connection and no closing one of size zero, so the
             // requests stay unfinished while the connections are open.
             pour(held, 56 * chunk.size(), [&](qint64) { return chunk; });
             return countOf(held);
         }},
        {"4 bodies of 56 MiB with a length, held open",
         [](Probe &p, Sockets &held) {
             for (int i = 0; i < 4; ++i) {
                 held.push_back(p.open());
                 held.back()->write(Probe::head("POST",
                                                "/storage/v1/object/empresas/largo_" + QByteArray::number(i) + ".jpg",
                                                p.anonKey, p.anonKey, "Content-Length: 59000000\r\n"));
             }
             const QByteArray piece(1 << 20, 'l');
             // 56 MiB is 58,720,256 bytes, 279,744 fewer than announced, so the gateway goes on
             // waiting for the rest of each body.
             pour(held, 56 * piece.size(), [&](qint64) { return piece; });
             return countOf(held);
         }},
        {"10 unread REST answers of 19 MB",
         [](Probe &p, Sockets &held) {
             int started = 0;
             for (int i = 0; i < 10; ++i) {
                 held.push_back(p.open());
                 QTcpSocket &s = *held.back();
                 s.setReadBufferSize(4096);
                 s.write(Probe::head("GET", "/rest/v1/emisores?select=*&tenant_id=eq." + p.tenant.toUtf8(),
                                     p.serviceKey, p.serviceKey, {}));
                 QByteArray got;
                 // Reads no further than the head, to know that the answer has begun, and then
                 // stops: the rest, up to 19 MB for each connection, is left on the gateway's
                 // side.
                 while (!got.contains("\r\n\r\n") && connected(s) && s.waitForReadyRead(60000))
                     got += s.read(4096);
                 started += got.startsWith("HTTP/1.1 200");
             }
             return QStringLiteral("%1 answers started, %2").arg(started).arg(countOf(held));
         }},
        {"2,000 realtime sockets, each opened and closed",
         [](Probe &p, Sockets &) {
             int opened = 0;
             for (int i = 0; i < 2000; ++i) {
                 auto s = p.webSocket();
                 opened += connected(*s);
                 // A close frame whose payload is status 1000, a normal end, in two bytes. The
                 // length is given because the bytes are not text.
                 s->write(frame(0x8, true, QByteArray("\x03\xe8", 2)));
                 s->waitForBytesWritten(30000);
                 // Each socket is over before the next opens, so the growth shows what the gateway
                 // keeps of closed ones rather than the cost of many at once.
                 s->waitForDisconnected(30000);
             }
             return QStringLiteral("%1 opened").arg(opened);
         }},
        {"a 50 MB upload (what the program may do)",
         [](Probe &p, Sockets &held) {
             constexpr qint64 kBytes = 50LL * 1024 * 1024;
             held.push_back(p.open());
             Probe::keepAnswer(*held.back());
             held.back()->write(
                 Probe::head("POST", "/storage/v1/object/empresas/bench/grande.jpg", p.serviceKey, p.serviceKey,
                             "x-upsert: true\r\nContent-Length: " + QByteArray::number(kBytes) + "\r\n", "image/jpeg"));
             const QByteArray piece(1 << 20, 'u');
             // The same size as the members' uploads above but alone and with the service key, as
             // a measure of what ordinary use costs.
             pour(held, kBytes, [&](qint64) { return piece; });
             return QString::fromLatin1(Probe::answer(*held.back()));
         }},
        {"a 10,000-row read (what the program may do)",
         [](Probe &p, Sockets &held) {
             held.push_back(p.open());
             QTcpSocket &s = *held.back();
             s.write(Probe::head("GET", "/rest/v1/destinatarios?select=*&tenant_id=eq." + p.tenant.toUtf8(),
                                 p.serviceKey, p.serviceKey, {}));
             QByteArray got;
             // The connection stays open after the answer, so the end is known by the close of a
             // JSON array of objects. The number of rows in the outcome shows whether it was read
             // whole.
             while (!got.endsWith("}]") && connected(s) && s.waitForReadyRead(60000))
                 got += s.readAll();
             const qsizetype body = got.indexOf("\r\n\r\n");
             return QStringLiteral("%1, %2 rows")
                 .arg(QString::fromLatin1(got.left(got.indexOf("\r\n"))))
                 .arg(QJsonDocument::fromJson(got.mid(body + 4)).array().size());
         }},
    };
    return all;
}

} // namespace

int main(int argc, char **argv) {
    QCoreApplication app(argc, argv);
    // Matched as part of a name, so a word such as "joins" runs several paths; without an argument
    // all of them run.
    const QString only = argc > 1 ? QString::fromLocal8Bit(argv[1]) : QString();
    // Declared before the backend so that it is destroyed after it: the folder goes only once the
    // backend object has ended.
    QTemporaryDir dir;
    LocalBackend backend;
    if (!backend.start(qEnvironmentVariable("QUENZAR_BACKEND_ENV"), dir.filePath("backend"),
                       {{"MALLOC_MMAP_THRESHOLD_", "131072"}, {"QUENZAR_GATEWAY_MAX_ROWS", "0"}})) {
        std::fprintf(stderr, "bench_gateway_holders: the local backend did not start\n");
        return 1;
    }
    const QString pid = backend.gatewayPid();
    // Checked before the accounts and rows are made, since nothing can be measured without the
    // process's entry in /proc.
    if (statusKb(pid, "VmHWM") < 0) {
        std::fprintf(stderr, "bench_gateway_holders: the gateway's process is not visible from here\n");
        return 1;
    }
#if !defined(QUENZAR_BENCH_SANITIZED)
    // (The sanitizer reserves far more address space than it uses: no cap under it.)
    const rlimit cap{6LL << 30, 6LL << 30};
    // Sets the limit on the gateway's process, not on the bench: past 6 GiB of address space its
    // allocations fail, instead of taking the whole machine's memory. When it may not be set, the
    // bench warns and goes on.
    if (prlimit(pid.toInt(), RLIMIT_AS, &cap, nullptr) != 0)
        std::fprintf(stderr, "bench_gateway_holders: the gateway runs without a cap on its memory\n");
#endif
    Probe probe;
    probe.url = QUrl(backend.url());
    probe.anonKey = backend.anonKey().toUtf8();
    probe.serviceKey = backend.serviceKey().toUtf8();
    // A member: any signed-in account.
    const QString email = QStringLiteral("miembro_%1@bench.test").arg(QCoreApplication::applicationPid());
    // The answer is not looked at: if the account was not made, the sign-in below gives no token
    // and the run stops there.
    probe.call("/auth/v1/admin/users", probe.serviceKey,
               {{"email", email}, {"password", "clave-segura-1"}, {"email_confirm", true}});
    probe.memberToken = probe
                            .call("/auth/v1/token?grant_type=password", probe.anonKey,
                                  {{"email", email}, {"password", "clave-segura-1"}})
                            .value("access_token")
                            .toString()
                            .toUtf8();
    if (probe.memberToken.isEmpty()) {
        std::fprintf(stderr, "bench_gateway_holders: the member could not sign in\n");
        return 1;
    }
    QSqlDatabase db = backend.database();
    // Shares main's connection. Path by path it must be left outside a transaction, since main's
    // last statement runs on it too.
    probe.db = db;
    probe.pid = backend.gatewayPid();
    // Two administrators of companies of their own.
    for (Member *m : {&probe.a, &probe.b}) {
        QSqlQuery made(db);
        if (!made.exec("insert into tenants (nombre) values ('bench miembro') returning id::text") || !made.next())
            return 1;
        // Needed before the rest: the user's row and the recipient's row below both refer to this
        // id.
        m->tenant = made.value(0).toString();
        const QString mail = QStringLiteral("admin_%1_%2@bench.test")
                                 .arg(m == &probe.a ? "a" : "b")
                                 .arg(QCoreApplication::applicationPid());
        const QJsonObject user = probe.call("/auth/v1/admin/users", probe.serviceKey,
                                            {{"email", mail}, {"password", "clave-segura-1"}, {"email_confirm", true}});
        // Ties the account just made to the company and gives it the administrator's role, by the
        // id the admin call returned.
        made.exec("insert into usuarios (auth_id, email, nombre, rol, tenant_id) values ('" +
                  user.value("id").toString() + "', '" + mail + "', 'Admin', 'ADMINISTRADOR', '" + m->tenant + "')");
        made.exec("insert into destinatarios (tenant_id, nombre) values ('" + m->tenant + "', 'D') returning id::text");
        m->recipient = made.next() ? made.value(0).toString() : QString();
        m->token = probe
                       .call("/auth/v1/token?grant_type=password", probe.anonKey,
                             {{"email", mail}, {"password", "clave-segura-1"}})
                       .value("access_token")
                       .toString()
                       .toUtf8();
        // Stops here rather than measure with an empty token or id, with which the members' paths
        // would report refusals that say nothing of the gateway's limits.
        if (m->token.isEmpty() || m->recipient.isEmpty()) {
            std::fprintf(stderr, "bench_gateway_holders: a company's administrator could not be made\n");
            return 1;
        }
    }
    QSqlQuery q(db);
    // 190 rows of 100 kB: a read of about 19 MB.
    if (!q.exec("insert into tenants (nombre) values ('bench retenido') returning id::text") || !q.next()) {
        std::fprintf(stderr, "bench_gateway_holders: %s\n", qPrintable(q.lastError().text()));
        return 1;
    }
    probe.tenant = q.value(0).toString();
    q.exec("insert into emisores (tenant_id, nombre, direccion) select '" + probe.tenant +
           "', 'E' || g, repeat('x', 100000) from generate_series(1, 190) g");
    q.exec("insert into destinatarios (tenant_id, nombre, direccion) select '" + probe.tenant +
           "', 'Destinatario ' || g, 'Calle ' || g from generate_series(1, 10000) g");
    if (q.lastError().isValid())
        std::fprintf(stderr, "bench_gateway_holders: %s\n", qPrintable(q.lastError().text()));

    const QString process = "/proc/" + pid + "/stat";
    std::printf("%-58s %12s %10s  %s\n", "path", "peak growth", "processor", "outcome");
    // Each turn stands alone: settle the gateway, reset its peak, run the path, read the peak
    // while its sockets are still open.
    for (const Path &path : paths()) {
        if (!only.isEmpty() && !QString::fromLatin1(path.name).contains(only))
            continue;
        probe.nudge();
        idle(1500); // the gateway gives memory back once idle a moment
        QFile clear("/proc/" + pid + "/clear_refs");
        // Writing 5 to this file makes Linux set the process's peak back to what is resident now.
        // Without it, every path after the largest would show no growth.
        if (!clear.open(QIODevice::WriteOnly) || clear.write("5") != 1) {
            std::fprintf(stderr, "bench_gateway_holders: the gateway's peak cannot be reset\n");
            return 1;
        }
        // QFile buffers the write, so closing is what carries it out; the base has to be read
        // after this.
        clear.close();
        // The peak just after the reset, so about what is resident at rest; the growth is counted
        // from it.
        const qint64 base = statusKb(pid, "VmHWM");
        const double cpu = processorSeconds(process);
        // Lives until the end of this turn, so the connections stay open while the peak is read
        // and close before the next path's nudge.
        Sockets held;
        const QString outcome = path.run(probe, held);
        idle(500); // what the gateway does with what it was sent
        const qint64 peak = statusKb(pid, "VmHWM");
        const double spent = processorSeconds(process) - cpu;
        // The status can no longer be read, so the gateway ended during this path. The remaining
        // ones need it, so the run stops here.
        if (peak < 0) {
            std::printf("%-58s %12s %10s  the gateway ended\n", path.name, "-", "-");
            return 1;
        }
        // Figures in kB divided by 1000: a base of 60,000 and a peak of 85,400 show as 25 MB.
        std::printf("%-58s %9lld MB %8.1f s  %s\n", path.name, static_cast<long long>((peak - base) / 1000), spent,
                    qPrintable(outcome));
        // Each row is written out at once, so the finished ones are kept if a later path hangs or
        // ends the bench.
        std::fflush(stdout);
    }
    // Matters when the bench measures a backend already running, where this company would
    // otherwise remain after the run.
    q.exec("delete from tenants where id = '" + probe.tenant + "'");
    return 0;
}
