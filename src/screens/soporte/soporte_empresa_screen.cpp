/*
 * Shows a company's support tickets next to the chat of the picked one. Start-up runs in a chain:
 * the constructor queues _obtenerTenantId, which sets the company and loads the tickets, and the
 * first load that succeeds opens the live channel that triggers later loads. Picking a ticket sets
 * m_elegido, moves the message channel to it and reads its messages. Since the user can pick
 * another ticket during any wait, coroutines compare their own ticket id with m_elegido through
 * muestra before touching the chat. m_mensajes holds the rows and decides which are new; m_panel
 * draws them.
 */
#include "screens/soporte/soporte_empresa_screen.h"

#include "models/id_orden.h"
#include "platform/log.h"
#include "platform/supabase/supabase_client.h"
#include "platform/ui/dialogs.h"
#include "platform/ui/icons.h"
#include "platform/ui/snack_bar.h"
#include "platform/ui/spinner.h"
#include "services/current_user.h"
#include "services/service_text.h"
#include "services/soporte/tickets_soporte_service.h"
#include "widgets/shared_layout.h"
#include "widgets/soporte/dialogo_crear_ticket.h"
#include "widgets/soporte/panel_lista_tickets.h"
#include "widgets/soporte/panel_ticket.h"

#include <QDialog>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QStackedWidget>
#include <QVBoxLayout>

#include <algorithm>

Q_LOGGING_CATEGORY(lcSoporteEmpresa, "quenzar.soporte.empresa")

namespace {

// "Solicitud Enviada": what happens after a ticket is sent. Only "Entendido" closes it.
QDialog *modalTicketPendiente(QWidget *parent) {
    auto *d = new QDialog(parent);
    d->setObjectName(QStringLiteral("modalTicketPendiente"));
    d->setWindowTitle(QStringLiteral("Solicitud Enviada"));
    // With the width fixed, the wrapped texts below decide the height.
    d->setFixedWidth(460);
    Dialogs::applyCardLook(d);
    auto *v = new QVBoxLayout(d);
    v->setContentsMargins(24, 20, 24, 20);
    v->setSpacing(12);
    auto *cabecera = new QHBoxLayout;
    auto *info = new QLabel(d);
    info->setPixmap(Icons::pixmap(QStringLiteral("info"), QColor(0x51, 0x70, 0xFF), 28));
    cabecera->addWidget(info);
    auto *titulo = new QLabel(QStringLiteral("Solicitud Enviada"), d);
    titulo->setStyleSheet(QStringLiteral("font-size: 19px; font-weight: bold; color: #111827;"));
    cabecera->addWidget(titulo, 1);
    v->addLayout(cabecera);
    auto *enviada = new QLabel(QStringLiteral("Tu solicitud de soporte ha sido enviada exitosamente."), d);
    enviada->setStyleSheet(QStringLiteral("font-weight: bold;"));
    enviada->setWordWrap(true);
    v->addWidget(enviada);
    auto *explicacion =
        new QLabel(QStringLiteral("Nuestro personal de soporte revisará tu solicitud lo más rápido posible. Cuando sea "
                                  "aceptada, recibirás una notificación y podrás comenzar a comunicarte a través del "
                                  "chat."),
                   d);
    explicacion->setWordWrap(true);
    v->addWidget(explicacion);
    auto *aviso = new QHBoxLayout;
    auto *reloj = new QLabel(d);
    reloj->setPixmap(Icons::pixmap(QStringLiteral("schedule"), QColor(0x3B, 0x82, 0xF6), 20));
    aviso->addWidget(reloj, 0, Qt::AlignTop);
    auto *atento =
        new QLabel(QStringLiteral("Por favor, mantente atento a este chat para recibir actualizaciones."), d);
    atento->setStyleSheet(QStringLiteral("font-style: italic; color: #3B82F6;"));
    atento->setWordWrap(true);
    aviso->addWidget(atento, 1);
    v->addLayout(aviso);
    auto *botones = new QHBoxLayout;
    botones->addStretch();
    auto *entendido = new QPushButton(QStringLiteral("Entendido"), d);
    entendido->setObjectName(QStringLiteral("entendido"));
    // Enter presses it as well.
    entendido->setDefault(true);
    QObject::connect(entendido, &QPushButton::clicked, d, &QDialog::accept);
    botones->addWidget(entendido);
    v->addLayout(botones);
    return d;
}

} // namespace

