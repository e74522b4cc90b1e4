#include "support/relayout_watch.h"

#include <QAbstractEventDispatcher>
#include <QAbstractScrollArea>
#include <QApplication>
#include <QCoreApplication>
#include <QEvent>
#include <QHash>
#include <QPointer>
#include <QScrollBar>
#include <QWidget>

#include <algorithm>
#include <memory>
#include <utility>

namespace Relayout {

namespace {

struct Work {
    QPointer<QObject> object;
    QString name; // taken when first seen: the widget may be gone by the report
    int layouts = 0;
    int resizes = 0;
    int ranges = 0;
    int bars = 0; // a scroll bar shown or hidden
    int total() const { return layouts + resizes + ranges + bars; }
};

QString relayoutName(const QObject *o) {
    QString what = QString::fromLatin1(o->metaObject()->className());
    if (!o->objectName().isEmpty())
        what += QStringLiteral(" \"") + o->objectName() + QLatin1Char('"');
    // The nearest ancestor with a name says where it is.
    for (const QObject *p = o->parent(); p; p = p->parent())
        if (!p->objectName().isEmpty() && !p->objectName().startsWith(QLatin1String("qt_"))) {
            what +=
                QStringLiteral(" in %1 \"%2\"").arg(QString::fromLatin1(p->metaObject()->className()), p->objectName());
            break;
        }
    return what;
}

// A scroll bar's work is its box's: the box is what keeps turning it on and off.
QObject *ownerOfBar(QScrollBar *bar) {
    for (QObject *p = bar->parent(); p; p = p->parent())
        if (qobject_cast<QAbstractScrollArea *>(p))
            return p;
    return bar;
}

class Watch : public QObject {
public:
    Watch() {
        const auto widgets = QApplication::allWidgets();
        for (QWidget *w : widgets)
            if (auto *bar = qobject_cast<QScrollBar *>(w))
                follow(bar);
        qApp->installEventFilter(this);
    }
    ~Watch() override { qApp->removeEventFilter(this); }

    int events = 0;
    QHash<const QObject *, Work> work;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override {
        if (!watched->isWidgetType())
            return false;
        switch (event->type()) {
        case QEvent::LayoutRequest:
            ++entry(watched).layouts;
            break;
        case QEvent::Resize:
            ++entry(watched).resizes;
            break;
        case QEvent::Show:
        case QEvent::Hide:
            if (auto *bar = qobject_cast<QScrollBar *>(watched))
                ++entry(ownerOfBar(bar)).bars;
            else
                return false;
            break;
        case QEvent::Polish:
            // Scroll bars made while the watch runs.
            if (auto *bar = qobject_cast<QScrollBar *>(watched))
                follow(bar);
            return false;
        default:
            return false;
        }
        ++events;
        return false;
    }

private:
    Work &entry(QObject *o) {
        Work &w = work[o];
        if (!w.object) {
            w.object = o;
            w.name = relayoutName(o);
        }
        return w;
    }

    void follow(QScrollBar *bar) {
        if (m_followed.contains(bar))
            return;
        m_followed.insert(bar);
        connect(bar, &QAbstractSlider::rangeChanged, this, [this, bar = QPointer<QScrollBar>(bar)] {
            if (!bar)
                return;
            ++entry(ownerOfBar(bar)).ranges;
            ++events;
        });
    }

