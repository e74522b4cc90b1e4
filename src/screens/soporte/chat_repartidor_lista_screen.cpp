/*
 * Shows a courier one card for each person who wrote to him in his open support conversation,
 * latest message first. The constructor queues _cargarDatos, which finds the conversation, reads
 * its senders into m_entradas and then subscribes to new and updated message rows. Read marks and
 * new messages are folded into m_entradas, and _redibujar rebuilds the cards from it, so a change
 * to the entries or to m_marcas shows only after a redraw. Opening a card pushes that person's
 * filtered chat and reads the list again afterwards. Reads can overlap, so they are numbered and
 * only the newest may replace the entries.
 */
#include "screens/soporte/chat_repartidor_lista_screen.h"

#include "models/id_orden.h"
#include "models/usuario.h"
#include "platform/clock.h"
#include "platform/log.h"
#include "platform/supabase/supabase_client.h"
#include "platform/ui/elided_label.h"
#include "platform/ui/icons.h"
#include "platform/ui/navigator.h"
#include "platform/ui/snack_bar.h"
#include "platform/ui/spinner.h"
#include "screens/soporte/chat_soporte_filtrado_screen.h"
#include "services/chat_soporte_service.h"
#include "services/current_user.h"
#include "services/service_text.h"
#include "services/soporte/tiempos_soporte.h"
#include "widgets/barra_pagina.h"
#include "widgets/profile_avatar.h"
#include "widgets/soporte/estilo_soporte.h"

#include <QFrame>
#include <QGraphicsDropShadowEffect>
#include <QHBoxLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QScrollArea>
#include <QScrollBar>
#include <QStackedWidget>
#include <QVBoxLayout>

Q_LOGGING_CATEGORY(lcChatRepartidor, "quenzar.chat.courier")

using namespace std::chrono_literals;

namespace {

constexpr int kArrastreRecarga = 80; // pixels pulled down at the top of the list

QString nombrePersona(const PersonaChat &p) {
    return p.nombre.value_or(QStringLiteral("Usuario"));
}

// A person without a role counts as an employee everywhere on this screen: colour, symbol, visible
// name and the role handed to the opened chat. Go through here rather than reading p.rol, or an
// empty role reaches the style helpers.
QString rolDe(const PersonaChat &p) {
    return p.rol.isEmpty() ? Rol::Empleado : p.rol;
}

// Page 1 of the stack, shown when loading has ended with no entries. The stretches at both ends
// keep the block centred vertically.
QWidget *sinConversaciones(QWidget *parent) {
    auto *w = new QWidget(parent);
    w->setObjectName(QStringLiteral("sinConversaciones"));
    auto *v = new QVBoxLayout(w);
    auto *icono = new QLabel(w);
    icono->setPixmap(Icons::pixmap(QStringLiteral("chat"), QColor(0xBD, 0xBD, 0xBD), 80));
    auto *titulo = new QLabel(QStringLiteral("No hay conversaciones"), w);
    titulo->setStyleSheet(QStringLiteral("font-size: 18px; font-weight: bold; color: #757575;"));
    auto *linea = new QLabel(QStringLiteral("Cuando recibas mensajes de soporte,") + QLatin1Char('\n') +
                                 QStringLiteral("aparecerán aquí"),
                             w);
    linea->setAlignment(Qt::AlignCenter);
    linea->setStyleSheet(QStringLiteral("color: #9E9E9E;"));
    v->addStretch();
    v->addWidget(icono, 0, Qt::AlignCenter);
    v->addWidget(titulo, 0, Qt::AlignCenter);
    v->addWidget(linea, 0, Qt::AlignCenter);
    v->addStretch();
    return w;
}

// The round picture of a staff member: his photo, or his role's symbol on the role's colour; a verified badge for
// administrators and a blue dot while his new message waits.
QWidget *avatarPersona(const PersonaChat &p, bool marcado, QWidget *parent) {
    auto *host = new QWidget(parent);
    // The host is 4 px larger than the 48 px circle, which sits at (2, 2), so the badge and the
    // dot can overlap its edge. Both end flush with the host: the badge at 34 + 18 = 52, the dot
    // at 38 + 14 = 52. Changing one size means moving the others.
    host->setFixedSize(52, 52);
    const QString rol = rolDe(p);
    QWidget *circulo = nullptr;
    // An empty photo string is passed on as "no photo", and the role symbol is drawn instead.
    if (ProfileAvatar::fotoUsable(p.foto.isEmpty() ? std::nullopt : std::optional<QString>(p.foto))) {
        circulo = new ProfileAvatar(p.foto, nombrePersona(p), 24, EstiloSoporte::colorRol(rol), Qt::white, 16, host);
    } else {
        auto *l = new QLabel(host);
        l->setFixedSize(48, 48);
        l->setAlignment(Qt::AlignCenter);
        l->setPixmap(Icons::pixmap(EstiloSoporte::iconoRol(rol), Qt::white, 26));
        l->setStyleSheet(
            QStringLiteral("background: %1; border-radius: 24px;").arg(EstiloSoporte::colorRol(rol).name()));
        circulo = l;
    }
    circulo->move(2, 2);
    if (rol == Rol::Administrador) {
        auto *insignia = new QLabel(host);
        insignia->setObjectName(QStringLiteral("insigniaAdministrador"));
        insignia->setFixedSize(18, 18);
        insignia->setAlignment(Qt::AlignCenter);
        insignia->setPixmap(Icons::pixmap(QStringLiteral("verified"), Qt::white, 13));
        insignia->setStyleSheet(QStringLiteral("background: #4CAF50; border: 2px solid white; border-radius: 9px;"));
        insignia->move(34, 34);
    }
    if (marcado) {
        auto *punto = new QLabel(host);
        punto->setObjectName(QStringLiteral("puntoNuevo"));
        punto->setFixedSize(14, 14);
        punto->setStyleSheet(QStringLiteral("background: #1976D2; border: 2px solid white; border-radius: 7px;"));
        punto->move(38, 0);
    }
    for (QWidget *w : host->findChildren<QWidget *>())
        w->setAttribute(Qt::WA_TransparentForMouseEvents);
    return host;
}

} // namespace

