/*
 * Paints a check box as a sliding switch, leaving state, toggling and signals to QCheckBox. The
 * track's rectangle is centred in the widget's height, the knob's is derived from it and the
 * checked state, and painting uses both, so reported and drawn positions agree. The size hints
 * reserve room for the track and the full text.
 */
#include "platform/ui/toggle_switch.h"

#include <QPainter>
#include <QPainterPath>

namespace {
constexpr int kTrackWidth = 40;
constexpr int kTrackHeight = 22;
constexpr int kKnobMargin = 3;
constexpr int kTextGap = 10;
} // namespace

ToggleSwitch::ToggleSwitch(QWidget *parent)
    : ToggleSwitch(QString(), parent) {}

ToggleSwitch::ToggleSwitch(const QString &text, QWidget *parent)
    : QCheckBox(text, parent) {
    setCursor(Qt::PointingHandCursor);
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
}

void ToggleSwitch::setOnColor(const QColor &color) {
    m_on = color;
    update();
}

QRect ToggleSwitch::trackRect() const {
    return QRect(0, (height() - kTrackHeight) / 2, kTrackWidth, kTrackHeight);
}

QRect ToggleSwitch::knobRect() const {
    const QRect track = trackRect();
    const int side = kTrackHeight - 2 * kKnobMargin;
    // QRect::right() is the last pixel inside, hence the + 1. With a 16-pixel knob on a 40-pixel
    // track, on gives 39 - 3 - 16 + 1 = 21, leaving 3 pixels free at the right as off does at the
    // left.
    const int x = isChecked() ? track.right() - kKnobMargin - side + 1 : track.left() + kKnobMargin;
    return QRect(x, track.top() + kKnobMargin, side, side);
}

QSize ToggleSwitch::sizeHint() const {
    const QFontMetrics fm = fontMetrics();
    const int textWidth = text().isEmpty() ? 0 : kTextGap + fm.horizontalAdvance(text());
    // The extra pixels leave space for the focus ring, drawn just outside the track; without a
    // taller font the height is 26.
    return QSize(kTrackWidth + textWidth + 2, std::max(kTrackHeight + 4, fm.height() + 4));
}

QSize ToggleSwitch::minimumSizeHint() const {
    return sizeHint();
}

// The whole widget takes the click, since the style's own check box area need not match what is
// painted here.
bool ToggleSwitch::hitButton(const QPoint &pos) const {
    return rect().contains(pos);
}

void ToggleSwitch::paintEvent(QPaintEvent *) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const bool on = isChecked();
    QColor track = on ? m_on : QColor(0xBD, 0xBD, 0xBD);
    if (!isEnabled())
        track = track.lighter(135);
    const QRectF t = QRectF(trackRect()).adjusted(0.5, 0.5, -0.5, -0.5);
    p.setPen(Qt::NoPen);
    p.setBrush(track);
    p.drawRoundedRect(t, t.height() / 2, t.height() / 2);
    // A faint ring keeps the white knob readable on the light grey track.
    const QRectF knob = QRectF(knobRect());
    p.setBrush(Qt::white);
    p.setPen(QPen(QColor(0, 0, 0, 40), 1));
    p.drawEllipse(knob);
    if (hasFocus()) {
        p.setBrush(Qt::NoBrush);
        p.setPen(QPen(QColor(0x1E, 0x88, 0xE5), 1.5));
        p.drawRoundedRect(t.adjusted(-1, -1, 1, 1), t.height() / 2 + 1, t.height() / 2 + 1);
    }
    if (!text().isEmpty()) {
        p.setPen(palette().color(isEnabled() ? QPalette::Active : QPalette::Disabled, QPalette::WindowText));
        const QRect textRect(kTrackWidth + kTextGap, 0, width() - kTrackWidth - kTextGap, height());
        // Text is shortened only when the widget is forced narrower than its hint.
        p.drawText(textRect, Qt::AlignVCenter | Qt::AlignLeft | Qt::TextSingleLine,
                   fontMetrics().elidedText(text(), Qt::ElideRight, textRect.width()));
    }
}
