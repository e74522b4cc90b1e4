/*
 * Shows the company's support conversations to the staff and keeps the list current.
 * _obtenerTenantId() must succeed first: it stores the company, account and role that the loads,
 * the filters and the menu depend on, then starts a load and the realtime channel. Events go
 * through alCambiar() to plegar(), which edits m_conversaciones in place or asks for a reload;
 * ordenarYMostrar() then passes the sorted list to the model. Loads may overlap, so a running
 * number picks the newest and a buffer keeps the events that arrive meanwhile. Menu actions and
 * dialogs call the service and finish with a reload.
 */
#include "screens/soporte/chat_admin_screen.h"

#include "models/fecha_iso.h"
#include "models/id_orden.h"
#include "models/usuario.h"
#include "platform/app_lifecycle.h"
#include "platform/log.h"
#include "platform/supabase/supabase_client.h"
#include "platform/ui/cards.h"
#include "platform/ui/dialogs.h"
#include "platform/ui/elided_label.h"
#include "platform/ui/fitted_scroll_area.h"
#include "platform/ui/icons.h"
#include "platform/ui/navigator.h"
#include "platform/ui/snack_bar.h"
#include "platform/ui/spinner.h"
#include "screens/soporte/chat_admin_conversacion_screen.h"
#include "services/chat_soporte_service.h"
#include "services/current_user.h"
#include "services/service_text.h"
#include "widgets/profile_avatar.h"
#include "widgets/shared_layout.h"
#include "widgets/soporte/estilo_soporte.h"
#include "widgets/soporte/lista_conversaciones.h"

#include <QDialog>
#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QMenu>
#include <QPushButton>
#include <QStackedWidget>
#include <QToolButton>
#include <QVBoxLayout>

Q_LOGGING_CATEGORY(lcChatAdmin, "quenzar.chat.admin")

using namespace std::chrono_literals;

