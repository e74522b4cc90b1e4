#pragma once

#include <QByteArray>
#include <QString>
#include <QUrl>

#include <chrono>
#include <functional>
#include <qcoro/qcorotask.h>

// A plain GET of an outside address (company logos, QR images, map tiles): web addresses only, a time limit and
// a cap on the size of the answer, so a slow, endless or huge answer never holds memory or a page.
class QNetworkAccessManager;

struct HttpFetchLimits {
    std::chrono::milliseconds timeout{20000}; // without a byte arriving
    qint64 maxBytes = 10 * 1024 * 1024;
    QByteArray userAgent;                     // empty: the toolkit's own
    QNetworkAccessManager *manager = nullptr; // a manager of the caller's (its own disk cache); none: the shared one
    bool preferCache = false;                 // answer from the manager's cache when it holds the address
    // Told (bytes read, declared length or -1) as the body arrives.
    std::function<void(qint64, qint64)> progress;
};

struct HttpFetchResult {
    int status = 0;  // the HTTP status; 0 when none arrived
    QByteArray body; // the answer's body (only when it fitted the cap)
    QString error;   // transport failure, refused address or too large answer; empty otherwise

    bool ok() const { return error.isEmpty() && status == 200; }
    // For the log: the error, or the status.
    QString describe() const;
};

// Never throws: every failure is in the result.
QCoro::Task<HttpFetchResult> httpGet(QUrl url, HttpFetchLimits limits = {});
