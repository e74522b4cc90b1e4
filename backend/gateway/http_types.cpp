/*
 * Parses request queries and targets, builds replies, and moves large reply bodies from memory to
 * temporary files. A body goes through a spool in a fixed order: append its chunks, finish once
 * they are all in, then fill the reply, which gets either bytes in memory or a shared file to
 * stream. Room for the file is asked for as it grows, and one refusal ends the spool for good.
 */
#include "http_types.h"

#include <QDir>
#include <QTemporaryFile>
#include <QUrl>

// The first match wins when a key is repeated. A missing key and a key without a value both come
// back empty; hasQuery tells them apart.
QString HttpRequest::queryValue(const QString &key) const {
    for (const auto &[k, v] : query) {
        if (k == key)
            return v;
    }
    return {};
}

bool HttpRequest::hasQuery(const QString &key) const {
    for (const auto &item : query) {
        if (item.first == key)
            return true;
    }
    return false;
}

// Keeps the order and the repeats of the pairs. "a=1&&b&c=x=y" gives (a, 1), (b, empty) and (c,
// "x=y"): empty parts are skipped and only the first '=' separates.
QList<QPair<QString, QString>> HttpRequest::parseQuery(const QByteArray &raw) {
    QList<QPair<QString, QString>> out;
    for (const QByteArray &part : raw.split('&')) {
        if (part.isEmpty())
            continue;
        const qsizetype eq = part.indexOf('=');
        QByteArray key = eq < 0 ? part : part.left(eq);
        QByteArray value = eq < 0 ? QByteArray() : part.mid(eq + 1);
        // Must come before percent-decoding: a '+' means a space, while "%2B" has to survive as a
        // literal plus.
        key.replace('+', ' ');
        value.replace('+', ' ');
        out.append(qMakePair(QString::fromUtf8(QByteArray::fromPercentEncoding(key)),
                             QString::fromUtf8(QByteArray::fromPercentEncoding(value))));
    }
    return out;
}

QString HttpRequest::routePath(const QByteArray &target) {
    QByteArray path = target;
    if (!path.startsWith('/')) {
        const qsizetype scheme = path.indexOf("://");
        if (scheme <= 0)
            return {};
        qsizetype end = scheme + 3;
        while (end < path.size() && path[end] != '/' && path[end] != '?' && path[end] != '#')
            ++end;
        path = path.mid(end);
    }
    for (qsizetype i = 0; i < path.size(); ++i) {
        if (path[i] == '?' || path[i] == '#') {
            path.truncate(i);
            break;
        }
    }
    // The HTTP server sets its request's path this way; routing reads it back fully encoded.
    QUrl url;
    url.setPath(QString::fromUtf8(path), QUrl::TolerantMode);
    return url.path(QUrl::FullyEncoded);
}

bool HttpRequest::isRealtimeRoute(const QString &route) {
    return route == QLatin1String("/realtime/v1/websocket") || route == QLatin1String("/realtime/v1/websocket/");
}

HttpReply HttpReply::json(int status, const QByteArray &body) {
    HttpReply r;
    r.status = status;
    r.body = body;
    r.headers.append(qMakePair(QByteArray("Content-Type"), QByteArray("application/json; charset=utf-8")));
    return r;
}

HttpReply HttpReply::json(int status, const QJsonDocument &doc) {
    return json(status, doc.toJson(QJsonDocument::Compact));
}

HttpReply HttpReply::empty(int status) {
    HttpReply r;
    r.status = status;
    return r;
}

QByteArray HttpReply::closingAnswer() const {
    QByteArray reason;
    switch (status) {
    case 400:
        reason = "Bad Request";
        break;
    case 401:
        reason = "Unauthorized";
        break;
    case 403:
        reason = "Forbidden";
        break;
    case 408:
        reason = "Request Timeout";
        break;
    case 413:
        reason = "Payload Too Large";
        break;
    case 414:
        reason = "URI Too Long";
        break;
    case 431:
        reason = "Request Header Fields Too Large";
        break;
    case 503:
        reason = "Service Unavailable";
        break;
    default:
        reason = "Error";
        break;
    }
    QByteArray answer = "HTTP/1.1 " + QByteArray::number(status) + ' ' + reason +
                        "\r\nConnection: close\r\nContent-Length: " + QByteArray::number(body.size()) + "\r\n";
    for (const auto &[name, value] : headers)
        answer += name + ": " + value + "\r\n";
    return answer + "\r\n" + body;
}

// True with the reply untouched when its body is already streamed or small enough. On false the
// body is still in place, since fill clears it only after its last step that can fail.
bool HttpReply::spill(const SpoolRoom &room) {
    if (stream || body.size() <= BodySpool::kInMemory)
        return true;
    BodySpool spool(room);
    if (!spool.append(body.constData(), body.size()) || !spool.finish())
        return false;
    return spool.fill(*this);
}

bool BodySpool::append(const char *data, qsizetype size) {
    if (m_refused)
        return false;
    // Counted before the write because grow takes the file's new total, not the size of the chunk.
    m_size += size;
    if (!m_file && m_memory.size() + size <= kInMemory) {
        m_memory.append(data, size);
        return true;
    }
    if (!m_file) {
        m_hold = m_room ? m_room() : nullptr;
        // The file's room is given back with the file, whoever lets it go last (the answer's writer, mostly).
        auto file = std::shared_ptr<QTemporaryFile>(
            new QTemporaryFile(QDir::tempPath() + QStringLiteral("/quenzar-answer-XXXXXX")),
            [hold = m_hold](QTemporaryFile *f) mutable {
                // The file is deleted before its room is given back, so the count never drops
                // while the file still exists.
                delete f;
                hold.reset();
            });
        if (!file->open() || file->write(m_memory) != m_memory.size())
            return false;
        m_memory = QByteArray();
        m_file = std::move(file);
    }
    if (m_hold && !m_hold->grow(m_size)) {
        refuse();
        return false;
    }
    return m_file->write(data, size) == size;
}

// Can fail even when every append succeeded: another file's growth may have refused this one since
// its last chunk.
bool BodySpool::finish() {
    if (!m_refused && m_hold && !m_hold->finish())
        refuse();
    return !m_refused;
}

void BodySpool::refuse() {
    m_refused = true;
    // Its room was given back: the file goes now, not once the statement that fills it was cancelled and drained.
    m_file.reset();
}

bool BodySpool::fill(HttpReply &reply, qint64 front, qint64 back) {
    // Leaves out `front` bytes at the start and `back` at the end: 10 bytes with 1 and 1 give 8.
    // Never below zero.
    const qint64 length = qMax<qint64>(0, m_size - front - back);
    if (!m_file) {
        reply.body = m_memory.mid(front, length);
        return true;
    }
    // Nothing of it stays in memory but what the file's own buffer holds until it is read back.
    if (!m_file->seek(front))
        return false;
    reply.body.clear();
    reply.stream = m_file;
    reply.streamBytes = length;
    return true;
}
