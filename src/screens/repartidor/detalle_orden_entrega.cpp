// The action side of the order detail: the progressive button, its confirmations and delivery checks, and the
// writes of the new state (online, or through the offline queue).
#include "models/moneda_de.h"
#include "models/orden_valores.h"
#include "models/pasos_repartidor.h"
#include "platform/clock.h"
#include "platform/log.h"
#include "platform/supabase/supabase_client.h"
#include "platform/ui/cards.h"
#include "platform/ui/icons.h"
#include "platform/ui/navigator.h"
#include "screens/repartidor/detalle_orden_screen.h"
#include "services/configuracion_service.h"
#include "services/current_user.h"
#include "services/email_service.h"
#include "services/repartidor/orden_cache_service.h"
#include "services/service_text.h"
#include "services/sync_service.h"
#include "widgets/repartidor/colores.h"
#include "widgets/repartidor/dialogo_orden.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

// Moves an order to its next state from the courier's page: a button is chosen for the current
// state, its coroutine asks for confirmation, writes the change and reports the outcome. Starting
// and delivering change `_ordenActual` and the cache first and then write through _escribirCambio,
// which may queue, so they keep a copy to go back to. The payment and "ready for pickup" are
// written directly and need no such undo. `_ordenActual` is the copy that changes, while `m_orden`
// supplies the id for the writes. `_procesando`, followed by _redibujar, marks the stretches in
// which the button must stay disabled. The e-mails come after a completed write, and their
// failures are only logged.
Q_LOGGING_CATEGORY(lcEntrega, "quenzar.courier.entrega")

using namespace std::chrono_literals;

namespace {

// Result codes of the dialogs below. Callers compare with kConfirmar, so a dialog that ends with
// another code counts as a no.
constexpr int kCancelar = 1;
constexpr int kConfirmar = 2;

// A missing value and an empty text mean the same here: there is no photo or signature.
bool estaVacio(const std::optional<QString> &valor) {
    return !valor || valor->isEmpty();
}

// Marks a proof that is still a file on this device. It counts as present in the delivery checks,
// but must not be written into the order's row.
bool esLocal(const std::optional<QString> &valor) {
    return valor && valor->startsWith(QLatin1String("local://"));
}

// Only 1 takes the singular: 1 gives "1 bulto", while 0 and 3 give "0 bultos" and "3 bultos".
QString cuentaBultos(int n) {
    return QString::number(n) + (n == 1 ? QStringLiteral(" bulto") : QStringLiteral(" bultos"));
}

// The order's row (those columns), exactly one.
QCoro::Task<QJsonObject> filaOrden(QString tenantId, QString ordenId, QString columnas) {
    // Filters by company as well as by id, so an id from another company finds nothing. The
    // parameters are taken by value because they must outlive the wait.
    const QJsonObject fila = co_await supabase()
                                 .from(QStringLiteral("ordenes"))
                                 .select(columnas)
                                 .eq(QStringLiteral("id"), ordenId)
                                 .eq(QStringLiteral("tenant_id"), tenantId)
                                 .single();
    co_return fila;
}

// The e-mail of the company's sender found by `columna` = `valor` (at most one row); empty when there is none,
// when two senders match, or when the read fails.
QCoro::Task<QString> emailDeEmisor(QString tenantId, QString columna, QString valor) {
    try {
        const std::optional<QJsonObject> emisor = co_await supabase()
                                                      .from(QStringLiteral("emisores"))
                                                      .select(QStringLiteral("email"))
                                                      .eq(columna, valor)
                                                      .eq(QStringLiteral("tenant_id"), tenantId)
                                                      .maybeSingle();
        if (emisor)
            co_return ServiceText::ofValue(emisor->value(QStringLiteral("email")));
    } catch (const std::exception &e) {
        // A failed lookup only costs the e-mail, so it is logged and becomes an empty result. The
        // message carries the column and the error, not the value searched for.
        Log::warning(lcEntrega(), QStringLiteral("Emisor no leído por %1: %2").arg(columna, ServiceText::forLog(e)));
    }
    co_return QString();
}

// Created without a parent; the card's layout adopts it when it is added. The three steps share
// one object name because at most one of these buttons is built per card. The disabled style greys
// it out while a write is running.
QPushButton *botonEntrega(const QString &texto, const QString &icono, const QColor &color) {
    auto *boton = new QPushButton(Icons::icon(icono, Qt::white, 22), texto);
    boton->setObjectName(QStringLiteral("botonAccion"));
    boton->setMinimumHeight(52);
    boton->setCursor(Qt::PointingHandCursor);
    boton->setStyleSheet(QStringLiteral("QPushButton { background: %1; color: white; border: none; border-radius: 10px;"
                                        " font-weight: bold; font-size: 15px; }"
                                        "QPushButton:disabled { background: #BDBDBD; }")
                             .arg(color.name()));
    return boton;
}

// The check before a delivery step: what to verify (an amount or a count in a box of `color`), a question, and
// "Cancelar" / "Sí, Confirmar".
DialogoOrden *dialogoVerificar(QWidget *pagina, const QString &icono, const QColor &color, const QString &titulo,
                               const QString &intro, const QString &etiqueta, const QString &cantidad,
                               const QString &pregunta) {
    // Only builds the dialog. The caller opens it and decides from the code, so nothing is
    // recorded here.
    auto *dialogo = new DialogoOrden(pagina, icono, color, titulo);
    dialogo->addText(intro);
    dialogo->addAmountBox(color, etiqueta, cantidad);
    dialogo->addNote(Colores::Verde, QStringLiteral("check"), pregunta);
    dialogo->addButton(QStringLiteral("Cancelar"), kCancelar);
    dialogo->addButton(QStringLiteral("Sí, Confirmar"), kConfirmar, Colores::Verde);
    return dialogo;
}

} // namespace

