// A bulk state change of 500 selected orders on the orders table ("Cambiar estado de orden" to "EN TRANSITO",
// from the press of the run button to its closing message, reload included), beside 500 updates of the same
// kind sent directly one after the other with the same client while a bare listener takes their change events
// (goal: at most 1.3 times); printed with the loads of the table the run caused.
//
//   bench_ordenes_lote              starts a throwaway local backend and stops it after
//   bench_ordenes_lote <env-file>   uses a running local backend described by its env file
#include <QLoggingCategory>
#include <QMouseEvent>
#include <QWidget>

#include "bench_support.h"

#include "platform/supabase/realtime_channel.h"
#include "platform/ui/navigator.h"
#include "platform/ui/snack_bar.h"
#include "screens/ordenes/ordenes_table_model.h"
#include "screens/ordenes/ordenes_table_screen.h"

#include <QAbstractButton>
#include <QApplication>
#include <QDialog>
#include <QToolButton>

using namespace bench;

namespace {

constexpr int kOrdenes = 1400;
constexpr int kLote = 500;

QDialog *dialogo(const QString &titulo) {
    for (QWidget *w : QApplication::topLevelWidgets())
        if (auto *d = qobject_cast<QDialog *>(w); d && d->isVisible() && d->windowTitle() == titulo)
            return d;
    return nullptr;
}

void pulsar(QAbstractButton *boton) {
    const QPointF centro = boton->rect().center();
    QMouseEvent press(QEvent::MouseButtonPress, centro, boton->mapToGlobal(centro), Qt::LeftButton, Qt::LeftButton,
                      Qt::NoModifier);
    QMouseEvent release(QEvent::MouseButtonRelease, centro, boton->mapToGlobal(centro), Qt::LeftButton, Qt::NoButton,
                        Qt::NoModifier);
    QCoreApplication::sendEvent(boton, &press);
    QCoreApplication::sendEvent(boton, &release);
}

QCoro::Task<int> actualizacionesDirectas(QStringList ids, QString tenantId) {
    int hechas = 0;
    for (const QString &id : ids) {
        const QJsonArray filas = co_await supabase()
                                     .from("ordenes")
                                     .update(QJsonObject{{"estado", "EN TRANSITO"}})
                                     .eq("id", id)
                                     .eq("tenant_id", tenantId)
                                     .select("id");
        hechas += int(filas.size());
    }
    co_return hechas;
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
    const std::optional<Empresa> empresa = empresaConOrdenes(backend, "Envíos Banco de Lotes", kOrdenes);
    if (!empresa)
        return 1;

    // Two disjoint sets of orders that a change to "EN TRANSITO" really changes: one for each way.
    QStringList directas, lote;
    const QJsonArray filas =
        run([](QString tenantId) -> QCoro::Task<QJsonArray> {
            co_return co_await supabase()
                .from("ordenes")
                .select("id, estado")
                .eq("tenant_id", tenantId)
                .in("estado", QStringList{"POR ENVIAR", "EN REPARTO", "LISTO PARA RECOGER", "CANCELADA", "ATRASADO"})
                .order("fecha_creacion")
                .range(0, 2 * kLote - 1);
        }(empresa->tenantId))
            .value_or(QJsonArray());
    for (const QJsonValue &fila : filas)
        (directas.size() < kLote ? directas : lote) << fila.toObject().value("id").toString();
    if (lote.size() < kLote) {
        std::fprintf(stderr, "not enough orders to change\n");
        backend.stop();
        return 1;
    }

    // The direct writes first, with a bare listener on the company's order changes, so the backend sends their
    // change events as it does to the table later.
    int eventosDirectos = 0;
    QObject oyente;
    RealtimeChannel *canal = supabase().channel("bench_ordenes_" + empresa->tenantId, &oyente);
    bool unido = false;
    canal
        ->onPostgresChanges(PostgresChangeEvent::Update, "ordenes", ChangeFilter::eq("tenant_id", empresa->tenantId),
                            [&](const PostgresChangePayload &) { ++eventosDirectos; })
        .subscribe([&](RealtimeSubscribeStatus status, const QString &) {
            unido = unido || status == RealtimeSubscribeStatus::Subscribed;
        });
    waitUntil([&] { return unido; }, 30000);
    QElapsedTimer reloj;
    reloj.start();
    const int hechasDirectas = run(actualizacionesDirectas(directas, empresa->tenantId), 600000).value_or(0);
    const double msDirectas = reloj.nsecsElapsed() / 1e6;
    waitUntil([&] { return eventosDirectos >= hechasDirectas; }, 30000);
    supabase().removeChannel(canal);

    NavigatorHost host;
    host.resize(1366, 900);
    host.show();
    auto *tabla = new OrdenesTableScreen;
    host.navigator()->pushAndRemoveAll(tabla, Transition::None);
    if (!waitUntil([&] { return tabla->cargasEjecutadas() >= 1 && !tabla->cargando(); }, 120000)) {
        std::fprintf(stderr, "the table did not load\n");
        backend.stop();
        return 1;
    }
    waitUntil(
        [&] { return tabla->canalRealtime() && tabla->canalRealtime()->state() == RealtimeChannel::State::Joined; },
        30000);

    tabla->modelo()->setSeleccion(lote);
    tabla->_seleccionarAccion(OrdenesTableScreen::AccionEstado);
    QAbstractButton *opcion = nullptr;
    waitUntil(
        [&] {
            QDialog *d = dialogo(QStringLiteral("Seleccionar Estado"));
            opcion = d ? d->findChild<QAbstractButton *>(QStringLiteral("opcionEstado_EN TRANSITO")) : nullptr;
            return opcion != nullptr;
        },
        10000);
    if (!opcion) {
        std::fprintf(stderr, "the state picker did not open\n");
        backend.stop();
        return 1;
    }
    pulsar(opcion);
    waitUntil([&] { return tabla->estadoSeleccionado().has_value(); }, 10000);
    auto *ejecutar = tabla->findChild<QToolButton *>("ejecutarAccion");
    const int cargasAntes = tabla->cargasEjecutadas();
    int pasos = 0;
    double msEscrituras = 0;
    QElapsedTimer relojLote;
    QObject::connect(tabla, &OrdenesTableScreen::progresoLote, [&](int hechas, int total) {
        ++pasos;
        if (hechas == total)
            msEscrituras = relojLote.nsecsElapsed() / 1e6;
    });
    reloj.restart();
    relojLote.start();
    pulsar(ejecutar);
    const bool terminado = waitUntil(
        [&] {
            SnackBar *bar = SnackBar::current(tabla);
            return bar && bar->text().startsWith("Estado actualizado en") && !tabla->cargando();
        },
        600000);
    const double msLote = reloj.nsecsElapsed() / 1e6;
    const QString mensaje = SnackBar::current(tabla) ? SnackBar::current(tabla)->text() : QString();
    // Late change events of the run would fold into loads after it: count those too.
    waitUntil([] { return false; }, 2000);
    waitUntil([&] { return !tabla->cargando(); }, 120000);
    const int cargas = tabla->cargasEjecutadas() - cargasAntes;

    std::printf("orders in the company: %d; orders changed each way: %d\n", kOrdenes, kLote);
    std::printf("500 direct updates (one after the other):  %8.1f ms  (%d rows handed back, %d events)\n", msDirectas,
                hechasDirectas, eventosDirectos);
    std::printf("bulk state change from the table:          %8.1f ms  (\"%s\")\n", msLote, qPrintable(mensaje));
    std::printf("   of which the writes (to the last step):  %8.1f ms; the reload and closing: %.1f ms\n", msEscrituras,
                msLote - msEscrituras);
    std::printf("ratio bulk / direct:                        %.2f  (goal <= 1.3)\n",
                msDirectas > 0 ? msLote / msDirectas : 0);
    std::printf("loads of the table the run caused: %d (progress steps shown: %d)\n", cargas, pasos);

    host.navigator()->pushAndRemoveAll(new QWidget, Transition::None);
    waitUntil([] { return false; }, 300);
    backend.stop();
    return terminado ? 0 : 1;
}