namespace {

// These texts are both the menu labels and the keys by which mostrarMenu() picks the icon and the
// handler, so compare against the constants and not against retyped text.
const QString kAccionCerrar = QStringLiteral("Cerrar conversación");
const QString kReabrir = QStringLiteral("Reabrir conversación");
const QString kEliminar = QStringLiteral("Eliminar conversación");

// Shown as page 2 of m_cuerpo when a finished load leaves no conversations.
QWidget *sinConversacionesAdmin(QWidget *parent) {
    auto *w = new QWidget(parent);
    w->setObjectName(QStringLiteral("sinConversaciones"));
    auto *v = new QVBoxLayout(w);
    auto *icono = new QLabel(w);
    icono->setPixmap(Icons::pixmap(QStringLiteral("chat"), QColor(0xBD, 0xBD, 0xBD), 80));
    auto *titulo = new QLabel(QStringLiteral("No hay conversaciones"), w);
    titulo->setStyleSheet(QStringLiteral("font-size: 18px; font-weight: bold; color: #757575;"));
    auto *linea = new QLabel(QStringLiteral("Cuando los repartidores inicien conversaciones aparecerán aquí"), w);
    linea->setStyleSheet(QStringLiteral("color: #9E9E9E;"));
    linea->setWordWrap(true);
    linea->setAlignment(Qt::AlignCenter);
    v->addStretch();
    v->addWidget(icono, 0, Qt::AlignCenter);
    v->addWidget(titulo, 0, Qt::AlignCenter);
    v->addWidget(linea);
    v->addStretch();
    return w;
}

// A courier of the new-conversation dialog: picture or initial on blue, name, e-mail and an arrow.
// A courier the chat can reach: his row has an account (the conversation names him by it).
bool repartidorConCuenta(const PersonaChat &r) {
    // The test is on the shape of the id, so an empty or malformed one counts as having no
    // account.
    return IdOrden::esValido(r.authId);
}

// A courier without an account is listed, and says why he cannot be chosen, before anything is sent.
QPushButton *filaRepartidor(const PersonaChat &r, QWidget *parent) {
    const bool conCuenta = repartidorConCuenta(r);
    auto *b = new QPushButton(parent);
    b->setObjectName(QStringLiteral("repartidor"));
    // A disabled button emits no clicked(), so the dialog cannot end with this courier as its
    // answer.
    b->setEnabled(conCuenta);
    if (conCuenta)
        b->setCursor(Qt::PointingHandCursor);
    else
        b->setToolTip(QStringLiteral("Este repartidor aún no tiene una cuenta en la aplicación: podrá escribirle "
                                     "cuando se le cree una."));
    b->setMinimumHeight(60);
    b->setStyleSheet(QStringLiteral("QPushButton { background: white; border: none; border-bottom: 1px solid #EEEEEE;"
                                    " text-align: left; } QPushButton:hover { background: #F5F5F5; }"
                                    " QPushButton:disabled { background: #FAFAFA; }"));
    auto *h = new QHBoxLayout(b);
    h->setContentsMargins(12, 6, 12, 6);
    const QString nombre = r.nombre.value_or(QString());
    // An empty photo string becomes nullopt, so the avatar is told there is no picture instead of
    // being given an empty address.
    auto *avatar = new ProfileAvatar(r.foto.isEmpty() ? std::nullopt : std::optional<QString>(r.foto),
                                     EstiloSoporte::inicial(nombre, QStringLiteral("R")), 20, EstiloSoporte::Azul,
                                     Qt::white, 16, b);
    avatar->setAttribute(Qt::WA_TransparentForMouseEvents);
    h->addWidget(avatar);
    auto *v = new QVBoxLayout;
    v->setSpacing(0);
    // Names and addresses end in "…" where the picker's width cuts them.
    auto *n = new ElidedLabel(b);
    n->setText(nombre);
    n->setStyleSheet(conCuenta ? QStringLiteral("font-weight: bold; color: #212121;")
                               : QStringLiteral("font-weight: bold; color: #9E9E9E;"));
    auto *e = new ElidedLabel(b);
    e->setText(conCuenta ? r.email : QStringLiteral("Sin cuenta todavía: no puede usar el chat"));
    e->setObjectName(conCuenta ? QStringLiteral("emailRepartidor") : QStringLiteral("sinCuenta"));
    e->setStyleSheet(conCuenta ? QStringLiteral("color: #757575;") : QStringLiteral("color: #E65100;"));
    v->addWidget(n);
    v->addWidget(e);
    h->addLayout(v, 1);
    auto *flecha = new QLabel(b);
    // Without an account the label stays empty: no arrow suggests that the row opens something.
    if (conCuenta)
        flecha->setPixmap(Icons::pixmap(QStringLiteral("chevron_right"), QColor(0x9E, 0x9E, 0x9E), 20));
    h->addWidget(flecha);
    // The labels lie on top of the button. Letting the mouse through them makes click, hover and
    // cursor work over the whole row and not just in the gaps.
    for (QWidget *w : {static_cast<QWidget *>(n), static_cast<QWidget *>(e), static_cast<QWidget *>(flecha)})
        w->setAttribute(Qt::WA_TransparentForMouseEvents);
    return b;
}

} // namespace

