#include "support/settle.h"

#include "platform/supabase/realtime_channel.h"
#include "platform/supabase/supabase_client.h"

#include <QCoreApplication>
#include <QEvent>
#include <QMutex>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QTest>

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
