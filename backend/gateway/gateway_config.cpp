/*
 * Builds one GatewayConfig from the command line and the environment, an option given on the
 * command line winning over its variable. Sizes, counts and durations that are missing or unusable
 * leave the defaults of the struct in place. Values gather in a local copy, the required ones are
 * checked at the end, and only then is the result handed out, so a false return leaves the
 * caller's config untouched and explains itself in the error text.
 */
#include "gateway_config.h"

#include <QCommandLineParser>
#include <QRandomGenerator>
#include <QUrl>

// The first entry of args is taken as the program name and not read as an option. Both pointers
// must be valid, as they are written without a test.
bool GatewayConfig::parse(const QStringList &args, GatewayConfig *out, QString *error) {
    QCommandLineParser p;
    p.setApplicationDescription(QStringLiteral("Local backend: auth, REST, realtime, storage and functions."));
    p.addHelpOption();
    // The last text of each entry makes the option take a value. The names are repeated as plain
    // strings in the lookups below, so a rename has to be made in both places. Defaults quoted
    // here are help text only and set nothing.
    const QList<QCommandLineOption> options{
        {"port", "Loopback port (0 = any).", "port"},
        {"public-url", "Address clients use.", "url"},
        {"db-host", "PostgreSQL host.", "host"},
        {"db-port", "PostgreSQL port.", "port"},
        {"db-name", "Database name.", "name"},
        {"db-user", "Database user.", "user"},
        {"jwt-secret", "Secret that signs tokens.", "secret"},
        {"anon-key", "Public client key.", "key"},
        {"service-key", "Privileged key.", "key"},
        {"data-dir", "Folder of stored files.", "dir"},
        {"outside-key", "Key of the mail and WhatsApp stand-ins (default: made at start).", "key"},
        {"autoconfirm", "Sign-up confirms e-mail at once: on|off.", "on|off"},
        {"site-url", "Where auth links send the browser by default (default: the public address).", "url"},
        {"redirect-allow-list", "Comma-separated patterns of further addresses auth links may send the browser to.",
         "patterns"},
        {"access-token-seconds", "Lifetime of access tokens.", "seconds"},
        {"db-connections", "Database connections for requests.", "count"},
        {"realtime-backlog-bytes", "Unsent realtime bytes per socket before its channels fail.", "bytes"},
        {"realtime-total-backlog-bytes", "Unsent realtime bytes of all sockets before the fullest is cut off.",
         "bytes"},
        {"channel-text-bytes",
         "Bytes (as UTF-16) of the topics, join references and filters of one realtime socket's channels at most "
         "(default 256 KiB).",
         "bytes"},
        {"connection-bytes", "Bytes the gateway holds for one connection at most (default 128 MiB).", "bytes"},
        {"held-bytes", "Bytes the gateway holds for all connections together at most (default 256 MiB).", "bytes"},
        {"caller-bytes", "Bytes the gateway holds for the connections of one caller at most (default half of all).",
         "bytes"},
        {"idle-ms",
         "Milliseconds a connection may stay idle, leave a request unfinished or an answer unread "
         "(default 60000).",
         "ms"},
        {"max-rows", "Rows of one REST read at most (0 = no limit; default 1000).", "rows"},
        {"max-url-bytes", "Longest request line (default 8192).", "bytes"},
        {"max-function-body-bytes", "Largest body of a server-function call (default 2 MiB).", "bytes"},
    };
    p.addOptions(options);
    // Unlike process(), parse() does not end the program on a bad option, so the caller decides
    // what to do with the message.
    if (!p.parse(args)) {
        *error = p.errorText();
        return false;
    }
    // Asking whether the option is set, not whether it is empty, lets "--site-url=" blank out a
    // value from the environment. An unset variable gives an empty string, which the number
    // conversions below turn into 0.
    const auto value = [&](const char *option, const char *env) {
        const QString name = QLatin1String(option);
        if (p.isSet(name))
            return p.value(name);
        return qEnvironmentVariable(env);
    };
    GatewayConfig c;
    c.port = static_cast<quint16>(value("port", "QUENZAR_GATEWAY_PORT").toUInt());
    c.db.host = value("db-host", "QUENZAR_GATEWAY_DB_HOST");
    c.db.port = value("db-port", "QUENZAR_GATEWAY_DB_PORT").toInt();
    c.db.name = value("db-name", "QUENZAR_GATEWAY_DB_NAME");
    c.db.user = value("db-user", "QUENZAR_GATEWAY_DB_USER");
    // Taken from the environment alone, since command-line arguments commonly show up in process
    // listings.
    c.db.password = qEnvironmentVariable("QUENZAR_GATEWAY_DB_PASSWORD");
    c.jwtSecret = value("jwt-secret", "QUENZAR_GATEWAY_JWT_SECRET").toUtf8();
    c.anonKey = value("anon-key", "QUENZAR_GATEWAY_ANON_KEY").toUtf8();
    c.serviceKey = value("service-key", "QUENZAR_GATEWAY_SERVICE_KEY").toUtf8();
    c.dataDir = value("data-dir", "QUENZAR_GATEWAY_DATA_DIR");
    c.publicUrl = value("public-url", "QUENZAR_GATEWAY_PUBLIC_URL");
    c.outsideKey = value("outside-key", "QUENZAR_GATEWAY_OUTSIDE_KEY").toUtf8();
    if (c.outsideKey.isEmpty()) {
        // The buffer starts uninitialized and is filled as 6 words of 4 bytes, so its length must
        // stay a multiple of 4. The key is 48 hex characters and differs at each start, so whoever
        // needs it has to take it from this config.
        QByteArray random(24, Qt::Uninitialized);
        QRandomGenerator::system()->fillRange(reinterpret_cast<quint32 *>(random.data()), random.size() / 4);
        c.outsideKey = random.toHex();
    }
    const QString autoconfirm = value("autoconfirm", "QUENZAR_GATEWAY_AUTOCONFIRM");
    // Only the exact texts "off" and "false" turn this off; other non-empty text turns it on, and
    // empty text keeps the default.
    if (!autoconfirm.isEmpty())
        c.autoconfirm = autoconfirm != QLatin1String("off") && autoconfirm != QLatin1String("false");
    c.siteUrl = value("site-url", "QUENZAR_GATEWAY_SITE_URL").trimmed();
    for (const QString &pattern : value("redirect-allow-list", "QUENZAR_GATEWAY_REDIRECT_ALLOW_LIST")
                                      .split(QLatin1Char(','), Qt::SkipEmptyParts)) {
        // The split drops empty parts but not blank ones, hence the second test: "a, ,b" gives the
        // two patterns "a" and "b".
        if (!pattern.trimmed().isEmpty())
            c.redirectAllowList << pattern.trimmed();
    }
    const int lifetime = value("access-token-seconds", "QUENZAR_GATEWAY_ACCESS_TOKEN_SECONDS").toInt();
    // Text that is missing, malformed or too large for an int converts to 0, so this one test
    // covers those cases along with zero and negative numbers.
    if (lifetime > 0)
        c.accessTokenSeconds = lifetime;
    const int connections = value("db-connections", "QUENZAR_GATEWAY_DB_CONNECTIONS").toInt();
    if (connections > 0)
        c.dbConnections = connections;
    // A size given replaces the built-in one.
    const auto bytes = [&](const char *option, const char *env, qint64 *into) {
        // A plain number of bytes is expected: "2MB" converts to 0 and keeps the default. Zero
        // does the same, so it cannot be used to lift a limit.
        const qint64 given = value(option, env).toLongLong();
        if (given > 0)
            *into = given;
    };
    bytes("realtime-backlog-bytes", "QUENZAR_GATEWAY_REALTIME_BACKLOG_BYTES", &c.realtimeBacklogBytes);
    bytes("realtime-total-backlog-bytes", "QUENZAR_GATEWAY_REALTIME_TOTAL_BACKLOG_BYTES", &c.realtimeTotalBacklogBytes);
    bytes("channel-text-bytes", "QUENZAR_GATEWAY_CHANNEL_TEXT_BYTES", &c.channelTextBytes);
    bytes("connection-bytes", "QUENZAR_GATEWAY_CONNECTION_BYTES", &c.connectionBytes);
    bytes("held-bytes", "QUENZAR_GATEWAY_HELD_BYTES", &c.heldBytes);
    bytes("caller-bytes", "QUENZAR_GATEWAY_CALLER_BYTES", &c.callerBytes);
    const int idleMs = value("idle-ms", "QUENZAR_GATEWAY_IDLE_MS").toInt();
    if (idleMs > 0)
        c.idleMs = idleMs;
    // Also covers a port that is missing or not a number, as both arrive here as 0.
    if (c.db.port <= 0)
        c.db.port = 5432;
    bool rowsGiven = false;
    const qint64 rows = value("max-rows", "QUENZAR_GATEWAY_MAX_ROWS").toLongLong(&rowsGiven);
    // Zero is a real choice here, so the conversion flag is needed to tell it from no value: "0"
    // removes the limit, while empty text or "-5" keeps the default.
    if (rowsGiven && rows >= 0)
        c.maxRows = rows;
    const int urlBytes = value("max-url-bytes", "QUENZAR_GATEWAY_MAX_URL_BYTES").toInt();
    if (urlBytes > 0)
        c.maxUrlBytes = urlBytes;
    bytes("max-function-body-bytes", "QUENZAR_GATEWAY_MAX_FUNCTION_BODY_BYTES", &c.maxFunctionBodyBytes);

    // Names are collected rather than reported one at a time, so a single run shows everything
    // that is lacking.
    QStringList missing;
    if (c.db.host.isEmpty())
        missing << QStringLiteral("--db-host");
    if (c.db.name.isEmpty())
        missing << QStringLiteral("--db-name");
    if (c.db.user.isEmpty())
        missing << QStringLiteral("--db-user");
    // The size is that of the UTF-8 bytes, so a letter outside ASCII counts as two or more.
    if (c.jwtSecret.size() < 32)
        missing << QStringLiteral("--jwt-secret (32 characters or more)");
    if (c.anonKey.isEmpty())
        missing << QStringLiteral("--anon-key");
    if (c.serviceKey.isEmpty())
        missing << QStringLiteral("--service-key");
    if (c.dataDir.isEmpty())
        missing << QStringLiteral("--data-dir");
    if (!c.siteUrl.isEmpty()) {
        const QUrl site(c.siteUrl, QUrl::StrictMode);
        if (!site.isValid() || (site.scheme() != QLatin1String("http") && site.scheme() != QLatin1String("https")) ||
            site.host().isEmpty()) {
            *error = QStringLiteral("--site-url is not an http(s) address: ") + c.siteUrl;
            return false;
        }
    }
    // The list becomes one line, such as "missing: --db-host, --db-user".
    if (!missing.isEmpty()) {
        *error = QStringLiteral("missing: ") + missing.join(QLatin1String(", "));
        return false;
    }
    *out = c;
    return true;
}
