// The state actions of the board's cards.
#include "screens/repartidor/repartidor_mobile_screen.h"

#include "models/moneda_de.h"
#include "models/orden_valores.h"
#include "models/pasos_repartidor.h"
#include "platform/clock.h"
#include "platform/log.h"
#include "platform/supabase/supabase_client.h"
#include "platform/ui/dialogs.h"
#include "platform/ui/icons.h"
#include "services/cambio_estado_service.h"
#include "services/configuracion_service.h"
#include "services/email_service.h"
#include "services/repartidor/orden_cache_service.h"
#include "services/service_text.h"
#include "services/sync_service.h"
#include "widgets/repartidor/tarjeta_orden.h"

#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

// Turns a tap on a card's button into a change of the order's state. `_accionPulsada` picks the
// action for the order and the user's role, and that action checks the starting state, asks where
// a confirmation is wanted, writes the change, tells the user and reloads the board on the new
// state. The actions share `m_accionesEnCurso`, which holds an order's id from just before the
// write until the action lets it go, so a second tap does nothing. Starting a delivery is the one
// step that may be queued when the write can't go through at once; the others report an error
// instead.
Q_LOGGING_CATEGORY(lcBoardActions, "quenzar.courier.actions")

using namespace std::chrono_literals;

namespace {

const QString kVerdeCss = QStringLiteral("#4CAF50");

// `code` becomes the dialog's result when the button is pressed, which is how callers tell a yes
// from any other way of closing. `color` is put into the style sheet as it is, so it must be valid
// CSS such as "#FF9800".
QPushButton *botonColor(MessageDialog *dialog, const QString &text, int code, const QString &color) {
    QPushButton *b = dialog->addButton(text, code, true);
    b->setStyleSheet(QStringLiteral("QPushButton { background: %1; color: white; border: none; border-radius: 6px;"
                                    " padding: 8px 16px; font-weight: bold; }")
                         .arg(color));
    return b;
}

// The kind of a pending item: its icon and colour, by what its text names.
std::pair<QString, QColor> tipoPendiente(const QString &texto) {
    // The first match wins, so the order of the tests decides for a text that names two things.
    // `contains` is case-sensitive, hence both spellings of each word. "Falta tomar la foto de
    // entrega" passes the remesa, cobrar and firma tests and ends as a camera.
    if (texto.contains(QStringLiteral("remesa")) || texto.contains(QStringLiteral("Remesa")))
        return {QStringLiteral("money"), QColor(0x21, 0x96, 0xF3)};
    if (texto.contains(QStringLiteral("cobrar")) || texto.contains(QStringLiteral("Cobrar")) ||
        texto.contains(QStringLiteral("💰")))
        return {QStringLiteral("credit_card"), QColor(0xFF, 0x98, 0x00)};
    if (texto.contains(QStringLiteral("firma")) || texto.contains(QStringLiteral("Firma")) ||
        texto.contains(QStringLiteral("✍️")))
        return {QStringLiteral("draw"), QColor(0x9C, 0x27, 0xB0)};
    if (texto.contains(QStringLiteral("foto")) || texto.contains(QStringLiteral("Foto")) ||
        texto.contains(QStringLiteral("📷")))
        return {QStringLiteral("camera"), QColor(0x19, 0x76, 0xD2)};
    // A text that none of the tests knows still gets a row with an icon, in red.
    return {QStringLiteral("warning"), QColor(0xDC, 0x26, 0x26)};
}

} // namespace

// Works from the order and the photo rule alone, without touching the board. An empty list means
// the order may be delivered; `_marcarComoEntregado` stops on anything else. For example, an
// unpaid order with `requierePago`, and `requiereFirma` without a signature, gives two items: the
// payment, then the signature. The words used here are the ones `tipoPendiente` looks for, so a
// changed text can change the icon.
QStringList RepartidorMobileScreen::pendientesDeEntrega(const Orden &o, bool fotoObligatoria) {
    QStringList items;
    // The item stays for as long as `tieneRemesa` is set. A missing amount is shown as a default
    // `Money`, not left out.
    if (o.tieneRemesa)
        items << QStringLiteral("📦 Debes entregar remesa de ") +
                     MonedaDe::texto(o.cantidadRemesa.value_or(Money()), MonedaDe::Cifra::Remesa, o);
    if (o.requierePago && !o.pagado)
        items << QStringLiteral("💰 Falta cobrar ") + MonedaDe::texto(o.montoCobrar, MonedaDe::Cifra::MontoCobrar, o);
    // A missing URL and an empty one both count as no signature; the photo below is judged the
    // same way.
    if (o.requiereFirma && o.firmaUrl.value_or(QString()).isEmpty())
        items << QStringLiteral("✍️ Falta obtener la firma del cliente (obligatorio)");
    // Whether a photo is needed comes from the caller, not from the order.
    if (fotoObligatoria && o.fotoEntrega.value_or(QString()).isEmpty())
        items << QStringLiteral("📷 Falta tomar la foto de entrega");
    return items;
}

