#include "platform/ui/icons.h"

#include <QFile>
#include <QHash>
#include <QImageReader>
#include <QPainter>
#include <QPixmapCache>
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

} // namespace

QPixmap productLogo(int size, qreal devicePixelRatio) {
    const int px = qRound(size * devicePixelRatio);
    // The sign-in page's sizes come drawn already (what the SVG draws at those sizes; a test holds them to it):
    // drawing the first antialiased picture of the program held up its first paint by 10-25 ms.
    // Read as PNG by Qt's own reader: left to guess, the reader loads every image-format plugin first to ask
    // whether one of them wants the file (four libraries and theirs, before the first paint).
    if (px == 220 || px == 440) {
        QImageReader reader(QStringLiteral(":/assets/logo_quenzar_%1.png").arg(px), "png");
        reader.setAutoDetectImageFormat(false);
        QPixmap shipped = QPixmap::fromImage(reader.read());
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