// ---- The card and its button ---------------------------------------------------------------------------------

QWidget *DetalleOrdenScreen::_buildActionButtons() {
    auto *card = new RoundedCard(Qt::white, 12);
    card->setObjectName(QStringLiteral("tarjetaAcciones"));
    auto *layout = new QVBoxLayout(card);
    layout->setContentsMargins(16, 14, 16, 14);
    layout->setSpacing(12);
    auto *titulo = new QLabel(QStringLiteral("Acciones"), card);
    QFont f = titulo->font();
    f.setBold(true);
    // Scales the default font instead of fixing a size, so the title follows the platform: 10 pt
    // becomes 11.5 pt.
    f.setPointSizeF(f.pointSizeF() * 1.15);
    titulo->setFont(f);
    layout->addWidget(titulo);
    // A state with no step for the courier yields no control, and the card then shows its title
    // alone.
    if (QWidget *control = _buildBotonAccionProgresivo())
        layout->addWidget(control);
    return card;
}

// Returns the notice for a blocked order, a button for the first step that PasosRepartidor admits,
// or null when there is none. The branches are tried in order, so their sequence decides when more
// than one would fit.
QWidget *DetalleOrdenScreen::_buildBotonAccionProgresivo() {
    const QString &estado = _ordenActual.estado;
    QPushButton *boton = nullptr;
    if (estado == EstadoOrden::PorEnviar) {
        // An order still in the warehouse gets an explanation in place of a button, so no step can
        // be started from here.
        auto *aviso = new RoundedCard(QColor(0xFF, 0xF3, 0xE0), 10);
        aviso->setObjectName(QStringLiteral("avisoBloqueo"));
        aviso->setBorder(Colores::Naranja, 1);
        auto *a = new QVBoxLayout(aviso);
        a->setContentsMargins(14, 12, 14, 12);
        auto *cabecera = new QHBoxLayout;
        cabecera->addStretch();
        auto *candado = new QLabel(aviso);
        candado->setPixmap(Icons::crisp(QStringLiteral("lock"), Colores::Naranja, 22, devicePixelRatioF()));
        cabecera->addWidget(candado);
        auto *titulo = new QLabel(QStringLiteral("Orden Bloqueada"), aviso);
        QFont f = titulo->font();
        f.setBold(true);
        titulo->setFont(f);
        cabecera->addWidget(titulo);
        cabecera->addStretch();
        a->addLayout(cabecera);
        for (const QString &linea :
             {QStringLiteral("Esta orden aún está en la bodega de la empresa."),
              QStringLiteral("Solo se activará cuando el sistema la cambie a \"EN TRANSITO\".")}) {
            auto *l = new QLabel(linea, aviso);
            l->setWordWrap(true);
            l->setAlignment(Qt::AlignCenter);
            a->addWidget(l);
        }
        return aviso;
    }
    // A shipment's steps only: a pickup (a late one too) is the collector's, moved from his board.
    if (PasosRepartidor::admite(PasoRepartidor::IniciarReparto, _ordenActual)) {
        boton = botonEntrega(QStringLiteral("Iniciar Reparto"), QStringLiteral("truck"), Colores::Naranja);
        connect(boton, &QPushButton::clicked, this, [this] { _marcarComoEnReparto(); });
    } else if (PasosRepartidor::admite(PasoRepartidor::ListoParaRecoger, _ordenActual)) {
        // Tested before Entregar, so an order that admits both steps is offered the pickup and not
        // the delivery.
        boton = botonEntrega(QStringLiteral("Listo para recoger"), QStringLiteral("store"), Colores::Naranja);
        connect(boton, &QPushButton::clicked, this, [this] { _marcarComoListoParaRecoger(); });
    } else if (PasosRepartidor::admite(PasoRepartidor::Entregar, _ordenActual)) {
        boton = botonEntrega(QStringLiteral("Marcar Entregado"), QStringLiteral("check"), Colores::Verde);
        connect(boton, &QPushButton::clicked, this, [this] { _marcarComoEntregado(); });
    }
    // Read once, when the button is built; this is why the coroutines below call _redibujar after
    // each change of `_procesando`.
    if (boton)
        boton->setEnabled(!_procesando);
    return boton;
}

