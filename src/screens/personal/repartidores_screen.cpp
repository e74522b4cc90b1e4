/*
 * Manages a company's couriers: lists them as cards, creates, deletes and suspends them, switches
 * their master flag and opens their detail and payment pages. A queued call first finds the
 * company; only then do the list, the payment badge, the realtime channel and the poll for online
 * collectors start, and the queries depend on the m_tenantId it sets. A write sets the screen
 * busy, waits for the server and reloads the list, so cards are built from fresh rows and not
 * patched. mostrarLista draws from m_busy, m_rows and m_enLinea, which must be up to date before
 * it runs.
 */
#include "screens/personal/repartidores_screen.h"

#include "models/usuario.h"
#include "platform/clock.h"
#include "platform/fallo_propio.h"
#include "platform/log.h"
#include "platform/supabase/supabase_client.h"
#include "platform/ui/cards.h"
#include "platform/ui/dialogs.h"
#include "platform/ui/elided_label.h"
#include "platform/ui/icons.h"
#include "platform/ui/navigator.h"
#include "platform/ui/palette.h"
#include "platform/ui/snack_bar.h"
#include "platform/ui/spinner.h"
#include "screens/panel/page_registry.h"
#include "services/cuentas_service.h"
#include "services/current_user.h"
#include "services/pagos/pagos_repartidores_service.h"
#include "services/repartidores_en_linea_service.h"
#include "services/service_text.h"
#include "widgets/lista_tarjetas.h"
#include "widgets/personal/dialogos_repartidor.h"
#include "widgets/personal/formulario_repartidor.h"
#include "widgets/personal/hoja_detalle.h"
#include "widgets/personal/personal_ui.h"
#include "widgets/profile_avatar.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QMenu>
#include <QMouseEvent>
#include <QPushButton>
#include <QScrollArea>
#include <QStackedWidget>
#include <QToolButton>
#include <QVBoxLayout>

using namespace std::chrono_literals;

Q_LOGGING_CATEGORY(lcRepartidores, "quenzar.repartidores")

namespace {

const QColor kOro(0xFF, 0xB3, 0x00);
// demoraRecargaPendientes compares the request's state with this text to decide whether the badge
// may have changed.
const QString kSolicitudPendiente = QStringLiteral("PENDIENTE");

// A line of a card: cut with "…" rather than widen the card past the list (a long e-mail pushed the card's buttons
// out of sight at 1024 px).
QLabel *lineaColor(const QString &texto, const QString &color, QWidget *parent) {
    auto *label = new ElidedLabel(parent);
    label->setText(texto);
    // The transparent background lets the card's own colour show behind the text.
    label->setStyleSheet(QStringLiteral("color: %1; background: transparent;").arg(color));
    return label;
}

// A line with a small symbol before its text.
QWidget *lineaConIcono(const QString &icono, const QString &texto, const QColor &color, QWidget *parent) {
    auto *box = new QWidget(parent);
    auto *layout = new QHBoxLayout(box);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(4);
    auto *simbolo = new QLabel(box);
    // The icon is rendered for the parent's pixel ratio, so 14 px stays sharp on dense screens.
    simbolo->setPixmap(Icons::crisp(icono, color, 14, parent->devicePixelRatioF()));
    layout->addWidget(simbolo);
    layout->addWidget(lineaColor(texto, color.name(), box));
    layout->addStretch();
    return box;
}

} // namespace

