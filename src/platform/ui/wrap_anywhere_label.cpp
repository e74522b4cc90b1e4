/*
 * Measures and paints a label's text with the same wrapping flags, so the height given to the
 * layout matches the lines drawn. Both work inside the contents rectangle, and the measurements
 * add back what surrounds it.
 */
#include "platform/ui/wrap_anywhere_label.h"

#include <QPainter>
#include <QStyle>

WrapAnywhereLabel::WrapAnywhereLabel(const QString &text, QWidget *parent)
    : QLabel(text, parent) {
    setTextFormat(Qt::PlainText);
    setWordWrap(true);
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Preferred);
}

int WrapAnywhereLabel::textFlags() const {
    return int(alignment()) | Qt::TextWrapAnywhere;
}

QSize WrapAnywhereLabel::around() const {
    // Style sheet padding and borders must be applied before the contents rectangle is read.
    ensurePolished();
    return size() - contentsRect().size();
}

int WrapAnywhereLabel::heightForWidth(int width) const {
    const QSize extra = around();
    const int inside = qMax(1, width - extra.width());
    // The box is tall enough (1 << 20) that only the width limits the text.
    return fontMetrics().boundingRect(QRect(0, 0, inside, 1 << 20), textFlags(), text()).height() + extra.height();
}

QSize WrapAnywhereLabel::sizeHint() const {
    const int width = fontMetrics().horizontalAdvance(text()) + around().width();
    return {width, heightForWidth(width)};
}

QSize WrapAnywhereLabel::minimumSizeHint() const {
    // May shrink to about four letters, or to the text itself if shorter.
    const int width =
        qMin(fontMetrics().horizontalAdvance(text()), fontMetrics().horizontalAdvance(QStringLiteral("Mmmm"))) +
        around().width();
    return {width, fontMetrics().height() + around().height()};
}

void WrapAnywhereLabel::paintEvent(QPaintEvent *) {
    QPainter painter(this);
    drawFrame(&painter);
    style()->drawItemText(&painter, contentsRect(), textFlags(), palette(), isEnabled(), text(), foregroundRole());
}