SoporteEmpresaScreen::SoporteEmpresaScreen(QWidget *parent)
    : QWidget(parent) {
    setObjectName(QStringLiteral("SoporteEmpresaScreen"));
    // Page 0 is the spinner and page 1 the two panels, in the order they are added; _redibujar
    // relies on these indexes.
    m_cuerpo = new QStackedWidget;
    m_cuerpo->setObjectName(QStringLiteral("soporteEmpresaContenido"));
    auto *espera = new QWidget(m_cuerpo);
    auto *ev = new QVBoxLayout(espera);
    ev->addWidget(new Spinner(espera), 0, Qt::AlignCenter);
    m_cuerpo->addWidget(espera);

    auto *paneles = new QWidget(m_cuerpo);
    auto *h = new QHBoxLayout(paneles);
    h->setContentsMargins(20, 20, 20, 20);
    h->setSpacing(16);
    m_panelLista = new PanelListaTickets(
        QStringLiteral("Soporte Técnico"),
        {TicketsSoporte::Filtro::Todos, TicketsSoporte::Filtro::Abiertos, TicketsSoporte::Filtro::Cerrados},
        TicketsModel::Vista::Empresa,
        {QStringLiteral("No tienes tickets de soporte"), QStringLiteral("Crea un nuevo ticket para obtener ayuda")},
        paneles);
    auto *nuevo = new QPushButton(QStringLiteral("Nuevo Ticket"), m_panelLista);
    nuevo->setObjectName(QStringLiteral("nuevoTicket"));
    nuevo->setIcon(Icons::icon(QStringLiteral("add"), Qt::white, 18));
    nuevo->setCursor(Qt::PointingHandCursor);
    nuevo->setStyleSheet(QStringLiteral("QPushButton { background: #10B981; color: white; border: none;"
                                        " border-radius: 8px; padding: 7px 12px; font-weight: bold; }"));
    m_panelLista->agregarAccion(nuevo);
    // Stretch 2 against 3: of 1000 free pixels about 400 go to the list and 600 to the chat, as
    // far as their minimum sizes allow.
    h->addWidget(m_panelLista, 2);
    m_panel = new PanelTicket(QStringLiteral("Escribe tu mensaje..."), paneles);
    h->addWidget(m_panel, 3);
    m_cuerpo->addWidget(paneles);

    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(new SharedLayout(m_cuerpo, QStringLiteral("soporte_empresa"), this));

    connect(nuevo, &QPushButton::clicked, this, [this] { _mostrarDialogoCrearTicket(); });
    connect(m_panelLista, &PanelListaTickets::actualizar, this, [this] { _cargarTickets(); });
    // A filter change needs no read: _redibujar filters the tickets already loaded.
    connect(m_panelLista, &PanelListaTickets::filtroCambiado, this, [this] { _redibujar(); });
    // The row counts within the filtered list on screen, so the ticket comes from that list's
    // model. The same index in m_tickets could be another ticket.
    connect(m_panelLista->lista()->delegado(), &TicketDelegate::elegir, this,
            [this](int row) { elegir(m_panelLista->lista()->modelo()->at(row)); });
    connect(m_panel, &PanelTicket::enviar, this, [this] { _enviarMensaje(); });
    _redibujar();
    // Queued, so the start-up runs from the event loop after the constructor has returned and the
    // creator can connect to the signals first. With `this` as context, the call is dropped if the
    // page is destroyed before.
    QMetaObject::invokeMethod(
        this, [this] { _obtenerTenantId(); }, Qt::QueuedConnection);
}

QList<QJsonObject> SoporteEmpresaScreen::_ticketsFiltrados() const {
    return TicketsSoporte::filtrados(m_tickets, m_panelLista->filtro());
}

// Redraws the page from its state, so callers change the members first and call this last. Until
// m_tenantId is set, the spinner page stays in front.
void SoporteEmpresaScreen::_redibujar() {
    m_cuerpo->setCurrentIndex(m_tenantId ? 1 : 0);
    m_panelLista->mostrar(m_cargando, _ticketsFiltrados(), m_elegido);
    _buildChatPanel();
}

