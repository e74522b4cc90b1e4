/*
 * Routes geometry updates through ButtonRoom, handing it the rows' total height, a way to request
 * another update and the base class's own update to run.
 */
#include "platform/ui/table_clear_of_button.h"

#include <QHeaderView>

TableClearOfButton::TableClearOfButton(int rows, int columns, QWidget *parent)
    : QTableWidget(rows, columns, parent)
    , m_room(std::make_unique<ButtonRoom>(
          this, [this] { return verticalHeader()->length(); }, [this] { updateGeometries(); })) {}

TableClearOfButton::~TableClearOfButton() = default;

void TableClearOfButton::updateGeometries() {
    m_room->update([this] { QTableWidget::updateGeometries(); });
}
