/*
 * Shows where one order's courier is on a map and keeps the marker current. A queued call after
 * construction starts the chain: take the courier's name from the order, find the signed-in user's
 * company, look the courier up in it, read his newest fix, then open the realtime channel and
 * start the poll. Poll and channel both hand their fixes to tomarPosicion. mostrar() turns
 * m_cargando, m_mensaje and m_posicion into the visible page, so those are set before it is
 * called. m_inicio numbers the starts, so that one overtaken by a retry can stop.
 */
#include "screens/personal/mapa_repartidor_screen.h"

#include "models/orden_valores.h"
#include "models/usuario.h"
#include "platform/clock.h"
#include "platform/fallo_propio.h"
#include "platform/log.h"
#include "platform/supabase/supabase_client.h"
#include "platform/ui/icons.h"
#include "platform/ui/navigator.h"
#include "platform/ui/spinner.h"
#include "services/current_user.h"
#include "services/service_text.h"
#include "widgets/mapa_teselas.h"
#include "widgets/personal/personal_ui.h"
#include "widgets/profile_avatar.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPushButton>
#include <QStackedWidget>
#include <QToolButton>
#include <QVBoxLayout>

using namespace std::chrono_literals;

Q_LOGGING_CATEGORY(lcMapaRepartidor, "quenzar.mapa_repartidor")

namespace {

const QColor kVerdeOscuro(0x2E, 0x7D, 0x32);

// The map with the courier's marker: a dark green disc with a white rim and a truck.
class MapaConRepartidor : public MapaTeselas {
public:
    explicit MapaConRepartidor(QWidget *parent)
        : MapaTeselas(parent) {
        setLimitesZoom(MapaRepartidorScreen::kZoomMinimo, MapaRepartidorScreen::kZoomMaximo);
    }
    // Without `pintar` the next repaint (the map's move to it) shows it.
    void setMarcador(const std::optional<QPointF> &posicion, bool pintar) {
        m_marcador = posicion;
        if (pintar)
            update();
    }

protected:
    void pintarEncima(QPainter &p) override {
        // There is nothing to draw until the first usable fix has been taken.
        if (!m_marcador)
            return;
        // The point carries latitude in x and longitude in y throughout these files, so x goes
        // first here; swapping them would put the marker elsewhere on the globe.
        const QPointF centro = proyectar(m_marcador->x(), m_marcador->y());
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(Qt::NoPen);
        // The layers are painted from the bottom up: a translucent shadow shifted 2 px down, the
        // white disc, the green disc and the truck. Another order would hide one of them.
        p.setBrush(QColor(0, 0, 0, 50));
        p.drawEllipse(centro + QPointF(0, 2), 26, 26);
        p.setBrush(Qt::white);
        p.drawEllipse(centro, 25, 25);
        // Radius 22 over the white 25 leaves a rim of 3 px.
        p.setBrush(kVerdeOscuro);
        p.drawEllipse(centro, 22, 22);
        // The 48 px pixmap is drawn into a 24 px square, which keeps the truck sharp on a screen
        // with twice the pixel density.
        p.drawPixmap(QRectF(centro - QPointF(12, 12), QSizeF(24, 24)),
                     Icons::pixmap(QStringLiteral("truck"), Qt::white, 48), QRectF(0, 0, 48, 48));
    }

private:
    std::optional<QPointF> m_marcador;
};

// Reads a fix from a row of the query or from a realtime record. Each coordinate may be a JSON
// number or a numeric string: "18.5" with -69.9 gives the point (18.5, -69.9). If either one is
// null, absent or not numeric there is no point at all, so half a fix never reaches the map.
std::optional<QPointF> parFijo(const QJsonObject &fila) {
    const QJsonValue lat = fila.value(QLatin1String("latitude"));
    const QJsonValue lon = fila.value(QLatin1String("longitude"));
    const auto numero = [](const QJsonValue &v) -> std::optional<double> {
        if (v.isDouble())
            return v.toDouble();
        bool ok = false;
        const double d = v.toString().toDouble(&ok);
        return v.isString() && ok ? std::optional<double>(d) : std::nullopt;
    };
    const std::optional<double> a = numero(lat);
    const std::optional<double> b = numero(lon);
    if (!a || !b)
        return std::nullopt;
    return QPointF(*a, *b);
}

// The courier's newest fix within the company.
QCoro::Task<std::optional<QJsonObject>> ultimaUbicacion(QString repartidorId, QString tenantId) {
    // Sorting newest first (false is descending) before the limit of one is what makes the single
    // row the latest. An empty result means no fix within this company; a failed request throws,
    // and both callers catch it. The ids are parameters by value so that the coroutine owns them
    // while it waits.
    co_return co_await supabase()
        .from(QStringLiteral("ubicaciones_repartidores"))
        .select(QStringLiteral("latitude, longitude, ubicacion_timestamp"))
        .eq(QStringLiteral("repartidor_id"), repartidorId)
        .eq(QStringLiteral("tenant_id"), tenantId)
        .order(QStringLiteral("ubicacion_timestamp"), false)
        .limit(1)
        .maybeSingle();
}

} // namespace

