#pragma once

#include "db.h"
#include "gateway_config.h"
#include "http_types.h"

// Loopback stand-ins of the two services the notice functions deliver through, in the shape the functions speak
// to the real ones; the gateway hands the function runtime their addresses and a key made at start:
//   POST /outside/mail/emails {from, to: [address], subject, html, text, tags: [{name, value}]}
//        an e-mail API; answers {"id"}
//   POST /outside/whatsapp/<phone number id>/messages {messaging_product: "whatsapp", to, type: "text"|"template",
//        text: {body} | template: {…}, biz_opaque_callback_data: "<company>:<kind>"}
//        the WhatsApp Business Cloud API; answers {messaging_product, contacts, messages: [{id}]}
// Each message taken is kept in local_backend.outbox: "mail:<kind>" (email = the address, payload {de, asunto,
// html, texto}) and "whatsapp:<kind>" (payload {telefono, texto}), with the company its tags name. A control row
// "outside:mail" or "outside:whatsapp" for that company (or "*") makes the service answer another status
// instead ({"status": 503}), keeping nothing.
namespace MessagingStandins {

bool handles(const HttpRequest &request);
// The request carries the stand-ins' own key (the function runtime's).
bool authorized(const HttpRequest &request, const GatewayConfig &config);
HttpReply execute(QSqlDatabase &db, const HttpRequest &request, const GatewayConfig &config);

} // namespace MessagingStandins
