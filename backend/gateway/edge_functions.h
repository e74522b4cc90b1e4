#pragma once

#include "gateway_config.h"
#include "http_types.h"

#include <QObject>
#include <QStringList>

#include <functional>

class QNetworkAccessManager;
class QProcess;

// The server functions of backend/functions/<name>/index.ts, written for the hosted function runtime and run here
// by Deno (functions_host.ts) as a child of the gateway: started with it, given the gateway's address and keys as
// SUPABASE_URL, SUPABASE_ANON_KEY and SUPABASE_SERVICE_ROLE_KEY, and ended with it (also when the gateway is
// killed). /functions/v1/<name> of such a function is forwarded to it once the token checks out, as the hosted
// edge does before a function with JWT verification; other names keep the gateway's own stand-ins.
// Configured by QUENZAR_GATEWAY_DENO (the runtime), QUENZAR_GATEWAY_FUNCTIONS_HOST (functions_host.ts) and
// QUENZAR_GATEWAY_FUNCTIONS_DIR; without them no function is served this way.
class EdgeFunctions : public QObject {
    Q_OBJECT
public:
    EdgeFunctions(const GatewayConfig &config, QObject *parent);
    ~EdgeFunctions() override;

    // Starts the runtime and waits until it serves; false with `error` set when it cannot. True, serving
    // nothing, when it is not configured.
    bool start(QString *error);
    // Whether the request names one of the functions found at start.
    bool handles(const HttpRequest &request) const;
    void forward(const HttpRequest &request, std::function<void(HttpReply)> answer);

private:
    GatewayConfig m_config;
    QStringList m_names;
    QProcess *m_process = nullptr;
    QNetworkAccessManager *m_network = nullptr;
    quint16 m_port = 0;
};
