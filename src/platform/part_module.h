#pragma once

#include <QString>

// The entry point `entry` of the program's module `name` (quenzar_camera, quenzar_extras): loaded from beside the
// program once installed, or from the build tree where it was built. Null when it cannot be loaded; `problem` then
// says why.
void *partModuleEntry(const QString &name, const char *entry, QString *problem);
