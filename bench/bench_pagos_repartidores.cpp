// The courier payments page with a company of 1,200 pending and 1,200 accepted requests of 20 couriers (each
// pending request covering a delivered order), against the local backend (1,000 rows a read, as hosted):
//  1. opening the page until both lists and the summary are shown, beside a plain paged fetch of the same rows
//     with the same client;
//  2. a decision taken elsewhere (another administrator accepting a request) until the page shows it, through its
//     live channel and a reload.
//
//   bench_pagos_repartidores              starts a throwaway local backend and stops it after
//   bench_pagos_repartidores <env-file>   uses a running local backend described by its env file
#include <QWidget>

#include "bench_support.h"

#include "platform/ui/navigator.h"
#include "screens/pagos/pagos_repartidores_screen.h"
#include "services/pagos/pagos_repartidores_service.h"

#include <QApplication>
#include <QJsonArray>
#include <QNetworkAccessManager>
#include <QNetworkReply>

using namespace bench;

namespace {

// Both request counts exceed the 1,000-row page, so reading either state takes two pages. kRondas
// may not exceed kPendientes, because each round uses up one pending request.
constexpr int kRepartidores = 20;
constexpr int kPendientes = 1200;
constexpr int kAceptadas = 1200;
constexpr int kRondas = 9;

// Reads the two states one after the other and returns only the row count, which main checks
// against the seeded total. The rows are not turned into requests, so its time is the baseline for
// the page.
QCoro::Task<qint64> lecturaCruda(QString tenantId) {
    qint64 filas = 0;
    for (const QString &estado : {QStringLiteral("PENDIENTE"), QStringLiteral("ACEPTADO")}) {
        // A page with fewer than 1,000 rows is the last one of its state: 1,200 rows arrive as
        // 1,000 and then 200. A total that is an exact multiple of 1,000 costs one more read,
        // which comes back empty.
        for (int desde = 0;; desde += 1000) {
            // Ordering by the id keeps the offsets meaningful from one read to the next; without a
            // fixed order a row could show up in two pages or in none.
            const QJsonArray pagina = co_await supabase()
                                          .from("solicitudes_pago_repartidores")
                                          .select()
                                          .eq("tenant_id", tenantId)
                                          .eq("estado", estado)
                                          .eq("dinero_enviado", false)
                                          .order("id", true)
                                          .range(desde, desde + 999);
            filas += pagina.size();
            if (pagina.size() < 1000)
                break;
        }
    }
    co_return filas;
}

// Until the program has no request on the wire: what a round set going (reloads after the decision, the payroll
// records, photos) ends before the next thing is timed, on either side.
void esperarRedLibre() {
    // Replies are children of the manager that made them, so an empty child list means nothing is
    // pending. A finished reply still counts until it is deleted. With no manager found the
    // network counts as idle, and after 120 seconds the run goes on regardless.
    QNetworkAccessManager *red = supabase().findChild<QNetworkAccessManager *>();
    waitUntil([red] { return !red || red->findChildren<QNetworkReply *>().isEmpty(); }, 120000);
}

// The page's own two reads through its service, rows made into requests (what the page waits for before drawing).
QCoro::Task<qint64> lecturaServicio(QString tenantId) {
    // The two reads run in sequence, as in lecturaCruda, so both timings cover the same order of
    // work and the same rows.
    const QList<SolicitudPago> pendientes = co_await PagosRepartidoresService::pendientes(tenantId);
    const QList<SolicitudPago> aceptadas = co_await PagosRepartidoresService::aceptadasSinEnviar(tenantId);
    co_return pendientes.size() + aceptadas.size();
}

// Couriers, their delivered orders and requests, inserted with the privileged key.
QCoro::Task<QStringList> sembrar(QString url, QString serviceKey, QString tenantId) {
    // The seeding has a client of its own, apart from the supabase() one used for the timed reads.
    // It lives in this coroutine and ends with it; the strings are taken by value so they outlast
    // each suspension.
    SupabaseClientOptions options;
    options.persistSession = false;
    options.autoRefreshToken = false;
    options.serviceRoleKey = serviceKey;
    SupabaseClient admin(url, serviceKey, options);
    QJsonArray repartidores;
    for (int i = 0; i < kRepartidores; ++i)
        repartidores.append(QJsonObject{{"tenant_id", tenantId},
                                        {"nombre", QStringLiteral("Repartidor %1 Pérez").arg(i)},
                                        {"email", QStringLiteral("rep%1-%2@banco.test").arg(i).arg(tenantId)},
                                        {"rol", "REPARTIDOR"}});
    // The ids are asked back because the orders and requests below refer to these couriers; id and
    // name are taken from the same returned row.
    const QJsonArray filasRep = co_await admin.from("usuarios").insert(repartidores).select("id, nombre");
    QJsonArray ordenes;
    for (int i = 0; i < kPendientes; ++i) {
        // Couriers take turns, so each of the 20 gets 60 of the 1,200 orders.
        const QJsonObject r = filasRep.at(i % kRepartidores).toObject();
        QJsonObject o = ordenDePrueba(tenantId, i);
        o.insert("estado", "ENTREGADO");
        o.insert("repartidor_nombre", r.value("nombre"));
        // Deliveries are one minute apart from 08:00 on 1 February; the last, i = 1199, falls at
        // 03:59 the next day.
        o.insert("fecha_entrega",
                 QDateTime(QDate(2025, 2, 1), QTime(8, 0)).addSecs(qint64(i) * 60).toString(Qt::ISODate));
        ordenes.append(o);
    }
    // Ids pile up across the batches (1,000, then 200), so that pending request i can cover
    // ids.at(i). Order and request i both use courier i % 20, which makes them match as long as
    // the rows come back in the order sent.
    QJsonArray ids;
    for (int desde = 0; desde < ordenes.size(); desde += 1000) {
        QJsonArray lote;
        for (int i = desde; i < std::min<int>(int(ordenes.size()), desde + 1000); ++i)
            lote.append(ordenes.at(i));
        const QJsonArray escritas = co_await admin.from("ordenes").insert(lote).select("id");
        for (const QJsonValue &v : escritas)
            ids.append(v.toObject().value("id"));
    }
    QJsonArray solicitudes;
    QStringList pendientes;
    for (int i = 0; i < kPendientes + kAceptadas; ++i) {
        // The first 1,200 indexes are pending and the rest accepted. Only a pending request
        // carries an order, exactly one.
        const bool pendiente = i < kPendientes;
        const QJsonObject r = filasRep.at(i % kRepartidores).toObject();
        // Amounts run from 10 to 99.75 and every third request is in USD. For i = 7 the amount is
        // 10 + 7 + 3 * 0.25 = 17.75, in CUP, with 7 kilometres.
        QJsonObject s{{"tenant_id", tenantId},
                      {"repartidor_id", r.value("id")},
                      {"repartidor_nombre", r.value("nombre")},
                      {"monto", 10 + i % 90 + (i % 4) * 0.25},
                      {"moneda", i % 3 ? "CUP" : "USD"},
                      {"estado", pendiente ? "PENDIENTE" : "ACEPTADO"},
                      {"total_ordenes_entregadas", pendiente ? 1 : 0},
                      {"ordenes_incluidas", pendiente ? QJsonArray{ids.at(i)} : QJsonArray()},
                      {"kilometros_recorridos", i % 30}};
        // Accepted requests start at i = 1200, so their acceptance times run second by second from
        // 08:20:00 to 08:39:59.
        if (!pendiente) {
            s.insert("fecha_aceptacion", QDateTime(QDate(2025, 2, 10), QTime(8, 0)).addSecs(i).toString(Qt::ISODate));
            s.insert("aceptado_por_nombre", "Administradora");
        }
        solicitudes.append(s);
    }
    // The 2,400 requests go in batches of 1,000, 1,000 and 400. The second mixes 200 pending with
    // 800 accepted, so the state is read from each returned row rather than worked out from its
    // position.
    for (int desde = 0; desde < solicitudes.size(); desde += 1000) {
        QJsonArray lote;
        for (int i = desde; i < std::min<int>(int(solicitudes.size()), desde + 1000); ++i)
            lote.append(solicitudes.at(i));
        const QJsonArray escritas =
            co_await admin.from("solicitudes_pago_repartidores").insert(lote).select("id, estado");
        for (const QJsonValue &v : escritas) {
            if (v.toObject().value("estado").toString() == QLatin1String("PENDIENTE"))
                pendientes << v.toObject().value("id").toString();
        }
    }
    co_return pendientes;
}

} // namespace

