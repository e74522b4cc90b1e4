#include "platform/ui/navigator.h"

#include "platform/log.h"

#include <QGraphicsOpacityEffect>
#include <QLabel>
#include <QMouseEvent>
#include <QPropertyAnimation>
#include <QScrollArea>
#include <QScrollBar>
#include <QShortcut>
#include <QStackedWidget>
#include <QVBoxLayout>

namespace {

// Holds one page in the stack. The page gets the whole area, or its minimum size where that is larger and then
// scrolls: a page's minimum never reaches the window, which would otherwise grow to fit it for the rest of the
// session and push its edges (menus, floating buttons) off the screen.
class PageFrame : public QScrollArea {
public:
    explicit PageFrame(QWidget *page) {
        setObjectName(QStringLiteral("pageFrame"));
        setFrameShape(QFrame::NoFrame);
        setFocusPolicy(Qt::NoFocus);
        setAutoFillBackground(false);
        viewport()->setAutoFillBackground(false);
        setWidget(page);
        // A page whose size hints change tells its parent, the viewport, which has no layout of its own.
        viewport()->installEventFilter(this);
        fit();
    }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override {
        if (watched == viewport() && event->type() == QEvent::LayoutRequest)
            fit();
        return QScrollArea::eventFilter(watched, event);
    }
    void resizeEvent(QResizeEvent *event) override {
        QScrollArea::resizeEvent(event);
        fit();
    }
    void showEvent(QShowEvent *event) override {
        QScrollArea::showEvent(event);
        fit();
    }

private:
    void fit() {
        QWidget *page = widget();
        if (!page)
            return;
        const QSize least = page->minimumSize().isNull() ? page->minimumSizeHint()
                                                         : page->minimumSizeHint().expandedTo(page->minimumSize());
        const QSize room = maximumViewportSize();
        QSize size = room.expandedTo(least);
        // A scroll bar in one direction takes its breadth from the other.
        if (size.height() > room.height())
            size.setWidth(std::max(room.width() - verticalScrollBar()->sizeHint().width(), least.width()));
        if (size.width() > room.width())
            size.setHeight(std::max(room.height() - horizontalScrollBar()->sizeHint().height(), least.height()));
        size = size.boundedTo(page->maximumSize());
        if (page->size() != size)
            page->resize(size);
    }
};

} // namespace

Navigator::Navigator(QStackedWidget *stack, QObject *parent)
    : QObject(parent)
    , m_stack(stack) {}

Navigator::~Navigator() {
    // Waiting pushes must resume (with no result), or their coroutines would leak.
    const auto entries = std::exchange(m_entries, {});
    for (const Entry &entry : entries)
        entry.done.complete(QVariant());
}

Navigator *Navigator::of(const QWidget *widget) {
    for (const QWidget *w = widget; w; w = w->parentWidget()) {
        if (auto *host = qobject_cast<const NavigatorHost *>(w))
            return host->navigator();
    }
    return nullptr;
}

QCoro::Task<QVariant> Navigator::push(QWidget *page, Transition transition) {
    QWidget *previous = current();
    m_newTrail = false;
    addOnTop(page);
    Completion<QVariant> done = m_entries.last().done;
    showTop(transition, previous);
    // Only the completion is touched after this point: the navigator may be gone when it resumes.
    co_return co_await done;
}

void Navigator::pushReplacement(QWidget *page, Transition transition, const QVariant &result) {
    QWidget *previous = current();
    m_newTrail = false;
    std::optional<Entry> replaced;
    if (!m_entries.isEmpty())
        replaced = m_entries.takeLast();
    addOnTop(page);
    showTop(transition, previous);
    if (replaced)
        removeEntry(*replaced, result);
}

void Navigator::pushAndRemoveAll(QWidget *page, Transition transition) {
    QWidget *previous = current();
    m_newTrail = true;
    const auto removed = std::exchange(m_entries, {});
    addOnTop(page);
    showTop(transition, previous);
    for (auto it = removed.rbegin(); it != removed.rend(); ++it)
        removeEntry(*it, QVariant());
}

bool Navigator::pop(const QVariant &result) {
    if (!canPop()) {
        Log::warning(lcUi(), QStringLiteral("No se puede cerrar la única página"));
        return false;
    }
    QWidget *previous = current();
    m_newTrail = false;
    Entry top = m_entries.takeLast();
    showTop(Transition::Fade, previous);
    removeEntry(top, result);
    return true;
}

