#pragma once

#include <QColor>
#include <QIcon>
#include <QObject>
#include <QSize>

#include <memory>

class QAbstractButton;

// The progress ring of a button at work that keeps showing its text ("Subiendo..."): drawn as the button's icon,
// so the button's style lays it beside the text, where an icon goes, and never over a letter (a ring laid over
// the button by hand covered the text's first letter). It keeps its colour while the button is disabled, and the
// icon the button had comes back when the ring stops.
class ButtonRing : public QObject {
public:
    ButtonRing(QAbstractButton *button, int diameter, QColor color);

    void setRunning(bool running);
    bool isRunning() const { return m_timer != 0; }

protected:
    void timerEvent(QTimerEvent *event) override;

private:
    QAbstractButton *m_button;
    int m_diameter;
    std::shared_ptr<int> m_angle; // the turn the ring's icon draws
    QIcon m_ring;
    int m_timer = 0;
    QIcon m_ownIcon;
    QSize m_ownIconSize;
};
