#include "platform/ui/cards.h"

#include "platform/ui/theme.h"

#include <QHBoxLayout>
#include <QPainter>
#include <QPainterPath>
#include <QScrollArea>
#include <QScrollBar>
#include <QVBoxLayout>

RoundedCard::RoundedCard(const QColor &background, int radius, QWidget *parent)
    : QFrame(parent)
    , m_background(background)
    , m_radius(radius) {}

void RoundedCard::setBackground(const QColor &background) {
    m_background = background;
    update();
}

void RoundedCard::setBorder(const QColor &color, int width) {
    m_border = color;
    m_borderWidth = width;
    update();
}

void RoundedCard::paintEvent(QPaintEvent *) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const qreal inset = m_borderWidth / 2.0;
    QPainterPath path;
    path.addRoundedRect(QRectF(rect()).adjusted(inset, inset, -inset, -inset), m_radius, m_radius);
    p.fillPath(path, m_background);
    if (m_borderWidth > 0) {
        p.setPen(QPen(m_border, m_borderWidth));
        p.drawPath(path);
    }
}

ContentCard::ContentCard(QWidget *content, QWidget *parent)
    : QWidget(parent)
    , m_panel(new RoundedCard(Qt::white, 8, this))
    , m_content(content) {
    setObjectName(QStringLiteral("contentCard"));
    auto *outer = new QVBoxLayout(this);
    outer->setContentsMargins(20, 20, 20, 20);
    outer->addWidget(m_panel);
    auto *inner = new QVBoxLayout(m_panel);
    inner->setContentsMargins(0, 0, 0, 0);
    if (content)
        inner->addWidget(content);
}

void ContentCard::paintEvent(QPaintEvent *) {
    // A soft shadow drawn by hand: a graphics effect would re-render the whole page body off screen on
    // every repaint.
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    const QRectF panel = m_panel->geometry();
    for (int i = 1; i <= 5; ++i) {
        QPainterPath path;
        path.addRoundedRect(panel.adjusted(-i, -i + 2, i, i + 2), 8 + i, 8 + i);
        p.fillPath(path, QColor(0, 0, 0, 6));
    }
}

void addCenteredCard(QBoxLayout *layout, QWidget *card, int maxWidth) {
    card->setMaximumWidth(maxWidth);
    card->setMinimumWidth(std::min(maxWidth, 300));
    card->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Minimum);
    auto *row = new QHBoxLayout;
    row->addStretch(1);
    row->addWidget(card, 100);
    row->addStretch(1);
    layout->addStretch(1);
    layout->addLayout(row);
    layout->addStretch(1);
}

RoundedCard *addScrollingCenteredCard(QWidget *page, int maxWidth, const QColor &scrollHandle) {
    auto *scroll = new QScrollArea(page);
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    // The page's own background shows through; only the scroll bars get a style sheet, so the card's widgets
    // keep the plain style (a sheet on the area would restyle, and slow down, everything inside it).
    scroll->viewport()->setAutoFillBackground(false);
    QColor hover = scrollHandle;
    hover.setAlpha(qMin(255, scrollHandle.alpha() * 2));
    scroll->verticalScrollBar()->setStyleSheet(Theme::slimScrollBars(scrollHandle, hover));
    scroll->horizontalScrollBar()->setStyleSheet(Theme::slimScrollBars(scrollHandle, hover));
    auto *outer = new QVBoxLayout(page);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->addWidget(scroll);
    auto *viewport = new QWidget;
    auto *center = new QVBoxLayout(viewport);
    center->setContentsMargins(16, 24, 16, 24);
    auto *card = new RoundedCard(Qt::white, 16);
    addCenteredCard(center, card, maxWidth);
    scroll->setWidget(viewport);
    viewport->setAutoFillBackground(false); // setWidget turned it on
    return card;
}