// Builds every widget up front and leaves the data to a queued call. m_lista, m_cuerpo, m_activas
// and m_nueva must all exist before _redibujar() or a resize can use them.
ChatAdminScreen::ChatAdminScreen(QWidget *parent)
    : QWidget(parent) {
    setObjectName(QStringLiteral("ChatAdminScreen"));
    m_contenido = new QWidget;
    m_contenido->setObjectName(QStringLiteral("chatAdminContenido"));
    auto *columna = new QVBoxLayout(m_contenido);
    columna->setContentsMargins(24, 20, 24, 20);

    // _redibujar() picks pages by number, so the order of the addWidget() calls matters: 0 is the
    // spinner, 1 the panel with the list, 2 the notice that there are no conversations.
    m_cuerpo = new QStackedWidget(m_contenido);
    auto *espera = new QWidget(m_cuerpo);
    auto *ev = new QVBoxLayout(espera);
    ev->addWidget(new Spinner(espera), 0, Qt::AlignCenter);
    m_cuerpo->addWidget(espera);

    auto *panel = new QWidget(m_cuerpo);
    auto *pv = new QVBoxLayout(panel);
    pv->setContentsMargins(0, 0, 0, 0);
    pv->setSpacing(14);
    auto *cabecera = new QHBoxLayout;
    auto *titulo = new QLabel(QStringLiteral("Chat de Soporte"), panel);
    titulo->setStyleSheet(QStringLiteral("font-size: 22px; font-weight: bold; color: #263238;"));
    cabecera->addWidget(titulo);
    cabecera->addStretch();
    m_activas = new QLabel(panel);
    m_activas->setObjectName(QStringLiteral("activas"));
    m_activas->setStyleSheet(QStringLiteral("background: #E8F5E9; color: #2E7D32; border-radius: 12px;"
                                            " padding: 4px 12px; font-weight: bold;"));
    cabecera->addWidget(m_activas);
    auto *actualizar = new QToolButton(panel);
    actualizar->setObjectName(QStringLiteral("actualizar"));
    actualizar->setToolTip(QStringLiteral("Actualizar"));
    actualizar->setAutoRaise(true);
    actualizar->setIcon(Icons::icon(QStringLiteral("refresh"), QColor(0x37, 0x47, 0x4F), 22));
    connect(actualizar, &QToolButton::clicked, this, [this] { _cargarConversaciones(); });
    cabecera->addWidget(actualizar);
    pv->addLayout(cabecera);
    auto *tarjeta = new RoundedCard(Qt::white, 12, panel);
    auto *tv = new QVBoxLayout(tarjeta);
    tv->setContentsMargins(0, 6, 0, 6);
    m_lista = new ListaConversaciones(tarjeta);
    tv->addWidget(m_lista);
    pv->addWidget(tarjeta, 1);
    m_cuerpo->addWidget(panel);
    m_cuerpo->addWidget(sinConversacionesAdmin(m_cuerpo));
    columna->addWidget(m_cuerpo, 1);

    // A child of m_contenido that is in no layout, so it can float over the list;
    // colocarBotonNuevo() gives it its position.
    m_nueva = new QToolButton(m_contenido);
    m_nueva->setObjectName(QStringLiteral("nuevaConversacion"));
    m_nueva->setToolTip(QStringLiteral("Nueva Conversación"));
    m_nueva->setFixedSize(56, 56);
    m_nueva->setIcon(Icons::icon(QStringLiteral("add"), Qt::white, 28));
    m_nueva->setIconSize(QSize(28, 28));
    m_nueva->setCursor(Qt::PointingHandCursor);
    m_nueva->setStyleSheet(QStringLiteral("QToolButton { background: #1976D2; border: none; border-radius: 28px; }"));
    connect(m_nueva, &QToolButton::clicked, this, [this] { _mostrarModalNuevaConversacion(); });
    m_lista->keepClear(m_nueva);
    // The button's place depends on the size of m_contenido, which the shared layout sets, so the
    // resizes of that widget are watched and not those of the screen.
    m_contenido->installEventFilter(this);

    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(new SharedLayout(m_contenido, QStringLiteral("chat_soporte"), this));

    connect(m_lista->delegado(), &ConversacionDelegate::abrir, this, [this](int row) {
        // The reference into the model is used only to build the arguments. _abrirVista() takes
        // them by value, so its coroutine keeps its own strings even if a reload replaces the rows
        // while the page is open.
        const ConversacionChat &c = m_lista->modelo()->at(row);
        _abrirVista(c.id, ConversacionesModel::nombre(c), c.repartidor ? c.repartidor->foto : QString());
    });
    connect(m_lista->delegado(), &ConversacionDelegate::menu, this, &ChatAdminScreen::mostrarMenu);
    connect(&AppLifecycle::instance(), &AppLifecycle::stateChanged, this,
            [this](AppLifecycleState s) { didChangeAppLifecycleState(s); });
    _redibujar();
    // Runs from the event loop once the constructor has returned, so a listener can connect to
    // cargaTerminada() before the first load ends.
    QMetaObject::invokeMethod(
        this, [this] { _obtenerTenantId(); }, Qt::QueuedConnection);
}

// Only looks at the event and passes it on to the base class, so m_contenido still handles its own
// resize.
bool ChatAdminScreen::eventFilter(QObject *watched, QEvent *event) {
    if (watched == m_contenido && event->type() == QEvent::Resize)
        colocarBotonNuevo();
    return QWidget::eventFilter(watched, event);
}

void ChatAdminScreen::colocarBotonNuevo() {
    // Keeps 28 pixels free at the right and the bottom. With a content area of 1000 by 700 and the
    // 56 pixel button, that is x = 1000 - 56 - 28 = 916 and y = 700 - 56 - 28 = 616.
    m_nueva->move(m_contenido->width() - m_nueva->width() - 28, m_contenido->height() - m_nueva->height() - 28);
    // Raised so that the stacked pages, which are siblings of the button, do not cover it.
    m_nueva->raise();
}

