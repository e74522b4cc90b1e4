#include "platform/ui/wheel_guard.h"

#include "platform/ui/app_filter.h"

#include <QAbstractSpinBox>
#include <QComboBox>
#include <QLineEdit>
#include <QWheelEvent>

namespace {

bool guarded(const QWidget *widget) {
    return qobject_cast<const QComboBox *>(widget) || qobject_cast<const QAbstractSpinBox *>(widget);
}

// The guarded field a wheel event sent to `widget` would reach: the field itself or the editor inside it.
QWidget *guardedField(QWidget *widget) {
    for (QWidget *w = widget; w && !w->isWindow(); w = w->parentWidget()) {
        if (guarded(w))
            return w;
        // The line editor of an editable drop-down or a spin box passes the wheel to it; nothing else does.
        if (!qobject_cast<QLineEdit *>(w))
            return nullptr;
    }
    return nullptr;
}

} // namespace

WheelGuard::WheelGuard(QObject *parent)
    : QObject(parent) {}

void WheelGuard::install() {
    installAppFilterOnce<WheelGuard>();
}

bool WheelGuard::eventFilter(QObject *watched, QEvent *event) {
    if (event->type() == QEvent::Polish) {
        // A click or the keyboard gives them the focus; the wheel alone must not (the toolkit's default would
        // focus them under a passing wheel and let the same turn change the value).
        auto *widget = qobject_cast<QWidget *>(watched);
        if (widget && guarded(widget) && widget->focusPolicy() == Qt::WheelFocus)
            widget->setFocusPolicy(Qt::StrongFocus);
        return false;
    }
    if (event->type() != QEvent::Wheel || !watched->isWidgetType())
        return false;
    QWidget *field = guardedField(static_cast<QWidget *>(watched));
    if (!field || field->hasFocus())
        return false;
    // Hand the wheel to the field's ancestors the way the toolkit passes an ignored one on, until one takes it
    // (the scroll area around the form).
    auto *wheel = static_cast<QWheelEvent *>(event);
    QWidget *window = field->window();
    const QPointF inWindow = static_cast<QWidget *>(watched)->mapTo(window, wheel->position());
    for (QWidget *w = field->parentWidget(); w; w = w->parentWidget()) {
        QWheelEvent passed(w->mapFrom(window, inWindow), wheel->globalPosition(), wheel->pixelDelta(),
                           wheel->angleDelta(), wheel->buttons(), wheel->modifiers(), wheel->phase(), wheel->inverted(),
                           Qt::MouseEventNotSynthesized, wheel->pointingDevice());
        passed.setAccepted(true);
        QCoreApplication::sendEvent(w, &passed);
        if (passed.isAccepted() || w->isWindow() || w->testAttribute(Qt::WA_NoMousePropagation))
            break;
    }
    return true;
}
