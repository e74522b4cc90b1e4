#pragma once

#include "platform/app_lifecycle.h"
#include "platform/completion.h"
#include "platform/location_permissions.h"
#include "platform/position_provider.h"

#include <QList>

// A position service the test steers: every request answers `fix` (moved a little each time, so fixes differ)
// or, with `failing`, a PositionError.
class FakePositionProvider final : public PositionProvider {
public:
    PositionFix fix{23.1136, -82.3666, 5.0, 90.0, 1.5, {}};
    bool serviceEnabled = true;
    bool failing = false;
    int requests = 0;

    QCoro::Task<bool> isLocationServiceEnabled() override;
    QCoro::Task<PositionFix> currentPosition(bool highAccuracy, std::chrono::milliseconds timeout) override;

    // Installs a new fake as the process provider and returns it (owned by the process).
    static FakePositionProvider *install();
};

// Scripted permission answers: `current` is what a check answers; `afterRequest` what a request turns it into.
// Records every call.
class FakeLocationPermissions final : public LocationPermissions {
public:
    LocationPermission current = LocationPermission::Always;
    LocationPermission afterRequest = LocationPermission::Always;
    int checks = 0;
    int requests = 0;
    int appSettingsOpened = 0;
    int locationSettingsOpened = 0;
    // With `esperarRespuesta`, a request waits (as the system's question waits for the user) until `respuesta`
    // is completed.
    bool esperarRespuesta = false;
    Completion<bool> respuesta;

    QCoro::Task<LocationPermission> checkPermission() override;
    QCoro::Task<LocationPermission> requestPermission() override;
    QCoro::Task<bool> openAppSettings() override;
    QCoro::Task<bool> openLocationSettings() override;

    static FakeLocationPermissions *install();
};
