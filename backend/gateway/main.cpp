/*
 * Starts the local backend, or prints a signed role key and exits when asked to mint one. Startup
 * runs in dependency order: configuration, database schema, change listener, guarded TCP socket,
 * the backend's own address, function runtime, and last the binding of the socket to the server. A
 * step that reports failure ends the process with a message on stderr: status 2 for bad arguments,
 * 1 for a step that could not start.
 */
#include "edge_functions.h"
#include "gateway_config.h"
#include "gateway_server.h"
#include "jwt.h"
#include "realtime_hub.h"
#include "request_guard.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QDir>
#include <QJsonObject>
#include <QLoggingCategory>
#include <QTcpServer>

#include <csignal>
#include <cstdio>

namespace {

// --mint-key ROLE --jwt-secret S: prints a key for that API role (the way the hosted service's keys are made).
int mintKey(const QStringList &args) {
    const qsizetype r = args.indexOf(QStringLiteral("--mint-key"));
    const qsizetype s = args.indexOf(QStringLiteral("--jwt-secret"));
    // A missing argument reads as an empty string, so --mint-key at the end of the line falls into
    // the usage message.
    const QString role = args.value(r + 1);
    const QByteArray secret = s >= 0 ? args.value(s + 1).toUtf8() : qgetenv("QUENZAR_GATEWAY_JWT_SECRET");
    // The length is counted in UTF-8 bytes, not characters, and applies to the environment's
    // secret as well.
    if ((role != QLatin1String("anon") && role != QLatin1String("service_role")) || secret.size() < 32) {
        std::fprintf(stderr, "usage: quenzar-local-backend --mint-key anon|service_role --jwt-secret SECRET(32+)\n");
        return 2;
    }
    const qint64 now = QDateTime::currentSecsSinceEpoch();
    const QByteArray token = Jwt::sign(
        QJsonObject{{"iss", "quenzar-local"}, {"role", role}, {"iat", now}, {"exp", now + 10LL * 365 * 24 * 3600}},
        secret);
    std::printf("%s\n", token.constData());
    return 0;
}

} // namespace

int main(int argc, char **argv) {
    QCoreApplication app(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("quenzar-local-backend"));
    const QStringList args = QCoreApplication::arguments();
    // Tested before the configuration is parsed, so a key can be minted without any of the
    // server's settings.
    if (args.contains(QStringLiteral("--mint-key")))
        return mintKey(args);
    // The HTTP server warns for every websocket it hands over; that is the normal path here.
    QLoggingCategory::setFilterRules(QStringLiteral("qt.httpserver.warning=false"));

    GatewayConfig config;
    QString error;
    if (!GatewayConfig::parse(args, &config, &error)) {
        std::fprintf(stderr, "quenzar-local-backend: %s\n", qPrintable(error));
        return 2;
    }
    QDir().mkpath(config.dataDir);

    GatewayServer server(config);
    if (!server.loadSchema(&error)) {
        std::fprintf(stderr, "quenzar-local-backend: cannot read the database: %s\n", qPrintable(error));
        return 1;
    }
    auto *realtime = server.findChild<RealtimeHub *>();
    if (!realtime || !realtime->startListening(&error)) {
        std::fprintf(stderr, "quenzar-local-backend: cannot listen for changes: %s\n", qPrintable(error));
        return 1;
    }
    RequestLimits limits;
    limits.maxUrlBytes = config.maxUrlBytes;
    limits.maxHeaderBytes = config.maxHeaderBytes;
    limits.maxBodyBytes = config.maxBodyBytes;
    limits.maxFunctionBodyBytes = config.maxFunctionBodyBytes;
    // Lets the guard judge a request by its head. The server is captured by reference, so it has
    // to outlive every call; it is a local of main and lives until the event loop has ended.
    limits.admit = [&server](const HttpRequest &head) { return server.admit(head); };
    limits.held = server.held();
    limits.idleMs = config.idleMs;
    auto *tcp = new GuardedTcpServer(limits, &server);
    if (!tcp->listen(QHostAddress::LocalHost, config.port)) {
        std::fprintf(stderr, "quenzar-local-backend: cannot listen on 127.0.0.1:%d: %s\n", config.port,
                     qPrintable(tcp->errorString()));
        return 1;
    }
    // Needs the listening socket: with port 0 the system picks a free port, which only
    // serverPort() knows. A configured public address is left alone.
    if (config.publicUrl.isEmpty())
        server.setPublicUrl(QStringLiteral("http://127.0.0.1:%1").arg(tcp->serverPort()));
    if (!server.recordOwnOrigin(&error)) {
        std::fprintf(stderr, "quenzar-local-backend: cannot record its own address: %s\n", qPrintable(error));
        return 1;
    }
    auto *functions = new EdgeFunctions(server.config(), &server);
    if (!functions->start(&error)) {
        std::fprintf(stderr, "quenzar-local-backend: %s\n", qPrintable(error));
        return 1;
    }
    server.bind(tcp);
    std::printf("quenzar-local-backend listening on http://127.0.0.1:%d\n", tcp->serverPort());
    // Output to a pipe is buffered in blocks, so without the flush a process waiting for this line
    // might not see it while the backend runs.
    std::fflush(stdout);

    std::signal(SIGTERM, [](int) { QCoreApplication::quit(); });
    std::signal(SIGINT, [](int) { QCoreApplication::quit(); });
    return app.exec();
}
