#pragma once

#include "held_bytes.h"
#include "http_types.h"

#include <QByteArray>
#include <QByteArrayView>
#include <QHash>
#include <QString>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTimer>

#include <deque>
#include <functional>
#include <memory>
#include <optional>

// The HTTP server buffers a whole request (line, headers, body) before the gateway sees it. These watch the
// bytes of each connection as they arrive, ahead of the server, so that no request makes the gateway hold more
// than its limits: an over-long request line is answered 414, an over-large header block 431 and an over-large
// body 413 (as the hosted service's proxy does), and the connection is closed without reading the rest.
//
// The guard only bounds what it frames as the server frames it, so it lets through only framings on which both
// read the same request: anything the server would read another way is refused with 400 (a bare LF or CR, a
// folded header line, a repeated or malformed Content-Length, a Transfer-Encoding other than one plain
// "chunked", both of them, chunk trailers, a request line that is not "METHOD SP target SP HTTP/1.x"). A request
// that asks for a WebSocket is let through only as the realtime upgrade (GET of its path, no body); the server
// takes the connection from the guard when it switches protocols.
//
// Who may send a body is decided at the head as well (`admit`): a request with a body whose route wants an API key
// and that names none the gateway knows is answered there (401), and one on a route that takes no key may send
// only a small body. A body's bytes are counted, never copied out of the connection's buffer.
//
// Each connection has an account of what the gateway holds for it (HeldBytes): what it sent that nobody read yet,
// the request head being read (and the last one, which the server keeps), each request's body for as long as the
// server and the service hold it (reserved at its head for a length given, chunk by chunk otherwise), and what waits
// in its write buffer. Each head names the connection's caller (Admission::caller), whose share it counts against
// from then on. A body the accounts cannot hold is answered before it is read: 413 past the connection's bound, 503
// past its caller's share or the bound of all.
//
// A connection is closed after `idleMs` in which its client sent nothing while nothing of it was being served, its
// request stopped arriving (408), or it read nothing of an answer waiting for it. A refused request is answered,
// and the connection then reads no more into memory: what the client still sends is drained and dropped until it
// closes (at most `idleMs`), so that the client reads the answer rather than a reset.
struct RequestLimits {
    int maxUrlBytes = 8 * 1024;
    int maxHeaderBytes = 32 * 1024;
    qint64 maxBodyBytes = 60LL * 1024 * 1024;
    qint64 maxFunctionBodyBytes = 2LL * 1024 * 1024; // a body sent to /functions/v1/…
    // The HTTP server drops every header of a request with more (its Content-Length too): 431 beyond.
    int maxHeaderFields = 100;
    // Pipelined requests the server has not come to yet (it reads one at a time): a client this far ahead of it,
    // which is not reading its answers either, is cut off.
    qint64 maxUnreadBytes = 1024 * 1024;
    // A body sent where no key is asked for (health, public and signed objects, auth links, the outside stand-ins):
    // none of them takes one, so no caller without a key makes the gateway hold more.
    qint64 maxKeylessBodyBytes = 64 * 1024;
    // The gateway's reading of a head (method, route, query, the headers that carry keys), before its body.
    std::function<Admission(const HttpRequest &head)> admit = {};
    // The gateway's accounts; none: nothing is counted.
    std::shared_ptr<HeldBytes> held = {};
    // How long a connection may send nothing while nothing of it is served, leave its request unfinished or its
    // answer unread, and how long a refused one drains (0: for ever).
    int idleMs = 60000;
};

// Follows the HTTP/1.1 framing of one connection: request heads, bodies by Content-Length or chunks.
class HttpRequestGuard {
public:
    enum class Verdict {
        Continue,        // within the limits so far
        BadRequest,      // 400: a framing the server could read otherwise
        UriTooLong,      // 414
        HeadersTooLarge, // 431
        PayloadTooLarge, // 413
        Refused,         // the gateway's own answer at the head (`refusal()`): a key missing or unknown
    };

    explicit HttpRequestGuard(const RequestLimits &limits)
        : m_limits(limits) {}
    Verdict feed(QByteArrayView bytes);
    // Told of each request head (`head` true, with the length of its body: 0 when it comes in chunks) and of each
    // chunk announced (the body's bytes so far), with what the body costs while it is served
    // (Admission::bodyCost); answers the refusal to give instead of reading on, if any.
    using BodyWatch = std::function<std::optional<HttpReply>(bool head, qint64 bodyBytes, int cost)>;
    void watchBodies(BodyWatch watch) { m_watch = std::move(watch); }
    // Of the bytes that come next, how many it takes without looking at them (what is left of a body or a chunk);
    // skip() takes them so.
    qint64 blindBytes() const;
    void skip(qint64 n) { takeBlind(n); }
    // A WebSocket upgrade head was read: nothing but the switch may follow.
    bool upgrading() const { return m_state == State::Upgrade; }
    // The answer of a request Refused at its head.
    const HttpReply &refusal() const { return m_refusal; }
    // Whom the last head read says the request comes from (Admission::caller).
    const QString &caller() const { return m_caller; }
    // Of the head being read its bytes so far; between heads, the last one's, which the server keeps.
    qint64 headBytes() const;
    // Part of a request came, not all of it (a head or a body).
    bool midRequest() const;
    // The bytes of the last body that came so far.
    qint64 bodyArrived() const { return m_bodyArrived; }

private:
    enum class State { RequestLine, HeaderLine, Body, ChunkSize, ChunkData, ChunkDataEnd, LastChunkEnd, Upgrade };
    // Adds one byte to the line being read; a complete line (CR LF taken off) lands in `line`.
    Verdict takeLineByte(char c, bool *complete);
    // Answers how many of `n` bytes it took.
    qint64 takeBlind(qint64 n);
    Verdict requestLine(const QByteArray &line);
    Verdict headerLine(const QByteArray &line);
    Verdict headComplete();
    Verdict chunkSizeLine(const QByteArray &line);

