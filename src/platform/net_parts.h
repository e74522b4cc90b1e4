#pragma once

#include "platform/http_fetch.h"
#include "platform/supabase/http_transport.h"

#include <QObject>
#include <QString>
#include <QUrl>

#include <chrono>
#include <memory>

class ConnectivityMonitor;
class QIODevice;
class QNetworkAccessManager;

// A WebSocket as the realtime client uses it: opened once, then text frames both ways until it closes or fails.
class WebSocketLink : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;
    virtual void open(const QUrl &url) = 0;
    virtual void sendText(const QString &text) = 0;
    // A clean close, and an abort without one.
    virtual void close() = 0;
    virtual void abort() = 0;
    virtual QString errorString() const = 0;

Q_SIGNALS:
    void connected();
    void disconnected();
    void failed();
    void textReceived(const QString &text);
};

// How a download to a file ended.
enum class DownloadEnd {
    Finished,    // the reply finished by itself (its status and error still decide)
    TooLarge,    // the announced or received size passed the cap
    BadStatus,   // the server answered something other than 200
    WriteFailed, // the file could not be written
    TimedOut,    // the total time or the stall limit ran out
};

struct DownloadOutcome {
    DownloadEnd end = DownloadEnd::Finished;
    int status = 0;        // the HTTP status; 0 when none arrived
    qint64 announced = -1; // the declared length; -1 when none was declared
    qint64 received = 0;   // bytes written to the file
    QString error;         // the transport's error; empty when it had none
};

// A network access manager and the same object as a QObject (its type is the module's).
struct NetManager {
    QNetworkAccessManager *manager = nullptr;
    QObject *object = nullptr;
};

// The parts that talk to the network: Qt Network, Qt WebSockets and QCoro's network part, and what they bring
// (Kerberos, the proxy library). Loaded with the program they held up its first paint by about 4 ms, and the
// sign-in page needs none of them before the user signs in: they live in a module of their own (quenzar_net),
// loaded on the first request, socket or connectivity question.
struct NetParts {
    // A manager, child of `parent`; with a disk cache in `cacheFolder` of at most `cacheBytes` when one is named.
    NetManager (*newManager)(QObject *parent, const QString &cacheFolder, qint64 cacheBytes);
    // HttpTransport::send over `manager`.
    QCoro::Task<HttpResponse> (*send)(QNetworkAccessManager *manager, HttpRequest request);
    // httpGet once the address is checked.
    QCoro::Task<HttpFetchResult> (*get)(QUrl url, HttpFetchLimits limits);
    // The platform's connectivity monitor.
    std::unique_ptr<ConnectivityMonitor> (*connectivityMonitor)();
    // A socket, child of `parent`, not opened yet.
    WebSocketLink *(*newWebSocket)(QObject *parent);
    // Downloads `address` into `file` (open for writing): at most `cap` bytes, within `total` and with no pause of
    // `stall` (both on the application's clock).
    QCoro::Task<DownloadOutcome> (*download)(QUrl address, QIODevice *file, qint64 cap, std::chrono::milliseconds total,
                                             std::chrono::milliseconds stall);
};

// The network parts, the module loaded on the first call; none when it cannot be loaded (logged).
const NetParts *netParts();
