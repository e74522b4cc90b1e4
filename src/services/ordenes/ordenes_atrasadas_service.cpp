/*
 * Marks orders whose estimated delivery has passed and tells their senders once. `marcarAtrasadas`
 * picks orders with `debeMarcarse`, writes the new state on condition that the order has not
 * moved, and starts `avisarUnaVez` for each one written. That first inserts a claim into
 * `atrasos_avisados`, and only the call whose insert succeeds goes on to `avisarEmisor`. The claim
 * lives in the backend, so it also holds between separate runs of the program.
 */
#include "services/ordenes/ordenes_atrasadas_service.h"

#include "models/orden_valores.h"
#include "platform/log.h"
#include "platform/supabase/supabase_client.h"
#include "platform/supabase/supabase_exception.h"
#include "services/configuracion_service.h"
#include "services/decision_orden.h"
#include "services/email_service.h"
#include "services/escritura_orden_service.h"
#include "services/service_text.h"
#include "services/whatsapp_service.h"

#include <QJsonArray>

Q_LOGGING_CATEGORY(lcAtrasadas, "quenzar.ordenes_atrasadas")

bool OrdenesAtrasadasService::debeMarcarse(const Orden &orden, const QDateTime &ahora) {
    // An order without an estimate is never late, and testing for it first makes the dereference
    // valid. The comparison is strict: with an estimate of 10:00, an order is not late at 10:00
    // but is at 10:01.
    return EstadoOrden::admiteMarcaDeAtraso(orden.estado) && orden.fechaEstimadaEntrega &&
           *orden.fechaEstimadaEntrega < ahora;
}

QCoro::Task<QStringList> OrdenesAtrasadasService::marcarAtrasadas(QList<Orden> ordenes,
                                                                  QHash<QString, QJsonObject> leidas, QString tenantId,
                                                                  QDateTime ahora) {
    QStringList marcadas;
    const QJsonObject atrasado{{QStringLiteral("estado"), EstadoOrden::Atrasado}};
    for (const Orden &leida : std::as_const(ordenes)) {
        if (!debeMarcarse(leida, ahora))
            continue;
        // What the conditional write is checked against: the row as read, or, when `leidas` has
        // none for this order, a row with just its stored state.
        const QJsonObject vista =
            leidas.value(leida.id, QJsonObject{{QStringLiteral("estado"), leida.estadoAlmacenado()}});
        try {
            const EscrituraOrden escrita = co_await EscrituraOrdenService::escribir(
                leida.id, tenantId, DecisionOrden::esperado(DecisionOrden::Escritura::MarcaAtraso, vista, atrasado),
                atrasado);
            // Nothing was written, so the order is neither listed nor announced; the loop goes on,
            // since this concerns one order only.
            if (!escrita.escrita()) {
                Log::info(lcAtrasadas(),
                          QStringLiteral("La orden %1 cambió desde que se leyó: no se marca").arg(leida.numeroOrden));
                continue;
            }
        } catch (const std::exception &e) {
            Log::error(lcAtrasadas(), QStringLiteral("Error marcando la orden %1 como ATRASADO: %2")
                                          .arg(leida.numeroOrden, ServiceText::forLog(e)));
            // A thrown failure ends the whole run, unlike a refused write: later orders stay
            // unmarked, and those marked so far are still returned.
            break;
        }
        // The list is read-only here, and the notice should carry the new state, so a copy is
        // changed.
        Orden atrasada = leida;
        atrasada.estado = EstadoOrden::Atrasado;
        marcadas.append(atrasada.id);
        Log::warning(lcAtrasadas(), QStringLiteral("Orden %1 marcada como ATRASADO").arg(atrasada.numeroOrden));
        // Not awaited, so marking does not wait for the messages. The task takes its arguments by
        // value and keeps its own copies once `atrasada` goes out of scope.
        avisarUnaVez(atrasada, tenantId);
    }
    co_return marcadas;
}