// Builds the menu entries for one conversation from its state and the user's role. A state that is
// neither open nor closed gets no state change, so for anyone but an administrator the list is
// then empty, and the model's menu test returns false for that row.
QStringList ChatAdminScreen::acciones(const ConversacionChat &c) const {
    QStringList out;
    if (c.estado == ChatSoporte::kAbierta)
        out << kAccionCerrar;
    else if (c.estado == ChatSoporte::kCerrada)
        out << kReabrir;
    // The backend refuses the delete to anyone else; the entry is not offered.
    if (m_rol == Rol::Administrador)
        out << kEliminar;
    return out;
}

void ChatAdminScreen::_redibujar() {
    // Loading takes precedence over emptiness; otherwise the notice for an empty list would appear
    // before the first answer.
    m_cuerpo->setCurrentIndex(m_cargando ? 0 : m_conversaciones.isEmpty() ? 2 : 1);
    // Counts open conversations only: three open and two closed ones give "3 activas".
    const auto activas = std::count_if(m_conversaciones.cbegin(), m_conversaciones.cend(),
                                       [](const ConversacionChat &c) { return c.estado == ChatSoporte::kAbierta; });
    m_activas->setText(QString::number(activas) + QStringLiteral(" activas"));
}

// Sorts m_conversaciones itself before handing it over, so the screen's list and the model's rows
// have the same order. To be called after any change to the list's contents.
void ChatAdminScreen::ordenarYMostrar() {
    ConversacionesSoporteService::ordenar(m_conversaciones);
    m_lista->modelo()->setEntradas(m_conversaciones);
    _redibujar();
}

// A return to the foreground reads the list again, which makes up for changes the channel did not
// deliver in the meantime.
void ChatAdminScreen::didChangeAppLifecycleState(AppLifecycleState state) {
    if (state == AppLifecycleState::Resumed)
        _cargarConversaciones();
}

// Entry point of the data flow. Without a usable company neither the load nor the subscription
// starts.
PageTask<> ChatAdminScreen::_obtenerTenantId() {
    const CurrentUserResult usuario = co_await CurrentUser::loadCurrentTenantId();
    // Only a key of the backend's shape goes into a filter.
    if (!usuario.ok() || !usuario.usuario.tenantId || !IdOrden::esValido(*usuario.usuario.tenantId)) {
        // The loading flag is cleared and cargaTerminada() emitted here too, so the spinner goes
        // away and whoever waits for the signal is released.
        Log::warning(lcChatAdmin(), QStringLiteral("Sin empresa: el chat no se carga"));
        m_cargando = false;
        ++m_cargasTerminadas;
        _redibujar();
        Q_EMIT cargaTerminada();
        co_return;
    }
    m_tenantId = usuario.usuario.tenantId;
    // Needed before any event is folded: plegar() compares the authors of messages with it to
    // decide what counts as unread.
    m_authId = usuario.usuario.authId;
    m_rol = usuario.usuario.rol;
    // Set after m_rol, which acciones() reads, and before the load that fills the rows.
    m_lista->modelo()->setConMenu([this](const ConversacionChat &c) { return !acciones(c).isEmpty(); });
    // Not awaited, so the channel is opened while the read may still be running. Events that
    // arrive in that gap are buffered by alCambiar() and applied to the loaded rows.
    _cargarConversaciones();
    _suscribirseAConversaciones();
}