// ---- Setting and dialogs -------------------------------------------------------------------------------------

PageTask<> DetalleOrdenScreen::_cargarConfiguracionFoto() {
    // The strict answer is the default: offline, without a company or after a failed read the
    // photo stays mandatory, and only a setting actually read can relax it.
    bool obligatoria = true;
    if (SyncService::instance().isOnline()) {
        try {
            const std::optional<QString> tenant = co_await _obtenerTenantId();
            if (tenant)
                obligatoria =
                    co_await ConfiguracionService::leerInterruptor(*tenant, QStringLiteral("foto_entrega_obligatoria"));
        } catch (const std::exception &e) {
            Log::warning(lcEntrega(),
                         QStringLiteral("No se pudo leer si la foto es obligatoria: %1").arg(ServiceText::forLog(e)));
            obligatoria = true;
        }
    }
    // Assigned after the waits, so the page keeps its earlier value until the answer is settled.
    // The flag below says that the attempt has ended, not that the backend replied.
    _fotoEntregaObligatoria = obligatoria;
    m_configuracionCargada = true;
}

PageTask<bool> DetalleOrdenScreen::_mostrarConfirmacion(QString titulo, QString mensaje) {
    // The last question before a state change. It writes nothing itself, and true is returned for
    // kConfirmar alone.
    auto *dialogo = new DialogoOrden(this, QStringLiteral("check_circle"), Colores::Naranja, titulo);
    dialogo->addText(QStringLiteral("Antes de continuar, verifica:"));
    dialogo->addBox(Colores::Naranja, {mensaje}, false, true);
    dialogo->addNote(Colores::Verde, QStringLiteral("check"),
                     QStringLiteral("¿Confirmas que esta información es correcta?"));
    dialogo->addButton(QStringLiteral("Cancelar"), kCancelar);
    dialogo->addButton(QStringLiteral("Confirmar"), kConfirmar, Colores::Naranja);
    const int codigo = co_await DialogoOrden::abrir(dialogo);
    co_return codigo == kConfirmar;
}

PageTask<bool> DetalleOrdenScreen::_validarYEntregarRemesa() {
    // No remittance means nothing to verify, so the delivery goes on without a dialog. The answer
    // is not stored: a later delivery attempt asks again.
    if (!_ordenActual.tieneRemesa)
        co_return true;
    const int codigo = co_await DialogoOrden::abrir(dialogoVerificar(
        this, QStringLiteral("money"), Colores::Azul, QStringLiteral("Confirmar Entrega de Remesa"),
        QStringLiteral("💰 Antes de continuar, verifica:"), QStringLiteral("Cantidad de Remesa:"),
        MonedaDe::texto(_ordenActual.cantidadRemesa.value_or(Money()), MonedaDe::Cifra::Remesa, _ordenActual),
        QStringLiteral("¿Entregaste la remesa correctamente al cliente?")));
    co_return codigo == kConfirmar;
}

PageTask<bool> DetalleOrdenScreen::_validarYCobrarPago() {
    // Nothing to collect, or already collected, counts as success. Otherwise the courier confirms
    // the amount and the payment is written at once, before the delivery itself, so it stays
    // recorded even if a later check stops the delivery.
    if (!_ordenActual.requierePago || _ordenActual.pagado)
        co_return true;
    const int codigo = co_await DialogoOrden::abrir(
        dialogoVerificar(this, QStringLiteral("payment"), Colores::Naranja, QStringLiteral("Confirmar Cobro"),
                         QStringLiteral("💵 Antes de continuar, verifica:"), QStringLiteral("Monto a Cobrar:"),
                         MonedaDe::texto(_ordenActual.montoCobrar, MonedaDe::Cifra::MontoCobrar, _ordenActual),
                         QStringLiteral("¿El cliente ya pagó este monto?")));
    if (codigo != kConfirmar)
        co_return false;

    // Set only after the courier's answer, since the write begins here; both ways out below clear
    // it again.
    _procesando = true;
    _redibujar();
    QString error;
    const std::optional<QString> tenant = co_await _obtenerTenantId();
    if (!tenant) {
        error = QStringLiteral("no se pudo obtener la empresa del repartidor");
    } else {
        // The list of previous states is empty because this write does not change `estado`. It
        // also bypasses the offline queue used for the delivery.
        const CambioEstado cobro = co_await CambioEstadoService::actualizar(
            m_orden.id, *tenant, {{QStringLiteral("pagado"), true}, {QStringLiteral("fecha_pago"), localIsoNow()}}, {});
        if (!cobro.hecho())
            error = cobro.error;
    }
    // An error text ends the delivery attempt: the caller sees false and returns before asking for
    // the signature or the photo.
    if (!error.isEmpty()) {
        _mostrarError(QStringLiteral("Error al registrar el cobro: ") + error);
        _procesando = false;
        _redibujar();
        co_return false;
    }
    // The payment was written to the backend and not to `_ordenActual`, so the order is read again
    // to bring `pagado` into the page's copy.
    co_await _recargarOrden();
    _procesando = false;
    _redibujar();
    co_return true;
}

