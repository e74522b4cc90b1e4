// A notice inserted for a courier while his board is open, on loopback: the time from the insert to the banner
// on the board, beside the time the same event takes to reach a bare realtime subscriber (its own websocket,
// the same filter). Prints the medians of 50 events and their ratio (goal: at most 1.5).
//
//   bench_aviso_banner              starts a throwaway local backend (scripts/local-backend) and stops it after
//   bench_aviso_banner <env-file>   uses a running local backend described by its env file
#include <QMouseEvent>
#include <QWidget>

#include "bench_support.h"
#include "platform/preferences.h"
#include "platform/supabase/supabase_client.h"
#include "platform/ui/navigator.h"
#include "screens/repartidor/aviso_ubicacion_destacado_screen.h"
#include "screens/repartidor/aviso_ubicacion_segundo_plano_screen.h"
#include "screens/repartidor/repartidor_mobile_screen.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QLoggingCategory>
#include <QProcess>
#include <QTemporaryDir>

#include <algorithm>
#include <cstdio>
#include <functional>
#include <qcoro/qcorotask.h>

using namespace bench;

namespace {

// Events run one after another, each waiting for its own arrivals, so this many is the upper bound
// of the sample; events that were not seen are left out of the medians.
constexpr int kEventos = 50;

// Ids of the rows that seed() creates. usuarioId is the id of the usuarios row, not of the sign-in
// account; both the subscriber's filter and the inserted notices use it as repartidor_id.
struct Datos {
    QString tenantId;
    QString usuarioId;
};

// The strings are taken by value so the coroutine keeps its own copies across each co_await; the
// client is only pointed to and must outlive the task. The order matters: the usuarios row needs
// the ids of both the tenant and the sign-in account.
QCoro::Task<Datos> seed(SupabaseClient *admin, QString email, QString password) {
    // The millisecond clock in the slug keeps repeated runs against the same running backend from
    // using one slug twice.
    const QJsonObject tenant =
        co_await admin->from("tenants")
            .insert(QJsonObject{{"nombre", "Envíos Banco de Pruebas"},
                                {"slug", "bench-" + QString::number(QDateTime::currentMSecsSinceEpoch())},
                                {"activo", true}})
            .select("id")
            .single();
    Datos d;
    d.tenantId = tenant.value("id").toString();
    const User user =
        co_await admin->auth().admin().createUser({.email = email, .password = password, .emailConfirm = true});
    const QJsonObject row = co_await admin->from("usuarios")
                                .insert(QJsonObject{{"auth_id", user.id},
                                                    {"email", email},
                                                    {"nombre", "Ana Banco"},
                                                    {"rol", "REPARTIDOR"},
                                                    {"tenant_id", d.tenantId}})
                                .select("id")
                                .single();
    d.usuarioId = row.value("id").toString();
    co_return d;
}

} // namespace

