#pragma once

#include "db.h"

#include <QByteArray>
#include <QString>
#include <QStringList>

// Everything the gateway is told at start: from the command line, else from QUENZAR_GATEWAY_* variables.
// Nothing has a built-in value but the port and the limits.
struct GatewayConfig {
    quint16 port = 0;
    QString publicUrl; // the address clients use, for token issuers and public file addresses
    DbParams db;
    QByteArray jwtSecret;
    QByteArray anonKey;
    QByteArray serviceKey;
    QString dataDir; // storage files live under <dataDir>/storage/<bucket>/
    // The key of the mail and WhatsApp stand-ins (/outside/mail, /outside/whatsapp), which the function runtime
    // is given as the services' keys; made at start unless one is given.
    QByteArray outsideKey;
    bool autoconfirm = true; // sign-up answers a session (true) or waits for the e-mail confirmation (false)
    // Where auth links (sign-up confirmation, recovery, e-mail change) send the browser: the address a request
    // names in redirect_to when it is under the site address or matches the allow list, else the site address
    // (the hosted service's SITE_URL and URI allow list). The site address is the public one unless given.
    QString siteUrl;
    // Patterns of further addresses: "*" stands for any characters but "." and "/", "**" for any characters.
    QStringList redirectAllowList;
    int accessTokenSeconds = 3600;
    int dbConnections = 8;
    qint64 maxBodyBytes = 60LL * 1024 * 1024;
    qint64 maxObjectBytes = 50LL * 1024 * 1024;
    // Unsent realtime bytes one socket may hold before its change channels fail (a channel error, not a gap).
    qint64 realtimeBacklogBytes = 16LL * 1024 * 1024;
    // Unsent realtime bytes of all sockets together: beyond, the socket that holds the most is cut off.
    qint64 realtimeTotalBacklogBytes = 64LL * 1024 * 1024;
    // The texts one realtime socket's channels keep (topics, join references, filters), as UTF-16: a page's filters are
    // a few dozen characters (a list of a hundred ids some 4,000), its topics fewer, a socket's bindings at most a
    // thousand; each text is held by its channel (a topic also as it goes into every frame) and each filter is sent to
    // the database with every batch.
    qint64 channelTextBytes = 256 * 1024;
    // What the gateway may hold for one connection, for one caller's connections and for all of them together
    // (HeldBytes): a 50 MB upload passes (the server holds its bytes twice while they arrive), as do a 64 MB answer
    // and what a realtime socket may hold; and two callers' uploads at once (all 160 MiB refused one of two members'
    // 50 MB uploads sent together). A caller's share is half of all unless given.
    qint64 connectionBytes = 128LL * 1024 * 1024;
    qint64 heldBytes = 256LL * 1024 * 1024;
    qint64 callerBytes = 0;
    qint64 callerShare() const { return callerBytes > 0 ? callerBytes : heldBytes / 2; }
    // A connection that sends nothing for this long while nothing of it is served, that leaves a request unfinished
    // or an answer unread, is closed; a refused one drains what its client still sends at most this long.
    int idleMs = 60000;
    // Request line: longer ones get 414, as from the hosted service's proxy (its 8 KiB header buffers).
    int maxUrlBytes = 8 * 1024;
    qint64 maxFunctionBodyBytes = 2LL * 1024 * 1024; // of a server-function call
    int maxHeaderBytes = 32 * 1024;                  // request line and headers together: 431 beyond
    qint64 maxRows = 1000; // rows of a REST read (0: no limit), the hosted service's default max-rows
    qint64 maxResponseBytes = 64LL * 1024 * 1024; // JSON of one REST answer
    int maxTerms = 1000;                          // filters, select items and ordering terms of one REST request

    // Fills the config; false with `error` set when something required is missing.
    static bool parse(const QStringList &args, GatewayConfig *out, QString *error);
    // The site address auth links fall back to.
    QString siteAddress() const { return siteUrl.isEmpty() ? publicUrl : siteUrl; }
};
