/*
 * Replaces notifications and vibration with recorders whose public fields a test reads after the
 * program has run.
 */
#pragma once

#include "platform/local_notifier.h"

#include <QList>
#include <QStringList>

// Records the alerts the program raised; tap() plays a tap on the last one.
class FakeLocalNotifier final : public LocalNotifier {
public:
    struct Alerta {
        QString title;
        QString body;
        QString payload;
    };
    QList<Alerta> shown;
    CanalAlertas canal;
    // Counts each initialize() call; a repeated one also overwrites the channel and the tap
    // callback.
    int initializations = 0;

    bool initialize(const CanalAlertas &c, std::function<void(QString)> onTap) override;
    void show(const QString &title, const QString &body, const QString &payload) override;
    void tap();
    QStringList titles() const;

    static FakeLocalNotifier *install();

private:
    std::function<void(QString)> m_onTap;
};

class FakeVibrator final : public Vibrator {
public:
    // Durations in milliseconds, in call order: vibrate(200) then vibrate(50) leaves {200, 50}.
    QList<int> vibrations;
    bool hasVibrator() const override { return true; }
    void vibrate(int milliseconds) override { vibrations << milliseconds; }
    static FakeVibrator *install();
};
