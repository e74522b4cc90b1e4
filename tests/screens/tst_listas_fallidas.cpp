// quenzar-test: backend
// quenzar-test: timeout 300
// The lists whose read fails, as users meet them: each page's message with the backend's error, the notice of an
// empty list after a failed first read, and the rows of the read before when a reload fails. A proxy of this
// test's own refuses the page's list read alone; the shared backend serves everything else as usual.
#include "models/usuario.h"
#include "platform/app_form.h"
#include "platform/settings.h"
#include "platform/supabase/supabase_client.h"
#include "screens/pagos/historial_transacciones_remesas_screen.h"
#include "screens/pagos/nominas_pago_screen.h"
#include "screens/pagos/pagos_repartidores_screen.h"
#include "screens/personal/empleados_screen.h"
#include "screens/repartidor/historial_pagos_completo_screen.h"
#include "support/app_harness.h"
#include "support/net_fault.h"
#include "support/pagos_rig.h"
#include "support/proxy_backend.h"
#include "support/test_app.h"
#include "support/test_backend.h"
#include "support/ui_helpers.h"

#include <QSignalSpy>
#include <QToolButton>

#include <memory>

namespace {

// The page a row opens. The page classes are handled as plain QWidget, so the helpers below switch
// on this value and cast back with static_cast, which checks nothing: pass the same value that
// `crear` got for that widget. A new page needs a case in each of the five switches, or it drops
// to the fallback return after it.
enum class Pagina { Empleados, Solicitudes, Nominas, Reporte, HistorialRepartidor };

// How the read fails. The two ways are produced in different places: Rechazo by the proxy's answer
// to the one list read, SinConexion by a NetFault that `lecturaFallida` raises just before the
// reload. SinConexion therefore has an effect only in rows with `recarga` true; in a first-read
// row the proxy would still answer with a refusal.
enum class Falla {
    Rechazo,    // the backend refuses the read
    SinConexion // nothing answers: no connection
};

// Shaped like a PostgREST error body. Its message is not what the user is expected to see: the
// last check of `lecturaFallida` wants a fixed Spanish sentence, so a change of the code here has
// to be weighed against that sentence.
const QByteArray kRechazo = "{\"code\":\"22023\",\"message\":\"lectura rechazada por la prueba\",\"details\":null,"
                            "\"hint\":null}";

// Whether `r` is the list read of `pagina`.
bool esLaLectura(Pagina pagina, const RecordedRequest &r) {
    // Other methods pass, even to the same path, so the POST of a sign-in or a write is never
    // refused.
    if (r.method != "GET")
        return false;
    switch (pagina) {
    case Pagina::Empleados:
        // The path alone would also catch reads of users with other filters; the role filter
        // narrows the refusal to the list of employees.
        return r.path() == "/rest/v1/usuarios" && r.query().contains("rol=eq.EMPLEADO");
    case Pagina::Solicitudes:
    // Both pages read the same table. One path is enough for the two because a row opens just one
    // of them.
    case Pagina::HistorialRepartidor:
        return r.path() == "/rest/v1/solicitudes_pago_repartidores";
    case Pagina::Nominas:
        return r.path() == "/rest/v1/nominas_pago";
    case Pagina::Reporte:
        return r.path() == "/rest/v1/ordenes";
    }
    return false;
}

// `tenantId` is used by the payroll page alone and `repartidorId` by the courier's history alone;
// the others are built without arguments. The widget comes back without a parent, for `app.start`
// to show.
QWidget *crear(Pagina pagina, const QString &tenantId, const QString &repartidorId) {
    switch (pagina) {
    case Pagina::Empleados:
        return new EmpleadosScreen;
    case Pagina::Solicitudes:
        return new PagosRepartidoresScreen;
    case Pagina::Nominas:
        return new NominasPagoScreen(tenantId);
    case Pagina::Reporte:
        return new HistorialTransaccionesRemesasScreen;
    case Pagina::HistorialRepartidor:
        return new HistorialPagosCompletoScreen(repartidorId);
    }
    return nullptr;
}

// A spy on the page's "the list read ended" signal (also after a failed read).
std::unique_ptr<QSignalSpy> lecturas(Pagina pagina, QWidget *page) {
    switch (pagina) {
    case Pagina::Empleados:
        return std::make_unique<QSignalSpy>(static_cast<EmpleadosScreen *>(page), &EmpleadosScreen::listaCargada);
    case Pagina::Solicitudes:
        return std::make_unique<QSignalSpy>(static_cast<PagosRepartidoresScreen *>(page),
                                            &PagosRepartidoresScreen::solicitudesCargadas);
    case Pagina::Nominas:
        return std::make_unique<QSignalSpy>(static_cast<NominasPagoScreen *>(page),
                                            &NominasPagoScreen::nominasCargadas);
    case Pagina::Reporte:
        return std::make_unique<QSignalSpy>(static_cast<HistorialTransaccionesRemesasScreen *>(page),
                                            &HistorialTransaccionesRemesasScreen::historialCargado);
    case Pagina::HistorialRepartidor:
        return std::make_unique<QSignalSpy>(static_cast<HistorialPagosCompletoScreen *>(page),
                                            &HistorialPagosCompletoScreen::historialCargado);
    }
    return nullptr;
}

// The rows the page holds, and whether it still shows its loading indicator.
int filas(Pagina pagina, QWidget *page) {
    switch (pagina) {
    case Pagina::Empleados:
        return int(static_cast<EmpleadosScreen *>(page)->empleados().size());
    case Pagina::Solicitudes:
        return int(static_cast<PagosRepartidoresScreen *>(page)->pendientes().size());
    case Pagina::Nominas:
        return int(static_cast<NominasPagoScreen *>(page)->nominas().size());
    case Pagina::Reporte:
        // Counted in the model, so the result doesn't depend on which rows are painted.
        return static_cast<HistorialTransaccionesRemesasScreen *>(page)->modeloTransacciones()->rowCount();
    case Pagina::HistorialRepartidor:
        return int(static_cast<HistorialPagosCompletoScreen *>(page)->pagos().size());
    }
    // No list has this size, so both the check for 0 and the check for more than 0 fail on it.
    return -1;
}

bool cargando(Pagina pagina, QWidget *page) {
    switch (pagina) {
    case Pagina::Empleados:
        return static_cast<EmpleadosScreen *>(page)->cargando();
    case Pagina::Solicitudes:
        return static_cast<PagosRepartidoresScreen *>(page)->cargando();
    case Pagina::Nominas:
        return static_cast<NominasPagoScreen *>(page)->cargando();
    case Pagina::Reporte:
        return static_cast<HistorialTransaccionesRemesasScreen *>(page)->cargando();
    case Pagina::HistorialRepartidor:
        return static_cast<HistorialPagosCompletoScreen *>(page)->cargando();
    }
    // The pessimistic answer: the test requires false at the end, so an unhandled page fails there
    // instead of passing.
    return true;
}

} // namespace

