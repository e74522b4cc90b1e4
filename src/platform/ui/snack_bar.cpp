#include "platform/ui/snack_bar.h"

#include "platform/clock.h"
#include "platform/ui/icons.h"

#include <QDialog>
#include <QEvent>
#include <QGraphicsDropShadowEffect>
#include <QHBoxLayout>
#include <QLabel>

namespace {

// The window that hosts the bar: the first non-dialog window at or below `anchor`.
QWidget *hostWindow(const QWidget *anchor) {
    QWidget *w = anchor ? anchor->window() : nullptr;
    while (w && qobject_cast<QDialog *>(w) && w->parentWidget())
        w = w->parentWidget()->window();
    return w;
}

} // namespace

QColor SnackBar::colorOf(SnackKind kind) {
    switch (kind) {
    case SnackKind::Success:
        return QColor(0x43, 0xA0, 0x47);
    case SnackKind::Error:
        return QColor(0xE5, 0x39, 0x35);
    case SnackKind::Warning:
        return QColor(0xFB, 0x8C, 0x00);
    case SnackKind::Info:
        return QColor(0x19, 0x76, 0xD2);
    case SnackKind::Plain:
        break;
    }
    return QColor(0x32, 0x32, 0x32);
}

SnackBar *SnackBar::show(QWidget *anchor, const QString &text, SnackKind kind, std::chrono::milliseconds duration,
                         const QString &icon) {
    return showBar(anchor, text, kind, colorOf(kind), duration, icon);
}

SnackBar *SnackBar::show(QWidget *anchor, const QString &text, const QColor &background,
                         std::chrono::milliseconds duration) {
    return showBar(anchor, text, SnackKind::Plain, background, duration);
}

SnackBar *SnackBar::showBar(QWidget *anchor, const QString &text, SnackKind kind, const QColor &background,
                            std::chrono::milliseconds duration, const QString &icon) {
    QWidget *window = hostWindow(anchor);
    if (!window)
        return nullptr;
    const QList<SnackBar *> line = inLine(window);
    if (!line.isEmpty()) {
        SnackBar *last = line.last();
        // A repeated message (a retried save failing again) does not wait behind itself.
        if (last->text() == text && last->m_kind == kind && last->m_background == background && last->m_icon == icon) {
            last->m_duration = std::max(last->m_duration, duration);
            if (!last->m_waiting)
                last->m_timer->start(duration);
            return last;
        }
    }
    auto *bar = new SnackBar(window, text, kind, background, icon);
    bar->m_duration = duration;
    bar->m_waiting = !line.isEmpty();
    if (!bar->m_waiting)
        bar->start();
    return bar;
}

QList<SnackBar *> SnackBar::inLine(const QWidget *anchor) {
    QWidget *window = hostWindow(anchor);
    QList<SnackBar *> line;
    if (!window)
        return line;
    // Children keep the order in which they were made, which is the order of the messages.
    const auto bars = window->findChildren<SnackBar *>(QString(), Qt::FindDirectChildrenOnly);
    for (SnackBar *bar : bars) {
        if (bar->m_done)
            continue;
        if (bar->m_waiting)
            line.append(bar);
        else
            line.prepend(bar);
    }
    return line;
}

SnackBar *SnackBar::current(const QWidget *anchor) {
    const QList<SnackBar *> line = inLine(anchor);
    return !line.isEmpty() && !line.first()->m_waiting ? line.first() : nullptr;
}

void SnackBar::start() {
    m_waiting = false;
    m_timer->start(m_duration);
    place();
    QFrame::show();
    raise();
}

void SnackBar::dismiss() {
    if (m_done)
        return;
    m_done = true;
    m_timer->stop();
    hide();
    deleteLater();
    const QList<SnackBar *> line = inLine(this);
    if (!line.isEmpty() && line.first()->m_waiting)
        line.first()->start();
}

SnackBar::SnackBar(QWidget *window, const QString &text, SnackKind kind, const QColor &background, const QString &icon)
    : QFrame(window)
    , m_kind(kind)
    , m_background(background)
    , m_icon(icon)
    , m_timer(new ClockTimer(this)) {
    setObjectName(QStringLiteral("snackBar"));
    setAttribute(Qt::WA_StyledBackground);
    setStyleSheet(QStringLiteral("#snackBar { background: %1; border-radius: 6px; }").arg(background.name()));
    auto *layout = new QHBoxLayout(this);
    layout->setContentsMargins(16, 12, 16, 12);
    if (!icon.isEmpty()) {
        auto *symbol = new QLabel(this);
        symbol->setObjectName(QStringLiteral("snackBarIcon"));
        symbol->setPixmap(Icons::crisp(icon, Qt::white, 20, devicePixelRatioF()));
        layout->addWidget(symbol, 0, Qt::AlignTop);
        layout->setSpacing(10);
    }
    m_label = new QLabel(text, this);
    m_label->setObjectName(QStringLiteral("snackBarText"));
    m_label->setWordWrap(true);
    m_label->setStyleSheet(QStringLiteral("color: white;"));
    layout->addWidget(m_label);
    auto *shadow = new QGraphicsDropShadowEffect(this);
    shadow->setBlurRadius(12);
    shadow->setOffset(0, 2);
    shadow->setColor(QColor(0, 0, 0, 70));
    setGraphicsEffect(shadow);

    m_timer->setSingleShot(true);
    connect(m_timer, &ClockTimer::timeout, this, &SnackBar::dismiss);
    window->installEventFilter(this);
}

QString SnackBar::text() const {
    return m_label->text();
}

bool SnackBar::eventFilter(QObject *watched, QEvent *event) {
    if (watched == parentWidget() && event->type() == QEvent::Resize)
        place();
    return QFrame::eventFilter(watched, event);
}

void SnackBar::place() {
    QWidget *window = parentWidget();
    const int margin = 16;
    const int width = std::min(640, std::max(200, window->width() - 2 * margin));
    m_label->setFixedWidth(width - 32 - (m_icon.isEmpty() ? 0 : 30));
    adjustSize();
    const int height = sizeHint().height();
    setGeometry((window->width() - width) / 2, window->height() - height - margin, width, height);
}