    // Tells the watch of a body's growth; Refused when it answered a refusal.
    Verdict watched(bool head, qint64 bodyBytes);

    RequestLimits m_limits;
    BodyWatch m_watch;
    int m_bodyCost = 2; // of the request being read
    State m_state = State::RequestLine;
    QByteArray m_line;         // the line being read
    qsizetype m_headBytes = 0; // of the head being read, its lines before m_line
    qint64 m_remaining = 0;    // of the body or chunk being read, or of the CR LF after a chunk
    qint64 m_bodyBytes = 0;
    qint64 m_bodyArrived = 0;
    qint64 m_bodyLimit = 0; // of the request being read
    QString m_caller;
    HttpReply m_refusal;
    std::optional<HttpReply> m_bodyRefusal; // of the request being read, should a body come

    // What the head being read says about its framing.
    struct Head {
        QByteArray method;
        QByteArray target;
        QString route;
        QHash<QByteArray, QByteArray> keys; // the fields that may carry a key, lower-case names
        bool http10 = false;
        int fields = 0;
        int contentLengths = 0;
        qint64 contentLength = 0;
        bool contentLengthTooLarge = false;
        int transferEncodings = 0;
        bool chunked = false;
        int upgrades = 0;
        bool websocket = false;
        bool connectionUpgrade = false;
    } m_head;
};

// A socket that answers and closes a request over the limits before the HTTP server buffers it.
class GuardedSocket : public QTcpSocket {
    Q_OBJECT
public:
    GuardedSocket(const RequestLimits &limits, QObject *parent = nullptr);
    ~GuardedSocket() override;
    // Ends the connection once what was written is sent, the client given the while to read it: nothing more it
    // sends is read into memory or served; it is drained and dropped until the client closes (at most idleMs).
    void closeAfterAnswer();
    // Requests the server handed over whose answers are not written whole yet: while the gateway works on them the
    // connection is not idle.
    void setAnswersOwed(quint64 owed);
    // The server switched the connection to a WebSocket: its signals are the WebSocket's now, its output is counted
    // again and the realtime side judges its idleness.
    void switched();
    // The bytes it copied out of the read buffer to look at, in all.
    qint64 bytesPeeked() const { return m_peeked; }
    // What the gateway holds for this connection (none when it counts nothing).
    const std::shared_ptr<HeldBytes::Account> &account() const { return m_account; }
    // The hold of the next request the server hands over, in the order their heads came: the server keeps that
    // request's body until it reads the next one, the service until it answers.
    std::shared_ptr<HeldBytes::Hold> takeRequestHold();
    // What waits in the write buffer, counted anew.
    void countOutput();
    // The system took some of it: the client reads.
    void outputTaken();

protected:
    void connectNotify(const QMetaMethod &signal) override;
    qint64 writeData(const char *data, qint64 size) override;

private:
    void inspect();
    void afterServer();
    void refuse(const HttpReply &reply);
    std::optional<HttpReply> holdBody(bool head, qint64 bodyBytes, int cost);
    void keepCounting();
    // The connection ended: what its buffers held is given back.
    void release();
    // Closes the connection (once a write under way has returned).
    void cutOff();
    // Some time passed without a byte either way.
    void idleElapsed();
    // What was written is sent: the gateway writes no more, the client reads to the end.
    void endWriting();
    // What the client sent is dropped unread, as it comes.
    void dropInput();

    HttpRequestGuard m_guard;
    qint64 m_maxUnreadBytes;
    std::shared_ptr<HeldBytes> m_ledger;
    std::shared_ptr<HeldBytes::Account> m_account;
    QTimer *m_idle = nullptr;
    quint64 m_owed = 0;
    bool m_switched = false;
    bool m_lingering = false;                                // answered, draining what the client still sends
    bool m_halfClosed = false;                               // no more is written
    std::deque<std::shared_ptr<HeldBytes::Hold>> m_requests; // heads read, not yet handed over by the server
    std::shared_ptr<HeldBytes::Hold> m_served;               // the request the server handed over last
    bool m_cut = false;
    bool m_writing = false; // within writeData
    // The bytes at the end of the read buffer that the guard has already seen: the server reads one request at a
    // time and signals readyRead again for what is left, so a signal does not mean the bytes are new.
    qint64 m_seenUnread = 0;
    qint64 m_peeked = 0;
    bool m_connecting = false;
    bool m_refused = false;
};

// A listening server whose connections are GuardedSockets.
class GuardedTcpServer : public QTcpServer {
    Q_OBJECT
public:
    explicit GuardedTcpServer(const RequestLimits &limits, QObject *parent = nullptr)
        : QTcpServer(parent)
        , m_limits(limits) {}

protected:
    void incomingConnection(qintptr descriptor) override;

private:
    RequestLimits m_limits;
};
