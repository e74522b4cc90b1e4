// The row actions of the orders table that change data: deleting one order and repeating a delivered one.
#include "screens/ordenes/ordenes_table_screen.h"

#include "models/usuario.h"
#include "platform/clock.h"
#include "platform/log.h"
#include "platform/supabase/supabase_client.h"
#include "platform/ui/dialogs.h"
#include "platform/ui/palette.h"
#include "platform/ui/snack_bar.h"
#include "screens/ordenes/ordenes_table_dialogos.h"
#include "services/configuracion_service.h"
#include "services/decision_orden.h"
#include "services/email_service.h"
#include "services/escritura_orden_service.h"
#include "services/notificacion_repartidor_service.h"
#include "services/ordenes/cambio_ajeno.h"
#include "services/ordenes/creacion_orden_service.h"
#include "services/ordenes/nombre_creado_por.h"
#include "services/ordenes/repeticion_orden_service.h"
#include "services/service_text.h"
#include "services/whatsapp_service.h"

#include <QLoggingCategory>

using namespace std::chrono_literals;

Q_DECLARE_LOGGING_CATEGORY(lcOrdenesTabla)

namespace {

// The dots come on top of the limit: with largo 100, a text of 100 characters stays whole and one
// of 101 becomes 103 characters long.
QString recortado(const QString &texto, int largo) {
    return texto.size() > largo ? texto.left(largo) + QStringLiteral("...") : texto;
}

// Row rules hide another company's rows, so a delete outside them reaches nothing and raises nothing.
const QString kNingunaFila = QStringLiteral("la orden no se eliminó: ninguna fila alcanzada (no existe o la "
                                            "protege una policy de seguridad)");

} // namespace

// Turns a failed delete into the sentence shown to the user by looking for English fragments in
// fallo.registro. The first match wins, so a text naming both a foreign key and a policy is
// reported as related data. The comparison is case-sensitive.
QString OrdenesTableScreen::mensajeErrorEliminar(const Fallo &fallo) {
    const QString &error = fallo.registro;
    if (error.contains(QLatin1String("foreign key")))
        return QStringLiteral("No se puede eliminar: La orden tiene datos relacionados (estadísticas, recaudación, "
                              "etc.)");
    // kNingunaFila contains the word "policy", so a failure whose registro carries that text is
    // explained as a lack of permissions and not by the generic message below.
    if (error.contains(QLatin1String("permission")) || error.contains(QLatin1String("policy")))
        return QStringLiteral("No tienes permisos para eliminar esta orden");
    if (error.contains(QLatin1String("trigger")))
        return QStringLiteral("Error en el proceso de eliminación. Intenta nuevamente.");
    // With no known fragment the user sees detalle, not registro, cut to 100 characters so it fits
    // the snack bar.
    return QStringLiteral("Error al eliminar: ") + recortado(fallo.detalle, 100);
}

void OrdenesTableScreen::_mostrarError(const QString &text) {
    SnackBar::show(this, text, Palette::kRojoError, 5s);
}

// problemas is glued straight onto hecho, so the caller must begin it with its own space or
// punctuation. Any problem turns the whole message into an error, including the part that went
// well.
void OrdenesTableScreen::_mostrarResultado(const QString &hecho, const QString &problemas) {
    if (problemas.isEmpty())
        _mostrarMensaje(hecho);
    else
        _mostrarError(hecho + problemas);
}

// orden is taken by value because the coroutine is suspended while the dialog is open, and a
// reference could outlive the caller's order. An id not found in m_leidas gives an empty object,
// which _eliminarOrden handles.
PageTask<> OrdenesTableScreen::_mostrarConfirmacionEliminar(Orden orden) {
    // What the row showed when it was pressed; the table may load again while the question is open.
    const QJsonObject leida = m_leidas.value(orden.id);
    // Any code other than Accepted, such as the one from dismissing the dialog, leaves the order
    // untouched.
    const int codigo = co_await Dialogs::openDismissible(OrdenesTablaDialogos::confirmacionEliminarOrden(orden, this));
    if (codigo == QDialog::Accepted)
        _eliminarOrden(orden, leida);
}