PageTask<bool> DetalleOrdenScreen::_mostrarDialogoConfirmacionBultos() {
    // The count of the order as the page was opened: what the courier loaded.
    const int codigo = co_await DialogoOrden::abrir(dialogoVerificar(
        this, QStringLiteral("inventory"), Colores::Azul, QStringLiteral("Verificar Bultos"),
        QStringLiteral("📦 Antes de marcar como entregada, verifica:"), QStringLiteral("Cantidad de Bultos:"),
        cuentaBultos(m_orden.cantidadBultos), QStringLiteral("¿Entregaste todos los bultos correctamente?")));
    co_return codigo == kConfirmar;
}

// Starts the dialog's coroutine without waiting for it, so a caller continues while the dialog is
// still open.
void DetalleOrdenScreen::_mostrarDialogoErroresEntrega(QStringList items) {
    _abrirDialogoErroresEntrega(std::move(items));
}

PageTask<> DetalleOrdenScreen::_abrirDialogoErroresEntrega(QStringList items) {
    auto *dialogo = new DialogoOrden(this, QStringLiteral("error"), Colores::Rojo,
                                     QStringLiteral("No se puede entregar"), Colores::Rojo);
    // Nothing is decided here, so the dialog may be dismissed; a dismissal then does the same as
    // "Cerrar".
    dialogo->setDismissible(true);
    dialogo->addBox(Colores::Azul, {QStringLiteral("Esta orden tiene ") + cuentaBultos(_ordenActual.cantidadBultos)},
                    true, false, QStringLiteral("inventory"));
    dialogo->addText(QStringLiteral("⚠️ Debes completar lo siguiente:"), true);
    bool foto = false;
    for (const QString &item : std::as_const(items)) {
        dialogo->addBox(Colores::Rojo, {item});
        // The wording of an item decides whether "Tomar Foto" is offered: "Falta tomar la foto de
        // entrega" matches. The search is case-sensitive, so an item with only "Foto" would not.
        foto = foto || item.contains(QLatin1String("foto"));
    }
    dialogo->addNote(Colores::Azul, QStringLiteral("info"),
                     QStringLiteral("Completa los pendientes antes de marcar como entregada"));
    // Must differ from kCancelar (1) and kConfirmar (2), since all of them come back through the
    // same result code.
    constexpr int kTomarFoto = 3;
    if (foto)
        dialogo->addButton(QStringLiteral("Tomar Foto"), kTomarFoto, Colores::Azul, QStringLiteral("camera"), true);
    dialogo->addButton(QStringLiteral("Cerrar"), kCancelar, QColor(0x75, 0x75, 0x75), {}, true);
    const int codigo = co_await DialogoOrden::abrir(dialogo);
    if (codigo == kTomarFoto)
        _tomarFotoEntrega();
}

// ---- Writes --------------------------------------------------------------------------------------------------

PageTask<CambioEstado> DetalleOrdenScreen::_escribirCambio(QJsonObject registro, QStringList estadosPrevios,
                                                           QString tipo, bool soloCola) {
    // Read once, so the two tests below agree even if the connection changes while the company is
    // being fetched.
    const bool enLinea = SyncService::instance().isOnline();
    std::optional<QString> tenant;
    if (enLinea && !soloCola)
        tenant = co_await _obtenerTenantId();
    // Online, a direct write needs the company, so its absence is reported as a refusal and the
    // caller undoes its local change. Offline, or with `soloCola`, the company is not looked up
    // and an empty text is passed on.
    if (enLinea && !soloCola && !tenant) {
        CambioEstado sinEmpresa;
        sinEmpresa.resultado = ResultadoCambio::Rechazado;
        sinEmpresa.error = QStringLiteral("no se pudo obtener la empresa del repartidor");
        co_return sinEmpresa;
    }
    const CambioEstado resultado = co_await CambioEstadoService::actualizarOEncolar(
        m_orden.id, tenant.value_or(QString()), registro, estadosPrevios, tipo, soloCola);
    co_return resultado;
}

// Puts back both places that a step changes in advance, the page's copy and the cache. Restoring
// just one would leave the list and the detail showing different states.
void DetalleOrdenScreen::_deshacerCambioLocal(const Orden &anterior) {
    _ordenActual = anterior;
    OrdenCacheService::updateCachedOrder(anterior);
}

