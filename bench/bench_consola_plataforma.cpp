// The platform console over 1,000 companies with 200 orders each (200,000 orders): the time from opening the
// console to its companies list shown with their statistics, beside the raw read of the same rows (companies and
// statistics, in pages of 1,000, through the same client) and the ratio of the two; then one status filter change
// (a tap on a chip until the list is drawn again). Goals: open under 1 s, filter change under 16 ms.
//
//   bench_consola_plataforma              starts a throwaway local backend (scripts/local-backend) and stops it
//   bench_consola_plataforma <env-file>   uses a running local backend described by its env file
#include "bench_support.h"

#include "platform/supabase/supabase_client.h"
#include "screens/plataforma/super_admin_dashboard_screen.h"
#include "services/lectura_paginada.h"
#include "widgets/plataforma/empresas_model.h"

#include <QApplication>
#include <QListView>
#include <QPushButton>
#include <QSqlError>
#include <QSqlQuery>
#include <QTemporaryDir>

#include <cstdio>

using namespace bench;

namespace {

constexpr int kEmpresas = 1000;
constexpr int kOrdenesPorEmpresa = 200;
constexpr int kRondas = 7;

bool sql(QSqlDatabase &db, const QString &texto) {
    QSqlQuery q(db);
    if (!q.exec(texto)) {
        std::fprintf(stderr, "bench_consola_plataforma: %s\n", qPrintable(q.lastError().text()));
        return false;
    }
    return true;
}

// The companies, their orders, and a platform administrator (his password is "clave-plataforma").
bool sembrar(QSqlDatabase &db, const QString &email) {
    return sql(db, QStringLiteral("insert into tenants (nombre, slug, activo, fecha_creacion) select 'Empresa ' || g, "
                                  "'bench-' || g, g % 7 <> 0, now() - make_interval(mins => g) "
                                  "from generate_series(1, %1) g")
                       .arg(kEmpresas)) &&
           // Created over the last two months or so, in both currencies; delivered ones a day after.
           sql(db,
               QStringLiteral("insert into ordenes (tenant_id, estado, precio_total_envio, tiene_remesa, "
                              "cantidad_remesa, moneda, moneda_precio_total_envio, fecha_creacion, fecha_entrega) "
                              "select t.id, (array['POR ENVIAR','EN TRANSITO','ENTREGADO','CANCELADA'])[1 + g % 4],"
                              " 10 + g % 50, g % 3 = 0, case when g % 3 = 0 then 100 end, (array['CUP','USD'])[1 + "
                              "g % 2], (array['CUP','USD'])[1 + g / 2 % 2], localtimestamp - make_interval(hours => "
                              "g * 7), case when g % 4 = 2 then localtimestamp - make_interval(hours => g * 7 - 24) "
                              "end from tenants t cross join generate_series(1, %1) g where t.slug like 'bench-%'")
                   .arg(kOrdenesPorEmpresa)) &&
           sql(db, QStringLiteral("insert into usuarios (email, nombre, rol, tenant_id) select 'a' || t.slug || "
                                  "'@bench.test', 'Admin', 'ADMINISTRADOR', t.id from tenants t where t.slug like "
                                  "'bench-%'")) &&
           sql(db, QStringLiteral("with a as (insert into auth.users (email, encrypted_password, email_confirmed_at) "
                                  "values ('%1', crypt('clave-plataforma', gen_salt('bf', 4)), now()) returning id) "
                                  "insert into usuarios (auth_id, email, nombre, rol) select id, '%1', 'Plataforma', "
                                  "'SUPER_ADMIN' from a")
                       .arg(email)) &&
           sql(db, QStringLiteral("analyze"));
}

QCoro::Task<int> lecturaCruda() {
    const QJsonArray empresas = co_await leerEnPaginas([] {
        return supabase()
            .from(QStringLiteral("tenants"))
            .select()
            .order(QStringLiteral("fecha_creacion"))
            .order(QStringLiteral("id"));
    });
    const QJsonArray stats = co_await leerEnPaginas(
        [] { return supabase().from(QStringLiteral("tenant_stats")).select().order(QStringLiteral("id"), true); });
    co_return int(empresas.size() + stats.size());
}

double mediana(QList<double> v) {
    return percentile(std::move(v), 0.5);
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
    QSqlDatabase db = backend.database();
    const QString email = QStringLiteral("plataforma-%1@bench.test").arg(QDateTime::currentMSecsSinceEpoch());
    if (!db.isOpen() || !sembrar(db, email))
        return 1;
    SupabaseClient::initialize(backend.url(), backend.anonKey());
    const auto entrar = [](QString e) -> QCoro::Task<bool> {
        co_await supabase().auth().initialized();
        co_await supabase().auth().signInWithPassword(e, QStringLiteral("clave-plataforma"));
        co_return true;
    };
    if (!run(entrar(email)))
        return 1;

    QList<double> crudas, aperturas, filtros;
    int filasCrudas = 0;
    int empresasMostradas = 0;
    for (int ronda = 0; ronda < kRondas; ++ronda) {
        QElapsedTimer reloj;
        reloj.start();
        filasCrudas = run(lecturaCruda()).value_or(0);
        crudas << reloj.nsecsElapsed() / 1e6;

        QWidget ventana;
        ventana.resize(1366, 900);
        auto *consola = new SuperAdminDashboardScreen(&ventana);
        consola->resize(ventana.size());
        bool cargada = false;
        QObject::connect(consola, &SuperAdminDashboardScreen::empresasCargadas, &ventana, [&] { cargada = true; });
        reloj.restart();
        ventana.show();
        waitUntil([&] { return cargada; }, 120000, 1);
        // Shown: the first cards drawn with their figures.
        consola->lista()->viewport()->repaint();
        aperturas << reloj.nsecsElapsed() / 1e6;
        empresasMostradas = consola->modelo()->total();

        auto *chip = consola->findChild<QPushButton *>(QStringLiteral("chipActivos"));
        reloj.restart();
        chip->click();
        consola->lista()->viewport()->repaint();
        filtros << reloj.nsecsElapsed() / 1e6;
        consola->findChild<QPushButton *>(QStringLiteral("chipTodos"))->click();
    }
    const double cruda = mediana(crudas);
    const double apertura = mediana(aperturas);
    const double filtro = mediana(filtros);
    std::printf("platform console, %d companies x %d orders (%d rows read raw, %d companies listed), median of %d:\n",
                kEmpresas, kOrdenesPorEmpresa, filasCrudas, empresasMostradas, kRondas);
    std::printf("  raw read of companies and statistics: %8.1f ms\n", cruda);
    std::printf("  console open to the list shown:       %8.1f ms  (goal < 1000 ms; %.2fx the raw read)\n", apertura,
                cruda > 0 ? apertura / cruda : 0.0);
    std::printf("  one status filter change:             %8.2f ms  (goal < 16 ms)\n", filtro);
    return 0;
}