// Ends in one of three ways: the order had changed and is kept, it was deleted, or the delete
// failed. An empty error together with a resultado other than Movida is what counts as deleted, so
// each new kind of failure must fill error. The caller does not await this coroutine, so both
// parameters are copies that live in its own frame.
PageTask<> OrdenesTableScreen::_eliminarOrden(Orden orden, QJsonObject leida) {
    Fallo error;
    EscrituraOrden eliminada;
    // Without a tenant no delete is sent, and the case is reported like a delete that reached no
    // row. This check also makes the dereference of m_tenantId below valid.
    if (!m_tenantId) {
        error = Fallo::propio(kNingunaFila);
    } else {
        try {
            // Only while it stands as the row showed it: an order delivered, collected, cancelled, paid, given to
            // another courier or priced anew since is not the one the user chose to delete. A row the table had
            // not read is held to the state it shows.
            const QJsonObject esperado = DecisionOrden::esperado(
                DecisionOrden::Escritura::Eliminacion,
                leida.isEmpty() ? QJsonObject{{QStringLiteral("estado"), orden.estadoAlmacenado()}} : leida, {});
            eliminada = co_await EscrituraOrdenService::eliminar(orden.id, *m_tenantId, esperado);
            // A delete that matches no row comes back as a result, not as an exception, so it has
            // to be turned into an error here or it would be announced as a success.
            if (eliminada.resultado == EscrituraOrden::Resultado::SinFila)
                error = Fallo::propio(kNingunaFila);
        } catch (const std::exception &e) {
            error = Fallo::de(e);
        }
    }
    if (error.isEmpty() && eliminada.resultado == EscrituraOrden::Resultado::Movida) {
        Log::warning(
            lcOrdenesTabla(),
            QStringLiteral("Orden %1 sin eliminar: cambió desde que se cargó la tabla").arg(orden.numeroOrden));
        // The table is loaded again first, so the message appears over the order's current state.
        // leida is still the row as it was before the question, which lets the message compare it
        // with eliminada.fila.
        co_await _cargarOrdenes();
        _mostrarError(CambioAjeno::alEliminar(orden.numeroOrden, leida, eliminada.fila));
        co_return;
    }
    if (error.isEmpty()) {
        Log::success(lcOrdenesTabla(), QStringLiteral("Orden %1 eliminada").arg(orden.numeroOrden));
        co_await _cargarOrdenes();
        // The collection figures are refreshed only after a real delete; the branch above removed
        // nothing.
        _cargarRecaudacionActual();
        _mostrarMensaje(QStringLiteral("Orden #") + orden.numeroOrden + QStringLiteral(" eliminada exitosamente"));
        co_return;
    }
    // The log gets registro, while the general message further down gives the user detalle.
    Log::error(lcOrdenesTabla(),
               QStringLiteral("Error al eliminar la orden %1: %2").arg(orden.numeroOrden, error.registro));
    _mostrarError(mensajeErrorEliminar(error));
    // The general message follows once the specific one has had its time on screen.
    const QString general = QStringLiteral("Error al eliminar orden: ") + recortado(error.detalle, 150);
    // general is captured by value because the coroutine has already finished when the timer
    // fires.
    ClockTimer::singleShot(5s, this, [this, general] { _mostrarError(general); });
}