// Keeps the unread pill narrow: 99 gives "99", while 100 and above give "99+".
QString ChatRepartidorListaScreen::contador(int noLeidos) {
    return noLeidos >= 100 ? QStringLiteral("99+") : QString::number(noLeidos);
}

ChatRepartidorListaScreen::ChatRepartidorListaScreen(QWidget *parent)
    : QWidget(parent) {
    setObjectName(QStringLiteral("ChatRepartidorListaScreen"));
    setAttribute(Qt::WA_StyledBackground);
    setStyleSheet(QStringLiteral("#ChatRepartidorListaScreen { background: #F5F5F5; }"));
    auto *root = new QVBoxLayout(this);
    root->setContentsMargins(0, 0, 0, 0);
    root->setSpacing(0);
    root->addWidget(barraPagina(this, QStringLiteral("Chat de Soporte")));

    // The order in which pages are added is what _redibujar relies on: 0 is the spinner, 1 the
    // empty notice, 2 the list.
    m_cuerpo = new QStackedWidget(this);
    auto *espera = new QWidget(m_cuerpo);
    auto *ev = new QVBoxLayout(espera);
    ev->addWidget(new Spinner(espera), 0, Qt::AlignCenter);
    m_cuerpo->addWidget(espera);
    m_cuerpo->addWidget(sinConversaciones(m_cuerpo));
    auto *listado = new QWidget(m_cuerpo);
    auto *lv = new QVBoxLayout(listado);
    lv->setContentsMargins(0, 0, 0, 0);
    lv->setSpacing(0);
    m_recargando = new Spinner(listado, 26);
    m_recargando->setObjectName(QStringLiteral("recargando"));
    m_recargando->hide();
    lv->addWidget(m_recargando, 0, Qt::AlignHCenter);
    m_scroll = new QScrollArea(listado);
    m_scroll->setObjectName(QStringLiteral("entradas"));
    m_scroll->setWidgetResizable(true);
    m_scroll->setFrameShape(QFrame::NoFrame);
    m_scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    auto *tarjetas = new QWidget(m_scroll);
    tarjetas->setObjectName(QStringLiteral("tarjetas"));
    tarjetas->setStyleSheet(QStringLiteral("#tarjetas { background: transparent; }"));
    m_tarjetas = new QVBoxLayout(tarjetas);
    m_tarjetas->setContentsMargins(12, 12, 12, 12);
    m_tarjetas->setSpacing(10);
    // This stretch stays the last item of the layout for good. It pushes the cards to the top, and
    // _redibujar both clears and inserts in front of it.
    m_tarjetas->addStretch();
    m_scroll->setWidget(tarjetas);
    m_scroll->viewport()->installEventFilter(this);
    lv->addWidget(m_scroll, 1);
    m_cuerpo->addWidget(listado);
    root->addWidget(m_cuerpo, 1);
    _redibujar();
    // Queued, so the load starts from the event loop after the constructor has returned, and
    // whoever creates the screen can connect to entradasCargadas first.
    QMetaObject::invokeMethod(
        this, [this] { _cargarDatos(); }, Qt::QueuedConnection);
}