RepartidoresScreen::RepartidoresScreen(QWidget *parent)
    : QWidget(parent) {
    setObjectName(QStringLiteral("RepartidoresScreen"));
    setAutoFillBackground(true);
    QPalette pal = palette();
    pal.setColor(QPalette::Window, QColor(0xF5, 0xF5, 0xF5));
    setPalette(pal);

    auto *fuera = new QVBoxLayout(this);
    fuera->setContentsMargins(0, 0, 0, 0);
    auto *scroll = new QScrollArea(this);
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    fuera->addWidget(scroll);
    auto *cuerpo = new QWidget(scroll);
    cuerpo->setObjectName(QStringLiteral("cuerpoRepartidores"));
    cuerpo->setAutoFillBackground(true);
    cuerpo->setPalette(pal);
    scroll->setWidget(cuerpo);
    auto *layout = new QVBoxLayout(cuerpo);
    layout->setContentsMargins(24, 20, 24, 24);
    layout->setSpacing(16);

    auto *cabecera = new QHBoxLayout;
    auto *titulo = PersonalUi::titulo(QStringLiteral("Gestión de Repartidores"), 20, cuerpo);
    titulo->setObjectName(QStringLiteral("tituloRepartidores"));
    cabecera->addWidget(titulo);
    cabecera->addStretch();
    m_botonFormulario =
        new QPushButton(Icons::icon(QStringLiteral("add"), Qt::white, 16), QStringLiteral("Crear"), cuerpo);
    m_botonFormulario->setObjectName(QStringLiteral("botonFormulario"));
    m_botonFormulario->setStyleSheet(PersonalUi::estiloBoton(Palette::kNaranja600));
    cabecera->addWidget(m_botonFormulario);
    layout->addLayout(cabecera);

    // "Pago a Repartidores" with the pending-requests badge over its upper left corner.
    auto *filaPagos = new QHBoxLayout;
    filaPagos->addStretch();
    // A child widget is clipped to its parent, so the badge cannot stick out of the button itself.
    // This frame is 10 px larger at the top and left and holds both: a button of 180 by 36 gives a
    // frame of 190 by 46.
    auto *marco = new QWidget(cuerpo);
    marco->setObjectName(QStringLiteral("marcoPagos"));
    m_botonPagos = new QPushButton(Icons::icon(QStringLiteral("payment"), Qt::white, 18),
                                   QStringLiteral("Pago a Repartidores"), marco);
    m_botonPagos->setObjectName(QStringLiteral("botonPagos"));
    m_botonPagos->setStyleSheet(PersonalUi::estiloBoton(Palette::kVerde600));
    // No layout manages the button inside the frame, so it must take its own size before its width
    // and height are read below.
    m_botonPagos->adjustSize();
    m_botonPagos->move(10, 10);
    marco->setFixedSize(m_botonPagos->width() + 10, m_botonPagos->height() + 10);
    m_insignia = new QLabel(marco);
    m_insignia->setObjectName(QStringLiteral("insigniaPendientes"));
    m_insignia->setAlignment(Qt::AlignCenter);
    m_insignia->setStyleSheet(QStringLiteral("QLabel { background: #E53935; color: white; font-weight: bold; "
                                             "border: 2px solid white; border-radius: 10px; padding: 0 5px; }"));
    // Stays hidden until a count above zero has been read.
    m_insignia->hide();
    filaPagos->addWidget(marco);
    layout->addLayout(filaPagos);

    // The form is built once and only shown or hidden, so what was typed is still there after it
    // is closed and opened again.
    m_formulario = new FormularioRepartidor(cuerpo);
    m_formulario->hide();
    layout->addWidget(m_formulario);

    auto *lista = new RoundedCard(Qt::white, 12, cuerpo);
    lista->setObjectName(QStringLiteral("listaRepartidores"));
    lista->setFixedHeight(500);
    auto *listaLayout = new QVBoxLayout(lista);
    listaLayout->setContentsMargins(8, 8, 8, 8);
    m_lista = new ListaTarjetas(
        {QStringLiteral("No hay repartidores registrados"), QStringLiteral("sinRepartidores"), {}}, lista);
    m_lista->contenedor()->setObjectName(QStringLiteral("tarjetasRepartidores"));
    listaLayout->addWidget(m_lista);
    layout->addWidget(lista);
    layout->addStretch();

    connect(m_botonFormulario, &QPushButton::clicked, this, [this] {
        // The visibility is switched first, and the button's text is then taken from the new
        // state.
        m_formulario->setVisible(!m_formulario->isVisible());
        m_botonFormulario->setText(m_formulario->isVisible() ? QStringLiteral("Cancelar") : QStringLiteral("Crear"));
    });
    // The form's own cancel button has to reset the header button too, or that one would still
    // read "Cancelar" over a closed form.
    connect(m_formulario, &FormularioRepartidor::cancelarPulsado, this, [this] {
        m_formulario->hide();
        m_botonFormulario->setText(QStringLiteral("Crear"));
    });
    connect(m_formulario, &FormularioRepartidor::crearPulsado, this, [this] { _createRepartidor(); });
    connect(m_botonPagos, &QPushButton::clicked, this, [this] { _abrirPagos(); });

    // Queued, so that the load starts from the event loop once the constructor is done and the
    // creator can connect to the signals first.
    QMetaObject::invokeMethod(
        this, [this] { _loadCurrentTenantId(); }, Qt::QueuedConnection);
}

RepartidoresScreen::~RepartidoresScreen() {
    cerrarCanal();
}

