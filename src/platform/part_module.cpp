/*
 * Looks up a module's entry in the program's folder, then the build folder; when both fail,
 * `problem` holds the second error.
 */
#include "platform/part_module.h"

#include <QCoreApplication>
#include <QDir>
#include <QLibrary>

void *partModuleEntry(const QString &name, const char *entry, QString *problem) {
    for (const QString &dir : {QCoreApplication::applicationDirPath(), QStringLiteral(QUENZAR_MODULE_DIR)}) {
        // Destroying a QLibrary does not unload it, so the returned pointer stays valid.
        QLibrary module(QDir(dir).filePath(name));
        if (const QFunctionPointer found = module.resolve(entry))
            return reinterpret_cast<void *>(found);
        *problem = module.errorString();
    }
    return nullptr;
}
