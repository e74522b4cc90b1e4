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

void Spinner::paintEvent(QPaintEvent *) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const int stroke = std::max(2, m_diameter / 10);
    QPen pen(m_color, stroke, Qt::SolidLine, Qt::RoundCap);
    p.setPen(pen);
    const QRectF r(stroke, stroke, m_diameter - 2 * stroke, m_diameter - 2 * stroke);
    p.drawArc(r, -m_angle * 16, 270 * 16);
}

void Spinner::showEvent(QShowEvent *) {
    if (!m_timerId)
        m_timerId = startTimer(40);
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
    m_angle = (m_angle + 12) % 360;
    update();
}
