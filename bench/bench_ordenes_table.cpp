// The orders table with a company of 10,000 orders, against the local backend (1,000 rows a read, as hosted):
//  1. a tap on "Órdenes" in the shell until the table shows every row, beside a plain paged fetch of the same rows
//     with the same client, read by key as the table reads them (goal: at most 1.3 times); the same rows read by
//     offset, as the table read them before, for comparison;
//  2. one search keystroke (filter and repaint of the rows on screen), median of 50, beside a plain scan of the
//     same texts (goal: under one 16 ms frame);
//  3. the peak resident growth of loading the page beside the bytes of JSON received (goal: at most 3 times);
//  4. a burst of 200 UPDATE events: the loads it runs (goal: at most 2).
//
//   bench_ordenes_table              starts a throwaway local backend and stops it after
//   bench_ordenes_table <env-file>   uses a running local backend described by its env file
#include <QMouseEvent>
#include <QWidget>

#include "bench_support.h"

#include "platform/ui/navigator.h"
#include "screens/ordenes/ordenes_table_model.h"
#include "screens/ordenes/ordenes_table_screen.h"
#include "services/lectura_paginada.h"
#include "widgets/shared_layout.h"
#include "widgets/sidebar_menu_item.h"

#include <QApplication>
#include <QJsonDocument>
#include <QKeyEvent>
#include <QLineEdit>
#include <QTableView>

using namespace bench;

namespace {

constexpr int kOrdenes = 10000;
constexpr int kRondas = 5;
constexpr int kTeclas = 50;

// The raw read of the table's rows: the same pages by key, the same order, nothing turned into orders.
QCoro::Task<qint64> lecturaPaginada(QString tenantId) {
    qint64 bytes = 0;
    co_await recorrerPaginas(
        [tenantId] {
            return supabase()
                .from("ordenes")
                .select("*")
                .eq("tenant_id", tenantId)
                .order("es_urgente")
                .order("fecha_creacion")
                .order("id");
        },
        [&bytes](const QJsonArray &filas) { bytes += QJsonDocument(filas).toJson(QJsonDocument::Compact).size(); });
    co_return bytes;
}

// The same rows by offset, one page after the other.
QCoro::Task<qint64> lecturaPorDesplazamiento(QString tenantId) {
    qint64 bytes = 0;
    for (int desde = 0;; desde += 1000) {
        const QJsonArray filas = co_await supabase()
                                     .from("ordenes")
                                     .select("*")
                                     .eq("tenant_id", tenantId)
                                     .order("es_urgente")
                                     .order("fecha_creacion")
                                     .order("id")
                                     .range(desde, desde + 999);
        bytes += QJsonDocument(filas).toJson(QJsonDocument::Compact).size();
        if (filas.size() < 1000)
            break;
    }
    co_return bytes;
}

OrdenesTableScreen *tablaDe(Navigator *navigator) {
    QWidget *page = navigator->current();
    return page ? page->findChild<OrdenesTableScreen *>() : nullptr;
}

bool cargada(OrdenesTableScreen *tabla) {
    return tabla && tabla->cargasEjecutadas() >= 1 && !tabla->cargando() &&
           tabla->modelo()->ordenes().size() == kOrdenes;
}

} // namespace

