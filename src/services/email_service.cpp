/*
 * Sends order notices and mass mails through one server function and turns each outcome into a
 * bool. The order notices all end in llamarEdgeFunction, which has OrderNotice prepare the order
 * and the company key, builds the JSON body and hands it to OrderNotice::call. The mass mail takes
 * its own path: it resolves the company itself and wraps the text around a placeholder order. Both
 * paths catch std::exception, log it and answer false, so a caller cannot tell the reasons apart.
 * Arguments come by value because the work goes on after a suspension, when the caller's own
 * objects may be gone.
 */
#include "services/email_service.h"

#include "platform/clock.h"
#include "platform/log.h"
#include "services/current_user.h"
#include "services/order_notice.h"
#include "services/service_text.h"

#include <QJsonArray>

Q_LOGGING_CATEGORY(lcEmail, "quenzar.email")

QCoro::Task<bool> EmailService::llamarEdgeFunction(QString email, Orden orden, QString tenantId, QString tipo) {
    try {
        // The trim serves only this test; the body below carries the address as it was given.
        if (email.trimmed().isEmpty()) {
            Log::warning(lcEmail(), QStringLiteral("Sin correo del destinatario; no se envía el aviso"));
            co_return false;
        }
        const std::optional<OrderNotice::Prepared> prepared = co_await OrderNotice::prepare(orden, tenantId, true);
        if (!prepared)
            co_return false;
        // Order and company key come from what prepare answered, not from the parameters, so a key
        // it settled on is sent even when tenantId came in empty.
        QJsonObject body{
            {QStringLiteral("email"), email},
            {QStringLiteral("orden"), prepared->orden},
            {QStringLiteral("tenant_id"), prepared->tenantId},
        };
        // Only the created notice gives a tipo. For the other five the key is left out, and
        // nothing but the order's own data tells their requests apart.
        if (!tipo.isEmpty())
            body.insert(QStringLiteral("tipo"), tipo);
        Log::progress(
            lcEmail(),
            QStringLiteral("Enviando aviso por correo de la orden %1 (%2)").arg(orden.numeroOrden, orden.estado));
        const bool sent = co_await OrderNotice::call(FunctionName, body);
        co_return sent;
    } catch (const std::exception &e) {
        Log::error(lcEmail(), QStringLiteral("Error al enviar el aviso por correo: %1").arg(ServiceText::forLog(e)));
    }
    // Reached only from the catch: each path through the try has its own co_return.
    co_return false;
}

QCoro::Task<bool> EmailService::enviarEmailOrdenCreada(Orden orden, QString email, QString tenantId) {
    // Not a coroutine itself: it hands back the inner task, whose frame owns the moved arguments,
    // so nothing here has to outlive the call.
    return llamarEdgeFunction(std::move(email), std::move(orden), std::move(tenantId), QStringLiteral("orden_creada"));
}

QCoro::Task<bool> EmailService::enviarEmailOrdenEnTransito(Orden orden, QString email, QString tenantId) {
    // The state must be read before the return below moves the order away.
    if (orden.estado != QLatin1String("EN TRANSITO"))
        Log::warning(lcEmail(), QStringLiteral("Aviso de orden en tránsito para la orden %1 en estado %2")
                                    .arg(orden.numeroOrden, orden.estado));
    return llamarEdgeFunction(std::move(email), std::move(orden), std::move(tenantId), {});
}

QCoro::Task<bool> EmailService::enviarEmailOrdenEnReparto(Orden orden, QString email, QString tenantId) {
    return llamarEdgeFunction(std::move(email), std::move(orden), std::move(tenantId), {});
}

QCoro::Task<bool> EmailService::enviarEmailOrdenEntregada(Orden orden, QString email, QString tenantId) {
    return llamarEdgeFunction(std::move(email), std::move(orden), std::move(tenantId), {});
}

QCoro::Task<bool> EmailService::enviarEmailOrdenAtrasada(Orden orden, QString email, QString tenantId) {
    return llamarEdgeFunction(std::move(email), std::move(orden), std::move(tenantId), {});
}

QCoro::Task<bool> EmailService::enviarEmailOrdenCancelada(Orden orden, QString email, QString tenantId) {
    return llamarEdgeFunction(std::move(email), std::move(orden), std::move(tenantId), {});
}

QCoro::Task<bool> EmailService::enviarEmailMasivo(EmailMasivo email) {
    try {
        if (email.email.trimmed().isEmpty() || !OrderNotice::hasSession()) {
            Log::warning(lcEmail(), QStringLiteral("Correo masivo sin dirección o sin sesión; no se envía"));
            co_return false;
        }
        const std::optional<QString> tenant = co_await OrderNotice::resolveTenantId(email.tenantId, std::nullopt);
        if (!tenant) {
            Log::warning(lcEmail(), QStringLiteral("Correo masivo sin empresa; no se envía"));
            co_return false;
        }
        // The function gets an "orden" here as it does for a notice, so a mass mail makes one up.
        // Its id comes from the clock: at 1700000000000 ms it is "email-masivo-1700000000000".
        const QJsonObject placeholder{
            {QStringLiteral("id"), QStringLiteral("email-masivo-%1").arg(appClock().nowMsecsSinceEpoch())},
            {QStringLiteral("numero_orden"), QStringLiteral("EMAIL-MASIVO")},
            {QStringLiteral("estado"), QStringLiteral("POR ENVIAR")},
            {QStringLiteral("emisor"), QStringLiteral("Sistema")},
            {QStringLiteral("receptor"), QStringLiteral("Emisores")},
            {QStringLiteral("tenant_id"), *tenant},
        };
        // "imagenes_urls" is an array in every case: no list gives an empty array, not null.
        const QJsonObject body{
            {QStringLiteral("email"), email.email},
            {QStringLiteral("orden"), placeholder},
            {QStringLiteral("titulo"), email.titulo},
            {QStringLiteral("mensaje"), email.mensaje},
            {QStringLiteral("tipo"), QStringLiteral("email_masivo")},
            {QStringLiteral("tenant_id"), *tenant},
            {QStringLiteral("imagenes_urls"), QJsonArray::fromStringList(email.imagenesUrls.value_or(QStringList()))},
        };
        // This check stands after the wait for the company, during which another user may have
        // signed in. Moved above that wait, it could pass for an account that is no longer the
        // current one. Without a cuenta it is skipped.
        if (email.cuenta && CurrentUser::authId() != email.cuenta) {
            Log::warning(lcEmail(), QStringLiteral("Correo masivo de otra sesión; no se envía"));
            co_return false;
        }
        const bool sent = co_await OrderNotice::call(FunctionName, body);
        co_return sent;
    } catch (const std::exception &e) {
        Log::error(lcEmail(), QStringLiteral("Error al enviar el correo masivo: %1").arg(ServiceText::forLog(e)));
    }
    co_return false;
}