bool Navigator::popPage(QWidget *page, const QVariant &result) {
    if (!page || current() != page)
        return false;
    return pop(result);
}

namespace {

// A back guard placed inside a page.
class BackGuard : public QObject {
public:
    BackGuard(QObject *owner, std::function<bool()> mayLeave)
        : QObject(owner)
        , m_mayLeave(std::move(mayLeave)) {
        setObjectName(kName);
    }
    static inline const QString kName = QStringLiteral("quenzarBackGuard");
    bool mayLeave() const { return m_mayLeave(); }

private:
    std::function<bool()> m_mayLeave;
};

} // namespace

bool Navigator::back() {
    QWidget *top = current();
    if (top && top->property("quenzarRefusesBack").toBool()) {
        Log::info(lcUi(), QStringLiteral("La página %1 no se deja con la acción atrás").arg(top->objectName()));
        return false;
    }
    if (top && !canPop())
        return false;
    if (top) {
        // No Q_OBJECT of its own: found by name, checked by type.
        for (const QObject *child : top->findChildren<QObject *>(BackGuard::kName)) {
            const auto *guard = dynamic_cast<const BackGuard *>(child);
            if (guard && !guard->mayLeave())
                return false;
        }
    }
    return pop();
}

void Navigator::refuseBack(QWidget *page) {
    page->setProperty("quenzarRefusesBack", true);
}

void Navigator::guardBack(QWidget *widget, std::function<bool()> mayLeave) {
    new BackGuard(widget, std::move(mayLeave));
}

QWidget *Navigator::current() const {
    return m_entries.isEmpty() ? nullptr : m_entries.last().page.data();
}

QWidget *Navigator::pageAt(int index) const {
    return index >= 0 && index < m_entries.size() ? m_entries.at(index).page.data() : nullptr;
}

void Navigator::addOnTop(QWidget *page) {
    Entry entry;
    entry.page = page;
    entry.frame = new PageFrame(page);
    m_entries.append(entry);
    m_stack->addWidget(entry.frame);
}

void Navigator::removeEntry(Entry entry, const QVariant &result) {
    if (entry.frame) {
        // The page goes with its frame.
        m_stack->removeWidget(entry.frame);
        entry.frame->hide();
        entry.frame->deleteLater();
    }
    entry.done.complete(result);
}

void Navigator::showTop(Transition transition, QWidget *previous) {
    QWidget *top = current();
    if (!top)
        return;
    QWidget *host = m_stack->parentWidget();
    if (transition == Transition::Fade && previous && previous != top && host && host->isVisible()) {
        // Freeze a picture of the old page over the new one and fade it away.
        auto *overlay = new QLabel(host);
        overlay->setPixmap(previous->grab());
        overlay->setGeometry(m_stack->geometry());
        overlay->setAttribute(Qt::WA_TransparentForMouseEvents);
        auto *effect = new QGraphicsOpacityEffect(overlay);
        overlay->setGraphicsEffect(effect);
        overlay->show();
        overlay->raise();
        auto *animation = new QPropertyAnimation(effect, "opacity", overlay);
        animation->setDuration(180);
        animation->setStartValue(1.0);
        animation->setEndValue(0.0);
        connect(animation, &QPropertyAnimation::finished, overlay, &QObject::deleteLater);
        animation->start();
    }
    m_stack->setCurrentWidget(m_entries.last().frame);
    Q_EMIT currentChanged(top);
}

NavigatorHost::NavigatorHost(QWidget *parent)
    : QWidget(parent)
    , m_stack(new QStackedWidget(this))
    , m_navigator(new Navigator(m_stack, this)) {
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(m_stack);
    for (const QKeySequence &key : {QKeySequence(Qt::Key_Back), QKeySequence(Qt::ALT | Qt::Key_Left)}) {
        auto *shortcut = new QShortcut(key, this);
        shortcut->setContext(Qt::WindowShortcut);
        connect(shortcut, &QShortcut::activated, m_navigator, &Navigator::back);
    }
}

void NavigatorHost::mouseReleaseEvent(QMouseEvent *event) {
    if (event->button() == Qt::BackButton) {
        m_navigator->back();
        return;
    }
    QWidget::mouseReleaseEvent(event);
}