// Serves two kinds of watched widget: the cards, recognised by their "indice" property, and the
// scroll viewport, for the pull gesture.
bool ChatRepartidorListaScreen::eventFilter(QObject *watched, QEvent *event) {
    if (event->type() == QEvent::MouseButtonRelease && watched->property("indice").isValid() &&
        static_cast<QMouseEvent *>(event)->button() == Qt::LeftButton) {
        const int i = watched->property("indice").toInt();
        // The index is the entry's position at the last redraw. The range check covers a list that
        // has shrunk since, and abrir gets its own copy of the entry.
        if (i >= 0 && i < m_entradas.size())
            abrir(m_entradas.at(i));
        return true;
    }
    // Pull-to-refresh: a drag down that starts with the list at its top.
    if (watched == m_scroll->viewport()) {
        if (event->type() == QEvent::MouseButtonPress) {
            auto *e = static_cast<QMouseEvent *>(event);
            // -1 means no pull is being followed. A press with the list scrolled down stores -1 as
            // well, so dragging back up to the top does not reload.
            m_arrastreDesde = m_scroll->verticalScrollBar()->value() == 0 ? int(e->position().y()) : -1;
        } else if (event->type() == QEvent::MouseMove && m_arrastreDesde >= 0) {
            auto *e = static_cast<QMouseEvent *>(event);
            // The distance must exceed the threshold: a press at y = 20 reloads at y = 101, not at
            // 100. The start is reset before reloading, so the moves that follow in the same drag
            // do not start further reads.
            if (int(e->position().y()) - m_arrastreDesde > kArrastreRecarga) {
                m_arrastreDesde = -1;
                recargar();
            }
        } else if (event->type() == QEvent::MouseButtonRelease) {
            m_arrastreDesde = -1;
        }
    }
    return QWidget::eventFilter(watched, event);
}

// The small spinner above the list shows the reload while the old cards stay visible. It is hidden
// after a failed read too, because _cargarConversaciones catches the error itself.
PageTask<> ChatRepartidorListaScreen::recargar() {
    m_recargando->show();
    co_await _cargarConversaciones();
    m_recargando->hide();
}

// Finds a card by the object name _redibujar gives it; null when that person has no card.
QFrame *ChatRepartidorListaScreen::tarjeta(const QString &authId) const {
    return m_scroll->widget()->findChild<QFrame *>(QStringLiteral("tarjeta_") + authId);
}

