// The proof of a delivery on the order detail: the photo of the parcel and the customer's signature, stored in
// the backend or, without a connection, kept on the device and handed to the offline queue.
#include "models/id_orden.h"
#include "models/orden_valores.h"
#include "platform/fallo_propio.h"
#include "platform/log.h"
#include "platform/signature_pad.h"
#include "platform/ui/cards.h"
#include "platform/ui/dialogs.h"
#include "platform/ui/icons.h"
#include "platform/ui/snack_bar.h"
#include "platform/ui/spinner.h"
#include "screens/repartidor/detalle_orden_screen.h"
#include "services/cambio_estado_service.h"
#include "services/current_user.h"
#include "services/prueba_entrega_service.h"
#include "services/service_text.h"
#include "services/sync_service.h"
#include "widgets/repartidor/colores.h"

#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

#include <algorithm>

// Takes the photo and the signature through the same pattern: PruebaEntregaService does the
// storing and answers a PruebaGuardada, whose `destino` decides what the courier is told and whose
// `valor` becomes the screen's new value. The photo runs wholly in the screen. The signature is
// drawn in FirmaDialogWidget on the screen's own controller, goes back to the screen through
// onSubirFirma, is written to the order by the dialog unless it is a local value, and reaches the
// screen's state through onFirmaGuardada. Only then does the dialog close with code 1; the other
// closings coded here use 0.
Q_LOGGING_CATEGORY(lcPrueba, "quenzar.courier.prueba")

using namespace std::chrono_literals;

namespace {

// Prefix that tells a value kept on the device from a stored one. _guardarFirma tests it to decide
// whether `firma_url` is written to the order straight away.
const QString kLocal = QStringLiteral("local://");

QFrame *separador(QWidget *parent) {
    auto *l = new QFrame(parent);
    l->setFrameShape(QFrame::HLine);
    l->setStyleSheet(QStringLiteral("color: #E0E0E0;"));
    return l;
}

} // namespace

// ---- Delivery photo ------------------------------------------------------------------------------------------

PageTask<> DetalleOrdenScreen::_tomarFotoEntrega() {
    // The state comes from _ordenActual, while the id further down comes from m_orden. "Listo para
    // recoger" counts only together with recogerEnSucursal: such an order with the flag off is
    // refused, and so is any other state but "en reparto".
    const bool estadoValido = _ordenActual.estado == EstadoOrden::EnReparto ||
                              (_ordenActual.estado == EstadoOrden::ListoParaRecoger && _ordenActual.recogerEnSucursal);
    if (!estadoValido) {
        _mostrarMensaje(QStringLiteral("⚠️ Solo puedes tomar la foto cuando la orden está en \"EN REPARTO\" o "
                                       "\"LISTO PARA RECOGER\" (recogida en sucursal)"));
        co_return;
    }
    const QString ordenId = m_orden.id;
    // The id names the stored object; a crafted one never reaches a name or a path.
    if (!IdOrden::esValido(ordenId)) {
        _mostrarMensaje(QStringLiteral("❌ Error al procesar la foto: el identificador de la orden no es válido"));
        co_return;
    }
    // The company is known before the camera opens, so nothing waits between a picture and its storing.
    if (SyncService::instance().isOnline())
        co_await _obtenerTenantId();

    // The callback turns on the busy state from inside the service call, so the service decides
    // when the page starts to look busy. Offline, _tenantId is passed as it stands, since the
    // look-up above is skipped.
    const PruebaGuardada r = co_await PruebaEntregaService::tomarFotoEntrega(this, ordenId, _tenantId, [this] {
        _procesando = true;
        _redibujar();
    });
    switch (r.destino) {
    case DestinoPrueba::Cancelada:
        co_return;
    // This case clears the busy state itself and returns, so the common ending after the switch
    // runs only for the four outcomes that break.
    case DestinoPrueba::ErrorCamara:
        _procesando = false;
        _redibujar();
        _mostrarMensaje(QStringLiteral("❌ Error al tomar la foto: ") + r.error);
        co_return;
    case DestinoPrueba::ErrorLocal:
        _mostrarMensaje(QStringLiteral("❌ Error al procesar la foto: ") + r.error);
        break;
    case DestinoPrueba::Rechazada:
        // A refusal would be refused again from the queue: the courier hears it now.
        _mostrarError(QStringLiteral("❌ Error al subir la foto: ") + r.error);
        break;
    // Only Subida and Encolada replace _fotoEntrega; after a failure the page keeps the photo it
    // had. The value is set before the redraw at the end, which therefore already draws the new
    // photo.
    case DestinoPrueba::Subida:
        _fotoEntrega = r.valor;
        _mostrarMensaje(QStringLiteral("✅ Foto subida exitosamente"));
        break;
    case DestinoPrueba::Encolada:
        // Encolada is possible with a connection too: `enLinea` picks between "will be
        // synchronised" and "offline mode", but the value is taken in both cases.
        _mostrarMensaje(r.enLinea ? QStringLiteral("✅ Foto guardada (se sincronizará cuando haya conexión)")
                                  : QStringLiteral("✅ Foto guardada (modo offline)"));
        _fotoEntrega = r.valor;
        break;
    }
    _procesando = false;
    _redibujar();
}

