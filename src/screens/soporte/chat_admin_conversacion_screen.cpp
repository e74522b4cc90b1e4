#include "screens/soporte/chat_admin_conversacion_screen.h"

#include "models/id_orden.h"
#include "platform/clock.h"
#include "platform/image_picker.h"
#include "platform/log.h"
#include "platform/supabase/supabase_client.h"
#include "platform/ui/icons.h"
#include "platform/ui/navigator.h"
#include "platform/ui/snack_bar.h"
#include "platform/ui/spinner.h"
#include "services/current_user.h"
#include "services/service_text.h"
#include "services/soporte/tiempos_soporte.h"
#include "widgets/profile_avatar.h"
#include "widgets/shared_layout.h"
#include "widgets/soporte/compositor_chat.h"
#include "widgets/soporte/estilo_soporte.h"
#include "widgets/soporte/lista_burbujas.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPlainTextEdit>
#include <QStackedWidget>
#include <QToolButton>
#include <QVBoxLayout>

Q_LOGGING_CATEGORY(lcChatVista, "quenzar.chat.admin.conversation")

using namespace std::chrono_literals;

namespace {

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

ChatAdminConversacionScreen::ChatAdminConversacionScreen(QString conversacionId, QString repartidorNombre,
                                                         std::optional<QString> repartidorFoto, QWidget *parent)
    : QWidget(parent)
    , m_conversacionId(std::move(conversacionId))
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

    m_cuerpo = new QStackedWidget(contenido);
    auto *espera = new QWidget(m_cuerpo);
    auto *ev = new QVBoxLayout(espera);
    ev->addWidget(new Spinner(espera), 0, Qt::AlignCenter);
    m_cuerpo->addWidget(espera);
    auto *chat = new QWidget(m_cuerpo);
    auto *cv = new QVBoxLayout(chat);
    cv->setContentsMargins(0, 0, 0, 0);
    cv->setSpacing(0);
    auto *vista = new QStackedWidget(chat);
    vista->setObjectName(QStringLiteral("vistaMensajes"));
    m_lista = new ListaBurbujas(vista);
    vista->addWidget(m_lista);
    vista->addWidget(sinMensajes(vista));
    cv->addWidget(vista, 1);
    m_compositor = new CompositorChat(false, chat);
    cv->addWidget(m_compositor);
    m_cuerpo->addWidget(chat);
    columna->addWidget(m_cuerpo, 1);

    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(new SharedLayout(contenido, QStringLiteral("chat_soporte"), this));

    connect(m_compositor, &CompositorChat::enviar, this, [this] { _enviarMensaje(); });
    connect(m_compositor, &CompositorChat::elegirFoto, this, [this] { _seleccionarFoto(); });
    _redibujar();
    QMetaObject::invokeMethod(
        this,
        [this] {
            _cargarMensajes();
            _suscribirseAMensajes();
        },
        Qt::QueuedConnection);
}

void ChatAdminConversacionScreen::_redibujar() {
    m_cuerpo->setCurrentIndex(m_cargando ? 0 : 1);
    if (auto *vista = qobject_cast<QStackedWidget *>(m_lista->parentWidget()))
        vista->setCurrentIndex(m_mensajes.isEmpty() ? 1 : 0);
}

