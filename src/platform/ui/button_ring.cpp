#include "platform/ui/button_ring.h"

#include "platform/ui/spinner.h"

#include <QAbstractButton>
#include <QIconEngine>
#include <QPainter>
#include <QTimerEvent>

namespace {

// The ring as an icon that draws its present turn whenever the button paints: turning it is a repaint, never a
// new icon (which would lay the button's page out again on every frame).
class RingIcon final : public QIconEngine {
public:
    RingIcon(std::shared_ptr<const int> angle, QColor color)
        : m_angle(std::move(angle))
        , m_color(color) {}

    void paint(QPainter *painter, const QRect &rect, QIcon::Mode, QIcon::State) override {
        // In every mode its own colour: the button is disabled while it works.
        painter->save();
        painter->translate(rect.topLeft());
        Spinner::paintRing(*painter, std::min(rect.width(), rect.height()), *m_angle, m_color);
        painter->restore();
    }

    QPixmap pixmap(const QSize &size, QIcon::Mode mode, QIcon::State state) override {
        QPixmap frame(size);
        frame.fill(Qt::transparent);
        QPainter painter(&frame);
        paint(&painter, QRect(QPoint(), size), mode, state);
        return frame;
    }

    QIconEngine *clone() const override { return new RingIcon(m_angle, m_color); }

private:
    std::shared_ptr<const int> m_angle;
    QColor m_color;
};

} // namespace

ButtonRing::ButtonRing(QAbstractButton *button, int diameter, QColor color)
    : QObject(button)
    , m_button(button)
    , m_diameter(diameter)
    , m_angle(std::make_shared<int>(0))
    , m_ring(new RingIcon(m_angle, color)) {}

void ButtonRing::setRunning(bool running) {
    if (running == isRunning())
        return;
    if (running) {
        m_ownIcon = m_button->icon();
        m_ownIconSize = m_button->iconSize();
        m_button->setIconSize(QSize(m_diameter, m_diameter));
        m_button->setIcon(m_ring);
        m_timer = startTimer(Spinner::kFrameMs);
        return;
    }
    killTimer(m_timer);
    m_timer = 0;
    m_button->setIcon(m_ownIcon);
    m_button->setIconSize(m_ownIconSize);
}

void ButtonRing::timerEvent(QTimerEvent *event) {
    if (event->timerId() != m_timer)
        return;
    *m_angle = (*m_angle + Spinner::kStepDegrees) % 360;
    m_button->update();
}
