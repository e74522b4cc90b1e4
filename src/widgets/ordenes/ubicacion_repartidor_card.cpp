/*
 * Shows where an order's courier is: a card that reads the latest fix, draws it on a small map and
 * polls for a newer one. _obtenerUbicacionRepartidorStream makes the first reading and starts the
 * timer; ciclo then rereads and restarts it. Results go through emitir or terminar, which set
 * m_ubicacion and m_estadoFeed before _buildUbicacionRepartidor redraws the labels, the notice and
 * the map from them. The first reading must fill m_tenantId and m_repartidorId before ciclo can
 * run.
 */
#include "widgets/ordenes/ubicacion_repartidor_card.h"

#include "platform/clock.h"
#include "platform/log.h"
#include "platform/settings.h"
#include "platform/ui/cards.h"
#include "platform/ui/icons.h"
#include "platform/ui/palette.h"
#include "platform/url_opener.h"
#include "services/current_user.h"
#include "services/service_text.h"
#include "widgets/profile_avatar.h"

#include <QGraphicsDropShadowEffect>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QPushButton>
#include <QTimer>
#include <QVBoxLayout>

Q_LOGGING_CATEGORY(lcUbicacion, "quenzar.busqueda.ubicacion")

namespace {

// Shortest text that reads back as the same double, so 23.1 gives "23.1" and two different
// positions give different map identities.
QString numeroCorto(double v) {
    return QString::number(v, 'g', QLocale::FloatingPointShortest);
}

QString nombreEstado(UbicacionRepartidorCard::EstadoFeed e) {
    switch (e) {
    case UbicacionRepartidorCard::EstadoFeed::NoIniciado:
        return QStringLiteral("none");
    case UbicacionRepartidorCard::EstadoFeed::Esperando:
        return QStringLiteral("waiting");
    case UbicacionRepartidorCard::EstadoFeed::Entregando:
        return QStringLiteral("active");
    case UbicacionRepartidorCard::EstadoFeed::Terminado:
        return QStringLiteral("done");
    }
    return {};
}

} // namespace

// Opens at zoom 15 with a fix and at zoom 8 without one, when the card passes the order's default
// centre as the position; showEvent then moves both cases to 15.
MapaConMarcadorCentrado::MapaConMarcadorCentrado(double latitud, double longitud, bool tieneUbicacion,
                                                 QString numeroOrden, QString nombreRepartidor,
                                                 std::optional<QString> fotoRepartidor, QWidget *parent)
    : MapaTeselas(parent)
    , m_latitud(latitud)
    , m_longitud(longitud)
    , m_tieneUbicacion(tieneUbicacion)
    , m_numeroOrden(std::move(numeroOrden))
    , m_nombre(std::move(nombreRepartidor))
    , m_foto(std::move(fotoRepartidor)) {
    setObjectName(QStringLiteral("mapaConMarcadorCentrado"));
    mover(latitud, longitud, tieneUbicacion ? kZoomConUbicacion : kZoomSinUbicacion);
    // Placed by hand outside a layout, so it floats over the tiles. The 48 px avatar sits 4 px in
    // on each side (4 + 48 + 4 = 56), and a radius of half that makes the frame round.
    m_marcoAvatar = new QWidget(this);
    m_marcoAvatar->setObjectName(QStringLiteral("marcoAvatar"));
    m_marcoAvatar->setGeometry(10, 10, 56, 56);
    m_marcoAvatar->setStyleSheet(QStringLiteral("#marcoAvatar { background: white; border-radius: 28px; }"));
    auto *sombra = new QGraphicsDropShadowEffect(m_marcoAvatar);
    sombra->setBlurRadius(8);
    sombra->setOffset(0, 2);
    sombra->setColor(QColor(0, 0, 0, 70));
    m_marcoAvatar->setGraphicsEffect(sombra);
    ponerAvatar();
}

