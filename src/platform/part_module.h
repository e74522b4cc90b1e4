#pragma once

#include "platform/log.h"

#include <QString>

// The entry point `entry` of the program's module `name` (quenzar_camera, quenzar_extras): loaded from beside the
// program once installed, or from the build tree where it was built. Null when it cannot be loaded; `problem` then
// says why.
void *partModuleEntry(const QString &name, const char *entry, QString *problem);

// The parts module `name` hands over through its entry `entry` (a function returning them), loaded now; null when
// it cannot be loaded, which is logged as `failure` with the reason.
template <typename Parts>
const Parts *loadPartModule(const QString &name, const char *entry, const QLoggingCategory &category,
                            const QString &failure) {
    QString problem;
    if (const auto found = reinterpret_cast<const Parts *(*)()>(partModuleEntry(name, entry, &problem)))
        return found();
    Log::error(category, failure.arg(problem));
    return nullptr;
}
