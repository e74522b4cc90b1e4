#include "platform/ui/list_clear_of_button.h"

#include <QEvent>
#include <QResizeEvent>
#include <QScrollBar>

namespace {
constexpr int kGapAboveButton = 12; // between the last row and the button's top
} // namespace

ListClearOfButton::ListClearOfButton(QWidget *parent)
    : QListView(parent) {}

void ListClearOfButton::keepClear(QWidget *button) {
    if (m_button)
        m_button->removeEventFilter(this);
    m_button = button;
    setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
    if (m_button)
        m_button->installEventFilter(this);
    measure();
}

bool ListClearOfButton::eventFilter(QObject *watched, QEvent *event) {
    if (watched == m_button) {
        switch (event->type()) {
        case QEvent::Move:
        case QEvent::Resize:
        case QEvent::Show:
        case QEvent::Hide:
            measure();
            break;
        default:
            break;
        }
    }
    return QListView::eventFilter(watched, event);
}

void ListClearOfButton::resizeEvent(QResizeEvent *event) {
    QListView::resizeEvent(event);
    // The scroll bar may show for the room alone, after the rows were laid out: they take the narrower width
    // (a list laid out top to bottom does not follow a change of width by itself).
    if (event->size().width() != event->oldSize().width())
        scheduleDelayedItemsLayout();
    measure();
}

void ListClearOfButton::moveEvent(QMoveEvent *event) {
    QListView::moveEvent(event);
    measure();
}

void ListClearOfButton::measure() {
    int room = 0;
    if (m_button && m_button->isVisibleTo(m_button->window())) {
        // Both in the window's coordinates: the button is no child of the list.
        const QRect buttonRect(m_button->mapTo(m_button->window(), QPoint(0, 0)), m_button->size());
        const QRect view(viewport()->mapTo(window(), QPoint(0, 0)), viewport()->size());
        if (m_button->window() == window() && buttonRect.left() <= view.right() && buttonRect.right() >= view.left())
            room = std::max(0, view.bottom() - buttonRect.top() + 1 + kGapAboveButton);
    }
    if (room == m_room)
        return;
    m_room = room;
    updateGeometries();
}

void ListClearOfButton::updateGeometries() {
    QListView::updateGeometries();
    if (m_room <= 0 || verticalScrollMode() != QAbstractItemView::ScrollPerPixel)
        return;
    // Room past the rows: the bar reaches further than the rows' height alone.
    const int maximum = std::max(0, contentsSize().height() + m_room - viewport()->height());
    if (verticalScrollBar()->maximum() != maximum)
        verticalScrollBar()->setRange(0, maximum);
}
