#include "request_guard.h"

#include "http_types.h"

namespace {

constexpr int kMaxChunkLine = 1024;

} // namespace

HttpRequestGuard::Verdict HttpRequestGuard::feed(const QByteArray &bytes) {
    qsizetype i = 0;
    const qsizetype n = bytes.size();
    while (i < n) {
        switch (m_state) {
        case State::Passthrough:
            return Verdict::Passthrough;
        case State::Head: {
            // Blank lines between requests are allowed before a request line.
            if (m_line.isEmpty() && (bytes[i] == '\r' || bytes[i] == '\n')) {
                ++i;
                break;
            }
            const qsizetype searchFrom = qMax<qsizetype>(0, m_line.size() - 3);
            const qsizetype take = qMin<qsizetype>(n - i, m_limits.maxHeaderBytes + 4 - m_line.size());
            m_line.append(bytes.constData() + i, take);
            const qsizetype end = m_line.indexOf("\r\n\r\n", searchFrom);
            if (end < 0) {
                i += take;
                if (m_line.indexOf("\r\n") < 0 && m_line.size() > m_limits.maxUrlBytes)
                    return Verdict::UriTooLong;
                if (m_line.size() > m_limits.maxHeaderBytes)
                    return Verdict::HeadersTooLarge;
                break;
            }
            // Bytes past the head belong to the body or to the next request.
            const qsizetype used = end + 4 - (m_line.size() - take);
            i += used;
            const QByteArray head = m_line.left(end);
            m_line.clear();
            const Verdict v = headComplete(head);
            if (v != Verdict::Continue)
                return v;
            break;
        }
        case State::Body: {
            const qint64 take = qMin<qint64>(m_remaining, n - i);
            m_remaining -= take;
            i += take;
            if (m_remaining == 0)
                m_state = State::Head;
            break;
        }
        case State::ChunkSize:
        case State::Trailer: {
            const char c = bytes[i++];
            m_line.append(c);
            if (m_line.size() > kMaxChunkLine)
                return Verdict::HeadersTooLarge;
            if (!m_line.endsWith("\r\n"))
                break;
            const QByteArray line = m_line.chopped(2);
            m_line.clear();
            if (m_state == State::Trailer) {
                if (line.isEmpty())
                    m_state = State::Head;
                break;
            }
            bool ok = false;
            const qint64 size = line.split(';').first().trimmed().toLongLong(&ok, 16);
            if (!ok || size < 0)
                return Verdict::PayloadTooLarge;
            m_bodyBytes += size;
            if (m_bodyBytes > m_bodyLimit)
                return Verdict::PayloadTooLarge;
            m_remaining = size;
            m_state = size == 0 ? State::Trailer : State::ChunkData;
            break;
        }
        case State::ChunkData: {
            const qint64 take = qMin<qint64>(m_remaining, n - i);
            m_remaining -= take;
            i += take;
            if (m_remaining == 0) {
                m_state = State::ChunkDataEnd;
                m_remaining = 2;
            }
            break;
        }
        case State::ChunkDataEnd: {
            const qint64 take = qMin<qint64>(m_remaining, n - i);
            m_remaining -= take;
            i += take;
            if (m_remaining == 0)
                m_state = State::ChunkSize;
            break;
        }
        }
    }
    return m_state == State::Passthrough ? Verdict::Passthrough : Verdict::Continue;
}

HttpRequestGuard::Verdict HttpRequestGuard::headComplete(const QByteArray &head) {
    const qsizetype lineEnd = head.indexOf("\r\n");
    const QByteArray requestLine = lineEnd < 0 ? head : head.left(lineEnd);
    if (requestLine.size() > m_limits.maxUrlBytes)
        return Verdict::UriTooLong;
    if (head.size() > m_limits.maxHeaderBytes)
        return Verdict::HeadersTooLarge;
    // The function limit follows the route the request will be served on, not the bytes it was written with
    // ("/%66unctions/v1/…" is served as a function call and once passed with 60 MB).
    const QList<QByteArray> words = requestLine.split(' ');
    const QString route = words.size() > 1 ? HttpRequest::routePath(words[1]) : QString();
    m_bodyLimit = route.startsWith(QLatin1String("/functions/v1/"))
                      ? qMin(m_limits.maxBodyBytes, m_limits.maxFunctionBodyBytes)
                      : m_limits.maxBodyBytes;
    qint64 contentLength = 0;
    bool chunked = false;
    bool upgrade = false;
    for (const QByteArray &line : head.mid(lineEnd < 0 ? head.size() : lineEnd + 2).split('\n')) {
        const qsizetype colon = line.indexOf(':');
        if (colon <= 0)
            continue;
        const QByteArray name = line.left(colon).trimmed().toLower();
        const QByteArray value = line.mid(colon + 1).trimmed().toLower();
        if (name == "content-length") {
            bool ok = false;
            contentLength = value.toLongLong(&ok);
            if (!ok || contentLength < 0 || contentLength > m_bodyLimit)
                return Verdict::PayloadTooLarge;
        } else if (name == "transfer-encoding") {
            chunked = value.contains("chunked");
        } else if (name == "upgrade") {
            upgrade = value.contains("websocket");
        }
    }
    m_bodyBytes = 0;
    if (upgrade) {
        m_state = State::Passthrough;
        return Verdict::Passthrough;
    }
    if (chunked) {
        m_state = State::ChunkSize;
    } else if (contentLength > 0) {
        m_state = State::Body;
        m_remaining = contentLength;
    } else {
        m_state = State::Head;
    }
    return Verdict::Continue;
}

GuardedSocket::GuardedSocket(const RequestLimits &limits, QObject *parent)
    : QTcpSocket(parent)
    , m_guard(limits) {
    // Connected first, so it sees each arrival before the HTTP server reads it (the server then reads all of it).
    // (A bounded read buffer would hold a fast sender back, but the server stalls with one.)
    connect(this, &QIODevice::readyRead, this, &GuardedSocket::inspect);
}

void GuardedSocket::inspect() {
    if (m_refused) {
        readAll();
        return;
    }
    if (!m_watching)
        return;
    switch (m_guard.feed(peek(bytesAvailable()))) {
    case HttpRequestGuard::Verdict::Continue:
        break;
    case HttpRequestGuard::Verdict::Passthrough:
        m_watching = false;
        break;
    case HttpRequestGuard::Verdict::UriTooLong:
        refuse(414, "URI Too Long", "Request-URI Too Large");
        break;
    case HttpRequestGuard::Verdict::HeadersTooLarge:
        refuse(431, "Request Header Fields Too Large", "Request Header Fields Too Large");
        break;
    case HttpRequestGuard::Verdict::PayloadTooLarge:
        refuse(413, "Payload Too Large", "Request Entity Too Large");
        break;
    }
}

void GuardedSocket::refuse(int status, const QByteArray &reason, const QByteArray &message) {
    m_refused = true;
    readAll(); // the server never sees this request
    const QByteArray body = "{\"message\":\"" + message + "\"}";
    write("HTTP/1.1 " + QByteArray::number(status) + ' ' + reason +
          "\r\nContent-Type: application/json\r\nConnection: close\r\nContent-Length: " +
          QByteArray::number(body.size()) + "\r\n\r\n" + body);
    disconnectFromHost();
}

void GuardedTcpServer::incomingConnection(qintptr descriptor) {
    auto *socket = new GuardedSocket(m_limits, this);
    if (!socket->setSocketDescriptor(descriptor)) {
        delete socket;
        return;
    }
    addPendingConnection(socket);
}