// Lets the enums be stored in a QVariant, as test data columns are. The macro has to stand at
// global scope, hence after the anonymous namespace is closed.
Q_DECLARE_METATYPE(Pagina)
Q_DECLARE_METATYPE(Falla)

class TestListasFallidas : public QObject {
    Q_OBJECT

    TestBackend &backend = TestBackend::instance();

private Q_SLOTS:
    void init() { prepararEscritorio(); }
    // Runs after each row, also when a failed check left the test function early, so the phone
    // form of the courier's rows doesn't carry over.
    void cleanup() { setAppForm(AppForm::Desktop); }

    void lecturaFallida_data() {
        // `mensaje` is only the start of the expected message, and an empty `vacia` skips the
        // check of the notice: reload rows keep their list, so they have no notice to look for.
        QTest::addColumn<Pagina>("pagina");
        QTest::addColumn<Falla>("falla");
        QTest::addColumn<bool>("recarga"); // the first read succeeds and a reload fails
        QTest::addColumn<QString>("mensaje");
        QTest::addColumn<QString>("vacia"); // the notice after a failed first read

        QTest::newRow("employees") << Pagina::Empleados << Falla::Rechazo << false
                                   << QStringLiteral("Error al cargar empleados: ")
                                   << QStringLiteral("No hay empleados registrados");
        QTest::newRow("payment requests")
            << Pagina::Solicitudes << Falla::Rechazo << false << QStringLiteral("Error al cargar solicitudes: ")
            << QStringLiteral("No hay solicitudes pendientes");
        QTest::newRow("payroll records") << Pagina::Nominas << Falla::Rechazo << false
                                         << QStringLiteral("Error al cargar nóminas: ")
                                         << QStringLiteral("No hay nóminas de pago enviadas");
        QTest::newRow("payroll records, reload")
            << Pagina::Nominas << Falla::Rechazo << true << QStringLiteral("Error al cargar nóminas: ") << QString();
        QTest::newRow("report") << Pagina::Reporte << Falla::Rechazo << false
                                << QStringLiteral("Error al cargar historial: ") << QString();
        QTest::newRow("courier's payment history")
            << Pagina::HistorialRepartidor << Falla::Rechazo << false << QStringLiteral("Error al cargar historial: ")
            << QStringLiteral("No hay pagos en el último mes");
        QTest::newRow("courier's payment history, reload")
            << Pagina::HistorialRepartidor << Falla::Rechazo << true << QStringLiteral("Error al cargar historial: ")
            << QString();
        // The one row without a connection. Just the start of its message is compared, since the
        // ending checked in the other rows belongs to the refusal.
        QTest::newRow("courier's payment history, reload without a connection")
            << Pagina::HistorialRepartidor << Falla::SinConexion << true
            << QStringLiteral("Error al cargar historial: ") << QString();
    }