QCoro::Task<bool> OrdenesAtrasadasService::reclamarAviso(QString ordenId, QString tenantId) {
    try {
        // The backend takes the estimated moment from the order itself, and no claim for an order that is no
        // longer "ATRASADO" (no row comes back).
        const QJsonArray reclamado =
            co_await supabase()
                .from(QStringLiteral("atrasos_avisados"))
                .insert(QJsonObject{{QStringLiteral("orden_id"), ordenId}, {QStringLiteral("tenant_id"), tenantId}})
                .select(QStringLiteral("orden_id"));
        // A row coming back means this call holds the claim and may send the notice.
        co_return !reclamado.isEmpty();
    } catch (const std::exception &e) {
        // A second claim of the same lateness is refused by the backend's key: told already, not a failure.
        const auto *rechazo = dynamic_cast<const PostgrestException *>(&e);
        // 23505 is PostgreSQL's code for a unique violation. The pointer cast gives null for other
        // kinds of exception, which then go to the error entry below.
        if (rechazo && rechazo->code() == QLatin1String("23505")) {
            Log::info(lcAtrasadas(), QStringLiteral("El atraso de la orden %1 ya se había avisado").arg(ordenId));
            co_return false;
        }
        Log::error(lcAtrasadas(), QStringLiteral("Error reservando el aviso de atraso de la orden %1: %2")
                                      .arg(ordenId, ServiceText::forLog(e)));
    }
    // Reached after any other failure: without a confirmed claim no notice goes out.
    co_return false;
}

QCoro::Task<void> OrdenesAtrasadasService::avisarUnaVez(Orden orden, QString tenantId) {
    // The claim comes before the sending and is not given back if that fails, so a sender may miss
    // a notice but does not get it twice.
    if (co_await reclamarAviso(orden.id, tenantId))
        co_await avisarEmisor(orden, tenantId);
}

QCoro::Task<void> OrdenesAtrasadasService::avisarEmisor(Orden orden, QString tenantId) {
    try {
        // Without a real sender name there is nothing to look up; "Sin emisor" is treated like an
        // empty one.
        if (orden.emisor.isEmpty() || orden.emisor == QLatin1String("Sin emisor"))
            co_return;
        std::optional<QJsonObject> emisor;
        // The sender is found by name within the company, and a name can be repeated. A failure
        // here is logged as a warning and ends the notice, so no message goes to a sender picked
        // by chance.
        try {
            emisor = co_await supabase()
                         .from(QStringLiteral("emisores"))
                         .select(QStringLiteral("email, telefono"))
                         .eq(QStringLiteral("nombre"), orden.emisor)
                         .eq(QStringLiteral("tenant_id"), tenantId)
                         .maybeSingle();
        } catch (const std::exception &e) {
            Log::warning(
                lcAtrasadas(),
                QStringLiteral("Emisor \"%1\" no encontrado o repetido: %2").arg(orden.emisor, ServiceText::forLog(e)));
            co_return;
        }
        if (!emisor)
            co_return;
        // Asked only once a sender was found, which spares the call for orders that cannot be
        // announced.
        const bool habilitadas =
            co_await ConfiguracionService::instance().notificacionesHabilitadas(QStringLiteral("emisores"), tenantId);
        if (!habilitadas) {
            Log::info(lcAtrasadas(), QStringLiteral("Avisos a emisores desactivados: sin aviso de atraso"));
            co_return;
        }
        const QString email = ServiceText::ofValue(emisor->value(QLatin1String("email")));
        const QString telefono = ServiceText::ofValue(emisor->value(QLatin1String("telefono")));
        // The two channels are independent: a sender with only a telephone still gets the WhatsApp
        // message. Neither is awaited.
        if (!email.isEmpty())
            EmailService::enviarEmailOrdenAtrasada(orden, email, tenantId);
        if (!telefono.isEmpty())
            WhatsAppService::enviarWhatsAppOrdenAtrasada(orden, telefono, tenantId);
    } catch (const std::exception &e) {
        // Caught here because `marcarAtrasadas` does not await this chain, so no caller would be
        // there to receive the exception.
        Log::error(lcAtrasadas(), QStringLiteral("Error avisando el atraso de la orden %1: %2")
                                      .arg(orden.numeroOrden, ServiceText::forLog(e)));
    }
}
