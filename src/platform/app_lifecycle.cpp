/*
 * Turns Qt's application state changes into the lifecycle signal that pages listen to. Platform
 * events enter through report(), which compares the new state with the last one and uses the
 * process clock to decide whether coming back to the front counts as a resume.
 */
#include "platform/app_lifecycle.h"

#include "platform/clock.h"

#include <QCoreApplication>
#include <QGuiApplication>

AppLifecycle &AppLifecycle::instance() {
    static AppLifecycle *lifecycle = new AppLifecycle;
    return *lifecycle;
}

AppLifecycle::AppLifecycle() {
    // The first instance() call has to come after the QGuiApplication is made: the connections are
    // attempted once, here, and without it only direct report() calls bring events.
    if (auto *gui = qobject_cast<QGuiApplication *>(QCoreApplication::instance())) {
        connect(gui, &QGuiApplication::applicationStateChanged, this, [this](Qt::ApplicationState state) {
            switch (state) {
            case Qt::ApplicationActive:
                report(AppLifecycleState::Resumed);
                break;
            case Qt::ApplicationInactive:
                report(AppLifecycleState::Inactive);
                break;
            case Qt::ApplicationHidden:
                report(AppLifecycleState::Hidden);
                break;
            case Qt::ApplicationSuspended:
                report(AppLifecycleState::Paused);
                break;
            }
        });
        connect(gui, &QCoreApplication::aboutToQuit, this, [this] { report(AppLifecycleState::Detached); });
    }
}

void AppLifecycle::report(AppLifecycleState state) {
    const qint64 now = appClock().nowMsecsSinceEpoch();
    if (state == AppLifecycleState::Resumed) {
        if (m_state == AppLifecycleState::Resumed)
            return;
        // Inactive at 10000 ms and active at 12000 ms is 2000 ms away, under the limit, so the
        // state returns to Resumed without a signal. Had the program been hidden in between, the
        // flag would make it count whatever the time.
        const bool longAway = m_wasInBackground || (m_awaySinceMs >= 0 && now - m_awaySinceMs >= kMinimumAway.count());
        m_state = state;
        m_awaySinceMs = -1;
        m_wasInBackground = false;
        if (!longAway)
            return;
        Q_EMIT stateChanged(state);
        return;
    }
    // The time runs from the moment Resumed was left, so going on from Inactive to Hidden does not
    // restart it.
    if (m_state == AppLifecycleState::Resumed)
        m_awaySinceMs = now;
    if (state == AppLifecycleState::Paused || state == AppLifecycleState::Hidden)
        m_wasInBackground = true;
    if (state == m_state)
        return;
    m_state = state;
    Q_EMIT stateChanged(state);
}
