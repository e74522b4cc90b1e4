/*
 * Paints one sidebar row by hand and keeps the state behind its look. The setters store a value
 * and ask for a repaint only when it changed; paintEvent then draws background, symbol, title,
 * padlock and badge from that state, in that order. Selection changes the font weight and barring
 * narrows the title's room, so measuring and drawing share fuenteTitulo, rectTitulo and
 * textoMostrado, which keeps the cut title and the padlock behind it in step.
 */
#include "widgets/sidebar_menu_item.h"

#include "platform/ui/icons.h"

#include <QPainter>
#include <QPainterPath>

namespace {
constexpr int kHeight = 48;
constexpr int kIcon = 22;
// The insets keep room for the longest title in bold (and for a barred one's padlock) also where the menu's scroll
// bar takes its 10 px of the sidebar's width.
constexpr int kRellenoItem = 14;
constexpr int kEspacioIcono = 10;
constexpr int kRellenoDerecho = 6;
const QColor kBadge(0xE5, 0x39, 0x35);
} // namespace

SidebarMenuItem::SidebarMenuItem(QString route, const QString &title, QString iconName, QWidget *parent)
    : QAbstractButton(parent)
    , m_route(std::move(route))
    , m_iconName(std::move(iconName)) {
    setText(title);
    setObjectName(QStringLiteral("menu_") + (m_route.isEmpty() ? QStringLiteral("logout") : m_route));
    setCursor(Qt::PointingHandCursor);
    setFocusPolicy(Qt::TabFocus);
    setMinimumHeight(kHeight);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    setAttribute(Qt::WA_Hover);
}

void SidebarMenuItem::setSelected(bool selected) {
    if (m_selected != selected) {
        m_selected = selected;
        update();
    }
}

// Changes the look only: the button stays enabled and still emits clicked, so whoever handles the
// click has to check the barred state.
void SidebarMenuItem::setBarred(bool barred) {
    if (m_barred != barred) {
        m_barred = barred;
        update();
    }
}

void SidebarMenuItem::setBadgeCount(int count) {
    count = qMax(0, count);
    if (m_badgeCount != count) {
        m_badgeCount = count;
        update();
    }
}

QString SidebarMenuItem::badgeTextFor(int count) {
    if (count <= 0)
        return QString();
    return count >= 100 ? QStringLiteral("99+") : QString::number(count);
}

QString SidebarMenuItem::badgeText() const {
    // A barred entry never shows a badge.
    return m_barred ? QString() : badgeTextFor(m_badgeCount);
}

QSize SidebarMenuItem::sizeHint() const {
    return {248, kHeight};
}

void SidebarMenuItem::enterEvent(QEnterEvent *event) {
    m_hover = true;
    update();
    QAbstractButton::enterEvent(event);
}

void SidebarMenuItem::leaveEvent(QEvent *event) {
    m_hover = false;
    update();
    QAbstractButton::leaveEvent(event);
}

QFont SidebarMenuItem::fuenteTitulo() const {
    QFont font = this->font();
    font.setWeight(m_selected ? QFont::DemiBold : QFont::Normal);
    return font;
}

// At the hinted width of 248 the box runs from 8 to 240 and the title starts at 8 + 14 + 22 + 10 =
// 54, which leaves 240 - 54 - 6 = 180 px, or 158 when barred. The 22 px taken off hold the
// padlock: a 6 px gap and its 14 px width.
QRect SidebarMenuItem::rectTitulo() const {
    const QRectF box = QRectF(rect()).adjusted(8, 2, -8, -2);
    const int textX = int(box.left()) + kRellenoItem + kIcon + kEspacioIcono;
    const int lockSpace = m_barred ? 22 : 0;
    return QRect(textX, 0, int(box.right()) - textX - kRellenoDerecho - lockSpace, height());
}

QString SidebarMenuItem::textoMostrado() const {
    return QFontMetrics(fuenteTitulo()).elidedText(text(), Qt::ElideRight, rectTitulo().width());
}

void SidebarMenuItem::paintEvent(QPaintEvent *) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const QRectF box = QRectF(rect()).adjusted(8, 2, -8, -2);
    if (m_selected || (m_hover && !m_barred)) {
        p.setPen(Qt::NoPen);
        p.setBrush(QColor(255, 255, 255, m_selected ? 26 : 13));
        p.drawRoundedRect(box, 8, 8);
    }
    // Set after the background is drawn, so the highlight of a selected barred entry is not dimmed
    // with its symbol and title.
    if (m_barred)
        p.setOpacity(0.5);

    // Barred entries draw symbol and title in half-white on top of the half opacity.
    const QColor ink = m_barred ? QColor(255, 255, 255, 128) : QColor(255, 255, 255, m_selected ? 255 : 220);
    const int iconX = int(box.left()) + kRellenoItem;
    const int iconY = (height() - kIcon) / 2;
    p.drawPixmap(iconX, iconY, Icons::crisp(m_iconName, ink, kIcon, devicePixelRatioF()));

    const QFont font = fuenteTitulo();
    p.setFont(font);
    p.setPen(ink);
    const QRect textRect = rectTitulo();
    const QString shown = textoMostrado();
    p.drawText(textRect, Qt::AlignVCenter | Qt::AlignLeft, shown);
    if (m_barred) {
        const int lockX = textRect.left() + QFontMetrics(font).horizontalAdvance(shown) + 6;
        p.drawPixmap(lockX, (height() - 14) / 2, Icons::crisp(QStringLiteral("lock"), ink, 14, devicePixelRatioF()));
    }

    const QString badge = badgeText();
    if (!badge.isEmpty()) {
        p.setOpacity(1.0);
        QFont small = this->font();
        small.setBold(true);
        small.setPixelSize(10);
        const QFontMetrics fm(small);
        // At its least width of 16 the pill is a circle; longer text widens it to both sides of a
        // fixed centre, 2 px right of the symbol's edge. In a 48 px row the symbol spans x 22 to
        // 44 and starts at y 13, so the centre is x = 46 and the top y = 5.
        const qreal w = qMax<qreal>(16, fm.horizontalAdvance(badge) + 8);
        const QRectF pill(iconX + kIcon - w / 2 + 2, iconY - 8, w, 16);
        p.setPen(Qt::NoPen);
        p.setBrush(kBadge);
        p.drawRoundedRect(pill, 8, 8);
        p.setFont(small);
        p.setPen(Qt::white);
        p.drawText(pill, Qt::AlignCenter, badge);
    }
}
