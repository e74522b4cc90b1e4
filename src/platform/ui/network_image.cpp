/*
 * Downloads pictures, keeps the decoded ones in a process-wide cache and crops pictures to a
 * circle or rounded square. load answers from the cache when it can; otherwise it fetches, decodes
 * and stores. Failures come back as text in the result and are not cached, so a later call tries
 * again.
 */
#include "platform/ui/network_image.h"

#include "platform/http_fetch.h"
#include "platform/url_opener.h"

#include <QCache>
#include <QPainter>
#include <QPainterPath>

namespace {

constexpr int kTimeoutMs = 20000;
constexpr qint64 kMaxBytes = 20 * 1024 * 1024;

QCache<QString, QPixmap> &cache() {
    static QCache<QString, QPixmap> c(64 * 1024); // cost in KiB
    return c;
}

// Works in physical pixels: size 40 at ratio 1.5 gives a 60 pixel canvas, and `shape` receives
// that 60 pixel square.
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
    // The shorter side fills the square and the excess is cut evenly: 200x100 into 60 becomes
    // 120x60 drawn at x = -30.
    const QSize scaled = source.size().scaled(px, px, Qt::KeepAspectRatioByExpanding);
    p.drawPixmap(QRect((px - scaled.width()) / 2, (px - scaled.height()) / 2, scaled.width(), scaled.height()), source);
    p.end();
    // Set only after painting, since a ratio set earlier would make the painter scale the
    // coordinates above a second time.
    out.setDevicePixelRatio(dpr);
    return out;
}

} // namespace

QPixmap NetworkImage::cached(const QUrl &url) {
    // The cache owns the object and may evict it on a later insert, so callers get a copy.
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
    // The cap counts the bytes read: a body without a length reports no progress until it has all arrived.
    HttpFetchLimits limits;
    limits.timeout = std::chrono::milliseconds(kTimeoutMs);
    limits.maxBytes = kMaxBytes;
    limits.progress = std::move(progress);
    const HttpFetchResult answer = co_await httpGet(url, limits);
    if (!answer.ok()) {
        result.error = answer.describe();
        co_return result;
    }
    QPixmap pixmap;
    if (!pixmap.loadFromData(answer.body)) {
        result.error = QStringLiteral("la respuesta no es una imagen");
        co_return result;
    }
    // The cache takes ownership of the copy. Cost is four bytes a pixel in KiB: 512x512 costs
    // 1024, so 64 such pictures fill it. The minimum of 1 keeps tiny pictures from counting as
    // free.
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
        // The path is in physical pixels, so the logical radius is scaled too: 8 at ratio 1.5
        // becomes 12.
        path.addRoundedRect(r, radius * dpr, radius * dpr);
        return path;
    });
}
