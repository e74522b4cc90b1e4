// Section switches in the administrator shell against the local backend: the time from a tap on a menu entry to
// the new section shown with its shell's user data and both badge counts loaded. Every switch builds a new
// shell, which reads the user row and the company header one after the other, then both counts side by side
// (while the company check runs beside them). Prints the median and 90th percentile of the whole switch and of
// its stages, and the switch measured in single table reads of the same backend.
//
//   bench_shell_switch              starts a throwaway local backend (scripts/local-backend) and stops it after
//   bench_shell_switch <env-file>   uses a running local backend described by its env file
#include "bench_support.h"
#include <QMouseEvent>
#include <QWidget>

#include "platform/preferences.h"
#include "platform/supabase/supabase_client.h"
#include "platform/ui/navigator.h"
#include "screens/panel/dashboard_screen.h"
#include "widgets/shared_layout.h"
#include "widgets/sidebar_menu_item.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QTimer>

#include <algorithm>
#include <cstdio>
#include <functional>
#include <qcoro/qcorotask.h>

using namespace bench;

namespace {

constexpr int kSwitches = 40;
constexpr int kReads = 40;
constexpr int kPending = 25;
constexpr int kUnread = 12;

// The company, its administrator and the rows behind the badges, written with the privileged key.
QCoro::Task<bool> seed(QString url, QString serviceKey, QString email, QString password) {
    SupabaseClientOptions options;
    options.persistSession = false;
    options.autoRefreshToken = false;
    options.serviceRoleKey = serviceKey;
    SupabaseClient admin(url, serviceKey, options);
    const QJsonObject tenant =
        co_await admin.from("tenants")
            .insert(QJsonObject{{"nombre", "Envíos Banco de Pruebas"},
                                {"slug", "bench-" + QString::number(QDateTime::currentMSecsSinceEpoch())},
                                {"activo", true}})
            .select("id")
            .single();
    const QString tenantId = tenant.value("id").toString();
    const User user =
        co_await admin.auth().admin().createUser({.email = email, .password = password, .emailConfirm = true});
    co_await admin.from("usuarios")
        .insert(QJsonObject{{"auth_id", user.id},
                            {"email", email},
                            {"nombre", "Administradora"},
                            {"rol", "ADMINISTRADOR"},
                            {"tenant_id", tenantId}});
    const User courier = co_await admin.auth().admin().createUser(
        {.email = "repartidor-" + email, .password = password, .emailConfirm = true});
    QJsonArray requests;
    for (int i = 0; i < kPending; ++i)
        requests.append(QJsonObject{{"tenant_id", tenantId}, {"repartidor_nombre", "Rosa"}, {"estado", "PENDIENTE"}});
    co_await admin.from("solicitudes_pago_repartidores").insert(requests);
    const QJsonObject conversation =
        co_await admin.from("conversaciones_soporte")
            .insert(QJsonObject{{"tenant_id", tenantId}, {"repartidor_auth_id", courier.id}, {"estado", "abierta"}})
            .select("id")
            .single();
    QJsonArray messages;
    for (int i = 0; i < kUnread; ++i)
        messages.append(QJsonObject{{"conversacion_id", conversation.value("id")},
                                    {"remitente_auth_id", courier.id},
                                    {"mensaje", "hola"},
                                    {"tenant_id", tenantId}});
    co_await admin.from("mensajes_soporte").insert(messages);
    co_return true;
}

} // namespace

