#pragma once

#include "models/orden.h"

#include <QString>
#include <QStringList>

#include <optional>
#include <qcoro/qcorotask.h>

// One mass e-mail to one sender (the fields in the order the call takes them).
struct EmailMasivo {
    QString email;                           // the sender's address
    std::optional<QStringList> imagenesUrls; // image addresses; none when the page holds no images
    QString mensaje;
    QString tenantId; // empty: the signed-in user's company
    QString titulo;   // the subject
    // The account the e-mail goes out for: when given, it is sent only while that account is signed in, never
    // under another user's token.
    std::optional<QString> cuenta;
};

// Order notices by e-mail through the server function "send-order-email", which writes and delivers the mail.
// Every operation answers true only when the function answered status 200, and false for an empty address, no
// signed-in user, no company key, any other status, the time limit or any error; none ever throws. Nothing is
// retried or queued. Callers pass the sender's e-mail and have asked the senders' notification switch first.
class EmailService {
public:
    // The company key may be empty: the order's, then the signed-in user's, then the order row's is used.
    static QCoro::Task<bool> enviarEmailOrdenCreada(Orden orden, QString email, QString tenantId = {});
    // Warns in the log when the order is not "EN TRANSITO", then sends anyway.
    static QCoro::Task<bool> enviarEmailOrdenEnTransito(Orden orden, QString email, QString tenantId = {});
    static QCoro::Task<bool> enviarEmailOrdenEnReparto(Orden orden, QString email, QString tenantId = {});
    static QCoro::Task<bool> enviarEmailOrdenEntregada(Orden orden, QString email, QString tenantId = {});
    static QCoro::Task<bool> enviarEmailOrdenAtrasada(Orden orden, QString email, QString tenantId = {});
    static QCoro::Task<bool> enviarEmailOrdenCancelada(Orden orden, QString email, QString tenantId = {});

    // One mass e-mail to one sender: a placeholder order, the subject, the message and the image addresses.
    static QCoro::Task<bool> enviarEmailMasivo(EmailMasivo email);

    static inline const QString FunctionName = QStringLiteral("send-order-email");

private:
    // Builds and sends one order notice; `tipo` is sent only when not empty.
    static QCoro::Task<bool> llamarEdgeFunction(QString email, Orden orden, QString tenantId, QString tipo);
};