MapaRepartidorScreen::MapaRepartidorScreen(const Orden &orden, QWidget *parent)
    : QWidget(parent)
    , m_orden(orden) {
    setObjectName(QStringLiteral("MapaRepartidorScreen"));
    setAutoFillBackground(true);
    QPalette pal = palette();
    pal.setColor(QPalette::Window, QColor(0xF5, 0xF5, 0xF5));
    setPalette(pal);
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);

    auto *barra = new QWidget(this);
    barra->setObjectName(QStringLiteral("barraMapa"));
    barra->setAutoFillBackground(true);
    QPalette pb = barra->palette();
    pb.setColor(QPalette::Window, QColor(0x26, 0x32, 0x38));
    barra->setPalette(pb);
    auto *barraLayout = new QHBoxLayout(barra);
    barraLayout->setContentsMargins(8, 6, 8, 6);
    auto *volver = new QToolButton(barra);
    volver->setObjectName(QStringLiteral("volver"));
    volver->setIcon(Icons::icon(QStringLiteral("arrow_back"), Qt::white, 22));
    volver->setAutoRaise(true);
    // The lookup gives null when no navigator is found for the screen; the click then does
    // nothing.
    connect(volver, &QToolButton::clicked, this, [this] {
        if (Navigator *n = Navigator::of(this))
            n->pop();
    });
    barraLayout->addWidget(volver);
    // Only an empty holder is made here; ponerTitulo() fills it and refills it as the name and
    // photo become known.
    m_titulo = new QWidget(barra);
    auto *tituloLayout = new QHBoxLayout(m_titulo);
    tituloLayout->setContentsMargins(0, 0, 0, 0);
    barraLayout->addWidget(m_titulo, 1);
    m_centrar = new QToolButton(barra);
    m_centrar->setObjectName(QStringLiteral("centrar"));
    m_centrar->setIcon(Icons::icon(QStringLiteral("my_location"), Qt::white, 22));
    m_centrar->setToolTip(QStringLiteral("Centrar en repartidor"));
    m_centrar->setAutoRaise(true);
    m_centrar->hide();
    // Centring also returns to the starting zoom, whereas a new fix keeps the zoom the user has
    // chosen.
    connect(m_centrar, &QToolButton::clicked, this, [this] {
        if (m_posicion)
            m_mapa->mover(m_posicion->x(), m_posicion->y(), kZoomInicial);
    });
    barraLayout->addWidget(m_centrar);
    layout->addWidget(barra);

    // mostrar() and tomarPosicion() address the pages by index, so the order of the addWidget
    // calls is fixed: 0 is the spinner, 1 the message with its retry button, 2 the map.
    m_cuerpo = new QStackedWidget(this);
    layout->addWidget(m_cuerpo, 1);
    auto *espera = new QWidget(m_cuerpo);
    auto *esperaLayout = new QVBoxLayout(espera);
    esperaLayout->addWidget(new Spinner(espera, 40, QColor(0x43, 0xA0, 0x47)), 0, Qt::AlignCenter);
    m_cuerpo->addWidget(espera);

    auto *aviso = new QWidget(m_cuerpo);
    auto *avisoLayout = new QVBoxLayout(aviso);
    avisoLayout->addStretch();
    auto *icono = new QLabel(aviso);
    icono->setPixmap(Icons::crisp(QStringLiteral("error"), QColor(0xE5, 0x39, 0x35), 64, devicePixelRatioF()));
    avisoLayout->addWidget(icono, 0, Qt::AlignHCenter);
    m_textoMensaje = new QLabel(aviso);
    m_textoMensaje->setObjectName(QStringLiteral("mensaje"));
    m_textoMensaje->setAlignment(Qt::AlignCenter);
    m_textoMensaje->setWordWrap(true);
    m_textoMensaje->setStyleSheet(QStringLiteral("color: #616161; font-size: 15px;"));
    avisoLayout->addWidget(m_textoMensaje);
    m_reintentar = new QPushButton(QStringLiteral("Reintentar"), aviso);
    m_reintentar->setObjectName(QStringLiteral("reintentar"));
    m_reintentar->setStyleSheet(PersonalUi::estiloBoton(QColor(0x43, 0xA0, 0x47)));
    connect(m_reintentar, &QPushButton::clicked, this, [this] { _reintentar(); });
    avisoLayout->addWidget(m_reintentar, 0, Qt::AlignHCenter);
    avisoLayout->addStretch();
    m_cuerpo->addWidget(aviso);

    auto *vista = new QWidget(m_cuerpo);
    auto *vistaLayout = new QVBoxLayout(vista);
    vistaLayout->setContentsMargins(0, 0, 0, 0);
    // m_mapa is declared as the base type, and the casts to MapaConRepartidor further down rely on
    // this being the object created.
    m_mapa = new MapaConRepartidor(vista);
    vistaLayout->addWidget(m_mapa);
    auto *enVivo = new QLabel(QStringLiteral("<span style=\"color:#43A047\">●</span> En tiempo real"), m_mapa);
    enVivo->setTextFormat(Qt::RichText);
    enVivo->setObjectName(QStringLiteral("enTiempoReal"));
    enVivo->setStyleSheet(QStringLiteral("QLabel { background: white; color: #212121; border-radius: 12px; "
                                         "padding: 5px 12px; font-weight: bold; }"));
    enVivo->adjustSize();
    m_tarjetaOrden = new QLabel(m_mapa);
    m_tarjetaOrden->setObjectName(QStringLiteral("tarjetaOrden"));
    m_tarjetaOrden->setWordWrap(true);
    m_tarjetaOrden->setTextFormat(Qt::RichText);
    m_tarjetaOrden->setStyleSheet(QStringLiteral("QLabel { background: white; border-radius: 12px; padding: 12px; "
                                                 "color: #424242; }"));
    // The card is a rich text label, so the order's texts are escaped; otherwise a "<" in an
    // address would be read as markup.
    const QString destino = orden.direccionDestino.toHtmlEscaped();
    // Both values go into one arg() call, which replaces the two places in a single pass: an order
    // number that contains "%2" stays as it is instead of taking in the destination.
    QString texto =
        QStringLiteral("ℹ️ Orden #<b>%1</b><br>Destino: %2").arg(orden.numeroOrden.toHtmlEscaped(), destino);
    if (!orden.receptor.isEmpty())
        texto += QStringLiteral("<br>Para: ") + orden.receptor.toHtmlEscaped();
    m_tarjetaOrden->setText(texto);
    m_cuerpo->addWidget(vista);
    // The badge and the card float over the map and follow its size.
    auto colocar = [this, enVivo] {
        // With a map 400 px wide the card gets 372 px at x = 14, and the badge ends at 386, so
        // both keep a margin of 14 px.
        enVivo->move(m_mapa->width() - enVivo->width() - 14, 14);
        const int ancho = m_mapa->width() - 28;
        // The width is fixed before adjustSize because the text wraps and its height depends on
        // the width; the move then needs that height to sit 14 px above the lower edge.
        m_tarjetaOrden->setFixedWidth(ancho);
        m_tarjetaOrden->adjustSize();
        m_tarjetaOrden->move(14, m_mapa->height() - m_tarjetaOrden->height() - 14);
    };
    connect(m_mapa, &MapaTeselas::redimensionado, this, colocar);

    ponerTitulo();
    mostrar();
    // The load is queued so that it begins after the constructor has returned. An order without a
    // courier ends the start without any wait, and the creator could not yet have connected to
    // inicioTerminado.
    QMetaObject::invokeMethod(
        this, [this] { _cargarRepartidorId(); }, Qt::QueuedConnection);
}

