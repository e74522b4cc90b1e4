/*
 * Holds one document tree and works out its layout from the width alone, both when a height is
 * asked for and on each paint, keeping no measured size between them.
 */
#include "platform/ui/document_view.h"

#include <QPainter>

#include <cmath>

DocumentView::DocumentView(QWidget *parent)
    : QWidget(parent) {
    QSizePolicy policy(QSizePolicy::Preferred, QSizePolicy::Preferred);
    policy.setHeightForWidth(true);
    setSizePolicy(policy);
}

void DocumentView::setContent(Doc::NodePtr content) {
    m_content = std::move(content);
    updateGeometry();
    update();
}

QStringList DocumentView::texts() const {
    QStringList out;
    if (m_content)
        m_content->collectTexts(out);
    return out;
}

int DocumentView::heightForWidth(int width) const {
    if (!m_content)
        return 0;
    // Rounded up so a fraction isn't cut off: 100.2 units ask for 101 pixels.
    return int(std::ceil(m_content->measure(width).height()));
}

QSize DocumentView::sizeHint() const {
    const int width = std::max(this->width(), 200);
    return QSize(width, heightForWidth(width));
}

void DocumentView::paintEvent(QPaintEvent *) {
    if (!m_content)
        return;
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setRenderHint(QPainter::TextAntialiasing);
    const QSizeF size = m_content->measure(width());
    // Arranged again on every paint, since the last measure may have been for a width a layout
    // only tried.
    m_content->arrange(QRectF(QPointF(0, 0), QSizeF(width(), size.height())));
    Doc::Canvas canvas(painter, 1.0);
    m_content->paint(canvas);
}
