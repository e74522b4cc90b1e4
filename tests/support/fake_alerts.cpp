/*
 * Keeps alerts in memory instead of raising them: show() appends to a list, and tap() hands the
 * last payload to the callback that initialize() stored.
 */
#include "support/fake_alerts.h"

bool FakeLocalNotifier::initialize(const CanalAlertas &c, std::function<void(QString)> onTap) {
    ++initializations;
    canal = c;
    m_onTap = std::move(onTap);
    return true;
}

void FakeLocalNotifier::show(const QString &title, const QString &body, const QString &payload) {
    shown << Alerta{title, body, payload};
}

void FakeLocalNotifier::tap() {
    // Before initialize() has stored a callback, or while no alert was shown, a tap does nothing.
    if (m_onTap && !shown.isEmpty())
        m_onTap(shown.last().payload);
}

QStringList FakeLocalNotifier::titles() const {
    QStringList out;
    for (const Alerta &a : shown)
        out << a.title;
    return out;
}

FakeLocalNotifier *FakeLocalNotifier::install() {
    auto fake = std::make_unique<FakeLocalNotifier>();
    // Taken before the move, which leaves the unique_ptr null.
    FakeLocalNotifier *raw = fake.get();
    setLocalNotifier(std::move(fake));
    return raw;
}

FakeVibrator *FakeVibrator::install() {
    auto fake = std::make_unique<FakeVibrator>();
    FakeVibrator *raw = fake.get();
    setVibrator(std::move(fake));
    return raw;
}
