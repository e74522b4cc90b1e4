#pragma once

#include <QByteArray>
#include <QTcpServer>
#include <QTcpSocket>

// The HTTP server buffers a whole request (line, headers, body) before the gateway sees it. These watch the
// bytes of each connection as they arrive, ahead of the server, so that no request makes the gateway hold more
// than its limits: an over-long request line is answered 414, an over-large header block 431 and an over-large
// body 413 (as the hosted service's proxy does), and the connection is closed without reading the rest.
struct RequestLimits {
    int maxUrlBytes = 8 * 1024;
    int maxHeaderBytes = 32 * 1024;
    qint64 maxBodyBytes = 60LL * 1024 * 1024;
    qint64 maxFunctionBodyBytes = 2LL * 1024 * 1024; // a body sent to /functions/v1/…
};

// Follows the HTTP/1.1 framing of one connection: request heads, bodies by Content-Length or chunks.
class HttpRequestGuard {
public:
    enum class Verdict {
        Continue,        // within the limits so far
        UriTooLong,      // 414
        HeadersTooLarge, // 431
        PayloadTooLarge, // 413
        Passthrough,     // an upgrade to a WebSocket: the bytes after this head are not HTTP
    };

    explicit HttpRequestGuard(const RequestLimits &limits)
        : m_limits(limits) {}
    Verdict feed(const QByteArray &bytes);

private:
    enum class State { Head, Body, ChunkSize, ChunkData, ChunkDataEnd, Trailer, Passthrough };
    Verdict headComplete(const QByteArray &head);

    RequestLimits m_limits;
    State m_state = State::Head;
    QByteArray m_line; // the head so far, or the current chunk-size or trailer line
    qint64 m_remaining = 0;
    qint64 m_bodyBytes = 0;
    qint64 m_bodyLimit = 0; // of the request being read
};

// A socket that answers and closes a request over the limits before the HTTP server buffers it.
class GuardedSocket : public QTcpSocket {
    Q_OBJECT
public:
    GuardedSocket(const RequestLimits &limits, QObject *parent = nullptr);

private:
    void inspect();
    void refuse(int status, const QByteArray &reason, const QByteArray &message);

    HttpRequestGuard m_guard;
    bool m_watching = true;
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
