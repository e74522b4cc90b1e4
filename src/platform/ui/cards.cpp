#include "platform/ui/cards.h"

#include "platform/ui/theme.h"

#include <QCache>
#include <QGraphicsDropShadowEffect>
#include <QHBoxLayout>
#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>
#include <QScrollArea>
#include <QScrollBar>
#include <QVBoxLayout>

#include <cmath>

namespace {

// What a card's body and shadow look like: its picture depends on nothing else.
struct ShadowedCardLook {
    QSize size;
    qreal ratio;
    QRgb background;
    QRgb border;
    int borderWidth;
    int radius;
    qreal blurRadius;
    QPointF offset;
    QRgb color;
    bool operator==(const ShadowedCardLook &) const = default;
    friend size_t qHash(const ShadowedCardLook &k, size_t seed = 0) {
        return qHashMulti(seed, k.size.width(), k.size.height(), k.ratio, k.background, k.border, k.borderWidth,
                          k.radius, k.blurRadius, k.offset.x(), k.offset.y(), k.color);
    }
};

// The pictures made so far, shared by every card of one look: a page that builds its cards anew on each redraw
// (the courier's order detail) and a list of cards of one size make each picture once, not once per card. Bounded
// by their bytes.
QCache<ShadowedCardLook, QImage> &shadowedCardPictures() {
    static QCache<ShadowedCardLook, QImage> pictures(24 * 1024 * 1024);
    return pictures;
}

} // namespace

// Draws a card's body and shadow from a picture that Qt's own drop shadow made of a bare card of the same size,
// colours and radius, then what lies on the card: the same pixels as that effect over the whole card, without
// rendering the card off screen and blurring it on every repaint.
class RoundedCardShadow : public QGraphicsEffect {
public:
    RoundedCardShadow(RoundedCard *card, qreal blurRadius, const QPointF &offset, const QColor &color)
        : QGraphicsEffect(card)
        , m_card(card)
        , m_blurRadius(blurRadius)
        , m_offset(offset)
        , m_color(color) {}

    // As QGraphicsDropShadowEffect's.
    QRectF boundingRectFor(const QRectF &rect) const override {
        return rect.united(
            rect.translated(m_offset).adjusted(-m_blurRadius, -m_blurRadius, m_blurRadius, m_blurRadius));
    }

    void forget() { m_picture = QImage(); }

protected:
    void draw(QPainter *painter) override {
        const QRect area = boundingRectFor(QRectF(m_card->rect())).toAlignedRect();
        const qreal dpr = painter->device() ? painter->device()->devicePixelRatio() : 1.0;
        if (m_picture.isNull() || m_pictureSize != m_card->size() || m_pictureRatio != dpr) {
            m_pictureSize = m_card->size();
            m_pictureRatio = dpr;
            const ShadowedCardLook look{m_card->size(),
                                        dpr,
                                        m_card->m_background.rgba(),
                                        m_card->m_border.rgba(),
                                        m_card->m_borderWidth,
                                        m_card->m_radius,
                                        m_blurRadius,
                                        m_offset,
                                        m_color.rgba()};
            if (const QImage *made = shadowedCardPictures().object(look)) {
                m_picture = *made;
            } else {
                m_picture = picture(area, dpr);
                shadowedCardPictures().insert(look, new QImage(m_picture), qMax<qsizetype>(1, m_picture.sizeInBytes()));
            }
        }
        painter->drawImage(area.topLeft(), m_picture);
        drawSource(painter);
    }

private:
    QImage picture(const QRect &area, qreal dpr) const {
        // A bare card of the same look under Qt's effect, on a transparent stand, laid out as the effect pads it.
        QWidget stand;
        stand.setAttribute(Qt::WA_NoSystemBackground);
        stand.setAttribute(Qt::WA_DontShowOnScreen);
        stand.resize(area.size());
        auto *bare = new RoundedCard(m_card->m_background, m_card->m_radius, &stand);
        if (m_card->m_borderWidth > 0)
            bare->setBorder(m_card->m_border, m_card->m_borderWidth);
        bare->setGeometry(QRect(-area.topLeft(), m_card->size()));
        auto *effect = new QGraphicsDropShadowEffect(bare);
        effect->setBlurRadius(m_blurRadius);
        effect->setOffset(m_offset);
        effect->setColor(m_color);
        bare->setGraphicsEffect(effect);
        QImage image(area.size() * dpr, QImage::Format_ARGB32_Premultiplied);
        image.setDevicePixelRatio(dpr);
        image.fill(Qt::transparent);
        stand.render(&image, QPoint(), QRegion(), QWidget::DrawChildren);
        return image;
    }

    RoundedCard *m_card;
    qreal m_blurRadius;
    QPointF m_offset;
    QColor m_color;
    QImage m_picture;
    QSize m_pictureSize;
    qreal m_pictureRatio = 0;
};

RoundedCard::RoundedCard(const QColor &background, int radius, QWidget *parent)
    : QFrame(parent)
    , m_background(background)
    , m_radius(radius) {}

void RoundedCard::setBackground(const QColor &background) {
    m_background = background;
    if (m_shadow)
        m_shadow->forget();
    update();
}

void RoundedCard::setBorder(const QColor &color, int width) {
    m_border = color;
    m_borderWidth = width;
    if (m_shadow)
        m_shadow->forget();
    update();
}