// Works on the board's present copy of the order, found by id, and does nothing if the id is no
// longer known. The actions are started and not awaited, which is why they take `Orden` by value:
// the local copy here is gone before they finish.
void RepartidorMobileScreen::_accionPulsada(const QString &ordenId) {
    const std::optional<Orden> orden = _ordenPorId(ordenId);
    if (!orden || m_accionesEnCurso.contains(ordenId))
        return; // a second tap while the action runs is ignored
    switch (TarjetaOrdenes::accionPara(*orden, m_esRecolector)) {
    case AccionTarjeta::IniciarReparto:
        _marcarComoEnReparto(*orden);
        break;
    case AccionTarjeta::ListoParaRecoger:
        _marcarComoListoParaRecoger(*orden);
        break;
    case AccionTarjeta::MarcarEntregado:
        _marcarComoEntregado(*orden);
        break;
    case AccionTarjeta::EnCamino:
        _marcarComoEnCamino(*orden);
        break;
    case AccionTarjeta::MarcarRecogido:
        _marcarComoRecogido(*orden);
        break;
    // For an order with no action to run, the tap has no effect.
    default:
        break;
    }
}

// The cached copy is changed first, then the write is tried, with three outcomes: done, queued for
// later, or refused. Done and queued go on to the reload at the end; a refusal puts the cached
// copy back and leaves early.
PageTask<> RepartidorMobileScreen::_marcarComoEnReparto(Orden orden) {
    if (!PasosRepartidor::admite(PasoRepartidor::IniciarReparto, orden)) {
        _mostrarMensaje(QStringLiteral("Solo puedes iniciar reparto desde órdenes en \"EN TRANSITO\""));
        co_return;
    }
    m_accionesEnCurso.insert(orden.id);
    // `orden` stays unchanged because it is the value that goes back into the cache on a refusal.
    Orden actualizada = orden;
    actualizada.estado = EstadoOrden::EnReparto;
    OrdenCacheService::updateCachedOrder(actualizada);
    // `desde` gets the same step that `admite` tested above, so the check on the board and the one
    // sent with the write must keep naming one step.
    const CambioEstado cambio = co_await CambioEstadoService::actualizarOEncolar(
        orden.id, m_tenantId.value_or(QString()), CambioEstadoService::registroEnReparto(),
        PasosRepartidor::desde(PasoRepartidor::IniciarReparto), SyncService::UpdateOrdenEstado);
    if (cambio.resultado == ResultadoCambio::Hecho) {
        _reemplazarOrden(actualizada);
        // Not awaited: the location notices and permission questions must not hold up the message, the e-mail
        // and the reload. Only a tracking that already runs is announced as such.
        _iniciarRastreoUbicacion();
        _mostrarMensaje(rastreoActivo() ? QStringLiteral("✅ Reparto iniciado - Rastreo GPS activado")
                                        : QStringLiteral("✅ Reparto iniciado"));
        co_await _enviarEmailEmisor(Orden::fromJson(cambio.fila), EstadoOrden::EnReparto);
    } else if (cambio.encolado()) {
        // The cache already holds the new state, so it is left as it is. No e-mail goes out here,
        // since there is no returned row to build it from.
        _mostrarMensaje(QStringLiteral("✅ Reparto iniciado (se sincronizará cuando haya conexión)"));
    } else {
        // A refusal is shown now and undone in the cache, never queued.
        OrdenCacheService::updateCachedOrder(orden);
        // The id is released at once, without the pause below, so the courier can try again
        // straight away.
        m_accionesEnCurso.remove(orden.id);
        _mostrarMensaje(QStringLiteral("Error al iniciar reparto: ") + cambio.error);
        co_return;
    }
    // The id stays in `m_accionesEnCurso` during this second, so a tap on a card that still shows
    // the old button is ignored until just before the reload.
    co_await sleepFor(1s);
    m_accionesEnCurso.remove(orden.id);
    co_await _cargarOrdenes(EstadoOrden::EnReparto, orden.id);
    // Comes after the awaited reload, so that it runs on the board as it stands with the new
    // state.
    _verificarYActivarRastreo();
}

