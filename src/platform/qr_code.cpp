/*
 * Turns a text into a square grid of dark and light modules and draws that grid, either through a
 * QPainter or straight into the pixels of an image. The grid comes from the encoder behind
 * extraParts(), which reports the side length and hands back the flags that dark() reads row by
 * row. Both drawing routes add the quiet zone on each side before scaling the total to the target.
 */
#include "platform/qr_code.h"

#include "platform/extra_parts.h"

#include <QBuffer>
#include <QPainter>

std::optional<QrCode> QrCode::encode(const QString &text, Ecc ecc) {
    if (text.isEmpty())
        return std::nullopt;
    // The encoder is optional, so its absence gives the same empty result as a text that does not
    // fit; callers cannot tell the two apart.
    if (!extraParts())
        return std::nullopt;
    QrCode out;
    std::optional<QVector<bool>> dark = extraParts()->encodeQr(text.toUtf8(), int(ecc), &out.m_size);
    if (!dark)
        return std::nullopt;
    out.m_dark = std::move(*dark);
    return out;
}

void QrCode::paint(QPainter &painter, const QRectF &rect, const QColor &color, const QColor &background,
                   int quietZone) const {
    const int total = m_size + 2 * quietZone;
    if (total <= 0)
        return;
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing, false);
    painter.fillRect(rect, background);
    const qreal step = rect.width() / total;
    painter.setPen(Qt::NoPen);
    painter.setBrush(color);
    for (int y = 0; y < m_size; ++y) {
        // Runs of dark modules as one rectangle each: fewer seams between neighbours.
        int x = 0;
        while (x < m_size) {
            if (!dark(x, y)) {
                ++x;
                continue;
            }
            int end = x;
            while (end < m_size && dark(end, y))
                ++end;
            painter.drawRect(QRectF(rect.left() + (quietZone + x) * step, rect.top() + (quietZone + y) * step,
                                    (end - x) * step, step));
            x = end;
        }
    }
    painter.restore();
}

QImage QrCode::toImage(int pixels, const QColor &color, const QColor &background, int quietZone) const {
    QImage image(pixels, pixels, QImage::Format_RGB32);
    image.fill(background);
    const int total = m_size + 2 * quietZone;
    if (total <= 0)
        return image;
    const QRgb ink = color.rgb();
    // Start pixel of a module, rounded down. With 29 modules in all and 100 pixels, module 4
    // starts at 13 and module 5 at 17, so it is 4 pixels wide. Each module ends where its
    // neighbour starts, which leaves neither gaps nor overlaps although widths can differ by a
    // pixel.
    const auto edge = [pixels, total](int module) { return module * pixels / total; };
    for (int y = 0; y < m_size; ++y) {
        for (int x = 0; x < m_size; ++x) {
            if (!dark(x, y))
                continue;
            for (int py = edge(quietZone + y); py < edge(quietZone + y + 1); ++py) {
                QRgb *line = reinterpret_cast<QRgb *>(image.scanLine(py));
                for (int px = edge(quietZone + x); px < edge(quietZone + x + 1); ++px)
                    line[px] = ink;
            }
        }
    }
    return image;
}

QByteArray QrCode::toPng(const QImage &image) {
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    if (!image.save(&buffer, "PNG"))
        return {};
    return bytes;
}
