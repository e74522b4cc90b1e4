/*
 * Finds senders' contact data and sends the notices that follow a change of an order's state.
 * enviarAvisosCambioEstado asks avisosDe which notices the state carries, reads the company's
 * switches, and hands each send to registrar, which logs how it ended. contactoEmisor and
 * contactosEmisores look up by name and company the addresses that such a send takes. The methods
 * are static and share no state; a failed contact read is logged and yields no contact.
 */
#include "services/ordenes/avisos_estado_service.h"

#include "models/orden_valores.h"
#include "models/usuario.h"
#include "platform/log.h"
#include "platform/supabase/supabase_client.h"
#include "services/configuracion_service.h"
#include "services/email_service.h"
#include "services/service_text.h"
#include "services/whatsapp_service.h"

#include <QJsonArray>
#include <QSet>

Q_LOGGING_CATEGORY(lcAvisosEstado, "quenzar.avisos_estado")

namespace {

// An absent address and an empty one are treated alike: there is nowhere to send.
bool conValor(const std::optional<QString> &texto) {
    return texto && !texto->isEmpty();
}

// A company flag: true unless it holds false.
bool banderaActiva(const QJsonObject &fila, const char *columna) {
    // A missing column and a null both leave the notices on; esVerdadero judges the other values.
    const QJsonValue valor = fila.value(QLatin1String(columna));
    return valor.isNull() || valor.isUndefined() || esVerdadero(valor);
}

// The task and both texts are taken by value because callers do not await this coroutine: its
// frame must own them after the caller's locals are gone.
QCoro::Task<void> registrar(QCoro::Task<bool> envio, QString que, QString numero) {
    const bool ok = co_await std::move(envio);
    if (ok)
        Log::success(lcAvisosEstado(), QStringLiteral("%1 de la orden %2 enviado").arg(que, numero));
    else
        Log::warning(lcAvisosEstado(), QStringLiteral("%1 de la orden %2 no se pudo enviar").arg(que, numero));
}

} // namespace

AvisosEstadoService::Avisos AvisosEstadoService::avisosDe(const QString &estado) {
    // The flags follow the field order of Avisos: sender e-mail, sender WhatsApp, recipient
    // WhatsApp. The recipient is included in these four states but not in the two below.
    if (estado == EstadoOrden::PorEnviar || estado == EstadoOrden::EnTransito || estado == EstadoOrden::EnReparto ||
        estado == EstadoOrden::Atrasado)
        return {true, true, true};
    if (estado == EstadoOrden::Entregado || estado == EstadoOrden::Cancelada)
        return {true, true, false};
    // A state not listed above gets all three flags false, so a new state sends nothing until it
    // is added here.
    return {};
}

QCoro::Task<AvisosEstadoService::Contacto> AvisosEstadoService::contactoEmisor(QString nombre, QString tenantId) {
    Contacto contacto;
    if (nombre.isEmpty() || nombre == QLatin1String("Sin emisor"))
        co_return contacto;
    // The contact is filled only once a row has arrived, so a read without a row and a failed read
    // both return it empty.
    try {
        const std::optional<QJsonObject> fila = co_await supabase()
                                                    .from(QStringLiteral("emisores"))
                                                    .select(QStringLiteral("email, telefono"))
                                                    .eq(QStringLiteral("nombre"), nombre)
                                                    .eq(QStringLiteral("tenant_id"), tenantId)
                                                    .maybeSingle();
        if (fila) {
            contacto.email = textoOpcional(fila->value(QLatin1String("email")));
            contacto.telefono = textoOpcional(fila->value(QLatin1String("telefono")));
        }
    } catch (const std::exception &e) {
        Log::warning(lcAvisosEstado(),
                     QStringLiteral("Emisor \"%1\" no encontrado: %2").arg(nombre, ServiceText::forLog(e)));
    }
    co_return contacto;
}

QCoro::Task<QHash<QString, AvisosEstadoService::Contacto>> AvisosEstadoService::contactosEmisores(QStringList nombres,
                                                                                                  QString tenantId) {
    // Each name is kept once, so rows that share a name come back in the same read and the
    // duplicate check below sees them together.
    QStringList buscados;
    for (const QString &nombre : std::as_const(nombres))
        if (!nombre.isEmpty() && nombre != QLatin1String("Sin emisor") && !buscados.contains(nombre))
            buscados << nombre;
    QHash<QString, Contacto> contactos;
    QSet<QString> repetidos;
    // Names go in the address of the read: a hundred at a time keeps it short.
    for (qsizetype desde = 0; desde < buscados.size(); desde += 100) {
        // The try is inside the loop so that a failure costs only its own batch. With 250 names
        // the reads start at 0, 100 and 200; if the second fails, the contacts of the first and
        // third are still returned.
        try {
            const QJsonArray filas = co_await supabase()
                                         .from(QStringLiteral("emisores"))
                                         .select(QStringLiteral("nombre, email, telefono"))
                                         .in(QStringLiteral("nombre"), buscados.mid(desde, 100))
                                         .eq(QStringLiteral("tenant_id"), tenantId);
            for (const QJsonValue &v : filas) {
                const QJsonObject fila = v.toObject();
                const QString nombre = ServiceText::ofValue(fila.value(QLatin1String("nombre")));
                if (contactos.contains(nombre) || repetidos.contains(nombre)) {
                    // Two senders of the company by one name: neither is meant.
                    contactos.remove(nombre);
                    // The set is needed for a third row of the same name. The first row inserts
                    // the contact and the second removes it; without this mark the third would
                    // find no entry and insert itself as if it were unique.
                    repetidos.insert(nombre);
                    continue;
                }
                contactos.insert(nombre, Contacto{textoOpcional(fila.value(QLatin1String("email"))),
                                                  textoOpcional(fila.value(QLatin1String("telefono")))});
            }
        } catch (const std::exception &e) {
            Log::warning(lcAvisosEstado(), QStringLiteral("Emisores no leídos: %1").arg(ServiceText::forLog(e)));
        }
    }
    co_return contactos;
}