// ---- Signature -----------------------------------------------------------------------------------------------

PageTask<bool> DetalleOrdenScreen::_mostrarModalFirma() {
    // The controller belongs to the screen and is handed to each new dialog, so strokes from an
    // earlier opening would still be on the pad without this.
    _signatureController->clear();
    // The last argument is a function, not the company itself, because _subirFirmaASupabase may
    // fill _tenantId while the dialog is already open; the dialog asks for it after the upload and
    // gets the current value.
    auto *dialogo = new FirmaDialogWidget(
        this, _signatureController, m_orden.id, _firmaUrl.has_value(),
        [this](QString valor) {
            _firmaUrl = valor;
            _redibujar();
            _recargarOrden();
        },
        [this](QByteArray png, QString ordenId) { return _subirFirmaASupabase(std::move(png), std::move(ordenId)); },
        [this] { return _tenantId; });
    const int codigo = co_await Dialogs::openDismissible(dialogo);
    // Code 1 comes only from the end of a successful save, so true means that a new signature was
    // taken; "Cancelar" and "Usar Anterior" both give false.
    co_return codigo == 1;
}

// Answers the stored or queued value and throws for every other outcome, so it never returns an
// empty optional. _guardarFirma catches the exception and shows its text in the dialog.
PageTask<std::optional<QString>> DetalleOrdenScreen::_subirFirmaASupabase(QByteArray png, QString ordenId) {
    if (SyncService::instance().isOnline())
        co_await _obtenerTenantId();
    const PruebaGuardada r = co_await PruebaEntregaService::guardarFirma(std::move(png), ordenId, _tenantId);
    if (r.destino == DestinoPrueba::Subida || r.destino == DestinoPrueba::Encolada)
        co_return std::optional<QString>(r.valor);
    Log::error(lcPrueba(), QStringLiteral("No se pudo guardar la firma: %1").arg(r.error));
    // The dialog tells the courier why (the program's sentence of the failure), not only that it failed.
    throw FalloPropio(r.error.isEmpty() ? QStringLiteral("no se guardó la firma") : r.error);
}

