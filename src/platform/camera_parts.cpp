#include "platform/camera_parts.h"

#include "platform/log.h"
#include "platform/part_module.h"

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
        QString problem;
        if (const auto entry = reinterpret_cast<Entry>(
                partModuleEntry(QStringLiteral("quenzar_camera"), "quenzarCameraParts", &problem)))
            return entry();
        Log::error(lcCameraParts(), QStringLiteral("No se pudo cargar el módulo de la cámara: %1").arg(problem));
        return nullptr;
    }();
    return parts;
#endif
}
