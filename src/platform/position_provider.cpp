#include "platform/position_provider.h"

#include "platform/extra_parts.h"

namespace {

// Without the module: no source of positions.
class MissingPositionProvider final : public PositionProvider {
public:
    QCoro::Task<bool> isLocationServiceEnabled() override { co_return false; }
    QCoro::Task<PositionFix> currentPosition(bool, std::chrono::milliseconds) override {
        throw PositionError("no hay fuente de posición en este dispositivo");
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

void setPositionProvider(std::unique_ptr<PositionProvider> provider) {
    installedProvider() = std::move(provider);
}
