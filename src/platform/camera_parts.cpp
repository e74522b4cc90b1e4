/*
 * Hands out the table of camera functions, taken from code linked into the program or from a
 * module loaded at run time, as the build decides.
 */
#include "platform/camera_parts.h"

#include "platform/part_module.h"

Q_LOGGING_CATEGORY(lcCameraParts, "quenzar.camera")

#ifdef QUENZAR_CAMERA_BUILT_IN
extern "C" const CameraParts *quenzarCameraParts();
#endif

const CameraParts *cameraParts() {
#ifdef QUENZAR_CAMERA_BUILT_IN
    return quenzarCameraParts();
#else
    // The static is set once, so a failed load is remembered as null and not tried again.
    static const CameraParts *const parts =
        loadPartModule<CameraParts>(QStringLiteral("quenzar_camera"), "quenzarCameraParts", lcCameraParts(),
                                    QStringLiteral("No se pudo cargar el módulo de la cámara: %1"));
    return parts;
#endif
}
