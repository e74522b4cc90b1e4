// The module quenzar_net: everything of the program that speaks to the network through Qt Network, Qt WebSockets
// and QCoro's network part (platform/net_parts.h). The library reaches it through netParts().
#include "platform/app_teardown.h"
#include "platform/clock.h"
#include "platform/completion.h"
#include "platform/connectivity.h"
#include "platform/log.h"
#include "platform/net_parts.h"
#include "platform/supabase/supabase_exception.h"

#include <QCoreApplication>
#include <QNetworkAccessManager>
#include <QNetworkDiskCache>
#include <QNetworkInformation>
#include <QNetworkReply>
#include <QPointer>
#include <QTimer>
#include <QWebSocket>

#include <memory>
#include <qcoro/qcoronetworkreply.h>

Q_LOGGING_CATEGORY(lcConnectivity, "quenzar.connectivity")

namespace {

// The manager belongs to `parent` and the disk cache to the manager, so deleting the manager ends
// both. With an empty folder no cache is set.
NetManager netNewManager(QObject *parent, const QString &cacheFolder, qint64 cacheBytes) {
    auto *manager = new QNetworkAccessManager(parent);
    if (!cacheFolder.isEmpty()) {
        auto *disk = new QNetworkDiskCache(manager);
        disk->setCacheDirectory(cacheFolder);
        disk->setMaximumCacheSize(cacheBytes);
        manager->setCache(disk);
    }
    return {manager, manager};
}

// Whatever HTTP status arrives, 404 and 500 included, is returned as a response; a
// NetworkException means a timeout, a reply deleted during the wait, or no status at all. The
// request is taken by value so that the coroutine frame owns it across the wait.
QCoro::Task<HttpResponse> netSend(QNetworkAccessManager *manager, HttpRequest request) {
    QNetworkRequest qreq(request.url);
    for (const auto &[name, value] : request.headers)
        qreq.setRawHeader(name, value);
    // A redirect is not followed: the caller receives the 3xx response and its headers.
    qreq.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::ManualRedirectPolicy);

    QNetworkReply *raw = nullptr;
    // Only the custom branch sends the body; GET and HEAD leave it out.
    if (request.method == "GET")
        raw = manager->get(qreq);
    else if (request.method == "HEAD")
        raw = manager->head(qreq);
    else
        raw = manager->sendCustomRequest(qreq, request.method, request.body);
    // Turns null if the reply is deleted while the coroutine is suspended, when `raw` would
    // dangle.
    QPointer<QNetworkReply> reply(raw);

    Completion<bool> finished;
    bool timedOut = false;
    // A child of the reply, so it cannot fire after the reply is gone.
    auto *deadline = new QTimer(raw);
    deadline->setSingleShot(true);
    QObject::connect(deadline, &QTimer::timeout, raw, [raw, &timedOut] {
        // Set before abort(), which emits finished() at once: the code resumed by it has to find
        // the flag already up.
        timedOut = true;
        raw->abort();
    });
    QObject::connect(raw, &QNetworkReply::finished, raw, [finished, deadline] {
        deadline->stop();
        finished.complete(true);
    });
    // A reply deleted before it finishes emits no finished(); without this the wait would never
    // end.
    QObject::connect(raw, &QObject::destroyed, [finished] { finished.complete(false); });
    // A limit of 0 or less runs as 1 ms, so it does not mean waiting without end.
    deadline->start(std::max(1, request.timeoutMs));

    const bool completed = co_await finished;
    if (!completed || !reply)
        throw NetworkException(QStringLiteral("la conexión con el servidor se cerró"));
    reply->deleteLater();
    // Tested before the status, because a reply aborted after its headers still has a valid one
    // and its partial body would pass for a full response.
    if (timedOut)
        throw NetworkException(QStringLiteral("el servidor no respondió en %1 ms").arg(request.timeoutMs), true);

    const QVariant status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute);
    // No status means no HTTP response arrived, for instance after a failed name lookup or a
    // refused connection.
    if (!status.isValid())
        throw NetworkException(reply->errorString());

    HttpResponse response;
    response.status = status.toInt();
    response.body = reply->readAll();
    for (const auto &pair : reply->rawHeaderPairs())
        response.headers.emplace_back(pair.first, pair.second);
    co_return response;
}

