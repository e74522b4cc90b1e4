/*
 * Shows a draggable, zoomable map made of square image tiles fetched from a tile server. The view
 * is a centre in world pixels at the current zoom, and from it follow the visible tiles, the
 * painting and the projection of points. Each change of view asks the shared CacheTeselas for what
 * is missing; the cache downloads a few tiles at a time, in turns between maps, and signals each
 * end so that maps showing the tile repaint. Failed tiles are remembered and not asked for again
 * until a map is moved by `mover` or zoomed over them.
 */
#include "widgets/mapa_teselas.h"

#include "platform/app_teardown.h"
#include "platform/http_fetch.h"
#include "platform/log.h"
#include "platform/net_parts.h"
#include "platform/settings.h"
#include "platform/url_opener.h"

#include <QMouseEvent>
#include <QPainter>
#include <QStandardPaths>
#include <QWheelEvent>

#include <cmath>

Q_LOGGING_CATEGORY(lcMapa, "quenzar.mapa")

using namespace std::chrono_literals;

namespace WebMercator {

// World pixels count from longitude -180 and from the northern edge, and the world's side doubles
// with each zoom level. Latitude is clamped because the projection runs to infinity at the poles.
// Latitude 0 and longitude 0 give the middle of the world: the logarithm of 1 is 0, so y is half
// of `mundo`.
QPointF aPixeles(double latitud, double longitud, int zoom) {
    const double mundo = double(kTesela) * double(qint64(1) << zoom);
    const double lat = std::clamp(latitud, -kLatitudMaxima, kLatitudMaxima) * M_PI / 180.0;
    const double x = (longitud + 180.0) / 360.0 * mundo;
    const double y = (1.0 - std::log(std::tan(lat) + 1.0 / std::cos(lat)) / M_PI) / 2.0 * mundo;
    return {x, y};
}

// The inverse of `aPixeles`, except that the result has longitude in x and latitude in y, the
// reverse of that function's argument order.
QPointF aGrados(const QPointF &pixel, int zoom) {
    const double mundo = double(kTesela) * double(qint64(1) << zoom);
    const double lon = pixel.x() / mundo * 360.0 - 180.0;
    const double n = M_PI - 2.0 * M_PI * pixel.y() / mundo;
    const double lat = 180.0 / M_PI * std::atan(std::sinh(n));
    return {lon, lat};
}

} // namespace WebMercator

CacheTeselas &CacheTeselas::instancia() {
    // Never destroyed: maps and downloads may still talk to it while the program ends.
    static CacheTeselas *cache = new CacheTeselas;
    return *cache;
}

CacheTeselas::CacheTeselas()
    : m_memoria(kMemoriaKb) {}

// Returns a copy, cheap because QPixmap shares its data: a pointer into the cache could be deleted
// by the next insertion. Null means not in memory.
QPixmap CacheTeselas::buscar(const QString &clave) const {
    const QPixmap *p = m_memoria.object(clave);
    return p ? *p : QPixmap();
}

// The cost is in kilobytes at 4 bytes per pixel: 256 by 256 pixels cost 256. It is at least 1, so
// that tiny images still count towards the limit.
void CacheTeselas::poner(const QString &clave, const QPixmap &pixmap) {
    m_memoria.insert(clave, new QPixmap(pixmap), std::max<qint64>(1, qint64(pixmap.width()) * pixmap.height() / 256));
}

void CacheTeselas::vaciarMemoria() {
    m_memoria.clear();
}

// The new list replaces the map's earlier one, so tiles that left the view before their turn are
// dropped; downloads already under way go on.
void CacheTeselas::pedir(QObject *mapa, const QList<Tesela> &faltantes) {
    QList<Tesela> quiere;
    for (const Tesela &t : faltantes) {
        const QString clave = t.clave();
        if (buscar(clave).isNull() && !m_pidiendo.contains(clave) && !m_fallidas.contains(clave))
            quiere.append(t);
    }
    bool conocido = false;
    for (auto &[quien, lista] : m_pedidos) {
        if (quien == mapa) {
            lista = quiere;
            conocido = true;
        }
    }
    if (!conocido) {
        m_pedidos.append({QPointer<QObject>(mapa), quiere});
        // Connected once per map, when it is first seen. The raw pointer is only compared, not
        // followed, as the map is already being destroyed.
        connect(mapa, &QObject::destroyed, this, [this, mapa] {
            m_pedidos.removeIf([mapa](const auto &p) { return p.first.isNull() || p.first == mapa; });
        });
    }
    despachar();
}

