#pragma once

#include <QObject>

// Drop-downs, number and date fields take the mouse wheel only while they have the keyboard focus; otherwise
// the wheel goes on to what holds them, so scrolling a form past them never changes a value the user did not
// touch. One instance filters the whole application (Theme::apply installs it).
class WheelGuard : public QObject {
    Q_OBJECT
public:
    explicit WheelGuard(QObject *parent = nullptr);
    // Installs the one guard on the application; further calls do nothing.
    static void install();

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;
};
