#include "request_guard.h"

#include "http_types.h"

#include <QMetaMethod>
#include <QPointer>

#include <sys/socket.h>

#include <utility>

namespace {

constexpr int kMaxChunkLine = 1024;

// What a connection holds by being open, before it sends anything: 15 kB an idle HTTP connection, 18 kB a WebSocket
// (2,000 of each, measured).
constexpr qint64 kSocketBytes = 16 * 1024;
// What a request head holds while the server reads it, for each of its bytes: the socket keeps them until the
// request is whole, the server makes its own copy, the guard holds the line it looks at (4,000 unfinished heads of
// 31 kB took 265 MB).
constexpr qint64 kHeadCost = 3;

bool isTokenChar(char c) {
    if ((c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'))
        return true;
    switch (c) {
    case '!':
    case '#':
    case '$':
    case '%':
    case '&':
    case '\'':
    case '*':
    case '+':
    case '-':
    case '.':
    case '^':
    case '_':
    case '`':
    case '|':
    case '~':
        return true;
    default:
        return false;
    }
}

bool isToken(QByteArrayView s) {
    if (s.isEmpty())
        return false;
    for (const char c : s) {
        if (!isTokenChar(c))
            return false;
    }
    return true;
}

// A field value or a chunk extension: no control character but a tab (bytes past ASCII are allowed).
bool isFieldText(QByteArrayView s) {
    for (const char c : s) {
        const auto u = static_cast<uchar>(c);
        if ((u < 0x20 && c != '\t') || u == 0x7f)
            return false;
    }
    return true;
}

bool isHexDigit(char c) {
    return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
}

QByteArray trimmedOws(QByteArrayView s) {
    qsizetype begin = 0;
    qsizetype end = s.size();
    while (begin < end && (s[begin] == ' ' || s[begin] == '\t'))
        ++begin;
    while (end > begin && (s[end - 1] == ' ' || s[end - 1] == '\t'))
        --end;
    return s.sliced(begin, end - begin).toByteArray();
}

// The request targets whose route the guard reads as the server does: a path ("/…", not "//…", which the
// server reads as an address without a scheme), an http(s) address with a host, or "*". Visible ASCII only.
bool isPlainTarget(QByteArrayView target) {
    if (target.isEmpty())
        return false;
    for (const char c : target) {
        const auto u = static_cast<uchar>(c);
        if (u <= 0x20 || u >= 0x7f)
            return false;
    }
    if (target == "*")
        return true;
    if (target.startsWith('/'))
        return !target.startsWith("//");
    const QByteArray lower = target.toByteArray().toLower();
    for (const QByteArrayView scheme : {QByteArrayView("http://"), QByteArrayView("https://")}) {
        if (lower.startsWith(scheme)) {
            const qsizetype start = scheme.size();
            qsizetype end = start;
            while (end < lower.size() && lower[end] != '/' && lower[end] != '?' && lower[end] != '#')
                ++end;
            return end > start;
        }
    }
    return false;
}

} // namespace

HttpRequestGuard::Verdict HttpRequestGuard::takeLineByte(char c, bool *complete) {
    *complete = false;
    if (!m_line.isEmpty() && m_line.back() == '\r') {
        if (c != '\n')
            return Verdict::BadRequest; // a CR that ends no line
        m_line.chop(1);
        *complete = true;
        return Verdict::Continue;
    }
    if (c == '\n')
        return Verdict::BadRequest; // a line ended by LF alone, which the server takes as a line end too
    m_line.append(c);
    return Verdict::Continue;
}

HttpRequestGuard::Verdict HttpRequestGuard::feed(QByteArrayView bytes) {
    const char *data = bytes.data();
    const qsizetype n = bytes.size();
    qsizetype i = 0;
    while (i < n) {
        switch (m_state) {
        case State::Upgrade:
            // The server takes the connection once it switched protocols; until then a client waits for it.
            m_remaining += n - i;
            i = n;
            if (m_remaining > m_limits.maxHeaderBytes)
                return Verdict::BadRequest;
            break;
        case State::RequestLine: {
            const char c = data[i++];
            // Empty lines before a request line are skipped, as the server skips them.
            if (m_line.isEmpty() && (c == '\r' || c == '\n'))
                break;
            bool complete = false;
            if (const Verdict v = takeLineByte(c, &complete); v != Verdict::Continue)
                return v;
            if (!complete) {
                // The line's own bytes: the CR that ends it is no part of it.
                if (m_line.size() - (m_line.endsWith('\r') ? 1 : 0) > m_limits.maxUrlBytes)
                    return Verdict::UriTooLong;
                break;
            }
            if (const Verdict v = requestLine(std::exchange(m_line, {})); v != Verdict::Continue)
                return v;
            break;
        }
        case State::HeaderLine: {
            bool complete = false;
            if (const Verdict v = takeLineByte(data[i++], &complete); v != Verdict::Continue)
                return v;
            if (!complete) {
                if (m_headBytes + m_line.size() > m_limits.maxHeaderBytes)
                    return Verdict::HeadersTooLarge;
                break;
            }
            const QByteArray line = std::exchange(m_line, {});
            m_headBytes += line.size() + 2;
            if (const Verdict v = line.isEmpty() ? headComplete() : headerLine(line); v != Verdict::Continue)
                return v;
            break;
        }
        case State::Body:
        case State::ChunkData:
            i += takeBlind(n - i);
            break;
        case State::ChunkSize: {
            bool complete = false;
            if (const Verdict v = takeLineByte(data[i++], &complete); v != Verdict::Continue)
                return v;
            if (!complete) {
                if (m_line.size() > kMaxChunkLine)
                    return Verdict::BadRequest;
                break;
            }
            if (const Verdict v = chunkSizeLine(std::exchange(m_line, {})); v != Verdict::Continue)
                return v;
            break;
        }
        case State::ChunkDataEnd:
        case State::LastChunkEnd: {
            // Exactly CR LF: the server skips two bytes here whatever they are, and reads no trailer fields (it
            // would read them as the next request).
            if (data[i++] != (m_remaining == 2 ? '\r' : '\n'))
                return Verdict::BadRequest;
            if (--m_remaining == 0)
                m_state = m_state == State::ChunkDataEnd ? State::ChunkSize : State::RequestLine;
            break;
        }
        }
    }
    return Verdict::Continue;
}

qint64 HttpRequestGuard::headBytes() const {
    switch (m_state) {
    case State::RequestLine:
        return m_line.isEmpty() ? m_headBytes : m_line.size();
    case State::HeaderLine:
        return m_headBytes + m_line.size();
    default:
        return m_headBytes;
    }
}

bool HttpRequestGuard::midRequest() const {
    return m_state != State::Upgrade && (m_state != State::RequestLine || !m_line.isEmpty());
}

qint64 HttpRequestGuard::blindBytes() const {
    return m_state == State::Body || m_state == State::ChunkData ? m_remaining : 0;
}

qint64 HttpRequestGuard::takeBlind(qint64 n) {
    if (n <= 0 || (m_state != State::Body && m_state != State::ChunkData))
        return 0;
    const qint64 take = qMin(m_remaining, n);
    m_remaining -= take;
    m_bodyArrived += take;
    if (m_remaining == 0) {
        if (m_state == State::Body) {
            m_state = State::RequestLine;
        } else {
            m_state = State::ChunkDataEnd;
            m_remaining = 2;
        }
    }
    return take;
}

HttpRequestGuard::Verdict HttpRequestGuard::requestLine(const QByteArray &line) {
    m_head = Head{};
    m_headBytes = line.size() + 2;
    // One space apart, nothing around: the server also splits at runs of spaces and reads what follows the
    // version, so that "POST  /functions/v1/x" was a function call to it and none to a split at single spaces.
    const qsizetype first = line.indexOf(' ');
    const qsizetype second = first < 0 ? -1 : line.indexOf(' ', first + 1);
    if (second < 0 || line.indexOf(' ', second + 1) >= 0)
        return Verdict::BadRequest;
    const QByteArrayView method = QByteArrayView(line).first(first);
    const QByteArrayView target = QByteArrayView(line).sliced(first + 1, second - first - 1);
    const QByteArrayView version = QByteArrayView(line).sliced(second + 1);
    if (!isToken(method) || !isPlainTarget(target))
        return Verdict::BadRequest;
    if (version == "HTTP/1.0")
        m_head.http10 = true;
    else if (version != "HTTP/1.1")
        return Verdict::BadRequest;
    m_head.method = method.toByteArray();
    m_head.target = target.toByteArray();
    // The function limit follows the route the request will be served on, not the bytes it was written with
    // ("/%66unctions/v1/…" is served as a function call and once passed with 60 MB).
    m_head.route = HttpRequest::routePath(target.toByteArray());
    m_state = State::HeaderLine;
    return Verdict::Continue;
}

HttpRequestGuard::Verdict HttpRequestGuard::headerLine(const QByteArray &line) {
    // A line folded onto the one before (obs-fold): the server joins it to that field's value.
    if (line.front() == ' ' || line.front() == '\t')
        return Verdict::BadRequest;
    const qsizetype colon = line.indexOf(':');
    // Nothing between the name and its colon either: the server drops every header of the request then.
    if (colon <= 0 || !isToken(QByteArrayView(line).first(colon)))
        return Verdict::BadRequest;
    const QByteArrayView raw = QByteArrayView(line).sliced(colon + 1);
    if (!isFieldText(raw))
        return Verdict::BadRequest;
    if (++m_head.fields > m_limits.maxHeaderFields)
        return Verdict::HeadersTooLarge;
    const QByteArray name = line.first(colon).toLower();
    const QByteArray value = trimmedOws(raw);
    if (name == "content-length") {
        ++m_head.contentLengths;
        if (value.isEmpty())
            return Verdict::BadRequest;
        for (const char c : value) {
            if (c < '0' || c > '9')
                return Verdict::BadRequest; // a sign, spaces, a list: the server reads some of these otherwise
        }
        // More digits than a length of this machine holds: the server reads them as no length at all.
        qsizetype significant = value.size();
        for (qsizetype k = 0; k < value.size() - 1 && value[k] == '0'; ++k)
            --significant;
        if (significant > 15)
            m_head.contentLengthTooLarge = true;
        else
            m_head.contentLength = value.toLongLong();
    } else if (name == "transfer-encoding") {
        ++m_head.transferEncodings;
        m_head.chunked = value.compare("chunked", Qt::CaseInsensitive) == 0;
    } else if (name == "upgrade") {
        ++m_head.upgrades;
        if (value.toLower().contains("websocket"))
            m_head.websocket = true;
    } else if (name == "connection") {
        if (value.toLower().contains("upgrade"))
            m_head.connectionUpgrade = true;
    } else if (name == "apikey" || name == "authorization" || name == "x-api-key") {
        // Repeated, the server reads the values joined into one list, which is no key.
        QByteArray &kept = m_head.keys[name];
        kept = kept.isEmpty() ? value : kept + ", " + value;
    }
    return Verdict::Continue;
}

HttpRequestGuard::Verdict HttpRequestGuard::headComplete() {
    const Head &h = m_head;
    m_bodyLimit = h.route.startsWith(QLatin1String("/functions/v1/"))
                      ? qMin(m_limits.maxBodyBytes, m_limits.maxFunctionBodyBytes)
                      : m_limits.maxBodyBytes;
    // The server joins repeated fields into one list, reads the first length of a list and takes a body in chunks
    // whenever "chunked" appears anywhere in the encodings (before a length).
    if (h.contentLengths > 1 || h.transferEncodings > 1)
        return Verdict::BadRequest;
    if (h.transferEncodings == 1 && (!h.chunked || h.contentLengths > 0 || h.http10))
        return Verdict::BadRequest;
    m_bodyArrived = 0;
    // The gateway's own reading of the head, as it will read the request.
    Admission admission;
    if (m_limits.admit) {
        HttpRequest head;
        head.method = h.method.toUpper();
        head.path = h.route;
        const qsizetype query = h.target.indexOf('?');
        if (query >= 0) {
            const qsizetype fragment = h.target.indexOf('#', query);
            head.query = HttpRequest::parseQuery(h.target.mid(query + 1, fragment < 0 ? -1 : fragment - query - 1));
        }
        head.headers = h.keys;
        admission = m_limits.admit(head);
    }
    m_caller = admission.caller;
    if (h.websocket) {
        // The server reads a body before it switches protocols, and switches on any route: only the realtime
        // upgrade goes on.
        if (h.method != "GET" || h.http10 || !HttpRequest::isRealtimeRoute(h.route) || h.upgrades != 1 ||
            !h.connectionUpgrade || h.contentLengths > 0 || h.transferEncodings > 0)
            return Verdict::BadRequest;
        m_state = State::Upgrade;
        m_remaining = 0;
        return watched(true, 0);
    }
    if (m_limits.admit) {
        // A caller without a key the gateway knows is answered before his body is read, and a route that asks for
        // no key takes no body of size. (One without a body is left to the server, which answers it in its turn
        // among pipelined requests.)
        const bool body = h.transferEncodings > 0 || h.contentLength > 0 || h.contentLengthTooLarge;
        if (admission.refusal && body) {
            m_refusal = std::move(*admission.refusal);
            return Verdict::Refused;
        }
        // A write the caller may not make is refused once a body is known to come and to be within the limits.
        m_bodyRefusal = std::move(admission.bodyRefusal);
        if (admission.keyless)
            m_bodyLimit = qMin(m_bodyLimit, m_limits.maxKeylessBodyBytes);
        m_bodyCost = admission.bodyCost;
    } else {
        m_bodyCost = Admission().bodyCost;
        m_bodyRefusal.reset();
    }
    if (h.contentLengthTooLarge || h.contentLength > m_bodyLimit)
        return Verdict::PayloadTooLarge;
    m_bodyBytes = 0;
    if (m_bodyRefusal && h.transferEncodings == 0 && h.contentLength > 0) {
        m_refusal = std::move(*m_bodyRefusal);
        return Verdict::Refused;
    }
    if (h.transferEncodings == 1) {
        m_state = State::ChunkSize;
    } else if (h.contentLength > 0) {
        m_state = State::Body;
        m_remaining = h.contentLength;
    } else {
        m_state = State::RequestLine;
    }
    // A length given is held for at once, before any of the body is read.
    return watched(true, h.transferEncodings == 1 ? 0 : h.contentLength);
}

HttpRequestGuard::Verdict HttpRequestGuard::watched(bool head, qint64 bodyBytes) {
    if (!m_watch)
        return Verdict::Continue;
    std::optional<HttpReply> refusal = m_watch(head, bodyBytes, m_bodyCost);
    if (!refusal)
        return Verdict::Continue;
    m_refusal = std::move(*refusal);
    return Verdict::Refused;
}

HttpRequestGuard::Verdict HttpRequestGuard::chunkSizeLine(const QByteArray &line) {
    qsizetype digits = 0;
    while (digits < line.size() && isHexDigit(line[digits]))
        ++digits;
    if (digits == 0)
        return Verdict::BadRequest;
    // Only an extension may follow, straight after the size ("0x10" and " 10 " are sizes to the server).
    if (digits < line.size() && (line[digits] != ';' || !isFieldText(QByteArrayView(line).sliced(digits + 1))))
        return Verdict::BadRequest;
    qsizetype significant = digits;
    for (qsizetype k = 0; k < digits - 1 && line[k] == '0'; ++k)
        --significant;
    if (significant > 15)
        return Verdict::PayloadTooLarge;
    const qint64 size = line.first(digits).toLongLong(nullptr, 16);
    m_bodyBytes += size;
    if (m_bodyBytes > m_bodyLimit)
        return Verdict::PayloadTooLarge;
    if (m_bodyRefusal && size > 0) {
        m_refusal = std::move(*m_bodyRefusal);
        return Verdict::Refused;
    }
    m_remaining = size == 0 ? 2 : size;
    m_state = size == 0 ? State::LastChunkEnd : State::ChunkData;
    return size == 0 ? Verdict::Continue : watched(false, m_bodyBytes);
}

GuardedSocket::GuardedSocket(const RequestLimits &limits, QObject *parent)
    : QTcpSocket(parent)
    , m_guard(limits)
    , m_maxUnreadBytes(limits.maxUnreadBytes)
    , m_ledger(limits.held) {
    // Connected first, so it sees each arrival before the HTTP server reads it (the server then reads all of it).
    // (A bounded read buffer would hold a fast sender back, but the server stalls with one.)
    m_connecting = true;
    connect(this, &QIODevice::readyRead, this, &GuardedSocket::inspect);
    m_connecting = false;
    if (limits.idleMs > 0) {
        m_idle = new QTimer(this);
        m_idle->setSingleShot(true);
        m_idle->setInterval(limits.idleMs);
        connect(m_idle, &QTimer::timeout, this, &GuardedSocket::idleElapsed);
        m_idle->start();
    }
    if (limits.held) {
        m_account = limits.held->open([self = QPointer<GuardedSocket>(this)] {
            if (self)
                self->cutOff();
        });
        m_guard.watchBodies([this](bool head, qint64 bodyBytes, int cost) { return holdBody(head, bodyBytes, cost); });
    }
    keepCounting();
}

GuardedSocket::~GuardedSocket() {
    // The socket's own destructor still closes it, which must not call back into what is gone by then. Only the
    // guard's own connections go: the server's clean-up of its request hangs on this socket's destruction too (it
    // kept every connection's last request, its body included, when all of them went).
    disconnect(this, &QIODevice::readyRead, this, &GuardedSocket::inspect);
    disconnect(this, &QIODevice::readyRead, this, &GuardedSocket::afterServer);
    disconnect(this, &QIODevice::bytesWritten, this, &GuardedSocket::outputTaken);
    disconnect(this, &QAbstractSocket::disconnected, this, &GuardedSocket::release);
    if (m_account) {
        m_account->detach();
        release();
    }
}

void GuardedSocket::release() {
    if (m_idle)
        m_idle->stop();
    if (!m_account)
        return;
    // Its buffers are emptied. The bodies the server holds go with the socket (deleted a turn later), and what a
    // request still being served holds with that request's answer.
    m_account->set(HeldBytes::Holder::Input, 0);
    m_account->set(HeldBytes::Holder::Output, 0);
    m_account->set(HeldBytes::Holder::Socket, 0);
    m_account->set(HeldBytes::Holder::Head, 0);
}

std::shared_ptr<HeldBytes::Hold> GuardedSocket::takeRequestHold() {
    if (m_requests.empty())
        return nullptr;
    // The server clears the body it kept of the request before.
    m_served = std::move(m_requests.front());
    m_requests.pop_front();
    return m_served;
}

std::optional<HttpReply> GuardedSocket::holdBody(bool head, qint64 bodyBytes, int cost) {
    if (head) {
        // From this head on the connection counts against the share of whom it names.
        m_ledger->name(*m_account, m_guard.caller());
        m_requests.push_back(std::make_shared<HeldBytes::Hold>(m_account, HeldBytes::Holder::Body));
    }
    // While a body arrives the server holds it twice (what it received and the body it makes of it); once whole,
    // the service's parsing takes the place of the first.
    switch (m_requests.back()->resize(qMax(2, cost) * bodyBytes)) {
    case HeldBytes::Verdict::Held:
        return std::nullopt;
    case HeldBytes::Verdict::RefusedConnection:
        return HttpReply::json(413, QByteArray(R"({"message":"Request Entity Too Large"})"));
    case HeldBytes::Verdict::RefusedCaller:
    case HeldBytes::Verdict::RefusedTotal:
    case HeldBytes::Verdict::Cut:
        break;
    }
    return HttpReply::json(503, QByteArray(R"({"message":"The gateway holds too much for its connections"})"));
}

void GuardedSocket::keepCounting() {
    connect(this, &QIODevice::bytesWritten, this, &GuardedSocket::outputTaken, Qt::UniqueConnection);
    connect(this, &QAbstractSocket::disconnected, this, &GuardedSocket::release, Qt::UniqueConnection);
}

void GuardedSocket::switched() {
    m_switched = true;
    if (m_idle)
        m_idle->stop();
    keepCounting();
}

void GuardedSocket::setAnswersOwed(quint64 owed) {
    m_owed = owed;
    if (m_idle && !m_switched && !m_lingering)
        m_idle->start();
}

void GuardedSocket::countOutput() {
    if (m_account)
        m_account->set(HeldBytes::Holder::Output, bytesToWrite());
}

void GuardedSocket::outputTaken() {
    if (m_lingering && !m_halfClosed && bytesToWrite() == 0)
        endWriting();
    // What the client reads is no idleness of its own.
    if (m_idle && !m_switched && !m_lingering)
        m_idle->start();
    countOutput();
}

qint64 GuardedSocket::writeData(const char *data, qint64 size) {
    // Cut off, the connection closes as soon as the writer returns: nothing more goes into its buffer; nor once the
    // gateway ended its side.
    if (m_cut || m_halfClosed)
        return size;
    m_writing = true;
    const qint64 written = QTcpSocket::writeData(data, size);
    countOutput();
    m_writing = false;
    return written;
}

void GuardedSocket::cutOff() {
    if (m_cut)
        return;
    m_cut = true;
    m_refused = true;
    // Bodies the server never read to the end hold no more than what came of them: the server's copy of the last
    // one it was reading goes with its request, a turn later; what it had not read goes with the socket's buffer.
    for (std::size_t i = 0; i < m_requests.size(); ++i)
        m_requests[i]->resize(m_requests.size() == 1 ? qMin(m_requests[i]->bytes(), m_guard.bodyArrived()) : 0);
    // At once, which frees what it held before more arrives for the others; but not under a write to it, whose
    // writer goes on writing (the hub writes a frame in three pieces).
    if (m_writing)
        QMetaObject::invokeMethod(this, &QAbstractSocket::abort, Qt::QueuedConnection);
    else
        abort();
}

void GuardedSocket::idleElapsed() {
    if (m_switched || state() != QAbstractSocket::ConnectedState)
        return;
    if (m_lingering) {
        abort(); // it never stopped sending, or never closed
        return;
    }
    // Waiting on the gateway's own work (a request served, an answer made) is no idleness of the client's.
    if (m_owed > 0 && bytesToWrite() == 0) {
        m_idle->start();
        return;
    }
    if (bytesToWrite() > 0) {
        abort(); // it reads nothing of what waits for it
    } else if (m_guard.midRequest()) {
        refuse(HttpReply::json(408, QByteArray(R"({"message":"Request Timeout"})")));
    } else {
        m_refused = true;
        disconnectFromHost();
    }
}

void GuardedSocket::closeAfterAnswer() {
    if (m_lingering || state() != QAbstractSocket::ConnectedState)
        return;
    m_lingering = true;
    m_refused = true; // nothing more reaches the server
    dropInput();
    if (m_idle)
        m_idle->start();
    if (bytesToWrite() == 0)
        endWriting();
}

void GuardedSocket::dropInput() {
    // The server may have begun reading a request: what is read within its transaction stays in the buffer until the
    // transaction ends (every byte a refused client went on sending stayed, uncounted).
    if (isTransactionStarted())
        commitTransaction();
    skip(bytesAvailable());
    if (m_account)
        m_account->set(HeldBytes::Holder::Input, bytesAvailable());
}

void GuardedSocket::endWriting() {
    m_halfClosed = true;
    if (socketDescriptor() < 0)
        return;
    // The client reads the answer and then the end; what it still sends is read and dropped (inspect) until it
    // closes. Closed with its bytes unread, the system would answer them with a reset, which takes the answer with it
    // before the client reads it.
    ::shutdown(int(socketDescriptor()), SHUT_WR);
}

void GuardedSocket::connectNotify(const QMetaMethod &signal) {
    // Whoever reads the socket next (the HTTP server) is followed by afterServer, which notes what it left.
    if (m_connecting || m_guard.upgrading() || signal != QMetaMethod::fromSignal(&QIODevice::readyRead))
        return;
    m_connecting = true;
    disconnect(this, &QIODevice::readyRead, this, &GuardedSocket::afterServer);
    connect(this, &QIODevice::readyRead, this, &GuardedSocket::afterServer);
    m_connecting = false;
}

void GuardedSocket::inspect() {
    if (m_refused) {
        dropInput();
        return;
    }
    if (m_idle)
        m_idle->start();
    if (m_account && !m_account->set(HeldBytes::Holder::Input, bytesAvailable()))
        return; // cut off for it: closed in a moment
    // The server signals again, from within its own handling, for a pipelined request it left unread.
    const qint64 available = bytesAvailable();
    if (available <= m_seenUnread) {
        m_seenUnread = available;
        return;
    }
    // A body's bytes are counted, not looked at: an upload is never copied here.
    const qint64 blind = qMin(available - m_seenUnread, m_guard.blindBytes());
    if (blind > 0) {
        m_guard.skip(blind);
        m_seenUnread += blind;
        if (m_seenUnread == available)
            return;
    }
    // What follows it is read from the start of what the server left (at most maxUnreadBytes behind).
    const QByteArray unread = peek(available);
    m_peeked += unread.size();
    const qsizetype from = qMin<qsizetype>(m_seenUnread, unread.size());
    m_seenUnread = available;
    const auto plain = [](int status, const QByteArray &message) {
        return HttpReply::json(status, "{\"message\":\"" + message + "\"}");
    };
    const HttpRequestGuard::Verdict verdict = m_guard.feed(QByteArrayView(unread).sliced(from));
    // A head the server reads holds it a few times over (its own copy, the socket's, the line being looked at), and
    // the last one stays with the server's request.
    if (m_account && verdict == HttpRequestGuard::Verdict::Continue &&
        !m_account->set(HeldBytes::Holder::Head, kHeadCost * m_guard.headBytes()))
        return;
    if (m_guard.upgrading() && m_idle)
        m_idle->stop(); // the server switches or closes it at once
    switch (verdict) {
    case HttpRequestGuard::Verdict::Continue:
        break;
    case HttpRequestGuard::Verdict::BadRequest:
        refuse(plain(400, "Bad Request"));
        break;
    case HttpRequestGuard::Verdict::UriTooLong:
        refuse(plain(414, "Request-URI Too Large"));
        break;
    case HttpRequestGuard::Verdict::HeadersTooLarge:
        refuse(plain(431, "Request Header Fields Too Large"));
        break;
    case HttpRequestGuard::Verdict::PayloadTooLarge:
        refuse(plain(413, "Request Entity Too Large"));
        break;
    case HttpRequestGuard::Verdict::Refused:
        refuse(m_guard.refusal());
        break;
    }
}

void GuardedSocket::afterServer() {
    if (m_refused)
        return;
    m_seenUnread = bytesAvailable();
    if (m_account && !m_account->set(HeldBytes::Holder::Input, m_seenUnread))
        return;
    // What is left are requests the server comes to one at a time: a client that sends them this far ahead of it
    // would have the gateway hold them all (and their answers, which it does not read either).
    if (m_seenUnread > m_maxUnreadBytes) {
        m_refused = true;
        abort();
    }
}

void GuardedSocket::refuse(const HttpReply &reply) {
    m_refused = true;
    dropInput(); // the server never sees this request
    write(reply.closingAnswer());
    closeAfterAnswer();
}

void GuardedTcpServer::incomingConnection(qintptr descriptor) {
    auto *socket = new GuardedSocket(m_limits, this);
    if (!socket->setSocketDescriptor(descriptor)) {
        delete socket;
        return;
    }
    // A connection the accounts cannot hold is closed at once (it is cut off when the gateway holds all it may and
    // the connections that named nobody yet hold no less than any other caller, it being the newest of them).
    if (const auto &account = socket->account(); account && !account->set(HeldBytes::Holder::Socket, kSocketBytes)) {
        delete socket;
        return;
    }
    addPendingConnection(socket);
}
