#include "platform/http_fetch.h"

#include "platform/url_opener.h"

#include <QCoreApplication>
#include <QNetworkAccessManager>
#include <QNetworkReply>

#include <memory>
#include <qcoro/qcoronetworkreply.h>

namespace {

QNetworkAccessManager &manager() {
    static QNetworkAccessManager *nam = new QNetworkAccessManager(QCoreApplication::instance());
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
    std::unique_ptr<QNetworkReply> reply(manager().get(request));
    // The reply holds at most one byte more than the cap; past it the transfer is stopped.
    reply->setReadBufferSize(limits.maxBytes + 1);
    auto tooLarge = std::make_shared<bool>(false);
    const auto check = [raw = reply.get(), tooLarge, max = limits.maxBytes] {
        const qint64 declared = raw->header(QNetworkRequest::ContentLengthHeader).toLongLong();
        if (declared > max || raw->bytesAvailable() > max) {
            *tooLarge = true;
            raw->abort();
        }
    };
    QObject::connect(reply.get(), &QNetworkReply::metaDataChanged, reply.get(), check);
    QObject::connect(reply.get(), &QNetworkReply::readyRead, reply.get(), check);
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
    result.body = reply->readAll();
    if (result.body.size() > limits.maxBytes) {
        result.body.clear();
        result.error = QStringLiteral("respuesta de más de %1 bytes").arg(limits.maxBytes);
    }
    co_return result;
}
