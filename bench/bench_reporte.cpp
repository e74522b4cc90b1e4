// The transactions and remittances report with a company of 50,000 orders, against the local backend (1,000 rows a
// read, as hosted):
//  1. opening the page until its totals are shown, beside plain paged fetches of the same rows with the same
//     client, by offset and by key (goal: at most 1.3 times either);
//  2. switching a date or state chip: the report recomputed from memory and redrawn, no read (goal: under one
//     16 ms frame).
//
//   bench_reporte              starts a throwaway local backend and stops it after
//   bench_reporte <env-file>   uses a running local backend described by its env file
#include <QMouseEvent>
#include <QWidget>

#include "bench_support.h"

#include "platform/ui/navigator.h"
#include "screens/pagos/historial_transacciones_remesas_screen.h"

#include <QAbstractButton>
#include <QApplication>
#include <QJsonDocument>

using namespace bench;

namespace {

constexpr int kOrdenes = 50000;
constexpr int kRondas = 5;

QCoro::Task<qint64> lecturaPaginada(QString tenantId) {
    qint64 filas = 0;
    for (int desde = 0;; desde += 1000) {
        const QJsonArray pagina = co_await supabase()
                                      .from("ordenes")
                                      .select(ReporteTransacciones::columnas())
                                      .eq("tenant_id", tenantId)
                                      .order("id", true)
                                      .range(desde, desde + 999);
        filas += pagina.size();
        if (pagina.size() < 1000)
            break;
    }
    co_return filas;
}

// The same rows page after page by key, each page the orders after the last id read: the fastest plain read.
QCoro::Task<qint64> lecturaPorClave(QString tenantId) {
    qint64 filas = 0;
    QString ultimo;
    for (;;) {
        auto consulta = supabase().from("ordenes").select(ReporteTransacciones::columnas()).eq("tenant_id", tenantId);
        if (!ultimo.isEmpty())
            consulta.gt("id", ultimo);
        const QJsonArray pagina = co_await consulta.order("id", true).limit(1000);
        filas += pagina.size();
        if (pagina.size() < 1000)
            break;
        ultimo = pagina.last().toObject().value("id").toString();
    }
    co_return filas;
}

QJsonObject orden(const QString &tenantId, int i) {
    QJsonObject o = ordenDePrueba(tenantId, i);
    const bool remesa = i % 4 == 0;
    o.insert("moneda", i % 3 ? "CUP" : "USD");
    o.insert("moneda_precio_total_envio", i % 3 ? "CUP" : "USD");
    o.insert("precio_total_envio", i % 7 ? QJsonValue(15.0 + i % 40) : QJsonValue());
    o.insert("tiene_remesa", remesa);
    o.insert("cantidad_remesa", remesa ? QJsonValue(50.0 + i % 100) : QJsonValue());
    o.insert("fecha_entrega",
             i % 2 ? QJsonValue(QDateTime(QDate(2025, 2, 1), QTime(8, 0)).addSecs(qint64(i) * 60).toString(Qt::ISODate))
                   : QJsonValue());
    return o;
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
    const std::optional<Empresa> empresa =
        run(crearEmpresa(backend.url(), backend.serviceKey(), "Reporte Banco de Pruebas",
                         [](QString tenantId) {
                             QJsonArray filas;
                             for (int i = 0; i < kOrdenes; ++i)
                                 filas.append(orden(tenantId, i));
                             return filas;
                         }),
            600000);
    if (!empresa || !entrar(backend.url(), backend.anonKey(), *empresa))
        return 1;

    NavigatorHost host;
    host.resize(1366, 900);
    host.show();
    host.navigator()->pushAndRemoveAll(new QWidget, Transition::None);
    run(lecturaPaginada(empresa->tenantId)); // warms the backend's caches for both sides

    QList<double> aperturas, lecturas, lecturasPorClave;
    HistorialTransaccionesRemesasScreen *page = nullptr;
    for (int ronda = 0; ronda < kRondas; ++ronda) {
        host.navigator()->pushAndRemoveAll(new QWidget, Transition::None);
        waitUntil([] { return false; }, 300);
        QElapsedTimer reloj;
        reloj.start();
        page = new HistorialTransaccionesRemesasScreen;
        host.navigator()->push(page, Transition::None);
        if (!waitUntil([&] { return page->cargado() && !page->cargando(); }, 300000)) {
            std::fprintf(stderr, "the report did not load\n");
            backend.stop();
            return 1;
        }
        page->grab(); // painted once, as on screen
        aperturas << reloj.nsecsElapsed() / 1e6;
        reloj.restart();
        const qint64 filas = run(lecturaPaginada(empresa->tenantId)).value_or(0);
        lecturas << reloj.nsecsElapsed() / 1e6;
        reloj.restart();
        const qint64 filasPorClave = run(lecturaPorClave(empresa->tenantId)).value_or(0);
        lecturasPorClave << reloj.nsecsElapsed() / 1e6;
        if (filas != kOrdenes || filasPorClave != kOrdenes || page->resultado().transacciones.size() != kOrdenes) {
            std::fprintf(stderr, "rows: %lld read, %lld in the report\n", filas,
                         qint64(page->resultado().transacciones.size()));
            backend.stop();
            return 1;
        }
    }

    // Chip switches: each recomputes and redraws the cards on screen.
    const QStringList fechas{"HOY", "SEMANAL", "MENSUAL", "RANGO_FECHAS", "TOTAL"};
    const QStringList estados{"POR ENVIAR", "ENTREGADO", "TODAS"};
    QList<double> chips;
    const int lecturasAntes = page->lecturas();
    for (int i = 0; i < 40; ++i) {
        QElapsedTimer reloj;
        reloj.start();
        if (i % 2)
            page->chipEstado(estados.at(i / 2 % estados.size()))->click();
        else
            page->chipFecha(fechas.at(i / 2 % fechas.size()))->click();
        page->repaint();
        chips << reloj.nsecsElapsed() / 1e6;
    }

    const double apertura = percentile(aperturas, 0.5);
    const double lectura = percentile(lecturas, 0.5);
    std::printf("orders in the company: %d\n", kOrdenes);
    std::printf("1. open the report -> totals shown: median %8.1f ms (%d rounds)\n", apertura, int(aperturas.size()));
    std::printf("   raw paged fetch of the same rows: median %8.1f ms\n", lectura);
    std::printf("   ratio report / raw fetch:          %.2f  (goal <= 1.3)\n", lectura > 0 ? apertura / lectura : 0);
    const double porClave = percentile(lecturasPorClave, 0.5);
    std::printf("   raw fetch of the same rows by key: median %8.1f ms\n", porClave);
    std::printf("   ratio report / raw fetch by key:   %.2f  (goal <= 1.3)\n", porClave > 0 ? apertura / porClave : 0);
    std::printf(
        "2. one chip switch (recompute + redraw): median %6.2f ms  p90 %6.2f ms  max %6.2f ms  (goal < 16 ms)\n",
        percentile(chips, 0.5), percentile(chips, 0.9), percentile(chips, 1.0));
    std::printf("   reads made by the switches: %d\n", page->lecturas() - lecturasAntes);

    host.navigator()->pushAndRemoveAll(new QWidget, Transition::None);
    waitUntil([] { return false; }, 300);
    backend.stop();
    return 0;
}
