// The live courier map with one courier sending a position fix a second (a few metres apart, so the view stays
// on the same tiles): how many times the map is repainted per fix (goal 1) and how many tile requests it issues
// once the first screen is filled (goal 0 while the view does not move).
//
//   bench_mapa_repartidor                     throwaway local backend, 60 fixes
//   bench_mapa_repartidor <env-file> [fixes]  a running local backend described by its env file
#include "bench_support.h"
#include "local_backend.h"

#include "models/orden.h"
#include "platform/settings.h"
#include "screens/personal/mapa_repartidor_screen.h"
#include "widgets/mapa_teselas.h"

#include <QApplication>
#include <QSqlQuery>
#include <QTemporaryDir>

#include <cstdio>

using namespace bench;

int main(int argc, char **argv) {
    QTemporaryDir home;
    prepararEntorno(home);
    QApplication app(argc, argv);
    silenciarYAislar(home);
    LocalBackend backend;
    if (!iniciarBackend(backend, home, argc, argv))
        return 1;
    const int fijos = argc > 2 ? std::max(5, QString::fromLocal8Bit(argv[2]).toInt()) : 60;
    const std::optional<Empresa> empresa = empresaConOrdenes(backend, QStringLiteral("Envíos Mapa"), 0);
    if (!empresa) {
        std::fprintf(stderr, "could not prepare the company\n");
        backend.stop();
        return 1;
    }
    DeploymentSettings s = settings();
    s.tileServer = backend.url() + QStringLiteral("/outside/tiles/{z}/{x}/{y}.png");
    setSettings(s);

    QSqlDatabase db = backend.database();
    QSqlQuery q(db);
    q.prepare(QStringLiteral("insert into usuarios (email, nombre, rol, tenant_id) values ('mapa@banco.test', "
                             "'Beto Mapa', 'REPARTIDOR', ?::uuid) returning id::text"));
    q.addBindValue(empresa->tenantId);
    if (!q.exec() || !q.next()) {
        std::fprintf(stderr, "could not make the courier\n");
        backend.stop();
        return 1;
    }
    const QString repartidorId = q.value(0).toString();
    const auto fijar = [&](int i) {
        QSqlQuery f(db);
        f.prepare(QStringLiteral("insert into ubicaciones_repartidores (repartidor_id, tenant_id, latitude, longitude) "
                                 "values (?, ?::uuid, ?, ?)"));
        f.addBindValue(repartidorId);
        f.addBindValue(empresa->tenantId);
        // A few metres a step, back and forth: the courier walks, the view stays on its tiles.
        f.addBindValue(23.1136 + 0.00003 * (i % 4));
        f.addBindValue(-82.3666 + 0.00003 * (i % 3));
        return f.exec();
    };
    fijar(0);

    const Orden orden = Orden::fromJson(QJsonObject{{"numero_orden", "1001"},
                                                    {"estado", "EN REPARTO"},
                                                    {"repartidor_nombre", "Beto Mapa"},
                                                    {"direccion_destino", "Calle 23, Vedado"}});
    auto *page = new MapaRepartidorScreen(orden);
    page->resize(1200, 800);
    page->show();
    if (!waitUntil([&] { return !page->cargando(); }, 30000) || page->mensaje()) {
        std::fprintf(stderr, "the map did not open: %s\n", qPrintable(page->mensaje().value_or(QString())));
        backend.stop();
        return 1;
    }
    MapaTeselas *mapa = page->mapa();
    CacheTeselas &cache = CacheTeselas::instancia();
    // The first screen: every visible tile in, nothing on its way, the channel joined.
    waitUntil([&] { return mapa->pedidas() > 0 && cache.enVuelo() == 0; }, 30000);
    waitUntil([] { return false; }, 1500);
    const int pinturas0 = mapa->pinturas();
    const int pedidas0 = cache.pedidas();

    int recibidos = 0;
    QObject::connect(page, &MapaRepartidorScreen::posicionActualizada, page, [&] { ++recibidos; });
    for (int i = 1; i <= fijos; ++i) {
        fijar(i);
        const int antes = recibidos;
        waitUntil([&] { return recibidos > antes; }, 1000);
        waitUntil([&] { return false; }, std::max(0, 1000 - 5)); // a fix a second
    }
    waitUntil([] { return false; }, 1000);
    const int pinturas = mapa->pinturas() - pinturas0;
    const int pedidas = cache.pedidas() - pedidas0;
    std::printf("fixes sent: %d, taken by the page: %d, view %dx%d at zoom %d\n", fijos, recibidos, mapa->width(),
                mapa->height(), mapa->zoom());
    std::printf("frames repainted per fix: %.2f (goal 1)\n", recibidos ? double(pinturas) / recibidos : 0.0);
    std::printf("tile requests after the first screen: %d (goal 0)\n", pedidas);
    delete page;
    backend.stop();
    return 0;
}