void SoporteEmpresaScreen::_buildChatPanel() {
    if (!m_elegido) {
        m_panel->mostrarVacio();
        return;
    }
    const QString estado = TicketsSoporte::texto(*m_elegido, "estado");
    // Upper case is for display only; the comparisons below use the state as stored.
    m_panel->mostrarTicket(*m_elegido, m_panelLista->lista()->modelo()->subtitulo(*m_elegido) +
                                           QStringLiteral(" • Estado: ") + estado.toUpper());
    // The panel is reused from ticket to ticket, so the last branch has to clear a banner left by
    // the previous one.
    if (estado == TicketsSoporte::kCerrado)
        m_panel->setBanner(QStringLiteral("Este ticket está cerrado. No se pueden enviar más mensajes."));
    else if (estado == TicketsSoporte::kPendiente)
        m_panel->setBanner(QStringLiteral("Este ticket está pendiente de aceptación por el administrador."));
    else
        m_panel->setBanner(QString());
}

void SoporteEmpresaScreen::_mostrarMensaje(const QString &t) {
    SnackBar::show(this, t);
}

PageTask<> SoporteEmpresaScreen::_obtenerTenantId() {
    const CurrentUserResult usuario = co_await CurrentUser::loadCurrentTenantId();
    // Only a key of the backend's shape goes into a filter; without one the page stays waiting.
    if (!usuario.ok() || !usuario.usuario.tenantId || !IdOrden::esValido(*usuario.usuario.tenantId)) {
        Log::warning(lcSoporteEmpresa(), QStringLiteral("Sin empresa: los tickets no se cargan"));
        co_return;
    }
    // Both are set before the load: _cargarTickets returns at once without a company, and m_authId
    // goes with each ticket created and message sent.
    m_tenantId = usuario.usuario.tenantId;
    m_authId = usuario.usuario.authId;
    _redibujar();
    co_await _cargarTickets();
}

PageTask<> SoporteEmpresaScreen::_cargarTickets() {
    if (!m_tenantId)
        co_return;
    // Loads are not serialised: only the newest one sets the list.
    const int carga = ++m_cargaActual;
    // If load 2 starts while load 1 runs, load 1 ends with 1 != 2 and changes neither the list nor
    // this flag, so the list stays in its loading state until load 2 ends.
    m_cargando = true;
    _redibujar();
    try {
        QList<QJsonObject> tickets = co_await TicketsSoporteService::ticketsEmpresa(*m_tenantId);
        if (carga == m_cargaActual) {
            m_tickets = std::move(tickets);
            // m_elegido is a copy of its row, so it is renewed here; otherwise the banner and the
            // checks in _enviarMensaje would keep the old state. A picked ticket missing from the
            // new list keeps its last copy.
            if (m_elegido) {
                const QString id = TicketsSoporte::texto(*m_elegido, "id");
                for (const QJsonObject &t : std::as_const(m_tickets))
                    if (TicketsSoporte::texto(t, "id") == id)
                        m_elegido = t;
            }
            m_cargando = false;
            _redibujar();
            // Reached by each load that sets the list, but does nothing once the channel exists. A
            // failed load does not get here, so the channel waits for one that succeeds.
            _suscribirseATickets();
        }
    } catch (const std::exception &e) {
        Log::error(lcSoporteEmpresa(), QStringLiteral("Error al cargar tickets: %1").arg(ServiceText::forLog(e)));
        // The tickets of the last good load stay on screen; only the loading state ends.
        if (carga == m_cargaActual) {
            m_cargando = false;
            _redibujar();
        }
    }
    // Counts overtaken and failed loads too, and the signal follows each of them.
    ++m_cargasTerminadas;
    Q_EMIT ticketsCargados();
}

void SoporteEmpresaScreen::_suscribirseATickets() {
    // One channel for the page's life: opening it again on every load would lose the changes made meanwhile.
    if (!m_tenantId || m_canalTickets)
        return;
    const ChangeFilter empresa = ChangeFilter::eq(QStringLiteral("tenant_id"), *m_tenantId);
    m_canalTickets = supabase().channel(QStringLiteral("tickets_tenant_") + *m_tenantId, this);
    // Updates and inserts both lead to a full read, so the payload is ignored and the order and
    // fields come from the same query as the first load.
    m_canalTickets
        ->onPostgresChanges(PostgresChangeEvent::Update, QStringLiteral("soporte_tickets"), empresa,
                            [this](const PostgresChangePayload &) { _cargarTickets(); })
        .onPostgresChanges(PostgresChangeEvent::Insert, QStringLiteral("soporte_tickets"), empresa,
                           [this](const PostgresChangePayload &) { _cargarTickets(); })
        .subscribe();
}

