/*
 * Runs the support desk: the ticket list at the left, the picked ticket's conversation at the
 * right, and the operator's state changes and replies, with all reads and writes going through
 * TicketsSoporteService. The picked ticket is a copy kept in m_elegido; _redibujar and
 * _buildChatPanel draw both panes from the stored state, so a handler changes that state first and
 * redraws afterwards. Loads and actions are coroutines, and another ticket may be picked while one
 * waits, so they compare ticket ids or load numbers before they change what is shown. Picking a
 * ticket opens its live channel and then reads its messages. A state action stores the change,
 * takes the returned row into the pane and then reloads the list.
 */
#include "screens/soporte/soporte_super_admin_screen.h"

#include "models/id_orden.h"
#include "platform/log.h"
#include "platform/supabase/supabase_client.h"
#include "platform/ui/dialogs.h"
#include "platform/ui/icons.h"
#include "platform/ui/snack_bar.h"
#include "services/current_user.h"
#include "services/service_text.h"
#include "services/soporte/tickets_soporte_service.h"
#include "widgets/soporte/panel_lista_tickets.h"
#include "widgets/soporte/panel_ticket.h"

#include <QComboBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

#include <algorithm>

Q_LOGGING_CATEGORY(lcSoporteDesk, "quenzar.soporte.desk")

namespace {

// `color` is pasted into the style sheet as text, so it must be written as a style sheet colour,
// such as "#10B981". `nombre` becomes the object name, which is how findChild can reach the
// button.
QPushButton *botonAccion(const QString &texto, const QString &icono, const QString &color, const QString &nombre,
                         QWidget *parent) {
    auto *b = new QPushButton(texto, parent);
    b->setObjectName(nombre);
    b->setIcon(Icons::icon(icono, Qt::white, 16));
    b->setCursor(Qt::PointingHandCursor);
    b->setStyleSheet(QStringLiteral("QPushButton { background: %1; color: white; border: none; border-radius: 6px;"
                                    " padding: 6px 8px; font-weight: bold; }")
                         .arg(color));
    return b;
}

// A coloured box: a symbol, then `contenido`.
QWidget *cajaResumen(const QString &nombre, const QString &icono, const QColor &color, const QString &fondo,
                     QWidget *parent) {
    auto *w = new QWidget(parent);
    w->setObjectName(nombre);
    w->setAttribute(Qt::WA_StyledBackground);
    // The rule is bound to the object name, so the border and background stay on the box and are
    // not inherited by the labels inside it. `nombre` therefore has to be usable as a style sheet
    // id.
    w->setStyleSheet(QStringLiteral("#%1 { background: %2; border: 1px solid %3; border-radius: 8px; }")
                         .arg(nombre, fondo, color.name()));
    // Callers cast layout() back to QHBoxLayout to add their text beside the symbol, so another
    // kind of layout here would break those casts.
    auto *h = new QHBoxLayout(w);
    h->setContentsMargins(12, 8, 12, 8);
    auto *i = new QLabel(w);
    i->setPixmap(Icons::pixmap(icono, color, 22));
    h->addWidget(i, 0, Qt::AlignTop);
    return w;
}

} // namespace