// The manager of outside fetches that bring none of their own.
QNetworkAccessManager &sharedFetchManager() {
    // Created on first use. The QPointer turns null when the manager is deleted, so a later call
    // creates a new one instead of using a dead pointer.
    static QPointer<QNetworkAccessManager> nam;
    if (!nam) {
        nam = new QNetworkAccessManager(QCoreApplication::instance());
        endBeforeTheApplication(nam);
    }
    return *nam;
}

// Failures are reported in `error`, not thrown. An HTTP error such as a 404 is no failure here: it
// comes back with its status and body, and `error` stays unset.
QCoro::Task<HttpFetchResult> netGet(QUrl url, HttpFetchLimits limits) {
    HttpFetchResult result;
    QNetworkRequest request(url);
    // Qt counts this limit from the last bytes transferred, so a slow but steady download may take
    // longer in total.
    request.setTransferTimeout(int(limits.timeout.count()));
    // Redirects are followed except from https down to http, five at most.
    request.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::NoLessSafeRedirectPolicy);
    request.setMaximumRedirectsAllowed(5);
    if (!limits.userAgent.isEmpty())
        request.setHeader(QNetworkRequest::UserAgentHeader, limits.userAgent);
    if (limits.preferCache)
        request.setAttribute(QNetworkRequest::CacheLoadControlAttribute, QNetworkRequest::PreferCache);
    QNetworkAccessManager &nam = limits.manager ? *limits.manager : sharedFetchManager();
    // Deleted later: an abort from one of its own signals ends the wait (and this frame) inside that signal.
    const std::unique_ptr<QNetworkReply, void (*)(QNetworkReply *)> reply(nam.get(request),
                                                                          [](QNetworkReply *r) { r->deleteLater(); });
    // The body is drained as it arrives, so neither the reply nor this buffer grows past the cap.
    reply->setReadBufferSize(256 * 1024);
    // Shared with the callbacks because the reply is deleted later and can outlive this frame,
    // along with the lambdas connected to it.
    auto body = std::make_shared<QByteArray>();
    auto tooLarge = std::make_shared<bool>(false);
    // With a cap of 1000, a declared length of 5000 is refused unread. Without a declared length
    // `declared` is -1, which passes the first test, and the size is checked after each read:
    // growing from 900 to 1100 bytes empties the buffer and aborts.
    const auto drain = [raw = reply.get(), body, tooLarge, max = limits.maxBytes, progress = limits.progress] {
        if (*tooLarge)
            return;
        const QVariant length = raw->header(QNetworkRequest::ContentLengthHeader);
        const qint64 declared = length.isValid() ? length.toLongLong() : -1;
        if (declared <= max)
            *body += raw->readAll();
        // The flag goes up before abort(), which can resume the waiting coroutine from inside this
        // call.
        if (declared > max || body->size() > max) {
            *tooLarge = true;
            body->clear();
            raw->abort();
        } else if (progress) {
            // The second argument is -1 when the server declares no length.
            progress(body->size(), declared);
        }
    };
    // Headers alone only decide the cap: reading here would take a cached body from under the reply, which
    // then never finishes.
    QObject::connect(reply.get(), &QNetworkReply::metaDataChanged, reply.get(),
                     [raw = reply.get(), tooLarge, max = limits.maxBytes] {
                         const QVariant length = raw->header(QNetworkRequest::ContentLengthHeader);
                         if (!*tooLarge && length.isValid() && length.toLongLong() > max) {
                             *tooLarge = true;
                             raw->abort();
                         }
                     });
    QObject::connect(reply.get(), &QNetworkReply::readyRead, reply.get(), drain);
    if (!reply->isFinished())
        co_await reply.get();
    result.status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    // Checked first: the abort made for the cap also leaves a cancellation error on the reply,
    // which would hide the real reason.
    if (*tooLarge) {
        result.error = QStringLiteral("respuesta de más de %1 bytes").arg(limits.maxBytes);
        co_return result;
    }
    if (reply->error() != QNetworkReply::NoError && result.status == 0) {
        result.error = reply->errorString();
        co_return result;
    }
    // A status arrived but the transfer was cut off, so the partial body is not returned.
    if (reply->error() == QNetworkReply::OperationCanceledError || reply->error() == QNetworkReply::TimeoutError) {
        result.error = reply->errorString();
        co_return result;
    }
    // Collects what no readyRead has delivered, such as the body of a reply that had already
    // finished before the wait. It can pass the cap itself, hence the second check below.
    drain();
    result.body = *body;
    if (*tooLarge) {
        result.body.clear();
        result.error = QStringLiteral("respuesta de más de %1 bytes").arg(limits.maxBytes);
    }
    co_return result;
}

