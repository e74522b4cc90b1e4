/*
 * Gives fixed answers to the location permission questions, so a caller that awaits them gets its
 * result without a dialog or a wait for the user. One object serves the process, built when first
 * asked for.
 */
#include "platform/location_permissions.h"

namespace {

class DesktopLocationPermissions final : public LocationPermissions {
public:
    QCoro::Task<LocationPermission> checkPermission() override { co_return LocationPermission::Always; }
    QCoro::Task<LocationPermission> requestPermission() override { co_return LocationPermission::Always; }
    QCoro::Task<bool> openAppSettings() override { co_return false; }
    QCoro::Task<bool> openLocationSettings() override { co_return false; }
};

std::unique_ptr<LocationPermissions> &installedPermissions() {
    static std::unique_ptr<LocationPermissions> permissions;
    return permissions;
}

} // namespace

LocationPermissions &locationPermissions() {
    if (!installedPermissions())
        installedPermissions() = std::make_unique<DesktopLocationPermissions>();
    return *installedPermissions();
}

// Destroys the former object: references to it and signal connections with it end here.
void setLocationPermissions(std::unique_ptr<LocationPermissions> permissions) {
    installedPermissions() = std::move(permissions);
}