// Each round accepts one request for good, so the lists shift by one per round while their sum
// stays at 2,400. Any failed load or wrong count ends the run with 1, so medians are printed only
// when all rounds were completed.
int main(int argc, char **argv) {
    QTemporaryDir home;
    prepararEntorno(home);
    QApplication app(argc, argv);
    silenciarYAislar(home);

    LocalBackend backend;
    if (!iniciarBackend(backend, home, argc, argv))
        return 1;
    const std::optional<Empresa> empresa =
        run(crearEmpresa(backend.url(), backend.serviceKey(), "Pagos Banco de Pruebas",
                         [](QString) { return QJsonArray(); }),
            600000);
    if (!empresa)
        return 1;
    const std::optional<QStringList> pendientes =
        run(sembrar(backend.url(), backend.serviceKey(), empresa->tenantId), 600000);
    // The checks run left to right: the list is tested before its size is read, and entrar is
    // called only once every pending request has its id.
    if (!pendientes || pendientes->size() != kPendientes || !entrar(backend.url(), backend.anonKey(), *empresa)) {
        std::fprintf(stderr, "could not prepare the company\n");
        return 1;
    }

    NavigatorHost host;
    host.resize(1366, 900);
    host.show();
    host.navigator()->pushAndRemoveAll(new QWidget, Transition::None);
    run(lecturaCruda(empresa->tenantId)); // warms the backend's caches for both sides

    QList<double> aperturas, lecturas, servicio, decisiones;
    for (int ronda = 0; ronda < kRondas; ++ronda) {
        // Each opening starts from an empty page with the network idle, so work left by the
        // previous round is not charged to this one. The always-false wait simply lets events run
        // for 300 ms.
        host.navigator()->pushAndRemoveAll(new QWidget, Transition::None);
        esperarRedLibre();
        waitUntil([] { return false; }, 300);
        QElapsedTimer reloj;
        reloj.start();
        auto *page = new PagosRepartidoresScreen;
        bool cargada = false;
        // Connected before the push, so that a load finishing early is not missed.
        QObject::connect(page, &PagosRepartidoresScreen::solicitudesCargadas, page, [&] { cargada = true; });
        host.navigator()->push(page, Transition::None);
        if (!waitUntil([&] { return cargada && !page->cargando(); }, 300000)) {
            std::fprintf(stderr, "the page did not load\n");
            backend.stop();
            return 1;
        }
        page->grab(); // painted once, as on screen
        aperturas << reloj.nsecsElapsed() / 1e6;
        // Round 3, for example, must show 1,197 pending and 1,203 accepted, since three requests
        // were accepted in rounds 0 to 2.
        if (page->pendientes().size() != kPendientes - ronda || page->aceptadas().size() != kAceptadas + ronda) {
            std::fprintf(stderr, "rows: %lld pending, %lld accepted\n", qint64(page->pendientes().size()),
                         qint64(page->aceptadas().size()));
            backend.stop();
            return 1;
        }
        esperarRedLibre();
        reloj.restart();
        // A failed read becomes 0 rows and is caught by the count check below, so its time never
        // reaches the medians.
        const qint64 filas = run(lecturaCruda(empresa->tenantId)).value_or(0);
        lecturas << reloj.nsecsElapsed() / 1e6;
        if (filas != kPendientes + kAceptadas) {
            std::fprintf(stderr, "raw fetch: %lld rows\n", filas);
            backend.stop();
            return 1;
        }

        reloj.restart();
        const qint64 filasServicio = run(lecturaServicio(empresa->tenantId)).value_or(0);
        servicio << reloj.nsecsElapsed() / 1e6;
        if (filasServicio != kPendientes + kAceptadas) {
            std::fprintf(stderr, "service read: %lld rows\n", filasServicio);
            backend.stop();
            return 1;
        }

        // Another administrator's acceptance (here the same account, outside the page) until the page shows it.
        waitUntil([] { return false; }, 1500); // the live channel opens 500 ms after the first load
        // Indexing by round picks a request that no earlier round has accepted.
        const QString id = pendientes->at(ronda);
        // Cleared before the acceptance; otherwise the signal from the opening load would already
        // satisfy half of the wait below.
        cargada = false;
        reloj.restart();
        run(PagosRepartidoresService::aceptar(id, std::nullopt, std::nullopt, QDateTime::currentDateTime()));
        // The count is part of the condition so that a reload without the decision does not end
        // the wait: round 0 needs 1,199 pending. The result of the acceptance is not looked at, so
        // a failure there shows up as this timeout.
        if (!waitUntil(
                [&] { return cargada && !page->cargando() && page->pendientes().size() == kPendientes - ronda - 1; },
                60000)) {
            std::fprintf(stderr, "the page did not follow the decision\n");
            backend.stop();
            return 1;
        }
        page->grab();
        // This time covers the acceptance request itself, the reload and one paint, not just the
        // delay of the live event.
        decisiones << reloj.nsecsElapsed() / 1e6;
    }

    const double apertura = percentile(aperturas, 0.5);
    const double lectura = percentile(lecturas, 0.5);
    std::printf("requests in the company: %d pending, %d accepted, %d couriers\n", kPendientes, kAceptadas,
                kRepartidores);
    std::printf("1. open the page -> lists shown:     median %8.1f ms (%d rounds)\n", apertura, int(aperturas.size()));
    std::printf("   raw paged fetch of the same rows: median %8.1f ms\n", lectura);
    std::printf("   ratio page / raw fetch:           %.2f\n", lectura > 0 ? apertura / lectura : 0);
    // Set beside the raw fetch, this shows what turning rows into requests costs; what the page's
    // median has beyond it comes from the page itself.
    std::printf("   the page's service reads alone:   median %8.1f ms (%.2f of the raw fetch)\n",
                percentile(servicio, 0.5), lectura > 0 ? percentile(servicio, 0.5) / lectura : 0);
    std::printf("2. a decision elsewhere -> shown:    median %8.1f ms  max %8.1f ms\n", percentile(decisiones, 0.5),
                percentile(decisiones, 1.0));

    // The page is replaced and events run for 300 ms while the backend is still up, so it is not
    // stopped under an open page.
    host.navigator()->pushAndRemoveAll(new QWidget, Transition::None);
    waitUntil([] { return false; }, 300);
    backend.stop();
    return 0;
}