// The branch pickup step. It applies to an order that is out for delivery and flagged
// `recogerEnSucursal`; both tests come before the dialog, so the courier is not asked about a
// change that would be turned down.
PageTask<> RepartidorMobileScreen::_marcarComoListoParaRecoger(Orden orden) {
    if (orden.estado != EstadoOrden::EnReparto) {
        _mostrarMensaje(
            QStringLiteral("Solo puedes marcar como \"Listo para recoger\" desde órdenes en \"EN REPARTO\""));
        co_return;
    }
    if (!orden.recogerEnSucursal) {
        _mostrarMensaje(QStringLiteral("Esta orden no es para recogida en sucursal"));
        co_return;
    }
    auto *dialog = new MessageDialog(this, QStringLiteral("Listo para recoger"),
                                     QStringLiteral("La orden está lista para que el destinatario ") + orden.receptor +
                                         QStringLiteral(" pase a recogerla en la sucursal. ¿Seguro?"));
    dialog->setObjectName(QStringLiteral("dialogoListoParaRecoger"));
    dialog->addButton(QStringLiteral("Denegar"), QDialog::Rejected);
    botonColor(dialog, QStringLiteral("Aceptar"), QDialog::Accepted, QStringLiteral("#FF9800"));
    // Closing the dialog without choosing counts as a no. The id is not yet in
    // `m_accionesEnCurso`, so there is nothing to release.
    if (co_await Dialogs::openDismissible(dialog) != QDialog::Accepted)
        co_return;
    m_accionesEnCurso.insert(orden.id);
    const CambioEstado cambio = co_await CambioEstadoService::actualizar(
        orden.id, m_tenantId.value_or(QString()), CambioEstadoService::registroListoParaRecoger(),
        PasosRepartidor::desde(PasoRepartidor::ListoParaRecoger));
    // Released before the result is looked at, so success and failure both free the card.
    m_accionesEnCurso.remove(orden.id);
    if (!cambio.hecho()) {
        _mostrarMensaje(QStringLiteral("Error al marcar como \"Listo para recoger\": ") + cambio.error);
        co_return;
    }
    // The cache and the board take the row the write returned, not the copy from before the
    // dialog. `fromJson` may throw on a row it can't read; then neither of them is changed.
    try {
        Orden leida = Orden::fromJson(cambio.fila);
        leida.estado = EstadoOrden::ListoParaRecoger;
        OrdenCacheService::updateCachedOrder(leida);
        _reemplazarOrden(leida);
    } catch (const std::exception &e) {
        _mostrarMensaje(QStringLiteral("Error al marcar como \"Listo para recoger\": ") + ServiceText::forUser(e));
        co_return;
    }
    _mostrarMensaje(QStringLiteral("✅ Orden marcada como \"Listo para recoger\""));
    co_await _cargarOrdenes(EstadoOrden::ListoParaRecoger, orden.id);
}