MapaRepartidorScreen::~MapaRepartidorScreen() {
    detener();
}

QString MapaRepartidorScreen::nombreAElegir(const Orden &orden) {
    // With deliverer A and courier B, the state "EN REPARTO" gives A and any other state gives B.
    // An empty deliverer also falls through to B.
    if (orden.entregadoPor && !orden.entregadoPor->isEmpty() && orden.estado == QLatin1String("EN REPARTO"))
        return *orden.entregadoPor;
    if (RepartidorOrden::estaAsignado(orden.repartidor))
        return *orden.repartidor;
    return {};
}

bool MapaRepartidorScreen::sondeoActivo() const {
    return m_sondeo && m_sondeo->isActive();
}

// Rebuilds the whole title instead of updating it. It runs in the constructor, again once the name
// is chosen, and again once the photo has been read.
void MapaRepartidorScreen::ponerTitulo() {
    auto *l = static_cast<QHBoxLayout *>(m_titulo->layout());
    // takeAt hands over the layout item but leaves its widget with the parent, so both are
    // deleted; otherwise the old labels would remain in the bar.
    while (QLayoutItem *item = l->takeAt(0)) {
        delete item->widget();
        delete item;
    }
    // m_nombre is empty until the load has chosen a name; before that the order's own courier is
    // shown, or a general word if it has none.
    const QString nombre = !m_nombre.isEmpty() ? m_nombre : m_orden.repartidor.value_or(QStringLiteral("Repartidor"));
    auto *texto = new QLabel(QStringLiteral("Ubicación: "), m_titulo);
    texto->setStyleSheet(QStringLiteral("color: white; font-size: 16px;"));
    l->addWidget(texto);
    l->addWidget(new ProfileAvatar(m_foto, nombre, 18, ProfileAvatar::kVerde, Qt::white, 14, m_titulo));
    auto *etiqueta = new QLabel(m_titulo);
    etiqueta->setObjectName(QStringLiteral("nombreTitulo"));
    etiqueta->setStyleSheet(QStringLiteral("color: white; font-size: 16px; font-weight: bold;"));
    etiqueta->setText(etiqueta->fontMetrics().elidedText(nombre, Qt::ElideRight, 360));
    etiqueta->setToolTip(nombre);
    l->addWidget(etiqueta, 1);
}

