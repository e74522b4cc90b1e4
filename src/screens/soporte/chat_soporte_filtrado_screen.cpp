/*
 * Shows the courier one staff member's side of a support conversation that several people may
 * write in. The constructor builds the header and body at once, then queues the start-up, which
 * finds the signed-in user, subscribes to new rows and reads the stored messages. Reads and live
 * rows both go through the base class, which keeps the message list and calls back here to filter
 * messages, draw bubbles and learn who is writing. The user's id must be set before any of that,
 * because filtering, sending and marking as read all compare against it.
 */
#include "screens/soporte/chat_soporte_filtrado_screen.h"

#include "models/id_orden.h"
#include "models/usuario.h"
#include "platform/clock.h"
#include "platform/log.h"
#include "platform/supabase/supabase_client.h"
#include "platform/ui/icons.h"
#include "platform/ui/navigator.h"
#include "platform/ui/palette.h"
#include "services/current_user.h"
#include "services/service_text.h"
#include "services/soporte/tiempos_soporte.h"
#include "widgets/profile_avatar.h"
#include "widgets/soporte/estilo_soporte.h"
#include "widgets/soporte/lista_burbujas.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QToolButton>
#include <QVBoxLayout>

Q_LOGGING_CATEGORY(lcChatFiltrado, "quenzar.chat.courier.conversation")

using namespace std::chrono_literals;

namespace {

// Pale fills for the other side's bubbles, green for an administrator and orange for an employee;
// burbujaDe pairs each with a border from EstiloSoporte.
const QColor kVerdeClaro(0xE8, 0xF5, 0xE9);
const QColor kNaranjaClaro(0xFF, 0xF3, 0xE0);

} // namespace