// Replaces the list with the service's answer. Three members coordinate overlapping calls:
// m_cargaActual numbers the loads, m_cargasEnCurso counts those still waiting, and
// m_eventosDuranteCarga holds the events received while at least one waits.
PageTask<> ChatAdminScreen::_cargarConversaciones() {
    if (!m_tenantId) {
        m_conversaciones.clear();
        m_lista->modelo()->setEntradas({});
        m_cargando = false;
        _redibujar();
        co_return;
    }
    // Loads are not serialised: only the newest one sets the list.
    const int carga = ++m_cargaActual;
    // Emptied only when no other load is waiting. A second load that overlaps the first raises the
    // count from 1 to 2 and leaves the events collected so far in place.
    if (m_cargasEnCurso++ == 0)
        m_eventosDuranteCarga.clear();
    try {
        QList<ConversacionChat> lista = co_await ConversacionesSoporteService::conversaciones(*m_tenantId);
        // Lowered right after the wait, on success and on failure. If it stayed above zero,
        // alCambiar() would go on buffering and the buffer would never be emptied again.
        --m_cargasEnCurso;
        if (carga == m_cargaActual) {
            m_conversaciones = std::move(lista);
            // The answer may have been read before these events happened, so they are applied
            // again on top of it; without this, the new list would undo changes already on screen.
            for (const PostgresChangePayload &p : std::as_const(m_eventosDuranteCarga))
                plegar(p);
            ordenarYMostrar();
        }
    } catch (const std::exception &e) {
        --m_cargasEnCurso;
        Log::error(lcChatAdmin(), QStringLiteral("Error al cargar conversaciones: %1").arg(ServiceText::forLog(e)));
        // The failure of a superseded load is logged but leaves the list alone; only the newest
        // one may empty it and warn the user.
        if (carga == m_cargaActual) {
            m_conversaciones.clear();
            m_lista->modelo()->setEntradas({});
            SnackBar::show(this, QStringLiteral("⚠️ Chat temporalmente no disponible. Ejecuta el SQL en Supabase."),
                           SnackKind::Warning, 5s);
        }
    }
    // Reached by superseded and failed loads as well, so m_cargasTerminadas counts loads that
    // ended, not lists that were shown.
    m_cargando = false;
    ++m_cargasTerminadas;
    _redibujar();
    Q_EMIT cargaTerminada();
}

void ChatAdminScreen::_suscribirseAConversaciones() {
    if (!m_tenantId)
        return;
    // Drops the previous channel before opening one with the same name, so a repeated call does
    // not leave two sets of handlers delivering each event.
    if (m_canal)
        supabase().removeChannel(m_canal);
    const ChangeFilter empresa = ChangeFilter::eq(QStringLiteral("tenant_id"), *m_tenantId);
    m_canal = supabase().channel(QStringLiteral("conversaciones_soporte_admin"), this);
    // Every binding carries the company's filter, deletes included: without one the hosted service sends every
    // company's deletions. (A delete carries only its key, which the filter does not match there; the page
    // reloads after its own deletes.)
    m_canal
        ->onPostgresChanges(PostgresChangeEvent::All, QStringLiteral("conversaciones_soporte"), empresa,
                            [this](const PostgresChangePayload &p) { alCambiar(p); })
        .onPostgresChanges(PostgresChangeEvent::All, QStringLiteral("mensajes_soporte"), empresa,
                           [this](const PostgresChangePayload &p) { alCambiar(p); })
        .subscribe([](RealtimeSubscribeStatus status, const QString &error) {
            // A closed channel is not logged; other states apart from a successful subscription
            // are logged as warnings with their error text.
            if (status == RealtimeSubscribeStatus::Subscribed)
                Log::success(lcChatAdmin(), QStringLiteral("Suscrito a las conversaciones"));
            else if (status != RealtimeSubscribeStatus::Closed)
                Log::warning(lcChatAdmin(),
                             QStringLiteral("Canal de conversaciones: %1 %2").arg(realtimeStatusName(status), error));
        });
}

// Receives the events of both tables. An event that fits the list is applied at once and shown at
// the end of the turn; one that does not fit causes a reload.
void ChatAdminScreen::alCambiar(const PostgresChangePayload &p) {
    // Kept in addition to being applied below: the list being edited now will be replaced when the
    // running load answers, and the event has to survive that.
    if (m_cargasEnCurso > 0)
        m_eventosDuranteCarga << p;
    if (!plegar(p)) {
        _cargarConversaciones();
        return;
    }
    // A burst (many couriers writing at once) is sorted and shown once, after the events this turn delivers.
    if (m_mostrarPendiente)
        return;
    // With ten events in one turn, the first sets the flag and queues the call, the other nine
    // only change the list, and one sort follows.
    m_mostrarPendiente = true;
    QMetaObject::invokeMethod(
        this,
        [this] {
            // Cleared before the list is shown, so that an event arriving afterwards can queue the
            // next update.
            m_mostrarPendiente = false;
            ordenarYMostrar();
        },
        Qt::QueuedConnection);
}