void DetalleOrdenScreen::_concluirSinEscribir(const CambioEstado &r, const Orden &anterior, const QString &hecho,
                                              const QString &error) {
    // Reached when the write did not complete directly. A queued change is kept on the device and
    // closes the page with true, as a completed one does; the two queued results differ only in
    // the message. The rest restore the earlier order and leave the page open with the error.
    switch (r.resultado) {
    case ResultadoCambio::Encolado:
        _mostrarMensaje(hecho + QStringLiteral(" (se sincronizará cuando haya conexión)"));
        _cerrarCon(true);
        break;
    case ResultadoCambio::EncoladoSinGuardar:
        _mostrarMensaje(hecho + QStringLiteral(" localmente (se sincronizará cuando haya conexión)"));
        _cerrarCon(true);
        break;
    case ResultadoCambio::Hecho:
    case ResultadoCambio::SinFila:
    case ResultadoCambio::Rechazado:
        // Refused, or not even queued: the device goes back to what the backend holds.
        _deshacerCambioLocal(anterior);
        _mostrarError(error + r.error);
        break;
    }
}

void DetalleOrdenScreen::_cerrarCon(bool resultado) {
    // Does nothing when the page is not inside a navigator. `resultado` is what the page hands
    // back when it is popped.
    if (Navigator *navigator = Navigator::of(this))
        navigator->popPage(this, resultado);
}

QString DetalleOrdenScreen::_pruebaLocalSinSubida() {
    // A proof kept on the device reaches the order only through its queued upload: without that upload in the
    // queue, the delivery would stand without its proof.
    const QList<QJsonObject> &pendientes = SyncService::instance().pendingOperations();
    // Both type and order id must match, so a waiting upload of another order, or of the other
    // kind of proof, does not count.
    const auto enCola = [&](const QString &tipo) {
        return std::any_of(pendientes.begin(), pendientes.end(), [&](const QJsonObject &op) {
            return op.value(QStringLiteral("type")).toString() == tipo &&
                   op.value(QStringLiteral("orden_id")).toString() == m_orden.id;
        });
    };
    // The photo is tested first, so when both uploads are missing the message names the photo
    // only. An empty return means that nothing is missing.
    if (esLocal(_fotoEntrega) && !enCola(SyncService::UploadPhoto))
        return QStringLiteral("la foto de entrega guardada en el dispositivo ya no está en la cola de subida; "
                              "toma la foto de nuevo");
    if (esLocal(_firmaUrl) && !enCola(SyncService::UploadFirma))
        return QStringLiteral("la firma guardada en el dispositivo ya no está en la cola de subida; "
                              "pide la firma de nuevo");
    return {};
}

// ---- Start delivery ------------------------------------------------------------------------------------------

PageTask<> DetalleOrdenScreen::_marcarComoEnReparto() {
    // Checked again here, because the order may have changed since the button was built.
    if (!PasosRepartidor::admite(PasoRepartidor::IniciarReparto, _ordenActual)) {
        _mostrarMensaje(QStringLiteral("Solo puedes iniciar reparto desde órdenes en \"EN TRANSITO\""));
        co_return;
    }
    const bool confirmado = co_await _mostrarConfirmacion(
        QStringLiteral("Iniciar Reparto"), QStringLiteral("¿Estás seguro de que quieres iniciar el reparto de esta "
                                                          "orden?\n\nEsto activará el rastreo GPS de tu ubicación."));
    if (!confirmado)
        co_return;
    _procesando = true;
    _redibujar();
    // Must be taken before the next line changes the state, since _concluirSinEscribir restores
    // exactly this copy.
    const Orden anterior = _ordenActual;
    // The page and the cache take the new state before the write, so a change that ends up in the
    // queue is already visible on the device.
    _ordenActual.estado = EstadoOrden::EnReparto;
    OrdenCacheService::updateCachedOrder(_ordenActual);

    // The states allowed beforehand come from the same step table as the check above, so the
    // button and the write follow one rule.
    const CambioEstado r = co_await _escribirCambio(CambioEstadoService::registroEnReparto(),
                                                    PasosRepartidor::desde(PasoRepartidor::IniciarReparto),
                                                    SyncService::UpdateOrdenEstado, false);
    if (r.hecho()) {
        // The e-mail cannot fail the step: standard exceptions are caught inside, and the state is
        // already written by now.
        co_await _correoEnReparto();
        co_await _recargarOrden();
        _mostrarMensaje(QStringLiteral("✅ Reparto iniciado - Rastreo GPS activado"));
        _cerrarCon(true);
    } else {
        _concluirSinEscribir(r, anterior, QStringLiteral("✅ Reparto iniciado"),
                             QStringLiteral("Error al iniciar reparto: "));
    }
    _procesando = false;
    _redibujar();
}

