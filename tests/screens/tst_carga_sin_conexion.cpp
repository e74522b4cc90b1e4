// quenzar-test: backend
// quenzar-test: timeout 300
// Every page that loads a company's stored values and offers to save them, opened without a connection: it says
// that the values could not be read (the connection sentence, with "Reintentar") in place of defaults, offers no
// save, and a save asked for anyway, once the connection is back, writes nothing over what is stored. The pages:
// the shipping settings (its settings row and the company's WhatsApp switches), the company profile, and the
// scheduled departures. The detail pages of staff and customers are not among them: they show and save back the
// row their list handed them (DetalleCliente::aGuardar, DetallePersonal), never values of their own reading.
// A page reads several things before it offers its save; each of them fails alone too (the connection up, one
// request lost), and each counts as the whole page's failed read.
#include "models/usuario.h"
#include "platform/supabase/supabase_client.h"
#include "platform/supabase/supabase_exception.h"
#include "screens/ajustes/envios_ajustes_screen.h"
#include "screens/ajustes/informacion_empresa_screen.h"
#include "support/app_harness.h"
#include "support/geografia_fixture.h"
#include "support/net_fault.h"
#include "support/proxy_backend.h"
#include "support/settle.h"
#include "support/test_app.h"
#include "support/test_backend.h"
#include "support/ui_helpers.h"
#include "support/wait_bounds.h"
#include "widgets/ajustes/aviso_carga.h"
#include "widgets/ordenes/salidas_programadas_calendar.h"
#include "widgets/shell_pages.h"

#include <QDir>
#include <QPushButton>
#include <QSignalSpy>

namespace {

// What the company has stored that a page of each kind would overwrite with its defaults.
QString guardado(TestBackend &backend, const QString &pagina, const QString &tenantId) {
    QString consulta;
    if (pagina == QLatin1String("ajustes"))
        consulta = QStringLiteral("select concat_ws('|', c.precio_por_libra, c.mostrar_qr_recibo, "
                                  "t.whatsapp_emisores, t.whatsapp_destinatarios) as v from configuracion_envios c "
                                  "join tenants t on t.id = c.tenant_id where c.tenant_id = ?::uuid");
    else if (pagina == QLatin1String("perfil"))
        consulta = QStringLiteral("select concat_ws('|', nombre, telefono, sitio_web, pais_operacion, provincia, "
                                  "municipio) as v from tenants where id = ?::uuid");
    else
        consulta = QStringLiteral("select string_agg(fecha_salida::text || ':' || activa, ',' order by fecha_salida) "
                                  "as v from salidas_programadas where tenant_id = ?::uuid");
    return backend.query(consulta, {tenantId}).value(0).value("v").toString();
}

// A query parameter as the backend reads it, blanks left out (a column list "a, b" reads "a,b").
QByteArray parametro(const RecordedRequest &r, const QByteArray &clave) {
    return QByteArray::fromPercentEncoding(r.rawParams(clave).value(0)).replace(' ', "");
}

// Whether `r` is the read `lectura` of a page's start.
bool esLaLectura(const QString &lectura, const RecordedRequest &r) {
    if (r.method != "GET")
        return false;
    const QByteArray ruta = r.path();
    const QByteArray columnas = parametro(r, "select");
    if (lectura == QLatin1String("company key"))
        return ruta == "/rest/v1/usuarios" && !r.rawParams("auth_id").isEmpty();
    if (lectura == QLatin1String("WhatsApp switches"))
        return ruta == "/rest/v1/tenants" && columnas.contains("whatsapp_emisores");
    if (lectura == QLatin1String("main address"))
        return ruta == "/rest/v1/tenants" && columnas.contains("zip_code") && columnas != "*";
    if (lectura == QLatin1String("branches"))
        return ruta == "/rest/v1/sucursales";
    if (lectura == QLatin1String("master couriers"))
        return ruta == "/rest/v1/usuarios" && !r.rawParams("repartidor_master").isEmpty();
    if (lectura == QLatin1String("settings row"))
        return ruta == "/rest/v1/configuracion_envios";
    if (lectura == QLatin1String("company row"))
        return ruta == "/rest/v1/tenants" && columnas == "*";
    if (lectura == QLatin1String("address country"))
        return ruta == "/rest/v1/paises" && columnas == "id" && !r.rawParams("nombre").isEmpty();
    if (lectura == QLatin1String("provinces"))
        return ruta == "/rest/v1/provincias" && columnas == "nombre";
    if (lectura == QLatin1String("address province"))
        return ruta == "/rest/v1/provincias" && columnas == "id";
    if (lectura == QLatin1String("municipalities"))
        return ruta == "/rest/v1/municipios";
    if (lectura == QLatin1String("departures"))
        return ruta == "/rest/v1/salidas_programadas";
    return false;
}

} // namespace