// Loading wins over a message, and a message over a position. A retry must therefore clear the
// message and set m_cargando before calling this.
void MapaRepartidorScreen::mostrar() {
    if (m_cargando)
        m_cuerpo->setCurrentIndex(0);
    else if (m_mensaje) {
        m_textoMensaje->setText(*m_mensaje);
        m_cuerpo->setCurrentIndex(1);
    } else if (m_posicion)
        m_cuerpo->setCurrentIndex(2);
    m_centrar->setVisible(m_posicion.has_value());
}

// Ends the poll and the channel, and may be called when neither exists. The timer object is kept,
// so that a later start can run it again.
void MapaRepartidorScreen::detener() {
    if (m_sondeo)
        m_sondeo->stop();
    if (m_canal) {
        // The destructor calls this too, and an exception leaving a destructor would end the
        // program.
        try {
            supabase().removeChannel(m_canal);
        } catch (const std::exception &e) {
            Log::warning(lcMapaRepartidor(),
                         QStringLiteral("Error al cerrar el canal: %1").arg(ServiceText::forLog(e)));
        }
    }
    // Cleared even when the removal failed, so canalAbierto() reports false from here on.
    m_canal = nullptr;
}

void MapaRepartidorScreen::_reintentar() {
    // The old poll and channel stop first, because a start that gets through opens its own channel
    // and starts the timer again.
    detener();
    m_mensaje.reset();
    m_cargando = true;
    mostrar();
    _cargarRepartidorId();
}

