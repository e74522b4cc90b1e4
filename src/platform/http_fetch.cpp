#include "platform/http_fetch.h"

#include "platform/app_teardown.h"
#include "platform/url_opener.h"

#include <QCoreApplication>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QPointer>

#include <memory>
#include <qcoro/qcoronetworkreply.h>

namespace {

QNetworkAccessManager &manager() {
    static QPointer<QNetworkAccessManager> nam;
    if (!nam) {
        nam = new QNetworkAccessManager(QCoreApplication::instance());
        endBeforeTheApplication(nam);
    }
    return *nam;
}

} // namespace

QString HttpFetchResult::describe() const {
    if (!error.isEmpty())
        return error;
    return QStringLiteral("HTTP %1").arg(status);
}

QCoro::Task<HttpFetchResult> httpGet(QUrl url, HttpFetchLimits limits) {
    HttpFetchResult result;
    if (!isWebUrl(url)) {
        result.error = QStringLiteral("dirección no permitida: ") + url.toString();
        co_return result;
    }
    QNetworkRequest request(url);
    request.setTransferTimeout(int(limits.timeout.count()));
    request.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::NoLessSafeRedirectPolicy);
    request.setMaximumRedirectsAllowed(5);
    if (!limits.userAgent.isEmpty())
        request.setHeader(QNetworkRequest::UserAgentHeader, limits.userAgent);
    if (limits.preferCache)
        request.setAttribute(QNetworkRequest::CacheLoadControlAttribute, QNetworkRequest::PreferCache);
    QNetworkAccessManager &nam = limits.manager ? *limits.manager : manager();
    // Deleted later: an abort from one of its own signals ends the wait (and this frame) inside that signal.
    const std::unique_ptr<QNetworkReply, void (*)(QNetworkReply *)> reply(nam.get(request),
                                                                          [](QNetworkReply *r) { r->deleteLater(); });
    // The body is drained as it arrives, so neither the reply nor this buffer grows past the cap.
    reply->setReadBufferSize(256 * 1024);
    auto body = std::make_shared<QByteArray>();
    auto tooLarge = std::make_shared<bool>(false);
    const auto drain = [raw = reply.get(), body, tooLarge, max = limits.maxBytes, progress = limits.progress] {
        if (*tooLarge)
            return;
        const QVariant length = raw->header(QNetworkRequest::ContentLengthHeader);
        const qint64 declared = length.isValid() ? length.toLongLong() : -1;
        if (declared <= max)
            *body += raw->readAll();
        if (declared > max || body->size() > max) {
            *tooLarge = true;
            body->clear();
            raw->abort();
        } else if (progress) {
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
    if (*tooLarge) {
        result.error = QStringLiteral("respuesta de más de %1 bytes").arg(limits.maxBytes);
        co_return result;
    }
    if (reply->error() != QNetworkReply::NoError && result.status == 0) {
        result.error = reply->errorString();
        co_return result;
    }
    if (reply->error() == QNetworkReply::OperationCanceledError || reply->error() == QNetworkReply::TimeoutError) {
        result.error = reply->errorString();
        co_return result;
    }
    drain();
    result.body = *body;
    if (*tooLarge) {
        result.body.clear();
        result.error = QStringLiteral("respuesta de más de %1 bytes").arg(limits.maxBytes);
    }
    co_return result;
}