class TestCargaSinConexion : public QObject {
    Q_OBJECT

    TestBackend &backend = TestBackend::instance();

    // A company of its own whose stored values differ from what the pages show without them (prices, a WhatsApp
    // switch off, its contact, a main address with its province and municipality, a departure), and its
    // administrator.
    struct Guardados {
        TestBackend::Company company;
        TestBackend::User admin;
        QDate dia;     // its departure
        QString antes; // what the page of the test would overwrite (guardado)
    };
    std::optional<Guardados> sembrar(const QString &pagina) {
        if (!asegurarEstadosUnidos())
            return std::nullopt;
        Guardados g;
        g.company = backend.createCompany();
        g.admin = backend.createUser(g.company, Rol::Administrador);
        g.dia = QDate::currentDate().addDays(4);
        const bool ok =
            backend.exec(QStringLiteral("update configuracion_envios set precio_por_libra = 3.75, "
                                        "mostrar_qr_recibo = true where tenant_id = ?::uuid"),
                         {g.company.id}) &&
            backend.exec(QStringLiteral("update tenants set whatsapp_emisores = false, telefono = '3055550100', "
                                        "sitio_web = 'https://envios.example', direccion = 'Calle 8, 1200', "
                                        "pais_direccion_principal = 'Estados Unidos', provincia = 'Florida', "
                                        "municipio = 'Miami' where id = ?::uuid"),
                         {g.company.id}) &&
            backend.exec(QStringLiteral("insert into salidas_programadas (tenant_id, fecha_salida, activa) "
                                        "values (?::uuid, ?::date, true)"),
                         {g.company.id, g.dia.toString(Qt::ISODate)});
        g.antes = guardado(backend, pagina, g.company.id);
        return ok && !g.antes.isEmpty() ? std::optional<Guardados>(g) : std::nullopt;
    }

    // No button of the page offers a save.
    static void sinGuardar(QWidget *page) {
        for (QPushButton *b : page->findChildren<QPushButton *>())
            if (b->text().startsWith(QLatin1String("Guardar")))
                QVERIFY2(!b->isEnabled(), qPrintable(b->text() + QStringLiteral(" is offered")));
    }

    // "Reintentar" reads the stored values, and the page offers its save again.
    static void reintentar(QWidget *page) {
        QVERIFY(Ui::click(page, QStringLiteral("Reintentar")));
        QTRY_VERIFY_WITH_TIMEOUT(!page->findChild<AvisoCarga *>()->isVisible(), kEsperaLarga);
        QVERIFY(waitUntilClientIdle());
        QVERIFY(!page->findChild<AvisoCarga *>()->isVisible());
        QPushButton *guardarBoton = nullptr;
        for (QPushButton *b : page->findChildren<QPushButton *>())
            if (b->isVisible() && b->text().startsWith(QLatin1String("Guardar")))
                guardarBoton = b;
        QVERIFY(guardarBoton);
        QVERIFY(guardarBoton->isEnabled());
    }

private Q_SLOTS:
    void init() { prepararEscritorio(); }

