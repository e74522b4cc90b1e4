/*
 * Paints the panel of auto-raise tool buttons as a translucent rounded wash and leaves other
 * primitives to the base style. drawPrimitive takes the hue from contentColour and adds only the
 * opacity. contentColour averages an icon's pixels once and keeps the answer in a static table
 * shared by all instances, so later repaints cost a lookup.
 */
#include "platform/ui/kit_style.h"

#include <QHash>
#include <QPainter>
#include <QStyleFactory>
#include <QStyleOption>
#include <QToolButton>

namespace {

// The colour of what a tool button shows: its icon's (the mean of its opaque pixels), else its text's.
QColor contentColour(const QStyleOption *option, const QWidget *widget) {
    const auto *button = qobject_cast<const QToolButton *>(widget);
    if (!button || button->icon().isNull() || button->toolButtonStyle() == Qt::ToolButtonTextOnly)
        return option->palette.color(QPalette::ButtonText);
    static QHash<qint64, QColor> known;
    const qint64 key = button->icon().cacheKey();
    if (const auto it = known.constFind(key); it != known.constEnd())
        return it.value();
    // ARGB32 is not premultiplied, so each scan line reads as QRgb and a half-transparent pixel
    // still gives its full colour.
    const QImage image = button->icon().pixmap(button->iconSize()).toImage().convertToFormat(QImage::Format_ARGB32);
    double red = 0, green = 0, blue = 0;
    int count = 0;
    for (int y = 0; y < image.height(); ++y) {
        const auto *line = reinterpret_cast<const QRgb *>(image.constScanLine(y));
        for (int x = 0; x < image.width(); ++x) {
            // Pixels under half opacity stay out of the mean; the empty background would otherwise
            // pull it towards black.
            if (qAlpha(line[x]) < 128)
                continue;
            red += qRed(line[x]);
            green += qGreen(line[x]);
            blue += qBlue(line[x]);
            ++count;
        }
    }
    const QColor colour = count ? QColor(qRound(red / count), qRound(green / count), qRound(blue / count))
                                : option->palette.color(QPalette::ButtonText);
    // Tested before the insert, so the table peaks at 513 entries and then restarts with one.
    if (known.size() > 512) // icons made anew on every change of state (an edit action's pencil and disk)
        known.clear();
    known.insert(key, colour);
    return colour;
}

} // namespace

KitStyle::KitStyle()
    : QProxyStyle(QStyleFactory::create(QStringLiteral("Fusion"))) {}

void KitStyle::drawPrimitive(PrimitiveElement element, const QStyleOption *option, QPainter *painter,
                             const QWidget *widget) const {
    // Called for an auto-raise button only while it is hovered, pressed or checked.
    if (element != PE_PanelButtonTool || !(option->state & State_AutoRaise)) {
        QProxyStyle::drawPrimitive(element, option, painter, widget);
        return;
    }
    QColor wash = contentColour(option, widget);
    // Pressed is tested before checked, so a checked button still darkens from 0.18 to 0.24 while
    // held down.
    wash.setAlphaF(option->state & State_Sunken ? 0.24 : option->state & State_On ? 0.18 : 0.14);
    const QRectF area = QRectF(option->rect).adjusted(0.5, 0.5, -0.5, -0.5);
    // Half the shorter side caps the radius: a panel 10 pixels high is 9 after the inset and gets
    // 4.5, not 6.
    const qreal radius = std::min<qreal>(6.0, std::min(area.width(), area.height()) / 2);
    painter->save();
    painter->setRenderHint(QPainter::Antialiasing);
    painter->setPen(Qt::NoPen);
    painter->setBrush(wash);
    painter->drawRoundedRect(area, radius, radius);
    painter->restore();
}