    void lecturaFallida() {
        QFETCH(Pagina, pagina);
        QFETCH(Falla, falla);
        QFETCH(bool, recarga);
        QFETCH(QString, mensaje);
        QFETCH(QString, vacia);
        const auto company = backend.createCompany();
        const auto admin = backend.createUser(company, Rol::Administrador);
        const auto courier = backend.createUser({.rol = Rol::Repartidor, .tenantId = company.id, .nombre = "Ana"});
        // One row of every list, for the reloads to keep.
        backend.createUser(company, Rol::Empleado);
        PagosRig::solicitud(company, courier);
        QVERIFY(backend.exec("insert into nominas_pago (tenant_id, fecha_envio, total_pagado, moneda, "
                             "total_repartidores, enviado_por_nombre) values (?::uuid, localtimestamp, 5, 'CUP', 1, "
                             "'Admin')",
                             {company.id}));

        ProxyBackend proxy(backend.url());
        // The proxy's lambda holds this by reference, so setting it later changes the answers at
        // once. It starts true for a first-read row and false for a reload row, whose first read
        // has to succeed.
        bool fallar = !recarga;
        proxy.interceptar = [&](const RecordedRequest &r) -> std::optional<CannedResponse> {
            if (!fallar || !esLaLectura(pagina, r))
                return std::nullopt;
            return CannedResponse{400, kRechazo, {{"Content-Type", "application/json"}}};
        };
        // Has to come before the sign-in and before the page exists, so that their requests go
        // through the proxy. The rows above were written through the backend directly.
        SupabaseClient::initialize(proxy.url(), settings().anonKey);
        const bool telefono = pagina == Pagina::HistorialRepartidor;
        setAppForm(telefono ? AppForm::Phone : AppForm::Desktop);
        const TestBackend::User &quien = telefono ? courier : admin;
        QVERIFY(signInClient(quien.email, quien.password));

        AppHarness app;
        app.window()->resize(1280, 860);
        QWidget *page = crear(pagina, company.id, courier.usuarioId);
        // The spy is connected before `app.start`, so a read that ends early is still counted. The
        // mark below is taken before it for the same reason: messages of the first load count as
        // new.
        const auto leidas = lecturas(pagina, page);
        const qsizetype dicho = Ui::snackMark();
        app.start(page);
        app.window()->show();
        QTRY_VERIFY_WITH_TIMEOUT(!leidas->isEmpty(), kEsperaLarga);
        // Declared outside the block so that the fault lasts until the function ends, through the
        // reload and the wait for its message.
        std::unique_ptr<NetFault> sinRed;
        if (recarga) {
            const int antes = filas(pagina, page);
            // With no rows before the reload, the later comparison would be 0 with 0 and prove
            // nothing.
            QVERIFY(antes > 0);
            if (falla == Falla::SinConexion)
                sinRed = std::make_unique<NetFault>(NetFault::Mode::Refuse);
            else
                fallar = true;
            // The spy still holds the signal of the first read. Without this the next wait would
            // end at once, and the rows would be compared before the reload had failed.
            leidas->clear();
            QTest::mouseClick(page->findChild<QToolButton *>(QStringLiteral("botonRecargar")), Qt::LeftButton);
            QTRY_VERIFY_WITH_TIMEOUT(!leidas->isEmpty(), kEsperaLarga);
            QCOMPARE(filas(pagina, page), antes);
        } else {
            // The backend does hold an employee, a payment request and a payroll record, so for
            // those lists 0 comes from the failed read and not from a lack of data.
            QCOMPARE(filas(pagina, page), 0);
            if (!vacia.isEmpty())
                QTRY_VERIFY(Ui::showsText(page, vacia));
        }
        QVERIFY(!cargando(pagina, page));
        // Read among what the page said since it opened: after the waits above its message may have gone.
        QTRY_VERIFY2(Ui::newestSnackSince(dicho).startsWith(mensaje), qPrintable(Ui::snacksSince(dicho).join(" | ")));
        // Start and end may share the ": " between them: "Error al cargar nóminas: Algún dato no
        // es válido. Revísalo e inténtalo de nuevo." meets both checks.
        if (falla == Falla::Rechazo)
            QVERIFY2(Ui::newestSnackSince(dicho).endsWith(
                         QStringLiteral(": Algún dato no es válido. Revísalo e inténtalo de nuevo.")),
                     qPrintable(Ui::newestSnackSince(dicho)));
    }
};

QUENZAR_TEST_MAIN(TestListasFallidas)
#include "tst_listas_fallidas.moc"