SoporteSuperAdminScreen::SoporteSuperAdminScreen(QWidget *parent)
    : QWidget(parent) {
    setObjectName(QStringLiteral("SoporteSuperAdminScreen"));
    // A QWidget subclass does not paint a style sheet background by itself; without this attribute
    // the grey would not show.
    setAttribute(Qt::WA_StyledBackground);
    setStyleSheet(QStringLiteral("#SoporteSuperAdminScreen { background: #F3F4F6; }"));
    auto *h = new QHBoxLayout(this);
    h->setContentsMargins(16, 16, 16, 16);
    h->setSpacing(16);

    m_panelLista =
        new PanelListaTickets(QStringLiteral("Soporte al Cliente"),
                              {TicketsSoporte::Filtro::Todos, TicketsSoporte::Filtro::Pendientes,
                               TicketsSoporte::Filtro::Abiertos, TicketsSoporte::Filtro::Cerrados},
                              TicketsModel::Vista::Escritorio, {QStringLiteral("No hay tickets de soporte")}, this);
    m_bannerPendientes = cajaResumen(QStringLiteral("bannerPendientes"), QStringLiteral("pending_actions"),
                                     QColor(0xF5, 0x9E, 0x0B), QStringLiteral("#FFFBEB"), m_panelLista);
    auto *pv = new QVBoxLayout;
    pv->setSpacing(2);
    auto *tituloPendientes = new QLabel(QStringLiteral("Tickets Pendientes de Aceptación"), m_bannerPendientes);
    tituloPendientes->setStyleSheet(QStringLiteral("font-weight: bold; color: #92400E;"));
    // Both lines wrap in a narrow pane rather than widen it.
    tituloPendientes->setWordWrap(true);
    m_lineaPendientes = new QLabel(m_bannerPendientes);
    m_lineaPendientes->setObjectName(QStringLiteral("lineaPendientes"));
    m_lineaPendientes->setStyleSheet(QStringLiteral("color: #B45309;"));
    m_lineaPendientes->setWordWrap(true);
    pv->addWidget(tituloPendientes);
    pv->addWidget(m_lineaPendientes);
    // The cast holds because cajaResumen gives its box a QHBoxLayout. The stretch of 1 hands the
    // text all the width that the symbol leaves.
    static_cast<QHBoxLayout *>(m_bannerPendientes->layout())->addLayout(pv, 1);
    m_panelLista->avisos()->addWidget(m_bannerPendientes);
    h->addWidget(m_panelLista, 2);

    m_panel = new PanelTicket(QStringLiteral("Escribe tu respuesta..."), this);
    m_aceptar = botonAccion(QStringLiteral("Aceptar"), QStringLiteral("check"), QStringLiteral("#10B981"),
                            QStringLiteral("aceptar"), m_panel);
    m_rechazar = botonAccion(QStringLiteral("Rechazar"), QStringLiteral("cancel"), QStringLiteral("#DC2626"),
                             QStringLiteral("rechazar"), m_panel);
    m_cerrar = botonAccion(QStringLiteral("Cerrar"), QStringLiteral("close"), QStringLiteral("#6B7280"),
                           QStringLiteral("cerrar"), m_panel);
    m_estados = new QComboBox(m_panel);
    m_estados->setObjectName(QStringLiteral("estados"));
    // The label is only what the operator reads; the stored value travels as item data.
    // _buildChatPanel finds the entry by that data and the `activated` handler sends it to
    // _cambiarEstado, so both depend on it being set.
    for (const auto &[valor, etiqueta] : TicketsSoporte::estados())
        m_estados->addItem(etiqueta, valor);
    for (QWidget *w : {static_cast<QWidget *>(m_aceptar), static_cast<QWidget *>(m_rechazar),
                       static_cast<QWidget *>(m_cerrar), static_cast<QWidget *>(m_estados)})
        m_panel->acciones()->addWidget(w);

    m_avisoNoLeidos = cajaResumen(QStringLiteral("avisoNoLeidos"), QStringLiteral("bell"), QColor(0x3B, 0x82, 0xF6),
                                  QStringLiteral("#EFF6FF"), m_panel);
    m_lineaNoLeidos = new QLabel(m_avisoNoLeidos);
    m_lineaNoLeidos->setObjectName(QStringLiteral("lineaNoLeidos"));
    m_lineaNoLeidos->setStyleSheet(QStringLiteral("color: #1D4ED8; font-weight: bold;"));
    m_lineaNoLeidos->setWordWrap(true);
    auto *marcar = new QPushButton(QStringLiteral("Marcar como leído"), m_avisoNoLeidos);
    marcar->setObjectName(QStringLiteral("marcarLeido"));
    marcar->setFlat(true);
    marcar->setCursor(Qt::PointingHandCursor);
    marcar->setStyleSheet(QStringLiteral("QPushButton { color: #1D4ED8; border: none; font-weight: bold; }"));
    auto *nh = static_cast<QHBoxLayout *>(m_avisoNoLeidos->layout());
    nh->addWidget(m_lineaNoLeidos, 1);
    nh->addWidget(marcar);
    m_panel->avisos()->addWidget(m_avisoNoLeidos);
    // The stretches 2 and 3 share what margins and spacing leave: at a width of 1048 that is 1048
    // - 48 = 1000, so 400 for the list and 600 for the conversation, as far as the minimum widths
    // allow.
    h->addWidget(m_panel, 3);

    connect(m_panelLista, &PanelListaTickets::actualizar, this, [this] { _cargarTickets(); });
    connect(m_panelLista, &PanelListaTickets::filtroCambiado, this, [this] { _redibujar(); });
    // The row counts within the list's own model, which is filled with the filtered tickets, so it
    // must be looked up there: with a filter on, the same row number in m_tickets can be another
    // ticket.
    connect(m_panelLista->lista()->delegado(), &TicketDelegate::elegir, this,
            [this](int row) { elegir(m_panelLista->lista()->modelo()->at(row)); });
    connect(m_panel, &PanelTicket::enviar, this, [this] { _enviarMensaje(); });
    connect(m_aceptar, &QPushButton::clicked, this, [this] { _aceptarTicket(); });
    connect(m_rechazar, &QPushButton::clicked, this, [this] { _rechazarTicket(); });
    connect(m_cerrar, &QPushButton::clicked, this, [this] { _cerrarTicket(); });
    // `activated` fires only when the operator chooses an entry. With currentIndexChanged, the
    // setCurrentIndex call in _buildChatPanel would count as a choice too, and a mere redraw could
    // store a state.
    connect(m_estados, &QComboBox::activated, this,
            [this](int index) { _cambiarEstado(m_estados->itemData(index).toString()); });
    connect(marcar, &QPushButton::clicked, this, [this] {
        if (m_elegido)
            _marcarMensajesComoLeidos(TicketsSoporte::texto(*m_elegido, "id"));
    });
    // Needs every widget of both panes, so it comes after all of them are built. m_cargando starts
    // as true, so the first drawing already shows the list as loading.
    _redibujar();
    // Queued, so the first load begins once the constructor has returned and the creator has had
    // the chance to connect to ticketsCargados.
    QMetaObject::invokeMethod(
        this, [this] { _cargarTickets(); }, Qt::QueuedConnection);
}