QCoro::Task<void> AvisosEstadoService::enviarAvisosCambioEstado(Orden copia, std::optional<QString> emailEmisor,
                                                                std::optional<QString> telefonoEmisor,
                                                                QString tenantId) {
    // This returns before the settings are read, so an order whose sender has no address costs no
    // request.
    if (!conValor(emailEmisor) && !conValor(telefonoEmisor))
        co_return;
    const Avisos avisos = avisosDe(copia.estado);
    const QJsonObject config = co_await ConfiguracionService::instance().obtenerConfiguracion(true, tenantId);
    // This switch governs the sender's e-mail only; WhatsApp has its own two flags, read below.
    const bool emailActivo = ConfiguracionService::interruptor(config, QStringLiteral("emisores"));
    // These starting values remain in force when the read below fails or finds no company row.
    bool whatsappEmisores = true;
    bool whatsappDestinatarios = true;
    try {
        const std::optional<QJsonObject> empresa =
            co_await supabase()
                .from(QStringLiteral("tenants"))
                .select(QStringLiteral("whatsapp_emisores, whatsapp_destinatarios"))
                .eq(QStringLiteral("id"), tenantId)
                .maybeSingle();
        if (empresa) {
            whatsappEmisores = banderaActiva(*empresa, "whatsapp_emisores");
            whatsappDestinatarios = banderaActiva(*empresa, "whatsapp_destinatarios");
        }
    } catch (const std::exception &e) {
        Log::warning(lcAvisosEstado(),
                     QStringLiteral("No se leyeron los ajustes de WhatsApp: %1").arg(ServiceText::forLog(e)));
    }
    const QString &estado = copia.estado;
    const QString numero = copia.numeroOrden;
    if (avisos.emailEmisor && conValor(emailEmisor) && emailActivo) {
        // The lambda is an ordinary function that returns the service's task, not a coroutine, so
        // it has finished with its captured references when the call returns. A co_await inside it
        // would turn it into a coroutine that could use them after this method has ended.
        QCoro::Task<bool> envio = [&]() -> QCoro::Task<bool> {
            if (estado == EstadoOrden::PorEnviar)
                return EmailService::enviarEmailOrdenCreada(copia, *emailEmisor, tenantId);
            if (estado == EstadoOrden::EnTransito)
                return EmailService::enviarEmailOrdenEnTransito(copia, *emailEmisor, tenantId);
            if (estado == EstadoOrden::EnReparto)
                return EmailService::enviarEmailOrdenEnReparto(copia, *emailEmisor, tenantId);
            if (estado == EstadoOrden::Entregado)
                return EmailService::enviarEmailOrdenEntregada(copia, *emailEmisor, tenantId);
            if (estado == EstadoOrden::Atrasado)
                return EmailService::enviarEmailOrdenAtrasada(copia, *emailEmisor, tenantId);
            // Reached only for Cancelada, the one state left for which avisosDe sets emailEmisor.
            // A state added there needs its own branch above, or its sender would receive the
            // cancellation e-mail.
            return EmailService::enviarEmailOrdenCancelada(copia, *emailEmisor, tenantId);
        }();
        // A QCoro task starts at once and keeps running when its Task object is dropped, so the
        // notices proceed side by side and this method does not wait for them.
        registrar(std::move(envio), QStringLiteral("Email al emisor"), numero);
    }
    // One chooser serves both audiences, with destinatario telling the service which one it
    // addresses. The services differ in argument order: the flag comes before the tenant for
    // EnTransito and EnReparto, and after it for PorEnviar and Atrasado.
    const auto whatsapp = [&](const QString &telefono, bool destinatario) -> QCoro::Task<bool> {
        if (estado == EstadoOrden::PorEnviar)
            return WhatsAppService::enviarWhatsAppOrdenCreada(copia, telefono, tenantId, destinatario);
        if (estado == EstadoOrden::EnTransito)
            return WhatsAppService::enviarWhatsAppOrdenEnTransito(copia, telefono, destinatario, tenantId);
        if (estado == EstadoOrden::EnReparto)
            return WhatsAppService::enviarWhatsAppOrdenEnReparto(copia, telefono, destinatario, tenantId);
        if (estado == EstadoOrden::Atrasado)
            return WhatsAppService::enviarWhatsAppOrdenAtrasada(copia, telefono, tenantId, destinatario);
        // No recipient flag is passed for Entregado or Cancelada, because avisosDe leaves the
        // recipient out in both. Turning that on there would also require a way to address the
        // recipient here.
        if (estado == EstadoOrden::Entregado)
            return WhatsAppService::enviarWhatsAppOrdenEntregada(copia, telefono, tenantId);
        // As with the e-mail, this last line stands for Cancelada and would also catch a newly
        // added state.
        return WhatsAppService::enviarWhatsAppOrdenCancelada(copia, telefono, tenantId);
    };
    if (avisos.whatsappEmisor && conValor(telefonoEmisor) && whatsappEmisores)
        registrar(whatsapp(*telefonoEmisor, false), QStringLiteral("WhatsApp al emisor"), numero);
    // The recipient's phone comes from the order itself, while the sender's addresses come from
    // the caller.
    if (avisos.whatsappDestinatario && conValor(copia.telefonoDestinatario) && whatsappDestinatarios)
        registrar(whatsapp(*copia.telefonoDestinatario, true), QStringLiteral("WhatsApp al destinatario"), numero);
}