// Over QNetworkInformation. Its default backend fails on some Linux machines, so it is loaded by the one
// feature we need. Without any backend the state is unknown, which counts as connected: the queue then simply
// tries, and a failed replay is counted like any other failure.
class NetworkInformationMonitor final : public ConnectivityMonitor {
public:
    NetworkInformationMonitor() {
        // When loading fails no signal is connected, and kinds() finds no instance and answers
        // Other, which keeps the program trying.
        if (!QNetworkInformation::loadBackendByFeatures(QNetworkInformation::Feature::Reachability)) {
            Log::warning(lcConnectivity(),
                         QStringLiteral("Sin monitor de conectividad en este sistema; se asume conexión"));
            return;
        }
        QNetworkInformation *info = QNetworkInformation::instance();
        // Reachability and medium change separately, so one change of network may emit twice; each
        // time the full current list is sent.
        connect(info, &QNetworkInformation::reachabilityChanged, this, [this] { Q_EMIT connectivityChanged(kinds()); });
        connect(info, &QNetworkInformation::transportMediumChanged, this,
                [this] { Q_EMIT connectivityChanged(kinds()); });
    }

    QCoro::Task<QList<ConnectionKind>> checkConnectivity() override { co_return kinds(); }

private:
    static QList<ConnectionKind> kinds() {
        QNetworkInformation *info = QNetworkInformation::instance();
        if (!info)
            return {ConnectionKind::Other};
        // Reachability goes before the medium: a disconnected machine gives None even if a medium
        // is still reported.
        if (info->reachability() == QNetworkInformation::Reachability::Disconnected)
            return {ConnectionKind::None};
        if (info->reachability() == QNetworkInformation::Reachability::Unknown)
            return {ConnectionKind::Other};
        switch (info->transportMedium()) {
        case QNetworkInformation::TransportMedium::Ethernet:
            return {ConnectionKind::Ethernet};
        case QNetworkInformation::TransportMedium::Cellular:
            return {ConnectionKind::Mobile};
        case QNetworkInformation::TransportMedium::WiFi:
            return {ConnectionKind::Wifi};
        case QNetworkInformation::TransportMedium::Bluetooth:
            return {ConnectionKind::Bluetooth};
        default:
            return {ConnectionKind::Other};
        }
    }
};

// Forwards a QWebSocket through the WebSocketLink interface. The socket is a child of the link and
// is deleted with it.
class QtWebSocketLink final : public WebSocketLink {
public:
    explicit QtWebSocketLink(QObject *parent)
        : WebSocketLink(parent)
        , m_socket(new QWebSocket(QString(), QWebSocketProtocol::VersionLatest, this)) {
        connect(m_socket, &QWebSocket::connected, this, &WebSocketLink::connected);
        connect(m_socket, &QWebSocket::disconnected, this, &WebSocketLink::disconnected);
        // QWebSocket::error is both a getter and a signal, so the overload has to be picked. The
        // code is not passed on; listeners read errorString().
        connect(m_socket, QOverload<QAbstractSocket::SocketError>::of(&QWebSocket::error), this,
                [this](QAbstractSocket::SocketError) { Q_EMIT failed(); });
        connect(m_socket, &QWebSocket::textMessageReceived, this, &WebSocketLink::textReceived);
    }
    void open(const QUrl &url) override { m_socket->open(url); }
    void sendText(const QString &text) override { m_socket->sendTextMessage(text); }
    void close() override { m_socket->close(); }
    void abort() override { m_socket->abort(); }
    QString errorString() const override { return m_socket->errorString(); }

private:
    QWebSocket *m_socket;
};

