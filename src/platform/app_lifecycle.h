#pragma once

#include <QObject>

#include <chrono>

// The application's lifecycle as pages react to it.
enum class AppLifecycleState {
    Resumed,  // in front and taking input again after being away
    Inactive, // visible but not taking input (focus elsewhere)
    Paused,   // in the background
    Hidden,   // not visible
    Detached, // the program is closing
};

// The process's lifecycle events. On a desktop every focus change of a window is an "inactive"/"active" pair:
// "resumed" is reported only after the program was away (paused or hidden) or inactive for at least
// kMinimumAway, so refocusing a window does not reload a page each time. "detached" comes when the
// application is about to quit.
class AppLifecycle : public QObject {
    Q_OBJECT
public:
    static constexpr std::chrono::milliseconds kMinimumAway{3000};

    static AppLifecycle &instance();

    AppLifecycleState state() const { return m_state; }

    // A state the platform reported (tests report through here as well); applies the debounce above.
    void report(AppLifecycleState state);

Q_SIGNALS:
    void stateChanged(AppLifecycleState state);

private:
    AppLifecycle();
    AppLifecycleState m_state = AppLifecycleState::Resumed;
    qint64 m_awaySinceMs = -1; // process clock, when the program stopped taking input
    bool m_wasInBackground = false;
};
