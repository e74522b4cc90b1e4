#include "platform/ui/button_room.h"

#include <QAbstractItemView>
#include <QEvent>
#include <QScrollBar>

#include <algorithm>

namespace {
constexpr int kGapAboveButton = 12; // between the last row and the button's top
} // namespace

ButtonRoom::ButtonRoom(QAbstractItemView *view, std::function<int()> rowsHeight, std::function<void()> updateGeometries)
    : m_view(view)
    , m_rowsHeight(std::move(rowsHeight))
    , m_updateGeometries(std::move(updateGeometries)) {
    view->installEventFilter(this);
    view->viewport()->installEventFilter(this);
}

void ButtonRoom::keepClear(QWidget *button) {
    if (m_button)
        m_button->removeEventFilter(this);
    m_button = button;
    m_view->setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
    if (m_button)
        m_button->installEventFilter(this);
    measure();
}

bool ButtonRoom::eventFilter(QObject *watched, QEvent *event) {
    switch (event->type()) {
    case QEvent::Move:
    case QEvent::Resize:
    case QEvent::Show:
    case QEvent::Hide:
        if (watched == m_button || watched == m_view || watched == m_view->viewport())
            measure();
        break;
    default:
        break;
    }
    return false;
}

void ButtonRoom::measure() {
    int room = 0;
    QWidget *window = m_view->window();
    if (m_button && m_button->window() == window && m_button->isVisibleTo(window)) {
        // In the window's coordinates: the button is no child of the view. Across the view's whole width, its
        // scroll bar's strip included: measured against the rows alone, a button over the strip would make room
        // only while the bar is off, and the bar the room brings would take it away again.
        const QRect button(m_button->mapTo(window, QPoint(0, 0)), m_button->size());
        const QRect view(m_view->mapTo(window, QPoint(0, 0)), m_view->size());
        const int bottom = m_view->viewport()->mapTo(window, QPoint(0, m_view->viewport()->height() - 1)).y();
        if (button.left() <= view.right() && button.right() >= view.left() && button.top() <= bottom)
            room = std::max(0, bottom - button.top() + 1 + kGapAboveButton);
    }
    if (room == m_room)
        return;
    m_room = room;
    m_updateGeometries();
}

void ButtonRoom::update(const std::function<void()> &base) {
    if (m_room <= 0 || m_view->verticalScrollMode() != QAbstractItemView::ScrollPerPixel) {
        base();
        return;
    }
    // The base sets the bar for the rows alone and lays the bars out at once. Where the rows fit but for the room,
    // it turned the bar off, the room turned it on again, the change of width laid the rows out again, and so on:
    // the view never rested (a core kept busy, clicks ignored). The bar stays on through the base's update.
    const bool hold = m_rowsHeight() + m_room > m_view->viewport()->height() &&
                      m_view->verticalScrollBarPolicy() == Qt::ScrollBarAsNeeded;
    if (hold)
        m_view->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    QScrollBar *bar = m_view->verticalScrollBar();
    // The base's range for the rows alone takes a view scrolled into the room back to the rows' end, on every
    // layout: it goes back where it was, as far as the room allows.
    const int value = bar->value();
    base();
    // Room past the rows: the bar reaches further than the rows' height alone.
    const int maximum = std::max(0, m_rowsHeight() + m_room - m_view->viewport()->height());
    if (bar->maximum() != maximum)
        bar->setRange(0, maximum);
    bar->setValue(std::min(value, maximum));
    if (hold)
        m_view->setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
}