void CacheTeselas::olvidarFallidas(const QList<Tesela> &teselas) {
    for (const Tesela &t : teselas)
        m_fallidas.remove(t.clave());
}

void CacheTeselas::despachar() {
    // The maps take turns, so one map's long list does not starve another's view.
    bool alguna = true;
    // Each round starts at most one tile per map, until the slots are full or a round starts
    // nothing. Lists A1 A2 A3 and B1 are served as A1, B1, A2, A3 while slots last. Tiles are
    // checked again because another map may have fetched them since they were queued.
    while (m_pidiendo.size() < kMaxEnVuelo && alguna) {
        alguna = false;
        for (auto &[quien, lista] : m_pedidos) {
            if (m_pidiendo.size() >= kMaxEnVuelo)
                break;
            while (!lista.isEmpty()) {
                const Tesela t = lista.takeFirst();
                const QString clave = t.clave();
                if (!buscar(clave).isNull() || m_pidiendo.contains(clave) || m_fallidas.contains(clave))
                    continue;
                bajar(t, quien);
                alguna = true;
                break;
            }
        }
    }
}

// Tile and map are taken by value because the coroutine outlives its caller's variables; the
// QPointer becomes null if the map goes during the download. It runs at once up to the first wait,
// so `m_pidiendo` has grown by the time `despachar` counts it.
QCoro::Task<void> CacheTeselas::bajar(Tesela t, QPointer<QObject> mapa) {
    const QString clave = t.clave();
    const QUrl url = MapaTeselas::urlTesela(settings().tileServer, t);
    // Without a usable address the tile ends as failed, with no start signal and no slot taken.
    if (url.isEmpty()) {
        m_fallidas.insert(clave);
        Q_EMIT descargaTerminada(mapa, clave, false);
        co_return;
    }
    m_pidiendo.insert(clave);
    ++m_pedidas;
    Q_EMIT descargaIniciada(mapa, clave);
    HttpFetchLimits limites;
    limites.timeout = 10s;
    limites.maxBytes = MapaTeselas::kMaxBytesTesela;
    limites.userAgent = MapaTeselas::kUserAgent;
    limites.manager = red();
    limites.preferCache = true;
    const HttpFetchResult r = co_await httpGet(url, limites);
    // The slot is freed before `despachar` runs at the end, or the queue would stall with all
    // slots taken.
    m_pidiendo.remove(clave);
    QPixmap pm;
    // A reply that arrives well but does not decode as an image counts as a failure too.
    const bool ok = r.ok() && pm.loadFromData(r.body);
    if (ok) {
        poner(clave, pm);
    } else {
        m_fallidas.insert(clave);
        Log::warning(lcMapa(), QStringLiteral("Tesela %1 no disponible: %2").arg(clave, r.describe()));
    }
    // Sent after the tile is stored, so that a map repainting in answer finds it.
    Q_EMIT descargaTerminada(mapa, clave, ok);
    despachar();
}

// Made on first need, and again when `m_redVigente` no longer holds. `m_red` is cleared first, so
// without NetParts the result is null and not an outdated pointer.
QNetworkAccessManager *CacheTeselas::red() {
    if (!m_redVigente) {
        m_red = nullptr;
        if (const NetParts *net = netParts()) {
            const NetManager red = net->newManager(
                qApp, QStandardPaths::writableLocation(QStandardPaths::CacheLocation) + QStringLiteral("/teselas"),
                kDiscoBytes);
            m_red = red.manager;
            m_redVigente = red.object;
            endBeforeTheApplication(red.object);
        }
    }
    return m_red;
}

MapaTeselas::MapaTeselas(QWidget *parent)
    : QWidget(parent) {
    setObjectName(QStringLiteral("mapaTeselas"));
    setMouseTracking(false);
    setCursor(Qt::OpenHandCursor);
    setMinimumSize(64, 64);
    m_centro = WebMercator::aPixeles(0, 0, m_zoom);
    CacheTeselas &cache = CacheTeselas::instancia();
    connect(&cache, &CacheTeselas::descargaIniciada, this, [this](QObject *mapa, const QString &clave) {
        // The cache's signals reach every map; each one counts only its own downloads.
        if (mapa == this) {
            m_mias.insert(clave);
            ++m_pedidas;
        }
    });
    connect(&cache, &CacheTeselas::descargaTerminada, this, &MapaTeselas::alTerminar);
}

