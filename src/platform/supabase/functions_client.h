#pragma once

#include <QByteArray>
#include <QJsonValue>
#include <QList>
#include <QString>

#include <qcoro/qcorotask.h>
#include <utility>

class SupabaseClient;

struct FunctionResponse {
    int status = 0;
    QByteArray body;
    QJsonValue data; // the body as JSON when it is JSON, else undefined
};

// Server functions under /functions/v1/<name>.
class FunctionsClient {
public:
    explicit FunctionsClient(SupabaseClient *client)
        : m_client(client) {}

    // POSTs `body` as JSON with the signed-in user's access token as bearer (the public key when nobody is signed
    // in) and the public key as apikey. Only status 200 is success: any other status throws FunctionsException
    // (status and body). No answer within the time limit (options().functionsTimeoutMs, else the deployment
    // setting functions_timeout_ms, 30 s by default) or no connection: NetworkException.
    QCoro::Task<FunctionResponse> invoke(QString name, QJsonValue body = QJsonValue(),
                                         QList<std::pair<QByteArray, QByteArray>> headers = {}) const;

private:
    SupabaseClient *m_client;
};
