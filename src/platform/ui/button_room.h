#pragma once

#include <QObject>
#include <QPointer>

#include <functional>

class QAbstractItemView;
class QWidget;

// The room a view leaves under its last row for a button floating over its lower edge (the console's "Enviar
// Push", the chat list's "+"), so that scrolled to the end the last row and the actions on it stand clear of the
// button: as deep as the button reaches into the view, and none while the button is hidden or beside the view. The
// views that keep clear of a button (ListClearOfButton, TableClearOfButton) hold one and route their
// updateGeometries through it, and let it go before their own end.
class ButtonRoom : public QObject {
public:
    // `rowsHeight` answers the height of the view's rows (its contents) and `updateGeometries` runs the view's own
    // (overridden) update, which calls `update` below with its base class's.
    ButtonRoom(QAbstractItemView *view, std::function<int()> rowsHeight, std::function<void()> updateGeometries);

    // The button to keep clear of; the view scrolls by pixels from then on.
    void keepClear(QWidget *button);
    // The room under the last row now.
    int room() const { return m_room; }

    // The view's geometry update: `base` (its base class's) with the scroll bar reaching the room further. The bar
    // never turns off and on again within it, so the view's layout rests.
    void update(const std::function<void()> &base);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void measure();

    QAbstractItemView *m_view;
    std::function<int()> m_rowsHeight;
    std::function<void()> m_updateGeometries;
    QPointer<QWidget> m_button;
    int m_room = 0;
};