// Applies one event to m_conversaciones without sorting or drawing, which is left to the caller.
// Returns false when the event belongs to a conversation the list does not hold, and true when
// nothing more has to be read, even if nothing changed.
bool ChatAdminScreen::plegar(const PostgresChangePayload &p) {
    if (p.table == QLatin1String("conversaciones_soporte")) {
        if (p.eventType == QLatin1String("DELETE")) {
            // A deletion has no new row, so the id comes from the old record. An id that is not in
            // the list removes nothing and still returns true.
            const QString id = ServiceText::ofColumn(p.oldRecord, "id");
            m_conversaciones.removeIf([&](const ConversacionChat &c) { return c.id == id; });
            return true;
        }
        const QString id = ServiceText::ofColumn(p.newRecord, "id");
        for (ConversacionChat &c : m_conversaciones) {
            if (c.id == id) {
                // Updated where it stands. Its position may be wrong until ordenarYMostrar() sorts
                // the list.
                c.aplicarFila(p.newRecord);
                return true;
            }
        }
        return false; // a new conversation needs its courier's row
    }
    if (p.eventType == QLatin1String("DELETE"))
        return true; // messages go only with their conversation, whose own event comes too
    const MensajeChat m = MensajeChat::fromJson(p.newRecord);
    auto it = std::find_if(m_conversaciones.begin(), m_conversaciones.end(),
                           [&](const ConversacionChat &c) { return c.id == m.conversacionId; });
    if (it == m_conversaciones.end())
        return false;
    // Only a message newer than the last one shown replaces it (events and loads may cross).
    if (p.eventType == QLatin1String("INSERT") &&
        (!it->ultimoMensajeFecha || !m.createdAt || *m.createdAt >= *it->ultimoMensajeFecha)) {
        it->ultimoMensaje = m.mensaje;
        // A message without a date replaces the text but keeps the earlier date, so the
        // conversation does not lose the value later messages are compared with.
        if (m.createdAt)
            it->ultimoMensajeFecha = m.createdAt;
    }
    // Unread messages are kept as ids and not as a number, so applying the same event twice, live
    // and again after a load, does not count it twice. One's own messages never count as unread.
    if (m.leido || m.remitenteAuthId == m_authId)
        it->noLeidos.remove(m.id);
    else
        it->noLeidos.insert(m.id);
    return true;
}

void ChatAdminScreen::mostrarMenu(int row, const QPoint &pos) {
    // Copied, because a reload may replace the model's rows while the menu is open. The handlers
    // below capture the id and the name by value for the same reason.
    const ConversacionChat c = m_lista->modelo()->at(row);
    auto *menu = new QMenu(this);
    menu->setObjectName(QStringLiteral("accionesConversacion"));
    // popup() returns at once, so the menu has to delete itself when it closes.
    menu->setAttribute(Qt::WA_DeleteOnClose);
    for (const QString &accion : acciones(c)) {
        // Whatever is neither close nor reopen is treated as delete, here and in the handler
        // below. A new entry in acciones() needs its own branch in both places.
        const QString icono = accion == kAccionCerrar ? QStringLiteral("lock")
                              : accion == kReabrir    ? QStringLiteral("replay")
                                                      : QStringLiteral("delete");
        QAction *a = menu->addAction(
            Icons::icon(icono, accion == kEliminar ? EstiloSoporte::Rojo : QColor(0x37, 0x47, 0x4F), 20), accion);
        connect(a, &QAction::triggered, this, [this, accion, id = c.id, nombre = ConversacionesModel::nombre(c)] {
            if (accion == kAccionCerrar)
                _cambiarEstado(id, ChatSoporte::kCerrada);
            else if (accion == kReabrir)
                _cambiarEstado(id, ChatSoporte::kAbierta);
            else
                _mostrarConfirmacionEliminar(id, nombre);
        });
    }
    menu->popup(pos);
}

// Serves both closing and reopening; the target state decides the texts. The strings are taken by
// value because they are used after the wait, when the caller's variables may be gone.
PageTask<> ChatAdminScreen::_cambiarEstado(QString id, QString estado) {
    const bool cerrar = estado == ChatSoporte::kCerrada;
    try {
        co_await ConversacionesSoporteService::cambiarEstado(id, estado);
    } catch (const std::exception &e) {
        Log::error(lcChatAdmin(), QStringLiteral("Error al cambiar el estado: %1").arg(ServiceText::forLog(e)));
        SnackBar::show(this,
                       (cerrar ? QStringLiteral("Error al cerrar conversación: ")
                               : QStringLiteral("Error al reabrir conversación: ")) +
                           ServiceText::forUser(e),
                       SnackKind::Error);
        // After a failure the list is not reloaded, so the conversation keeps showing its earlier
        // state.
        co_return;
    }
    SnackBar::show(this, cerrar ? QStringLiteral("Conversación cerrada") : QStringLiteral("Conversación reabierta"),
                   SnackKind::Success);
    // Reads the list again so that the new state, its place in the order and the count of open
    // conversations come from the backend.
    co_await _cargarConversaciones();
}

