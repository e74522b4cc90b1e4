/*
 * Plays the position service and the location permissions from values the test sets. Each
 * install() hands a new fake to the process and returns a plain pointer, through which the test
 * steers it and reads its counters.
 */
#include "support/fake_location.h"

#include "platform/clock.h"

QCoro::Task<bool> FakePositionProvider::isLocationServiceEnabled() {
    co_return serviceEnabled;
}

QCoro::Task<PositionFix> FakePositionProvider::currentPosition(bool, std::chrono::milliseconds) {
    ++requests;
    if (failing || !serviceEnabled)
        throw PositionError("posición no disponible (prueba)");
    PositionFix answer = fix;
    // With the default latitude 23.1136, the first request answers 23.1137 and the second 23.1138.
    // `fix` itself stays unchanged, and failed requests advance the step too.
    answer.latitude += requests * 0.0001;
    answer.timestamp = appClock().now();
    co_return answer;
}

FakePositionProvider *FakePositionProvider::install() {
    auto fake = std::make_unique<FakePositionProvider>();
    FakePositionProvider *raw = fake.get();
    setPositionProvider(std::move(fake));
    return raw;
}

QCoro::Task<LocationPermission> FakeLocationPermissions::checkPermission() {
    ++checks;
    co_return current;
}

QCoro::Task<LocationPermission> FakeLocationPermissions::requestPermission() {
    ++requests;
    if (esperarRespuesta)
        co_await respuesta;
    // Set only after the wait, so a check made meanwhile still answers the old permission.
    current = afterRequest;
    co_return current;
}

QCoro::Task<bool> FakeLocationPermissions::openAppSettings() {
    ++appSettingsOpened;
    co_return true;
}

QCoro::Task<bool> FakeLocationPermissions::openLocationSettings() {
    ++locationSettingsOpened;
    co_return true;
}

FakeLocationPermissions *FakeLocationPermissions::install() {
    auto fake = std::make_unique<FakeLocationPermissions>();
    FakeLocationPermissions *raw = fake.get();
    setLocationPermissions(std::move(fake));
    return raw;
}
