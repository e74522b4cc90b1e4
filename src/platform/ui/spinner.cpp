/*
 * Draws a three-quarter ring that turns while the widget is shown. Showing it starts a timer, each
 * tick advances the angle and requests a repaint, and hiding it stops the timer but keeps the
 * angle.
 */
#include "platform/ui/spinner.h"

#include <QPainter>
#include <QTimerEvent>

Spinner::Spinner(QWidget *parent, int diameter, QColor color)
    : QWidget(parent)
    , m_diameter(diameter)
    , m_color(color) {
    setObjectName(QStringLiteral("spinner"));
    setFixedSize(diameter, diameter);
}

QSize Spinner::sizeHint() const {
    return {m_diameter, m_diameter};
}

void Spinner::setColor(const QColor &color) {
    m_color = color;
    update();
}

void Spinner::paintRing(QPainter &painter, int diameter, int angle, const QColor &color) {
    painter.setRenderHint(QPainter::Antialiasing);
    // Insetting by the whole stroke keeps the pen, which spreads half its width either side,
    // inside the square: diameter 36 gives stroke 3 and a 30-pixel arc box.
    const int stroke = std::max(2, diameter / 10);
    painter.setPen(QPen(color, stroke, Qt::SolidLine, Qt::RoundCap));
    const QRectF r(stroke, stroke, diameter - 2 * stroke, diameter - 2 * stroke);
    // Qt counts sixteenths of a degree counter-clockwise, so the minus sign makes a growing angle
    // turn clockwise.
    painter.drawArc(r, -angle * 16, 270 * 16);
}

void Spinner::paintEvent(QPaintEvent *) {
    QPainter p(this);
    paintRing(p, m_diameter, m_angle, m_color);
}

void Spinner::showEvent(QShowEvent *) {
    if (!m_timerId)
        m_timerId = startTimer(kFrameMs);
}

void Spinner::hideEvent(QHideEvent *) {
    if (m_timerId) {
        killTimer(m_timerId);
        m_timerId = 0;
    }
}

void Spinner::timerEvent(QTimerEvent *event) {
    if (event->timerId() != m_timerId)
        return;
    m_angle = (m_angle + kStepDegrees) % 360;
    update();
}