// Builds the whole dialog and keeps the callbacks; nothing is saved until _guardarFirma runs.
// `controller` is borrowed from the caller and must outlive the dialog's use of it.
FirmaDialogWidget::FirmaDialogWidget(QWidget *parent, SignaturePadController *controller_, QString ordenId_,
                                     bool tieneFirmaPrevia_, std::function<void(QString)> onFirmaGuardada_,
                                     SubirFirma onSubirFirma_, std::function<std::optional<QString>()> tenantId)
    : QDialog(parent)
    , controller(controller_)
    , ordenId(std::move(ordenId_))
    , tieneFirmaPrevia(tieneFirmaPrevia_)
    , onFirmaGuardada(std::move(onFirmaGuardada_))
    , onSubirFirma(std::move(onSubirFirma_))
    , m_tenantId(std::move(tenantId)) {
    setObjectName(QStringLiteral("FirmaDialogWidget"));
    setWindowTitle(QStringLiteral("Firma del Cliente"));
    // 400 px where the window has room, else the window's width but a margin (it reached past a 360 px phone); not
    // fixed, so that a window made narrower while it is open holds it (DialogPlacement).
    setMaximumWidth(400);
    setMinimumWidth(280);
    // A 360 px window gives 340 and an 800 px one gives 400. In a 290 px window the result, 270,
    // is raised to the minimum of 280.
    resize(parent ? std::min(400, parent->window()->width() - 20) : 400, height());
    // A widget embedded in another one fills itself with its palette's Window colour only when
    // this is on; the white set below depends on it.
    setAutoFillBackground(true);
    QPalette p = palette();
    p.setColor(QPalette::Window, Qt::white);
    setPalette(p);

    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(20, 18, 20, 16);
    layout->setSpacing(12);
    auto *cabecera = new QHBoxLayout;
    auto *icono = new QLabel(this);
    icono->setPixmap(Icons::crisp(QStringLiteral("edit"), Colores::Morado, 26, devicePixelRatioF()));
    cabecera->addWidget(icono);
    auto *titulo = new QLabel(QStringLiteral("Firma del Cliente"), this);
    titulo->setObjectName(QStringLiteral("dialogTitle"));
    QFont tf = titulo->font();
    tf.setBold(true);
    tf.setPointSizeF(tf.pointSizeF() * 1.25);
    titulo->setFont(tf);
    cabecera->addWidget(titulo, 1);
    layout->addLayout(cabecera);
    layout->addWidget(separador(this));

    auto *indicacion =
        new QLabel(QStringLiteral("Por favor, solicite al cliente que firme en el área de abajo:"), this);
    indicacion->setWordWrap(true);
    indicacion->setAlignment(Qt::AlignCenter);
    layout->addWidget(indicacion);

    auto *marco = new RoundedCard(QColor(0xF5, 0xF5, 0xF5), 10, this);
    marco->setBorder(QColor(0xBD, 0xBD, 0xBD), 1);
    auto *m = new QVBoxLayout(marco);
    m->setContentsMargins(2, 2, 2, 2);
    auto *pad = new SignaturePad(controller, marco);
    pad->setFixedHeight(200);
    m->addWidget(pad);
    layout->addWidget(marco);

    auto *fila = new QHBoxLayout;
    auto *limpiar = new QPushButton(Icons::icon(QStringLiteral("refresh"), QColor(0x61, 0x61, 0x61), 18),
                                    QStringLiteral("Limpiar"), this);
    limpiar->setFlat(true);
    connect(limpiar, &QPushButton::clicked, this, [this] { controller->clear(); });
    fila->addWidget(limpiar);
    m_botones << limpiar;
    fila->addStretch();
    // Offered only when the order already has a signature. It closes with 0 like "Cancelar": the
    // screen's _firmaUrl was never touched, so the earlier signature simply stays.
    if (tieneFirmaPrevia) {
        auto *anterior = new QPushButton(Icons::icon(QStringLiteral("history"), Colores::Azul, 18),
                                         QStringLiteral("Usar Anterior"), this);
        anterior->setFlat(true);
        anterior->setStyleSheet(QStringLiteral("QPushButton { color: %1; }").arg(Colores::Azul.name()));
        connect(anterior, &QPushButton::clicked, this, [this] { done(0); });
        fila->addWidget(anterior);
        m_botones << anterior;
    }
    layout->addLayout(fila);
    layout->addWidget(separador(this));

    auto *pie = new QHBoxLayout;
    pie->setSpacing(10);
    auto *cancelar = new QPushButton(QStringLiteral("Cancelar"), this);
    cancelar->setMinimumHeight(40);
    connect(cancelar, &QPushButton::clicked, this, [this] { done(0); });
    pie->addWidget(cancelar, 1);
    m_guardar = new QPushButton(QStringLiteral("Guardar Firma"), this);
    Dialogs::setPrimary(m_guardar);
    m_guardar->setObjectName(QStringLiteral("guardarFirma"));
    m_guardar->setMinimumHeight(40);
    m_guardar->setStyleSheet(QStringLiteral("QPushButton { background: %1; color: white; border: none;"
                                            " border-radius: 8px; font-weight: bold; }"
                                            "QPushButton:disabled { background: #CE93D8; }")
                                 .arg(Colores::Morado.name()));
    // The spinner sits in a layout inside the button itself, so it takes the place of the label
    // that _setGuardando empties.
    auto *g = new QHBoxLayout(m_guardar);
    g->setContentsMargins(0, 0, 0, 0);
    m_progreso = new Spinner(m_guardar, 20, Qt::white);
    m_progreso->setObjectName(QStringLiteral("progresoFirma"));
    m_progreso->hide();
    g->addWidget(m_progreso, 0, Qt::AlignCenter);
    connect(m_guardar, &QPushButton::clicked, this, [this] { _guardarFirma(); });
    pie->addWidget(m_guardar, 1);
    layout->addWidget(Dialogs::checkLabel(this));
    layout->addLayout(pie);
    m_botones << cancelar << m_guardar;
}

