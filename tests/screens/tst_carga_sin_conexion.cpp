// quenzar-test: backend
// quenzar-test: timeout 300
// Every page that loads a company's stored values and offers to save them, opened without a connection: it says
// that the values could not be read (the connection sentence, with "Reintentar") in place of defaults, offers no
// save, and a save asked for anyway, once the connection is back, writes nothing over what is stored. The pages:
// the shipping settings (its settings row and the company's WhatsApp switches), the company profile, and the
// scheduled departures. The detail pages of staff and customers are not among them: they show and save back the
// row their list handed them (DetalleCliente::aGuardar, DetallePersonal), never values of their own reading.
#include "models/usuario.h"
#include "platform/supabase/supabase_exception.h"
#include "screens/ajustes/envios_ajustes_screen.h"
#include "screens/ajustes/informacion_empresa_screen.h"
#include "support/app_harness.h"
#include "support/net_fault.h"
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
        consulta = QStringLiteral("select concat_ws('|', nombre, telefono, sitio_web, pais_operacion) as v from "
                                  "tenants where id = ?::uuid");
    else
        consulta = QStringLiteral("select string_agg(fecha_salida::text || ':' || activa, ',' order by fecha_salida) "
                                  "as v from salidas_programadas where tenant_id = ?::uuid");
    return backend.query(consulta, {tenantId}).value(0).value("v").toString();
}

} // namespace

class TestCargaSinConexion : public QObject {
    Q_OBJECT

    TestBackend &backend = TestBackend::instance();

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
        const auto company = backend.createCompany();
        const auto admin = backend.createUser(company, Rol::Administrador);
        const QDate dia = QDate::currentDate().addDays(4);
        QVERIFY(backend.exec(QStringLiteral("update configuracion_envios set precio_por_libra = 3.75, "
                                            "mostrar_qr_recibo = true where tenant_id = ?::uuid"),
                             {company.id}));
        QVERIFY(backend.exec(QStringLiteral("update tenants set whatsapp_emisores = false, telefono = '3055550100', "
                                            "sitio_web = 'https://envios.example' where id = ?::uuid"),
                             {company.id}));
        QVERIFY(backend.exec(QStringLiteral("insert into salidas_programadas (tenant_id, fecha_salida, activa) "
                                            "values (?::uuid, ?::date, true)"),
                             {company.id, dia.toString(Qt::ISODate)}));
        const QString antes = guardado(backend, pagina, company.id);
        QVERIFY(!antes.isEmpty());
        QVERIFY(signInClient(admin.email, admin.password));

        AppHarness app;
        app.window()->resize(1366, 900);
        QWidget *page = nullptr;
        std::function<void()> guardar;
        {
            NetFault sinConexion(NetFault::Mode::Refuse);
            if (pagina == QLatin1String("salidas")) {
                auto *host = new QWidget;
                app.start(host);
                auto *editor = new SalidasProgramadasCalendar(company.id, admin.usuarioId, host);
                QSignalSpy cargadas(editor, &SalidasProgramadasCalendar::salidasCargadas);
                editor->show();
                QVERIFY(cargadas.wait(kEsperaLarga));
                page = editor;
                // A day chosen meanwhile: the save would make the stored days these.
                editor->_onDaySelected(QDateTime(dia.addDays(1), QTime(0, 0)), dia.addDays(1));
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
            const auto botones = page->findChildren<QPushButton *>();
            for (QPushButton *b : botones) {
                const QString texto = b->text();
                if (texto.startsWith(QLatin1String("Guardar")))
                    QVERIFY2(!b->isEnabled(), qPrintable(texto));
            }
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
        QCOMPARE(guardado(backend, pagina, company.id), antes);

        // "Reintentar" reads the stored values and the page offers its save again.
        QVERIFY(Ui::click(page, QStringLiteral("Reintentar")));
        QTRY_VERIFY_WITH_TIMEOUT(!page->findChild<AvisoCarga *>()->isVisible(), kEsperaLarga);
        QVERIFY(waitUntilClientIdle());
        QPushButton *guardarBoton = nullptr;
        for (QPushButton *b : page->findChildren<QPushButton *>())
            if (b->isVisible() && b->text().startsWith(QLatin1String("Guardar")))
                guardarBoton = b;
        QVERIFY(guardarBoton);
        QVERIFY(guardarBoton->isEnabled());
    }
};

QUENZAR_TEST_MAIN(TestCargaSinConexion)
#include "tst_carga_sin_conexion.moc"