MapaTeselas::~MapaTeselas() = default;

// The maximum is never below the minimum: limits of 10 and 5 become 10 and 10, if both are in the
// allowed range. A current zoom outside the new limits is brought inside by `mover`, keeping the
// centre.
void MapaTeselas::setLimitesZoom(int minimo, int maximo) {
    m_zoomMinimo = std::clamp(minimo, int(kZoomMinimo), int(kZoomMaximo));
    m_zoomMaximo = std::clamp(maximo, m_zoomMinimo, int(kZoomMaximo));
    if (m_zoom < m_zoomMinimo || m_zoom > m_zoomMaximo)
        mover(latitud(), longitud(), m_zoom);
}

void MapaTeselas::alTerminar(QObject *mapa, const QString &clave, bool ok) {
    if (mapa == this)
        m_mias.remove(clave);
    if (!ok)
        return;
    // Another map's download may bring a tile this one shows too.
    for (const Tesela &t : teselasVisibles()) {
        if (t.clave() == clave) {
            update();
            Q_EMIT teselaLista();
            return;
        }
    }
}

// Anything that is not a web address becomes an empty URL, which `bajar` takes as a failure.
QUrl MapaTeselas::urlTesela(const QString &plantilla, const Tesela &t) {
    QString s = plantilla;
    s.replace(QStringLiteral("{z}"), QString::number(t.z))
        .replace(QStringLiteral("{x}"), QString::number(t.x))
        .replace(QStringLiteral("{y}"), QString::number(t.y));
    const QUrl url(s);
    return isWebUrl(url) ? url : QUrl();
}

// The failed tiles must be forgotten before the request, because `pedir` skips them.
void MapaTeselas::mover(double lat, double lon, int zoom) {
    m_zoom = std::clamp(zoom, m_zoomMinimo, m_zoomMaximo);
    m_centro = WebMercator::aPixeles(lat, lon, m_zoom);
    CacheTeselas::instancia().olvidarFallidas(teselasVisibles());
    update();
    pedirFaltantes();
    Q_EMIT vistaCambiada();
}

double MapaTeselas::latitud() const {
    return WebMercator::aGrados(m_centro, m_zoom).y();
}

double MapaTeselas::longitud() const {
    return WebMercator::aGrados(m_centro, m_zoom).x();
}

QPointF MapaTeselas::proyectar(double lat, double lon) const {
    return WebMercator::aPixeles(lat, lon, m_zoom) - m_centro + QPointF(width() / 2.0, height() / 2.0);
}

// Flooring, not truncating, matters left of the world's edge, where coordinates are negative. With
// tiles of 256, an origin at -10 and a width of 300, the columns run from -1 to 1.
MapaTeselas::Rango MapaTeselas::rango() const {
    Rango r;
    r.origen = m_centro - QPointF(width() / 2.0, height() / 2.0);
    r.x0 = int(std::floor(r.origen.x() / WebMercator::kTesela));
    r.x1 = int(std::floor((r.origen.x() + width() - 1) / WebMercator::kTesela));
    // Rows stop at the world's top and bottom; columns wrap around it.
    r.y0 = std::max(0, int(std::floor(r.origen.y() / WebMercator::kTesela)));
    r.y1 = std::min((1 << m_zoom) - 1, int(std::floor((r.origen.y() + height() - 1) / WebMercator::kTesela)));
    return r;
}

// The double remainder handles negative columns: at zoom 2, with 4 columns, -1 becomes 3 and 4
// becomes 0.
Tesela MapaTeselas::teselaEn(int x, int y) const {
    const int n = 1 << m_zoom;
    return {m_zoom, ((x % n) + n) % n, y};
}

QList<Tesela> MapaTeselas::teselasVisibles() const {
    const Rango r = rango();
    QList<Tesela> out;
    for (int y = r.y0; y <= r.y1; ++y)
        for (int x = r.x0; x <= r.x1; ++x)
            out.append(teselaEn(x, y));
    return out;
}

