// The recipients page with a company of 20,000 recipients, against the local backend (1,000 rows a read, as hosted):
//  1. a tap on "Destinatario/Recive" in the shell until the page shows every row, beside a plain paged fetch of
//     the same rows with the same client (goal: at most 1.3 times);
//  2. one search keystroke (filter and repaint of the rows on screen), median of 60, beside a plain scan of the
//     same texts (goal: under one 16 ms frame).
//
//   bench_destinatarios              starts a throwaway local backend and stops it after
//   bench_destinatarios <env-file>   uses a running local backend described by its env file
#include <QWidget>

#include "bench_support.h"

#include "platform/ui/navigator.h"
#include "screens/clientes/destinatarios_screen.h"
#include "services/clientes/clientes_service.h"
#include "widgets/clientes/clientes_table_model.h"
#include "widgets/shared_layout.h"
#include "widgets/sidebar_menu_item.h"

#include <QApplication>
#include <QJsonDocument>
#include <QKeyEvent>
#include <QLineEdit>
#include <QTableView>

using namespace bench;

namespace {

constexpr int kDestinatarios = 20000;
constexpr int kRondas = 5;
constexpr int kTeclas = 60;

QJsonObject destinatarioDePrueba(const QString &tenantId, int i) {
    static const QStringList provincias{"La Habana", "Matanzas", "Villa Clara",
                                        "Camagüey",  "Holguín",  "Santiago de Cuba"};
    return QJsonObject{
        {"tenant_id", tenantId},
        {"nombre", QStringLiteral("Destinatario %1 González Pérez").arg(i)},
        {"email", i % 3 ? QJsonValue(QStringLiteral("destinatario%1@correo.test").arg(i)) : QJsonValue()},
        {"telefono", QStringLiteral("+535%1").arg(2000000 + i)},
        {"direccion", QStringLiteral("Calle %1 entre %2 y %3, Reparto Nuevo").arg(i).arg(i % 40).arg(i % 17)},
        {"provincia", provincias.at(i % provincias.size())},
        {"municipio", QStringLiteral("Municipio %1").arg(i % 30)},
        {"consejo_popular_batey", QStringLiteral("Consejo %1").arg(i % 12)},
        {"empresa", i % 5 ? QJsonValue() : QJsonValue(QStringLiteral("Empresa %1").arg(i % 90))},
        {"notas", i % 7 ? QJsonValue() : QJsonValue(QStringLiteral("Llamar antes"))},
    };
}

// The recipients in batches of 1,000 through the privileged client.
QCoro::Task<bool> insertarDestinatarios(QString url, QString serviceKey, QString tenantId) {
    SupabaseClientOptions options;
    options.persistSession = false;
    options.autoRefreshToken = false;
    options.serviceRoleKey = serviceKey;
    SupabaseClient admin(url, serviceKey, options);
    for (int desde = 0; desde < kDestinatarios; desde += 1000) {
        QJsonArray lote;
        for (int i = desde; i < std::min(kDestinatarios, desde + 1000); ++i)
            lote.append(destinatarioDePrueba(tenantId, i));
        co_await admin.from("destinatarios").insert(lote);
    }
    co_return true;
}

// The raw read of the page's rows: the same columns, pages and order, nothing more.
QCoro::Task<qint64> lecturaPaginada(QString tenantId) {
    qint64 bytes = 0;
    for (int desde = 0;; desde += 1000) {
        const QJsonArray filas = co_await supabase()
                                     .from("destinatarios")
                                     .select(TablaCliente::destinatarios().columnas)
                                     .eq("tenant_id", tenantId)
                                     .order("created_at")
                                     .order("id")
                                     .range(desde, desde + 999);
        bytes += QJsonDocument(filas).toJson(QJsonDocument::Compact).size();
        if (filas.size() < 1000)
            break;
    }
    co_return bytes;
}

DestinatariosScreen *paginaDe(Navigator *navigator) {
    QWidget *page = navigator->current();
    return page ? page->findChild<DestinatariosScreen *>() : nullptr;
}

bool cargada(DestinatariosScreen *page) {
    return page && !page->ocupado() && page->modelo()->filas().size() == kDestinatarios;
}

void tocarMenu(Navigator *navigator) {
    qobject_cast<SharedLayout *>(navigator->current())->menuItem("destinatarios")->click();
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
    const std::optional<Empresa> empresa = run(crearEmpresa(
        backend.url(), backend.serviceKey(), "Envíos Banco de Pruebas", [](QString) { return QJsonArray(); }));
    if (!empresa || !run(insertarDestinatarios(backend.url(), backend.serviceKey(), empresa->tenantId)) ||
        !entrar(backend.url(), backend.anonKey(), *empresa)) {
        std::fprintf(stderr, "could not prepare the company\n");
        backend.stop();
        return 1;
    }

    NavigatorHost host;
    host.resize(1366, 900);
    host.show();
    const qint64 bytesJson = run(lecturaPaginada(empresa->tenantId)).value_or(0);

    // 1. Tap to every row shown, against the raw paged fetch (the first round warms both up and is not counted).
    QList<double> toques, lecturas;
    for (int ronda = 0; ronda <= kRondas; ++ronda) {
        host.navigator()->pushAndRemoveAll(new SharedLayout(new QWidget, QStringLiteral("emisores")), Transition::None);
        waitUntil([] { return false; }, 300);
        QElapsedTimer reloj;
        reloj.start();
        tocarMenu(host.navigator());
        if (!waitUntil([&] { return cargada(paginaDe(host.navigator())); }, 120000))
            break;
        host.navigator()->current()->grab(); // painted once, as on screen
        const double toque = reloj.nsecsElapsed() / 1e6;
        reloj.restart();
        run(lecturaPaginada(empresa->tenantId));
        if (ronda > 0) {
            toques << toque;
            lecturas << reloj.nsecsElapsed() / 1e6;
        }
    }

    // 2. Keystrokes in the search field: type a text, then take it back.
    DestinatariosScreen *page = paginaDe(host.navigator());
    QLineEdit *busqueda = page->busqueda();
    const QString texto = QStringLiteral("destinatario 1234 gonzález");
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
        page->tabla()->viewport()->repaint();
        teclas << reloj.nsecsElapsed() / 1e6;
        consultas << busqueda->text().toLower();
    }
    // The same texts scanned plainly, one lower-cased text per searched column.
    const QStringList columnas{"nombre", "email", "telefono", "municipio", "provincia", "empresa"};
    QList<QStringList> textos;
    for (const QJsonObject &fila : page->modelo()->filas()) {
        QStringList t;
        for (const QString &c : columnas)
            t << fila.value(c).toString().toLower();
        textos << t;
    }
    QList<double> escaneos;
    int encontrados = 0;
    for (const QString &consulta : std::as_const(consultas)) {
        QElapsedTimer reloj;
        reloj.start();
        for (const QStringList &fila : std::as_const(textos))
            encontrados += consulta.isEmpty() || std::any_of(fila.cbegin(), fila.cend(),
                                                             [&](const QString &t) { return t.contains(consulta); });
        escaneos << reloj.nsecsElapsed() / 1e6;
    }

    const double toque = percentile(toques, 0.5);
    const double lectura = percentile(lecturas, 0.5);
    std::printf("recipients in the company: %d; JSON received per load: %.1f MB\n", kDestinatarios, bytesJson / 1e6);
    std::printf("1. tap on \"Destinatario/Recive\" -> all rows shown: median %8.1f ms (%d rounds)\n", toque,
                int(toques.size()));
    std::printf("   raw paged fetch of the same rows:                median %8.1f ms\n", lectura);
    std::printf("   ratio page / raw fetch:                           %.2f  (goal <= 1.3)\n",
                lectura > 0 ? toque / lectura : 0);
    std::printf("2. one search keystroke (filter + repaint): median %6.2f ms  p90 %6.2f ms  (goal < 16 ms)\n",
                percentile(teclas, 0.5), percentile(teclas, 0.9));
    std::printf("   plain scan of the same texts:            median %6.2f ms  (%d hits)\n", percentile(escaneos, 0.5),
                encontrados);

    host.navigator()->pushAndRemoveAll(new QWidget, Transition::None);
    waitUntil([] { return false; }, 300);
    backend.stop();
    return toques.size() == kRondas ? 0 : 1;
}