// Three gates come before the write: nothing pending, the parcel count for more than one parcel,
// and a general confirmation. An order with 3 bultos therefore asks twice, one with a single bulto
// asks once. The order of the gates spares the courier both questions while something is still
// missing.
PageTask<> RepartidorMobileScreen::_marcarComoEntregado(Orden orden) {
    const QStringList pendientes = pendientesDeEntrega(orden, m_fotoEntregaObligatoria);
    if (!pendientes.isEmpty()) {
        _mostrarDialogoErroresEntrega(orden, pendientes);
        co_return;
    }
    if (orden.cantidadBultos > 1 && !co_await _mostrarDialogoConfirmacionBultos(orden))
        co_return;
    if (!co_await _mostrarConfirmacion(
            QStringLiteral("Confirmar Entrega"),
            QStringLiteral("¿Estás seguro de que quieres marcar esta orden como entregada?")))
        co_return;
    m_accionesEnCurso.insert(orden.id);
    // Uses `actualizar`, not the queueing call, so the success message below is reached after a
    // write that was really made.
    const CambioEstado cambio = co_await CambioEstadoService::actualizar(
        orden.id, m_tenantId.value_or(QString()), CambioEstadoService::registroEntregado(),
        PasosRepartidor::desde(PasoRepartidor::Entregar));
    if (!cambio.hecho()) {
        m_accionesEnCurso.remove(orden.id);
        _mostrarMensaje(QStringLiteral("Error al marcar como entregada: ") + cambio.error);
        co_return;
    }
    // The order is already delivered at this point. A failed notice is therefore logged and the
    // action carries on to its success message and reload.
    try {
        co_await _enviarEmailEmisor(Orden::fromJson(cambio.fila), EstadoOrden::Entregado);
    } catch (const std::exception &e) {
        Log::warning(lcBoardActions(), QStringLiteral("Aviso al emisor no enviado: %1").arg(ServiceText::forLog(e)));
    }
    _mostrarMensaje(QStringLiteral("✅ Orden entregada exitosamente"));
    co_await sleepFor(1s);
    m_accionesEnCurso.remove(orden.id);
    co_await _cargarOrdenes(EstadoOrden::Entregado, orden.id);
    // Run again because one delivery fewer may change whether tracking is needed.
    _verificarYActivarRastreo();
}

// First step of the collecting side: from "POR RECOGER" to "EN CAMINO". It changes neither the
// cache nor the board itself and leaves the new state to the reload.
PageTask<> RepartidorMobileScreen::_marcarComoEnCamino(Orden orden) {
    if (!PasosRepartidor::admite(PasoRepartidor::EnCamino, orden)) {
        _mostrarMensaje(QStringLiteral("Solo puedes marcar \"En Camino\" desde órdenes en \"POR RECOGER\""));
        co_return;
    }
    if (!co_await _mostrarConfirmacion(
            QStringLiteral("Marcar En Camino"),
            QStringLiteral("¿Estás seguro de que quieres marcar esta orden como \"En Camino\"?")))
        co_return;
    m_accionesEnCurso.insert(orden.id);
    const CambioEstado cambio = co_await CambioEstadoService::actualizar(
        orden.id, m_tenantId.value_or(QString()), CambioEstadoService::registroEnCamino(),
        PasosRepartidor::desde(PasoRepartidor::EnCamino));
    // Freed on both outcomes, before the message, with no pause as in the delivery steps.
    m_accionesEnCurso.remove(orden.id);
    if (!cambio.hecho()) {
        _mostrarMensaje(QStringLiteral("Error al marcar como \"En Camino\": ") + cambio.error);
        co_return;
    }
    _mostrarMensaje(QStringLiteral("✅ Orden marcada como \"En Camino\""));
    co_await _cargarOrdenes(EstadoOrden::EnCamino, orden.id);
}

// Follows `_marcarComoEnCamino` with the same sequence: check, confirm, write, release, message,
// reload. The order must be in "EN CAMINO", so an order can't go from "POR RECOGER" straight to
// "Recogido".
PageTask<> RepartidorMobileScreen::_marcarComoRecogido(Orden orden) {
    if (!PasosRepartidor::admite(PasoRepartidor::Recoger, orden)) {
        _mostrarMensaje(QStringLiteral("Solo puedes marcar como \"Recogido\" desde órdenes en \"EN CAMINO\""));
        co_return;
    }
    if (!co_await _mostrarConfirmacion(
            QStringLiteral("Marcar Recogido"),
            QStringLiteral("¿Estás seguro de que quieres marcar esta orden como \"Recogido\"?")))
        co_return;
    m_accionesEnCurso.insert(orden.id);
    const CambioEstado cambio = co_await CambioEstadoService::actualizar(
        orden.id, m_tenantId.value_or(QString()), CambioEstadoService::registroRecogido(),
        PasosRepartidor::desde(PasoRepartidor::Recoger));
    m_accionesEnCurso.remove(orden.id);
    if (!cambio.hecho()) {
        _mostrarMensaje(QStringLiteral("Error al marcar como \"Recogido\": ") + cambio.error);
        co_return;
    }
    _mostrarMensaje(QStringLiteral("✅ Orden marcada como \"Recogido\""));
    co_await _cargarOrdenes(EstadoOrden::Recogido, orden.id);
}