QList<QJsonObject> SoporteSuperAdminScreen::_ticketsFiltrados() const {
    return TicketsSoporte::filtrados(m_tickets, m_panelLista->filtro());
}

void SoporteSuperAdminScreen::_redibujar() {
    // Counts over all the tickets, not the filtered ones, so the banner tells of waiting tickets
    // whichever chip is chosen.
    const auto pendientes = std::count_if(m_tickets.cbegin(), m_tickets.cend(), [](const QJsonObject &t) {
        return TicketsSoporte::texto(t, "estado") == TicketsSoporte::kPendiente;
    });
    m_bannerPendientes->setVisible(pendientes > 0);
    m_lineaPendientes->setText(TicketsSoporte::lineaPendientes(int(pendientes)));
    m_panelLista->mostrar(m_cargando, _ticketsFiltrados(), m_elegido);
    _buildChatPanel();
}

// Draws the header, the actions and the notices from m_elegido and m_noLeidos. It hands no
// messages to the pane: those go through setMensajes and agregarMensaje, so a change of state or
// count can be drawn without passing the conversation again.
void SoporteSuperAdminScreen::_buildChatPanel() {
    if (!m_elegido) {
        m_panel->mostrarVacio();
        return;
    }
    const QString estado = TicketsSoporte::texto(*m_elegido, "estado");
    m_panel->mostrarTicket(*m_elegido, m_panelLista->lista()->modelo()->subtitulo(*m_elegido));
    m_aceptar->setVisible(estado == TicketsSoporte::kPendiente);
    m_rechazar->setVisible(estado == TicketsSoporte::kPendiente);
    m_cerrar->setVisible(estado != TicketsSoporte::kCerrado);
    // findData gives -1 for a state that is not in the list, and setCurrentIndex(-1) then leaves
    // the box without a choice instead of showing a wrong one.
    m_estados->setCurrentIndex(m_estados->findData(estado));
    m_avisoNoLeidos->setVisible(m_noLeidos > 0 && estado != TicketsSoporte::kCerrado);
    m_lineaNoLeidos->setText(TicketsSoporte::lineaSinLeer(m_noLeidos));
    // _enviarMensaje refuses a reply in these same two states, so a change to the cases here has
    // to be made there as well. Any other state clears the banner.
    if (estado == TicketsSoporte::kCerrado)
        m_panel->setBanner(QStringLiteral("Este ticket está cerrado. No se pueden enviar más mensajes."));
    else if (estado == TicketsSoporte::kPendiente)
        m_panel->setBanner(
            QStringLiteral("Este ticket está pendiente de aceptación. Acepta el ticket para abrir el chat."));
    else
        m_panel->setBanner(QString());
}