// An empty text tells actualizarInsignia to hide the badge. 0 gives "", 99 gives "99" and 100
// gives "99+", which keeps the badge narrow.
QString RepartidoresScreen::textoInsignia(int pendientes) {
    if (pendientes <= 0)
        return {};
    return pendientes > 99 ? QStringLiteral("99+") : QString::number(pendientes);
}

// Gives the wait in milliseconds before the pending count is read again: 0 means at once and -1
// means the change cannot matter. A new request counts only if it arrives as "PENDIENTE".
int RepartidoresScreen::demoraRecargaPendientes(const PostgresChangePayload &payload) {
    if (payload.eventType == QLatin1String("INSERT"))
        return ServiceText::ofValue(payload.newRecord.value(QLatin1String("estado"))) == kSolicitudPendiente ? 0 : -1;
    // An earlier state the backend did not deliver counts as null.
    const std::optional<QString> antes = textoOpcional(payload.oldRecord.value(QLatin1String("estado")));
    const std::optional<QString> ahora = textoOpcional(payload.newRecord.value(QLatin1String("estado")));
    // A change from "PENDIENTE" to another state gives 300, and so does an update that arrives
    // without its earlier state, because null differs from the new one. An update that keeps the
    // same state, other than "PENDIENTE", gives -1.
    if (antes == kSolicitudPendiente || ahora == kSolicitudPendiente || antes != ahora)
        return 300;
    return -1;
}

// Finds a card by the usuarioId property that crearTarjeta sets; null if no card carries that id.
// Cards are built anew when the list is redrawn, so the pointer is for immediate use.
QWidget *RepartidoresScreen::tarjeta(const QString &id) const {
    for (QWidget *w : m_lista->contenedor()->findChildren<QWidget *>(QStringLiteral("tarjetaRepartidor"))) {
        if (w->property("usuarioId").toString() == id)
            return w;
    }
    return nullptr;
}

// Locks the form and swaps the cards for the loading display, or undoes both. m_busy is set first
// because mostrarLista reads it.
void RepartidoresScreen::setBusy(bool busy) {
    m_busy = busy;
    m_formulario->setOcupado(busy);
    mostrarLista();
}

void RepartidoresScreen::_showErrorDialog(const QString &texto) {
    Dialogs::information(this, QStringLiteral("Error"), texto, QStringLiteral("OK"));
}

// Shows a passing message in the snack bar, so callers go on without waiting for an answer.
void RepartidoresScreen::_showSuccessDialog(const QString &texto, const QColor &color,
                                            std::chrono::milliseconds duracion) {
    SnackBar::show(this, texto, color, duracion);
}

PageTask<> RepartidoresScreen::_loadCurrentTenantId() {
    const CurrentUserResult usuario = co_await CurrentUser::loadCurrentTenantId();
    // Without a session the list is drawn with no rows and no error dialog appears; nothing
    // further is started.
    if (usuario.status == CurrentUserResult::Status::SinSesion) {
        mostrarLista();
        co_return;
    }
    // Every other outcome without a company is a failure: the detail goes to the log and the user
    // gets a general text.
    if (!usuario.tenantId()) {
        Log::error(lcRepartidores(), QStringLiteral("Error al cargar la empresa: %1").arg(usuario.error));
        mostrarLista();
        _showErrorDialog(QStringLiteral("Error al cargar información de la empresa"));
        co_return;
    }
    m_tenantId = usuario.tenantId();
    // The form's country is awaited first; the calls after it are started without waiting for one
    // another, so the list, the count and the online state may arrive in any order.
    co_await m_formulario->_cargarPaisOperacion(m_tenantId);
    _loadRepartidores();
    _cargarSolicitudesPagoPendientes();
    _suscribirseANotificacionesPagos();
    _cargarRecolectoresActivos();
    _iniciarTimerRecolectoresActivos();
}

PageTask<> RepartidoresScreen::_loadRepartidores() {
    if (!m_tenantId)
        co_return;
    setBusy(true);
    try {
        const QJsonArray filas = co_await supabase()
                                     .from(QStringLiteral("usuarios"))
                                     .select(kColumnas)
                                     .eq(QStringLiteral("rol"), Rol::Repartidor)
                                     .eq(QStringLiteral("tenant_id"), *m_tenantId)
                                     .order(QStringLiteral("created_at"), /*ascending=*/false);
        // The old rows go only after the query has answered. If it throws, they stay and
        // setBusy(false) shows them again.
        m_rows.clear();
        for (const QJsonValue &fila : filas)
            m_rows.append(fila.toObject());
        // The rows must be complete by now, since ending the busy state redraws the cards from
        // them.
        setBusy(false);
        Q_EMIT listaCargada();
    } catch (const std::exception &e) {
        // The error is handled here and not thrown on, so a caller's finished write still counts
        // as done when only the reload fails.
        setBusy(false);
        Q_EMIT listaCargada();
        _showErrorDialog(QStringLiteral("Error al cargar repartidores: ") + ServiceText::forUser(e));
    }
}

