// quenzar-test: timeout 120
#include "platform/settings.h"
#include "support/local_http_server.h"
#include "support/pictures.h"
#include "support/test_app.h"
#include "support/wait_bounds.h"
#include "widgets/mapa_teselas.h"

// The tile map: Web-Mercator tile addresses for a view, the tile server's rules (User-Agent, a few requests at
// once, each tile asked once), and the gestures within the zoom limits.
class TestMapaTeselas : public QObject {
    Q_OBJECT

    LocalHttpServer server;
    int maxEnVuelo = 0;

    // An empty prefix: no tile server at all (views that need no tiles ask nothing).
    void useServer(const QString &prefix) {
        DeploymentSettings s = settings();
        s.tileServer =
            prefix.isEmpty() ? QString() : server.url(prefix).toString() + QStringLiteral("/{z}/{x}/{y}.png");
        setSettings(s);
    }

private Q_SLOTS:
    void initTestCase() {
        QVERIFY(server.listen());
        const QByteArray png = Pictures::png(QColor(0xC8, 0xE6, 0xC9), {256, 256});
        server.setHandler([png](const LocalHttpServer::Request &request) {
            LocalHttpServer::Response r;
            if (request.target.startsWith(QLatin1String("/roto/"))) {
                r.status = 500;
                return r;
            }
            r.body = png;
            r.contentType = "image/png";
            r.delayMs = 30;
            return r;
        });
    }

    void init() {
        CacheTeselas::instancia().vaciarMemoria();
        server.requests.clear();
        server.received.clear();
    }

    void mercatorMaths() {
        QCOMPARE(WebMercator::aPixeles(0, 0, 1), QPointF(256, 256));
        QCOMPARE(WebMercator::aPixeles(0, -180, 3).x(), 0.0);
        const QPointF p = WebMercator::aPixeles(21.5218, -77.7819, 15);
        const QPointF back = WebMercator::aGrados(p, 15);
        QVERIFY(qAbs(back.y() - 21.5218) < 1e-9);
        QVERIFY(qAbs(back.x() + 77.7819) < 1e-9);
        // Poles are cut at the projection's edge rather than running off to infinity.
        QVERIFY(std::isfinite(WebMercator::aPixeles(90, 0, 5).y()));
    }

    void tilesForAView_data() {
        QTest::addColumn<double>("lat");
        QTest::addColumn<double>("lon");
        QTest::addColumn<int>("zoom");
        QTest::addColumn<QStringList>("tiles");
        // 256 × 256 view centred on a tile corner: the four tiles around it.
        QTest::newRow("origin z5") << 0.0 << 0.0 << 5 << QStringList{"5/15/15", "5/16/15", "5/15/16", "5/16/16"};
        // Across the antimeridian the x index wraps.
        QTest::newRow("antimeridian") << 0.0 << 180.0 << 5 << QStringList{"5/31/15", "5/0/15", "5/31/16", "5/0/16"};
        // A 256 × 256 view centred inside a tile at street zoom spans the tile holding the point and its
        // neighbours towards the point's quarter: (8697 + 0.06, 14248 + 0.47) has its left and upper neighbours.
        QTest::newRow("street zoom") << WebMercator::aGrados({8697.06 * 256, 14248.47 * 256}, 15).y()
                                     << WebMercator::aGrados({8697.06 * 256, 14248.47 * 256}, 15).x() << 15
                                     << QStringList{"15/8696/14247", "15/8697/14247", "15/8696/14248", "15/8697/14248"};
    }

    void tilesForAView() {
        QFETCH(double, lat);
        QFETCH(double, lon);
        QFETCH(int, zoom);
        QFETCH(QStringList, tiles);
        useServer({});
        MapaTeselas map;
        map.resize(256, 256);
        map.mover(lat, lon, zoom);
        QStringList got;
        for (const Tesela &t : map.teselasVisibles())
            got << t.clave();
        QCOMPARE(got, tiles);
    }

    void tileAddresses() {
        QCOMPARE(MapaTeselas::urlTesela(QStringLiteral("https://tiles.example/{z}/{x}/{y}.png"), {15, 8696, 14248}),
                 QUrl(QStringLiteral("https://tiles.example/15/8696/14248.png")));
        QVERIFY(MapaTeselas::urlTesela(QStringLiteral("file:///etc/{z}/{x}/{y}.png"), {1, 0, 0}).isEmpty());
        QVERIFY(MapaTeselas::urlTesela(QString(), {1, 0, 0}).isEmpty());
    }