void SoporteSuperAdminScreen::_mostrarMensaje(const QString &t) {
    SnackBar::show(this, t);
}

// Loads may overlap, so each takes a number. If load 1 is still waiting when "Actualizar" starts
// load 2, m_cargaActual is 2; should load 1 end last, its 1 no longer matches and it leaves the
// list and the loading mark alone.
PageTask<> SoporteSuperAdminScreen::_cargarTickets() {
    const int carga = ++m_cargaActual;
    m_cargando = true;
    _redibujar();
    std::optional<QList<QJsonObject>> leidos;
    try {
        leidos = co_await TicketsSoporteService::ticketsTodos();
    } catch (const std::exception &e) {
        Log::warning(lcSoporteDesk(), QStringLiteral("Lectura de tickets fallida: %1").arg(ServiceText::forLog(e)));
    }
    // The second source is asked after a failure and also after an empty answer. It stands outside
    // the catch block above because co_await is not allowed inside one. If the first read was
    // empty and this one throws, `leidos` keeps the empty list and the screen shows no tickets;
    // only when both throw does it stay unset.
    if (!leidos || leidos->isEmpty()) {
        try {
            leidos = co_await TicketsSoporteService::ticketsProcedimiento();
        } catch (const std::exception &e) {
            Log::error(lcSoporteDesk(), QStringLiteral("Error al cargar tickets: %1").arg(ServiceText::forLog(e)));
        }
    }
    // Only the newest load sets the list; a failed one leaves it as it was.
    if (carga == m_cargaActual) {
        if (leidos) {
            m_tickets = *leidos;
            if (m_elegido) {
                // m_elegido is a copy and does not follow m_tickets, so it is replaced by the
                // reloaded row with the same id. When no row has that id, the old copy stays
                // picked.
                const QString id = TicketsSoporte::texto(*m_elegido, "id");
                for (const QJsonObject &t : std::as_const(m_tickets))
                    if (TicketsSoporte::texto(t, "id") == id)
                        m_elegido = t;
            }
        }
        m_cargando = false;
        _redibujar();
    }
    // Overtaken and failed loads count and signal as well, so ticketsCargados means that a load
    // ended, not that the list changed.
    ++m_cargasTerminadas;
    Q_EMIT ticketsCargados();
}

bool SoporteSuperAdminScreen::muestra(const QString &ticketId) const {
    // False while nothing is picked, so callers need no check of m_elegido of their own.
    return m_elegido && TicketsSoporte::texto(*m_elegido, "id") == ticketId;
}

// Counts afresh from the messages held instead of adding up, so one method serves after a read, a
// live message and a marking. With nobody signed in the count is 0, since noLeido needs the
// operator's id. It does not redraw: call _buildChatPanel after it.
void SoporteSuperAdminScreen::contarNoLeidos() {
    const std::optional<QString> operador = CurrentUser::authId();
    m_noLeidos = !operador
                     ? 0
                     : int(std::count_if(m_mensajes.filas().cbegin(), m_mensajes.filas().cend(),
                                         [&](const QJsonObject &m) { return TicketsSoporte::noLeido(m, *operador); }));
}

void SoporteSuperAdminScreen::elegir(const QJsonObject &ticket) {
    const QString id = TicketsSoporte::texto(ticket, "id");
    // Has to be asked before m_elegido changes. Picking the same ticket again keeps its messages
    // on screen while they are read anew.
    if (!muestra(id)) {
        // Another ticket's messages never stand under this one's header.
        m_mensajes.reiniciar();
        m_noLeidos = 0;
        m_panel->setMensajes({});
    }
    // Must be set before _cargarMensajes, which gives up at once when muestra(id) is false.
    m_elegido = ticket;
    _redibujar();
    _cargarMensajes(id);
}