int main(int argc, char **argv) {
    // Has to be set before QApplication is constructed, which is when Qt picks its platform
    // plugin; a value already in the environment wins.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QTemporaryDir home;
    qputenv("XDG_CONFIG_HOME", home.filePath("config").toUtf8());
    // Positions from the demo log, so the board's start does not wait on a device without a position source.
    qputenv("QUENZAR_NMEA_FILE", QUENZAR_SOURCE_DIR "/backend/seed/demo_route.nmea");
    QApplication app(argc, argv);
    QLoggingCategory::setFilterRules(QStringLiteral("quenzar.*=false"));
    resetPreferences(home.filePath("preferences.ini"));
    preferences().setBool(AvisoUbicacionDestacadoScreen::kPreferencia, true);
    preferences().setBool(AvisoUbicacionSegundoPlanoScreen::kPreferencia, true);
    LocalBackend backend;
    if (!backend.start(argc > 1 ? QString::fromLocal8Bit(argv[1]) : QString(), home.filePath("backend"))) {
        std::fprintf(stderr, "the local backend did not start\n");
        return 1;
    }
    // Each return from here on calls this by hand, so a new early exit has to do the same.
    const auto stopBackend = [&] { backend.stop(); };
    const QString url = backend.url();
    const QString anonKey = backend.anonKey();
    const QString email = "bench-" + QString::number(QDateTime::currentMSecsSinceEpoch()) + "@banco.test";
    const QString password = "clave-de-prueba-123";

    SupabaseClientOptions adminOptions;
    adminOptions.persistSession = false;
    adminOptions.autoRefreshToken = false;
    adminOptions.serviceRoleKey = backend.serviceKey();
    SupabaseClient admin(url, adminOptions.serviceRoleKey, adminOptions);
    // An empty address skips the seeding and ends in the same error exit as a seeding that gave no
    // result.
    const std::optional<Datos> datos = url.isEmpty() ? std::nullopt : run(seed(&admin, email, password));
    if (!datos) {
        std::fprintf(stderr, "could not prepare the data\n");
        stopBackend();
        return 1;
    }

    // The bare subscriber: a client of its own, signed in as the same courier.
    SupabaseClientOptions rawOptions;
    rawOptions.persistSession = false;
    SupabaseClient raw(url, anonKey, rawOptions);
    // The lambda captures nothing and gets its values as parameters: those are copied into the
    // coroutine's frame, while captures would live in the temporary closure object.
    run([](SupabaseClient *c, QString e, QString p) -> QCoro::Task<bool> {
        co_await c->auth().signInWithPassword(e, p);
        co_return true;
    }(&raw, email, password));
    // One clock stamps the inserts and both arrivals, so their differences can be compared
    // directly.
    QElapsedTimer clock;
    clock.start();
    // Keyed by notice id because the event can arrive while the insert's reply is still awaited,
    // before the loop knows which id to look for.
    QHash<QString, qint64> llegadaCruda;
    RealtimeChannel *canal = raw.channel("bench_crudo", &app);
    canal
        ->onPostgresChanges(PostgresChangeEvent::Insert, "notificaciones_repartidores",
                            ChangeFilter::eq("repartidor_id", datos->usuarioId),
                            [&](const PostgresChangePayload &p) {
                                llegadaCruda.insert(p.newRecord.value("id").toString(), clock.nsecsElapsed());
                            })
        .subscribe();

    // The shared client that supabase() returns has to exist and be signed in as the courier
    // before the board is built.
    SupabaseClient::initialize(url, anonKey);
    run([](QString e, QString p) -> QCoro::Task<bool> {
        co_await supabase().auth().initialized();
        co_await supabase().auth().signInWithPassword(e, p);
        co_return true;
    }(email, password));
    NavigatorHost host;
    host.resize(412, 860);
    auto *board = new RepartidorMobileScreen;
    host.navigator()->pushAndRemoveAll(board, Transition::None);
    host.show();
    // Measuring starts only once the board has finished starting, at least three of the shared
    // client's channels are joined and the bare channel is joined too; a notice inserted earlier
    // could miss a subscriber or be timed against start-up work.
    const bool listo = waitUntil(
        [&] {
            int joined = 0;
            for (RealtimeChannel *c : supabase().channels())
                joined += c->state() == RealtimeChannel::State::Joined;
            return board->arranqueCompleto() && joined >= 3 && canal->state() == RealtimeChannel::State::Joined;
        },
        60000);
    if (!listo) {
        std::fprintf(stderr, "the board did not start\n");
        stopBackend();
        return 1;
    }

    QList<double> alBanner;
    QList<double> crudo;
    for (int i = 0; i < kEventos; ++i) {
        // Taken before the request is sent, so both times include the insert's own way to the
        // database and the ratio compares the full paths.
        const qint64 t0 = clock.nsecsElapsed();
        const std::optional<QJsonObject> fila = run(admin.from("notificaciones_repartidores")
                                                        .insert(QJsonObject{{"repartidor_id", datos->usuarioId},
                                                                            {"tenant_id", datos->tenantId},
                                                                            {"tipo", "general"},
                                                                            {"titulo", "Aviso " + QString::number(i)},
                                                                            {"mensaje", "Prueba de tiempo"}})
                                                        .select("id")
                                                        .single());
        // A failed insert ends the loop, and the medians then cover the events measured up to that
        // point.
        if (!fila)
            break;
        const QString id = fila->value("id").toString();
        // -1 stands for "not seen yet", since the clock's readings are never negative.
        qint64 banner = -1;
        waitUntil(
            [&] {
                // The id must match because the banner of an earlier notice may still be showing;
                // the test for a negative value keeps the first sighting when the check runs again
                // while the bare event is outstanding.
                if (banner < 0 && board->notificacionBanner() &&
                    board->notificacionBanner()->value("id").toString() == id)
                    banner = clock.nsecsElapsed();
                return banner >= 0 && llegadaCruda.contains(id);
            },
            15000, 1);
        // An event missing on either side is dropped from both lists, so they keep equal length
        // and describe the same events.
        if (banner < 0 || !llegadaCruda.contains(id)) {
            std::fprintf(stderr, "event %d was not seen\n", i);
            continue;
        }
        // Nanoseconds to milliseconds: an arrival 12,500,000 ns after t0 is stored as 12.5.
        alBanner << (banner - t0) / 1e6;
        crudo << (llegadaCruda.value(id) - t0) / 1e6;
    }
    const double b = percentile(alBanner, 0.5);
    const double r = percentile(crudo, 0.5);
    std::printf("notice insert -> banner on the board: median %.2f ms over %lld events\n", b,
                static_cast<long long>(alBanner.size()));
    std::printf("notice insert -> bare websocket subscriber: median %.2f ms\n", r);
    // The ratio of the two medians, not the median of each event's ratio: 30 ms against 24 ms
    // prints 1.25. A bare median of zero prints 0.00 instead of dividing by it.
    std::printf("ratio board/websocket: %.2f (goal <= 1.5)\n", r > 0 ? b / r : 0.0);
    stopBackend();
    // The goal is only printed: a ratio above it, or events that were not seen, still end with
    // exit code 0.
    return 0;
}
