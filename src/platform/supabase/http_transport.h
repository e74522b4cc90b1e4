#pragma once

#include <QByteArray>
#include <QJsonValue>
#include <QList>
#include <QObject>
#include <QUrl>

#include <qcoro/qcorotask.h>
#include <utility>

class QNetworkAccessManager;

// One HTTP exchange of the backend client (internal to platform/supabase).
struct HttpRequest {
    QByteArray method = "GET";
    QUrl url;
    QList<std::pair<QByteArray, QByteArray>> headers;
    QByteArray body;
    int timeoutMs = 30000; // the whole exchange, connection included
};

struct HttpResponse {
    int status = 0;
    QByteArray body;
    QList<std::pair<QByteArray, QByteArray>> headers;

    // Value of a response header, matched without regard to case; empty when absent.
    QByteArray header(QByteArrayView name) const;
    bool isSuccess() const { return status >= 200 && status < 300; }
};

// Parses a response body: objects, arrays and bare JSON scalars (a remote procedure may answer `5` or
// `"text"`). Returns an undefined value when the body is not JSON, null for an empty body.
QJsonValue parseJsonBody(const QByteArray &body);

// Sends requests over one QNetworkAccessManager of the network module (platform/net_parts.h). Time limits run on the
// wall clock, not on appClock(): they measure a real peer, and a test clock that jumps an hour must not cut requests
// that are on the wire.
class HttpTransport : public QObject {
    Q_OBJECT
public:
    explicit HttpTransport(QObject *parent = nullptr);

    // Any HTTP status is an answer; NetworkException when there is none (refused, broken, timed out, or the
    // transport was destroyed meanwhile).
    QCoro::Task<HttpResponse> send(HttpRequest request);

    // Its manager, made (and the network module loaded) on first use; null when the module cannot be loaded.
    QNetworkAccessManager *manager();

private:
    QNetworkAccessManager *m_manager = nullptr;
};
