// Courier chat under load: 50 couriers, each in his own conversation, send a message at the same moment while an
// administrator has the staff's chat list open with one conversation view on top of it. Measures, on loopback,
// the time from each courier's insert to the message on the administrator's screen (its entry in the list, and
// for the open conversation its bubble), and what each new message costs the administrator's program in backend
// reads (table reads and remote procedures) and writes (read marks).
// The time to the list is split in two: the backend's delivery (insert sent → its change's frame arrives in the
// program, read off the program's socket before the program handles it) and the program's share (frame → the list
// painted with it: sorted, laid out and drawn on the turn after the list took it). The delivery is split again at
// the change's commit timestamp (wall clock, as the frame carries it): the insert's request up to its commit, and
// the realtime feed from the commit to the frame. The list sits under the open
// conversation, so it is drawn off screen, as the next paint would draw it. The couriers send from a thread of their
// own, so that their requests' replies do not count as the administrator's program's work, each on a connection of
// his own as from his own phone (one client's six connections would queue the 50 inserts on the sender's side).
//
// On a busy machine the program's share is mostly the wait for a core (a grab of 3 ms of processor time took up to
// 100 ms of wall time); to read the program's own work, give its main thread a core of its own once the backend
// runs (`taskset -p -c N <pid>`, the backend's processes keep the others).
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
#include <QJsonDocument>
#include <QMutex>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QThread>
#include <QTimer>
#include <QWebSocket>

#include <memory>
#include <tuple>

namespace {

constexpr int kConversaciones = 50;
constexpr int kRondas = 3;
// A first burst before those, measured apart: the session's first unread entries draw their texts' glyphs in
// their fonts for the first time (tens of milliseconds, once per session), which is not what each message costs.
constexpr int kRondasPrevias = 1;
constexpr double kObjetivoP95Ms = 200;
constexpr double kObjetivoProgramaMs = 16; // one frame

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

// The couriers' inserts, each as its courier through the REST API, all at once from the sender's thread.
class Remitente : public QObject {
public:
    Remitente(QString url, QString anonKey)
        : m_url(std::move(url))
        , m_anonKey(std::move(anonKey)) {}

    // Sends one row per (token, row); notes each one's start on `reloj` in `enviadoEn` and on the wall clock in
    // `enviadoEnPared` (by conversation).
    void enviar(const QList<QPair<QString, QJsonObject>> &filas, const QElapsedTimer *reloj) {
        for (const auto &[token, fila] : filas) {
            QNetworkAccessManager *&red = m_redDe[fila.value("remitente_auth_id").toString()];
            if (!red)
                red = new QNetworkAccessManager(this);
            QNetworkRequest request(QUrl(m_url + QStringLiteral("/rest/v1/mensajes_soporte")));
            request.setHeader(QNetworkRequest::ContentTypeHeader, "application/json");
            request.setRawHeader("apikey", m_anonKey.toUtf8());
            request.setRawHeader("Authorization", "Bearer " + token.toUtf8());
            request.setRawHeader("Prefer", "return=minimal");
            {
                QMutexLocker lock(&mutex);
                enviadoEn.insert(fila.value("conversacion_id").toString(), reloj->nsecsElapsed());
                enviadoEnPared.insert(fila.value("conversacion_id").toString(), QDateTime::currentMSecsSinceEpoch());
            }
            QNetworkReply *reply = red->post(request, QJsonDocument(fila).toJson(QJsonDocument::Compact));
            connect(reply, &QNetworkReply::finished, this, [this, reply] {
                if (reply->error() != QNetworkReply::NoError)
                    std::fprintf(stderr, "insert failed: %s\n", qPrintable(reply->errorString()));
                reply->deleteLater();
                ++terminados;
            });
        }
    }

    QMutex mutex;
    QHash<QString, qint64> enviadoEn;
    QHash<QString, qint64> enviadoEnPared; // ms since the epoch
    std::atomic<int> terminados{0};

private:
    QString m_url;
    QString m_anonKey;
    QHash<QString, QNetworkAccessManager *> m_redDe; // by courier
};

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

