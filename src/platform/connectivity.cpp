#include "platform/connectivity.h"

#include "platform/net_parts.h"

QString connectionKindName(ConnectionKind kind) {
    switch (kind) {
    case ConnectionKind::None:
        return QStringLiteral("none");
    case ConnectionKind::Wifi:
        return QStringLiteral("wifi");
    case ConnectionKind::Mobile:
        return QStringLiteral("mobile");
    case ConnectionKind::Ethernet:
        return QStringLiteral("ethernet");
    case ConnectionKind::Bluetooth:
        return QStringLiteral("bluetooth");
    case ConnectionKind::Vpn:
        return QStringLiteral("vpn");
    case ConnectionKind::Other:
        return QStringLiteral("other");
    }
    return QStringLiteral("other");
}

namespace {

// Without the network module there is no monitor: the state is unknown, which counts as connected, as the
// module's own monitor answers on a system without a backend for it.
class UnknownConnectivity final : public ConnectivityMonitor {
public:
    QCoro::Task<QList<ConnectionKind>> checkConnectivity() override { co_return QList{ConnectionKind::Other}; }
};

std::unique_ptr<ConnectivityMonitor> &installedMonitor() {
    static std::unique_ptr<ConnectivityMonitor> monitor;
    return monitor;
}

} // namespace

ConnectivityMonitor &connectivityMonitor() {
    auto &monitor = installedMonitor();
    if (!monitor) {
        if (const NetParts *net = netParts())
            monitor = net->connectivityMonitor();
        else
            monitor = std::make_unique<UnknownConnectivity>();
    }
    return *monitor;
}

void setConnectivityMonitor(std::unique_ptr<ConnectivityMonitor> monitor) {
    installedMonitor() = std::move(monitor);
}
