#pragma once

#include "models/orden.h"

#include <QString>

#include <qcoro/qcorotask.h>

// Order notices by WhatsApp through the server function "send-order-whatsapp", to the order's sender or, when
// `esDestinatario` is true, to its recipient. Whether to send at all (the company's `whatsapp_emisores` /
// `whatsapp_destinatarios`) is the caller's decision. Every operation answers true only when the function
// answered status 200, and false for a phone that normalises to nothing, no signed-in user, no company key, any
// other status, the time limit or any error; none ever throws. The company key may be empty: the order's, then
// the signed-in user's, then the order row's is used.
class WhatsAppService {
public:
    static QCoro::Task<bool> enviarWhatsAppOrdenCreada(Orden orden, QString telefono, QString tenantId = {},
                                                       bool esDestinatario = false);
    static QCoro::Task<bool> enviarWhatsAppOrdenAtrasada(Orden orden, QString telefono, QString tenantId = {},
                                                         bool esDestinatario = false);
    static QCoro::Task<bool> enviarWhatsAppOrdenEnTransito(Orden orden, QString telefono, bool esDestinatario,
                                                           QString tenantId);
    static QCoro::Task<bool> enviarWhatsAppOrdenEnReparto(Orden orden, QString telefono, bool esDestinatario,
                                                          QString tenantId);
    // Always to the sender.
    static QCoro::Task<bool> enviarWhatsAppOrdenEntregada(Orden orden, QString telefono, QString tenantId);
    static QCoro::Task<bool> enviarWhatsAppOrdenCancelada(Orden orden, QString telefono, QString tenantId);

    // The number as the function expects it. Blanks, "-", "(" and ")" go; then the first rule that applies: a
    // leading "+" keeps the number; "1" and 11 characters gets "+"; ten digits starting 2-9 get "+1"; a leading
    // "53" gets "+"; 7 or 8 characters get "+53"; anything else stays as it is.
    static QString normalizarTelefono(const QString &telefono);

    static inline const QString FunctionName = QStringLiteral("send-order-whatsapp");

private:
    static QCoro::Task<bool> llamarEdgeFunction(QString telefono, Orden orden, QString tenantId, bool esDestinatario,
                                                QString tipo);
};
