#pragma once

#include <QColor>
#include <QFrame>

// A filled panel with rounded corners (the coloured boxes and tiles of the pages).
class RoundedCard : public QFrame {
    Q_OBJECT
public:
    explicit RoundedCard(const QColor &background = Qt::white, int radius = 12, QWidget *parent = nullptr);
    void setBackground(const QColor &background);
    void setBorder(const QColor &color, int width = 1);
    QColor background() const { return m_background; }

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    QColor m_background;
    QColor m_border;
    int m_borderWidth = 0;
    int m_radius;
};

// The white content panel that frames a page's body: 20 units from the edges, corner radius 8, a light shadow.
class ContentCard : public QWidget {
    Q_OBJECT
public:
    explicit ContentCard(QWidget *content, QWidget *parent = nullptr);
    QWidget *content() const { return m_content; }
    RoundedCard *panel() const { return m_panel; }

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    RoundedCard *m_panel;
    QWidget *m_content;
};

class QBoxLayout;
// Places `card` in the middle of `layout`'s area: as wide as the space allows up to `maxWidth`, as tall as its
// content asks, with the free space around it.
void addCenteredCard(QBoxLayout *layout, QWidget *card, int maxWidth);

// Fills `page` with a scroll area whose content is a white card centred as addCenteredCard places it (the
// sign-in and suspended pages), and answers the card for the page to fill. Its slim scroll bar has a handle of
// `scrollHandle` (a dark translucent grey by default; pass a light one over a dark page).
RoundedCard *addScrollingCenteredCard(QWidget *page, int maxWidth, const QColor &scrollHandle = QColor(0, 0, 0, 70));