// Each missing piece ends the notice quietly: no company, no sender, no address, or the notices
// switched off. For a delivered order the board's copy is replaced before these exits, so it is
// refreshed even when no mail is sent. Errors from the settings or the mail service are not caught
// here and reach the caller.
PageTask<> RepartidorMobileScreen::_enviarEmailEmisor(Orden orden, QString estado) {
    // `orden` is the row the write returned: its tenant_id is the notice's company.
    if (estado == EstadoOrden::Entregado)
        _reemplazarOrden(orden);
    const QString tenant = orden.tenantId.value_or(QString());
    const QString emisor = orden.emisor;
    // "Sin emisor" is the text an order carries in place of a sender's name, so it is treated like
    // an empty one.
    if (tenant.isEmpty() || emisor.isEmpty() || emisor == QStringLiteral("Sin emisor"))
        co_return;
    QString email;
    try {
        // The sender is found by name, and a name is looked up within its company so that a
        // namesake of another tenant is not written to.
        const std::optional<QJsonObject> row = co_await supabase()
                                                   .from(QStringLiteral("emisores"))
                                                   .select(QStringLiteral("email"))
                                                   .eq(QStringLiteral("nombre"), emisor)
                                                   .eq(QStringLiteral("tenant_id"), tenant)
                                                   .maybeSingle();
        if (row)
            email = ServiceText::ofValue(row->value(QStringLiteral("email")));
    } catch (const std::exception &e) {
        Log::warning(lcBoardActions(),
                     QStringLiteral("No se pudo leer el email del emisor: %1").arg(ServiceText::forLog(e)));
        co_return;
    }
    if (email.isEmpty())
        co_return;
    if (!co_await ConfiguracionService::instance().notificacionesHabilitadas(QStringLiteral("emisores"), tenant))
        co_return;
    if (estado == EstadoOrden::EnReparto) {
        // The courier hears of the mail when a delivery starts and the sending succeeded; for a
        // delivered order the result is not shown.
        if (co_await EmailService::enviarEmailOrdenEnReparto(orden, email, tenant))
            _mostrarMensaje(QStringLiteral("✅ Email de notificación enviado"));
    } else {
        co_await EmailService::enviarEmailOrdenEntregada(orden, email, tenant);
    }
}

// Gives true for the confirm button; cancelling or dismissing the dialog gives false, so callers
// simply stop.
PageTask<bool> RepartidorMobileScreen::_mostrarConfirmacion(QString titulo, QString mensaje) {
    auto *dialog = new MessageDialog(this, titulo, mensaje);
    dialog->setObjectName(QStringLiteral("dialogoConfirmacion"));
    dialog->addButton(QStringLiteral("Cancelar"), QDialog::Rejected);
    botonColor(dialog, QStringLiteral("Confirmar"), QDialog::Accepted, kVerdeCss);
    co_return co_await Dialogs::openDismissible(dialog) == QDialog::Accepted;
}

// Can't be dismissed: the courier has to answer with one of the two buttons. That is why it opens
// with `open` and not with `openDismissible` as the plain confirmation does.
PageTask<bool> RepartidorMobileScreen::_mostrarDialogoConfirmacionBultos(Orden orden) {
    auto *dialog = new MessageDialog(this, QStringLiteral("Verificar Bultos"),
                                     QStringLiteral("📦 Antes de marcar como entregada, verifica:"));
    dialog->setObjectName(QStringLiteral("dialogoBultos"));
    dialog->setDismissible(false);
    auto *caja = new QLabel(dialog);
    caja->setObjectName(QStringLiteral("cantidadBultos"));
    caja->setAlignment(Qt::AlignCenter);
    caja->setTextFormat(Qt::RichText);
    caja->setText(QStringLiteral("Cantidad de Bultos:<br><span style='font-size:28px; font-weight:bold;'>%1 %2</span>")
                      .arg(orden.cantidadBultos)
                      .arg(orden.cantidadBultos == 1 ? QStringLiteral("bulto") : QStringLiteral("bultos")));
    caja->setStyleSheet(QStringLiteral("background: #E3F2FD; border: 1px solid #90CAF9; border-radius: 8px;"
                                       " padding: 10px; color: #1565C0;"));
    auto *pregunta = new QLabel(QStringLiteral("¿Entregaste todos los bultos correctamente?"), dialog);
    pregunta->setStyleSheet(QStringLiteral("color: #2E7D32; font-weight: 600;"));
    pregunta->setWordWrap(true);
    // The two labels go directly under the message: with the message at index 0, the count lands
    // at 1 and the question at 2.
    if (auto *layout = qobject_cast<QVBoxLayout *>(dialog->messageLabel()->parentWidget()->layout())) {
        const int at = layout->indexOf(dialog->messageLabel()) + 1;
        layout->insertWidget(at, caja);
        layout->insertWidget(at + 1, pregunta);
    }
    dialog->addButton(QStringLiteral("Cancelar"), QDialog::Rejected);
    botonColor(dialog, QStringLiteral("Sí, Todos Entregados"), QDialog::Accepted, kVerdeCss);
    co_return co_await Dialogs::open(dialog) == QDialog::Accepted;
}

