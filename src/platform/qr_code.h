#pragma once

#include <QByteArray>
#include <QColor>
#include <QImage>
#include <QRectF>
#include <QString>
#include <QVector>

#include <optional>

class QPainter;

// A QR code from libqrencode: the version chosen automatically for the text (UTF-8, byte mode).
class QrCode {
public:
    enum class Ecc { L, M, Q, H };

    // None for an empty text or when the text does not fit any version.
    static std::optional<QrCode> encode(const QString &text, Ecc ecc = Ecc::M);

    int modules() const { return m_size; } // modules along one side, without the quiet zone
    bool dark(int x, int y) const { return m_dark[y * m_size + x]; }

    // Square modules in `color` on `background`, filling the square `rect`, with `quietZone` light modules
    // around them (scanners need some).
    void paint(QPainter &painter, const QRectF &rect, const QColor &color, const QColor &background,
               int quietZone) const;
    // The same at `pixels` × `pixels`; module edges fall on whole pixels.
    QImage toImage(int pixels, const QColor &color, const QColor &background, int quietZone) const;

    static QByteArray toPng(const QImage &image);

private:
    int m_size = 0;
    QVector<bool> m_dark;
};