void RepartidoresScreen::mostrarLista() {
    // Redraws asked for while busy keep the loading display; the cards come back with
    // setBusy(false).
    if (m_busy) {
        m_lista->mostrarCargando();
        return;
    }
    m_lista->mostrarWidgets(int(m_rows.size()), [this](QWidget *, int i) { return crearTarjeta(m_rows.at(i)); });
}

// Builds one card from a row. The handlers copy the row, so they do not depend on m_rows, which a
// reload replaces. The card therefore acts on the state it shows, and the writes check on the
// server that the row still exists.
QWidget *RepartidoresScreen::crearTarjeta(const QJsonObject &fila) {
    const Usuario u = Usuario::fromJson(fila);
    // A tap on the card reloads the list after the detail page; the menu entry "Ver detalles"
    // opens the same page without reloading.
    auto *card = new TarjetaTocable([this, fila] { _abrirDetalle(fila, true); }, m_lista->contenedor());
    card->setObjectName(QStringLiteral("tarjetaRepartidor"));
    card->setProperty("usuarioId", u.id);
    auto *layout = new QHBoxLayout(card);
    layout->setContentsMargins(12, 10, 12, 10);
    layout->setSpacing(12);
    layout->addWidget(new ProfileAvatar(u.fotoPerfil, u.nombre.value_or(QStringLiteral("Repartidor")), 20,
                                        ProfileAvatar::kVerde, Qt::white, 16, card),
                      0, Qt::AlignTop);

    auto *texto = new QVBoxLayout;
    texto->setSpacing(2);
    auto *filaTitulo = new QHBoxLayout;
    filaTitulo->setSpacing(6);
    // Only collectors carry the online dot, because the poll asks for that group alone.
    if (u.esRecolector()) {
        auto *punto = new QLabel(card);
        punto->setObjectName(QStringLiteral("puntoEnLinea"));
        // The colour is fixed when the card is built, so a change in m_enLinea needs the list to
        // be redrawn.
        const bool enLinea = m_enLinea.contains(u.id);
        punto->setProperty("enLinea", enLinea);
        // A square of 12 px with a corner radius of 6 comes out as a circle.
        punto->setFixedSize(12, 12);
        punto->setStyleSheet(QStringLiteral("QLabel { background: %1; border-radius: 6px; border: 2px solid %2; }")
                                 .arg(enLinea ? QStringLiteral("#43A047") : QStringLiteral("#E53935"),
                                      enLinea ? QStringLiteral("#C8E6C9") : QStringLiteral("#FFCDD2")));
        filaTitulo->addWidget(punto);
    }
    auto *nombre = new ElidedLabel(card);
    nombre->setText(u.nombre.value_or(QStringLiteral("Sin nombre")));
    nombre->setObjectName(QStringLiteral("nombreRepartidor"));
    QFont negrita = nombre->font();
    negrita.setBold(true);
    nombre->setFont(negrita);
    nombre->setStyleSheet(QStringLiteral("background: transparent;"));
    filaTitulo->addWidget(nombre);
    filaTitulo->addStretch();
    texto->addLayout(filaTitulo);
    texto->addWidget(lineaColor(u.email.value_or(QStringLiteral("Sin email")), QStringLiteral("#616161"), card));
    if (u.telefono)
        texto->addWidget(lineaColor(*u.telefono, QStringLiteral("#616161"), card));
    texto->addWidget(
        u.esRecolector()
            ? lineaConIcono(QStringLiteral("inventory"), QStringLiteral("Recolector"), Palette::kVerde600, card)
            : lineaConIcono(QStringLiteral("truck"), QStringLiteral("Repartidor"), Palette::kAzul, card));
    if (!u.provincias.isEmpty())
        texto->addWidget(lineaConIcono(QStringLiteral("map"), QStringLiteral("%1 provincias").arg(u.provincias.size()),
                                       Palette::kVerde600, card));
    // The vehicle line is left out for collectors even if their row names a vehicle.
    if (u.tipoVehiculo && !u.esRecolector()) {
        const Vehiculo &v = Vehiculos::de(*u.tipoVehiculo);
        texto->addWidget(lineaColor(v.simbolo + QLatin1Char(' ') + v.etiqueta, QStringLiteral("#424242"), card));
    }
    layout->addLayout(texto, 1);

    // The chip only states the type. lighter(185) raises the brightness of the icon's colour by a
    // factor of 1.85 for the background behind it.
    auto *chip =
        PersonalUi::botonRedondo(u.esRecolector() ? QStringLiteral("inventory") : QStringLiteral("truck"),
                                 u.esRecolector() ? Palette::kVerde600 : Palette::kAzul,
                                 (u.esRecolector() ? Palette::kVerde600 : Palette::kAzul).lighter(185), 32,
                                 u.esRecolector() ? QStringLiteral("Recolector") : QStringLiteral("Repartidor"), card);
    chip->setObjectName(QStringLiteral("chipTipo"));
    chip->setFocusPolicy(Qt::NoFocus);
    // The click does nothing on purpose: as a button the chip takes the mouse press itself, so
    // tapping it does not open the detail page.
    connect(chip, &QPushButton::clicked, card, [] {});
    // Icon and colour show the present state, a filled star on gold for a master, while the
    // tooltip names what a click would do.
    auto *master = PersonalUi::botonRedondo(u.repartidorMaster ? QStringLiteral("star_filled") : QStringLiteral("star"),
                                            Qt::white, u.repartidorMaster ? kOro : Palette::kAzul, 36,
                                            u.repartidorMaster ? QStringLiteral("Desactivar Repartidor Master")
                                                               : QStringLiteral("Activar Repartidor Master"),
                                            card);
    master->setObjectName(QStringLiteral("botonMaster"));
    connect(master, &QPushButton::clicked, this, [this, fila] { _mostrarModalMaster(fila); });
    // Here the icon shows the action instead: a suspended account gets the green check that
    // activates it, an active one the red cross that suspends it.
    auto *suspension = PersonalUi::botonRedondo(
        u.cuentaSuspendida ? QStringLiteral("check") : QStringLiteral("close"), Qt::white,
        u.cuentaSuspendida ? Palette::kVerde600 : Palette::kRojo, 36,
        u.cuentaSuspendida ? QStringLiteral("Activar cuenta") : QStringLiteral("Suspender cuenta temporalmente"), card);
    suspension->setObjectName(QStringLiteral("botonSuspension"));
    connect(suspension, &QPushButton::clicked, this, [this, fila] { _mostrarModalSuspender(fila); });
    auto *borrar = PersonalUi::botonRedondo(QStringLiteral("delete"), Qt::white, Palette::kRojo, 36,
                                            QStringLiteral("Eliminar repartidor"), card);
    borrar->setObjectName(QStringLiteral("botonEliminar"));
    connect(borrar, &QPushButton::clicked, this, [this, fila] { _deleteRepartidor(fila); });
    auto *menu = new QToolButton(card);
    menu->setObjectName(QStringLiteral("menuRepartidor"));
    menu->setIcon(Icons::icon(QStringLiteral("more_vert"), QColor(0x61, 0x61, 0x61), 20));
    menu->setAutoRaise(true);
    menu->setPopupMode(QToolButton::InstantPopup);
    menu->setStyleSheet(QStringLiteral("QToolButton::menu-indicator { image: none; }"));
    auto *acciones = new QMenu(menu);
    acciones->addAction(QStringLiteral("Ver detalles"), this, [this, fila] { _abrirDetalle(fila, false); });
    menu->setMenu(acciones);
    for (QWidget *w : std::initializer_list<QWidget *>{chip, master, suspension, borrar, menu})
        layout->addWidget(w, 0, Qt::AlignVCenter);
    return card;
}