int main(int argc, char **argv) {
    QTemporaryDir home;
    prepararEntorno(home);
    QApplication app(argc, argv);
    silenciarYAislar(home);

    LocalBackend backend;
    if (!iniciarBackend(backend, home, argc, argv))
        return 1;
    const std::optional<Empresa> empresa = empresaConOrdenes(backend, "Envíos Banco de Pruebas", kOrdenes);
    if (!empresa)
        return 1;

    NavigatorHost host;
    host.resize(1366, 900);
    host.show();
    host.navigator()->pushAndRemoveAll(new SharedLayout(new QWidget, QStringLiteral("emisores")), Transition::None);
    QCoreApplication::processEvents();

    // The JSON the table receives, once, to set the memory against.
    const qint64 bytesJson = run(lecturaPaginada(empresa->tenantId)).value_or(0);

    // 3. Memory: the first load of the page in this process.
    QCoreApplication::processEvents();
    resetPeak();
    const qint64 antes = residente();
    qobject_cast<SharedLayout *>(host.navigator()->current())->menuItem("ordenes")->click();
    if (!waitUntil([&] { return cargada(tablaDe(host.navigator())); }, 120000)) {
        std::fprintf(stderr, "the table did not load\n");
        backend.stop();
        return 1;
    }
    const qint64 crecimiento = picoResidente() - antes;

    // 1. Tap to every row shown, against the raw paged fetch.
    QList<double> toques, lecturas, desplazamientos;
    for (int ronda = 0; ronda < kRondas; ++ronda) {
        host.navigator()->pushAndRemoveAll(new SharedLayout(new QWidget, QStringLiteral("emisores")), Transition::None);
        waitUntil([] { return false; }, 300);
        QElapsedTimer reloj;
        reloj.start();
        qobject_cast<SharedLayout *>(host.navigator()->current())->menuItem("ordenes")->click();
        if (!waitUntil([&] { return cargada(tablaDe(host.navigator())); }, 120000))
            break;
        host.navigator()->current()->grab(); // painted once, as on screen
        toques << reloj.nsecsElapsed() / 1e6;
        reloj.restart();
        run(lecturaPaginada(empresa->tenantId));
        lecturas << reloj.nsecsElapsed() / 1e6;
        reloj.restart();
        run(lecturaPorDesplazamiento(empresa->tenantId));
        desplazamientos << reloj.nsecsElapsed() / 1e6;
    }

    // 2. Keystrokes in the search field: type a text, then take it back.
    OrdenesTableScreen *tabla = tablaDe(host.navigator());
    auto *busqueda = tabla->findChild<QLineEdit *>("busquedaOrdenes");
    const QString texto = QStringLiteral("emisor número 12 pérez calle");
    QList<double> teclas;
    QStringList consultas;
    for (int i = 0; i < kTeclas; ++i) {
        const bool borrar = i >= kTeclas / 2;
        const QString letra = borrar ? QString() : texto.mid(i % texto.size(), 1);
        QElapsedTimer reloj;
        reloj.start();
        QKeyEvent press(QEvent::KeyPress, borrar ? Qt::Key_Backspace : Qt::Key_unknown, Qt::NoModifier, letra);
        QCoreApplication::sendEvent(busqueda, &press);
        QKeyEvent release(QEvent::KeyRelease, borrar ? Qt::Key_Backspace : Qt::Key_unknown, Qt::NoModifier, letra);
        QCoreApplication::sendEvent(busqueda, &release);
        tabla->tabla()->viewport()->repaint();
        teclas << reloj.nsecsElapsed() / 1e6;
        consultas << busqueda->text().toLower();
    }
    // The same texts scanned plainly.
    QStringList textos;
    for (const Orden &orden : tabla->modelo()->ordenes())
        textos << OrdenesTabla::textoBusqueda(orden);
    QList<double> escaneos;
    int encontrados = 0;
    for (const QString &consulta : std::as_const(consultas)) {
        QElapsedTimer reloj;
        reloj.start();
        for (const QString &t : std::as_const(textos))
            encontrados += consulta.isEmpty() || t.contains(consulta);
        escaneos << reloj.nsecsElapsed() / 1e6;
    }

    // 4. A burst of 200 UPDATE events.
    busqueda->clear();
    waitUntil([] { return false; }, 500);
    const int eventosAntes = tabla->eventosRecibidos();
    const int cargasAntes = tabla->cargasEjecutadas();
    QStringList ids;
    for (int i = 0; i < 200; ++i)
        ids << tabla->modelo()->ordenes().at(i * 37).id;
    run([](QString url, QString key, QStringList lista) -> QCoro::Task<bool> {
        SupabaseClientOptions options;
        options.persistSession = false;
        options.serviceRoleKey = key;
        SupabaseClient admin(url, key, options);
        co_await admin.from("ordenes").update(QJsonObject{{"notas", "ráfaga"}}).in("id", lista);
        co_return true;
    }(backend.url(), backend.serviceKey(), ids));
    waitUntil([&] { return tabla->eventosRecibidos() - eventosAntes >= 200 && !tabla->cargando(); }, 120000);
    waitUntil([] { return false; }, 1000);
    const int cargasRafaga = tabla->cargasEjecutadas() - cargasAntes;

    const double toque = percentile(toques, 0.5);
    const double lectura = percentile(lecturas, 0.5);
    std::printf("orders in the company: %d; JSON received per load: %.1f MB\n", kOrdenes, bytesJson / 1e6);
    std::printf("1. tap on \"Órdenes\" -> all rows shown: median %8.1f ms (%d rounds)\n", toque, int(toques.size()));
    const double desplazamiento = percentile(desplazamientos, 0.5);
    std::printf("   raw fetch of the same rows by key:    median %8.1f ms\n", lectura);
    std::printf("   ratio table / raw fetch:               %.2f  (goal <= 1.3)\n", lectura > 0 ? toque / lectura : 0);
    std::printf("   raw fetch by offset, one page at a time: median %5.1f ms (table / it: %.2f)\n", desplazamiento,
                desplazamiento > 0 ? toque / desplazamiento : 0);
    std::printf("2. one search keystroke (filter + repaint): median %6.2f ms  p90 %6.2f ms  (goal < 16 ms)\n",
                percentile(teclas, 0.5), percentile(teclas, 0.9));
    std::printf("   plain scan of the same texts:            median %6.2f ms  (%d hits)\n", percentile(escaneos, 0.5),
                encontrados);
    std::printf("3. peak resident growth of the first load: %.1f MB\n", crecimiento / 1e6);
    std::printf("   ratio growth / JSON bytes:               %.2f  (goal <= 3)\n",
                bytesJson > 0 ? double(crecimiento) / double(bytesJson) : 0);
    std::printf("4. burst of 200 UPDATE events: %d events received, %d loads run  (goal <= 2)\n",
                tabla->eventosRecibidos() - eventosAntes, cargasRafaga);

    host.navigator()->pushAndRemoveAll(new QWidget, Transition::None);
    waitUntil([] { return false; }, 300);
    backend.stop();
    return toques.size() == kRondas ? 0 : 1;
}