// The id is taken by value because the caller's string may be gone by the time the coroutine
// resumes. A call that fails the checks below ends without emitting mensajesCargados.
PageTask<> SoporteSuperAdminScreen::_cargarMensajes(QString ticketId) {
    if (!CurrentUser::authId() || !IdOrden::esValido(ticketId) || !muestra(ticketId))
        co_return;
    // The channel goes first, so a message stored while the read runs comes live.
    _suscribirseMensajes(ticketId);
    const int lectura = m_mensajes.empezarLectura();
    try {
        // In the condition after this read terminarLectura stands first, so it is told of each
        // read that succeeds, even when the ticket is no longer the picked one.
        QList<QJsonObject> leidos = co_await TicketsSoporteService::mensajes(ticketId);
        // A read for a ticket no longer picked, or overtaken by a newer one, shows nothing.
        if (m_mensajes.terminarLectura(lectura, std::move(leidos)) && muestra(ticketId)) {
            contarNoLeidos();
            m_panel->setMensajes(m_mensajes.filas());
            _buildChatPanel();
            // Opening a conversation marks its unread messages without a click. This is awaited,
            // so mensajesCargados comes only after the marking has ended; a failed marking is
            // caught inside and does not count as a failed read.
            if (m_noLeidos > 0)
                co_await _marcarMensajesComoLeidos(ticketId);
        }
    } catch (const std::exception &e) {
        m_mensajes.lecturaFallida();
        Log::error(lcSoporteDesk(), QStringLiteral("Error al cargar mensajes: %1").arg(ServiceText::forLog(e)));
    }
    Q_EMIT mensajesCargados();
}

// The ids are fixed before the wait. With three unread messages at the start and a fourth arriving
// meanwhile, three are marked and the recount afterwards gives 1.
PageTask<> SoporteSuperAdminScreen::_marcarMensajesComoLeidos(QString ticketId) {
    const std::optional<QString> operador = CurrentUser::authId();
    if (!operador || !IdOrden::esValido(ticketId) || !muestra(ticketId))
        co_return;
    // Only what the pane shows: a message that arrives while this runs stays counted.
    QStringList ids;
    for (const QJsonObject &m : m_mensajes.filas()) {
        if (TicketsSoporte::noLeido(m, *operador))
            ids << TicketsSoporte::texto(m, "id");
    }
    try {
        if (!ids.isEmpty())
            co_await TicketsSoporteService::marcarLeidos(ticketId, *operador, ids);
        // Reached only when the store succeeded, so after a failure the messages held stay unread
        // and the notice stays up. The order matters: mark the held messages, recount them, then
        // draw the count.
        if (muestra(ticketId)) {
            m_mensajes.marcarLeidos(ids);
            contarNoLeidos();
            _buildChatPanel();
        }
    } catch (const std::exception &e) {
        Log::warning(lcSoporteDesk(), QStringLiteral("No se marcaron como leídos: %1").arg(ServiceText::forLog(e)));
    }
}

void SoporteSuperAdminScreen::_suscribirseMensajes(const QString &ticketId) {
    const QString nombre = QStringLiteral("mensajes_ticket_") + ticketId;
    // The name carries the ticket id, so an equal name means this ticket is already followed. A
    // new read after a reply or an acceptance thus keeps its channel. m_canalMensajes is a
    // QPointer and turns null if the channel is deleted elsewhere.
    if (m_canalMensajes && m_canalMensajes->name() == nombre)
        return;
    if (m_canalMensajes)
        supabase().removeChannel(m_canalMensajes);
    m_canalMensajes = supabase().channel(nombre, this);
    m_canalMensajes
        ->onPostgresChanges(PostgresChangeEvent::Insert, QStringLiteral("soporte_mensajes"),
                            ChangeFilter::eq(QStringLiteral("ticket_id"), ticketId),
                            [this, ticketId](const PostgresChangePayload &p) {
                                // agregar comes last so that it sees only rows of the ticket on
                                // screen. When it answers false the pane gets nothing, which keeps
                                // the pane and m_mensajes holding the same messages.
                                if (TicketsSoporte::texto(p.newRecord, "ticket_id") != ticketId || !muestra(ticketId) ||
                                    !m_mensajes.agregar(p.newRecord))
                                    return;
                                m_panel->agregarMensaje(p.newRecord);
                                contarNoLeidos();
                                _buildChatPanel();
                            })
        .subscribe([this, ticketId](RealtimeSubscribeStatus status, const QString &) {
            // The join is answered later, when another ticket may already be picked; then there is
            // nothing to fill in.
            if (status == RealtimeSubscribeStatus::Subscribed && muestra(ticketId))
                _recuperarMensajes(ticketId);
        });
}