void MapaConMarcadorCentrado::ponerAvatar() {
    delete m_avatar;
    m_avatar = new ProfileAvatar(m_foto, m_nombre, 24, ProfileAvatar::kVerde, Qt::white, 14, m_marcoAvatar);
    m_avatar->setGeometry(4, 4, 48, 48);
    // A child made while its parent is already visible stays hidden until it is shown, which is
    // the case when a new photo arrives later.
    m_avatar->show();
}

void MapaConMarcadorCentrado::setFotoRepartidor(const std::optional<QString> &foto) {
    // The card looks the photo up again on every redraw, so an unchanged one must return here or
    // the avatar would be rebuilt each time.
    if (foto == m_foto)
        return;
    m_foto = foto;
    ponerAvatar();
}

void MapaConMarcadorCentrado::showEvent(QShowEvent *event) {
    MapaTeselas::showEvent(event);
    // Only the first show schedules the recentring below. The timer has this map as its context,
    // so it is dropped if the card replaces the map before it fires.
    if (!m_primerCuadro)
        return;
    m_primerCuadro = false;
    // After the first frame the view settles on the position at street zoom, with a fix or without.
    QTimer::singleShot(0, this, [this] { mover(m_latitud, m_longitud, kZoomConUbicacion); });
}

void MapaConMarcadorCentrado::pintarEncima(QPainter &p) {
    if (!m_tieneUbicacion)
        return;
    p.setRenderHint(QPainter::Antialiasing);
    // The marker is painted at the middle of the widget, not projected from the coordinates, so it
    // relies on mover having centred the map on the position.
    const QPointF c(width() / 2.0, height() / 2.0);
    constexpr qreal kRadio = 18;
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(0, 0, 0, 50));
    p.drawEllipse(c + QPointF(0, 2), kRadio + 1, kRadio + 1);
    p.setBrush(Qt::white);
    p.drawEllipse(c, kRadio, kRadio);
    p.drawPixmap(QRectF(c.x() - 11, c.y() - 11, 22, 22).toRect(),
                 Icons::pixmap(QStringLiteral("truck"), Palette::kVerde, int(22 * devicePixelRatioF())));

    QFont negrita = font();
    negrita.setBold(true);
    negrita.setPointSizeF(negrita.pointSizeF() * 0.9);
    QFont normal = font();
    normal.setPointSizeF(normal.pointSizeF() * 0.85);
    const QFontMetricsF fb(negrita), fn(normal);
    constexpr qreal kMaxAncho = 180, kRelleno = 8;
    const QString orden = QStringLiteral("Orden #") + m_numeroOrden;
    // Width of the wider line, capped at 164 (180 less 8 on each side). Lines of 90 and 120 give
    // 120 and a box of 136; a name of 200 gives 164 and a box of 180, and is elided below.
    const qreal texto =
        std::min(kMaxAncho - 2 * kRelleno, std::max(fb.horizontalAdvance(orden), fn.horizontalAdvance(m_nombre)));
    const qreal ancho = texto + 2 * kRelleno;
    const qreal alto = fb.height() + fn.height() + 8;
    const QRectF caja(c.x() - ancho / 2, c.y() - kRadio - 6 - alto, ancho, alto);
    p.setBrush(Palette::kNaranja);
    p.drawRoundedRect(caja, 6, 6);
    p.setPen(Qt::white);
    p.setFont(negrita);
    p.drawText(QRectF(caja.left() + kRelleno, caja.top() + 4, texto, fb.height()), Qt::AlignCenter,
               fb.elidedText(orden, Qt::ElideRight, texto));
    p.setFont(normal);
    p.drawText(QRectF(caja.left() + kRelleno, caja.top() + 4 + fb.height(), texto, fn.height()), Qt::AlignCenter,
               fn.elidedText(m_nombre, Qt::ElideRight, texto));
}