// Looks for the sender's address by id first and by name second. The name is used when the order
// has no sender id, when that sender has no e-mail, or when the read by id fails, since
// emailDeEmisor returns empty for them all.
PageTask<> DetalleOrdenScreen::_correoEnReparto() {
    try {
        const std::optional<QString> tenant = co_await _obtenerTenantId();
        if (!tenant)
            co_return;
        const QJsonObject fila = co_await filaOrden(*tenant, m_orden.id, QStringLiteral("emisor_id"));
        const QString emisorId = ServiceText::ofValue(fila.value(QStringLiteral("emisor_id")));
        QString email;
        if (!emisorId.isEmpty())
            email = co_await emailDeEmisor(*tenant, QStringLiteral("id"), emisorId);
        if (email.isEmpty() && !_ordenActual.emisor.isEmpty())
            email = co_await emailDeEmisor(*tenant, QStringLiteral("nombre"), _ordenActual.emisor);
        // No address ends it quietly; the notification setting is asked for only when there is
        // somebody to write to.
        if (email.isEmpty())
            co_return;
        const bool habilitado =
            co_await ConfiguracionService::instance().notificacionesHabilitadas(QStringLiteral("emisores"), *tenant);
        if (!habilitado)
            co_return;
        const bool enviado = co_await EmailService::enviarEmailOrdenEnReparto(_ordenActual, email, *tenant);
        // The courier hears about the e-mail only when it was sent; otherwise no message appears.
        if (enviado)
            _mostrarMensaje(QStringLiteral("✅ Email de notificación enviado"));
    } catch (const std::exception &e) {
        Log::warning(lcEntrega(), QStringLiteral("Correo de reparto no enviado: %1").arg(ServiceText::forLog(e)));
    }
}

// ---- Deliver -------------------------------------------------------------------------------------------------

PageTask<> DetalleOrdenScreen::_recargarYAvisar(Completion<bool> listo) {
    // One side of the race in _recargarConLimite: it reports true once the reload has ended,
    // whatever the reload found.
    co_await _recargarOrden();
    listo.complete(true);
}

PageTask<bool> DetalleOrdenScreen::_recargarConLimite() {
    // Runs the reload against an 8 second timer and returns which came first. A reload of 3
    // seconds gives true; one of 12 seconds gives false at second 8, and the caller then asks the
    // courier whether to go on.
    Completion<bool> listo;
    // Kept in the page's list while it is pending, and the copies held by the reload and the timer
    // complete this same wait.
    m_esperas.append(listo);
    _recargarYAvisar(listo);
    // The limit does not stop the re-read: when it ends later it still replaces the current copy.
    ClockTimer::singleShot(8s, this, [listo] { listo.complete(false); });
    const bool aTiempo = co_await listo;
    // Clears out every wait that has been completed, not just this one, so the list does not grow
    // with each attempt.
    m_esperas.removeIf([](const Completion<bool> &espera) { return espera.isCompleted(); });
    co_return aTiempo;
}

