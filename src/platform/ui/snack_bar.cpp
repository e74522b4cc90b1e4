#include "platform/ui/snack_bar.h"

#include "platform/clock.h"
#include "platform/ui/icons.h"
#include "platform/ui/navigator.h"
#include "platform/ui/spinner.h"

#include <QAbstractSpinBox>
#include <QDialog>
#include <QEvent>
#include <QGraphicsDropShadowEffect>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QTextEdit>
#include <QTimer>

#include <tuple>

namespace {

// The window that hosts the bar: the first non-dialog window at or below `anchor`.
QWidget *hostWindow(const QWidget *anchor) {
    QWidget *w = anchor ? anchor->window() : nullptr;
    while (w && qobject_cast<QDialog *>(w) && w->parentWidget())
        w = w->parentWidget()->window();
    return w;
}

// Marks the part of a page that its messages stand in.
constexpr const char *kPageArea = "quenzarSnackArea";

// The navigator of `window` and its page that `anchor` belongs to (through the dialogs it is in), else the page on
// top; none where the window has no navigator (a page not pushed yet is its own window).
std::pair<Navigator *, QWidget *> pageOf(const QWidget *anchor, QWidget *window) {
    const QWidget *base = anchor;
    while (base && base->window() != window && base->window()->parentWidget())
        base = base->window()->parentWidget();
    Navigator *navigator = Navigator::of(base);
    if (!navigator) {
        auto *host = window->findChild<NavigatorHost *>();
        navigator = host ? host->navigator() : nullptr;
    }
    if (!navigator)
        return {nullptr, nullptr};
    for (int i = navigator->depth() - 1; i >= 0; --i) {
        QWidget *page = navigator->pageAt(i);
        if (page && base && (page == base || page->isAncestorOf(base)))
            return {navigator, page};
    }
    return {navigator, navigator->current()};
}

// Whether `widget` is a field the user types into.
bool isInput(const QWidget *widget) {
    if (auto *line = qobject_cast<const QLineEdit *>(widget))
        return !line->isReadOnly();
    if (auto *text = qobject_cast<const QTextEdit *>(widget))
        return !text->isReadOnly();
    if (auto *plain = qobject_cast<const QPlainTextEdit *>(widget))
        return !plain->isReadOnly();
    if (auto *spin = qobject_cast<const QAbstractSpinBox *>(widget))
        return !spin->isReadOnly();
    return false;
}

// Where the input fields of `window` show, in its coordinates: the part of each that its ancestors leave on
// screen (a field scrolled out of its area covers nothing).
QList<QRect> inputsShown(QWidget *window, const QWidget *except) {
    QList<QRect> shown;
    const auto widgets = window->findChildren<QWidget *>();
    for (QWidget *w : widgets) {
        if (!isInput(w) || !w->isVisible() || except->isAncestorOf(w))
            continue;
        // The line editor inside a spin box or an editable drop-down counts once, as its field.
        if (w->parentWidget() && isInput(w->parentWidget()))
            continue;
        QRect r(w->mapTo(window, QPoint(0, 0)), w->size());
        for (QWidget *a = w->parentWidget(); a && a != window; a = a->parentWidget())
            r &= QRect(a->mapTo(window, QPoint(0, 0)), a->size());
        if (!r.isEmpty())
            shown << r;
    }
    return shown;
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

SnackBar *SnackBar::showProgress(QWidget *anchor, const QString &text, std::chrono::milliseconds duration) {
    SnackBar *bar = showBar(anchor, text, SnackKind::Plain, colorOf(SnackKind::Plain), duration);
    if (!bar)
        return nullptr;
    auto *spinner = new Spinner(bar, 18, Qt::white);
    spinner->setObjectName(QStringLiteral("snackBarSpinner"));
    if (auto *row = qobject_cast<QHBoxLayout *>(bar->layout())) {
        row->insertWidget(0, spinner, 0, Qt::AlignVCenter);
        row->setSpacing(12);
    }
    bar->m_progreso = true;
    bar->place();
    return bar;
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
    std::tie(bar->m_navigator, bar->m_page) = pageOf(anchor, window);
    if (bar->m_navigator)
        connect(bar->m_navigator.data(), &Navigator::currentChanged, bar, &SnackBar::pageChanged);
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

void SnackBar::setPageArea(QWidget *area) {
    area->setProperty(kPageArea, true);
}

void SnackBar::endTrail(const QWidget *anchor) {
    // The waiting ones first, so that ending the shown one starts none of them.
    const QList<SnackBar *> line = inLine(anchor);
    for (auto it = line.crbegin(); it != line.crend(); ++it)
        (*it)->dismiss();
}

void SnackBar::pageChanged(QWidget *top) {
    if (m_done || !m_navigator || top == m_page)
        return;
    if (m_navigator->lastChangeStartedANewTrail()) {
        dismiss();
        return;
    }
    // A step along the same trail (a pop, a replacement, a page opened over it: "Orden creada" on the way back to
    // the orders, the location notice the board opens by itself): the message of what just happened stays, in the
    // area of the page now shown.
    m_page = top;
    if (!m_waiting)
        place();
}

QRect SnackBar::pageArea() const {
    QWidget *window = parentWidget();
    QWidget *area = m_page;
    if (!area || !area->isVisible())
        return window->rect();
    if (!area->property(kPageArea).toBool()) {
        const auto marked = area->findChildren<QWidget *>();
        for (QWidget *w : marked) {
            if (w->property(kPageArea).toBool() && w->isVisible()) {
                area = w;
                break;
            }
        }
    }
    // What shows of it (a page larger than the window scrolls inside its frame).
    QRect shown(area->mapTo(window, QPoint(0, 0)), area->size());
    for (QWidget *a = area->parentWidget(); a && a != window; a = a->parentWidget())
        shown &= QRect(a->mapTo(window, QPoint(0, 0)), a->size());
    return shown.isEmpty() ? window->rect() : shown;
}

SnackBar *SnackBar::current(const QWidget *anchor) {
    const QList<SnackBar *> line = inLine(anchor);
    return !line.isEmpty() && !line.first()->m_waiting ? line.first() : nullptr;
}

void SnackBar::start() {
    m_waiting = false;
    m_timer->start(m_duration);
    // Fields appear and move while the bar is up (a conversation opens, a reply field replaces a banner).
    m_follow->start();
    place();
    QFrame::show();
    raise();
}

void SnackBar::dismiss() {
    if (m_done)
        return;
    m_done = true;
    m_timer->stop();
    m_follow->stop();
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
    , m_timer(new ClockTimer(this))
    , m_follow(new QTimer(this)) {
    setObjectName(QStringLiteral("snackBar"));
    m_follow->setInterval(200);
    connect(m_follow, &QTimer::timeout, this, &SnackBar::place);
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
    // Across the page's area, never over what stands beside it (the shell's menu).
    const QRect area = pageArea();
    const int width = std::min(640, std::max(200, area.width() - 2 * margin));
    m_label->setFixedWidth(width - 32 - (m_icon.isEmpty() ? 0 : 30) - (m_progreso ? 30 : 0));
    adjustSize();
    const int height = sizeHint().height();
    QRect bar(area.x() + (area.width() - width) / 2, area.bottom() + 1 - height - margin, width, height);
    // A notice never covers a field the user types into (it would hide what he types and take his clicks): it
    // rises above the fields it would cover, or goes to the top of the window when they leave no room below.
    const QList<QRect> fields = inputsShown(window, this);
    for (bool moved = true; moved;) {
        moved = false;
        for (const QRect &field : fields) {
            if (bar.intersects(field.adjusted(0, -8, 0, 8))) {
                bar.moveBottom(field.top() - 8 - 1);
                moved = true;
            }
        }
        if (bar.top() < area.top() + margin) {
            bar.moveTop(area.top() + margin);
            break;
        }
    }
    if (geometry() != bar)
        setGeometry(bar);
}