    void tilesComeWithTheUserAgentAFewAtATimeAndOnce() {
        useServer(QStringLiteral("/t"));
        auto *map = new MapaTeselas;
        map->resize(700, 500);
        connect(map, &MapaTeselas::teselaLista, this,
                [this, map] { maxEnVuelo = std::max(maxEnVuelo, map->enVuelo()); });
        maxEnVuelo = 0;
        map->mover(21.5218, -77.7819, 12);
        map->show();
        maxEnVuelo = std::max(maxEnVuelo, map->enVuelo());
        const int visibles = int(map->teselasVisibles().size());
        QVERIFY(visibles >= 9);
        QTRY_COMPARE_WITH_TIMEOUT(map->pedidas(), visibles, kEsperaLarga);
        QTRY_COMPARE(map->enVuelo(), 0);
        QVERIFY2(maxEnVuelo <= MapaTeselas::kMaxEnVuelo, qPrintable(QString::number(maxEnVuelo)));
        QVERIFY2(server.received.size() == visibles, qPrintable(server.requests.join(' ')));
        for (const auto &r : std::as_const(server.received)) {
            QVERIFY2(r.headers.value("user-agent").contains("com.quenzar.app"), r.headers.value("user-agent"));
            QVERIFY(r.target.startsWith(QLatin1String("/t/12/")));
        }
        // A second map over the same place draws from the cache and asks nothing.
        MapaTeselas again;
        again.resize(700, 500);
        again.mover(21.5218, -77.7819, 12);
        QCOMPARE(again.pedidas(), 0);
        const QImage shot = again.grab().toImage();
        QCOMPARE(shot.pixelColor(350, 250), QColor(0xC8, 0xE6, 0xC9));
        delete map;
    }

    void failingTilesAreNotAskedAgainForTheSameView() {
        useServer(QStringLiteral("/roto"));
        MapaTeselas map;
        map.resize(256, 256);
        map.mover(10, 10, 9);
        const int visibles = int(map.teselasVisibles().size());
        QTRY_COMPARE_WITH_TIMEOUT(map.pedidas(), visibles, kEsperaLarga);
        QTRY_COMPARE(map.enVuelo(), 0);
        map.update();
        QTest::mouseMove(&map, QPoint(10, 10));
        QCOMPARE(map.pedidas(), visibles);
    }

    // Three maps over the same place share one budget: each tile is asked once, never more than a handful at
    // once across all of them, and every map draws every tile.
    void threeMapsShareOneBudget() {
        useServer(QStringLiteral("/compartido"));
        int enCurso = 0;
        int maxEnCurso = 0;
        QList<MapaTeselas *> mapas;
        for (int i = 0; i < 3; ++i) {
            auto *m = new MapaTeselas;
            m->resize(900, 600);
            mapas << m;
        }
        CacheTeselas &cache = CacheTeselas::instancia();
        const auto conIniciada = connect(&cache, &CacheTeselas::descargaIniciada, this, [&] {
            enCurso = cache.enVuelo();
            maxEnCurso = std::max(maxEnCurso, enCurso);
        });
        const int antes = cache.pedidas();
        for (MapaTeselas *m : std::as_const(mapas)) {
            m->mover(-12.0464, -77.0428, 13);
            m->show();
        }
        const int visibles = int(mapas.first()->teselasVisibles().size());
        QTRY_COMPARE_WITH_TIMEOUT(cache.pedidas() - antes, visibles, kEsperaLarga);
        QTRY_COMPARE(cache.enVuelo(), 0);
        disconnect(conIniciada);
        QVERIFY2(maxEnCurso <= CacheTeselas::kMaxEnVuelo, qPrintable(QString::number(maxEnCurso)));
        QStringList pedidas;
        for (const auto &r : std::as_const(server.received))
            if (r.target.startsWith(QLatin1String("/compartido/")))
                pedidas << r.target;
        QCOMPARE(pedidas.size(), visibles);
        QCOMPARE(QSet<QString>(pedidas.begin(), pedidas.end()).size(), visibles);
        int porMapas = 0;
        for (MapaTeselas *m : std::as_const(mapas)) {
            porMapas += m->pedidas();
            for (const Tesela &t : m->teselasVisibles())
                QVERIFY(!cache.buscar(t.clave()).isNull());
        }
        QCOMPARE(porMapas, visibles);
        // A map that went away leaves nothing waiting in its name.
        delete mapas.takeLast();
        mapas.first()->mover(-12.0464, -76.90, 13);
        QTRY_COMPARE_WITH_TIMEOUT(cache.enVuelo(), 0, kEsperaLarga);
        qDeleteAll(mapas);
    }