UbicacionRepartidorCard::UbicacionRepartidorCard(QJsonObject fila, QWidget *parent)
    : QWidget(parent)
    , m_fila(std::move(fila))
    , m_timer(new ClockTimer(this)) {
    setObjectName(QStringLiteral("ubicacionRepartidor"));
    m_timer->setSingleShot(true);
    connect(m_timer, &ClockTimer::timeout, this, [this] { ciclo(); });

    auto *marco = new RoundedCard(QColor(0xE3, 0xF2, 0xFD), 12, this);
    marco->setBorder(QColor(0x90, 0xCA, 0xF9));
    auto *l = new QVBoxLayout(marco);
    l->setContentsMargins(14, 12, 14, 12);
    l->setSpacing(6);
    auto *titulo = new QHBoxLayout;
    auto *camion = new QLabel(marco);
    camion->setPixmap(Icons::crisp(QStringLiteral("truck"), QColor(0x19, 0x76, 0xD2), 22, devicePixelRatioF()));
    auto *tituloTexto = new QLabel(QStringLiteral("Ubicación del Repartidor en Tiempo Real"), marco);
    QFont tf = tituloTexto->font();
    tf.setBold(true);
    tituloTexto->setFont(tf);
    titulo->addWidget(camion);
    titulo->addWidget(tituloTexto, 1);
    l->addLayout(titulo);
    const QString nombre = SeguimientoOrden::falta(m_fila, "repartidor_nombre")
                               ? QStringLiteral("Repartidor")
                               : SeguimientoOrden::texto(m_fila, "repartidor_nombre");
    l->addWidget(new QLabel(QStringLiteral("Repartidor: ") + nombre, marco));
    m_actualizacion = new QLabel(marco);
    m_actualizacion->setObjectName(QStringLiteral("ultimaActualizacion"));
    l->addWidget(m_actualizacion);

    auto *aviso = new RoundedCard(QColor(0xFF, 0xF3, 0xE0), 8, marco);
    aviso->setBorder(Palette::kNaranja);
    m_aviso = aviso;
    m_aviso->setObjectName(QStringLiteral("avisoSinUbicacion"));
    auto *al = new QVBoxLayout(m_aviso);
    al->setContentsMargins(10, 8, 10, 8);
    auto *avisoTitulo = new QLabel(QStringLiteral("No se detecta ubicación del repartidor"), m_aviso);
    avisoTitulo->setStyleSheet(QStringLiteral("color: #E65100; font-weight: bold;"));
    al->addWidget(avisoTitulo);
    for (const QString &s :
         {QStringLiteral("Verifica que:"), QStringLiteral("• La app del repartidor esté abierta en el teléfono"),
          QStringLiteral("• Tenga permisos de ubicación activos"), QStringLiteral("• El rastreo esté funcionando")})
        al->addWidget(new QLabel(s, m_aviso));
    l->addWidget(m_aviso);

    m_cajaMapa = new QFrame(marco);
    m_cajaMapa->setObjectName(QStringLiteral("cajaMapa"));
    m_cajaMapa->setFixedHeight(300);
    m_cajaMapa->setStyleSheet(QStringLiteral("#cajaMapa { border: 1px solid #BDBDBD; border-radius: 8px; }"));
    m_cajaLayout = new QVBoxLayout(m_cajaMapa);
    m_cajaLayout->setContentsMargins(1, 1, 1, 1);
    l->addWidget(m_cajaMapa);

    auto *abrir = new QPushButton(Icons::icon(QStringLiteral("map"), Qt::white, 18),
                                  QStringLiteral("Abrir en Google Maps"), marco);
    abrir->setObjectName(QStringLiteral("abrirMapaWeb"));
    abrir->setMinimumHeight(36);
    abrir->setStyleSheet(QStringLiteral("QPushButton { background: #1976D2; color: white; border-radius: 8px;"
                                        " padding: 0 14px; }"));
    l->addWidget(abrir);
    connect(abrir, &QPushButton::clicked, this, [this] {
        // Read at click time, so the button follows the latest fix; with none it opens the default
        // centre that the map shows too.
        const auto centro = SeguimientoOrden::centroPorDefecto(m_fila);
        _abrirEnGoogleMaps(m_ubicacion ? m_ubicacion->latitud : centro.latitud,
                           m_ubicacion ? m_ubicacion->longitud : centro.longitud);
    });

    auto *fuera = new QVBoxLayout(this);
    fuera->setContentsMargins(0, 0, 0, 0);
    fuera->addWidget(marco);
    // Needs the widgets above, since it writes to them. This first drawing runs in state
    // NoIniciado, and its dibujada goes out before a caller could have connected. The feed starts
    // last because it redraws as it goes.
    _buildUbicacionRepartidor();
    _obtenerUbicacionRepartidorStream();
}

