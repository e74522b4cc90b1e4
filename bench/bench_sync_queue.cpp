// 1,000 queued "update_orden_estado" operations replayed by the offline queue against the local backend, versus
// the same 1,000 updates sent online as a courier's page sends them (one after the other, as the queue does; once
// before and once after the replay, averaged), in one run; prints both times and their ratio (goal: at most
// 1.2). Also prints what adding an operation costs (append and store) when the queue holds about 1,000 entries.
//
//   bench_sync_queue             starts its own local backend (scripts/local-backend, the test fixture's script)
//                                with the gateway of this build, and stops it at the end
//   bench_sync_queue ENV_FILE    uses a running local backend described by its env file (KEY=VALUE lines:
//                                QUENZAR_BACKEND_URL, QUENZAR_ANON_KEY, QUENZAR_SERVICE_ROLE_KEY), e.g. the
//                                fixture's build/test-backend/env
#include "local_backend.h"

#include "platform/clock.h"
#include "platform/connectivity.h"
#include "platform/documents_folder.h"
#include "platform/preferences.h"
#include "platform/supabase/supabase_client.h"
#include "services/backend_sync_executor.h"
#include "services/cambio_estado_service.h"
#include "services/sync_service.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QJsonArray>
#include <QLoggingCategory>
#include <QProcess>
#include <QTemporaryDir>
#include <QUuid>

#include <algorithm>
#include <cstdio>

