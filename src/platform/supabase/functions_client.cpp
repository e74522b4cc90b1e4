/*
 * Calls a server function by POST and turns its answer into a FunctionResponse. invoke() only
 * passes its arguments to a free coroutine, which gets the bearer, builds the request, sends it
 * through the client's transport and checks the status. The coroutine holds its own copies of the
 * arguments and does not use the FunctionsClient, which may therefore go away before the answer
 * comes.
 */
#include "platform/supabase/functions_client.h"

#include "platform/settings.h"
#include "platform/supabase/supabase_client.h"
#include "platform/supabase/supabase_internal.h"

#include <QPointer>

namespace {

QCoro::Task<FunctionResponse> invokeFunction(QPointer<SupabaseClient> client, QString name, QJsonValue body,
                                             QList<std::pair<QByteArray, QByteArray>> headers) {
    const QString token = co_await SupabaseInternal::bearerOf(client);
    HttpRequest request;
    request.method = "POST";
    request.url = QUrl::fromEncoded(client->endpoint(QStringLiteral("/functions/v1/")).toEncoded() +
                                        SupabaseInternal::encodePath(name),
                                    QUrl::StrictMode);
    request.headers = client->baseHeaders(token);
    request.headers.emplace_back("Content-Type", "application/json");
    request.headers += headers;
    // Anything but an object or an array (null, text, a number) is replaced by {}, so the body is
    // JSON in every case.
    request.body = body.isObject() || body.isArray() ? SupabaseInternal::jsonBytes(body) : QByteArray("{}");
    const int limit =
        client->options().functionsTimeoutMs > 0 ? client->options().functionsTimeoutMs : settings().functionsTimeoutMs;
    // The first positive limit wins: options 0 with settings 45000 gives 45000, and 0 in both
    // gives 30000.
    request.timeoutMs = limit > 0 ? limit : 30000;
    const HttpResponse response = co_await client->transport().send(std::move(request));
    if (response.status != 200)
        throw FunctionsException(response.status, response.body);
    FunctionResponse result;
    result.status = response.status;
    result.body = response.body;
    result.data = parseJsonBody(response.body);
    co_return result;
}

} // namespace

QCoro::Task<FunctionResponse> FunctionsClient::invoke(QString name, QJsonValue body,
                                                      QList<std::pair<QByteArray, QByteArray>> headers) const {
    return invokeFunction(m_client, std::move(name), std::move(body), std::move(headers));
}
