#include "platform/app_teardown.h"

#include <QCoreApplication>
#include <QList>
#include <QPointer>

#include <utility>

namespace {

QList<QPointer<QObject>> &objectsToEnd() {
    static QList<QPointer<QObject>> objects;
    return objects;
}

bool &teardownRoutineAdded() {
    static bool added = false;
    return added;
}

// The application calls its routines before it lets go of itself; the newest object ends first, as children do.
void endObjectsBeforeTheApplication() {
    teardownRoutineAdded() = false;
    const QList<QPointer<QObject>> objects = std::exchange(objectsToEnd(), {});
    for (auto it = objects.rbegin(); it != objects.rend(); ++it)
        delete it->data();
}

} // namespace

void endBeforeTheApplication(QObject *object) {
    // Clients replaced meanwhile (each test makes its own) have ended already.
    objectsToEnd().removeIf([](const QPointer<QObject> &o) { return o.isNull(); });
    objectsToEnd().append(object);
    if (!std::exchange(teardownRoutineAdded(), true))
        qAddPostRoutine(endObjectsBeforeTheApplication);
}
