#pragma once

// Helpers shared by the parts of the backend client; not for use outside platform/supabase.

#include "platform/supabase/http_transport.h"
#include "platform/supabase/supabase_exception.h"

#include <QJsonObject>
#include <QLoggingCategory>
#include <QPointer>
#include <QString>

#include <optional>
#include <qcoro/qcorotask.h>

class SupabaseClient;

Q_DECLARE_LOGGING_CATEGORY(lcSupabase)

namespace SupabaseInternal {

// The refusal in an error answer of each service, in the shapes the reference lists (both authentication
// error shapes; storage's body statusCode).
AuthException authError(const HttpResponse &response);
PostgrestException postgrestError(const HttpResponse &response);
StorageException storageError(const HttpResponse &response);

// Percent-encodes everything but the unreserved characters (space as %20, "+" as %2B), for query values and
// path segments.
QByteArray percentEncode(const QString &text);
// Each segment of a slash-separated path percent-encoded, empty segments dropped.
QByteArray encodePath(const QString &path);

// Compact JSON text of an object or array.
QByteArray jsonBytes(const QJsonValue &value);

// A request to the authentication service (`path` below /auth/v1): the gateway key, the bearer, the error shape
// of 2024-01-01, a JSON body when given, the client's time limit.
HttpRequest authRequest(const SupabaseClient &client, QByteArray method, const QString &path, const QString &apikey,
                        const QString &bearer, const std::optional<QJsonObject> &body = std::nullopt);

// The bearer for a request of `client` (see SupabaseClient::bearerToken); NetworkException when the client is
// gone before or meanwhile.
QCoro::Task<QString> bearerOf(QPointer<SupabaseClient> client);

} // namespace SupabaseInternal
