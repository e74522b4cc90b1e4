/*
 * Builds the staff view of one support conversation on top of ConversacionSoporte, which supplies
 * the message reading, the body and the marking used here. The constructor lays out the header and
 * body, then queues the subscription and the first load. From there messages come in two ways:
 * _cargarMensajes() reads them in bulk, and the realtime handlers pass single rows to recibir().
 * burbujaDe() turns a message into what is drawn, and autor() supplies the signed-in id. Both ways
 * in depend on m_conversacionId having a valid shape.
 */
#include "screens/soporte/chat_admin_conversacion_screen.h"

#include "models/id_orden.h"
#include "platform/clock.h"
#include "platform/log.h"
#include "platform/supabase/supabase_client.h"
#include "platform/ui/icons.h"
#include "platform/ui/navigator.h"
#include "services/current_user.h"
#include "services/service_text.h"
#include "services/soporte/tiempos_soporte.h"
#include "widgets/profile_avatar.h"
#include "widgets/shared_layout.h"
#include "widgets/soporte/estilo_soporte.h"
#include "widgets/soporte/lista_burbujas.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QToolButton>
#include <QVBoxLayout>

Q_LOGGING_CATEGORY(lcChatVista, "quenzar.chat.admin.conversation")

using namespace std::chrono_literals;

namespace {

// Placeholder for a conversation without messages; the stretches above and below keep the text in
// the vertical middle.
QWidget *sinMensajes(QWidget *parent) {
    auto *w = new QWidget(parent);
    w->setObjectName(QStringLiteral("sinMensajes"));
    auto *v = new QVBoxLayout(w);
    auto *t = new QLabel(QStringLiteral("No hay mensajes"), w);
    t->setStyleSheet(QStringLiteral("color: #9E9E9E; font-size: 16px;"));
    v->addStretch();
    v->addWidget(t, 0, Qt::AlignCenter);
    v->addStretch();
    return w;
}

} // namespace

// The name and photo parameters are moved into members first, so the body must read
// m_repartidorNombre and m_repartidorFoto; the parameters no longer hold their values.
ChatAdminConversacionScreen::ChatAdminConversacionScreen(QString conversacionId, QString repartidorNombre,
                                                         std::optional<QString> repartidorFoto, QWidget *parent)
    : ConversacionSoporte(std::move(conversacionId), Opciones{false, false, false}, parent)
    , m_repartidorNombre(std::move(repartidorNombre))
    , m_repartidorFoto(std::move(repartidorFoto)) {
    setObjectName(QStringLiteral("ChatAdminConversacionScreen"));
    auto *contenido = new QWidget;
    contenido->setObjectName(QStringLiteral("conversacionContenido"));
    auto *columna = new QVBoxLayout(contenido);
    columna->setContentsMargins(0, 0, 0, 0);
    columna->setSpacing(0);

    auto *cabecera = new QWidget(contenido);
    cabecera->setObjectName(QStringLiteral("cabeceraConversacion"));
    cabecera->setAttribute(Qt::WA_StyledBackground);
    cabecera->setStyleSheet(QStringLiteral("#cabeceraConversacion { background: #263238; } QLabel { color: white; }"));
    auto *ch = new QHBoxLayout(cabecera);
    ch->setContentsMargins(10, 8, 16, 8);
    auto *atras = new QToolButton(cabecera);
    atras->setObjectName(QStringLiteral("atras"));
    atras->setAutoRaise(true);
    atras->setToolTip(QStringLiteral("Volver"));
    atras->setIcon(Icons::icon(QStringLiteral("arrow_back"), Qt::white, 24));
    // The navigator is looked up at click time, when the screen already sits inside its page; with
    // none found the click does nothing.
    connect(atras, &QToolButton::clicked, this, [this] {
        if (Navigator *n = Navigator::of(this))
            n->popPage(this);
    });
    ch->addWidget(atras);
    auto *avatar = new ProfileAvatar(m_repartidorFoto, EstiloSoporte::inicial(m_repartidorNombre, QStringLiteral("R")),
                                     18, EstiloSoporte::Naranja, Qt::white, 15, cabecera);
    avatar->setObjectName(QStringLiteral("avatarRepartidor"));
    ch->addWidget(avatar);
    auto *nombre = new QLabel(m_repartidorNombre, cabecera);
    nombre->setObjectName(QStringLiteral("nombreRepartidor"));
    nombre->setStyleSheet(QStringLiteral("font-size: 17px; font-weight: bold;"));
    ch->addWidget(nombre, 1);
    columna->addWidget(cabecera);

    columna->addWidget(construirCuerpo(sinMensajes(nullptr)), 1);

    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(new SharedLayout(contenido, QStringLiteral("chat_soporte"), this));

    // Queued so that it runs from the event loop after construction, which gives the creator time
    // to connect to mensajesCargados(). With this as context, the call is dropped if the screen is
    // destroyed first. The subscription is started before the load, so the channel is already
    // being set up while the messages are read.
    QMetaObject::invokeMethod(
        this,
        [this] {
            _suscribirseAMensajes();
            _cargarMensajes();
        },
        Qt::QueuedConnection);
}