namespace {

constexpr int kOperations = 1000;

class SwitchableMonitor final : public ConnectivityMonitor {
public:
    QList<ConnectionKind> kinds{ConnectionKind::None};
    QCoro::Task<QList<ConnectionKind>> checkConnectivity() override { co_return kinds; }
    void set(QList<ConnectionKind> k) {
        kinds = k;
        Q_EMIT connectivityChanged(k);
    }
};

void fail(const QString &what) {
    std::fprintf(stderr, "bench_sync_queue: %s\n", qPrintable(what));
    std::fflush(stderr);
}

// A company, a courier of it and kOperations orders, written with the privileged key.
struct Fixture {
    QString tenantId;
    QString email;
    QString password;
    QStringList orderIds;
};

QCoro::Task<Fixture> prepare(QString url, QString serviceKey) {
    SupabaseClientOptions options;
    options.persistSession = false;
    options.autoRefreshToken = false;
    options.serviceRoleKey = serviceKey;
    SupabaseClient admin(url, serviceKey, options);
    Fixture fixture;
    const QString tag = QUuid::createUuid().toString(QUuid::Id128).left(10);
    const QJsonObject tenant = co_await admin.from("tenants")
                                   .insert(QJsonObject{{"nombre", "Bench " + tag}, {"activo", true}})
                                   .select("id")
                                   .single();
    const QString tenantId = tenant.value("id").toString();
    fixture.tenantId = tenantId;
    fixture.email = "repartidor-" + tag + "@bench.test";
    fixture.password = "Bench-" + tag;
    const User user = co_await admin.auth().admin().createUser(
        {.email = fixture.email, .password = fixture.password, .emailConfirm = true});
    co_await admin.from("usuarios")
        .insert(QJsonObject{{"auth_id", user.id},
                            {"email", fixture.email},
                            {"nombre", "Repartidor " + tag},
                            {"rol", "REPARTIDOR"},
                            {"tenant_id", tenantId}});
    QJsonArray rows;
    for (int i = 0; i < kOperations; ++i)
        rows.append(QJsonObject{{"tenant_id", tenantId},
                                {"numero_orden", QStringLiteral("B%1-%2").arg(tag).arg(i)},
                                {"estado", "EN TRANSITO"},
                                {"repartidor_nombre", "Repartidor " + tag}});
    const QJsonArray inserted = co_await admin.from("ordenes").insert(rows).select("id");
    for (const QJsonValue &row : inserted)
        fixture.orderIds << row.toObject().value("id").toString();
    co_return fixture;
}

// The write a courier's page makes online: the same update the replay sends, company filter and changed row
// included.
QCoro::Task<qint64> direct(QStringList ids, QString tenantId, QString estado) {
    QElapsedTimer timer;
    timer.start();
    for (const QString &id : ids) {
        const CambioEstado escrito = co_await CambioEstadoService::actualizar(id, tenantId, {{"estado", estado}}, {});
        if (!escrito.hecho())
            throw std::runtime_error(escrito.error.toStdString());
    }
    co_return timer.elapsed();
}

struct QueueTimes {
    qint64 replayMs = 0;
    double addAt1000Ms = 0; // mean of the last 10 adds (queue of 991..1000 entries)
    double addMeanMs = 0;
    int left = 0;
};

QCoro::Task<QueueTimes> queued(QStringList ids, QString estado, SwitchableMonitor *net, SyncService *sync) {
    QueueTimes times;
    QElapsedTimer timer;
    qint64 lastTen = 0;
    qint64 all = 0;
    for (int i = 0; i < ids.size(); ++i) {
        timer.start();
        co_await sync->addOperation(QJsonObject{{"estado", estado}}, ids[i], SyncService::UpdateOrdenEstado);
        const qint64 ns = timer.nsecsElapsed();
        all += ns;
        if (i >= ids.size() - 10)
            lastTen += ns;
    }
    times.addAt1000Ms = double(lastTen) / 10 / 1e6;
    times.addMeanMs = double(all) / ids.size() / 1e6;

    timer.start();
    net->set({ConnectionKind::Wifi}); // the replay starts on the connectivity event
    while (sync->isSyncing() || !sync->pendingOperations().isEmpty()) {
        co_await sleepFor(std::chrono::milliseconds(1));
        if (!sync->isSyncing() && !sync->pendingOperations().isEmpty() &&
            sync->pendingOperations().first().value("retries").toInt() > 0)
            break; // failures: reported below
    }
    times.replayMs = timer.elapsed();
    times.left = int(sync->pendingOperations().size());
    co_return times;
}

QCoro::Task<int> run(QMap<QString, QString> env) {
    const QString url = env.value("QUENZAR_BACKEND_URL");
    try {
        const Fixture fixture = co_await prepare(url, env.value("QUENZAR_SERVICE_ROLE_KEY"));
        if (fixture.orderIds.size() != kOperations) {
            fail("the orders were not created");
            co_return 1;
        }
        SupabaseClientOptions options;
        options.persistSession = false;
        SupabaseClient::initialize(url, env.value("QUENZAR_ANON_KEY"), options);
        co_await supabase().auth().signInWithPassword(fixture.email, fixture.password);

        // Warm-up: connections, the gateway's schema cache, the database's plans.
        co_await direct(fixture.orderIds.mid(0, 50), fixture.tenantId, "EN REPARTO");

        SwitchableMonitor net;
        BackendSyncExecutor executor;
        SyncService sync(&net, &executor);
        co_await sync.initialize();

        // Direct updates before and after the replay, so that a load change of the machine during the run
        // weighs on both sides alike. A courier only moves an order forward, so the run after the replay writes
        // the state the orders already hold: the same statement, trigger and change event.
        const qint64 before = co_await direct(fixture.orderIds, fixture.tenantId, "EN REPARTO");
        const QueueTimes q = co_await queued(fixture.orderIds, "ENTREGADO", &net, &sync);
        if (q.left > 0) {
            fail(QStringLiteral("%1 operations failed to replay").arg(q.left));
            co_return 1;
        }
        const qint64 after = co_await direct(fixture.orderIds, fixture.tenantId, "ENTREGADO");
        const qint64 directMs = (before + after) / 2;
        std::printf("updates                          %d\n", kOperations);
        std::printf("direct client updates            %lld ms (%.2f ms each; %lld ms before, %lld ms after)\n",
                    qlonglong(directMs), double(directMs) / kOperations, qlonglong(before), qlonglong(after));
        std::printf("queued replay                    %lld ms (%.2f ms each)\n", qlonglong(q.replayMs),
                    double(q.replayMs) / kOperations);
        std::printf("ratio replay / direct            %.2f (goal <= 1.2)\n", double(q.replayMs) / double(directMs));
        std::printf("add + store, queue of ~1000      %.3f ms per add (mean of the last 10)\n", q.addAt1000Ms);
        std::printf("add + store, mean over 1..1000   %.3f ms per add\n", q.addMeanMs);
        std::fflush(stdout);
        co_return 0;
    } catch (const std::exception &e) {
        fail(QString::fromUtf8(e.what()));
    }
    co_return 1;
}

} // namespace

int main(int argc, char **argv) {
    QCoreApplication app(argc, argv);
    QLoggingCategory::setFilterRules(QStringLiteral("quenzar.*.info=false")); // one line per operation otherwise
    QTemporaryDir work;
    resetPreferences(work.filePath("preferences.ini"));
    setDocumentsFolderOverride(work.filePath("documents"));

    LocalBackend backend;
    if (!backend.start(app.arguments().value(1), work.filePath("backend"))) {
        fail("the local backend did not start (build the gateway first)");
        return 1;
    }

    int code = 1;
    bool done = false;
    auto task = [](QMap<QString, QString> env, int *out, bool *finished) -> QCoro::Task<void> {
        *out = co_await run(env);
        *finished = true;
    }(backend.env(), &code, &done);
    while (!done)
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 100);
    return code;
}
