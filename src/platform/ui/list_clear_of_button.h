#pragma once

#include <QListView>
#include <QPointer>

// A list with a button floating over its lower edge (the console's "Enviar Push", the chat list's "+"): scrolled
// to its end, the list leaves room under its last row so that row, and the actions on it, stand clear of the
// button. The room follows the button's place and is none while the button is hidden or beside the list.
class ListClearOfButton : public QListView {
    Q_OBJECT
public:
    explicit ListClearOfButton(QWidget *parent = nullptr);

    // The button to keep clear of; the list scrolls by pixels from then on.
    void keepClear(QWidget *button);
    // The room the list leaves under its last row now.
    int endRoom() const { return m_room; }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    void moveEvent(QMoveEvent *event) override;
    void updateGeometries() override;

private:
    void measure();

    QPointer<QWidget> m_button;
    int m_room = 0;
};