// The three true options are, in order, enterEnvia, origenConCancelar and pieHastaGuardar, so a
// photo's caption stays in the field until the message is stored. The role and photo given here
// are used for the header and for every bubble of the counterpart; they are not read again from
// the messages.
ChatSoporteFiltradoScreen::ChatSoporteFiltradoScreen(QString conversacionId, QString contraparteAuthId,
                                                     QString contraparteNombre, QString contraparteRol,
                                                     QString contraparteFoto, QWidget *parent)
    : ConversacionSoporte(std::move(conversacionId), Opciones{true, true, true}, parent)
    , m_contraparteAuthId(std::move(contraparteAuthId))
    , m_contraparteNombre(std::move(contraparteNombre))
    , m_contraparteRol(std::move(contraparteRol))
    , m_contraparteFoto(std::move(contraparteFoto)) {
    setObjectName(QStringLiteral("ChatSoporteFiltradoScreen"));
    // A QWidget subclass does not paint a style sheet background without this attribute. The
    // selector by object name keeps the grey from spreading to child widgets.
    setAttribute(Qt::WA_StyledBackground);
    setStyleSheet(QStringLiteral("#ChatSoporteFiltradoScreen { background: #F5F5F5; }"));
    const bool admin = m_contraparteRol == Rol::Administrador;
    const QString nombreVisible = EstiloSoporte::nombreVisible(m_contraparteRol, m_contraparteNombre);

    auto *root = new QVBoxLayout(this);
    root->setContentsMargins(0, 0, 0, 0);
    root->setSpacing(0);
    auto *barra = new QWidget(this);
    barra->setObjectName(QStringLiteral("barra"));
    barra->setAttribute(Qt::WA_StyledBackground);
    // The QLabel rule reaches all labels inside the bar, so the name turns white without a colour
    // of its own, while the role line below overrides it with a translucent white.
    barra->setStyleSheet(QStringLiteral("#barra { background: #37474F; } QLabel { color: white; }"));
    auto *bh = new QHBoxLayout(barra);
    bh->setContentsMargins(6, 6, 12, 6);
    auto *atras = new QToolButton(barra);
    atras->setObjectName(QStringLiteral("atras"));
    atras->setAutoRaise(true);
    atras->setIcon(Icons::icon(QStringLiteral("arrow_back"), Qt::white, 24));
    // The navigator is looked up on each click, not while the page is being built, when it may not
    // yet sit inside one.
    connect(atras, &QToolButton::clicked, this, [this] {
        if (Navigator *n = Navigator::of(this))
            n->popPage(this);
    });
    bh->addWidget(atras);
    QWidget *avatar = nullptr;
    // An empty photo string is turned into "no photo" before the check. When the photo is not
    // usable, a role icon on the role's colour takes its place.
    if (ProfileAvatar::fotoUsable(m_contraparteFoto.isEmpty() ? std::nullopt
                                                              : std::optional<QString>(m_contraparteFoto))) {
        avatar = new ProfileAvatar(m_contraparteFoto, m_contraparteNombre, 18,
                                   EstiloSoporte::colorRol(m_contraparteRol), Qt::white, 14, barra);
    } else {
        auto *l = new QLabel(barra);
        // A 36 px square with an 18 px corner radius is drawn as a full circle; change both
        // together.
        l->setFixedSize(36, 36);
        l->setAlignment(Qt::AlignCenter);
        l->setPixmap(Icons::pixmap(EstiloSoporte::iconoRol(m_contraparteRol), Qt::white, 20));
        l->setStyleSheet(QStringLiteral("background: %1; border-radius: 18px;")
                             .arg(EstiloSoporte::colorRol(m_contraparteRol).name()));
        avatar = l;
    }
    avatar->setObjectName(QStringLiteral("avatarContraparte"));
    bh->addWidget(avatar);
    auto *nombres = new QVBoxLayout;
    nombres->setSpacing(0);
    auto *filaNombre = new QHBoxLayout;
    filaNombre->setSpacing(4);
    auto *nombre = new QLabel(nombreVisible, barra);
    nombre->setObjectName(QStringLiteral("nombreContraparte"));
    nombre->setStyleSheet(QStringLiteral("font-size: 17px; font-weight: bold;"));
    filaNombre->addWidget(nombre);
    if (admin) {
        auto *verificado = new QLabel(barra);
        verificado->setObjectName(QStringLiteral("verificado"));
        verificado->setPixmap(Icons::pixmap(QStringLiteral("verified"), QColor(0xA5, 0xD6, 0xA7), 18));
        filaNombre->addWidget(verificado);
    }
    filaNombre->addStretch();
    nombres->addLayout(filaNombre);
    // Only an employee gets a written role line. An administrator has the verified badge instead,
    // and any other role shows just the name.
    if (m_contraparteRol == Rol::Empleado) {
        auto *rol = new QLabel(QStringLiteral("Empleado"), barra);
        rol->setStyleSheet(QStringLiteral("font-size: 12px; color: rgba(255, 255, 255, 200);"));
        nombres->addWidget(rol);
    }
    bh->addLayout(nombres, 1);
    root->addWidget(barra);

    auto *vacio = new QWidget;
    vacio->setObjectName(QStringLiteral("sinMensajes"));
    auto *vv = new QVBoxLayout(vacio);
    auto *icono = new QLabel(vacio);
    icono->setPixmap(Icons::pixmap(QStringLiteral("chat"), QColor(0xBD, 0xBD, 0xBD), 72));
    auto *con = new QLabel(QStringLiteral("Conversación con ") + nombreVisible, vacio);
    con->setStyleSheet(QStringLiteral("font-size: 16px; font-weight: bold; color: #616161;"));
    auto *escribe = new QLabel(QStringLiteral("Escribe un mensaje para comenzar"), vacio);
    escribe->setStyleSheet(QStringLiteral("color: #9E9E9E;"));
    vv->addStretch();
    vv->addWidget(icono, 0, Qt::AlignCenter);
    vv->addWidget(con, 0, Qt::AlignCenter);
    vv->addWidget(escribe, 0, Qt::AlignCenter);
    vv->addStretch();
    root->addWidget(construirCuerpo(vacio), 1);
    // Queued so that it runs from the event loop after the constructor has returned, which gives
    // the creator time to connect to inicializado. With the page as context object, the call is
    // dropped if the page is destroyed first.
    QMetaObject::invokeMethod(
        this, [this] { _inicializarChat(); }, Qt::QueuedConnection);
}

// Yields nothing until _inicializarChat has stored the user's id, which keeps the base class from
// sending before the writer is known.
std::optional<QString> ChatSoporteFiltradoScreen::autor() const {
    return m_authId.isEmpty() ? std::nullopt : std::optional<QString>(m_authId);
}

// With staff members A and B and the courier in one conversation, the page for A shows A's
// messages and all of the courier's, even those answering B, but none of B's.
bool ChatSoporteFiltradoScreen::mostrable(const MensajeChat &m) const {
    return m.remitenteAuthId == m_contraparteAuthId || m.remitenteAuthId == m_authId;
}

