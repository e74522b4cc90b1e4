#pragma once

#include "platform/ui/button_room.h"

#include <QTableWidget>

#include <memory>

// A table with a button floating over its lower edge (the console's users under "Enviar Push"): scrolled to its
// end, it leaves room under its last row so the actions in that row stand clear of the button (ButtonRoom).
class TableClearOfButton : public QTableWidget {
    Q_OBJECT
public:
    TableClearOfButton(int rows, int columns, QWidget *parent = nullptr);
    ~TableClearOfButton() override;

    // The button to keep clear of; the table scrolls by pixels from then on.
    void keepClear(QWidget *button) { m_room->keepClear(button); }
    // The room the table leaves under its last row now.
    int endRoom() const { return m_room->room(); }

protected:
    void updateGeometries() override;

private:
    // Gone before the view is taken apart, so its watch never calls into a half-destroyed view.
    std::unique_ptr<ButtonRoom> m_room;
};