// Asks before deleting. The dialog only gives an answer; the deletion itself runs afterwards in
// _eliminarConversacion().
PageTask<> ChatAdminScreen::_mostrarConfirmacionEliminar(QString id, QString nombre) {
    auto *dialog = new QDialog(this);
    dialog->setObjectName(QStringLiteral("eliminarConversacionDialog"));
    Dialogs::applyCardLook(dialog);
    dialog->setMinimumWidth(420);
    auto *v = new QVBoxLayout(dialog);
    v->setContentsMargins(24, 20, 24, 16);
    v->setSpacing(12);
    auto *cabecera = new QHBoxLayout;
    auto *aviso = new QLabel(dialog);
    aviso->setPixmap(Icons::crisp(QStringLiteral("warning"), EstiloSoporte::Rojo, 26, devicePixelRatioF()));
    cabecera->addWidget(aviso);
    auto *titulo = new QLabel(QStringLiteral("Eliminar Conversación"), dialog);
    titulo->setObjectName(QStringLiteral("dialogTitle"));
    titulo->setStyleSheet(QStringLiteral("font-size: 18px; font-weight: bold;"));
    cabecera->addWidget(titulo, 1);
    v->addLayout(cabecera);
    auto *pregunta =
        new QLabel(QStringLiteral("¿Estás seguro de que quieres eliminar permanentemente la conversación con ") +
                       nombre + QStringLiteral("?"),
                   dialog);
    pregunta->setWordWrap(true);
    v->addWidget(pregunta);
    auto *nota = new QLabel(
        QStringLiteral("Esta acción no se puede deshacer. Se eliminarán todos los mensajes de esta conversación."),
        dialog);
    nota->setWordWrap(true);
    nota->setStyleSheet(QStringLiteral("color: #E53935; font-size: 12px;"));
    v->addWidget(nota);
    auto *botones = new QHBoxLayout;
    botones->addStretch();
    auto *cancelar = new QPushButton(QStringLiteral("Cancelar"), dialog);
    connect(cancelar, &QPushButton::clicked, dialog, &QDialog::reject);
    auto *eliminar = new QPushButton(QStringLiteral("Eliminar"), dialog);
    eliminar->setStyleSheet(QStringLiteral("QPushButton { background: #E53935; color: white; border: none;"
                                           " border-radius: 6px; padding: 8px 18px; font-weight: bold; }"));
    connect(eliminar, &QPushButton::clicked, dialog, &QDialog::accept);
    Dialogs::setPrimary(eliminar);
    botones->addWidget(cancelar);
    botones->addWidget(eliminar);
    v->addLayout(botones);
    // Only the delete button accepts the dialog. Cancelling it ends the coroutine with nothing
    // sent.
    if (co_await Dialogs::openDismissible(dialog) == QDialog::Accepted)
        co_await _eliminarConversacion(id);
}

PageTask<> ChatAdminScreen::_eliminarConversacion(QString id) {
    try {
        co_await ConversacionesSoporteService::eliminar(id);
    } catch (const std::exception &e) {
        SnackBar::show(this, QStringLiteral("❌ Error al eliminar conversación: ") + ServiceText::forUser(e),
                       SnackKind::Error);
        // Returns before the success message and the reload, so the conversation stays in the
        // list.
        co_return;
    }
    SnackBar::show(this, QStringLiteral("✅ Conversación eliminada permanentemente"), SnackKind::Success, 3s);
    co_await _cargarConversaciones();
}

