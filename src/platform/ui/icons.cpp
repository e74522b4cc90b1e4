#include "platform/ui/icons.h"

#include <QFile>
#include <QHash>
#include <QPainter>
#include <QPixmapCache>
#include <QResource>
#include <QSvgRenderer>

namespace Icons {

namespace {
QByteArray source(const QString &name) {
    static QHash<QString, QByteArray> cache;
    auto it = cache.find(name);
    if (it == cache.end()) {
        QFile f(QStringLiteral(":/assets/icons/") + name + QStringLiteral(".svg"));
        it = cache.insert(name, f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray());
    }
    return it.value();
}
} // namespace

QPixmap crisp(const QString &name, const QColor &color, int size, qreal devicePixelRatio) {
    // Lists and menus draw their icons on every paint: each one is rendered once and kept.
    const QString clave =
        QStringLiteral("icono:%1:%2:%3:%4").arg(name, color.name(QColor::HexArgb)).arg(size).arg(devicePixelRatio);
    QPixmap guardada;
    if (QPixmapCache::find(clave, &guardada))
        return guardada;
    QByteArray svg = source(name);
    if (svg.isEmpty())
        return {};
    svg.replace("currentColor", color.name(QColor::HexRgb).toLatin1());
    QSvgRenderer renderer(svg);
    const int px = qRound(size * devicePixelRatio);
    QPixmap pixmap(px, px);
    pixmap.fill(Qt::transparent);
    {
        QPainter p(&pixmap);
        p.setRenderHint(QPainter::Antialiasing);
        p.setOpacity(color.alphaF());
        renderer.render(&p);
    }
    pixmap.setDevicePixelRatio(devicePixelRatio);
    QPixmapCache::insert(clave, pixmap);
    return pixmap;
}

QPixmap pixmap(const QString &name, const QColor &color, int size) {
    return crisp(name, color, size, 1.0);
}

QIcon icon(const QString &name, const QColor &color, int size) {
    QIcon icon;
    icon.addPixmap(crisp(name, color, size, 1.0));
    icon.addPixmap(crisp(name, color, size, 2.0));
    return icon;
}

namespace {

QPixmap drawnLogo(int px) {
    QSvgRenderer renderer(QStringLiteral(":/assets/logo_quenzar.svg"));
    QPixmap pixmap(px, px);
    pixmap.fill(Qt::transparent);
    if (renderer.isValid()) {
        QPainter p(&pixmap);
        p.setRenderHint(QPainter::Antialiasing);
        renderer.render(&p);
    }
    return pixmap;
}

// A square picture of `px` pixels kept as premultiplied ARGB32 words in a resource stored uncompressed, drawn from
// where it lies (resources stay for as long as the program runs; nothing paints on the picture); none when it is
// missing, compressed or of another size, or on a big-endian machine, where the words read differently.
QPixmap shippedPixels(const QString &path, int px) {
    const QResource pixels(path);
    if (Q_BYTE_ORDER != Q_LITTLE_ENDIAN || pixels.compressionAlgorithm() != QResource::NoCompression ||
        pixels.size() != qint64(px) * px * 4)
        return {};
    return QPixmap::fromImage(QImage(pixels.data(), px, px, px * 4, QImage::Format_ARGB32_Premultiplied));
}

} // namespace

QPixmap productLogo(int size, qreal devicePixelRatio) {
    const int px = qRound(size * devicePixelRatio);
    // The sign-in page's sizes come drawn already (what the SVG draws at those sizes; a test holds them to it):
    // drawing the first antialiased picture of the program held up its first paint by 10-25 ms. They are kept as
    // their pixels: decoding a PNG there cost the first paint another 5-10 ms.
    if (px == 220 || px == 440) {
        QPixmap shipped = shippedPixels(QStringLiteral(":/assets/logo_quenzar_%1.argb32").arg(px), px);
        if (!shipped.isNull()) {
            shipped.setDevicePixelRatio(devicePixelRatio);
            return shipped;
        }
    }
    QPixmap pixmap = drawnLogo(px);
    pixmap.setDevicePixelRatio(devicePixelRatio);
    return pixmap;
}

} // namespace Icons