std::optional<QString> ChatAdminConversacionScreen::autor() const {
    return CurrentUser::authId();
}

// The side, colours and avatar depend on one test, whether the author is the signed-in account.
// Only bubbles of others get a name and a border.
Burbuja ChatAdminConversacionScreen::burbujaDe(const MensajeChat &m) const {
    Burbuja b;
    b.id = m.id;
    b.texto = m.mensaje;
    b.propio = m.remitenteAuthId == CurrentUser::authId().value_or(QString());
    b.fotoUrl = m.fotoUrl;
    // A message without a creation date keeps an empty time label; the optional must not be
    // dereferenced then.
    b.hora = m.createdAt ? TiemposSoporte::etiquetaBurbuja(*m.createdAt, appClock().now()) : QString();
    b.colorHora = QColor(0x9E, 0x9E, 0x9E);
    if (b.propio) {
        b.avatar = {EstiloSoporte::Verde, QStringLiteral("verified"), {}, {}};
        b.fondo = EstiloSoporte::Azul;
        b.colorTexto = Qt::white;
    } else {
        // The courier's messages and those of other staff members alike.
        b.avatar = {EstiloSoporte::Naranja, QStringLiteral("scooter"), {}, {}};
        b.nombre = m_repartidorNombre;
        b.colorNombre = QColor(0x75, 0x75, 0x75);
        b.fondo = Qt::white;
        b.borde = QColor(0xE0, 0xE0, 0xE0);
        b.colorTexto = EstiloSoporte::Texto;
    }
    return b;
}

// Reads, draws, marks as read and scrolls, in that order, so messages are marked only after they
// have been drawn. mensajesCargados() goes out on every outcome, including a refused id, because
// the exceptions are caught before it.
PageTask<> ChatAdminConversacionScreen::_cargarMensajes() {
    try {
        // Thrown inside the try so that a malformed id ends like a failed read: logged, loading
        // flag cleared, view redrawn.
        if (!IdOrden::esValido(m_conversacionId))
            throw std::invalid_argument("la conversación no es válida");
        // On false nothing is drawn, marked or scrolled, and m_cargando stays as it was.
        if (co_await leerMensajes()) {
            m_cargando = false;
            _redibujar();
            co_await _marcarComoLeidos();
            _scrollToBottom(300ms);
        }
    } catch (const std::exception &e) {
        Log::error(lcChatVista(), QStringLiteral("Error al cargar mensajes: %1").arg(ServiceText::forLog(e)));
        m_cargando = false;
        _redibujar();
    }
    Q_EMIT mensajesCargados();
}

PageTask<> ChatAdminConversacionScreen::_marcarComoLeidos() {
    co_await marcarMostrados(std::nullopt);
}

void ChatAdminConversacionScreen::_suscribirseAMensajes() {
    // A malformed id never reaches the channel name or the filter; the load reports it instead.
    if (!IdOrden::esValido(m_conversacionId))
        return;
    const ChangeFilter filtro = ChangeFilter::eq(QStringLiteral("conversacion_id"), m_conversacionId);
    RealtimeChannel *canal = supabase().channel(QStringLiteral("mensajes_soporte_admin_") + m_conversacionId, this);
    canal
        ->onPostgresChanges(PostgresChangeEvent::Insert, QStringLiteral("mensajes_soporte"), filtro,
                            [this](const PostgresChangePayload &p) {
                                const MensajeChat m = MensajeChat::fromJson(p.newRecord);
                                // A row without an id cannot be matched to a bubble, so the
                                // conversation is read again in full.
                                if (m.id.isEmpty()) {
                                    _cargarMensajes();
                                    return;
                                }
                                recibir(m, true);
                                _scrollToBottom(100ms);
                                const std::optional<QString> yo = CurrentUser::authId();
                                // One's own message needs no read mark, and with nobody signed in
                                // there is no reader to mark for.
                                if (yo && m.remitenteAuthId != *yo)
                                    _marcarComoLeidos();
                            })
        .onPostgresChanges(
            PostgresChangeEvent::Update, QStringLiteral("mensajes_soporte"), filtro,
            [this](const PostgresChangePayload &p) { recibir(MensajeChat::fromJson(p.newRecord), false); });
    // Handed over only after both the insert and the update binding are registered on the channel.
    seguir(canal);
}
