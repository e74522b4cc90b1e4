#pragma once

#include "platform/fallo_propio.h"
#include <QDateTime>
#include <QObject>

#include <chrono>
#include <memory>
#include <qcoro/qcorotask.h>
#include <stdexcept>

// One position fix of the device.
struct PositionFix {
    double latitude = 0;
    double longitude = 0;
    double accuracy = 0; // metres
    double heading = 0;  // degrees
    double speed = 0;    // metres per second
    QDateTime timestamp; // when the fix was taken (local time)
};

// No fix could be had: no source, the service is off, no permission or the time limit passed.
class PositionError : public FalloPropio {
public:
    using FalloPropio::FalloPropio;
};

// Why no fix came, as the program tells it (the source's own code goes to the log only).
enum class FalloPosicion {
    SinFuente,       // the device has no source of positions
    SinPermiso,      // the program may not use the position
    ServicioApagado, // the device's location service is off
    TiempoAgotado,   // no fix within the time allowed
    Otro,            // the source failed otherwise
};
// The sentence users read of `fallo`: what happened and what to do about it.
QString textoFalloPosicion(FalloPosicion fallo);

// The device's position service.
class PositionProvider : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;

    // Whether the device's location service is switched on at all.
    virtual QCoro::Task<bool> isLocationServiceEnabled() = 0;
    // One current fix within `timeout`. Throws PositionError when there is none.
    virtual QCoro::Task<PositionFix> currentPosition(bool highAccuracy, std::chrono::milliseconds timeout) = 0;
};

// The process's provider: Qt Positioning's default source, or, when QUENZAR_NMEA_FILE names a file, an NMEA
// log replayed from it (for the demo and for integration tests), unless a test installed another one.
PositionProvider &positionProvider();
void setPositionProvider(std::unique_ptr<PositionProvider> provider);