// The row is taken by value because the coroutine outlives the click, and the card it came from
// may be gone by the time it resumes.
PageTask<> RepartidoresScreen::_abrirDetalle(QJsonObject fila, bool recargar) {
    Navigator *navigator = Navigator::of(this);
    if (!navigator)
        co_return;
    co_await navigator->push(PageRegistry::createDetalleRepartidor(fila));
    // Reloading after the awaited push picks up what was changed on the detail page.
    if (recargar)
        co_await _loadRepartidores();
}

PageTask<> RepartidoresScreen::_abrirPagos() {
    Navigator *navigator = Navigator::of(this);
    if (!navigator)
        co_return;
    co_await navigator->push(PageRegistry::create(PageId::PagosRepartidoresScreen));
    // Requests may have been settled on the payments page, so the badge is counted again without
    // relying on the channel to report it.
    co_await _cargarSolicitudesPagoPendientes();
}

PageTask<> RepartidoresScreen::_createRepartidor() {
    // A second press while a write or a load is running is ignored.
    if (m_busy)
        co_return;
    // The data is taken before the first wait, so the account is created from what the form held
    // at the click.
    const QJsonObject datos = m_formulario->datos();
    if (m_formulario->nombre()->text().isEmpty() || m_formulario->email()->text().isEmpty() ||
        m_formulario->password()->text().isEmpty()) {
        _showErrorDialog(QStringLiteral("Por favor completa todos los campos obligatorios"));
        co_return;
    }
    // Provinces are checked after the required texts, so the user gets one message at a time.
    if (m_formulario->provincias().isEmpty()) {
        _showErrorDialog(QStringLiteral("Por favor selecciona al menos una provincia de entrega"));
        co_return;
    }
    setBusy(true);
    const ResultadoCuenta resultado = co_await CuentasService::crearUsuario(datos);
    if (!resultado.ok) {
        // The form is neither cleared nor hidden on failure, so the entries can be corrected and
        // sent again.
        setBusy(false);
        Q_EMIT escrituraTerminada();
        _showErrorDialog(resultado.codigo == QLatin1String("no_user")
                             ? QStringLiteral("Error al crear el usuario en Authentication")
                             : QStringLiteral("Error al crear repartidor: ") + resultado.error);
        co_return;
    }
    // Counted before limpiar() resets the form, because the success message needs the number.
    const qsizetype provincias = m_formulario->provincias().size();
    m_formulario->limpiar();
    m_formulario->hide();
    m_botonFormulario->setText(QStringLiteral("Crear"));
    // The reload also ends the busy state, on success and on failure alike, so this path does not
    // call setBusy(false).
    co_await _loadRepartidores();
    _showSuccessDialog(QStringLiteral("Repartidor creado exitosamente con %1 provincias asignadas").arg(provincias),
                       Palette::kVerde600);
    Q_EMIT escrituraTerminada();
}

