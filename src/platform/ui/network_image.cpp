#include "platform/ui/network_image.h"

#include "platform/url_opener.h"

#include <QCache>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QPainter>
#include <QPainterPath>

#include <qcoro/qcoronetworkreply.h>

namespace {

constexpr int kTimeoutMs = 20000;
constexpr qint64 kMaxBytes = 20 * 1024 * 1024;

QNetworkAccessManager &manager() {
    static QNetworkAccessManager *nam = new QNetworkAccessManager(QCoreApplication::instance());
    return *nam;
}

QCache<QString, QPixmap> &cache() {
    static QCache<QString, QPixmap> c(64 * 1024); // cost in KiB
    return c;
}

QPixmap cover(const QPixmap &source, int size, qreal dpr, const std::function<QPainterPath(QRectF)> &shape) {
    const int px = qRound(size * dpr);
    QPixmap out(px, px);
    out.fill(Qt::transparent);
    if (source.isNull())
        return out;
    QPainter p(&out);
    p.setRenderHint(QPainter::Antialiasing);
    p.setRenderHint(QPainter::SmoothPixmapTransform);
    p.setClipPath(shape(QRectF(0, 0, px, px)));
    const QSize scaled = source.size().scaled(px, px, Qt::KeepAspectRatioByExpanding);
    p.drawPixmap(QRect((px - scaled.width()) / 2, (px - scaled.height()) / 2, scaled.width(), scaled.height()), source);
    p.end();
    out.setDevicePixelRatio(dpr);
    return out;
}

} // namespace

QPixmap NetworkImage::cached(const QUrl &url) {
    if (QPixmap *p = cache().object(url.toString()))
        return *p;
    return {};
}

QCoro::Task<NetworkImage> NetworkImage::load(QUrl url, std::function<void(qint64, qint64)> progress) {
    NetworkImage result;
    if (!isWebUrl(url)) {
        result.error = QStringLiteral("dirección no válida: ") + url.toString();
        co_return result;
    }
    if (QPixmap hit = cached(url); !hit.isNull()) {
        result.pixmap = hit;
        co_return result;
    }
    QNetworkRequest request(url);
    request.setTransferTimeout(kTimeoutMs);
    request.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::NoLessSafeRedirectPolicy);
    // Deleted later: an abort from one of its own signals ends the wait (and this frame) inside that signal.
    const std::unique_ptr<QNetworkReply, void (*)(QNetworkReply *)> reply(manager().get(request),
                                                                          [](QNetworkReply *r) { r->deleteLater(); });
    QObject::connect(reply.get(), &QNetworkReply::downloadProgress, reply.get(),
                     [raw = reply.get(), progress](qint64 received, qint64 total) {
                         if (received > kMaxBytes)
                             raw->abort();
                         else if (progress)
                             progress(received, total);
                     });
    co_await reply.get();
    const int status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    if (reply->error() != QNetworkReply::NoError || status != 200) {
        result.error =
            reply->error() != QNetworkReply::NoError ? reply->errorString() : QStringLiteral("HTTP %1").arg(status);
        co_return result;
    }
    QPixmap pixmap;
    if (!pixmap.loadFromData(reply->readAll())) {
        result.error = QStringLiteral("la respuesta no es una imagen");
        co_return result;
    }
    cache().insert(url.toString(), new QPixmap(pixmap),
                   std::max<qint64>(1, pixmap.width() * pixmap.height() * 4 / 1024));
    result.pixmap = pixmap;
    co_return result;
}

QPixmap circularCover(const QPixmap &source, int diameter, qreal dpr) {
    return cover(source, diameter, dpr, [](QRectF r) {
        QPainterPath path;
        path.addEllipse(r);
        return path;
    });
}

QPixmap roundedCover(const QPixmap &source, int size, int radius, qreal dpr) {
    return cover(source, size, dpr, [radius, dpr](QRectF r) {
        QPainterPath path;
        path.addRoundedRect(r, radius * dpr, radius * dpr);
        return path;
    });
}
