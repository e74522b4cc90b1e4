// What a realtime join costs the local backend's gateway as the bindings it already holds grow: sockets join in
// turn, each filling its channels with as many `postgres_changes` bindings as a socket may hold, and the processor
// time of the thread that serves every client (the hub's) is taken per join over the first and the last quarter of
// the joins. A ratio near 1 is a join that costs the same however many bindings the others hold; a publication that
// copied every binding of every socket at each join grows with them.
// Starts its own backend (scripts/local-backend) unless QUENZAR_BACKEND_ENV names a running one of this machine.
//   bench_gateway_joins [sockets]
#include "local_backend.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTemporaryDir>
#include <QTimer>
#include <QWebSocket>

#include <algorithm>
#include <cstdio>
#include <functional>
#include <memory>
#include <vector>

namespace {

constexpr int kChannels = 10;  // a socket's channels
constexpr int kBindings = 100; // a channel's bindings: ten channels fill a socket

// Waits until `done` or 60 s pass; answers `done()`.
bool waitFor(const std::function<bool()> &done) {
    QElapsedTimer t;
    t.start();
    while (!done() && t.elapsed() < 60000) {
        QEventLoop loop;
        QTimer::singleShot(5, &loop, &QEventLoop::quit);
        loop.exec();
    }
    return done();
}

// Opens a socket and joins its channels one after another, each answered before the next; false on any refusal.
bool fill(QWebSocket &socket, const QString &url, const QString &key, int index) {
    QStringList replies;
    QObject::connect(&socket, &QWebSocket::textMessageReceived, &socket, [&replies](const QString &text) {
        const QJsonObject m = QJsonDocument::fromJson(text.toUtf8()).object();
        if (m.value("event") == "phx_reply")
            replies << m.value("payload").toObject().value("status").toString();
        if (m.value("event") == "phx_reply" && replies.last() != QLatin1String("ok"))
            std::fprintf(stderr, "%s\n", text.left(300).toUtf8().constData());
    });
    QString wsUrl = url;
    wsUrl.replace(QStringLiteral("http"), QStringLiteral("ws"));
    socket.open(QUrl(wsUrl + "/realtime/v1/websocket?apikey=" + key + "&vsn=1.0.0"));
    if (!waitFor([&] { return socket.state() == QAbstractSocket::ConnectedState; })) {
        std::fprintf(stderr, "not connected: %s\n", qPrintable(socket.errorString()));
        return false;
    }
    for (int channel = 0; channel < kChannels; ++channel) {
        QJsonArray changes;
        for (int b = 0; b < kBindings; ++b) {
            changes.append(QJsonObject{
                {"event", "*"},
                {"schema", "public"},
                {"table", "ordenes"},
                {"filter", QStringLiteral("numero_orden=eq.%1").arg(index * 1000 + channel * kBindings + b)}});
        }
        const QJsonObject join{
            {"topic", QStringLiteral("realtime:union_%1_%2").arg(index).arg(channel)},
            {"event", "phx_join"},
            {"ref", QString::number(channel + 1)},
            {"join_ref", QString::number(channel + 1)},
            {"payload", QJsonObject{{"config", QJsonObject{{"postgres_changes", changes}}}, {"access_token", key}}}};
        socket.sendTextMessage(QString::fromUtf8(QJsonDocument(join).toJson(QJsonDocument::Compact)));
        if (!waitFor([&] { return replies.size() > channel; }) || replies.at(channel) != QLatin1String("ok"))
            return false;
    }
    return true;
}

} // namespace

int main(int argc, char **argv) {
    QCoreApplication app(argc, argv);
    const int sockets = argc > 1 ? std::max(8, atoi(argv[1])) : 80;

    QTemporaryDir dir;
    LocalBackend backend;
    if (!backend.start(qEnvironmentVariable("QUENZAR_BACKEND_ENV"), dir.filePath("backend"))) {
        std::fprintf(stderr, "bench_gateway_joins: the local backend did not start\n");
        return 1;
    }
    const QString pid = backend.gatewayPid();
    const QString serving = "/proc/" + pid + "/task/" + pid + "/stat";
    if (pid.isEmpty() || processorSeconds(serving) < 0) {
        std::fprintf(stderr, "bench_gateway_joins: the gateway's process is not visible from here\n");
        return 1;
    }

    const int quarter = sockets / 4;
    double first = 0;
    double last = 0;
    std::vector<std::unique_ptr<QWebSocket>> open;
    for (int i = 0; i < sockets; ++i) {
        const double before = processorSeconds(serving);
        open.push_back(std::make_unique<QWebSocket>());
        if (!fill(*open.back(), backend.url(), backend.anonKey(), i)) {
            std::fprintf(stderr, "bench_gateway_joins: socket %d was not joined\n", i);
            return 1;
        }
        const double spent = processorSeconds(serving) - before;
        if (i < quarter)
            first += spent;
        else if (i >= sockets - quarter)
            last += spent;
    }
    const double joinsPerQuarter = double(quarter * kChannels);
    std::printf("serving thread's processor time per join of %d bindings, %d sockets of %d:\n", kBindings, sockets,
                kChannels * kBindings);
    std::printf("  first quarter (up to %d bindings held): %.2f ms\n", quarter * kChannels * kBindings,
                first / joinsPerQuarter * 1000);
    std::printf("  last quarter (up to %d bindings held):  %.2f ms\n", sockets * kChannels * kBindings,
                last / joinsPerQuarter * 1000);
    std::printf("ratio last / first: %.2f\n", last / std::max(1e-9, first));
    return 0;
}
