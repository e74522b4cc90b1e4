#pragma once

#include "gateway_config.h"
#include "http_types.h"

#include <QObject>
#include <QStringList>

#include <functional>
#include <optional>

class QNetworkAccessManager;
class QProcess;

// The server functions of backend/functions/<name>/index.ts, written for the hosted function runtime and run here
// by Deno (functions_host.ts) as a child of the gateway: started with it, given the gateway's address and keys as
// SUPABASE_URL, SUPABASE_ANON_KEY and SUPABASE_SERVICE_ROLE_KEY and the notice services' settings (the gateway's
// own stand-ins, messaging_standins.h), and ended with it (also when the gateway is killed).
// /functions/v1/<name>[/…] of such a function is forwarded to it once the token checks out, as the hosted edge
// does before a function with JWT verification. Configured by QUENZAR_GATEWAY_DENO (the runtime),
// QUENZAR_GATEWAY_FUNCTIONS_HOST (functions_host.ts) and QUENZAR_GATEWAY_FUNCTIONS_DIR; without them no function
// is served.
class EdgeFunctions : public QObject {
    Q_OBJECT
public:
    EdgeFunctions(const GatewayConfig &config, QObject *parent);
    ~EdgeFunctions() override;

    // Starts the runtime and waits until it serves; false with `error` set when it cannot. True, serving
    // nothing, when it is not configured.
    bool start(QString *error);
    // The function a /functions/v1/ path names: a plain name (letters, digits, "-" and "_") and, after it, path
    // segments that are neither empty, "." nor ".." once decoded. Empty for any other path, which reaches no
    // function.
    static QString functionName(const QString &path);
    // Whether `name` is one of the functions found at start.
    bool serves(const QString &name) const;
    // The edge's token check: a refusal (401) unless the bearer is a valid token of the project.
    std::optional<HttpReply> refuseToken(const HttpRequest &request) const;
    void forward(const HttpRequest &request, std::function<void(HttpReply)> answer);

private:
    GatewayConfig m_config;
    QStringList m_names;
    QProcess *m_process = nullptr;
    QNetworkAccessManager *m_network = nullptr;
    quint16 m_port = 0;
};