// Draws from m_ubicacion and m_estadoFeed, so callers set both first. A fix without a timestamp
// still places the map but hides the update line; no fix brings up the notice and the default
// centre.
void UbicacionRepartidorCard::_buildUbicacionRepartidor() {
    const auto centro = SeguimientoOrden::centroPorDefecto(m_fila);
    const bool conUbicacion = m_ubicacion.has_value();
    const double lat = conUbicacion ? m_ubicacion->latitud : centro.latitud;
    const double lon = conUbicacion ? m_ubicacion->longitud : centro.longitud;
    const bool conHora = conUbicacion && !m_ubicacion->timestamp.isEmpty();
    m_actualizacion->setVisible(conHora);
    if (conHora)
        m_actualizacion->setText(QStringLiteral("Última actualización: ") +
                                 SeguimientoOrden::formatearTimestamp(m_ubicacion->timestamp, appClock().now()));
    m_aviso->setVisible(!conUbicacion);

    // Position and state together name the map, for example "mapa_23.1_-82.4_active". A cycle that
    // finds the same fix gives the same text and keeps the widget, and with it the view; a moved
    // courier or a new state builds another map.
    const QString identidad = QStringLiteral("mapa_") + numeroCorto(lat) + QLatin1Char('_') + numeroCorto(lon) +
                              QLatin1Char('_') + nombreEstado(m_estadoFeed);
    if (identidad != m_identidad || !m_mapa) {
        delete m_mapa;
        const QString numero = SeguimientoOrden::falta(m_fila, "numero_orden")
                                   ? QStringLiteral("N/A")
                                   : SeguimientoOrden::texto(m_fila, "numero_orden");
        const QString nombre = SeguimientoOrden::falta(m_fila, "repartidor_nombre")
                                   ? QStringLiteral("Sin asignar")
                                   : SeguimientoOrden::texto(m_fila, "repartidor_nombre");
        // The photo known so far; a new lookup follows this drawing.
        m_mapa = new MapaConMarcadorCentrado(lat, lon, conUbicacion, numero, nombre, m_foto, m_cajaMapa);
        m_cajaLayout->addWidget(m_mapa);
        m_mapa->show();
        m_identidad = identidad;
    }
    _obtenerFotoPerfilRepartidor();
    Q_EMIT dibujada();
}

PageTask<> UbicacionRepartidorCard::_obtenerFotoPerfilRepartidor() {
    const std::optional<QString> foto =
        co_await BusquedaOrdenesService::fotoPerfilRepartidor(SeguimientoOrden::texto(m_fila, "repartidor_nombre"));
    // Kept in the card as well, because the next map is built with m_foto. m_mapa is read after
    // the await, so the photo goes to the map that exists by then.
    m_foto = foto;
    if (m_mapa)
        m_mapa->setFotoRepartidor(foto);
}

// An empty value still counts as a delivery: the state becomes Entregando, the notice shows and
// polling isn't stopped.
void UbicacionRepartidorCard::emitir(std::optional<BusquedaOrdenesService::Ubicacion> valor) {
    m_ubicacion = std::move(valor);
    m_estadoFeed = EstadoFeed::Entregando;
    _buildUbicacionRepartidor();
}

