#pragma once

#include "services/sync_service.h"
#include "support/fake_connectivity.h"
#include "support/offline_env.h"
#include "support/run_task.h"

enum class RigStart {
    Offline, // initialised while the monitor says "none"
    Online,  // initialised while the monitor says "wifi"
    Later,   // not initialised: set up the device first, then call start()
};

// An offline queue on a clean device (OfflineEnv) over a fake connectivity monitor and the executor E.
template <typename E> struct QueueRig {
    OfflineEnv env;
    FakeConnectivity net;
    E exec;
    SyncService sync{&net, &exec};

    explicit QueueRig(RigStart how = RigStart::Offline) {
        net.kinds = {how == RigStart::Online ? ConnectionKind::Wifi : ConnectionKind::None};
        if (how != RigStart::Later)
            start();
    }
    void start() { runTask(sync.initialize()); }
    void add(const QJsonObject &data, const QString &ordenId, const QString &type) {
        runTask(sync.addOperation(data, ordenId, type));
    }
};
