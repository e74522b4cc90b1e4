#pragma once

#include <QCheckBox>
#include <QColor>

// The program's on/off switch: a rounded track with a white knob that sits left when off and right when on, so
// the state reads from the knob's place as well as from the colour (green on, grey off), followed by its text when
// it has one. A check box underneath: toggled(), setChecked() and a tap anywhere on it work as usual.
class ToggleSwitch : public QCheckBox {
    Q_OBJECT
public:
    explicit ToggleSwitch(QWidget *parent = nullptr);
    explicit ToggleSwitch(const QString &text, QWidget *parent = nullptr);

    void setOnColor(const QColor &color);
    // Where the knob is drawn, in this widget's coordinates (for tests and for the look's own checks).
    QRect knobRect() const;
    QRect trackRect() const;

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;
    bool hitButton(const QPoint &pos) const override;

private:
    QColor m_on{0x43, 0xA0, 0x47};
};
