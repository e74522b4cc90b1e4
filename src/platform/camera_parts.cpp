#include "platform/camera_parts.h"

#include "platform/log.h"

#include <QCoreApplication>
#include <QDir>
#include <QLibrary>

Q_LOGGING_CATEGORY(lcCameraParts, "quenzar.camera")

#ifdef QUENZAR_CAMERA_BUILT_IN
extern "C" const CameraParts *quenzarCameraParts();
#endif

const CameraParts *cameraParts() {
#ifdef QUENZAR_CAMERA_BUILT_IN
    return quenzarCameraParts();
#else
    static const CameraParts *const parts = []() -> const CameraParts * {
        using Entry = const CameraParts *(*)();
        // Beside the program once installed; in the build tree, where it was built.
        QString problem;
        for (const QString &dir : {QCoreApplication::applicationDirPath(), QStringLiteral(QUENZAR_CAMERA_MODULE_DIR)}) {
            QLibrary module(QDir(dir).filePath(QStringLiteral("quenzar_camera")));
            if (const auto entry = reinterpret_cast<Entry>(module.resolve("quenzarCameraParts")))
                return entry();
            problem = module.errorString();
        }
        Log::error(lcCameraParts(), QStringLiteral("No se pudo cargar el módulo de la cámara: %1").arg(problem));
        return nullptr;
    }();
    return parts;
#endif
}
