#pragma once

#include "db.h"
#include "http_types.h"
#include "rest_sql.h"
#include "schema_cache.h"

#include <memory>

// /rest/v1: tables, views and remote procedures of the public schema, PostgREST style. Each request is one
// transaction run under the caller's API role and claims, so the row rules of the database apply.
namespace RestService {

HttpReply execute(QSqlDatabase &db, const HttpRequest &request, const RequestIdentity &identity,
                  const std::shared_ptr<const SchemaCache> &schema, const RestLimits &limits = {});

// The status PostgREST gives a PostgreSQL error (the message decides only for 21000).
int statusForSqlState(const QString &sqlState, bool authenticated, const QString &message = {});

} // namespace RestService
