#pragma once

#include <QObject>
#include <QString>

#include <functional>
#include <memory>

// The device's local alerts (a system notification with sound) on one channel.
struct CanalAlertas {
    QString id;          // "ordenes_channel"
    QString nombre;      // shown in the system's settings
    QString descripcion; // likewise
};

class LocalNotifier : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;

    // Sets the notifier up with the handler of a tap on one of its alerts (given the alert's payload) and creates
    // the channel when it does not exist. False when the platform has no notification service.
    virtual bool initialize(const CanalAlertas &canal, std::function<void(QString payload)> onTap) = 0;
    // Shows one alert with the texts as given: a message's "<", ">" and "&" show as typed. Every call is a new
    // alert: none replaces an earlier one.
    virtual void show(const QString &title, const QString &body, const QString &payload) = 0;

    // `text` in the markup of a notification body (the freedesktop services' subset of HTML): "&", "<" and ">"
    // become the entities that stand for them.
    static QString markupBody(const QString &text);
};

// The device's vibration motor.
class Vibrator : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;
    virtual bool hasVibrator() const = 0;
    virtual void vibrate(int milliseconds) = 0;
};

// The process's notifier: the desktop session's notification service (freedesktop, over D-Bus) where one runs,
// else a notifier that only logs; tests install a fake.
LocalNotifier &localNotifier();
void setLocalNotifier(std::unique_ptr<LocalNotifier> notifier);
// The process's vibrator: a desktop has none; tests install a fake.
Vibrator &vibrator();
void setVibrator(std::unique_ptr<Vibrator> vibrator);