void MapaTeselas::paintEvent(QPaintEvent *) {
    ++m_pinturas;
    QPainter p(this);
    p.fillRect(rect(), QColor(0xE8, 0xE6, 0xE1));
    const Rango r = rango();
    const CacheTeselas &cache = CacheTeselas::instancia();
    for (int y = r.y0; y <= r.y1; ++y)
        for (int x = r.x0; x <= r.x1; ++x) {
            // The tile is looked up by its wrapped column but drawn at the unwrapped one, so the
            // world repeats sideways. A missing tile leaves the background visible.
            const QPixmap pm = cache.buscar(teselaEn(x, y).clave());
            if (!pm.isNull())
                p.drawPixmap(QPointF(x * WebMercator::kTesela - r.origen.x(), y * WebMercator::kTesela - r.origen.y()),
                             pm);
        }
    pintarEncima(p);
}

void MapaTeselas::pedirFaltantes() {
    CacheTeselas::instancia().pedir(this, teselasVisibles());
}

void MapaTeselas::zoomEn(int zoom, const QPointF &ancla) {
    zoom = std::clamp(zoom, m_zoomMinimo, m_zoomMaximo);
    if (zoom == m_zoom)
        return;
    // The point under the anchor stays where it is.
    const QPointF medio(width() / 2.0, height() / 2.0);
    // With the centre at 100 and the anchor 20 pixels right of the middle, the point under it is
    // 120. One level closer that point is at 240, so the centre becomes 220.
    const QPointF bajoAncla = m_centro + (ancla - medio);
    const double factor = std::ldexp(1.0, zoom - m_zoom);
    m_centro = bajoAncla * factor - (ancla - medio);
    m_zoom = zoom;
    CacheTeselas::instancia().olvidarFallidas(teselasVisibles());
    update();
    pedirFaltantes();
    Q_EMIT vistaCambiada();
}

void MapaTeselas::mousePressEvent(QMouseEvent *event) {
    if (event->button() == Qt::LeftButton) {
        m_arrastre = event->position();
        setCursor(Qt::ClosedHandCursor);
    }
}

void MapaTeselas::mouseMoveEvent(QMouseEvent *event) {
    if (!m_arrastre)
        return;
    // The centre moves against the pointer, so the map follows the hand.
    m_centro -= event->position() - *m_arrastre;
    const double mundo = double(WebMercator::kTesela) * double(1 << m_zoom);
    m_centro.setY(std::clamp(m_centro.y(), 0.0, mundo));
    // fmod keeps the sign, hence the second pass: in a world of 1024, -30 becomes 994. Height is
    // clamped instead, as the world does not repeat vertically.
    m_centro.setX(std::fmod(std::fmod(m_centro.x(), mundo) + mundo, mundo));
    m_arrastre = event->position();
    update();
    // Failed tiles are not forgotten here, so a drag, with its many moves, does not retry them
    // each time.
    pedirFaltantes();
    Q_EMIT vistaCambiada();
}

void MapaTeselas::mouseReleaseEvent(QMouseEvent *) {
    m_arrastre.reset();
    setCursor(Qt::OpenHandCursor);
}

void MapaTeselas::mouseDoubleClickEvent(QMouseEvent *event) {
    zoomEn(m_zoom + 1, event->position());
}

void MapaTeselas::wheelEvent(QWheelEvent *event) {
    // A touchpad sends many small steps; they add up to whole notches (120) instead of each counting as none.
    const int delta = event->angleDelta().y();
    if (delta != 0 && (m_ruedaAcumulada > 0) != (delta > 0))
        m_ruedaAcumulada = 0; // a turn the other way starts over
    m_ruedaAcumulada += delta;
    // Division truncates towards zero, so both directions work alike: three steps of 50 make 150,
    // one zoom level with 30 carried over, and -150 makes one level out with -30 left.
    const int pasos = m_ruedaAcumulada / 120;
    if (pasos != 0) {
        m_ruedaAcumulada -= pasos * 120;
        zoomEn(m_zoom + pasos, event->position());
    }
    event->accept();
}

void MapaTeselas::resizeEvent(QResizeEvent *event) {
    QWidget::resizeEvent(event);
    // The centre stays put, so a larger widget uncovers tiles on all sides.
    pedirFaltantes();
    Q_EMIT redimensionado();
}
