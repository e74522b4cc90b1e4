#include "support/net_fault.h"

#include "platform/supabase/http_transport.h"
#include "platform/supabase/supabase_client.h"

#include <QNetworkAccessManager>
#include <QNetworkProxy>

NetFault::NetFault(Mode mode) {
    m_server.listen(QHostAddress::LocalHost);
    const quint16 port = m_server.serverPort();
    if (mode == Mode::Refuse) {
        m_server.close(); // the port is free again: connections to it are refused
    } else {
        QObject::connect(&m_server, &QTcpServer::newConnection, &m_server, [this] {
            while (QTcpSocket *socket = m_server.nextPendingConnection())
                m_held << socket; // read nothing, answer nothing
        });
    }
    QNetworkAccessManager *manager = supabase().transport().manager();
    // New requests take the proxy: Qt keys its kept-alive connections by proxy too. Requests already under way
    // finish on their own connections. Never clearConnectionCache() here: it ends the thread that carries the
    // requests under way, and they then never finish.
    manager->setProxy(QNetworkProxy(QNetworkProxy::HttpProxy, QStringLiteral("127.0.0.1"), port));
}

NetFault::~NetFault() {
    if (SupabaseClient::isInitialized()) {
        QNetworkAccessManager *manager = supabase().transport().manager();
        manager->setProxy(QNetworkProxy(QNetworkProxy::NoProxy));
    }
    // The held requests end as on a lost connection.
    for (const QPointer<QTcpSocket> &socket : std::as_const(m_held)) {
        if (socket)
            socket->abort();
    }
}
