// Courier chat under load: 50 couriers, each in his own conversation, send a message at the same moment while an
// administrator has the staff's chat list open with one conversation view on top of it. Measures, on loopback,
// the time from each courier's insert to the message on the administrator's screen (its entry in the list, and
// for the open conversation its bubble), and what each new message costs the administrator's program in backend
// reads (table reads and remote procedures) and writes (read marks).
//
//   bench_chat_soporte [env file of a running local backend]
#include "bench_support.h"

#include <QApplication>
#include <QWidget>

#include "platform/ui/navigator.h"
#include "screens/soporte/chat_admin_conversacion_screen.h"
#include "screens/soporte/chat_admin_screen.h"
#include "widgets/soporte/lista_burbujas.h"
#include "widgets/soporte/lista_conversaciones.h"

#include <QJsonArray>
#include <QNetworkAccessManager>
#include <QNetworkReply>

#include <memory>

namespace {

constexpr int kConversaciones = 50;
constexpr int kRondas = 3;
constexpr double kObjetivoP95Ms = 300;

struct Repartidor {
    QString authId;
    QString conversacion;
    std::unique_ptr<SupabaseClient> cliente;
};

QCoro::Task<bool> prepararRepartidores(QString url, QString anonKey, QString serviceKey, QString tenantId,
                                       std::vector<Repartidor> *repartidores) {
    SupabaseClientOptions privilegiado;
    privilegiado.persistSession = false;
    privilegiado.autoRefreshToken = false;
    privilegiado.serviceRoleKey = serviceKey;
    SupabaseClient admin(url, serviceKey, privilegiado);
    const QString marca = QString::number(QDateTime::currentMSecsSinceEpoch());
    for (int i = 0; i < kConversaciones; ++i) {
        Repartidor r;
        const QString email = QStringLiteral("rep%1-%2@banco.test").arg(i).arg(marca);
        const QString clave = QStringLiteral("clave-de-prueba-123");
        const User user =
            co_await admin.auth().admin().createUser({.email = email, .password = clave, .emailConfirm = true});
        r.authId = user.id;
        co_await admin.from("usuarios")
            .insert(QJsonObject{{"auth_id", user.id},
                                {"email", email},
                                {"nombre", QStringLiteral("Repartidor %1").arg(i)},
                                {"rol", "REPARTIDOR"},
                                {"tenant_id", tenantId}});
        const QJsonObject conv =
            co_await admin.from("conversaciones_soporte")
                .insert(QJsonObject{{"tenant_id", tenantId}, {"repartidor_auth_id", user.id}, {"estado", "ABIERTA"}})
                .select("id")
                .single();
        r.conversacion = conv.value("id").toString();
        SupabaseClientOptions o;
        o.persistSession = false;
        o.autoRefreshToken = false;
        r.cliente = std::make_unique<SupabaseClient>(url, anonKey, o);
        co_await r.cliente->auth().signInWithPassword(email, clave);
        repartidores->push_back(std::move(r));
    }
    co_return true;
}

QCoro::Task<void> enviar(SupabaseClient *cliente, QJsonObject fila) {
    try {
        co_await cliente->from("mensajes_soporte").insert(fila);
    } catch (const std::exception &e) {
        std::fprintf(stderr, "insert failed: %s\n", e.what());
    }
}

bool canalUnido(const QString &nombre) {
    for (RealtimeChannel *c : supabase().channels())
        if (c->name() == nombre && c->state() == RealtimeChannel::State::Joined)
            return true;
    return false;
}

} // namespace

