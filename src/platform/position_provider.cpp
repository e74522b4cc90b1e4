/*
 * Keeps one position provider for the process, built on the first request: the one extraParts()
 * supplies when it is non-null, otherwise a fallback whose requests fail. A provider given to
 * setPositionProvider() takes its place, and installing null makes the next request build the
 * default again. The failure sentences at the end also supply the fallback's exception text.
 */
#include "platform/position_provider.h"

#include "platform/extra_parts.h"

namespace {

// Without the module: no source of positions.
class MissingPositionProvider final : public PositionProvider {
public:
    QCoro::Task<bool> isLocationServiceEnabled() override { co_return false; }
    QCoro::Task<PositionFix> currentPosition(bool, std::chrono::milliseconds) override {
        // The co_return below is not reached, but it makes this a coroutine, so the exception is
        // kept in the task and surfaces when the caller awaits it, not at the call.
        throw PositionError(textoFalloPosicion(FalloPosicion::SinFuente));
        co_return PositionFix();
    }
};

std::unique_ptr<PositionProvider> &installedProvider() {
    static std::unique_ptr<PositionProvider> provider;
    return provider;
}

} // namespace

PositionProvider &positionProvider() {
    if (!installedProvider())
        installedProvider() =
            extraParts() ? extraParts()->positionProvider() : std::make_unique<MissingPositionProvider>();
    return *installedProvider();
}

// Destroys the previous provider, so references obtained earlier from positionProvider() must not
// be used afterwards.
void setPositionProvider(std::unique_ptr<PositionProvider> provider) {
    installedProvider() = std::move(provider);
}

QString textoFalloPosicion(FalloPosicion fallo) {
    switch (fallo) {
    case FalloPosicion::SinFuente:
        return QStringLiteral("no hay fuente de posición en este dispositivo; usa un dispositivo con ubicación");
    case FalloPosicion::SinPermiso:
        return QStringLiteral("la aplicación no tiene permiso para usar la ubicación; permítelo en los ajustes de "
                              "ubicación del dispositivo");
    case FalloPosicion::ServicioApagado:
        return QStringLiteral("la ubicación del dispositivo está apagada; enciéndela e inténtalo de nuevo");
    case FalloPosicion::TiempoAgotado:
        return QStringLiteral("tiempo de espera agotado al obtener la posición; busca un lugar con mejor señal e "
                              "inténtalo de nuevo");
    case FalloPosicion::Otro:
        break;
    }
    // Otro ends here, as would a value outside the enumerators.
    return QStringLiteral("la fuente de posición del dispositivo falló; comprueba que la ubicación esté encendida e "
                          "inténtalo de nuevo");
}