    QThread hiloRemitente;
    Remitente remitente(backend.url(), backend.anonKey());
    remitente.moveToThread(&hiloRemitente);
    hiloRemitente.start();
    const auto pararRemitente = qScopeGuard([&] {
        QMetaObject::invokeMethod(
            &remitente, [&remitente] { qDeleteAll(remitente.children()); }, Qt::BlockingQueuedConnection);
        hiloRemitente.quit();
        hiloRemitente.wait();
    });
    QWebSocket *socket = supabase().realtime().findChild<QWebSocket *>();
    if (!socket) {
        std::fprintf(stderr, "the program has no realtime socket\n");
        return 1;
    }
    QList<double> enLista;
    QList<double> entrega;     // insert sent → frame in the program
    QList<double> programa;    // frame in the program → list painted
    QList<double> hastaCommit; // insert sent → its commit (wall clock, ms resolution)
    QList<double> feed;        // commit → frame in the program
    QList<double> enVista;
    QList<double> programaPrevio; // the same share in the first burst of the session
    int lecturasContadas = 0;
    int escriturasContadas = 0;
    for (int ronda = -kRondasPrevias; ronda < kRondas; ++ronda) {
        QHash<QString, QString> textoDe; // conversation -> text sent
        QHash<QString, qint64> enviadoEn;
        QHash<QString, qint64> enviadoEnPared;
        QHash<QString, qint64> vistoEnLista; // painted in the list
        QStringList porPintar;
        qint64 vistoEnVista = -1;
        QElapsedTimer reloj;
        reloj.start();
        // Frames as the socket reads them, before the program handles them (the frame signal comes first).
        QList<std::tuple<qint64, qint64, QString>> tramas; // elapsed, wall clock, frame
        QString parcial;
        QObject::connect(socket, &QWebSocket::textFrameReceived, &app, [&](const QString &trama, bool ultima) {
            parcial += trama;
            if (ultima) {
                tramas.append({reloj.nsecsElapsed(), QDateTime::currentMSecsSinceEpoch(), parcial});
                parcial.clear();
            }
        });
        const auto pintar = [&] {
            if (porPintar.isEmpty())
                return;
            ListaConversaciones *vistaLista = lista->lista();
            vistaLista->doItemsLayout();
            const QPixmap pintado = vistaLista->viewport()->grab();
            Q_UNUSED(pintado);
            const qint64 ahora = reloj.nsecsElapsed();
            for (const QString &id : std::as_const(porPintar))
                vistoEnLista.insert(id, ahora);
            porPintar.clear();
        };
        const auto mirar = [&] {
            for (const ConversacionChat &c : lista->lista()->modelo()->entradas()) {
                if (!vistoEnLista.contains(c.id) && !porPintar.contains(c.id) && textoDe.contains(c.id) &&
                    c.ultimoMensaje == textoDe.value(c.id)) {
                    if (porPintar.isEmpty())
                        QTimer::singleShot(0, &app, pintar);
                    porPintar << c.id;
                }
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
        QList<QPair<QString, QJsonObject>> filas;
        for (Repartidor &r : repartidores) {
            const QString texto = QStringLiteral("ronda %1 de %2").arg(ronda).arg(r.authId);
            textoDe.insert(r.conversacion, texto);
            filas.append({r.cliente->auth().currentSession().value_or(Session()).accessToken,
                          QJsonObject{{"conversacion_id", r.conversacion},
                                      {"remitente_auth_id", r.authId},
                                      {"mensaje", texto}}});
        }
        remitente.terminados = 0;
        QMetaObject::invokeMethod(&remitente, [&remitente, filas, &reloj] { remitente.enviar(filas, &reloj); });
        if (!bench::waitUntil([&] { return vistoEnLista.size() == kConversaciones && vistoEnVista >= 0; }, 60000, 1)) {
            std::fprintf(stderr, "round %d: %lld of %d messages shown\n", ronda, qlonglong(vistoEnLista.size()),
                         kConversaciones);
            return 1;
        }
        // What the messages set going (read marks, the shell's count) ends before the next round.
        bench::waitUntil([] { return false; }, 1500);
        bench::waitUntil([&] { return remitente.terminados.load() == kConversaciones; });
        {
            QMutexLocker lock(&remitente.mutex);
            enviadoEn = remitente.enviadoEn;
            enviadoEnPared = remitente.enviadoEnPared;
        }
        QObject::disconnect(socket, &QWebSocket::textFrameReceived, &app, nullptr);
        QHash<QString, qint64> llegada;                     // conversation -> its message's frame
        QHash<QString, QPair<qint64, qint64>> commitYTrama; // conversation -> its commit and frame, wall clock
        for (const auto &[en, pared, texto] : std::as_const(tramas)) {
            const QJsonObject datos =
                QJsonDocument::fromJson(texto.toUtf8()).object().value("payload").toObject().value("data").toObject();
            const QJsonObject fila = datos.value("record").toObject();
            const QString conversacion = fila.value("conversacion_id").toString();
            if (datos.value("table") == QLatin1String("mensajes_soporte") && !llegada.contains(conversacion) &&
                fila.value("mensaje").toString() == textoDe.value(conversacion)) {
                llegada.insert(conversacion, en);
                const QDateTime commit =
                    QDateTime::fromString(datos.value("commit_timestamp").toString(), Qt::ISODateWithMs);
                commitYTrama.insert(conversacion, {commit.toMSecsSinceEpoch(), pared});
            }
        }
        if (llegada.size() != kConversaciones) {
            std::fprintf(stderr, "round %d: %lld of %d frames seen on the program's socket\n", ronda,
                         qlonglong(llegada.size()), kConversaciones);
            return 1;
        }
        QObject::disconnect(lista->lista()->modelo(), nullptr, &app, nullptr);
        QObject::disconnect(vista->lista()->modelo(), nullptr, &app, nullptr);
        if (ronda < 0) {
            for (auto it = vistoEnLista.cbegin(); it != vistoEnLista.cend(); ++it)
                programaPrevio << (it.value() - llegada.value(it.key())) / 1e6;
            std::printf("first burst of the session (not counted): %d messages at once\n", kConversaciones);
            continue;
        }
        for (auto it = vistoEnLista.cbegin(); it != vistoEnLista.cend(); ++it) {
            enLista << (it.value() - enviadoEn.value(it.key())) / 1e6;
            entrega << (llegada.value(it.key()) - enviadoEn.value(it.key())) / 1e6;
            programa << (it.value() - llegada.value(it.key())) / 1e6;
            const auto [commit, trama] = commitYTrama.value(it.key());
            hastaCommit << double(commit - enviadoEnPared.value(it.key()));
            feed << double(trama - commit);
        }
        enVista << (vistoEnVista - enviadoEn.value(abierta)) / 1e6;
        lecturasContadas += lecturas - lecturasAntes;
        escriturasContadas += escrituras - escriturasAntes;
        std::printf("round %d: %d messages at once, %d reads and %d writes by the administrator's program\n", ronda,
                    kConversaciones, lecturas - lecturasAntes, escrituras - escriturasAntes);
    }

    const int mensajes = kConversaciones * kRondas;
    const double p95 = bench::percentile(enLista, 0.95);
    std::printf("\ninsert to display, %d conversations sending at once, %d rounds (loopback):\n", kConversaciones,
                kRondas);
    std::printf("  list entry painted:          p50 %.1f ms, p95 %.1f ms, max %.1f ms\n",
                bench::percentile(enLista, 0.5), p95, bench::percentile(enLista, 1.0));
    std::printf("    backend (insert → frame):  p50 %.1f ms, p95 %.1f ms, max %.1f ms\n",
                bench::percentile(entrega, 0.5), bench::percentile(entrega, 0.95), bench::percentile(entrega, 1.0));
    std::printf("      insert → commit:         p50 %.0f ms, p95 %.0f ms, max %.0f ms\n",
                bench::percentile(hastaCommit, 0.5), bench::percentile(hastaCommit, 0.95),
                bench::percentile(hastaCommit, 1.0));
    std::printf("      commit → frame (feed):   p50 %.0f ms, p95 %.0f ms, max %.0f ms\n", bench::percentile(feed, 0.5),
                bench::percentile(feed, 0.95), bench::percentile(feed, 1.0));
    const double programaP95 = bench::percentile(programa, 0.95);
    std::printf(
        "    program (frame → painted): p50 %.1f ms, p95 %.1f ms, max %.1f ms (goal p95 < %.0f ms, one frame)\n",
        bench::percentile(programa, 0.5), programaP95, bench::percentile(programa, 1.0), kObjetivoProgramaMs);
    std::printf("    program in the session's first burst: p50 %.1f ms, p95 %.1f ms (first glyphs drawn)\n",
                bench::percentile(programaPrevio, 0.5), bench::percentile(programaPrevio, 0.95));
    std::printf("  open conversation: p50 %.1f ms, max %.1f ms (%lld samples)\n", bench::percentile(enVista, 0.5),
                bench::percentile(enVista, 1.0), qlonglong(enVista.size()));
    std::printf("  list p95 / goal of %.0f ms: %.2f; program p95 / one frame of %.0f ms: %.2f\n", kObjetivoP95Ms,
                p95 / kObjetivoP95Ms, kObjetivoProgramaMs, programaP95 / kObjetivoProgramaMs);
    std::printf("reads per new message: %.3f (%d reads for %d messages; the list folds events, the shell's count "
                "is coalesced)\n",
                double(lecturasContadas) / mensajes, lecturasContadas, mensajes);
    std::printf("writes per new message: %.3f (read marks of the open conversation)\n",
                double(escriturasContadas) / mensajes);
    return 0;
}
