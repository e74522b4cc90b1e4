#pragma once

#include <QObject>

#include <memory>
#include <qcoro/qcorotask.h>

// What the platform lets this program do with the device's position.
enum class LocationPermission {
    Denied,            // refused this time; may be asked again
    DeniedForever,     // refused for good; only the system settings can change it
    WhileInUse,        // allowed while the program is in front
    Always,            // allowed also in the background
    UnableToDetermine, // the platform cannot say
};

// The platform's location permission and the settings pages behind it.
class LocationPermissions : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;

    virtual QCoro::Task<LocationPermission> checkPermission() = 0;
    // Asks the user (where the platform asks) and answers the permission that results.
    virtual QCoro::Task<LocationPermission> requestPermission() = 0;
    // Opens the program's page of the system settings; false when the platform has none.
    virtual QCoro::Task<bool> openAppSettings() = 0;
    // Opens the system's location settings; false when the platform has none.
    virtual QCoro::Task<bool> openLocationSettings() = 0;
};

// The process's permissions: a desktop has no per-program location permission, so the real one answers
// Always and has no settings pages to open; tests install a fake.
LocationPermissions &locationPermissions();
void setLocationPermissions(std::unique_ptr<LocationPermissions> permissions);
