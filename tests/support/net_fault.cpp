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
    manager->setProxy(QNetworkProxy(QNetworkProxy::HttpProxy, QStringLiteral("127.0.0.1"), port));
    // Connections made before keep going to the backend; new requests must take the proxy.
    manager->clearConnectionCache();
}

NetFault::~NetFault() {
    if (SupabaseClient::isInitialized()) {
        QNetworkAccessManager *manager = supabase().transport().manager();
        manager->setProxy(QNetworkProxy(QNetworkProxy::NoProxy));
        manager->clearConnectionCache();
    }
    for (const QPointer<QTcpSocket> &socket : std::as_const(m_held)) {
        if (socket)
            socket->abort();
    }
}