// Streams the body into `file` and settles on one DownloadEnd. The caller keeps ownership of
// `file`, which must stay open and alive until the task ends.
QCoro::Task<DownloadOutcome> netDownload(QUrl address, QIODevice *file, qint64 cap,
                                         std::chrono::milliseconds totalLimit, std::chrono::milliseconds stallLimit) {
    QNetworkAccessManager network;
    QNetworkRequest request(address);
    request.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::NoLessSafeRedirectPolicy);
    // A child of the local manager, so it is deleted with this frame, and so are the connections
    // whose lambdas refer to `received` and `stall`.
    QNetworkReply *reply = network.get(request);

    Completion<DownloadEnd> done;
    qint64 received = 0;
    ClockTimer total;
    total.setSingleShot(true);
    ClockTimer stall;
    stall.setSingleShot(true);
    // The first reason wins. It is recorded before abort(), whose immediate finished() would
    // otherwise settle the download as Finished.
    auto stop = [reply, done](DownloadEnd end) {
        if (done.complete(end))
            reply->abort();
    };
    // `total` runs once while `stall` restarts with each arrival. With limits of 60 s and 10 s, a
    // piece every 9 s is cut at 60 s, and a silence of 10 s is cut right then.
    QObject::connect(&total, &ClockTimer::timeout, reply, [stop] { stop(DownloadEnd::TimedOut); });
    QObject::connect(&stall, &ClockTimer::timeout, reply, [stop] { stop(DownloadEnd::TimedOut); });
    QObject::connect(reply, &QNetworkReply::metaDataChanged, reply, [reply, stop, cap] {
        const QVariant length = reply->header(QNetworkRequest::ContentLengthHeader);
        if (length.isValid() && length.toLongLong() > cap)
            stop(DownloadEnd::TooLarge);
    });
    QObject::connect(reply, &QNetworkReply::readyRead, reply, [reply, stop, cap, file, &received, &stall, done] {
        // Once an end is chosen, nothing more is written to the file.
        if (done.isCompleted())
            return;
        stall.start();
        // Only a 200 body reaches the file; an error page or a partial 206 stops the download.
        if (reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt() != 200) {
            stop(DownloadEnd::BadStatus);
            return;
        }
        const QByteArray chunk = reply->readAll();
        received += chunk.size();
        // The chunk that passes the cap is counted but not written: with a cap of 1000 and 900
        // bytes stored, 200 more make `received` 1100 and leave the file at 900.
        if (received > cap) {
            stop(DownloadEnd::TooLarge);
            return;
        }
        if (file->write(chunk) != chunk.size())
            stop(DownloadEnd::WriteFailed);
    });
    QObject::connect(reply, &QNetworkReply::finished, reply, [done] { done.complete(DownloadEnd::Finished); });
    total.start(totalLimit);
    stall.start(stallLimit);

    DownloadOutcome outcome;
    outcome.end = co_await done;
    total.stop();
    stall.stop();
    // Finished says only that the reply ended; a broken connection gives it too, hence the error
    // test.
    if (outcome.end == DownloadEnd::Finished && reply->error() == QNetworkReply::NoError) {
        // Whatever the last readyRead left behind.
        const QByteArray rest = reply->readAll();
        received += rest.size();
        if (received > cap)
            outcome.end = DownloadEnd::TooLarge;
        else if (file->write(rest) != rest.size())
            outcome.end = DownloadEnd::WriteFailed;
    }
    // Needed besides `end`: a 404 without a body triggers no readyRead and ends as Finished, so
    // only the status and the error text reveal it.
    outcome.status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    const QVariant announced = reply->header(QNetworkRequest::ContentLengthHeader);
    outcome.announced = announced.isValid() ? announced.toLongLong() : -1;
    outcome.received = received;
    if (reply->error() != QNetworkReply::NoError)
        outcome.error = reply->errorString();
    co_return outcome;
}

} // namespace

// C linkage keeps the exported name unmangled, so it can be looked up by that name. Each call
// returns the same static table, which the caller must not delete, and its entries have to follow
// the field order of NetParts.
extern "C" Q_DECL_EXPORT const NetParts *quenzarNetParts() {
    static const NetParts parts{
        netNewManager,
        netSend,
        netGet,
        [] { return std::unique_ptr<ConnectivityMonitor>(new NetworkInformationMonitor); },
        [](QObject *parent) -> WebSocketLink * { return new QtWebSocketLink(parent); },
        netDownload,
    };
    return &parts;
}