    void aPageThatCouldNotReadSavesNoDefaults_data() {
        QTest::addColumn<QString>("pagina");
        QTest::newRow("shipping settings") << "ajustes";
        QTest::newRow("company profile") << "perfil";
        QTest::newRow("scheduled departures") << "salidas";
    }
    void aPageThatCouldNotReadSavesNoDefaults() {
        QFETCH(QString, pagina);
        const std::optional<Guardados> g = sembrar(pagina);
        QVERIFY(g);
        QVERIFY(signInClient(g->admin.email, g->admin.password));

        AppHarness app;
        app.window()->resize(1366, 900);
        QWidget *page = nullptr;
        std::function<void()> guardar;
        {
            NetFault sinConexion(NetFault::Mode::Refuse);
            if (pagina == QLatin1String("salidas")) {
                auto *host = new QWidget;
                app.start(host);
                auto *editor = new SalidasProgramadasCalendar(g->company.id, g->admin.usuarioId, host);
                QSignalSpy cargadas(editor, &SalidasProgramadasCalendar::salidasCargadas);
                editor->show();
                QVERIFY(cargadas.wait(kEsperaLarga));
                page = editor;
                // A day chosen meanwhile: the save would make the stored days these.
                editor->_onDaySelected(QDateTime(g->dia.addDays(1), QTime(0, 0)), g->dia.addDays(1));
                guardar = [editor] { editor->_guardarSalidas(); };
            } else if (pagina == QLatin1String("ajustes")) {
                QWidget *shell = ShellPages::pageForRoute(QStringLiteral("envios"));
                auto *ajustes = shell->findChild<EnviosAjustesScreen *>();
                QVERIFY(ajustes);
                QSignalSpy cargada(ajustes, &EnviosAjustesScreen::cargaTerminada);
                app.start(shell);
                app.window()->show();
                QVERIFY(cargada.wait(kEsperaLarga));
                page = ajustes;
                guardar = [ajustes] { ajustes->_guardarConfiguracion(); };
            } else {
                QWidget *shell = ShellPages::pageForRoute(QStringLiteral("informacion_empresa"));
                auto *perfil = shell->findChild<InformacionEmpresaScreen *>();
                QVERIFY(perfil);
                QSignalSpy cargada(perfil, &InformacionEmpresaScreen::cargaTerminada);
                app.start(shell);
                app.window()->show();
                QVERIFY(cargada.wait(kEsperaLarga));
                page = perfil;
                guardar = [perfil] { perfil->_guardarCambios(); };
            }
            // It says so, with the connection sentence, and offers no save.
            auto *aviso = page->findChild<AvisoCarga *>();
            QVERIFY(aviso);
            QTRY_VERIFY(aviso->isVisible());
            QVERIFY2(aviso->texto().endsWith(QStringLiteral(": ") + SupabaseException::kSinConexion),
                     qPrintable(aviso->texto()));
            QVERIFY(page->findChild<QPushButton *>(QStringLiteral("reintentarCarga"))->isVisible());
            sinGuardar(page);
            if (QTest::currentTestFailed())
                return;
            if (const QString carpeta = qEnvironmentVariable("QUENZAR_SCREENSHOT_DIR"); !carpeta.isEmpty()) {
                QVERIFY(waitForLayout());
                QWidget *ventana = page->window();
                QDir().mkpath(carpeta);
                ventana->grab().save(QDir(carpeta).filePath(QStringLiteral("sin_conexion_%1.png").arg(pagina)));
            }
            // Every refused request has ended before the connection comes back (one cut off midway hangs).
            QVERIFY(waitUntilClientIdle());
        }
        // The connection is back; a save asked for anyway (the unsaved-changes question, a hook) writes nothing.
        QVERIFY(waitUntilClientIdle());
        guardar();
        QVERIFY(waitUntilClientIdle());
        QCOMPARE(guardado(backend, pagina, g->company.id), g->antes);

        reintentar(page);
    }
    // One read of a page's start fails alone, answered by the test's proxy as a server that lost it, every other
    // request served: the page says so as it does for a lost connection and offers no save, and a save asked for
    // anyway writes nothing. The countries offered for the operating country are no such read: when they cannot
    // be read the profile offers its fixed list and the stored country, and writes nothing it did not read.
    void eachReadThatFailsAloneCounts_data() {
        QTest::addColumn<QString>("pagina");
        QTest::addColumn<QString>("lectura");
        for (const char *lectura :
             {"company key", "WhatsApp switches", "main address", "branches", "master couriers", "settings row"})
            QTest::addRow("shipping settings: %s", lectura) << "ajustes" << QString::fromLatin1(lectura);
        for (const char *lectura :
             {"company key", "company row", "address country", "provinces", "address province", "municipalities"})
            QTest::addRow("company profile: %s", lectura) << "perfil" << QString::fromLatin1(lectura);
        QTest::newRow("scheduled departures: departures") << "salidas"
                                                          << "departures";
    }
    void eachReadThatFailsAloneCounts() {
        QFETCH(QString, pagina);
        QFETCH(QString, lectura);
        const std::optional<Guardados> g = sembrar(pagina);
        QVERIFY(g);

        ProxyBackend proxy(backend.url());
        bool armada = false;
        int perdidas = 0;
        proxy.interceptar = [&](const RecordedRequest &r) -> std::optional<CannedResponse> {
            if (!armada || perdidas > 0 || !esLaLectura(lectura, r))
                return std::nullopt;
            ++perdidas;
            return CannedResponse{
                503, R"({"message":"upstream request lost"})", {{"Content-Type", "application/json"}}};
        };
        SupabaseClient::initialize(proxy.url(), backend.anonKey());
        QVERIFY(signInClient(g->admin.email, g->admin.password));
        armada = true;

        AppHarness app;
        app.window()->resize(1366, 900);
        QWidget *page = nullptr;
        std::function<void()> guardar;
        if (pagina == QLatin1String("salidas")) {
            auto *host = new QWidget;
            app.start(host);
            auto *editor = new SalidasProgramadasCalendar(g->company.id, g->admin.usuarioId, host);
            editor->show();
            page = editor;
            guardar = [editor, dia = g->dia] {
                editor->_onDaySelected(QDateTime(dia.addDays(1), QTime(0, 0)), dia.addDays(1));
                editor->_guardarSalidas();
            };
        } else if (pagina == QLatin1String("ajustes")) {
            auto *ajustes = new EnviosAjustesScreen;
            app.start(ajustes);
            page = ajustes;
            guardar = [ajustes] { ajustes->_guardarConfiguracion(); };
        } else {
            auto *perfil = new InformacionEmpresaScreen;
            app.start(perfil);
            page = perfil;
            guardar = [perfil] { perfil->_guardarCambios(); };
        }
        app.window()->show();
        auto *aviso = page->findChild<AvisoCarga *>();
        QVERIFY(aviso);
        QTRY_VERIFY2_WITH_TIMEOUT(perdidas == 1, "the read never came", kEsperaLarga);
        QTRY_VERIFY2_WITH_TIMEOUT(aviso->isVisible(), "the page shows no notice of the read it lost", kEsperaLarga);
        QVERIFY(waitUntilClientIdle());
        QVERIFY2(aviso->texto().endsWith(QStringLiteral(": ") + SupabaseException::kFalloServidor),
                 qPrintable(aviso->texto()));
        QVERIFY(aviso->isVisible());
        sinGuardar(page);
        if (QTest::currentTestFailed())
            return;

        // A save asked for anyway (the unsaved-changes question, a hook) sends no write.
        const qsizetype desde = proxy.requests.size();
        guardar();
        QVERIFY(waitUntilClientIdle());
        for (qsizetype i = desde; i < proxy.requests.size(); ++i) {
            const RecordedRequest &r = proxy.requests.at(i);
            QVERIFY2(r.method == "GET" || r.method == "HEAD",
                     qPrintable(QStringLiteral("the save sent %1 %2")
                                    .arg(QString::fromLatin1(r.method), QString::fromUtf8(r.target))));
        }
        QCOMPARE(guardado(backend, pagina, g->company.id), g->antes);

        // "Reintentar" reads everything again.
        reintentar(page);
    }
};

QUENZAR_TEST_MAIN(TestCargaSinConexion)
#include "tst_carga_sin_conexion.moc"
