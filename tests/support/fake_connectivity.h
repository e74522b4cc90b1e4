#pragma once

#include "platform/connectivity.h"

// A connectivity monitor the test sets by hand. `failing` makes checkConnectivity throw, as a platform without
// a monitor does.
class FakeConnectivity final : public ConnectivityMonitor {
public:
    QList<ConnectionKind> kinds{ConnectionKind::Wifi};
    bool failing = false;
    int checks = 0;

    QCoro::Task<QList<ConnectionKind>> checkConnectivity() override;

    // Sets the kinds and emits the change event, as the platform does.
    void change(const QList<ConnectionKind> &newKinds);
};
