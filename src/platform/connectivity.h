#pragma once

#include "platform/fallo_propio.h"
#include <QList>
#include <QObject>

#include <memory>
#include <qcoro/qcorotask.h>

// Kinds of connection the device may have at once. `None` is the no-connection kind.
enum class ConnectionKind {
    None,      // no connection at all
    Wifi,      // wireless LAN
    Mobile,    // cellular data
    Ethernet,  // wired LAN
    Bluetooth, // tethering over Bluetooth
    Vpn,       // a tunnel (reported beside the medium under it)
    Other,     // connected through something not named here, or connected as far as anyone can tell
};

// "none", "wifi", "mobile", … for diagnostics.
QString connectionKindName(ConnectionKind kind);

// The device's connectivity monitor. Its answers are a hint: a backend call may still fail while it says
// "connected", and callers treat such failures as their own.
class ConnectivityMonitor : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;

    // The current connection kinds. Throws ConnectivityError when the monitor cannot answer.
    virtual QCoro::Task<QList<ConnectionKind>> checkConnectivity() = 0;

Q_SIGNALS:
    // Emitted on every change the platform reports (also from one connected kind to another).
    void connectivityChanged(const QList<ConnectionKind> &kinds);
};

class ConnectivityError : public FalloPropio {
public:
    using FalloPropio::FalloPropio;
};

// The process's monitor: QNetworkInformation unless a test installed another one.
ConnectivityMonitor &connectivityMonitor();
void setConnectivityMonitor(std::unique_ptr<ConnectivityMonitor> monitor);