// Rebuilds every card from m_entradas and picks the page. It has to run after each reordering,
// since a card's "indice" is its entry's position and a stale one would open another person's
// chat.
void ChatRepartidorListaScreen::_redibujar() {
    m_cuerpo->setCurrentIndex(m_cargando ? 0 : m_entradas.isEmpty() ? 1 : 2);
    while (m_tarjetas->count() > 1) {
        // Later: a tap on a card rebuilds the list from inside the card's own event.
        QLayoutItem *item = m_tarjetas->takeAt(0);
        // Old cards live on until the event loop deletes them. Without its name a dying card
        // cannot be returned by tarjeta() in place of its successor, and without the filter it can
        // no longer open an entry with an outdated index.
        item->widget()->setObjectName(QString());
        item->widget()->removeEventFilter(this);
        item->widget()->hide();
        item->widget()->deleteLater();
        // takeAt hands the layout item to the caller, and deleting it does not delete the widget,
        // which is why the two are released separately.
        delete item;
    }
    // Read once, so all date labels of one redraw are measured from the same moment.
    const QDateTime ahora = appClock().now();
    int i = 0;
    for (const RemitenteChat &e : std::as_const(m_entradas)) {
        const PersonaChat &p = e.persona;
        const QString rol = rolDe(p);
        // The highlight is separate from the unread count: it comes from messages that arrived
        // while the screen was live and stays, through reloads too, until the card is opened.
        const bool marcado = m_marcas.contains(p.authId);
        auto *card = new QFrame(m_scroll->widget());
        card->setObjectName(QStringLiteral("tarjeta_") + p.authId);
        card->setCursor(Qt::PointingHandCursor);
        card->setProperty("marcada", marcado);
        // The rule is bound to the card's object name, so the border and background do not spread
        // to the labels inside it.
        card->setStyleSheet(
            marcado ? QStringLiteral("#%1 { background: #EEF5FD; border: 2px solid #1976D2;"
                                     " border-radius: 12px; }")
                          .arg(card->objectName())
                    : QStringLiteral("#%1 { background: white; border-radius: 12px; }").arg(card->objectName()));
        auto *sombra = new QGraphicsDropShadowEffect(card);
        sombra->setBlurRadius(marcado ? 16 : 6);
        sombra->setOffset(0, marcado ? 3 : 1);
        sombra->setColor(QColor(0, 0, 0, marcado ? 70 : 35));
        card->setGraphicsEffect(sombra);
        auto *h = new QHBoxLayout(card);
        h->setContentsMargins(12, 12, 12, 12);
        h->setSpacing(12);
        h->addWidget(avatarPersona(p, marcado, card));
        auto *v = new QVBoxLayout;
        v->setSpacing(3);
        auto *fila = new QHBoxLayout;
        auto *nombre = new ElidedLabel(card);
        nombre->setText(EstiloSoporte::nombreVisible(rol, nombrePersona(p)));
        nombre->setObjectName(QStringLiteral("nombre"));
        nombre->setStyleSheet(QStringLiteral("font-weight: bold; font-size: 15px; color: %1;")
                                  .arg(EstiloSoporte::colorNombreRol(rol, EstiloSoporte::Texto).name()));
        fila->addWidget(nombre, 1);
        if (!e.noLeidos.isEmpty()) {
            auto *pill = new QLabel(contador(int(e.noLeidos.size())), card);
            pill->setObjectName(QStringLiteral("noLeidos"));
            pill->setStyleSheet(QStringLiteral("background: #1976D2; color: white; border-radius: 10px;"
                                               " padding: 2px 8px; font-weight: bold; font-size: 12px;"));
            fila->addWidget(pill);
        }
        v->addLayout(fila);
        auto *ultimo = new ElidedLabel(card);
        ultimo->setObjectName(QStringLiteral("ultimoMensaje"));
        ultimo->setStyleSheet(QStringLiteral("color: #616161;"));
        const QString t = e.ultimoMensaje.isEmpty() ? QStringLiteral("Sin mensajes") : e.ultimoMensaje;
        // One line, ending in "…" when cut (a message of several lines too); the whole message is its tooltip then.
        ultimo->setText(t.simplified());
        v->addWidget(ultimo);
        auto *fecha = new QLabel(
            e.ultimoMensajeFecha ? TiemposSoporte::etiquetaRepartidor(*e.ultimoMensajeFecha, ahora) : QString(), card);
        fecha->setObjectName(QStringLiteral("fecha"));
        fecha->setStyleSheet(QStringLiteral("color: #9E9E9E; font-size: 12px;"));
        v->addWidget(fecha);
        h->addLayout(v, 1);
        auto *flecha = new QLabel(card);
        flecha->setPixmap(Icons::pixmap(QStringLiteral("chevron_right"), QColor(0x9E, 0x9E, 0x9E), 22));
        h->addWidget(flecha);
        // Mouse events pass through everything inside the card, so a tap on the name or the
        // picture reaches the card itself, where the event filter listens.
        for (QWidget *w : card->findChildren<QWidget *>())
            w->setAttribute(Qt::WA_TransparentForMouseEvents);
        // A tap opens the staff member's conversation.
        card->installEventFilter(this);
        card->setProperty("indice", i++);
        m_tarjetas->insertWidget(m_tarjetas->count() - 1, card);
        card->show();
    }
}

// Latest message first. An entry without a date compares as an invalid QDateTime, which is earlier
// than any valid one, and so goes last; entries with equal dates keep their order.
void ChatRepartidorListaScreen::ordenar() {
    std::stable_sort(m_entradas.begin(), m_entradas.end(), [](const RemitenteChat &a, const RemitenteChat &b) {
        return a.ultimoMensajeFecha.value_or(QDateTime()) > b.ultimoMensajeFecha.value_or(QDateTime());
    });
}

