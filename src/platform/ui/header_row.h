#pragma once

#include <QWidget>

class QBoxLayout;

// A page's header row in two parts: its lead (a title, a search field that takes what is left) and its actions.
// Side by side while the lead at its minimum and the actions at their full width fit; otherwise the actions go on a
// line of their own under the lead, at its right. So a page's actions, its main one among them, never run past the
// page's edge nor hide behind a sideways scroll bar in a narrow window. The choice follows the width alone: a
// window resized back and forth ends as it began.
class HeaderRow : public QWidget {
    Q_OBJECT
public:
    HeaderRow(QWidget *lead, QWidget *actions, int spacing, QWidget *parent = nullptr);

    // Whether the actions stand under the lead now.
    bool stacked() const;

    QSize minimumSizeHint() const override;

protected:
    void resizeEvent(QResizeEvent *event) override;

private:
    void arrange(int width);

    QWidget *m_lead;
    QWidget *m_actions;
    QBoxLayout *m_layout;
};
