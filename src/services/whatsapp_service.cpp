/*
 * Sends order notices by WhatsApp through a server function. The public methods differ only in
 * logging, in the recipient flag and in whether they name a notice kind; all of them end in
 * llamarEdgeFunction. That one normalises the phone, has OrderNotice prepare the order and company
 * key, builds the request body and awaits the call. The class keeps no state between calls, and
 * ordinary failures come back as false.
 */
#include "services/whatsapp_service.h"

#include "platform/log.h"
#include "services/order_notice.h"
#include "services/service_text.h"

#include <QRegularExpression>

Q_LOGGING_CATEGORY(lcWhatsApp, "quenzar.whatsapp")

QString WhatsAppService::normalizarTelefono(const QString &telefono) {
    QString n;
    n.reserve(telefono.size());
    for (const QChar c : telefono) {
        // U+FEFF is named separately because isSpace does not count it as a space. Other
        // punctuation, such as a dot, stays in the number and counts towards the lengths tested
        // below.
        if (c.isSpace() || c == QChar(0xFEFF) || c == u'-' || c == u'(' || c == u')')
            continue;
        n.append(c);
    }
    static const QRegularExpression northAmerican(QStringLiteral("^[2-9][0-9]{9}$"));
    // Separators are already gone, so "(+53) 5123-4567" is recognised here and returned as
    // "+5351234567".
    if (n.startsWith(u'+'))
        return n;
    // "1 (305) 555-0100" is reduced to "13055550100", which is 11 characters, and becomes
    // "+13055550100".
    if (n.startsWith(u'1') && n.size() == 11)
        return u'+' + n;
    if (n.size() == 10 && northAmerican.match(n).hasMatch())
        return QStringLiteral("+1") + n;
    if (n.startsWith(QLatin1String("53")))
        return u'+' + n;
    // Only the length is tested, not that the characters are digits: "51234567" becomes
    // "+5351234567".
    if (n.size() == 7 || n.size() == 8)
        return QStringLiteral("+53") + n;
    return n;
}

// The parameters are taken by value so that the coroutine owns them while suspended; references
// could outlive the caller's objects.
QCoro::Task<bool> WhatsAppService::llamarEdgeFunction(QString telefono, Orden orden, QString tenantId,
                                                      bool esDestinatario, QString tipo) {
    try {
        const QString numero = normalizarTelefono(telefono);
        // A phone made only of separators, such as "( ) -", ends up empty and stops here, before
        // any order data is prepared.
        if (numero.isEmpty()) {
            Log::warning(lcWhatsApp(), QStringLiteral("Teléfono vacío; no se envía el WhatsApp"));
            co_return false;
        }
        const std::optional<OrderNotice::Prepared> prepared = co_await OrderNotice::prepare(orden, tenantId, false);
        if (!prepared)
            co_return false;
        // The order and company key come from the prepared result, not from the arguments, because
        // preparation may have filled in a missing key.
        QJsonObject body{
            {QStringLiteral("telefono"), numero},
            {QStringLiteral("orden"), prepared->orden},
            {QStringLiteral("tenant_id"), prepared->tenantId},
            {QStringLiteral("tipo_destinatario"), esDestinatario},
        };
        // The key is absent, not empty, when no kind is given; only the order-created notice
        // passes one.
        if (!tipo.isEmpty())
            body.insert(QStringLiteral("tipo"), tipo);
        Log::progress(lcWhatsApp(),
                      QStringLiteral("Enviando WhatsApp de la orden %1 (%2) al %3")
                          .arg(orden.numeroOrden, orden.estado,
                               esDestinatario ? QStringLiteral("destinatario") : QStringLiteral("emisor")));
        // Awaited inside the try so that a standard exception from the call is logged and turned
        // into false instead of reaching the caller.
        const bool sent = co_await OrderNotice::call(FunctionName, body);
        co_return sent;
    } catch (const std::exception &e) {
        Log::error(lcWhatsApp(), QStringLiteral("Error al enviar el WhatsApp: %1").arg(ServiceText::forLog(e)));
    }
    co_return false;
}

// Not a coroutine itself: it moves its arguments on and hands back the inner task, so the caller
// awaits that one directly.
QCoro::Task<bool> WhatsAppService::enviarWhatsAppOrdenCreada(Orden orden, QString telefono, QString tenantId,
                                                             bool esDestinatario) {
    return llamarEdgeFunction(std::move(telefono), std::move(orden), std::move(tenantId), esDestinatario,
                              QStringLiteral("orden_creada"));
}

QCoro::Task<bool> WhatsAppService::enviarWhatsAppOrdenAtrasada(Orden orden, QString telefono, QString tenantId,
                                                               bool esDestinatario) {
    Log::info(lcWhatsApp(), QStringLiteral("WhatsApp de orden atrasada: orden %1, estado %2, teléfono %3")
                                .arg(orden.numeroOrden, orden.estado, telefono));
    // The arguments are moved from here, so anything that reads them, like the log line above, has
    // to come first.
    return llamarEdgeFunction(std::move(telefono), std::move(orden), std::move(tenantId), esDestinatario, {});
}

// The last two parameters are in the opposite order to the created and delayed notices, which take
// the company key before the recipient flag.
QCoro::Task<bool> WhatsAppService::enviarWhatsAppOrdenEnTransito(Orden orden, QString telefono, bool esDestinatario,
                                                                 QString tenantId) {
    Log::info(lcWhatsApp(), QStringLiteral("WhatsApp de orden en tránsito: orden %1, estado %2, teléfono %3")
                                .arg(orden.numeroOrden, orden.estado, telefono));
    return llamarEdgeFunction(std::move(telefono), std::move(orden), std::move(tenantId), esDestinatario, {});
}

QCoro::Task<bool> WhatsAppService::enviarWhatsAppOrdenEnReparto(Orden orden, QString telefono, bool esDestinatario,
                                                                QString tenantId) {
    return llamarEdgeFunction(std::move(telefono), std::move(orden), std::move(tenantId), esDestinatario, {});
}

// The fixed false addresses the sender; a notice to the recipient would need the flag as a
// parameter, as in the methods above.
QCoro::Task<bool> WhatsAppService::enviarWhatsAppOrdenEntregada(Orden orden, QString telefono, QString tenantId) {
    return llamarEdgeFunction(std::move(telefono), std::move(orden), std::move(tenantId), false, {});
}

QCoro::Task<bool> WhatsAppService::enviarWhatsAppOrdenCancelada(Orden orden, QString telefono, QString tenantId) {
    return llamarEdgeFunction(std::move(telefono), std::move(orden), std::move(tenantId), false, {});
}