PageTask<> RepartidoresScreen::_deleteRepartidor(QJsonObject fila) {
    if (m_busy || !m_tenantId)
        co_return;
    // The question comes before setBusy, so answering no leaves the list as it was.
    const bool si = co_await Dialogs::confirm(
        this, QStringLiteral("Confirmar eliminación"),
        QStringLiteral("¿Estás seguro de que quieres eliminar este repartidor? Esta acción no se puede deshacer."),
        QStringLiteral("Eliminar"), QStringLiteral("Cancelar"), true);
    if (!si)
        co_return;
    const QString id = ServiceText::ofValue(fila.value(QLatin1String("id")));
    setBusy(true);
    try {
        // The row is named by key, company and role: a stale card never removes someone else.
        const QJsonArray borradas = co_await supabase()
                                        .from(QStringLiteral("usuarios"))
                                        .remove()
                                        .eq(QStringLiteral("id"), id)
                                        .eq(QStringLiteral("tenant_id"), *m_tenantId)
                                        .eq(QStringLiteral("rol"), Rol::Repartidor)
                                        .select(QStringLiteral("id"));
        // Deleting a row that no longer matches returns an empty list and not an error. Throwing
        // here sends that case down the same path as a failed request.
        if (borradas.isEmpty())
            throw FalloPropio("No se encontró el repartidor (ya no existe o no es de esta empresa)");
        co_await _loadRepartidores();
        _showSuccessDialog(QStringLiteral("Repartidor eliminado exitosamente"), Palette::kVerde600);
    } catch (const std::exception &e) {
        // When the delete itself fails no reload has run, so the busy state must be ended here.
        setBusy(false);
        Q_EMIT escrituraTerminada();
        _showErrorDialog(QStringLiteral("Error al eliminar repartidor: ") + ServiceText::forUser(e));
        co_return;
    }
    Q_EMIT escrituraTerminada();
}

PageTask<> RepartidoresScreen::_mostrarModalSuspender(QJsonObject fila) {
    if (m_busy)
        co_return;
    const Usuario u = Usuario::fromJson(fila);
    const bool confirmado = co_await DialogosRepartidor::confirmarSuspension(
        this, u.nombre.value_or(QStringLiteral("Sin nombre")), u.cuentaSuspendida);
    // The new value is the opposite of the one on the card: an active account (false) is written
    // as true, which suspends it.
    if (confirmado)
        co_await _escribirBandera(u.id, QStringLiteral("cuenta_suspendida"), !u.cuentaSuspendida);
}

