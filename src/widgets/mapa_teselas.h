#pragma once

#include "platform/ui/page_task.h"

#include <QCache>
#include <QHash>
#include <QPixmap>
#include <QPointF>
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
// rebuilt over the same place draws at once and the tile server is asked once per tile.
class CacheTeselas {
public:
    static constexpr qint64 kMemoriaKb = 48 * 1024;
    static constexpr qint64 kDiscoBytes = 64 * 1024 * 1024;

    static CacheTeselas &instancia();
    QPixmap buscar(const QString &clave) const;
    void poner(const QString &clave, const QPixmap &pixmap);
    void vaciarMemoria();
    QNetworkAccessManager *red();

private:
    CacheTeselas();
    mutable QCache<QString, QPixmap> m_memoria;
    QNetworkAccessManager *m_red = nullptr;
};

// A slippy map of our own: tiles from the tile-server setting ("…/{z}/{x}/{y}.png"), drag to pan, wheel and
// double-click to zoom within the limits. Drawing on top goes through pintarEncima() and proyectar().
class MapaTeselas : public QWidget {
    Q_OBJECT
public:
    static constexpr int kZoomMinimo = 5;
    static constexpr int kZoomMaximo = 18;
    static constexpr int kMaxEnVuelo = 4; // tile requests at once, as tile servers ask of their users
    static constexpr qint64 kMaxBytesTesela = 512 * 1024;
    static inline const QByteArray kUserAgent = QByteArrayLiteral("com.quenzar.app (Quenzar Pro map)");

    explicit MapaTeselas(QWidget *parent = nullptr);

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
    // Tile requests made by this map, and those still running.
    int pedidas() const { return m_pedidas; }
    int enVuelo() const { return m_enVuelo; }

Q_SIGNALS:
    void vistaCambiada();
    void teselaLista();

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
    PageTask<> bajar(Tesela tesela);

    QPointF m_centro; // world pixels at m_zoom
    int m_zoom = 8;
    std::optional<QPointF> m_arrastre;
    QList<Tesela> m_pendientes;
    QSet<QString> m_pidiendo;
    QSet<QString> m_fallidas;
    int m_enVuelo = 0;
    int m_pedidas = 0;
};