void RoundedCard::paintEvent(QPaintEvent *) {
    // With its shadow on, the body comes with the shadow's picture.
    if (m_shadow && m_shadow == graphicsEffect() && m_shadow->isEnabled())
        return;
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

void RoundedCard::setShadow(qreal blurRadius, const QPointF &offset, const QColor &color) {
    m_shadow = new RoundedCardShadow(this, blurRadius, offset, color);
    setGraphicsEffect(m_shadow);
}

FilledButton::FilledButton(const QString &text, const QColor &fill, const QColor &disabledFill, QWidget *parent)
    : QPushButton(text, parent)
    , m_fill(fill)
    , m_disabledFill(disabledFill) {
    QFont bold = font();
    bold.setBold(true);
    setFont(bold);
}

void FilledButton::paintEvent(QPaintEvent *) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    p.setBrush(isEnabled() ? m_fill : m_disabledFill);
    p.drawRoundedRect(QRectF(rect()), 8, 8);
    if (text().isEmpty())
        return;
    p.setPen(Qt::white);
    p.drawText(rect(), Qt::AlignCenter | Qt::TextShowMnemonic, text());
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

namespace {

// Gives an area's scroll bars their slim sheet once there is something to scroll: a page that fits, as the
// sign-in page does at its first paint, never parses or applies it. It starts at the area's first show, after its
// final size is set: while it is built, an area takes a passing size of a few pixels with something to scroll.
class SlimBarsWhenNeeded final : public QObject {
public:
    SlimBarsWhenNeeded(QAbstractScrollArea *area, QString sheet)
        : QObject(area)
        , m_area(area)
        , m_sheet(std::move(sheet)) {}

protected:
    bool eventFilter(QObject *watched, QEvent *event) override {
        if (watched != m_area || event->type() != QEvent::Show)
            return false;
        m_area->removeEventFilter(this);
        for (QScrollBar *bar : {m_area->verticalScrollBar(), m_area->horizontalScrollBar()}) {
            const auto style = [bar, sheet = m_sheet](int min, int max) {
                if (max > min && bar->styleSheet().isEmpty())
                    bar->setStyleSheet(sheet);
            };
            style(bar->minimum(), bar->maximum());
            connect(bar, &QScrollBar::rangeChanged, bar, style);
        }
        return false;
    }

private:
    QAbstractScrollArea *m_area;
    QString m_sheet;
};

} // namespace

RoundedCard *addScrollingCenteredCard(QWidget *page, int maxWidth, const QColor &scrollHandle) {
    auto *scroll = new QScrollArea(page);
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    // The page's own background shows through; only the scroll bars get a style sheet, so the card's widgets
    // keep the plain style (a sheet on the area would restyle, and slow down, everything inside it).
    scroll->viewport()->setAutoFillBackground(false);
    QColor hover = scrollHandle;
    hover.setAlpha(qMin(255, scrollHandle.alpha() * 2));
    scroll->installEventFilter(new SlimBarsWhenNeeded(scroll, Theme::slimScrollBars(scrollHandle, hover)));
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

DiagonalGradient::DiagonalGradient(const QColor &from, const QColor &to)
    : m_from(from)
    , m_to(to) {}

void DiagonalGradient::paint(QPainter &painter, const QRect &whole, const QRect &area) {
    const QRect target = area.intersected(whole);
    if (target.isEmpty())
        return;
    // As QLinearGradient(whole.topLeft(), whole.bottomRight()) runs, sampled at the pixels' centres.
    const qreal dx = whole.width() - 1, dy = whole.height() - 1;
    const QPaintDevice *device = painter.device();
    const bool onePixelPerUnit =
        device && device->devicePixelRatioF() == 1.0 && painter.worldTransform().type() <= QTransform::TxTranslate;
    // Translucent colours blended from a kept row come out a level or two off: those are Qt's fill.
    const bool opaque = m_from.alpha() == 255 && m_to.alpha() == 255;
    if (dx < 1 || !onePixelPerUnit || !opaque) {
        QLinearGradient gradient(whole.topLeft(), whole.bottomRight());
        gradient.setColorAt(0, m_from);
        gradient.setColorAt(1, m_to);
        // In bands: Qt hands a fill of more than about a hundred rows to a pool of painting threads, and starting
        // them held up the program's first paint.
        constexpr int kBand = 64;
        for (int y = target.top(); y <= target.bottom(); y += kBand)
            painter.fillRect(QRect(target.left(), y, target.width(), qMin(kBand, target.bottom() + 1 - y)), gradient);
        return;
    }
    // Pixel (x, y) of the page takes the value of pixel (x + (y + 0.5) * dy / dx) of one long row.
    const qreal slope = dy / dx;
    const auto shift = [slope](int row) { return int(std::lround((row + 0.5) * slope)); };
    if (m_rowFor != whole.size()) {
        m_row = QImage(whole.width() + shift(whole.height() - 1) + 1, 1, QImage::Format_RGB32);
        QPainter rowPainter(&m_row);
        rowPainter.setCompositionMode(QPainter::CompositionMode_Source);
        QLinearGradient along(QPointF(0, 0), QPointF((dx * dx + dy * dy) / dx, 0));
        along.setColorAt(0, m_from);
        along.setColorAt(1, m_to);
        // In short pieces: Qt steps a gradient along a span in fixed point, which drifts over a long one.
        constexpr int kPiece = 64;
        for (int x = 0; x < m_row.width(); x += kPiece)
            rowPainter.fillRect(QRect(x, 0, qMin(kPiece, m_row.width() - x), 1), along);
        m_rowFor = whole.size();
    }
    for (int y = target.top(); y <= target.bottom(); ++y)
        painter.drawImage(QPoint(target.left(), y), m_row,
                          QRect(shift(y - whole.top()) + target.left() - whole.left(), 0, target.width(), 1));
}