// Not a coroutine: it returns once the dialog is open, and the choice arrives later through
// `finished`.
void RepartidorMobileScreen::_mostrarDialogoErroresEntrega(Orden orden, QStringList pendientes) {
    auto *dialog = new MessageDialog(this, QStringLiteral("No se puede entregar"),
                                     QStringLiteral("⚠️ Debes completar lo siguiente:"));
    dialog->setObjectName(QStringLiteral("dialogoErroresEntrega"));
    auto *layout = qobject_cast<QVBoxLayout *>(dialog->messageLabel()->parentWidget()->layout());
    // Next free place under the message; it moves on by one for each row, which keeps the items in
    // the order of `pendientes`.
    int at = layout ? layout->indexOf(dialog->messageLabel()) + 1 : 0;
    for (const QString &item : pendientes) {
        QString texto = item;
        // The row draws its own icon, so the emoji would show the same thing twice.
        for (const QString &simbolo :
             {QStringLiteral("📦"), QStringLiteral("💰"), QStringLiteral("✍️"), QStringLiteral("📷")})
            texto.remove(simbolo);
        texto = texto.trimmed();
        // Takes `item`, not the stripped `texto`, because the emoji are among the signs it looks
        // for.
        const auto [icono, color] = tipoPendiente(item);
        auto *fila = new QWidget(dialog);
        fila->setObjectName(QStringLiteral("pendiente"));
        // Lets the plain widget paint the background and border from its style sheet. The
        // "#pendiente" selector keeps that frame off the labels inside.
        fila->setAttribute(Qt::WA_StyledBackground);
        QColor fondo = color;
        fondo.setAlphaF(0.10);
        QColor borde = color;
        borde.setAlphaF(0.30);
        // `HexArgb` keeps the alpha in the colour's name; the default form drops it and the tint
        // would come out solid.
        fila->setStyleSheet(QStringLiteral("#pendiente { background: %1; border: 1px solid %2; border-radius: 8px; }")
                                .arg(fondo.name(QColor::HexArgb), borde.name(QColor::HexArgb)));
        auto *h = new QHBoxLayout(fila);
        h->setContentsMargins(10, 8, 10, 8);
        auto *ic = new QLabel(fila);
        ic->setPixmap(Icons::pixmap(icono, color, 20));
        h->addWidget(ic);
        auto *t = new QLabel(texto, fila);
        t->setWordWrap(true);
        h->addWidget(t, 1);
        if (layout)
            layout->insertWidget(at++, fila);
    }
    auto *info = new QLabel(QStringLiteral("Completa los pendientes antes de marcar como entregada"), dialog);
    info->setStyleSheet(QStringLiteral("color: #1976D2;"));
    info->setWordWrap(true);
    if (layout)
        layout->insertWidget(at, info);
    dialog->addButton(QStringLiteral("Cerrar"), QDialog::Rejected);
    QPushButton *ver = botonColor(dialog, QStringLiteral("Ver Detalles"), QDialog::Accepted, QStringLiteral("#1976D2"));
    ver->setIcon(Icons::icon(QStringLiteral("open_in_new"), Qt::white, 18));
    // `orden` is captured by value because the parameter ends with this call. With the board as
    // context object, the connection goes when the board does.
    connect(dialog, &QDialog::finished, this, [this, orden](int result) {
        if (result == QDialog::Accepted)
            _mostrarDetallesOrden(orden);
    });
    Dialogs::openDismissible(dialog);
}