// Finds the user and his open conversation, then loads and subscribes. A missing user, tenant or
// conversation, or a failed lookup, all end at the empty notice without a subscription;
// entradasCargadas is still emitted, so a listener is not left waiting.
PageTask<> ChatRepartidorListaScreen::_cargarDatos() {
    const CurrentUserResult usuario = co_await CurrentUser::loadCurrentTenantId();
    if (usuario.ok() && usuario.usuario.tenantId) {
        m_tenantId = usuario.usuario.tenantId;
        // Set before the subscription exists, because alLlegarMensaje compares each author with it
        // to drop the courier's own messages.
        m_authId = usuario.usuario.authId;
        try {
            const std::optional<QString> id = co_await ChatSoporteService::conversacionAbierta(m_authId, *m_tenantId);
            // Only a key of the backend's shape goes into a filter or a channel name.
            if (id && IdOrden::esValido(*id))
                m_conversacionId = id;
        } catch (const std::exception &e) {
            Log::error(lcChatRepartidor(),
                       QStringLiteral("Error al buscar la conversación: %1").arg(ServiceText::forLog(e)));
        }
    }
    if (!m_conversacionId) {
        m_cargando = false;
        _redibujar();
        Q_EMIT entradasCargadas();
        co_return;
    }
    co_await _cargarConversaciones();
    _suscribirseAMensajes();
}

PageTask<> ChatRepartidorListaScreen::_cargarConversaciones() {
    if (!m_conversacionId) {
        m_cargando = false;
        _redibujar();
        co_return;
    }
    // Numbers the reads. If read 1 is still running when a pull starts read 2, m_cargaActual
    // becomes 2, and whatever read 1 brings is dropped, even when it ends last.
    const int carga = ++m_cargaActual;
    // The held marks are cleared only when no other read is running; a second read that starts
    // meanwhile must not discard those gathered during the first.
    if (m_cargasEnCurso++ == 0)
        m_marcasDuranteCarga.clear();
    try {
        QList<RemitenteChat> entradas = co_await ConversacionesSoporteService::remitentes(*m_conversacionId);
        --m_cargasEnCurso;
        if (carga == m_cargaActual) {
            m_entradas = std::move(entradas);
            // The rows just read may predate marks that arrived during the read, so those are
            // applied again in order of arrival. Repeating one is harmless, as it only adds or
            // removes a message id.
            for (const QJsonObject &fila : std::as_const(m_marcasDuranteCarga))
                plegarMarca(fila);
            ordenar();
        }
    } catch (const std::exception &e) {
        --m_cargasEnCurso;
        Log::error(lcChatRepartidor(), QStringLiteral("Error al cargar mensajes: %1").arg(ServiceText::forLog(e)));
    }
    m_cargando = false;
    _redibujar();
    Q_EMIT entradasCargadas();
}

void ChatRepartidorListaScreen::_suscribirseAMensajes() {
    if (!m_conversacionId)
        return;
    // Both events are limited to this conversation's rows and share one handler, which tells them
    // apart by eventType.
    const ChangeFilter filtro = ChangeFilter::eq(QStringLiteral("conversacion_id"), *m_conversacionId);
    m_canal = supabase().channel(QStringLiteral("mensajes_lista_conversaciones_") + *m_conversacionId, this);
    m_canal
        ->onPostgresChanges(PostgresChangeEvent::Insert, QStringLiteral("mensajes_soporte"), filtro,
                            [this](const PostgresChangePayload &p) { alCambiar(p); })
        .onPostgresChanges(PostgresChangeEvent::Update, QStringLiteral("mensajes_soporte"), filtro,
                           [this](const PostgresChangePayload &p) { alCambiar(p); })
        .subscribe();
}

void ChatRepartidorListaScreen::alCambiar(const PostgresChangePayload &p) {
    if (p.eventType == QLatin1String("UPDATE")) {
        // A read mark, from either side: folded without reading the list again.
        if (m_cargasEnCurso > 0)
            m_marcasDuranteCarga << p.newRecord;
        plegarMarca(p.newRecord);
        _redibujar();
        return;
    }
    alLlegarMensaje(p);
}

