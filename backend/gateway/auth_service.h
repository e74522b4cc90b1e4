#pragma once

#include "db.h"
#include "gateway_config.h"
#include "http_types.h"

// /auth/v1: password sign-in, rotating refresh tokens, sign-up, logout, the current user, recovery mails (kept
// in the outbox) and the admin user endpoints. Errors in the 2024-01-01 shape when the client asks for it,
// else the legacy one.
namespace AuthService {

HttpReply execute(QSqlDatabase &db, const HttpRequest &request, const GatewayConfig &config);

// Where an auth link sends the browser for a request that names `requested` (its redirect_to): that address when it
// is under the site address or matches the allow list, else the site address. Every endpoint that takes a
// redirect_to goes through this.
QString redirectAddress(const GatewayConfig &config, const QString &requested);

} // namespace AuthService
