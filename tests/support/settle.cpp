#include "support/settle.h"

#include "platform/supabase/realtime_channel.h"
#include "platform/supabase/supabase_client.h"
#include "support/relayout_watch.h"

#include <QAbstractAnimation>
#include <QAbstractSlider>
#include <QApplication>
#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QElapsedTimer>
#include <QEvent>
#include <QHash>
#include <QMutex>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QPointer>
#include <QRect>
#include <QTest>
#include <QWidget>

void drainQueuedCalls() {
    class QueuedCalls : public QObject {
    public:
        int count = 0;
        bool eventFilter(QObject *, QEvent *event) override {
            if (event->type() == QEvent::MetaCall)
                ++count;
            return false;
        }
    } calls;
    QCoreApplication::instance()->installEventFilter(&calls);
    for (int round = 0; round < 100; ++round) {
        calls.count = 0;
        QCoreApplication::processEvents();
        if (calls.count == 0)
            break;
    }
    QCoreApplication::instance()->removeEventFilter(&calls);
}

namespace {

// What changes the layout under one widget: the events a layout pass sends or posts, and the scroll bars' ranges.
class LayoutActivity : public QObject {
public:
    explicit LayoutActivity(const QWidget *root)
        : m_root(root) {
        QCoreApplication::instance()->installEventFilter(this);
        for (QAbstractSlider *bar : root->findChildren<QAbstractSlider *>())
            connect(bar, &QAbstractSlider::rangeChanged, this,
                    [this, bar](int min, int max) { note(bar, QStringLiteral("range %1..%2").arg(min).arg(max)); });
    }
    ~LayoutActivity() override { QCoreApplication::instance()->removeEventFilter(this); }

    // The changes seen since the last call.
    QStringList take() { return std::exchange(m_seen, {}); }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override {
        const char *what = nullptr;
        switch (event->type()) {
        case QEvent::LayoutRequest:
            what = "layout request";
            break;
        case QEvent::Resize:
            what = "resize";
            break;
        case QEvent::Show:
            what = "show";
            break;
        case QEvent::Hide:
            what = "hide";
            break;
        default:
            return false;
        }
        if (!watched->isWidgetType() || !m_root)
            return false;
        auto *widget = static_cast<QWidget *>(watched);
        if (widget == m_root || m_root->isAncestorOf(widget))
            note(widget, QString::fromLatin1(what));
        return false;
    }

private:
    void note(const QObject *object, const QString &what) {
        // A few of the latest are enough to name a cycle.
        if (m_seen.size() < 12)
            m_seen.append(QString::fromLatin1(object->metaObject()->className()) + QLatin1Char(' ') +
                          object->objectName() + QStringLiteral(": ") + what);
    }

    QPointer<const QWidget> m_root;
    QStringList m_seen;
};

// A layout pass that never ends (a box that lays itself out again from within the pass, through queued calls the
// same pass delivers) never gives the loop back to a wait: the test hung to its time limit, reported as a time-out.
// The waits for a layout run under Relayout::Guard, which cuts such a pass and keeps the box back, and fail naming
// it. The guard is made by the first wait and kept for the rest of the process (a walk's own, made later, counts
// in its place while it lives): the box stays kept back while it lives, so the test's cleanup comes back too, and a
// box that runs away later, in any turn of the loop, is cut as well and fails the running test where no wait
// reports it.
int g_waitsWatching = 0;
// Far above what a page's pass brings under the whole suite (a few thousand events, the support desk listing every
// company's tickets, a handful to each widget). A pass that runs away sends most of its work to a few widgets (a list,
// its viewport, its scroll bar) and reaches the second bound within a fraction of a second.
constexpr int kRunawayInWaits = 100000;
constexpr int kRunawayToOneWidget = 2000;

Relayout::Guard *guardForWaits() {
    static QPointer<Relayout::Guard> own;
    if (Relayout::Guard *active = Relayout::Guard::active())
        return active;
    if (!own) {
        own = new Relayout::Guard(kRunawayInWaits, kRunawayToOneWidget);
        own->setParent(QCoreApplication::instance());
        own->onRunaway([](const QString &line) {
            if (g_waitsWatching > 0)
                return; // the wait fails with it
            if (QTest::currentTestFunction())
                QTest::qFail(qPrintable(line), __FILE__, __LINE__);
            else
                qWarning("%s", qPrintable(line));
        });
    }
    return own;
}

class RunawayCut {
public:
    RunawayCut()
        : m_guard(guardForWaits())
        , m_before(m_guard->runaways()) {
        ++g_waitsWatching;
    }
    ~RunawayCut() { --g_waitsWatching; }
    RunawayCut(const RunawayCut &) = delete;
    RunawayCut &operator=(const RunawayCut &) = delete;

    // What ran away since the wait began, told as a warning; empty while nothing did.
    QStringList found() const {
        if (!m_guard || m_guard->runaways() == m_before)
            return {};
        const QStringList lines = m_guard->history().mid(m_before);
        for (const QString &line : lines)
            qWarning("%s", qPrintable(line));
        return lines;
    }

private:
    QPointer<Relayout::Guard> m_guard;
    int m_before;
};

} // namespace

