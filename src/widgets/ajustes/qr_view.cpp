/*
 * Encodes a text as a QR code when it changes and paints the kept code, so repainting never
 * encodes again.
 */
#include "widgets/ajustes/qr_view.h"

#include <QPainter>

QrView::QrView(int lado, QWidget *parent)
    : QWidget(parent) {
    setFixedSize(lado, lado);
}

void QrView::setTexto(const QString &texto) {
    if (texto == m_texto)
        return;
    m_texto = texto;
    m_codigo = texto.isEmpty() ? std::nullopt : QrCode::encode(texto, QrCode::Ecc::M);
    update();
}

void QrView::paintEvent(QPaintEvent *) {
    QPainter painter(this);
    painter.fillRect(rect(), Qt::white);
    if (m_codigo)
        m_codigo->paint(painter, QRectF(rect()).adjusted(4, 4, -4, -4), Qt::black, Qt::white, 2);
    painter.setPen(QPen(QColor(0xBD, 0xBD, 0xBD), 1));
    // The half-pixel inset centres the one-pixel line on the outermost pixels, so the frame is not
    // cut off at the edge.
    painter.drawRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5));
}