PageTask<> MapaRepartidorScreen::_cargarRepartidorId() {
    // Each start takes the next number and compares it after its waits.
    const quint64 inicio = ++m_inicio;
    // Ends a start that has no courier to follow: the state is set first, then the page is shown,
    // then listeners are told.
    const auto terminar = [this](const QString &mensaje) {
        m_mensaje = mensaje;
        m_cargando = false;
        mostrar();
        Q_EMIT inicioTerminado();
    };
    const QString nombre = nombreAElegir(m_orden);
    if (nombre.isEmpty()) {
        terminar(QStringLiteral("No hay repartidor asignado a esta orden"));
        co_return;
    }
    m_nombre = nombre;
    ponerTitulo();
    std::optional<QJsonObject> fila;
    try {
        // The user's own row missing or unreadable is a failed load, not a courier that does not exist.
        const CurrentUserResult usuario = co_await CurrentUser::loadCurrentTenantId();
        // A retry during the wait has raised the counter: a start holding 1 that finds 2 leaves
        // without message or signal, and the newer one reports instead.
        if (inicio != m_inicio)
            co_return;
        if (usuario.status == CurrentUserResult::Status::Error)
            throw FalloPropio(usuario.error.toStdString());
        if (usuario.tenantId()) {
            m_tenantId = *usuario.tenantId();
            fila = co_await supabase()
                       .from(QStringLiteral("usuarios"))
                       .select(QStringLiteral("id, foto_perfil"))
                       .eq(QStringLiteral("nombre"), nombre)
                       .eq(QStringLiteral("rol"), Rol::Repartidor)
                       .eq(QStringLiteral("tenant_id"), m_tenantId)
                       .maybeSingle();
        }
    } catch (const std::exception &e) {
        // An overtaken start keeps its error to itself, so it cannot cover the newer start's page.
        if (inicio == m_inicio)
            terminar(QStringLiteral("Error al cargar información del repartidor: ") + ServiceText::forUser(e));
        co_return;
    }
    if (inicio != m_inicio)
        co_return;
    if (!fila) {
        terminar(QStringLiteral("No se encontró el repartidor en la base de datos"));
        co_return;
    }
    m_repartidorId = ServiceText::ofValue(fila->value(QLatin1String("id")));
    m_foto = textoOpcional(fila->value(QLatin1String("foto_perfil")));
    ponerTitulo();
    // Both the query for fixes and the channel filter name the courier by this id, so without it
    // there is nothing to follow.
    if (m_repartidorId.isEmpty()) {
        terminar(QStringLiteral("No se pudo obtener el ID del repartidor"));
        co_return;
    }
    // This step catches its own errors and shows its own message, so the channel and the poll
    // start even if no first fix was found.
    co_await _cargarUbicacionInicial();
    // Checked again before subscribing, otherwise an overtaken start would open a second channel.
    if (inicio != m_inicio)
        co_return;
    _suscribirseARealtime();
    // The timer is made and connected once. Connecting it again at each retry would run several
    // reads per tick.
    if (!m_sondeo) {
        m_sondeo = new ClockTimer(this);
        m_sondeo->setInterval(5s);
        connect(m_sondeo, &ClockTimer::timeout, this, [this] { _cargarUbicacionActual(); });
    }
    m_sondeo->start();
    Q_EMIT inicioTerminado();
}