PageTask<> RepartidoresScreen::_mostrarModalMaster(QJsonObject fila) {
    if (m_busy)
        co_return;
    const Usuario u = Usuario::fromJson(fila);
    const bool confirmado = co_await DialogosRepartidor::confirmarMaster(
        this, u.nombre.value_or(QStringLiteral("Repartidor")), u.repartidorMaster);
    // Same path as the suspension, with the other column: a master (true) is written as false.
    if (confirmado)
        co_await _escribirBandera(u.id, QStringLiteral("repartidor_master"), !u.repartidorMaster);
}

// Writes one boolean column of one courier. It serves both switches, and the column name also
// chooses the wording and colours of the messages, so a third column would get the master texts.
PageTask<> RepartidoresScreen::_escribirBandera(QString id, QString columna, bool valor) {
    if (!m_tenantId)
        co_return;
    const bool suspension = columna == QLatin1String("cuenta_suspendida");
    setBusy(true);
    try {
        // Asking for the ids back shows whether a row matched id, company and role; without them
        // an update that touched nothing would look like a success.
        const QJsonArray cambiadas = co_await supabase()
                                         .from(QStringLiteral("usuarios"))
                                         .update(QJsonObject{{columna, valor}})
                                         .eq(QStringLiteral("id"), id)
                                         .eq(QStringLiteral("tenant_id"), *m_tenantId)
                                         .eq(QStringLiteral("rol"), Rol::Repartidor)
                                         .select(QStringLiteral("id"));
        if (cambiadas.isEmpty())
            throw FalloPropio("No se encontró el repartidor (ya no existe o no es de esta empresa)");
        co_await _loadRepartidores();
        // The four messages of the switches show for 2 s, whatever their colour.
        if (suspension)
            _showSuccessDialog(valor ? QStringLiteral("Cuenta suspendida exitosamente")
                                     : QStringLiteral("Cuenta activada exitosamente"),
                               valor ? Palette::kNaranja600 : Palette::kVerde600, 2s);
        else
            _showSuccessDialog(valor ? QStringLiteral("Repartidor Master activado exitosamente")
                                     : QStringLiteral("Repartidor Master desactivado exitosamente"),
                               valor ? kOro : Palette::kAzul, 2s);
    } catch (const std::exception &e) {
        setBusy(false);
        Q_EMIT escrituraTerminada();
        // The verb depends on the column: true means "activar" for the master flag but "suspender"
        // for cuenta_suspendida, so the account text below picks its own.
        const QString accion = valor ? QStringLiteral("activar") : QStringLiteral("desactivar");
        _showErrorDialog(
            suspension
                ? QStringLiteral("Error al %1 la cuenta: %2")
                      .arg(valor ? QStringLiteral("suspender") : QStringLiteral("activar"), ServiceText::forUser(e))
                : QStringLiteral("Error al %1 repartidor master: %2").arg(accion, ServiceText::forUser(e)));
        co_return;
    }
    // The reload has normally ended the busy state already; the test saves drawing all the cards a
    // second time.
    if (m_busy)
        setBusy(false);
    Q_EMIT escrituraTerminada();
}

// ---- online collectors and pending payment requests ----

PageTask<> RepartidoresScreen::_cargarRecolectoresActivos() {
    if (!m_tenantId)
        co_return;
    // A slow answer can still be on its way when the next tick asks again. Each request takes a
    // number: the answer to request 3 is dropped once request 4 has started, so older data never
    // replaces newer.
    const quint64 carga = ++m_cargaEnLinea;
    const RepartidoresEnLinea resultado =
        co_await RepartidoresEnLineaService::cargar(*m_tenantId, RepartidoresEnLineaService::Alcance::Recolectores);
    if (carga != m_cargaEnLinea)
        co_return;
    // A set makes the comparison below independent of the order in which the service lists the
    // collectors.
    QSet<QString> enLinea;
    for (const RepartidorEnLinea &r : resultado.activos)
        enLinea.insert(r.id);
    // The cards are rebuilt only when someone came online or left; otherwise the list would be
    // redrawn at every tick.
    if (enLinea != m_enLinea) {
        m_enLinea = enLinea;
        // While busy no cards are shown, and the new set is used when setBusy(false) draws them.
        if (!m_busy)
            mostrarLista();
    }
    Q_EMIT enLineaCargados();
}

void RepartidoresScreen::_iniciarTimerRecolectoresActivos() {
    // Made and connected once, so that calling this again cannot double the requests per tick.
    if (!m_timerEnLinea) {
        m_timerEnLinea = new ClockTimer(this);
        m_timerEnLinea->setInterval(10s);
        connect(m_timerEnLinea, &ClockTimer::timeout, this, [this] {
            if (m_tenantId)
                _cargarRecolectoresActivos();
        });
    }
    // Stopping before starting gives a full 10 s until the next tick, even if the timer was
    // already running.
    m_timerEnLinea->stop();
    m_timerEnLinea->start();
}

