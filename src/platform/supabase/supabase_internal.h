#pragma once

// Helpers shared by the parts of the backend client; not for use outside platform/supabase.

#include "platform/supabase/http_transport.h"
#include "platform/supabase/supabase_exception.h"

#include <QLoggingCategory>
#include <QString>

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

} // namespace SupabaseInternal