// Nothing starts the timer again after this stop, so the feed is over. conNada drops the last fix,
// which sends the map back to the default centre; false would leave that fix on the map.
void UbicacionRepartidorCard::terminar(bool conNada) {
    if (conNada)
        m_ubicacion.reset();
    m_estadoFeed = EstadoFeed::Terminado;
    m_timer->stop();
    _buildUbicacionRepartidor();
}

// The feed ends before its first value when the order is already delivered, the courier has no
// name or isn't found, nobody is signed in, or no position is stored for him.
PageTask<> UbicacionRepartidorCard::_obtenerUbicacionRepartidorStream() {
    m_estadoFeed = EstadoFeed::Esperando;
    _buildUbicacionRepartidor();
    const QString nombre = SeguimientoOrden::texto(m_fila, "repartidor_nombre");
    const QString estado = SeguimientoOrden::texto(m_fila, "estado").toUpper().trimmed();
    if (estado == QLatin1String("ENTREGADO") || nombre.isEmpty() || !CurrentUser::authId()) {
        terminar(true);
        co_return;
    }
    std::optional<QJsonObject> repartidor;
    // Without the tenant and the courier's id there is nothing to poll with, so a failure here
    // ends the feed. A failure in the second block draws an empty value and still starts the
    // timer.
    try {
        m_tenantId = co_await BusquedaOrdenesService::tenantActual();
        repartidor = co_await BusquedaOrdenesService::buscarRepartidor(m_tenantId, nombre);
    } catch (const std::exception &e) {
        Log::error(lcUbicacion(), QStringLiteral("Error al buscar el repartidor: %1").arg(ServiceText::forLog(e)));
        terminar(true);
        co_return;
    }
    if (!repartidor) {
        Log::warning(lcUbicacion(), QStringLiteral("Repartidor no encontrado: %1").arg(nombre));
        terminar(true);
        co_return;
    }
    m_repartidorId = ServiceText::ofValue(repartidor->value(QLatin1String("id")));
    try {
        const bool alguna = co_await BusquedaOrdenesService::tieneUbicaciones(m_repartidorId);
        if (!alguna) {
            terminar(true);
            co_return;
        }
        const auto fix = co_await BusquedaOrdenesService::ultimaUbicacion(m_repartidorId);
        emitir(fix);
    } catch (const std::exception &e) {
        Log::error(lcUbicacion(), QStringLiteral("Error al leer la ubicación: %1").arg(ServiceText::forLog(e)));
        emitir(std::nullopt);
    }
    m_timer->start(kIntervalo);
}

// One poll: the order's state first, then the fix, so an order that has left EN REPARTO ends the
// feed before another position is read. A state that comes back empty isn't taken as a change.
PageTask<> UbicacionRepartidorCard::ciclo() {
    try {
        const std::optional<QString> estado =
            co_await BusquedaOrdenesService::estadoOrden(m_tenantId, SeguimientoOrden::texto(m_fila, "numero_orden"));
        if (estado && estado->toUpper().trimmed() != QLatin1String("EN REPARTO")) {
            // Counted here because co_return skips the increment below, and before terminar so
            // that dibujada goes out with the new count.
            ++m_ciclos;
            terminar(true);
            co_return;
        }
        const auto fix = co_await BusquedaOrdenesService::ultimaUbicacion(m_repartidorId);
        emitir(fix);
    } catch (const std::exception &e) {
        // The last fix stays on the card after a failed cycle, and the timer still restarts for
        // another try.
        Log::error(lcUbicacion(), QStringLiteral("Error al actualizar la ubicación: %1").arg(ServiceText::forLog(e)));
    }
    ++m_ciclos;
    // Measured from the end of this cycle, so cycles never overlap.
    m_timer->start(kIntervalo);
}

void UbicacionRepartidorCard::_abrirEnGoogleMaps(double latitud, double longitud) {
    const QUrl url(SeguimientoOrden::enlaceMapaWeb(settings().webMapsUrl, latitud, longitud));
    // An address that isWebUrl turns down opens nothing, and the click has no effect.
    if (isWebUrl(url))
        urlOpener().open(url);
}
