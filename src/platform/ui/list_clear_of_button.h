#pragma once

#include "platform/ui/button_room.h"

#include <QListView>

#include <memory>

// A list with a button floating over its lower edge (the console's companies under "Enviar Push", the chat list
// under "+"): scrolled to its end, it leaves room under its last row so that row, and the actions on it, stand
// clear of the button (ButtonRoom).
class ListClearOfButton : public QListView {
    Q_OBJECT
public:
    explicit ListClearOfButton(QWidget *parent = nullptr);
    ~ListClearOfButton() override;

    // The button to keep clear of; the list scrolls by pixels from then on.
    void keepClear(QWidget *button) { m_room->keepClear(button); }
    // The room the list leaves under its last row now.
    int endRoom() const { return m_room->room(); }

protected:
    void resizeEvent(QResizeEvent *event) override;
    void updateGeometries() override;

private:
    // Gone before the view is taken apart, so its watch never calls into a half-destroyed view.
    std::unique_ptr<ButtonRoom> m_room;
};
