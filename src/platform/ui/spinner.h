#pragma once

#include <QColor>
#include <QWidget>

class QPainter;

// The indeterminate circular progress indicator.
class Spinner : public QWidget {
    Q_OBJECT
public:
    explicit Spinner(QWidget *parent = nullptr, int diameter = 36, QColor color = QColor(0x1E, 0x88, 0xE5));
    QSize sizeHint() const override;
    void setColor(const QColor &color);

    // How the ring turns: a step of this many degrees every frame.
    static constexpr int kFrameMs = 40;
    static constexpr int kStepDegrees = 12;
    // Draws the ring, `diameter` pixels wide at the painter's origin, turned `angle` degrees.
    static void paintRing(QPainter &painter, int diameter, int angle, const QColor &color);

protected:
    void paintEvent(QPaintEvent *event) override;
    void showEvent(QShowEvent *event) override;
    void hideEvent(QHideEvent *event) override;
    void timerEvent(QTimerEvent *event) override;

private:
    int m_diameter;
    QColor m_color;
    int m_angle = 0;
    int m_timerId = 0;
};