// Locks every button in m_botones during a save, "Limpiar" included, so the pad can't be cleared
// from here while its picture is being stored. Each path that keeps the dialog open after a
// failure must call it with false, or the buttons stay disabled.
void FirmaDialogWidget::_setGuardando(bool guardando) {
    _guardando = guardando;
    for (QPushButton *b : std::as_const(m_botones))
        b->setEnabled(!guardando);
    m_guardar->setText(guardando ? QString() : QStringLiteral("Guardar Firma"));
    m_progreso->setVisible(guardando);
}

// Stores the drawing, writes its address to the order when it is not local, informs the screen and
// closes. On a failure the dialog stays open with the strokes intact, so pressing the button again
// sends the same drawing.
PageTask<> FirmaDialogWidget::_guardarFirma() {
    if (_guardando)
        co_return;
    if (controller->isEmpty()) {
        Dialogs::showCheck(this, QStringLiteral("Por favor, solicite al cliente que firme"));
        co_return;
    }
    _setGuardando(true);
    const QByteArray png = controller->toPng();
    if (png.isEmpty()) {
        done(0);
        co_return;
    }
    QString error;
    std::optional<QString> valor;
    try {
        valor = co_await onSubirFirma(png, ordenId);
        if (valor && !valor->startsWith(kLocal)) {
            // The screen's company is preferred; the signed-in user is loaded only when the screen
            // has none.
            std::optional<QString> tenant = m_tenantId ? m_tenantId() : std::nullopt;
            if (!tenant) {
                const CurrentUserResult usuario = co_await CurrentUser::loadCurrentTenantId();
                tenant = usuario.tenantId();
            }
            if (!tenant)
                throw FalloPropio("no se pudo obtener la empresa del repartidor");
            const CambioEstado escrito =
                co_await CambioEstadoService::actualizar(ordenId, *tenant, {{QStringLiteral("firma_url"), *valor}}, {});
            if (!escrito.hecho())
                throw FalloPropio(escrito.error.toStdString());
        }
    } catch (const std::exception &e) {
        // The text is carried out of the handler because it doubles as the failure flag: the check
        // below shows it and unlocks the buttons.
        error = ServiceText::forUser(e);
    }
    if (!error.isEmpty()) {
        Dialogs::showCheck(this, QStringLiteral("Error: ") + error);
        _setGuardando(false);
        co_return;
    }
    // onSubirFirma may answer nothing without throwing, as its return type allows; that must stop
    // here, before *valor is read.
    if (!valor) {
        Dialogs::showCheck(this, QStringLiteral("Error al guardar la firma"));
        _setGuardando(false);
        co_return;
    }
    // Comes after the `firma_url` write because the screen's callback reloads the order; called
    // earlier, the reload could read the row without the new signature.
    onFirmaGuardada(*valor);
    SnackBar::show(this, QStringLiteral("✅ Firma guardada exitosamente"), SnackKind::Success, 4s);
    done(1);
}