int main(int argc, char **argv) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QTemporaryDir home;
    qputenv("XDG_CONFIG_HOME", home.filePath("config").toUtf8());
    QApplication app(argc, argv);
    QLoggingCategory::setFilterRules(QStringLiteral("quenzar.*=false"));
    resetPreferences(home.filePath("preferences.ini"));

    LocalBackend backend;
    if (!backend.start(argc > 1 ? QString::fromLocal8Bit(argv[1]) : QString(), home.filePath("backend"))) {
        std::fprintf(stderr, "the local backend did not start\n");
        return 1;
    }
    const auto stopBackend = [&] { backend.stop(); };
    const QString url = backend.url();
    const QString anonKey = backend.anonKey();
    const QString email = "bench-" + QString::number(QDateTime::currentMSecsSinceEpoch()) + "@banco.test";
    const QString password = "clave-de-prueba-123";
    if (url.isEmpty() || !run(seed(url, backend.serviceKey(), email, password))) {
        std::fprintf(stderr, "could not prepare the data\n");
        stopBackend();
        return 1;
    }

    SupabaseClient::initialize(url, anonKey);
    run([]() -> QCoro::Task<bool> {
        co_await supabase().auth().initialized();
        co_return true;
    }());
    if (!run([](QString e, QString p) -> QCoro::Task<bool> {
            co_await supabase().auth().signInWithPassword(e, p);
            co_return true;
        }(email, password))) {
        std::fprintf(stderr, "sign-in failed\n");
        stopBackend();
        return 1;
    }

    NavigatorHost host;
    host.resize(1280, 800);
    host.show();
    host.navigator()->pushAndRemoveAll(new DashboardScreen, Transition::None);

    // One switch: tap, then wait for the new shell's user data and both counts.
    struct Stages {
        double shown, userData, counts;
    };
    const auto shellOf = [&]() -> SharedLayout * {
        QWidget *page = host.navigator()->current();
        if (auto *shell = qobject_cast<SharedLayout *>(page))
            return shell;
        return page ? page->findChild<SharedLayout *>() : nullptr;
    };
    const auto settled = [&](SharedLayout *shell) {
        return shell && shell->mensajesNoLeidos() == kUnread && shell->solicitudesPendientes() == kPending;
    };
    if (!waitUntil([&] { return settled(shellOf()); })) {
        std::fprintf(stderr, "the first shell did not load its counts\n");
        stopBackend();
        return 1;
    }

    const QStringList routes = {"emisores", "destinatarios", "buscar_orden", "ordenes", "recogida", "chat_soporte"};
    QList<double> total, userData, counts, shown;
    for (int i = 0; i < kSwitches; ++i) {
        SharedLayout *from = shellOf();
        const QString route = routes.at(i % routes.size());
        QElapsedTimer clock;
        double tUser = -1, tMessages = -1, tRequests = -1;
        clock.start();
        from->menuItem(route)->click();
        SharedLayout *to = shellOf();
        const double tShown = clock.nsecsElapsed() / 1e6;
        if (to == from) {
            std::fprintf(stderr, "the tap on %s did not switch\n", qPrintable(route));
            break;
        }
        // The first report of each stage counts; later reloads of this shell are not part of the switch.
        const QList<QMetaObject::Connection> watches = {
            QObject::connect(to, &SharedLayout::datosUsuarioCargados, to,
                             [&] { tUser = tUser < 0 ? clock.nsecsElapsed() / 1e6 : tUser; }),
            QObject::connect(to, &SharedLayout::mensajesNoLeidosCargados, to,
                             [&] { tMessages = tMessages < 0 ? clock.nsecsElapsed() / 1e6 : tMessages; }),
            QObject::connect(to, &SharedLayout::solicitudesPendientesCargadas, to,
                             [&] { tRequests = tRequests < 0 ? clock.nsecsElapsed() / 1e6 : tRequests; }),
        };
        const bool finished = waitUntil([&] { return tUser >= 0 && tMessages >= 0 && tRequests >= 0; });
        for (const QMetaObject::Connection &watch : watches)
            QObject::disconnect(watch);
        if (!finished) {
            std::fprintf(stderr, "switch %d to %s did not finish\n", i, qPrintable(route));
            break;
        }
        const double tDone = std::max(tMessages, tRequests);
        // The first rounds warm connections and caches; they are left out.
        if (i >= 4) {
            shown << tShown;
            userData << tUser;
            counts << tDone - tUser;
            total << tDone;
        }
        // Let the old shell go and the new channels settle before the next tap.
        waitUntil([] { return false; }, 150);
    }

    // Building a shell's widgets alone (its loads start and are dropped with it).
    QList<double> builds;
    for (int i = 0; i < kReads; ++i) {
        QElapsedTimer clock;
        clock.start();
        auto *shell = new SharedLayout(new QWidget, QStringLiteral("ordenes"));
        shell->resize(1280, 800);
        shell->grab(); // laid out and painted once, as when shown
        builds << clock.nsecsElapsed() / 1e6;
        delete shell;
        QCoreApplication::processEvents();
    }

    // One table read of the same backend, the unit of the comparison.
    QList<double> reads;
    const QString authId = supabase().auth().currentUser()->id;
    for (int i = 0; i < kReads; ++i) {
        QElapsedTimer clock;
        clock.start();
        run([](QString id) -> QCoro::Task<bool> {
            co_await supabase().from("usuarios").select("*").eq("auth_id", id).single();
            co_return true;
        }(authId));
        if (i >= 4)
            reads << clock.nsecsElapsed() / 1e6;
    }

    const double median = percentile(total, 0.5);
    const double read = percentile(reads, 0.5);
    std::printf("section switches measured: %d (after 4 warm-up switches)\n", int(total.size()));
    std::printf("tap -> new section shown:            median %7.2f ms\n", percentile(shown, 0.5));
    std::printf("building and painting one shell:     median %7.2f ms\n", percentile(builds, 0.5));
    std::printf("tap -> user data and company header: median %7.2f ms  p90 %7.2f ms\n", percentile(userData, 0.5),
                percentile(userData, 0.9));
    std::printf("user data -> both counts loaded:     median %7.2f ms  p90 %7.2f ms\n", percentile(counts, 0.5),
                percentile(counts, 0.9));
    std::printf("tap -> shown with counts loaded:     median %7.2f ms  p90 %7.2f ms\n", median, percentile(total, 0.9));
    std::printf("one table read (usuarios by auth_id): median %7.2f ms\n", read);
    std::printf("ratio switch / one read:             %.2f\n", read > 0 ? median / read : 0.0);
    std::printf("share of the switch before the counts start (user row + company header): %.0f %%\n",
                median > 0 ? 100.0 * percentile(userData, 0.5) / median : 0.0);

    host.navigator()->pushAndRemoveAll(new QWidget, Transition::None);
    waitUntil([] { return false; }, 200);
    stopBackend();
    return total.size() >= kSwitches - 4 ? 0 : 1;
}
