#pragma once

#include "db.h"
#include "gateway_config.h"
#include "http_types.h"

// /auth/v1: password sign-in, rotating refresh tokens, sign-up, logout, the current user, recovery mails (kept
// in the outbox) and the admin user endpoints. Errors in the 2024-01-01 shape when the client asks for it,
// else the legacy one.
namespace AuthService {

HttpReply execute(QSqlDatabase &db, const HttpRequest &request, const GatewayConfig &config);

} // namespace AuthService