bool layoutSettles(const QWidget *root, QString *trace, int timeoutMs) {
    // Quiet for this long: past a list's delayed layout (a tenth of a second after a change of height).
    constexpr int kQuietMs = 200;
    constexpr int kQuietTurns = 5;
    // A layout at rest after a change takes a handful of busy turns; one that undoes itself takes them all.
    constexpr int kBusyTurns = 40;
    RunawayCut cut;
    LayoutActivity activity(root);
    QElapsedTimer quiet;
    quiet.start();
    QDeadlineTimer deadline(timeoutMs);
    int busy = 0;
    int quietTurns = 0;
    QStringList last;
    while (!deadline.hasExpired()) {
        QTest::qWait(5);
        if (const QStringList ranAway = cut.found(); !ranAway.isEmpty()) {
            if (trace)
                *trace = ranAway.join(QStringLiteral("; "));
            return false;
        }
        const QStringList seen = activity.take();
        if (seen.isEmpty()) {
            if (++quietTurns >= kQuietTurns && quiet.elapsed() >= kQuietMs)
                return true;
            continue;
        }
        last = seen;
        quietTurns = 0;
        quiet.restart();
        if (++busy > kBusyTurns)
            break;
    }
    if (trace)
        *trace = QStringLiteral("after %1 busy turns: ").arg(busy) + last.join(QStringLiteral("; "));
    return false;
}

bool waitUntilClientIdle(int timeoutMs) {
    return !SupabaseClient::isInitialized() || waitUntilIdle(supabase(), timeoutMs);
}

bool waitUntilIdle(SupabaseClient &client, int timeoutMs) {
    QNetworkAccessManager *manager = client.findChild<QNetworkAccessManager *>();
    if (!manager)
        return true;
    const auto busy = [manager] { return !manager->findChildren<QNetworkReply *>().isEmpty(); };
    QDeadlineTimer deadline(timeoutMs);
    for (;;) {
        // A finished reply is deleted later; what it resumed may send the next request at once.
        if (!QTest::qWaitFor([&] { return !busy(); }, int(deadline.remainingTime())))
            return false;
        drainQueuedCalls();
        if (!busy())
            return true;
        if (deadline.hasExpired())
            return false;
    }
}

bool waitChannelJoined(const QString &name, int timeoutMs, bool prefix) {
    const auto joined = [&] {
        if (!SupabaseClient::isInitialized())
            return false;
        for (RealtimeChannel *c : supabase().channels())
            if ((prefix ? c->name().startsWith(name) : c->name() == name) &&
                c->state() == RealtimeChannel::State::Joined)
                return true;
        return false;
    };
    return QTest::qWaitFor(joined, timeoutMs);
}

bool waitForLayout(int timeoutMs) {
    // Counts what redoes or follows a layout while a turn of the event loop runs.
    class LayoutEvents : public QObject {
    public:
        int count = 0;
        bool eventFilter(QObject *, QEvent *event) override {
            switch (event->type()) {
            case QEvent::LayoutRequest:
            case QEvent::Resize:
            case QEvent::Move:
            case QEvent::Show:
            case QEvent::Hide:
                ++count;
                break;
            default:
                break;
            }
            return false;
        }
    } events;
    const auto geometries = [] {
        QHash<const QWidget *, QRect> out;
        for (QWidget *w : QApplication::allWidgets())
            if (w->isVisible())
                out.insert(w, QRect(w->mapTo(w->window(), QPoint(0, 0)), w->size()));
        return out;
    };
    // A page's fade or a list scrolling to its end moves what is shown without a layout.
    const auto animating = [] {
        for (QWidget *w : QApplication::topLevelWidgets())
            for (const QAbstractAnimation *a : w->findChildren<QAbstractAnimation *>())
                if (a->state() == QAbstractAnimation::Running)
                    return true;
        return false;
    };
    RunawayCut cut;
    QCoreApplication::instance()->installEventFilter(&events);
    QDeadlineTimer deadline(timeoutMs);
    QHash<const QWidget *, QRect> before = geometries();
    int calmTurns = 0;
    bool settled = false;
    while (!settled && !deadline.hasExpired()) {
        events.count = 0;
        // Posted layout requests first, then whatever the window system and due timers bring.
        QCoreApplication::sendPostedEvents();
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
        if (!cut.found().isEmpty())
            break;
        const QHash<const QWidget *, QRect> now = geometries();
        calmTurns = events.count == 0 && now == before && !animating() ? calmTurns + 1 : 0;
        settled = calmTurns >= 2;
        before = now;
        // While something moves, what moves it comes from timers: leave them their turn.
        if (calmTurns == 0)
            QTest::qWait(2);
    }
    QCoreApplication::instance()->removeEventFilter(&events);
    return settled;
}

namespace {
QMutex s_mutex; // messages may come from Qt's own threads
LogWatch *s_watch = nullptr;
QtMessageHandler s_previous = nullptr;

void handler(QtMsgType type, const QMessageLogContext &context, const QString &message) {
    {
        QMutexLocker lock(&s_mutex);
        if (s_watch)
            recordLogLine(message);
    }
    if (s_previous)
        s_previous(type, context, message);
}
} // namespace

void recordLogLine(const QString &line) {
    s_watch->m_lines << line;
}

LogWatch::LogWatch() {
    QMutexLocker lock(&s_mutex);
    s_watch = this;
    s_previous = qInstallMessageHandler(handler);
}

LogWatch::~LogWatch() {
    qInstallMessageHandler(s_previous);
    QMutexLocker lock(&s_mutex);
    s_watch = nullptr;
}

QStringList LogWatch::lines() const {
    QMutexLocker lock(&s_mutex);
    return m_lines;
}

bool LogWatch::waitFor(const QString &part, int timeoutMs) const {
    return QTest::qWaitFor(
        [&] {
            const QStringList seen = lines();
            return std::any_of(seen.begin(), seen.end(), [&](const QString &l) { return l.contains(part); });
        },
        timeoutMs);
}