// Reloads the order, passes the checks in a fixed order and then writes the delivery. Until the
// last confirmation a refusal simply returns: the order's state is untouched, though a payment or
// signature already taken remains. Pressing the button again starts from the top, and the checks
// for payment and signature are skipped once they are satisfied.
PageTask<> DetalleOrdenScreen::_marcarComoEntregado() {
    _procesando = true;
    _redibujar();
    // Taken before the reload, which may replace both values.
    const std::optional<QString> fotoAntes = _fotoEntrega;
    const std::optional<QString> firmaAntes = _firmaUrl;

    const bool aTiempo = co_await _recargarConLimite();
    if (!aTiempo) {
        // Released before the dialog opens, because "Cancelar" leaves the coroutine from there.
        // "Continuar" goes on with the data the page already has.
        _procesando = false;
        _redibujar();
        auto *dialogo =
            new DialogoOrden(this, QStringLiteral("error"), Colores::Rojo, QStringLiteral("Error al Cargar"));
        dialogo->addText(QStringLiteral("No se pudieron cargar los datos actualizados de la orden."));
        dialogo->addText(QStringLiteral("Error: Exception: Tiempo de espera agotado"), false, QColor(0x75, 0x75, 0x75),
                         0.85);
        dialogo->addText(QStringLiteral("¿Deseas continuar de todos modos?"), true);
        dialogo->addButton(QStringLiteral("Cancelar"), kCancelar);
        dialogo->addButton(QStringLiteral("Continuar"), kConfirmar, Colores::Naranja);
        const int codigo = co_await DialogoOrden::abrir(dialogo);
        if (codigo != kConfirmar)
            co_return;
    }
    // The checks below wait for the courier and not for a write, so the button is released here
    // and blocked again just before the delivery is written.
    _procesando = false;
    _redibujar();
    // An uploaded proof known before the reload wins over what the reload brought, so a reload
    // that comes back without it cannot lose it. A local one is not put back: the reload's value
    // stands, which may already be the uploaded version.
    if (!estaVacio(fotoAntes) && !esLocal(fotoAntes))
        _fotoEntrega = fotoAntes;
    if (!estaVacio(firmaAntes) && !esLocal(firmaAntes))
        _firmaUrl = firmaAntes;

    // Check 1, remittance
    if (_ordenActual.tieneRemesa) {
        const bool remesaEntregada = co_await _validarYEntregarRemesa();
        if (!remesaEntregada)
            co_return;
    }
    // Check 2, payment
    if (_ordenActual.requierePago && !_ordenActual.pagado) {
        const bool cobrado = co_await _validarYCobrarPago();
        if (!cobrado)
            co_return;
        co_await _recargarOrden();
    }
    // Check 3, signature
    if (_ordenActual.requiereFirma && estaVacio(_firmaUrl)) {
        // Asked only when there is no signature at all; one still waiting on the device is enough.
        const bool firmada = co_await _mostrarModalFirma();
        if (!firmada) {
            _mostrarMensaje(QStringLiteral("❌ No se puede entregar sin la firma del cliente"));
            co_return;
        }
        co_await _recargarOrden();
        // The modal's answer alone is not trusted: after the reload the signature must really be
        // there, otherwise the delivery stops.
        if (estaVacio(_firmaUrl)) {
            _mostrarMensaje(QStringLiteral("❌ Error: La firma no se guardó correctamente"));
            co_return;
        }
    }
    // Check 4, photo
    if (_fotoEntregaObligatoria && estaVacio(_fotoEntrega)) {
        // Opens the list of pending items and ends this attempt. After taking the photo the
        // courier has to press "Marcar Entregado" again.
        _mostrarDialogoErroresEntrega({QStringLiteral("📷 Falta tomar la foto de entrega")});
        co_return;
    }
    // Check 5, parcels
    if (_ordenActual.cantidadBultos >= 2) {
        // Asked from two parcels on; with a single one there is no count to verify.
        const bool bultosEntregados = co_await _mostrarDialogoConfirmacionBultos();
        if (!bultosEntregados)
            co_return;
    }
    const bool confirmado =
        co_await _mostrarConfirmacion(QStringLiteral("Confirmar Entrega"),
                                      QStringLiteral("¿Estás seguro de que quieres marcar esta orden como entregada?"));
    if (!confirmado)
        co_return;

    // Done after the last dialog, because the upload queue may have changed while the courier was
    // answering, and before the local change, so that stopping here needs no undo.
    const QString pruebaPerdida = _pruebaLocalSinSubida();
    if (!pruebaPerdida.isEmpty()) {
        _mostrarError(QStringLiteral("❌ No se puede entregar: ") + pruebaPerdida);
        co_return;
    }

    _procesando = true;
    _redibujar();
    // Holds the state and delivery date from before the change, so a refused write takes both
    // back.
    const Orden anterior = _ordenActual;
    const QString ahora = localIsoNow();
    _ordenActual.estado = EstadoOrden::Entregado;
    _ordenActual.fechaEntrega = appClock().now();
    OrdenCacheService::updateCachedOrder(_ordenActual);

    // The courier's name for `entregado_por`; left out when it cannot be read.
    QString nombre;
    // Offline the name is not looked up, and the delivery is recorded without `entregado_por`.
    if (SyncService::instance().isOnline()) {
        const CurrentUserResult usuario = co_await CurrentUser::loadCurrentTenantId(FilasUsuario::ComoMuchoUna);
        if (usuario.ok())
            nombre = usuario.usuario.nombre;
    }
    QJsonObject registro{{QStringLiteral("estado"), EstadoOrden::Entregado}, {QStringLiteral("fecha_entrega"), ahora}};
    if (!nombre.isEmpty())
        registro.insert(QStringLiteral("entregado_por"), nombre);
    // A local path would mean nothing outside this device, so only uploaded proofs go into the
    // record; a local one arrives through its own queued upload.
    if (!estaVacio(_fotoEntrega) && !esLocal(_fotoEntrega))
        registro.insert(QStringLiteral("foto_entrega"), *_fotoEntrega);
    if (!estaVacio(_firmaUrl) && !esLocal(_firmaUrl))
        registro.insert(QStringLiteral("firma_url"), *_firmaUrl);

    // A delivery whose proof waits in the queue goes there too, behind its upload.
    const bool detrasDeSubida = esLocal(_fotoEntrega) || esLocal(_firmaUrl);
    // The last argument sends the change to the queue even when online. With a local photo and an
    // uploaded signature, for example, it is true: the record carries `firma_url`, leaves out
    // `foto_entrega`, and waits in the queue.
    const CambioEstado r = co_await _escribirCambio(registro, PasosRepartidor::desde(PasoRepartidor::Entregar),
                                                    SyncService::MarkDelivered, detrasDeSubida);
    if (r.hecho()) {
        co_await sleepFor(500ms);
        // Runs after the delivery is written and before the page closes; a failed e-mail still
        // ends in the success message.
        co_await _correoEntregada(nombre);
        _mostrarMensaje(QStringLiteral("✅ Orden entregada exitosamente"));
        _cerrarCon(true);
    } else {
        _concluirSinEscribir(r, anterior, QStringLiteral("✅ Orden entregada"),
                             QStringLiteral("Error al marcar como entregada: "));
    }
    _procesando = false;
    _redibujar();
}

