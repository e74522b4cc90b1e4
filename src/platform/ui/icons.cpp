#include "platform/ui/icons.h"

#include <QApplication>
#include <QFile>
#include <QHash>
#include <QIconEngine>
#include <QPainter>
#include <QPixmapCache>
#include <QResource>
#include <QStyle>
#include <QStyleOption>
#include <QSvgRenderer>

#include <algorithm>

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

// The key under which an icon drawn so is kept.
QString claveGuardada(const QString &name, const QColor &color, int size, qreal devicePixelRatio) {
    return QStringLiteral("icono:%1:%2:%3:%4").arg(name, color.name(QColor::HexArgb)).arg(size).arg(devicePixelRatio);
}

} // namespace

QPixmap crisp(const QString &name, const QColor &color, int size, qreal devicePixelRatio) {
    // Lists and menus draw their icons on every paint: each one is rendered once and kept.
    const QString clave = claveGuardada(name, color, size, devicePixelRatio);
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

namespace {

// Draws the icon at the pixel ratio it is shown at, when it is shown: a QIcon of pixmaps needs each ratio drawn
// beforehand, and most screens only ever ask for one of them. Like an icon of one pixmap of `size`, it is never
// drawn larger than that size, and the style greys it when disabled.
class TintedIconEngine final : public QIconEngine {
public:
    TintedIconEngine(const QString &name, const QColor &color, int size)
        : m_name(name)
        , m_color(color)
        , m_size(size) {}

    QIconEngine *clone() const override { return new TintedIconEngine(m_name, m_color, m_size); }
    QString key() const override { return QStringLiteral("quenzar-tinted"); }
    bool isNull() override { return m_size <= 0; }

    QSize actualSize(const QSize &size, QIcon::Mode, QIcon::State) override {
        const int side = std::min({size.width(), size.height(), m_size});
        return side > 0 ? QSize(side, side) : QSize();
    }

    QList<QSize> availableSizes(QIcon::Mode, QIcon::State) override {
        return {QSize(m_size, m_size), QSize(2 * m_size, 2 * m_size)};
    }

    QPixmap pixmap(const QSize &size, QIcon::Mode mode, QIcon::State state) override {
        return scaledPixmap(size, mode, state, 1.0);
    }

    // `size` counts device pixels, as QIcon asks for them.
    QPixmap scaledPixmap(const QSize &size, QIcon::Mode mode, QIcon::State, qreal scale) override {
        if (scale <= 0)
            scale = 1.0;
        const int side = std::min(qFloor(std::min(size.width(), size.height()) / scale + 1e-6), m_size);
        if (side <= 0)
            return {};
        QPixmap drawn = crisp(m_name, m_color, side, scale);
        if (mode == QIcon::Normal || drawn.isNull())
            return drawn;
        const QString key = claveGuardada(m_name, m_color, side, scale) + QStringLiteral(":modo%1").arg(int(mode));
        QPixmap generated;
        if (QPixmapCache::find(key, &generated))
            return generated;
        QStyleOption option(0);
        option.palette = QGuiApplication::palette();
        generated = QApplication::style()->generatedIconPixmap(mode, drawn, &option);
        generated.setDevicePixelRatio(drawn.devicePixelRatio());
        QPixmapCache::insert(key, generated);
        return generated;
    }

    void paint(QPainter *painter, const QRect &rect, QIcon::Mode mode, QIcon::State state) override {
        const qreal ratio = painter->device() ? painter->device()->devicePixelRatioF() : 1.0;
        const QPixmap drawn = scaledPixmap(rect.size() * ratio, mode, state, ratio);
        if (drawn.isNull())
            return;
        const QSize shown = drawn.deviceIndependentSize().toSize();
        painter->drawPixmap(QStyle::alignedRect(Qt::LeftToRight, Qt::AlignCenter, shown, rect), drawn);
    }

    void virtual_hook(int id, void *data) override {
        switch (id) {
        case QIconEngine::ScaledPixmapHook: {
            auto *argument = static_cast<QIconEngine::ScaledPixmapArgument *>(data);
            argument->pixmap = scaledPixmap(argument->size, argument->mode, argument->state, argument->scale);
            break;
        }
        case QIconEngine::IsNullHook:
            *static_cast<bool *>(data) = isNull();
            break;
        default:
            QIconEngine::virtual_hook(id, data);
        }
    }

private:
    QString m_name;
    QColor m_color;
    int m_size;
};

} // namespace

QIcon icon(const QString &name, const QColor &color, int size) {
    if (size <= 0 || source(name).isEmpty())
        return {};
    return QIcon(new TintedIconEngine(name, color, size));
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