PageTask<> MapaRepartidorScreen::_cargarUbicacionInicial() {
    try {
        const std::optional<QJsonObject> fila = co_await ultimaUbicacion(m_repartidorId, m_tenantId);
        const std::optional<QPointF> par = fila ? parFijo(*fila) : std::nullopt;
        // A missing row and a row with unusable coordinates end the same way, with a message in
        // place of the map.
        if (!par) {
            m_mensaje = QStringLiteral("No hay ubicación disponible para este repartidor");
            m_cargando = false;
            mostrar();
            co_return;
        }
        m_posicion = par;
        m_cargando = false;
        // The marker is set without a repaint because the move on the next line brings one.
        static_cast<MapaConRepartidor *>(m_mapa)->setMarcador(m_posicion, false);
        m_mapa->mover(par->x(), par->y(), kZoomInicial);
        mostrar();
        // The move is repeated 100 ms after the page is shown. It reads m_posicion at that moment,
        // so a fix that arrived in between is not undone.
        ClockTimer::singleShot(100ms, this, [this] {
            if (m_posicion)
                m_mapa->mover(m_posicion->x(), m_posicion->y(), kZoomInicial);
        });
    } catch (const std::exception &e) {
        m_mensaje = QStringLiteral("Error al cargar ubicación: ") + ServiceText::forUser(e);
        m_cargando = false;
        mostrar();
    }
}

// One tick of the poll. An error is only logged and an unusable row is ignored: the last position
// stays, and the next tick tries again.
PageTask<> MapaRepartidorScreen::_cargarUbicacionActual() {
    if (m_repartidorId.isEmpty())
        co_return;
    try {
        const std::optional<QJsonObject> fila = co_await ultimaUbicacion(m_repartidorId, m_tenantId);
        if (const std::optional<QPointF> par = fila ? parFijo(*fila) : std::nullopt)
            tomarPosicion(par->x(), par->y());
    } catch (const std::exception &e) {
        Log::error(lcMapaRepartidor(), QStringLiteral("Error actualizando ubicación: %1").arg(ServiceText::forLog(e)));
    }
}

void MapaRepartidorScreen::tomarPosicion(double latitud, double longitud) {
    // The poll reads again the fix the channel already brought: an unchanged position repaints nothing.
    if (m_posicion && m_posicion->x() == latitud && m_posicion->y() == longitud)
        return;
    m_posicion = QPointF(latitud, longitud);
    // The map is moved only while its page is in front; otherwise the marker just stores the new
    // position.
    const bool visible = m_cuerpo->currentIndex() == 2;
    static_cast<MapaConRepartidor *>(m_mapa)->setMarcador(m_posicion, false);
    // The current zoom is passed back, so following the courier does not undo the user's zooming.
    if (visible)
        m_mapa->mover(latitud, longitud, m_mapa->zoom());
    m_centrar->setVisible(true);
    Q_EMIT posicionActualizada();
}

void MapaRepartidorScreen::_suscribirseARealtime() {
    if (m_repartidorId.isEmpty())
        return;
    try {
        RealtimeChannel *canal = supabase().channel(QStringLiteral("ubicaciones_repartidor_") + m_repartidorId, this);
        const ChangeFilter filtro = ChangeFilter::eq(QStringLiteral("repartidor_id"), m_repartidorId);
        // The channel filter names only the courier, so the company has to be compared here,
        // record by record.
        const auto alCambiar = [this](const PostgresChangePayload &payload) {
            // Only this company's fixes move the marker, whatever reaches the channel.
            if (ServiceText::ofValue(payload.newRecord.value(QLatin1String("tenant_id"))) != m_tenantId)
                return;
            if (const std::optional<QPointF> par = parFijo(payload.newRecord))
                tomarPosicion(par->x(), par->y());
        };
        // New and changed rows share one handler, so a fix counts whether it arrives as an added
        // row or as an update of an existing one.
        canal
            ->onPostgresChanges(PostgresChangeEvent::Insert, QStringLiteral("ubicaciones_repartidores"), filtro,
                                alCambiar)
            .onPostgresChanges(PostgresChangeEvent::Update, QStringLiteral("ubicaciones_repartidores"), filtro,
                               alCambiar)
            .subscribe();
        // Stored only after subscribing went through: if a call above throws, m_canal stays null.
        m_canal = canal;
    } catch (const std::exception &e) {
        // The user sees no error here, since the poll goes on bringing positions without the
        // channel.
        Log::error(lcMapaRepartidor(),
                   QStringLiteral("Error suscribiéndose a Realtime: %1").arg(ServiceText::forLog(e)));
    }
}