    QSet<const QObject *> m_followed;
};

// Oldest first.
QList<Guard *> &relayoutGuards() {
    static QList<Guard *> all;
    return all;
}

// The work a layout that redoes itself keeps sending: what the watch counts, and the queued calls through which a
// scroll area shows or hides its bars.
bool layoutWork(const QObject *watched, const QEvent *event) {
    switch (event->type()) {
    case QEvent::LayoutRequest:
    case QEvent::Resize:
    case QEvent::MetaCall:
        return watched->isWidgetType();
    case QEvent::Show:
    case QEvent::Hide:
        return qobject_cast<const QScrollBar *>(watched) != nullptr;
    default:
        return false;
    }
}

} // namespace

Guard::Guard(int events, int perObject)
    : m_limit(events)
    , m_perObject(perObject) {
    qApp->installEventFilter(this);
    // Every pass of the event loop starts with one of these: a pass that never ends sends neither again.
    if (QAbstractEventDispatcher *dispatcher = QAbstractEventDispatcher::instance()) {
        connect(dispatcher, &QAbstractEventDispatcher::awake, this, &Guard::newPass);
        connect(dispatcher, &QAbstractEventDispatcher::aboutToBlock, this, &Guard::newPass);
    }
    relayoutGuards().append(this);
}

Guard::~Guard() {
    // A guard the application owns ends after the application let go of itself.
    if (QCoreApplication *app = QCoreApplication::instance())
        app->removeEventFilter(this);
    relayoutGuards().removeOne(this);
}

Guard *Guard::active() {
    return relayoutGuards().isEmpty() ? nullptr : relayoutGuards().constLast();
}

void Guard::newPass() {
    m_events = 0;
    m_byObject.clear();
    m_alive.clear();
}

QStringList Guard::takeRunaways() {
    m_blocked.clear();
    return std::exchange(m_found, {});
}

bool Guard::keptBack(const QObject *watched) {
    const auto *w = static_cast<const QWidget *>(watched);
    m_blocked.removeIf([](const QPointer<QObject> &box) { return !box; });
    for (const QPointer<QObject> &box : std::as_const(m_blocked))
        if (w == box || static_cast<const QWidget *>(box.data())->isAncestorOf(w))
            return true;
    return false;
}

bool Guard::eventFilter(QObject *watched, QEvent *event) {
    if (!layoutWork(watched, event))
        return false;
    if (!m_blocked.isEmpty() && keptBack(watched))
        return true; // kept back until the runaway is taken
    if (active() != this)
        return false;
    if (!m_byObject.contains(watched))
        m_alive.insert(watched, watched);
    const int own = ++m_byObject[watched];
    if (++m_events < m_limit && own < m_perObject)
        return false;
    // A runaway: the busiest box is kept from laying itself out again until the runaway is taken.
    const auto busiest = std::max_element(m_byObject.cbegin(), m_byObject.cend());
    QObject *root = watched;
    if (QObject *alive = m_alive.value(busiest.key()))
        root = alive;
    for (QObject *p = root; p; p = p->parent())
        if (qobject_cast<QAbstractScrollArea *>(p)) {
            root = p;
            break;
        }
    m_blocked.append(root);
    ++m_runaways;
    QList<std::pair<const QObject *, int>> top;
    for (auto it = m_byObject.cbegin(); it != m_byObject.cend(); ++it)
        top.append({it.key(), it.value()});
    std::sort(top.begin(), top.end(), [](const auto &a, const auto &b) { return a.second > b.second; });
    QStringList names;
    for (const auto &[object, count] : top.mid(0, 3))
        if (const QObject *alive = m_alive.value(object))
            names << QStringLiteral("%1: %2").arg(relayoutName(alive)).arg(count);
    const QString line = QStringLiteral("the event loop does not come back: one pass delivered %1 layout events "
                                        "(layout requests, resizes, queued calls of scroll areas) and was going on; "
                                        "busiest: %2")
                             .arg(m_events)
                             .arg(names.join(QStringLiteral("; ")));
    m_found << line;
    m_history << line;
    // The rest of the pass is counted afresh: another box that runs away in it is caught too.
    newPass();
    if (m_onRunaway)
        m_onRunaway(line);
    return true;
}

Settling settle(int quiet, int bound) {
    std::unique_ptr<Guard> own;
    if (!Guard::active())
        own = std::make_unique<Guard>();
    Guard *guard = Guard::active();
    const int runawaysBefore = guard->runaways();
    Watch watch;
    Settling out;
    int quietTurns = 0;
    for (out.turns = 1; out.turns <= bound; ++out.turns) {
        // What the turn before left for later: the layouts it asked for (posted) and the delayed work of the views
        // (timers due at once).
        const int before = watch.events;
        QCoreApplication::processEvents(QEventLoop::AllEvents);
        if (guard->runaways() != runawaysBefore) {
            out.busiest = guard->takeRunaways();
            out.ranAway = true;
            return out;
        }
        if (watch.events == before) {
            if (++quietTurns >= quiet) {
                out.settled = true;
                return out;
            }
        } else {
            quietTurns = 0;
        }
        // The report speaks of the work that would not stop, not of the first turns' legitimate burst.
        if (out.turns == bound / 2)
            watch.work.clear();
    }
    out.turns = bound;
    QList<Work> busiest = watch.work.values();
    std::sort(busiest.begin(), busiest.end(), [](const Work &a, const Work &b) { return a.total() > b.total(); });
    for (const Work &w : busiest.mid(0, 3)) {
        QStringList what;
        if (w.ranges)
            what << QStringLiteral("%1 scroll range changes").arg(w.ranges);
        if (w.bars)
            what << QStringLiteral("%1 scroll bars shown or hidden").arg(w.bars);
        if (w.layouts)
            what << QStringLiteral("%1 layout requests").arg(w.layouts);
        if (w.resizes)
            what << QStringLiteral("%1 resizes").arg(w.resizes);
        out.busiest << w.name + (w.object ? QString() : QStringLiteral(" (gone)")) + QStringLiteral(": ") +
                           what.join(QStringLiteral(", "));
    }
    return out;
}

QStringList problems(int quiet, int bound) {
    const Settling s = settle(quiet, bound);
    if (s.settled)
        return {};
    if (s.ranAway)
        return s.busiest;
    return {QStringLiteral("the layout does not settle: still relayouting after %1 turns of the event loop; over the "
                           "last %2 turns: %3")
                .arg(s.turns)
                .arg(s.turns - s.turns / 2)
                .arg(s.busiest.join(QStringLiteral("; ")))};
}

} // namespace Relayout