PageTask<> SoporteSuperAdminScreen::_recuperarMensajes(QString ticketId) {
    // Taken before the wait and handed to completar with the rows, which ties them to the
    // conversation the read began in. muestra alone compares only ids.
    const int ticket = m_mensajes.ticket();
    try {
        const QList<QJsonObject> leidos = co_await TicketsSoporteService::mensajes(ticketId);
        if (!muestra(ticketId))
            co_return;
        const QList<QJsonObject> nuevas = m_mensajes.completar(ticket, leidos);
        // Only the rows that completar returns as new are added; the rest of the answer is already
        // in the pane.
        for (const QJsonObject &f : nuevas)
            m_panel->agregarMensaje(f);
        if (!nuevas.isEmpty()) {
            contarNoLeidos();
            _buildChatPanel();
        }
    } catch (const std::exception &e) {
        Log::warning(lcSoporteDesk(), QStringLiteral("No se leyeron los mensajes: %1").arg(ServiceText::forLog(e)));
    }
}

// m_enviando drops a second send while the first is being stored, so a double press does not store
// the reply twice. The early exits below do not emit accionTerminada.
PageTask<> SoporteSuperAdminScreen::_enviarMensaje() {
    const QString t = m_panel->campo()->text().trimmed();
    const std::optional<QString> operador = CurrentUser::authId();
    if (t.isEmpty() || !m_elegido || !operador || m_enviando)
        co_return;
    const QString estado = TicketsSoporte::texto(*m_elegido, "estado");
    if (estado == TicketsSoporte::kCerrado) {
        _mostrarMensaje(QStringLiteral("No se pueden enviar mensajes a un ticket cerrado"));
        co_return;
    }
    if (estado == TicketsSoporte::kPendiente) {
        _mostrarMensaje(QStringLiteral("Debes aceptar el ticket primero para abrir el chat"));
        co_return;
    }
    // Copied before the wait, because m_elegido may be another ticket when the store ends.
    const QString ticketId = TicketsSoporte::texto(*m_elegido, "id");
    m_enviando = true;
    try {
        co_await TicketsSoporteService::enviar(ticketId, *operador, TicketsSoporte::kSoporte, t);
        m_enviando = false;
        // Clears the field only after success, so a failed reply can be sent again, and only while
        // the same ticket is shown, so text typed for another one is kept.
        if (muestra(ticketId))
            m_panel->campo()->clear();
        // Reads the stored messages again to bring in the reply; it returns at once if another
        // ticket has been picked.
        _cargarMensajes(ticketId);
    } catch (const std::exception &e) {
        m_enviando = false;
        _mostrarMensaje(QStringLiteral("Error al enviar mensaje: ") + ServiceText::forUser(e));
    }
    Q_EMIT accionTerminada();
}

void SoporteSuperAdminScreen::tomarFila(const QJsonObject &fila) {
    if (!m_elegido || TicketsSoporte::texto(fila, "id") != TicketsSoporte::texto(*m_elegido, "id"))
        return;
    // Only these two fields are taken; the others stay as the list read them. A key absent from
    // `fila` gives an undefined value, and inserting that removes the key from m_elegido.
    // m_tickets is not touched, so the list needs the reload that callers start.
    for (const char *clave : {"estado", "assigned_to"})
        m_elegido->insert(QLatin1String(clave), fila.value(QLatin1String(clave)));
    _buildChatPanel();
}

PageTask<> SoporteSuperAdminScreen::_aceptarTicket() {
    const std::optional<QString> operador = CurrentUser::authId();
    if (!m_elegido || !operador)
        co_return;
    const QString id = TicketsSoporte::texto(*m_elegido, "id");
    try {
        const QJsonObject fila = co_await TicketsSoporteService::cambiarEstado(id, TicketsSoporte::kAbierto, *operador);
        // Shows the new state from the stored row without waiting for the list. The two loads
        // after it are started but not awaited, so accionTerminada can come before they end.
        tomarFila(fila);
        _cargarMensajes(id);
        _cargarTickets();
        _mostrarMensaje(QStringLiteral("Ticket aceptado. El chat está ahora abierto."));
    } catch (const std::exception &e) {
        _mostrarMensaje(QStringLiteral("Error al aceptar ticket: ") + ServiceText::forUser(e));
        _cargarTickets();
    }
    Q_EMIT accionTerminada();
}