int main(int argc, char **argv) {
    QTemporaryDir home;
    bench::prepararEntorno(home);
    QApplication app(argc, argv);
    bench::silenciarYAislar(home);
    LocalBackend backend;
    if (!bench::iniciarBackend(backend, home, argc, argv))
        return 1;
    const std::optional<bench::Empresa> empresa = bench::run(bench::crearEmpresa(
        backend.url(), backend.serviceKey(), QStringLiteral("Chat de Pruebas"), [](QString) { return QJsonArray(); }));
    if (!empresa || !bench::entrar(backend.url(), backend.anonKey(), *empresa)) {
        std::fprintf(stderr, "could not prepare the company\n");
        return 1;
    }
    std::vector<Repartidor> repartidores;
    if (!bench::run(prepararRepartidores(backend.url(), backend.anonKey(), backend.serviceKey(), empresa->tenantId,
                                         &repartidores))
             .value_or(false) ||
        int(repartidores.size()) != kConversaciones) {
        std::fprintf(stderr, "could not prepare the couriers\n");
        return 1;
    }

    NavigatorHost ventana;
    ventana.resize(1280, 820);
    ventana.show();
    auto *lista = new ChatAdminScreen;
    ventana.navigator()->pushAndRemoveAll(lista, Transition::None);
    if (!bench::waitUntil(
            [&] { return lista->cargasTerminadas() > 0 && canalUnido("conversaciones_soporte_admin"); })) {
        std::fprintf(stderr, "the list did not load\n");
        return 1;
    }
    const QString abierta = repartidores.front().conversacion;
    auto *vista = new ChatAdminConversacionScreen(abierta, QStringLiteral("Repartidor 0"), std::nullopt);
    ventana.navigator()->push(vista, Transition::None);
    if (!bench::waitUntil([&] { return !vista->cargando() && canalUnido("mensajes_soporte_admin_" + abierta); })) {
        std::fprintf(stderr, "the conversation view did not load\n");
        return 1;
    }
    // Let the start-up requests (shell data, counts, notices) end before counting.
    bench::waitUntil([] { return false; }, 2000);

    QNetworkAccessManager *red = supabase().findChild<QNetworkAccessManager *>();
    int lecturas = 0;
    int escrituras = 0;
    QObject::connect(red, &QNetworkAccessManager::finished, &app, [&](QNetworkReply *reply) {
        const bool rpc = reply->url().path().contains(QLatin1String("/rpc/"));
        if (reply->operation() == QNetworkAccessManager::GetOperation || rpc)
            ++lecturas;
        else
            ++escrituras;
    });

    QList<double> enLista;
    QList<double> enVista;
    for (int ronda = 0; ronda < kRondas; ++ronda) {
        QHash<QString, QString> textoDe; // conversation -> text sent
        QHash<QString, qint64> enviadoEn;
        QHash<QString, qint64> vistoEnLista;
        qint64 vistoEnVista = -1;
        QElapsedTimer reloj;
        reloj.start();
        const auto mirar = [&] {
            for (const ConversacionChat &c : lista->conversaciones()) {
                if (!vistoEnLista.contains(c.id) && textoDe.contains(c.id) && c.ultimoMensaje == textoDe.value(c.id))
                    vistoEnLista.insert(c.id, reloj.nsecsElapsed());
            }
            if (vistoEnVista < 0) {
                for (const Burbuja &b : vista->lista()->modelo()->burbujas())
                    if (b.texto == textoDe.value(abierta))
                        vistoEnVista = reloj.nsecsElapsed();
            }
        };
        QObject::connect(lista->lista()->modelo(), &QAbstractItemModel::modelReset, &app, mirar);
        QObject::connect(vista->lista()->modelo(), &QAbstractItemModel::rowsInserted, &app, mirar);
        const int lecturasAntes = lecturas;
        const int escriturasAntes = escrituras;
        std::vector<QCoro::Task<void>> envios;
        for (Repartidor &r : repartidores) {
            const QString texto = QStringLiteral("ronda %1 de %2").arg(ronda).arg(r.authId);
            textoDe.insert(r.conversacion, texto);
            enviadoEn.insert(r.conversacion, reloj.nsecsElapsed());
            envios.push_back(enviar(
                r.cliente.get(),
                QJsonObject{{"conversacion_id", r.conversacion}, {"remitente_auth_id", r.authId}, {"mensaje", texto}}));
        }
        if (!bench::waitUntil([&] { return vistoEnLista.size() == kConversaciones && vistoEnVista >= 0; }, 60000, 1)) {
            std::fprintf(stderr, "round %d: %lld of %d messages shown\n", ronda, qlonglong(vistoEnLista.size()),
                         kConversaciones);
            return 1;
        }
        // What the messages set going (read marks, the shell's count) ends before the next round.
        bench::waitUntil([] { return false; }, 1500);
        for (auto it = vistoEnLista.cbegin(); it != vistoEnLista.cend(); ++it)
            enLista << (it.value() - enviadoEn.value(it.key())) / 1e6;
        enVista << (vistoEnVista - enviadoEn.value(abierta)) / 1e6;
        QObject::disconnect(lista->lista()->modelo(), nullptr, &app, nullptr);
        QObject::disconnect(vista->lista()->modelo(), nullptr, &app, nullptr);
        std::printf("round %d: %d messages at once, %d reads and %d writes by the administrator's program\n", ronda,
                    kConversaciones, lecturas - lecturasAntes, escrituras - escriturasAntes);
    }

    const int mensajes = kConversaciones * kRondas;
    const double p95 = bench::percentile(enLista, 0.95);
    std::printf("\ninsert to display, %d conversations sending at once, %d rounds (loopback):\n", kConversaciones,
                kRondas);
    std::printf("  list entry:        p50 %.1f ms, p95 %.1f ms, max %.1f ms\n", bench::percentile(enLista, 0.5), p95,
                bench::percentile(enLista, 1.0));
    std::printf("  open conversation: p50 %.1f ms, max %.1f ms (%lld samples)\n", bench::percentile(enVista, 0.5),
                bench::percentile(enVista, 1.0), qlonglong(enVista.size()));
    std::printf("  p95 / goal of %.0f ms: %.2f\n", kObjetivoP95Ms, p95 / kObjetivoP95Ms);
    std::printf("reads per new message: %.3f (%d reads for %d messages; the list folds events, the shell's count "
                "is coalesced)\n",
                double(lecturas) / mensajes, lecturas, mensajes);
    std::printf("writes per new message: %.3f (read marks of the open conversation)\n", double(escrituras) / mensajes);
    return 0;
}
