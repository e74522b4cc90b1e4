#include "platform/ui/list_clear_of_button.h"

#include <QResizeEvent>

ListClearOfButton::ListClearOfButton(QWidget *parent)
    : QListView(parent)
    , m_room(std::make_unique<ButtonRoom>(
          this, [this] { return contentsSize().height(); }, [this] { updateGeometries(); })) {}

ListClearOfButton::~ListClearOfButton() = default;

void ListClearOfButton::resizeEvent(QResizeEvent *event) {
    QListView::resizeEvent(event);
    // The scroll bar may show for the room alone, after the rows were laid out: they take the narrower width
    // (a list laid out top to bottom does not follow a change of width by itself).
    if (event->size().width() != event->oldSize().width())
        scheduleDelayedItemsLayout();
}

void ListClearOfButton::updateGeometries() {
    m_room->update([this] { QListView::updateGeometries(); });
}
