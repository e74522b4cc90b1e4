/*
 * Hands out the table of network functions, linked in or loaded once from a module; a failed load
 * is remembered as null and not retried.
 */
#include "platform/net_parts.h"

#include "platform/part_module.h"

Q_LOGGING_CATEGORY(lcNetParts, "quenzar.net")

#ifdef QUENZAR_NET_BUILT_IN
extern "C" const NetParts *quenzarNetParts();
#endif

const NetParts *netParts() {
#ifdef QUENZAR_NET_BUILT_IN
    return quenzarNetParts();
#else
    static const NetParts *const parts =
        loadPartModule<NetParts>(QStringLiteral("quenzar_net"), "quenzarNetParts", lcNetParts(),
                                 QStringLiteral("No se pudo cargar el módulo de red: %1"));
    return parts;
#endif
}