Burbuja ChatAdminConversacionScreen::burbujaDe(const MensajeChat &m) const {
    Burbuja b;
    b.id = m.id;
    b.texto = m.mensaje;
    b.propio = m.remitenteAuthId == CurrentUser::authId().value_or(QString());
    b.fotoUrl = m.fotoUrl;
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

void ChatAdminConversacionScreen::mostrar(const MensajeChat &m) {
    const auto it =
        std::find_if(m_mensajes.begin(), m_mensajes.end(), [&](const MensajeChat &x) { return x.id == m.id; });
    if (it != m_mensajes.end()) {
        *it = m;
        m_lista->modelo()->reemplazar(burbujaDe(m));
        return;
    }
    m_mensajes << m;
    m_lista->modelo()->agregar(burbujaDe(m));
    _redibujar();
}

void ChatAdminConversacionScreen::_scrollToBottom(std::chrono::milliseconds retraso) {
    ClockTimer::singleShot(retraso, this, [this] { m_lista->desplazarAlFinal(300ms); });
}

PageTask<> ChatAdminConversacionScreen::_cargarMensajes() {
    try {
        if (!IdOrden::esValido(m_conversacionId))
            throw std::invalid_argument("la conversación no es válida");
        const QList<MensajeChat> mensajes = co_await ChatSoporteService::mensajes(m_conversacionId);
        m_mensajes = mensajes;
        QList<Burbuja> burbujas;
        for (const MensajeChat &m : mensajes)
            burbujas << burbujaDe(m);
        m_lista->modelo()->setBurbujas(burbujas);
        m_cargando = false;
        _redibujar();
        co_await _marcarComoLeidos();
        _scrollToBottom(300ms);
    } catch (const std::exception &e) {
        Log::error(lcChatVista(), QStringLiteral("Error al cargar mensajes: %1").arg(ServiceText::ofError(e)));
        m_cargando = false;
        _redibujar();
    }
    Q_EMIT mensajesCargados();
}

PageTask<> ChatAdminConversacionScreen::_marcarComoLeidos() {
    const std::optional<QString> yo = CurrentUser::authId();
    if (!yo)
        co_return;
    try {
        co_await ChatSoporteService::marcarLeidos(m_conversacionId, *yo);
    } catch (const std::exception &e) {
        Log::warning(lcChatVista(), QStringLiteral("No se marcaron como leídos: %1").arg(ServiceText::ofError(e)));
    }
}

void ChatAdminConversacionScreen::_suscribirseAMensajes() {
    if (!IdOrden::esValido(m_conversacionId))
        return;
    const ChangeFilter filtro = ChangeFilter::eq(QStringLiteral("conversacion_id"), m_conversacionId);
    m_canal = supabase().channel(QStringLiteral("mensajes_soporte_admin_") + m_conversacionId, this);
    m_canal
        ->onPostgresChanges(PostgresChangeEvent::Insert, QStringLiteral("mensajes_soporte"), filtro,
                            [this](const PostgresChangePayload &p) {
                                const MensajeChat m = MensajeChat::fromJson(p.newRecord);
                                if (m.id.isEmpty()) {
                                    _cargarMensajes();
                                    return;
                                }
                                mostrar(m);
                                _scrollToBottom(100ms);
                                const std::optional<QString> yo = CurrentUser::authId();
                                if (yo && m.remitenteAuthId != *yo)
                                    _marcarComoLeidos();
                            })
        .onPostgresChanges(PostgresChangeEvent::Update, QStringLiteral("mensajes_soporte"), filtro,
                           [this](const PostgresChangePayload &p) {
                               const MensajeChat m = MensajeChat::fromJson(p.newRecord);
                               const auto it = std::find_if(m_mensajes.begin(), m_mensajes.end(),
                                                            [&](const MensajeChat &x) { return x.id == m.id; });
                               if (it != m_mensajes.end())
                                   mostrar(m);
                           })
        .subscribe();
}

void ChatAdminConversacionScreen::devolverTexto(const QString &texto) {
    // What was typed since goes after it.
    const QString ahora = m_compositor->texto();
    m_compositor->setTexto(ahora.isEmpty() ? texto : texto + QLatin1Char('\n') + ahora);
}

PageTask<> ChatAdminConversacionScreen::_enviarMensaje() {
    const std::optional<QString> yo = CurrentUser::authId();
    if (!yo || m_enviandoFoto)
        co_return;
    const QString t = m_compositor->texto().trimmed();
    const std::optional<QString> foto = m_compositor->foto();
    if (t.isEmpty() && !foto)
        co_return;
    m_compositor->setTexto(QString());
    if (foto) {
        co_await _enviarFotoConMensaje(*foto, t);
        co_return;
    }
    try {
        const MensajeChat enviado = co_await ChatSoporteService::enviarTexto(m_conversacionId, *yo, t);
        mostrar(enviado);
        _scrollToBottom(0ms);
        co_await _marcarComoLeidos();
    } catch (const std::exception &e) {
        devolverTexto(t);
        SnackBar::show(this, QStringLiteral("⚠️ Error: ") + ServiceText::ofError(e), SnackKind::Warning);
    }
    Q_EMIT envioTerminado();
}

PageTask<> ChatAdminConversacionScreen::_enviarFotoConMensaje(QString foto, QString texto) {
    const std::optional<QString> yo = CurrentUser::authId();
    if (!yo || m_enviandoFoto)
        co_return;
    m_enviandoFoto = true;
    m_compositor->setEnviando(true);
    m_aviso = SnackBar::showProgress(this, QStringLiteral("Subiendo foto..."), 30s);
    try {
        const MensajeChat enviado = co_await ChatSoporteService::enviarFoto(m_conversacionId, *yo, foto, texto);
        if (m_aviso)
            m_aviso->dismiss();
        m_compositor->setFoto(std::nullopt);
        mostrar(enviado);
        _scrollToBottom(0ms);
        m_enviandoFoto = false;
        m_compositor->setEnviando(false);
        co_await _marcarComoLeidos();
    } catch (const std::exception &e) {
        if (m_aviso)
            m_aviso->dismiss();
        devolverTexto(texto);
        SnackBar::show(this, QStringLiteral("Error al enviar foto: ") + ServiceText::ofError(e), SnackKind::Error);
    }
    m_enviandoFoto = false;
    m_compositor->setEnviando(false);
    Q_EMIT envioTerminado();
}

PageTask<> ChatAdminConversacionScreen::_seleccionarFoto() {
    const std::optional<ImageSource> origen = co_await elegirOrigenFoto(this, false);
    if (!origen)
        co_return;
    try {
        const std::optional<QString> archivo =
            co_await imagePicker().pickImage(this, *origen, ImagePickOptions{1920, 1920, 85});
        if (archivo)
            m_compositor->setFoto(archivo);
    } catch (const std::exception &e) {
        SnackBar::show(this, QStringLiteral("Error al seleccionar foto: ") + ServiceText::ofError(e), SnackKind::Error);
    }
}
