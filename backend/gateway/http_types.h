#pragma once

#include "held_bytes.h"

#include <QByteArray>
#include <QHash>
#include <QJsonDocument>
#include <QList>
#include <QPair>
#include <QString>

#include <functional>
#include <memory>
#include <optional>

class QIODevice;

// Room for an answer kept in a temporary file, of its connection's account (HeldBytes::File): grown as the file grows
// and given back when the file goes. Empty: the file is not counted.
using SpoolRoom = std::function<std::shared_ptr<HeldBytes::File>()>;

// A request as the services see it: copied out of the server's request object, so it outlives it.
struct HttpRequest {
    QByteArray method;                     // upper case: GET, POST, …
    QString path;                          // the route: percent-encoded, as `routePath` reads it
    QList<QPair<QString, QString>> query;  // decoded ("+" is a space), in order, duplicates kept
    QHash<QByteArray, QByteArray> headers; // lower-case names
    QByteArray body;

    QByteArray header(const QByteArray &lowerName) const { return headers.value(lowerName); }
    QString queryValue(const QString &key) const;
    bool hasQuery(const QString &key) const;

    // Splits a raw query string the way the hosted services do ("+" and %20 are spaces).
    static QList<QPair<QString, QString>> parseQuery(const QByteArray &raw);
    // The path a request target is routed by, as the HTTP server reads it: the target's path (of an absolute
    // address, the part after its host), without query or fragment, with escapes of letters, digits and "-._~"
    // decoded ("/%66unctions/v1/x" is "/functions/v1/x"); other escapes stay. Every limit keyed by a path is
    // judged on this.
    static QString routePath(const QByteArray &target);
    // The route of the realtime WebSocket, the one upgrade the gateway takes.
    static bool isRealtimeRoute(const QString &route);
};

struct HttpReply {
    int status = 200;
    QList<QPair<QByteArray, QByteArray>> headers;
    QByteArray body;
    int delayMs = 0; // sent only after this long (a test's slow service)
    // A body of `streamBytes` read from this open file as the connection takes it, sent instead of `body` (an
    // object's bytes): a client that does not read holds the gateway to a piece of it, not the whole. Opened by
    // the worker that made the answer and handed to the server's thread with it.
    std::shared_ptr<QIODevice> stream;
    qint64 streamBytes = 0;

    HttpReply &header(const QByteArray &name, const QByteArray &value) {
        headers.append(qMakePair(name, value));
        return *this;
    }
    static HttpReply json(int status, const QByteArray &body);
    static HttpReply json(int status, const QJsonDocument &doc);
    static HttpReply empty(int status);
    // The whole answer as written on a connection that closes after it (an answer given before the HTTP server
    // reads the request, which it never sees).
    QByteArray closingAnswer() const;
    // A body larger than BodySpool keeps in memory goes to a temporary file and is streamed from there; false when
    // the file could not be written or `room` had none for it (the body stays).
    bool spill(const SpoolRoom &room = {});
};

// The body of an answer as it is made: in memory while small, then in a temporary file the answer is sent from as
// the client reads it, so that an answer a client does not read holds the gateway to a few pieces of it, not to
// its size (as stored objects are sent).
class BodySpool {
public:
    static constexpr qint64 kInMemory = 1024 * 1024;
    explicit BodySpool(SpoolRoom room = {})
        : m_room(std::move(room)) {}
    // False when the file could not be written, or its connection's account has no room for it (`refused`).
    bool append(const char *data, qsizetype size);
    // The body is whole: its file keeps its room until it goes. False when the room was taken back first (`refused`).
    bool finish();
    bool refused() const { return m_refused; }
    qint64 size() const { return m_size; }
    // The body as `reply`'s body or stream, without its first `front` and last `back` bytes (a singular answer's
    // brackets).
    bool fill(HttpReply &reply, qint64 front = 0, qint64 back = 0);

private:
    void refuse();

    SpoolRoom m_room;
    std::shared_ptr<HeldBytes::File> m_hold; // kept by the file as well, until it goes
    bool m_refused = false;
    QByteArray m_memory;
    std::shared_ptr<QIODevice> m_file;
    qint64 m_size = 0;
};

// What the gateway makes of a request from its head alone, before any of its body is read.
struct Admission {
    std::optional<HttpReply> refusal; // answered at the head: a key missing or unknown
    // Answered at the head when a body comes: a write the caller may not make whatever the body holds.
    std::optional<HttpReply> bodyRefusal;
    bool keyless = false; // a route served without a key, which takes no body of size
    // How many times its size a body costs the gateway while it is served, the server's own copy included (parsed
    // JSON is held several times over on its way to the database; an object is written out as it came).
    int bodyCost = 2;
    // Whom the request comes from, for the shares of what the gateway holds and of its database workers: the member
    // of a valid token, else the role of a valid key ("" when it names neither).
    QString caller;
};
