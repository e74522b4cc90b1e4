// Panning the tile map across 20 tiles with every tile already in the cache: the median time of one frame (the
// widget's own paint into a picture) against drawing the same tile pixmaps at the same places with a bare
// QPainter. Prints both medians and their ratio (goal: at most 1.5).
//
//   bench_mapa_teselas [FRAMES]     (default 400)
#include "widgets/mapa_teselas.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QPainter>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <vector>

namespace {

constexpr int kAncho = 768;
constexpr int kAlto = 512;
constexpr int kZoom = 14;

double mediana(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

} // namespace

int main(int argc, char **argv) {
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    const int frames = argc > 1 ? std::max(20, QString::fromLocal8Bit(argv[1]).toInt()) : 400;

    // A pan of 20 tile widths eastwards, one frame every few pixels.
    const QPointF inicio = WebMercator::aPixeles(23.1136, -82.3666, kZoom);
    const double paso = 20.0 * WebMercator::kTesela / frames;

    // Warm cache: every tile the pan will show, as distinct pixmaps.
    CacheTeselas &cache = CacheTeselas::instancia();
    const int x0 = int(std::floor((inicio.x() - kAncho) / WebMercator::kTesela));
    const int x1 = int(std::ceil((inicio.x() + 20.0 * WebMercator::kTesela + kAncho) / WebMercator::kTesela));
    const int y0 = int(std::floor((inicio.y() - kAlto) / WebMercator::kTesela));
    const int y1 = int(std::ceil((inicio.y() + kAlto) / WebMercator::kTesela));
    for (int y = y0; y <= y1; ++y)
        for (int x = x0; x <= x1; ++x) {
            QPixmap pm(WebMercator::kTesela, WebMercator::kTesela);
            pm.fill(QColor(200 + (x * 7) % 50, 210 + (y * 3) % 40, 190 + (x + y) % 60));
            cache.poner(Tesela{kZoom, x, y}.clave(), pm);
        }

    MapaTeselas mapa;
    mapa.resize(kAncho, kAlto);
    QImage lienzo(kAncho, kAlto, QImage::Format_ARGB32_Premultiplied);

    std::vector<double> widget, desnudo;
    widget.reserve(frames);
    desnudo.reserve(frames);
    QElapsedTimer t;
    for (int i = 0; i < frames; ++i) {
        const QPointF centro = inicio + QPointF(i * paso, 0);
        const QPointF grados = WebMercator::aGrados(centro, kZoom);
        mapa.mover(grados.y(), grados.x(), kZoom);

        t.start();
        mapa.render(&lienzo);
        widget.push_back(t.nsecsElapsed() / 1e6);

        t.start();
        {
            QPainter p(&lienzo);
            p.fillRect(lienzo.rect(), QColor(0xE8, 0xE6, 0xE1));
            const QPointF origen = centro - QPointF(kAncho / 2.0, kAlto / 2.0);
            for (int y = int(std::floor(origen.y() / 256)); y <= int(std::floor((origen.y() + kAlto - 1) / 256)); ++y)
                for (int x = int(std::floor(origen.x() / 256)); x <= int(std::floor((origen.x() + kAncho - 1) / 256));
                     ++x)
                    p.drawPixmap(QPointF(x * 256 - origen.x(), y * 256 - origen.y()),
                                 cache.buscar(Tesela{kZoom, x, y}.clave()));
        }
        desnudo.push_back(t.nsecsElapsed() / 1e6);
    }
    const double w = mediana(widget), d = mediana(desnudo);
    std::printf("frames: %d over 20 tiles, %dx%d view, zoom %d (median times)\n", frames, kAncho, kAlto, kZoom);
    std::printf("map widget frame: %.3f ms   bare QPainter: %.3f ms   ratio: %.2f (goal <= 1.5)\n", w, d, w / d);
    return 0;
}
