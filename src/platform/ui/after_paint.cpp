/*
 * Defers work past the current paint: a queued call, then a zero timer.
 */
#include "platform/ui/after_paint.h"

#include <QTimer>

void afterThisPaint(QObject *context, std::function<void()> work) {
    QMetaObject::invokeMethod(
        context, [context, work = std::move(work)] { QTimer::singleShot(0, context, work); }, Qt::QueuedConnection);
}
