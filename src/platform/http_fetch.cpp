/*
 * Screens a GET before handing it to the network module: a refused address or a missing module
 * comes back as an error with status 0, so ok() is false.
 */
#include "platform/http_fetch.h"

#include "platform/net_parts.h"
#include "platform/url_opener.h"

QString HttpFetchResult::describe() const {
    if (!error.isEmpty())
        return error;
    return QStringLiteral("HTTP %1").arg(status);
}

QCoro::Task<HttpFetchResult> httpGet(QUrl url, HttpFetchLimits limits) {
    HttpFetchResult result;
    // Checked first, so a refused address does not ask for the network module.
    if (!isWebUrl(url)) {
        result.error = QStringLiteral("dirección no permitida: ") + url.toString();
        co_return result;
    }
    const NetParts *net = netParts();
    if (!net) {
        result.error = QStringLiteral("no se pudo cargar el módulo de red");
        co_return result;
    }
    co_return co_await net->get(std::move(url), std::move(limits));
}
