/*
 * Stores a new order and then starts the notices about it. `crearYAvisar` awaits `insertar` and
 * hands the number it answers to `enviarAvisos`, which reads the stored row back by number and
 * company and goes through e-mail, WhatsApp and the courier notice in that order. A failed insert
 * reaches the caller; failures after it end in the log.
 */
#include "services/ordenes/creacion_orden_service.h"

#include "models/orden.h"
#include "platform/log.h"
#include "platform/supabase/supabase_client.h"
#include "services/configuracion_service.h"
#include "services/email_service.h"
#include "services/notificacion_repartidor_service.h"
#include "services/service_text.h"
#include "services/whatsapp_service.h"

Q_LOGGING_CATEGORY(lcCreacionOrden, "quenzar.creacion_orden")

namespace {

// Null, a missing row or a failed read all count as on.
bool interruptorWhatsApp(const std::optional<QJsonObject> &empresa, const char *columna) {
    if (!empresa)
        return true;
    const QJsonValue v = empresa->value(QLatin1String(columna));
    // A company without the column set therefore gets the messages; a stored false turns them off.
    return v.isNull() || v.isUndefined() || v.toBool();
}

} // namespace

QCoro::Task<QString> CreacionOrdenService::insertar(QJsonObject fila) {
    Log::progress(lcCreacionOrden(), QStringLiteral("Creando orden"));
    // Selecting on the insert brings back the number the backend assigned, without a second read.
    const QJsonObject creada = co_await supabase()
                                   .from(QStringLiteral("ordenes"))
                                   .insert(fila)
                                   .select(QStringLiteral("numero_orden"))
                                   .single();
    const QJsonValue numero = creada.value(QLatin1String("numero_orden"));
    // A missing number is no failure: the row is stored by then, so a text stands in for it.
    const QString texto =
        numero.isNull() || numero.isUndefined() ? QStringLiteral("N/A") : ServiceText::ofValue(numero);
    Log::success(lcCreacionOrden(), QStringLiteral("Orden #%1 creada").arg(texto));
    co_return texto;
}

QCoro::Task<void> CreacionOrdenService::enviarAvisos(QString numeroOrden, QString tenantId, Contactos contactos) {
    try {
        // All notices are built from this row, so when the read fails the outer catch ends the run
        // without sending one.
        QJsonObject fila = co_await supabase()
                               .from(QStringLiteral("ordenes"))
                               .select()
                               .eq(QStringLiteral("numero_orden"), numeroOrden)
                               .eq(QStringLiteral("tenant_id"), tenantId)
                               .single();
        // Filled in before the conversion because both `orden` and the courier notice, which takes
        // `fila` itself, are made from this row.
        if (!fila.contains(QLatin1String("tenant_id")) || fila.value(QLatin1String("tenant_id")).isNull())
            fila.insert(QStringLiteral("tenant_id"), tenantId);
        const Orden orden = Orden::fromJson(fila);

        const bool avisarEmisores =
            co_await ConfiguracionService::instance().notificacionesHabilitadas(QStringLiteral("emisores"), tenantId);
        // Started and not awaited, so a slow mail does not delay the notices that follow.
        if (!contactos.emailEmisor.isEmpty() && avisarEmisores)
            EmailService::enviarEmailOrdenCreada(orden, contactos.emailEmisor, tenantId);

        // Stays empty when the read fails, which `interruptorWhatsApp` counts as on. The inner try
        // keeps that failure from skipping the messages and the courier notice below.
        std::optional<QJsonObject> empresa;
        try {
            empresa = co_await supabase()
                          .from(QStringLiteral("tenants"))
                          .select(QStringLiteral("whatsapp_emisores, whatsapp_destinatarios"))
                          .eq(QStringLiteral("id"), tenantId)
                          .maybeSingle();
        } catch (const std::exception &e) {
            Log::warning(lcCreacionOrden(),
                         QStringLiteral("No se leyeron los avisos de WhatsApp: ") + ServiceText::forLog(e));
        }
        if (!contactos.telefonoEmisor.isEmpty() && interruptorWhatsApp(empresa, "whatsapp_emisores"))
            WhatsAppService::enviarWhatsAppOrdenCreada(orden, contactos.telefonoEmisor, tenantId);
        // The final `true` sets the recipient's message apart from the sender's call above.
        if (!contactos.telefonoDestinatario.isEmpty() && interruptorWhatsApp(empresa, "whatsapp_destinatarios"))
            WhatsAppService::enviarWhatsAppOrdenCreada(orden, contactos.telefonoDestinatario, tenantId, true);

        // Comes last, when e-mail and WhatsApp have been started, so a failure here cannot hold
        // them back.
        const bool avisarRepartidores = co_await ConfiguracionService::instance().notificacionesHabilitadas(
            QStringLiteral("repartidores"), tenantId);
        if (avisarRepartidores)
            co_await NotificacionRepartidorService::enviarNotificacionPushRepartidores(fila);
    } catch (const std::exception &e) {
        // Not thrown on: the order is already stored, and an exception would look to the caller
        // like a failed creation.
        Log::error(
            lcCreacionOrden(),
            QStringLiteral("Error al enviar los avisos de la orden %1: %2").arg(numeroOrden, ServiceText::forLog(e)));
    }
}

// The insert must finish first, since its number is what the notices search by; if it throws, no
// notice is tried. Parameters are taken by value so that they live in the coroutine across its
// suspensions.
QCoro::Task<QString> CreacionOrdenService::crearYAvisar(QJsonObject fila, QString tenantId, Contactos contactos) {
    const QString numero = co_await insertar(std::move(fila));
    co_await enviarAvisos(numero, tenantId, std::move(contactos));
    co_return numero;
}
