#pragma once

#include "platform/ui/page_task.h"

#include <qcoro/qcorotask.h>

#include <QCache>
#include <QHash>
#include <QPair>
#include <QPixmap>
#include <QPointF>
#include <QPointer>
#include <QSet>
#include <QUrl>
#include <QWidget>

#include <optional>

class QNetworkAccessManager;

// Spherical (Web) Mercator on 256-pixel tiles: world pixel coordinates at a zoom level.
namespace WebMercator {
constexpr int kTesela = 256;
constexpr double kLatitudMaxima = 85.05112878;
QPointF aPixeles(double latitud, double longitud, int zoom);
// Latitude and longitude of a world pixel.
QPointF aGrados(const QPointF &pixel, int zoom); // x = longitude, y = latitude
} // namespace WebMercator

struct Tesela {
    int z = 0;
    int x = 0;
    int y = 0;
    QString clave() const { return QStringLiteral("%1/%2/%3").arg(z).arg(x).arg(y); }
    bool operator==(const Tesela &) const = default;
};

// The tiles of the process: pictures in memory and answers on disk, both capped, shared by every map so a page
// rebuilt over the same place draws at once and the tile server is asked once per tile. Downloads have one
// budget for the whole program: at most kMaxEnVuelo at once across every map, one per tile address at a time,
// and only of tiles some map still wants.
class CacheTeselas : public QObject {
    Q_OBJECT
public:
    static constexpr qint64 kMemoriaKb = 48 * 1024;
    static constexpr qint64 kDiscoBytes = 64 * 1024 * 1024;
    static constexpr int kMaxEnVuelo = 4; // tile requests at once, as tile servers ask of their users

    static CacheTeselas &instancia();
    QPixmap buscar(const QString &clave) const;
    void poner(const QString &clave, const QPixmap &pixmap);
    void vaciarMemoria();
    QNetworkAccessManager *red();

    // The tiles `mapa` lacks now, in the order it wants them; replaces what it asked for before. Tiles in
    // memory, on their way or failed are passed over.
    void pedir(QObject *mapa, const QList<Tesela> &faltantes);
    // Forgets the failures of these tiles, so a view that comes back to them asks again.
    void olvidarFallidas(const QList<Tesela> &teselas);
    bool descargando(const QString &clave) const { return m_pidiendo.contains(clave); }
    bool fallida(const QString &clave) const { return m_fallidas.contains(clave); }
    // Downloads running now and started so far, for every map.
    int enVuelo() const { return int(m_pidiendo.size()); }
    int pedidas() const { return m_pedidas; }

Q_SIGNALS:
    // A download for `mapa` began; a tile arrived (`ok`) or failed.
    void descargaIniciada(QObject *mapa, const QString &clave);
    void descargaTerminada(QObject *mapa, const QString &clave, bool ok);

private:
    CacheTeselas();
    void despachar();
    QCoro::Task<void> bajar(Tesela tesela, QPointer<QObject> mapa);

    mutable QCache<QString, QPixmap> m_memoria;
    // The manager, while it lives (its type is the network module's).
    QNetworkAccessManager *m_red = nullptr;
    QPointer<QObject> m_redVigente;
    QList<QPair<QPointer<QObject>, QList<Tesela>>> m_pedidos; // per map, in the order maps asked first
    QSet<QString> m_pidiendo;
    QSet<QString> m_fallidas;
    int m_pedidas = 0;
};

// A slippy map of our own: tiles from the tile-server setting ("…/{z}/{x}/{y}.png"), drag to pan, wheel and
// double-click to zoom within the limits. Drawing on top goes through pintarEncima() and proyectar().
class MapaTeselas : public QWidget {
    Q_OBJECT
public:
    static constexpr int kZoomMinimo = 5;
    static constexpr int kZoomMaximo = 18;
    static constexpr int kMaxEnVuelo = CacheTeselas::kMaxEnVuelo;
    static constexpr qint64 kMaxBytesTesela = 512 * 1024;
    static inline const QByteArray kUserAgent = QByteArrayLiteral("com.quenzar.app (Quenzar Pro map)");

    explicit MapaTeselas(QWidget *parent = nullptr);
    ~MapaTeselas() override;

    // The zoom levels this map allows (within kZoomMinimo..kZoomMaximo); the view is brought inside them.
    void setLimitesZoom(int minimo, int maximo);

    // The tile address for `plantilla` with {z}, {x} and {y}; empty when the result is no web address.
    static QUrl urlTesela(const QString &plantilla, const Tesela &tesela);

    void mover(double latitud, double longitud, int zoom);
    double latitud() const;
    double longitud() const;
    int zoom() const { return m_zoom; }
    // The tiles the view covers now (wrapped around the world's width, cut at its top and bottom).
    QList<Tesela> teselasVisibles() const;
    // Widget coordinates of a position.
    QPointF proyectar(double latitud, double longitud) const;
    // Tile requests made for this map, and those still running.
    int pedidas() const { return m_pedidas; }
    int enVuelo() const { return int(m_mias.size()); }
    // How often the map was painted.
    int pinturas() const { return m_pinturas; }

Q_SIGNALS:
    void vistaCambiada();
    void teselaLista();
    void redimensionado();

protected:
    virtual void pintarEncima(QPainter &) {}
    void paintEvent(QPaintEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void mouseDoubleClickEvent(QMouseEvent *event) override;
    void wheelEvent(QWheelEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;

private:
    // The tile columns and rows the view covers, and the world pixel at its top-left corner.
    struct Rango {
        QPointF origen;
        int x0 = 0, x1 = -1, y0 = 0, y1 = -1;
    };
    Rango rango() const;
    Tesela teselaEn(int x, int y) const;
    void zoomEn(int zoom, const QPointF &ancla);
    void pedirFaltantes();
    void alTerminar(QObject *mapa, const QString &clave, bool ok);

    QPointF m_centro; // world pixels at m_zoom
    int m_zoom = 8;
    int m_ruedaAcumulada = 0; // wheel steps not yet a whole notch
    int m_zoomMinimo = kZoomMinimo;
    int m_zoomMaximo = kZoomMaximo;
    std::optional<QPointF> m_arrastre;
    QSet<QString> m_mias; // this map's downloads on their way
    int m_pedidas = 0;
    int m_pinturas = 0;
};
