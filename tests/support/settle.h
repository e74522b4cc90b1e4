#pragma once

// Waiting for the event that proves something had its chance to happen, instead of sleeping a fixed time before
// checking that it did not.

#include "support/wait_bounds.h"

#include <QString>
#include <QStringList>

// Runs the event loop until a round delivers no queued call (a coroutine's resumption, a page coroutine's hop back
// to the event loop, a queued signal): what earlier events set going has run, and what that set going in turn.
void drainQueuedCalls();

class QWidget;
class SupabaseClient;

// True once the layout of `root` (and of what it holds) has come to rest: a stretch of event-loop turns, long
// enough for a view's delayed layout to have run, brings no layout request, resize, show or hide under it and no
// change of a scroll bar's range. False when it keeps changing past a few dozen busy turns (a layout that undoes
// itself, a scroll bar shown and hidden again, never rests), or within `timeoutMs`; `trace` then tells what kept
// changing. A pass of the event loop that never ends (a box laying itself out again within it) is cut, and the wait
// fails at once naming the box (in `trace` and as a warning); see Relayout::Guard.
[[nodiscard]] bool layoutSettles(const QWidget *root, QString *trace = nullptr, int timeoutMs = kEsperaLarga);

// True once `client` has no request on the wire and every wait those requests ended has had its turn; false when
// that does not happen within `timeoutMs`.
[[nodiscard]] bool waitUntilIdle(SupabaseClient &client, int timeoutMs = kEsperaLarga);
// The same for the process's backend client.
[[nodiscard]] bool waitUntilClientIdle(int timeoutMs = kEsperaLarga);

// True once the process client has a joined channel named `name` (or, with `prefix`, whose name starts with it):
// from then on, changes committed elsewhere reach the page that opened it. False when none joins within
// `timeoutMs`. A test that changes rows by SQL and expects a page to see them live waits for this first.
[[nodiscard]] bool waitChannelJoined(const QString &name, int timeoutMs = kEsperaLarga, bool prefix = false);

// True once the layouts of the shown windows are done: a turn of the event loop delivered no layout request,
// resize, move, show or hide, no shown widget's place or size changed over two such turns, and no animation a
// window's widgets own runs (a page's fade, a list scrolling to its end). False when they keep changing for
// `timeoutMs`. Layouts are redone from the event loop, a turn or a few after what changed them: a geometry
// check or a picture waits for this, never for a fixed pause. A pass that never ends is cut and fails the wait at
// once, the box named in a warning, as in layoutSettles.
[[nodiscard]] bool waitForLayout(int timeoutMs = kEsperaLarga);
// The same where the caller cannot return a failure (a helper that answers a page): layouts that do not settle are
// recorded against the running test where it was asked.
#define ESPERAR_LAYOUT_O_FALLAR()                                                                                      \
    do {                                                                                                               \
        if (!waitForLayout())                                                                                          \
            QTest::qFail("the layout did not settle", __FILE__, __LINE__);                                             \
    } while (false)

void recordLogLine(const QString &line);

// Records the program's log lines while it exists, so a test can wait for the line that shows a step ran.
class LogWatch {
public:
    LogWatch();
    ~LogWatch();
    LogWatch(const LogWatch &) = delete;
    LogWatch &operator=(const LogWatch &) = delete;

    // True once a line containing `part` was logged (also before this call).
    [[nodiscard]] bool waitFor(const QString &part, int timeoutMs = kEsperaLarga) const;
    QStringList lines() const;

private:
    friend void recordLogLine(const QString &line);

    QStringList m_lines;
};