// False also when no ticket is picked.
bool SoporteEmpresaScreen::muestra(const QString &ticketId) const {
    return m_elegido && TicketsSoporte::texto(*m_elegido, "id") == ticketId;
}

void SoporteEmpresaScreen::elegir(const QJsonObject &ticket) {
    const QString id = TicketsSoporte::texto(ticket, "id");
    // Picking the same ticket again keeps its messages on screen while they are read anew.
    if (!muestra(id)) {
        // Another ticket's messages never stand under this one's header.
        m_mensajes.reiniciar();
        m_panel->setMensajes({});
    }
    // Has to come before _cargarMensajes, which gives up when the id it gets is not the picked
    // one.
    m_elegido = ticket;
    _redibujar();
    _cargarMensajes(id);
}

PageTask<> SoporteEmpresaScreen::_cargarMensajes(QString ticketId) {
    // The id goes into the channel's name and filter, so one of another shape stops here. This
    // early return does not emit mensajesCargados.
    if (!IdOrden::esValido(ticketId) || !muestra(ticketId))
        co_return;
    // The channel goes first, so a message stored while the read runs comes live.
    _suscribirseAMensajes(ticketId);
    // Opened after the channel and before the wait. The number tells terminarLectura which read
    // has ended; a failed one is closed through lecturaFallida instead.
    const int lectura = m_mensajes.empezarLectura();
    try {
        QList<QJsonObject> leidos = co_await TicketsSoporteService::mensajes(ticketId);
        // A read for a ticket no longer picked, or overtaken by a newer one, shows nothing.
        if (m_mensajes.terminarLectura(lectura, std::move(leidos)) && muestra(ticketId))
            m_panel->setMensajes(m_mensajes.filas());
    } catch (const std::exception &e) {
        m_mensajes.lecturaFallida();
        Log::error(lcSoporteEmpresa(), QStringLiteral("Error al cargar mensajes: %1").arg(ServiceText::forLog(e)));
    }
    Q_EMIT mensajesCargados();
}

void SoporteEmpresaScreen::_suscribirseAMensajes(const QString &ticketId) {
    const QString nombre = QStringLiteral("mensajes_ticket_") + ticketId;
    // The name carries the ticket id, so an equal name means the channel already follows this
    // ticket. _cargarMensajes comes through here after each send, and reopening it then would
    // leave a gap.
    if (m_canalMensajes && m_canalMensajes->name() == nombre)
        return;
    // One message channel at a time: the previous ticket's is removed before the new one opens.
    if (m_canalMensajes)
        supabase().removeChannel(m_canalMensajes);
    m_canalMensajes = supabase().channel(nombre, this);
    m_canalMensajes
        ->onPostgresChanges(PostgresChangeEvent::Insert, QStringLiteral("soporte_mensajes"),
                            ChangeFilter::eq(QStringLiteral("ticket_id"), ticketId),
                            [this, ticketId](const PostgresChangePayload &p) {
                                // The lambda keeps its own copy of the id, so a late row of a
                                // ticket left behind is recognised and ignored.
                                if (!muestra(ticketId))
                                    return;
                                // The same row can come both from a read and live; it is drawn
                                // only if agregar accepts it. alMensaje runs in either case.
                                if (m_mensajes.agregar(p.newRecord))
                                    m_panel->agregarMensaje(p.newRecord);
                                alMensaje(p.newRecord);
                            })
        .subscribe([this, ticketId](RealtimeSubscribeStatus status, const QString &) {
            // Runs on each join, not just the first, to fetch messages stored while the channel
            // was down.
            if (status == RealtimeSubscribeStatus::Subscribed && muestra(ticketId))
                _recuperarMensajes(ticketId);
        });
}

// A message from support reloads the tickets, which also renews m_elegido and with it the banner.
// The company's own messages do not.
void SoporteEmpresaScreen::alMensaje(const QJsonObject &fila) {
    if (TicketsSoporte::texto(fila, "sender_type") == TicketsSoporte::kSoporte)
        _cargarTickets();
}

