#include "platform/qr_code.h"

#include <QBuffer>
#include <QPainter>

#include <qrencode.h>

#include <algorithm>

namespace {

// Byte mode keeps the text exactly; beyond ASCII an ECI header says the bytes are UTF-8, or readers guess
// another character set.
QRcode *encodeUtf8(const QByteArray &utf8, QRecLevel level) {
    const bool ascii = std::all_of(utf8.begin(), utf8.end(), [](char c) { return (unsigned char)c < 0x80; });
    QRinput *input = QRinput_new2(0, level);
    if (!input)
        return nullptr;
    QRcode *code = nullptr;
    if ((ascii || QRinput_appendECIheader(input, 26) == 0) &&
        QRinput_append(input, QR_MODE_8, int(utf8.size()), reinterpret_cast<const unsigned char *>(utf8.constData())) ==
            0)
        code = QRcode_encodeInput(input);
    QRinput_free(input);
    return code;
}

} // namespace

std::optional<QrCode> QrCode::encode(const QString &text, Ecc ecc) {
    if (text.isEmpty())
        return std::nullopt;
    QRecLevel level = QR_ECLEVEL_M;
    switch (ecc) {
    case Ecc::L:
        level = QR_ECLEVEL_L;
        break;
    case Ecc::M:
        level = QR_ECLEVEL_M;
        break;
    case Ecc::Q:
        level = QR_ECLEVEL_Q;
        break;
    case Ecc::H:
        level = QR_ECLEVEL_H;
        break;
    }
    const QByteArray utf8 = text.toUtf8();
    QRcode *code = encodeUtf8(utf8, level);
    if (!code)
        return std::nullopt;
    QrCode out;
    out.m_size = code->width;
    out.m_dark.resize(code->width * code->width);
    for (int i = 0; i < code->width * code->width; ++i)
        out.m_dark[i] = code->data[i] & 1;
    QRcode_free(code);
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