// Reads the whole row again, so the e-mail describes the order as stored and not the page's copy.
// The sender is looked up by name only, without the id step used when the delivery starts.
PageTask<> DetalleOrdenScreen::_correoEntregada(QString nombreRepartidor) {
    try {
        const std::optional<QString> tenant = co_await _obtenerTenantId();
        if (!tenant)
            co_return;
        const QJsonObject fila = co_await filaOrden(*tenant, m_orden.id, QStringLiteral("*"));
        Orden entregada = Orden::fromJson(fila);
        // The name read during the delivery takes precedence over the row's; when it is empty, the
        // row's value stays.
        if (!nombreRepartidor.isEmpty())
            entregada.entregadoPor = nombreRepartidor;
        const QString emisor = entregada.emisor;
        // "Sin emisor" stands for an order without a sender, so it must not be searched for as if
        // it were a name.
        if (emisor.isEmpty() || emisor == QLatin1String("Sin emisor"))
            co_return;
        const QString email = co_await emailDeEmisor(*tenant, QStringLiteral("nombre"), emisor);
        if (email.isEmpty())
            co_return;
        const bool habilitado =
            co_await ConfiguracionService::instance().notificacionesHabilitadas(QStringLiteral("emisores"), *tenant);
        if (habilitado)
            co_await EmailService::enviarEmailOrdenEntregada(entregada, email, *tenant);
    } catch (const std::exception &e) {
        Log::warning(lcEntrega(), QStringLiteral("Correo de entrega no enviado: %1").arg(ServiceText::forLog(e)));
    }
}

// ---- Ready for pickup at the branch --------------------------------------------------------------------------

PageTask<> DetalleOrdenScreen::_marcarComoListoParaRecoger() {
    // The two conditions are tested separately so that each gets its own message: the order must
    // be out for delivery, and it must be meant for pickup at the branch.
    if (_ordenActual.estado != EstadoOrden::EnReparto) {
        _mostrarMensaje(
            QStringLiteral("Solo puedes marcar como \"Listo para recoger\" desde órdenes en \"EN REPARTO\""));
        co_return;
    }
    if (!_ordenActual.recogerEnSucursal) {
        _mostrarMensaje(QStringLiteral("Esta orden no es para recogida en sucursal"));
        co_return;
    }
    auto *dialogo =
        new DialogoOrden(this, QStringLiteral("store"), Colores::Naranja, QStringLiteral("Listo para recoger"));
    // May be dismissed without an answer; that gives a code other than kConfirmar and leaves the
    // order as it was.
    dialogo->setDismissible(true);
    dialogo->addText(QStringLiteral("La orden está lista para que el destinatario ") + _ordenActual.receptor +
                     QStringLiteral(" pase a recogerla en la sucursal. ¿Seguro?"));
    dialogo->addButton(QStringLiteral("Denegar"), kCancelar);
    dialogo->addButton(QStringLiteral("Aceptar"), kConfirmar, Colores::Naranja);
    const int codigo = co_await DialogoOrden::abrir(dialogo);
    if (codigo != kConfirmar)
        co_return;

    _procesando = true;
    _redibujar();
    QString error;
    const std::optional<QString> tenant = co_await _obtenerTenantId();
    if (!tenant) {
        error = QStringLiteral("no se pudo obtener la empresa del repartidor");
    } else {
        // Written directly, without the offline queue. The page's copy is still unchanged at this
        // point, so an error needs no undo.
        const CambioEstado listo = co_await CambioEstadoService::actualizar(
            m_orden.id, *tenant, CambioEstadoService::registroListoParaRecoger(),
            PasosRepartidor::desde(PasoRepartidor::ListoParaRecoger));
        if (!listo.hecho())
            error = listo.error;
    }
    if (!error.isEmpty()) {
        _procesando = false;
        _redibujar();
        _mostrarError(QStringLiteral("Error al marcar como \"Listo para recoger\": ") + error);
        co_return;
    }
    // Reached only without an error. The page and the cache take the new state first, so they
    // already show it if the reload that follows brings nothing newer.
    _ordenActual.estado = EstadoOrden::ListoParaRecoger;
    OrdenCacheService::updateCachedOrder(_ordenActual);
    co_await _recargarOrden();
    _procesando = false;
    // Unlike starting and delivering, this step keeps the page open, so the redraw is what brings
    // the card into line with the new state.
    _redibujar();
    _mostrarMensaje(QStringLiteral("✅ Orden marcada como \"Listo para recoger\""));
}
