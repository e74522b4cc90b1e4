#pragma once

#include <QList>
#include <QPointer>
#include <QTcpServer>
#include <QTcpSocket>

// Makes the process client's requests hang or fail as a lost connection does, by sending them through an HTTP
// proxy that takes them and never answers (Hang) or that nobody listens on (Refuse). Restored when it goes.
class NetFault {
public:
    enum class Mode { Hang, Refuse };
    explicit NetFault(Mode mode);
    ~NetFault();
    NetFault(const NetFault &) = delete;
    NetFault &operator=(const NetFault &) = delete;

    // Requests that reached the proxy so far (Hang).
    int held() const { return int(m_held.size()); }

private:
    QTcpServer m_server;
    QList<QPointer<QTcpSocket>> m_held;
};