// Lets the user pick a courier and opens the conversation with him. The couriers are fetched
// before the dialog is created, so a failed read shows just the error message and no empty picker.
PageTask<> ChatAdminScreen::_mostrarModalNuevaConversacion() {
    if (!m_tenantId) {
        SnackBar::show(this, QStringLiteral("No se pueden cargar los repartidores: %1.").arg(CurrentUser::kSinEmpresa),
                       SnackKind::Error, 4s);
        co_return;
    }
    // Lives in the coroutine for as long as the dialog is open, so the row number it returns still
    // points to the courier that was shown.
    QList<PersonaChat> repartidores;
    try {
        repartidores = co_await ConversacionesSoporteService::repartidores(*m_tenantId);
    } catch (const std::exception &e) {
        SnackBar::show(this, QStringLiteral("Error al cargar repartidores: ") + ServiceText::forUser(e),
                       SnackKind::Error);
        co_return;
    }
    auto *dialog = new QDialog(this);
    dialog->setObjectName(QStringLiteral("nuevaConversacionDialog"));
    Dialogs::applyCardLook(dialog);
    dialog->setFixedWidth(500);
    auto *v = new QVBoxLayout(dialog);
    v->setContentsMargins(20, 16, 20, 20);
    auto *cabecera = new QHBoxLayout;
    auto *icono = new QLabel(dialog);
    icono->setPixmap(Icons::crisp(QStringLiteral("chat"), EstiloSoporte::Azul, 26, devicePixelRatioF()));
    cabecera->addWidget(icono);
    auto *titulo = new QLabel(QStringLiteral("Nueva Conversación"), dialog);
    titulo->setObjectName(QStringLiteral("dialogTitle"));
    titulo->setStyleSheet(QStringLiteral("font-size: 18px; font-weight: bold;"));
    cabecera->addWidget(titulo, 1);
    auto *cerrar = new QToolButton(dialog);
    cerrar->setObjectName(QStringLiteral("cerrar"));
    cerrar->setAutoRaise(true);
    cerrar->setIcon(Icons::icon(QStringLiteral("close"), QColor(0x61, 0x61, 0x61), 22));
    connect(cerrar, &QToolButton::clicked, dialog, &QDialog::reject);
    cabecera->addWidget(cerrar);
    v->addLayout(cabecera);
    auto *ayuda = new QLabel(QStringLiteral("Selecciona un repartidor para iniciar una conversación"), dialog);
    ayuda->setStyleSheet(QStringLiteral("color: #616161;"));
    v->addWidget(ayuda);
    auto *scroll = new FittedScrollArea(dialog);
    scroll->setMaximumHeight(400);
    auto *lista = new QWidget(scroll);
    auto *lv = new QVBoxLayout(lista);
    lv->setContentsMargins(0, 0, 0, 0);
    lv->setSpacing(0);
    for (int i = 0; i < repartidores.size(); ++i) {
        QPushButton *fila = filaRepartidor(repartidores.at(i), lista);
        // The dialog's result carries the row number, shifted by 100 to stay clear of QDialog's
        // own results, 0 for rejected and 1 for accepted. The row at index 3 ends the dialog with
        // 103.
        connect(fila, &QPushButton::clicked, dialog, [dialog, i] { dialog->done(100 + i); });
        lv->addWidget(fila);
    }
    lv->addStretch();
    scroll->setWidget(lista);
    v->addWidget(scroll);
    const int respuesta = co_await Dialogs::open(dialog);
    // The close button gives 0 and fails the first test; 103 passes and becomes index 3 again. The
    // upper limit keeps at() within the list.
    if (respuesta >= 100 && respuesta - 100 < repartidores.size())
        co_await _crearOAbrirConversacion(repartidores.at(respuesta - 100));
}

// Gets the conversation's id from the service and opens its page. The courier is taken by value,
// since his name and photo are needed after the wait.
PageTask<> ChatAdminScreen::_crearOAbrirConversacion(PersonaChat repartidor) {
    if (!m_tenantId)
        co_return;
    QString id;
    try {
        id = co_await ConversacionesSoporteService::crearOAbrir(*m_tenantId, repartidor.authId);
    } catch (const std::exception &e) {
        SnackBar::show(this, QStringLiteral("Error: ") + ServiceText::forUser(e), SnackKind::Error);
        co_return;
    }
    co_await _abrirVista(id, repartidor.nombre.value_or(QString()), repartidor.foto);
}

// Common way into a conversation, from a row of the list and from the new-conversation dialog.
// Without a navigator nothing is opened or reloaded.
PageTask<> ChatAdminScreen::_abrirVista(QString id, QString nombre, QString foto) {
    Navigator *navigator = Navigator::of(this);
    if (!navigator)
        co_return;
    // The photo arrives as a plain string in which empty means none, while the page expects
    // nullopt for that.
    co_await navigator->push(
        new ChatAdminConversacionScreen(id, nombre, foto.isEmpty() ? std::nullopt : std::optional<QString>(foto)));
    // Runs once the awaited push() has finished, so the previews and unread marks take in what
    // happened on the conversation page.
    co_await _cargarConversaciones();
}