    void gesturesKeepTheZoomLimits() {
        useServer({});
        MapaTeselas map;
        map.resize(400, 300);
        map.show();
        QVERIFY(QTest::qWaitForWindowExposed(&map, kEsperaLarga));
        map.mover(21.5, -77.8, 15);
        const QPointF ancla(300, 100);
        const QPointF geo =
            WebMercator::aGrados(WebMercator::aPixeles(21.5, -77.8, 15) + (ancla - QPointF(200, 150)), 15);
        QTest::mouseDClick(&map, Qt::LeftButton, {}, ancla.toPoint());
        QCOMPARE(map.zoom(), 16);
        // The point under the double-click stays under it.
        const QPointF ahora = map.proyectar(geo.y(), geo.x());
        QVERIFY2((ahora - ancla).manhattanLength() < 1.0,
                 qPrintable(QStringLiteral("%1,%2").arg(ahora.x()).arg(ahora.y())));
        for (int i = 0; i < 6; ++i) {
            QWheelEvent up(ancla, map.mapToGlobal(ancla), {}, {0, 120}, Qt::NoButton, {}, Qt::NoScrollPhase, false);
            QApplication::sendEvent(&map, &up);
        }
        QCOMPARE(map.zoom(), 18);
        for (int i = 0; i < 20; ++i) {
            QWheelEvent down(ancla, map.mapToGlobal(ancla), {}, {0, -120}, Qt::NoButton, {}, Qt::NoScrollPhase, false);
            QApplication::sendEvent(&map, &down);
        }
        QCOMPARE(map.zoom(), 5);

        // Dragging by (50, 30) moves the map under the pointer by as much.
        map.mover(21.5, -77.8, 12);
        const QPointF antes = map.proyectar(21.6, -77.7);
        QTest::mousePress(&map, Qt::LeftButton, {}, QPoint(100, 100));
        QMouseEvent move(QEvent::MouseMove, QPointF(150, 130), map.mapToGlobal(QPointF(150, 130)), Qt::NoButton,
                         Qt::LeftButton, {});
        QApplication::sendEvent(&map, &move);
        QTest::mouseRelease(&map, Qt::LeftButton, {}, QPoint(150, 130));
        const QPointF despues = map.proyectar(21.6, -77.7);
        QVERIFY((despues - antes - QPointF(50, 30)).manhattanLength() < 0.01);
    }

    // A touchpad's small wheel steps add up to whole notches: a run of them zooms as far as the notches they make,
    // a turn the other way starts counting anew, and a remainder never zooms on its own.
    void smallWheelStepsZoom_data() {
        QTest::addColumn<QList<int>>("pasos"); // angleDelta().y() of each event
        QTest::addColumn<int>("zoom");         // from 12
        QTest::newRow("four quarter notches") << QList<int>{30, 30, 30, 30} << 13;
        QTest::newRow("eight quarter notches down") << QList<int>{-30, -30, -30, -30, -30, -30, -30, -30} << 10;
        QTest::newRow("steps of 8 make one notch") << QList<int>(15, 8) << 13;
        QTest::newRow("a remainder alone") << QList<int>{40, 40} << 12;
        QTest::newRow("direction changes") << QList<int>{90, -60, -60} << 11;
        QTest::newRow("whole notches") << QList<int>{240} << 14;
    }
    void smallWheelStepsZoom() {
        QFETCH(QList<int>, pasos);
        QFETCH(int, zoom);
        useServer({});
        MapaTeselas map;
        map.resize(400, 300);
        map.mover(21.5, -77.8, 12);
        const QPointF ancla(200, 150);
        for (const int paso : pasos) {
            QWheelEvent e(ancla, map.mapToGlobal(ancla), {}, {0, paso}, Qt::NoButton, {}, Qt::ScrollUpdate, false);
            QApplication::sendEvent(&map, &e);
        }
        QCOMPARE(map.zoom(), zoom);
    }
};

QUENZAR_TEST_MAIN(TestMapaTeselas)
#include "tst_mapa_teselas.moc"