// Sets one message as read or unread in its sender's entry. Unread messages are kept by id, not as
// a number, so a repeated event cannot count twice. A row whose sender has no entry, such as the
// courier's own message, changes nothing.
void ChatRepartidorListaScreen::plegarMarca(const QJsonObject &fila) {
    const MensajeChat m = MensajeChat::fromJson(fila);
    for (RemitenteChat &e : m_entradas) {
        if (e.persona.authId != m.remitenteAuthId)
            continue;
        if (m.leido)
            e.noLeidos.remove(m.id);
        else
            e.noLeidos.insert(m.id);
    }
}

// Takes the payload by value: the coroutine can be suspended during the person lookup, after the
// channel callback that passed it has returned.
PageTask<> ChatRepartidorListaScreen::alLlegarMensaje(PostgresChangePayload p) {
    const QString autor = ServiceText::ofColumn(p.newRecord, "remitente_auth_id");
    // The courier's own messages never form an entry.
    if (autor.isEmpty() || autor == m_authId)
        co_return;
    // Marked before the entry is updated, so the redraw inside that update already draws the
    // highlight.
    m_marcas.insert(autor);
    co_await _actualizarConversacionConNuevoMensaje(autor, p.newRecord);
    _mostrarNotificacionNuevoMensaje(autor);
    Q_EMIT mensajeIncorporado();
}

PageTask<> ChatRepartidorListaScreen::_actualizarConversacionConNuevoMensaje(QString autor, QJsonObject fila) {
    const MensajeChat m = MensajeChat::fromJson(fila);
    // Searches afresh on each call. An iterator must not be kept across the co_await below,
    // because a reload finishing meanwhile replaces m_entradas.
    auto existente = [&] {
        return std::find_if(m_entradas.begin(), m_entradas.end(),
                            [&](const RemitenteChat &e) { return e.persona.authId == autor; });
    };
    std::optional<PersonaChat> persona;
    if (existente() == m_entradas.end()) {
        try {
            persona = co_await ConversacionesSoporteService::persona(autor);
        } catch (const std::exception &e) {
            Log::warning(lcChatRepartidor(), QStringLiteral("Remitente no encontrado: %1").arg(ServiceText::forLog(e)));
        }
    }
    // The lookup may have crossed a reload that added him.
    auto it = existente();
    if (it == m_entradas.end()) {
        // Without an entry and without the person's data no card can be built, so the list stays
        // as it is; the notice that follows then says "Alguien".
        if (!persona)
            co_return;
        RemitenteChat nueva;
        nueva.persona = *persona;
        m_entradas.prepend(nueva);
        it = m_entradas.begin();
    }
    it->ultimoMensaje = m.mensaje;
    it->ultimoMensajeFecha = m.createdAt;
    // If a reload has already brought this message, its id is in the set and the count stays the
    // same.
    if (!m.leido)
        it->noLeidos.insert(m.id);
    ordenar();
    _redibujar();
}

// Administrators are announced by their role, not by name; other senders by their own name, or
// "Usuario" when they have none.
void ChatRepartidorListaScreen::_mostrarNotificacionNuevoMensaje(const QString &autor) {
    QString nombre = QStringLiteral("Alguien");
    for (const RemitenteChat &e : std::as_const(m_entradas)) {
        if (e.persona.authId != autor)
            continue;
        if (rolDe(e.persona) == Rol::Administrador)
            nombre = QStringLiteral("Administrador");
        else
            nombre = nombrePersona(e.persona);
    }
    SnackBar::show(this, QStringLiteral("Nuevo mensaje de ") + nombre, SnackKind::Info, 3s, QStringLiteral("chat"));
}

// Takes the entry by value, since m_entradas can be replaced by a reload or an arriving message
// while the chat is open.
PageTask<> ChatRepartidorListaScreen::abrir(RemitenteChat entrada) {
    Navigator *navigator = Navigator::of(this);
    if (!navigator || !m_conversacionId)
        co_return;
    // The highlight is removed and redrawn before the push, so the card is already plain behind
    // the chat.
    m_marcas.remove(entrada.persona.authId);
    _redibujar();
    co_await navigator->push(new ChatSoporteFiltradoScreen(*m_conversacionId, entrada.persona.authId,
                                                           nombrePersona(entrada.persona), rolDe(entrada.persona),
                                                           entrada.persona.foto));
    // Read again after the chat, so the unread counts and last messages reflect what happened in
    // it.
    co_await _cargarConversaciones();
}