// Fills gaps without redrawing the chat: it appends only the rows completar reports as new, where
// _cargarMensajes sets the whole list.
PageTask<> SoporteEmpresaScreen::_recuperarMensajes(QString ticketId) {
    // Taken before the wait and handed to completar with the rows. The check by id alone would
    // pass if the user went from ticket A to B and back to A meanwhile, although m_mensajes was
    // restarted twice.
    const int ticket = m_mensajes.ticket();
    try {
        const QList<QJsonObject> leidos = co_await TicketsSoporteService::mensajes(ticketId);
        if (!muestra(ticketId))
            co_return;
        const QList<QJsonObject> nuevas = m_mensajes.completar(ticket, leidos);
        for (const QJsonObject &f : nuevas)
            m_panel->agregarMensaje(f);
        // One reload serves the whole batch: three recovered support messages cause one read of
        // the tickets, not three.
        if (std::any_of(nuevas.cbegin(), nuevas.cend(), [](const QJsonObject &f) {
                return TicketsSoporte::texto(f, "sender_type") == TicketsSoporte::kSoporte;
            }))
            _cargarTickets();
    } catch (const std::exception &e) {
        Log::warning(lcSoporteEmpresa(), QStringLiteral("No se leyeron los mensajes: %1").arg(ServiceText::forLog(e)));
    }
}

PageTask<> SoporteEmpresaScreen::_enviarMensaje() {
    const QString t = m_panel->campo()->text().trimmed();
    // m_enviando stops a second press from storing the text twice, since the field keeps it until
    // the send succeeds.
    if (t.isEmpty() || !m_elegido || m_enviando)
        co_return;
    const QString estado = TicketsSoporte::texto(*m_elegido, "estado");
    if (estado == TicketsSoporte::kCerrado) {
        _mostrarMensaje(QStringLiteral("No se pueden enviar mensajes a un ticket cerrado"));
        co_return;
    }
    if (estado == TicketsSoporte::kPendiente) {
        _mostrarMensaje(
            QStringLiteral("El ticket está pendiente de aceptación. Espera a que el administrador lo apruebe."));
        co_return;
    }
    // Copied before the wait, because m_elegido may be another ticket or a renewed copy
    // afterwards.
    const QString ticketId = TicketsSoporte::texto(*m_elegido, "id");
    m_enviando = true;
    try {
        co_await TicketsSoporteService::enviar(ticketId, m_authId, TicketsSoporte::kEmpresa, t);
        // Released before the messages are read again, so the next one can be sent without waiting
        // for that read.
        m_enviando = false;
        // With another ticket picked meanwhile, the field is left alone, as it may hold text meant
        // for that one. _cargarMensajes then returns at once.
        if (muestra(ticketId))
            m_panel->campo()->clear();
        co_await _cargarMensajes(ticketId);
    } catch (const std::exception &e) {
        m_enviando = false;
        _mostrarMensaje(QStringLiteral("Error al enviar mensaje: ") + ServiceText::forUser(e));
    }
}

PageTask<> SoporteEmpresaScreen::_mostrarDialogoCrearTicket() {
    if (!m_tenantId)
        co_return;
    // The dialog gets _crearTicket as a callback, so the ticket is stored from within the question
    // and its error text goes back there.
    const auto creado =
        co_await Dialogs::ask(new DialogoCrearTicket(this), [this](DatosTicket datos) { return _crearTicket(datos); });
    if (!creado)
        co_return;
    // The reload waits until the notice is closed. If the ticket channel is open, its insert event
    // may already have refreshed the list behind it.
    co_await _mostrarModalTicketPendiente();
    co_await _cargarTickets();
}

// Returns no value when the ticket was stored, otherwise the text to show. Backend failures become
// text here instead of reaching the dialog as exceptions.
PageTask<std::optional<QString>> SoporteEmpresaScreen::_crearTicket(DatosTicket d) {
    if (!m_tenantId)
        co_return QStringLiteral("Error al crear ticket: no se pudo identificar la empresa");
    try {
        co_await TicketsSoporteService::crear(*m_tenantId, m_authId, d.titulo, d.descripcion, d.tipoProblema,
                                              d.prioridad);
    } catch (const std::exception &e) {
        co_return QStringLiteral("Error al crear ticket: ") + ServiceText::forUser(e);
    }
    co_return std::nullopt;
}

PageTask<> SoporteEmpresaScreen::_mostrarModalTicketPendiente() {
    co_await Dialogs::open(modalTicketPendiente(this));
}
