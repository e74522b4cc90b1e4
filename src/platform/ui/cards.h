#pragma once

#include <QColor>
#include <QFrame>
#include <QImage>
#include <QPointer>
#include <QPushButton>

// A filled panel with rounded corners (the coloured boxes and tiles of the pages).
class RoundedCard : public QFrame {
    Q_OBJECT
public:
    explicit RoundedCard(const QColor &background = Qt::white, int radius = 12, QWidget *parent = nullptr);
    void setBackground(const QColor &background);
    void setBorder(const QColor &color, int width = 1);
    QColor background() const { return m_background; }
    // A drop shadow as QGraphicsDropShadowEffect draws it (`blurRadius`, `offset`, `color`), from a picture of the
    // card's body and its shadow made once per size. Qt's effect renders the card with everything on it off screen
    // and blurs that on every repaint of anything on it; the card's shape alone casts the shadow, since what lies
    // on it stays inside it. For a card with an opaque background.
    void setShadow(qreal blurRadius, const QPointF &offset, const QColor &color);

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    friend class RoundedCardShadow;

    QColor m_background;
    QColor m_border;
    int m_borderWidth = 0;
    int m_radius;
    QPointer<class RoundedCardShadow> m_shadow;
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

// A push button drawn as one rounded fill (`fill`, or `disabledFill` while disabled) with its text in white bold,
// as the main buttons of the sign-in and similar pages look. Drawn rather than styled: a style sheet is parsed
// and applied before the page's first paint, which is the program's first picture.
class FilledButton : public QPushButton {
    Q_OBJECT
public:
    FilledButton(const QString &text, const QColor &fill, const QColor &disabledFill, QWidget *parent = nullptr);

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    QColor m_fill;
    QColor m_disabledFill;
};

class QBoxLayout;
// Places `card` in the middle of `layout`'s area: as wide as the space allows up to `maxWidth`, as tall as its
// content asks, with the free space around it.
void addCenteredCard(QBoxLayout *layout, QWidget *card, int maxWidth);

// Fills `page` with a scroll area whose content is a white card centred as addCenteredCard places it (the
// sign-in and suspended pages), and answers the card for the page to fill. Its slim scroll bar has a handle of
// `scrollHandle` (a dark translucent grey by default; pass a light one over a dark page).
RoundedCard *addScrollingCenteredCard(QWidget *page, int maxWidth, const QColor &scrollHandle = QColor(0, 0, 0, 70));

// A gradient from the top-left corner of a rectangle to its bottom-right, as QLinearGradient draws it (to within
// one colour level), in a fraction of the time: along that diagonal each row is the row above shifted by
// height/width pixels, so every row is copied from one row computed once. Qt computes each pixel of a slanted
// gradient, which took a 1280x800 page's first paint about 3 ms. Translucent colours, and a painter that scales,
// get Qt's own fill.
class DiagonalGradient {
public:
    DiagonalGradient(const QColor &from, const QColor &to);
    // Paints the part `area` of the gradient that spans `whole`.
    void paint(QPainter &painter, const QRect &whole, const QRect &area);

private:
    QColor m_from;
    QColor m_to;
    QImage m_row;
    QSize m_rowFor;
};
