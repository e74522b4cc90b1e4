/*
 * Gives the table of extra parts, from a linked function in a QUENZAR_EXTRAS_BUILT_IN build,
 * otherwise from the module.
 */
#include "platform/extra_parts.h"

#include "platform/part_module.h"

Q_LOGGING_CATEGORY(lcExtraParts, "quenzar.extras")

#ifdef QUENZAR_EXTRAS_BUILT_IN
extern "C" const ExtraParts *quenzarExtraParts();
#endif

const ExtraParts *extraParts() {
#ifdef QUENZAR_EXTRAS_BUILT_IN
    return quenzarExtraParts();
#else
    // Asked for once per process: a null answer is kept too, so a failed load is not tried again.
    static const ExtraParts *const parts =
        loadPartModule<ExtraParts>(QStringLiteral("quenzar_extras"), "quenzarExtraParts", lcExtraParts(),
                                   QStringLiteral("No se pudo cargar el módulo de impresión, posición y códigos: %1"));
    return parts;
#endif
}
