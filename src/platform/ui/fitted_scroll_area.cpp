#include "platform/ui/fitted_scroll_area.h"

#include <QEvent>
#include <QScrollBar>

FittedScrollArea::FittedScrollArea(QWidget *parent)
    : QScrollArea(parent) {
    setWidgetResizable(true);
    setFrameShape(QFrame::NoFrame);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // Never taller than its content; shorter only down to its least height.
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Maximum);
    // The content's size hints change without telling the area: they reach the viewport, its parent.
    viewport()->installEventFilter(this);
}

int FittedScrollArea::fittedHeight() const {
    const QWidget *content = widget();
    if (!content)
        return QScrollArea::minimumSizeHint().height();
    const int width = viewport()->width() > 0 ? viewport()->width() : content->sizeHint().width();
    const int wanted = content->hasHeightForWidth() ? content->heightForWidth(width) : content->sizeHint().height();
    const int frame = 2 * frameWidth();
    return std::min(std::max(wanted, content->minimumSizeHint().height()) + frame, maximumHeight());
}

QSize FittedScrollArea::sizeHint() const {
    return QSize(QScrollArea::sizeHint().width(), fittedHeight());
}

QSize FittedScrollArea::minimumSizeHint() const {
    const int fitted = fittedHeight();
    return QSize(QScrollArea::minimumSizeHint().width(), m_least >= 0 ? std::min(fitted, m_least) : fitted);
}

void FittedScrollArea::setLeastHeight(int height) {
    m_least = height;
    updateGeometry();
}

bool FittedScrollArea::eventFilter(QObject *watched, QEvent *event) {
    if (watched == viewport() && event->type() == QEvent::LayoutRequest)
        updateGeometry();
    return QScrollArea::eventFilter(watched, event);
}

void FittedScrollArea::resizeEvent(QResizeEvent *event) {
    QScrollArea::resizeEvent(event);
    // Wrapped lines take another height at another width.
    if (width() != m_lastWidth) {
        m_lastWidth = width();
        updateGeometry();
    }
}