// Own messages return early with the scooter avatar and blue fill, leaving name, badge and border
// at their defaults. Whatever remains can be drawn with the counterpart's role, name and photo,
// since mostrable admits no third author.
Burbuja ChatSoporteFiltradoScreen::burbujaDe(const MensajeChat &m) const {
    Burbuja b;
    b.id = m.id;
    b.texto = m.mensaje;
    b.fotoUrl = m.fotoUrl;
    b.colorFotoFallida = EstiloSoporte::Rojo;
    b.hora = m.createdAt ? TiemposSoporte::etiquetaBurbuja(*m.createdAt, appClock().now()) : QString();
    b.colorHora = QColor(0x9E, 0x9E, 0x9E);
    b.propio = m.remitenteAuthId == m_authId;
    if (b.propio) {
        b.avatar = {EstiloSoporte::Naranja, QStringLiteral("scooter"), {}, {}};
        b.fondo = EstiloSoporte::Azul;
        b.colorTexto = Qt::white;
        return b;
    }
    const QString &rol = m_contraparteRol;
    b.avatar = {EstiloSoporte::colorRol(rol),
                EstiloSoporte::iconoRol(rol),
                {},
                ProfileAvatar::fotoUsable(m_contraparteFoto.isEmpty() ? std::nullopt
                                                                      : std::optional<QString>(m_contraparteFoto))
                    ? m_contraparteFoto
                    : QString()};
    b.nombre = EstiloSoporte::nombreVisible(rol, m_contraparteNombre);
    b.verificado = rol == Rol::Administrador;
    b.colorNombre = EstiloSoporte::colorNombreRol(rol, Palette::kGris600);
    b.colorTexto = EstiloSoporte::Texto;
    if (rol == Rol::Administrador) {
        b.fondo = kVerdeClaro;
        b.borde = EstiloSoporte::Verde;
    } else if (rol == Rol::Empleado) {
        b.fondo = kNaranjaClaro;
        b.borde = EstiloSoporte::Naranja;
    } else {
        b.fondo = Qt::white;
    }
    return b;
}

// The id is stored before the first wait because autor, mostrable and burbujaDe depend on it. A
// failed name query skips both subscription and load, whereas a row without a name falls back to
// "Repartidor" and goes on.
PageTask<> ChatSoporteFiltradoScreen::_inicializarChat() {
    const std::optional<QString> yo = CurrentUser::authId();
    if (!yo)
        co_return; // nothing is loaded; the back arrow still closes the page
    m_authId = *yo;
    bool conNombre = false;
    try {
        const QJsonObject row = co_await supabase()
                                    .from(QStringLiteral("usuarios"))
                                    .select(QStringLiteral("nombre"))
                                    .eq(QStringLiteral("auth_id"), m_authId)
                                    .single();
        m_miNombre = textoOpcional(row.value(QLatin1String("nombre"))).value_or(QStringLiteral("Repartidor"));
        conNombre = true;
    } catch (const std::exception &e) {
        Log::error(lcChatFiltrado(), QStringLiteral("Error al leer el usuario: %1").arg(ServiceText::forLog(e)));
    }
    // Only a key of the backend's shape goes into a filter or a channel name.
    if (conNombre && IdOrden::esValido(m_conversacionId)) {
        // Subscribing returns without waiting for the channel to join, so this load may overlap
        // the one the join starts; leerMensajes settles which result is shown.
        _suscribirseAMensajes();
        co_await _cargarMensajes();
    }
    // Reached after a failed query or load too, so the spinner gives way to the messages or the
    // empty notice.
    m_cargando = false;
    _redibujar();
    _scrollToBottom(300ms);
    Q_EMIT inicializado();
}

// Marks as read only when this read's result is the one shown; a newer read does its own marking.
// Failures end here in the log, so callers need no handler.
PageTask<> ChatSoporteFiltradoScreen::_cargarMensajes() {
    try {
        if (co_await leerMensajes())
            co_await _marcarComoLeidos();
    } catch (const std::exception &e) {
        Log::error(lcChatFiltrado(), QStringLiteral("Error al cargar mensajes: %1").arg(ServiceText::forLog(e)));
    }
}

// Limited to the counterpart's messages: those of other staff are not shown here and must stay
// unread. Nothing is marked when the user is unknown or is the counterpart himself, as that would
// mark his own messages.
PageTask<> ChatSoporteFiltradoScreen::_marcarComoLeidos() {
    if (m_authId.isEmpty() || m_contraparteAuthId == m_authId)
        co_return;
    co_await marcarMostrados(m_contraparteAuthId);
}

void ChatSoporteFiltradoScreen::_suscribirseAMensajes() {
    // The server filter narrows by conversation only, so rows from other staff still arrive and
    // are dropped by mostrable in the callback.
    const ChangeFilter filtro = ChangeFilter::eq(QStringLiteral("conversacion_id"), m_conversacionId);
    RealtimeChannel *canal = supabase().channel(QStringLiteral("mensajes_soporte_filtrado_") + m_conversacionId, this);
    canal->onPostgresChanges(PostgresChangeEvent::Insert, QStringLiteral("mensajes_soporte"), filtro,
                             [this](const PostgresChangePayload &p) {
                                 const MensajeChat m = MensajeChat::fromJson(p.newRecord);
                                 if (!mostrable(m))
                                     return;
                                 recibir(m, true);
                                 _scrollToBottom(100ms);
                                 // Comes after recibir because marking works on the messages
                                 // already shown. The task is started without waiting, as the
                                 // callback is no coroutine; the courier's own echoed rows need no
                                 // marking.
                                 if (m.remitenteAuthId == m_contraparteAuthId)
                                     _marcarComoLeidos();
                             });
    // The listener is registered first, since seguir is what subscribes the channel.
    seguir(canal);
}
