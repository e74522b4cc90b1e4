#include "platform/connectivity.h"

#include "platform/log.h"

#include <QNetworkInformation>

Q_LOGGING_CATEGORY(lcConnectivity, "quenzar.connectivity")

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

// Over QNetworkInformation. Its default backend fails on some Linux machines, so it is loaded by the one
// feature we need. Without any backend the state is unknown, which counts as connected: the queue then simply
// tries, and a failed replay is counted like any other failure.
class NetworkInformationMonitor final : public ConnectivityMonitor {
public:
    NetworkInformationMonitor() {
        if (!QNetworkInformation::loadBackendByFeatures(QNetworkInformation::Feature::Reachability)) {
            Log::warning(lcConnectivity(),
                         QStringLiteral("Sin monitor de conectividad en este sistema; se asume conexión"));
            return;
        }
        QNetworkInformation *info = QNetworkInformation::instance();
        connect(info, &QNetworkInformation::reachabilityChanged, this, [this] { Q_EMIT connectivityChanged(kinds()); });
        connect(info, &QNetworkInformation::transportMediumChanged, this,
                [this] { Q_EMIT connectivityChanged(kinds()); });
    }

    QCoro::Task<QList<ConnectionKind>> checkConnectivity() override { co_return kinds(); }

private:
    static QList<ConnectionKind> kinds() {
        QNetworkInformation *info = QNetworkInformation::instance();
        if (!info)
            return {ConnectionKind::Other};
        if (info->reachability() == QNetworkInformation::Reachability::Disconnected)
            return {ConnectionKind::None};
        if (info->reachability() == QNetworkInformation::Reachability::Unknown)
            return {ConnectionKind::Other};
        switch (info->transportMedium()) {
        case QNetworkInformation::TransportMedium::Ethernet:
            return {ConnectionKind::Ethernet};
        case QNetworkInformation::TransportMedium::Cellular:
            return {ConnectionKind::Mobile};
        case QNetworkInformation::TransportMedium::WiFi:
            return {ConnectionKind::Wifi};
        case QNetworkInformation::TransportMedium::Bluetooth:
            return {ConnectionKind::Bluetooth};
        default:
            return {ConnectionKind::Other};
        }
    }
};

std::unique_ptr<ConnectivityMonitor> &installedMonitor() {
    static std::unique_ptr<ConnectivityMonitor> monitor;
    return monitor;
}

} // namespace

ConnectivityMonitor &connectivityMonitor() {
    auto &monitor = installedMonitor();
    if (!monitor)
        monitor = std::make_unique<NetworkInformationMonitor>();
    return *monitor;
}

void setConnectivityMonitor(std::unique_ptr<ConnectivityMonitor> monitor) {
    installedMonitor() = std::move(monitor);
}