PageTask<> RepartidoresScreen::_cargarSolicitudesPagoPendientes() {
    if (!m_tenantId)
        co_return;
    try {
        const int cuenta = co_await PagosRepartidoresService::contarPendientes(*m_tenantId);
        // The badge is laid out again only if the number has changed.
        if (cuenta != m_pendientes) {
            m_pendientes = cuenta;
            actualizarInsignia();
        }
    } catch (const std::exception &e) {
        // A failed count is only logged, and the badge keeps the last number read.
        Log::error(lcRepartidores(),
                   QStringLiteral("Error al contar solicitudes pendientes: %1").arg(ServiceText::forLog(e)));
    }
    Q_EMIT pendientesCargados();
}

void RepartidoresScreen::actualizarInsignia() {
    const QString texto = textoInsignia(m_pendientes);
    m_insignia->setText(texto);
    m_insignia->setVisible(!texto.isEmpty());
    // The text must be set before this, as the size follows from it.
    m_insignia->adjustSize();
    // The height is always 22 and the width at least 22, so "7" sits in a nearly round badge while
    // a wider text such as "99+" keeps the width it needs.
    m_insignia->resize(qMax(m_insignia->width(), 22), 22);
    m_insignia->move(0, 0);
    // The badge overlaps its sibling button, whose corner is at (10, 10), and has to stay above
    // it.
    m_insignia->raise();
}

// Does nothing without a channel, so it can be called before each new subscription as well as from
// the destructor. The catch keeps an exception from leaving that destructor.
void RepartidoresScreen::cerrarCanal() {
    if (!m_canalPagos)
        return;
    try {
        supabase().removeChannel(m_canalPagos);
    } catch (const std::exception &e) {
        Log::warning(lcRepartidores(), QStringLiteral("Error al cerrar el canal: %1").arg(ServiceText::forLog(e)));
    }
    m_canalPagos = nullptr;
}

void RepartidoresScreen::_suscribirseANotificacionesPagos() {
    if (!m_tenantId)
        return;
    // Repeated calls, such as the retry below, replace the channel here, so only one stays open.
    cerrarCanal();
    RealtimeChannel *channel =
        supabase().channel(QStringLiteral("notificaciones_pagos_repartidores_pantalla_") + *m_tenantId, this);
    const ChangeFilter filter = ChangeFilter::eq(QStringLiteral("tenant_id"), *m_tenantId);
    const auto alCambiar = [this](const PostgresChangePayload &payload) {
        const int demora = demoraRecargaPendientes(payload);
        // A result of -1 meets neither condition and leaves the count alone.
        if (demora == 0)
            _cargarSolicitudesPagoPendientes();
        else if (demora > 0)
            ClockTimer::singleShot(std::chrono::milliseconds(demora), this,
                                   [this] { _cargarSolicitudesPagoPendientes(); });
    };
    // Tells the status callback which channel it belongs to, and turns null if that channel is
    // destroyed before the callback or its delayed retry runs.
    QPointer<RealtimeChannel> guard(channel);
    channel
        ->onPostgresChanges(PostgresChangeEvent::Insert, QStringLiteral("solicitudes_pago_repartidores"), filter,
                            alCambiar)
        .onPostgresChanges(PostgresChangeEvent::Update, QStringLiteral("solicitudes_pago_repartidores"), filter,
                           alCambiar)
        .subscribe([this, guard](RealtimeSubscribeStatus status, const QString &error) {
            // Other states need no action; only a timeout or a channel error leads to a new
            // attempt.
            if (status != RealtimeSubscribeStatus::TimedOut && status != RealtimeSubscribeStatus::ChannelError)
                return;
            Log::warning(lcRepartidores(), QStringLiteral("Canal de solicitudes de pago: %1").arg(error));
            ClockTimer::singleShot(2s, this, [this, guard] {
                // After 2 s the retry goes ahead only if this channel still exists, is still the
                // current one and is not delivering. If it has recovered or been replaced
                // meanwhile, subscribing again would tear down a working channel.
                if (guard && m_canalPagos == guard && !guard->delivering() && m_tenantId)
                    _suscribirseANotificacionesPagos();
            });
        });
    // The retry compares m_canalPagos with its guard 2 s later at the earliest, so storing the
    // channel after subscribing is early enough.
    m_canalPagos = channel;
}