PageTask<> SoporteSuperAdminScreen::_rechazarTicket() {
    if (!m_elegido)
        co_return;
    auto *pregunta = new MessageDialog(this, QStringLiteral("Rechazar Ticket"),
                                       QStringLiteral("¿Estás seguro de que deseas rechazar este ticket? El ticket "
                                                      "será cerrado y se notificará a la empresa."));
    pregunta->addButton(QStringLiteral("Cancelar"), QDialog::Rejected);
    pregunta->addButton(QStringLiteral("Rechazar"), QDialog::Accepted, true, true);
    // Copied before the question opens, so the answer applies to the ticket that was asked about,
    // whatever m_elegido holds by then.
    const QString id = TicketsSoporte::texto(*m_elegido, "id");
    // Any result but Accepted leaves the ticket as it is and ends without accionTerminada.
    if (co_await Dialogs::openDismissible(pregunta) != QDialog::Accepted)
        co_return;
    try {
        const QJsonObject fila = co_await TicketsSoporteService::rechazar(id);
        tomarFila(fila);
        _cargarMensajes(id);
        _cargarTickets();
        _mostrarMensaje(QStringLiteral("Ticket rechazado. Se ha notificado a la empresa."));
    } catch (const std::exception &e) {
        _mostrarMensaje(QStringLiteral("Error al rechazar ticket: ") + ServiceText::forUser(e));
        // The pane goes by the stored row again.
        _cargarTickets();
    }
    Q_EMIT accionTerminada();
}

PageTask<> SoporteSuperAdminScreen::_cerrarTicket() {
    if (!m_elegido)
        co_return;
    auto *pregunta = new MessageDialog(
        this, QStringLiteral("Cerrar Ticket"),
        QStringLiteral("¿Estás seguro de que deseas cerrar este ticket? No se podrán enviar más mensajes."));
    pregunta->addButton(QStringLiteral("Cancelar"), QDialog::Rejected);
    QPushButton *cerrar = pregunta->addButton(QStringLiteral("Cerrar"), QDialog::Accepted, true);
    cerrar->setStyleSheet(QStringLiteral("QPushButton { background: #6B7280; color: white; border: none;"
                                         " border-radius: 6px; padding: 8px 16px; font-weight: bold; }"));
    // As in _rechazarTicket, the id is fixed before the dialog waits.
    const QString id = TicketsSoporte::texto(*m_elegido, "id");
    if (co_await Dialogs::openDismissible(pregunta) != QDialog::Accepted)
        co_return;
    try {
        const QJsonObject fila = co_await TicketsSoporteService::cambiarEstado(id, TicketsSoporte::kCerrado);
        // Closing starts no new read of the messages, unlike a rejection: the conversation stays
        // as it is and only the state shown around it changes.
        tomarFila(fila);
        _cargarTickets();
        _mostrarMensaje(QStringLiteral("Ticket cerrado exitosamente"));
    } catch (const std::exception &e) {
        _mostrarMensaje(QStringLiteral("Error al cerrar ticket: ") + ServiceText::forUser(e));
        _cargarTickets();
    }
    Q_EMIT accionTerminada();
}

// The box already shows the new choice when this starts, while m_elegido holds the old state until
// tomarFila runs. That is why a failure can put the box back by drawing again from m_elegido. No
// question is asked first, unlike in _rechazarTicket and _cerrarTicket.
PageTask<> SoporteSuperAdminScreen::_cambiarEstado(QString estado) {
    if (!m_elegido)
        co_return;
    const QString id = TicketsSoporte::texto(*m_elegido, "id");
    try {
        const QJsonObject fila = co_await TicketsSoporteService::cambiarEstado(id, estado);
        tomarFila(fila);
        _cargarTickets();
        _mostrarMensaje(QStringLiteral("Estado actualizado a: ") + estado.toUpper());
    } catch (const std::exception &e) {
        _buildChatPanel(); // the list shows the stored state again
        _mostrarMensaje(QStringLiteral("Error al actualizar estado: ") + ServiceText::forUser(e));
        _cargarTickets();
    }
    Q_EMIT accionTerminada();
}