// Creates a new order for the same sender and recipient as a delivered one. Both records are
// looked up again by name, so the new row takes their current data and not what the old order
// shows. The order is inserted first, then read back, then announced to the sender and to the
// courier.
PageTask<> OrdenesTableScreen::_recargarOrdenDesdeEntregada(Orden orden) {
    const int codigo = co_await Dialogs::openDismissible(OrdenesTablaDialogos::confirmacionRecargar(orden, this));
    if (codigo != QDialog::Accepted)
        co_return;
    const QString tenantId = m_tenantId.value_or(QString());

    std::optional<QJsonObject> emisor;
    // The placeholder text stands for a missing name, so it is not searched for; emisor stays
    // empty and the check below ends the action.
    if (!orden.emisor.isEmpty() && orden.emisor != QLatin1String("Sin emisor"))
        emisor = co_await RepeticionOrdenService::registroPorNombre(QStringLiteral("emisores"), orden.emisor, tenantId);
    std::optional<QJsonObject> destinatario;
    if (!orden.receptor.isEmpty() && orden.receptor != QLatin1String("Sin destinatario"))
        destinatario = co_await RepeticionOrdenService::registroPorNombre(QStringLiteral("destinatarios"),
                                                                          orden.receptor, tenantId);
    // Both records are dereferenced from here on, so one missing record stops the action before
    // anything is written.
    if (!emisor || !destinatario) {
        _mostrarMensaje(QStringLiteral("Error: No se encontraron los datos del emisor o destinatario"));
        co_return;
    }

    // The courier is picked from the recipient's provincia, not copied from the old order, and
    // there may be none.
    const std::optional<QString> repartidor = co_await RepeticionOrdenService::repartidorPara(
        textoOpcional(destinatario->value(QLatin1String("provincia"))), tenantId);
    const QJsonObject fila = RepeticionOrdenService::filaNueva(
        *emisor, *destinatario, repartidor, NombreCreadoPor::paraOrden(m_nombreCreadoPor, m_nombreUsuario), tenantId);

    QString numero;
    Orden nueva;
    try {
        numero = co_await CreacionOrdenService::insertar(fila);
        const QString email = ServiceText::ofValue(emisor->value(QLatin1String("email")));
        const QString telefono = ServiceText::ofValue(emisor->value(QLatin1String("telefono")));
        const bool avisosEmisores =
            co_await ConfiguracionService::instance().notificacionesHabilitadas(QStringLiteral("emisores"), tenantId);
        // insertar gives back only the number, so the row is read again to obtain the id and the
        // values the messages need. The tenant is part of the query, which must match exactly one
        // row.
        const QJsonObject leida = co_await supabase()
                                      .from(QStringLiteral("ordenes"))
                                      .select(QStringLiteral("*"))
                                      .eq(QStringLiteral("numero_orden"), numero)
                                      .eq(QStringLiteral("tenant_id"), tenantId)
                                      .single();
        nueva = Orden::fromJson(leida);
        if (!email.isEmpty() && avisosEmisores && !tenantId.isEmpty())
            EmailService::enviarEmailOrdenCreada(nueva, email, tenantId);
        if (!telefono.isEmpty() && !tenantId.isEmpty())
            WhatsAppService::enviarWhatsAppOrdenCreada(nueva, telefono, tenantId);
    } catch (const std::exception &e) {
        Log::error(lcOrdenesTabla(), QStringLiteral("Error al crear nueva orden: %1").arg(ServiceText::forLog(e)));
        _mostrarMensaje(QStringLiteral("Error al crear nueva orden: ") + ServiceText::forUser(e));
        co_return;
    }
    // This needs the id read back above, so it can only run after the insert and the read have
    // succeeded. An order without a courier notifies no one.
    if (repartidor && !repartidor->isEmpty() && !nueva.id.isEmpty())
        co_await NotificacionRepartidorService::enviarNotificacionPushRepartidorAsignado(
            nueva.id, *repartidor, NotificacionRepartidorService::Duplicados::Escribir);
    // Loading before the message means the new order can already be in the table when the user
    // reads its number.
    co_await _cargarOrdenes();
    _mostrarMensaje(QStringLiteral("✅ Nueva orden #") + numero +
                    QStringLiteral(" creada exitosamente\n⚠️ Recuerda: Esta orden tiene $0.00. Debes editarla para "
                                   "agregar precio, items o remesas."));
}
