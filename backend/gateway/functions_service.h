#pragma once

#include "db.h"
#include "gateway_config.h"
#include "http_types.h"

// /functions/v1/send-order-email and /functions/v1/send-order-whatsapp: each call of a signed-in user of the
// company its body names (backend/README.md has the contract) is recorded in the outbox and answered 200,
// unless a control row for that company (or for everyone) asks for another status, a delay or no answer at all.
namespace FunctionsService {

inline const QStringList kFunctions{QStringLiteral("send-order-email"), QStringLiteral("send-order-whatsapp")};

struct Outcome {
    HttpReply reply;
    int delayMs = 0; // answer only after this long (a "hang" is a very long delay)
};

Outcome execute(QSqlDatabase &db, const HttpRequest &request, const GatewayConfig &config);

} // namespace FunctionsService
