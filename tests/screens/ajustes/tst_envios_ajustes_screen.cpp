// quenzar-test: backend
// quenzar-test: timeout 600
// quenzar-test: cost 145
#include "models/usuario.h"
#include "platform/app_form.h"
#include "platform/supabase/supabase_client.h"
#include "platform/supabase/supabase_exception.h"
#include "platform/ui/navigator.h"
#include "platform/ui/snack_bar.h"
#include "screens/ajustes/envios_ajustes_screen.h"
#include "screens/ajustes/integraciones_screen.h"
#include "screens/ordenes/crear_orden_screen.h"
#include "support/app_harness.h"
#include "support/fake_platform.h"
#include "support/orden_form_driver.h"
#include "support/proxy_backend.h"
#include "support/settle.h"
#include "support/test_app.h"
#include "support/test_backend.h"
#include "support/ui_helpers.h"
#include "support/wait_bounds.h"
#include "support/write_fault.h"
#include "widgets/ajustes/ajustes_tiles.h"
#include "widgets/ordenes/seccion_bultos.h"
#include "widgets/ordenes/seccion_pago.h"
#include "widgets/shared_layout.h"
#include "widgets/shell_pages.h"

#include <QApplication>
#include <QCheckBox>
#include <QDir>
#include <QJsonDocument>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QRadioButton>
#include <QSignalSpy>
#include <QSlider>

using namespace OrdenFormDriver;
using namespace std::chrono_literals;

namespace {

// Gives an empty string while no snack is on screen, so a condition that polls it with
// startsWith() simply stays false until the message appears.
QString textoSnack(QWidget *page) {
    SnackBar *bar = Ui::newestSnack(page);
    return bar ? bar->text() : QString();
}

// The shell of the page on top.
SharedLayout *shellOf(AppHarness &app) {
    // The top page can be the shell itself or a plain widget that contains one. The cast comes
    // first because findChild() looks at descendants and would miss a page that is itself the
    // shell. The result is null when no page is on top or it has no shell, which can happen while
    // a navigation is under way, so the polling conditions test it before asking for its route.
    QWidget *page = app.current();
    if (auto *shell = qobject_cast<SharedLayout *>(page))
        return shell;
    return page ? page->findChild<SharedLayout *>() : nullptr;
}

// Answers the unsaved-changes dialog now on screen: "Deshacer", "Guardar cambios" or Escape (no answer).
bool responder(const QString &respuesta) {
    // The predicate assigns `d` as it polls, so the dialog that ends the wait is the one answered
    // below. If no dialog comes within kEsperaLarga the result is false, which a caller's QVERIFY
    // turns into a failure.
    QDialog *d = nullptr;
    if (!QTest::qWaitFor([&d] { return (d = Ui::dialog(QStringLiteral("Cambios sin guardar"))) != nullptr; },
                         kEsperaLarga))
        return false;
    // An empty answer stands for Escape. Callers with a data table pass its text straight in, so
    // an empty cell there means that the user closes the question without choosing.
    if (respuesta.isEmpty()) {
        QTest::keyClick(d, Qt::Key_Escape);
        return true;
    }
    return Ui::click(d, respuesta);
}

} // namespace

// The shipping settings page against the local backend, as the company's administrator uses it: what it loads,
// that every setting it shows is the setting it stores, the exclusive label switches, the amounts it refuses, its
// saves and their failures, the unsaved-changes guard through the shell's menu, the back arrow and the back
// action, two pages saving at once, and a hostile employee.
class TestEnviosAjustesScreen : public QObject {
    Q_OBJECT

    TestBackend &backend = TestBackend::instance();

    // A company together with one administrator of it, since nearly every test needs both: the
    // company's id to read the stored rows and the user to sign in with.
    struct Empresa {
        TestBackend::Company company;
        TestBackend::User admin;
    };
    // Makes a new company on each call, so a test can count rows or expect untouched columns
    // without seeing what another test wrote. A test that calls this once per data row therefore
    // pays for a new company and user each time.
    Empresa empresa(TestBackend::CompanyOptions options = {}) {
        Empresa e;
        e.company = backend.createCompany(options);
        e.admin = backend.createUser(e.company, Rol::Administrador);
        return e;
    }
    // The company is made without its row in configuracion_envios, so the page's first save has to
    // insert one instead of changing one.
    Empresa sinFila() {
        TestBackend::CompanyOptions o;
        o.withSettings = false;
        return empresa(o);
    }
    // One company for the rows of a table whose cases each change other settings: every case starts from the
    // row a new company gets (made once, not once per case, with its administrator).
    Empresa deLasFilas;
    // Only configuracion_envios is made anew here. The row in tenants, which holds the WhatsApp
    // switches, keeps whatever an earlier case left in it, so a case that uses this company must
    // not change those switches. The returned reference is to the member, and the next call resets
    // the same company's row under it.
    const Empresa &empresaConFilaNueva() {
        if (deLasFilas.company.id.isEmpty())
            deLasFilas = empresa();
        // The insert names tenant_id alone, so the other columns take the database's own defaults.
        // The delete has to run first, or the company would have two rows or the insert would be
        // refused. QTest::qFail is called directly because this function returns a value, which
        // the QFAIL macro's plain return does not allow.
        if (!backend.exec(QStringLiteral("delete from configuracion_envios where tenant_id = ?::uuid"),
                          {deLasFilas.company.id}) ||
            !backend.exec(QStringLiteral("insert into configuracion_envios (tenant_id) values (?::uuid)"),
                          {deLasFilas.company.id}))
            QTest::qFail("the company's settings row was not made anew", __FILE__, __LINE__);
        return deLasFilas;
    }

    // The company's settings rows, as stored.
    QList<QJsonObject> filas(const QString &tenantId) {
        // The database turns the row into JSON itself, so numbers, booleans and nulls arrive as
        // separate JSON types. The tests rely on that: a column that was not written can be told
        // from one stored as false.
        QList<QJsonObject> out;
        for (const QVariantMap &r :
             backend.query(QStringLiteral("select row_to_json(c)::text as j from configuracion_envios c "
                                          "where tenant_id = ?::uuid"),
                           {tenantId}))
            out << QJsonDocument::fromJson(r.value("j").toString().toUtf8()).object();
        return out;
    }
    QJsonObject fila(const QString &tenantId) {
        // Gives an empty object unless there is exactly one row. A value looked up in that is
        // Undefined, which equals neither true, false nor Null, so comparisons with a stored value
        // fail for a missing row as well as for a duplicate one.
        const auto f = filas(tenantId);
        return f.size() == 1 ? f.first() : QJsonObject();
    }
    // Reads the other half of what the page saves: whatsapp_emisores and whatsapp_destinatarios
    // are columns of tenants, not of the settings row.
    QVariantMap empresaFila(const QString &tenantId) {
        const auto r = backend.query(QStringLiteral("select * from tenants where id = ?::uuid"), {tenantId});
        return r.isEmpty() ? QVariantMap() : r.first();
    }

    // `app` owns the window and has to outlive every use of `page`, which is borrowed from the
    // widgets shown there. Navigating away destroys the page, so the tests that leave it copy this
    // pointer into a QPointer and watch it become null.
    struct Pagina {
        std::unique_ptr<AppHarness> app;
        EnviosAjustesScreen *page = nullptr;
    };

    // The settings section as the shell's menu opens it (the shell around the page), started by itself or over
    // another page.
    Pagina abrir(const TestBackend::User &user, bool sobreOtra = false) {
        // Signing in comes before the page is built, because the page takes its company from the
        // signed-in user. A second call signs in again for the whole process, so two pages opened
        // in one test share the latest session.
        if (!signInClient(user.email, user.password))
            qWarning("sign-in failed");
        Pagina p;
        p.app = std::make_unique<AppHarness>();
        p.app->window()->resize(1366, 900);
        QWidget *shell = ShellPages::pageForRoute(QStringLiteral("envios"));
        p.page = shell->findChild<EnviosAjustesScreen *>();
        // The spy is attached before the page is started, so a load that ends early is still
        // counted. The signal is also awaited for a load that fails or has no company to read,
        // which lets the tests of those cases open their page here too.
        QSignalSpy cargada(p.page, &EnviosAjustesScreen::cargaTerminada);
        // With a page underneath, going back has somewhere to land. Its object name is what the
        // tests compare with currentName() after leaving. Without one, the shell is the first page
        // and the back arrow has to put another in its place.
        if (sobreOtra) {
            auto *inicio = new QWidget;
            inicio->setObjectName(QStringLiteral("inicio"));
            p.app->start(inicio);
            p.app->navigator()->push(shell, Transition::None);
        } else {
            p.app->start(shell);
        }
        p.app->window()->show();
        ESPERAR_O_FALLAR([&] { return !cargada.isEmpty(); }, kEsperaLarga);
        // One more turn of the event loop lets work that was queued behind the end of the load run
        // before the test looks at the controls.
        QTest::qWait(0);
        return p;
    }

    // Presses "Guardar Cambios" and waits for the save to end; its outcome.
    bool guardar(EnviosAjustesScreen *page) {
        // The spy exists before the press, and isEmpty() is asked before wait(), because a save
        // refused on the spot can emit its signal during the click; wait() would then sit out its
        // time for a second signal that does not come. False means that the save failed or did not
        // end in time, so tests of a refusal go on to check the message shown.
        QSignalSpy fin(page, &EnviosAjustesScreen::guardadoTerminado);
        tocar(page->findChild<QPushButton *>(QStringLiteral("guardarCambios")));
        if (fin.isEmpty() && !fin.wait(kEsperaLarga))
            return false;
        return fin.first().first().toBool();
    }

    // The column name is the key to the control, for the two WhatsApp columns of tenants as well.
    // The cast gives null when the column's control is not a check box, so a mistaken name shows
    // up as null instead of as a wrong widget.
    QCheckBox *interruptor(EnviosAjustesScreen *page, const QString &columna) {
        return qobject_cast<QCheckBox *>(page->control(columna));
    }
    // The same lookup for one-line fields. The promotional text is a QPlainTextEdit and would come
    // back null here, which is why the tests cast that control themselves.
    QLineEdit *campo(EnviosAjustesScreen *page, const QString &columna) {
        return qobject_cast<QLineEdit *>(page->control(columna));
    }
    // Moves a slider the way a drag ends on a value.
    static void deslizar(QSlider *slider, double valor) {
        // QSlider holds whole numbers, so a value is given as steps of 1/kPasosPorUnidad. Rounding
        // instead of truncating keeps a product that lands just under a whole step from slipping
        // one step down. The table below stores 47.25, so the steps have to be fine enough for
        // quarters.
        slider->setValue(int(std::lround(valor * TileDeslizador::kPasosPorUnidad)));
    }

    // Writes of one company's rows to `tabla` fail while the returned fault exists.
    static std::unique_ptr<WriteFault> fallarEscrituras(const QString &tabla, const QString &columnaEmpresa,
                                                        const QString &tenantId) {
        // Inserts and updates both fail, because a save may need either one depending on whether
        // the company already has its row. Resetting the returned pointer lifts the fault in the
        // middle of a test, so a retry can be shown to succeed.
        return std::make_unique<WriteFault>(
            tabla, columnaEmpresa, tenantId,
            WriteFault::failure(QStringLiteral("escritura rechazada por la prueba"), {}, {"INSERT", "UPDATE"}));
    }

    // Runs the page's question without making the test wait for it: a QCoro task starts at once
    // and suspends at the dialog, which the test then has to answer. The result goes into a shared
    // string taken by value, so the coroutine still has a valid place to write if the test has
    // already ended on a failed check.
    static QCoro::Task<void> preguntarAlSalir(EnviosAjustesScreen *page, std::shared_ptr<QString> out) {
        *out = co_await page->manejarNavegacionConCambios();
    }

private Q_SLOTS:
    // Qt Test calls this before each test function and again before each row of a data table, so
    // the rows start from the same desktop state.
    void init() { prepararEscritorio(); }

    // A company without a settings row sees every default; the first save makes its one row, later saves of the
    // same page change that row.
    void withoutARowTheDefaultsAndOneRow() {
        const Empresa e = sinFila();
        Pagina p = abrir(e.admin);
        EnviosAjustesScreen *page = p.page;
        QVERIFY(!page->cargando());
        // Nothing was read, so the page must hold exactly what a default-constructed
        // ConfiguracionEnvios holds, and filaId() must be empty, which tells a save that it has no
        // row to change.
        QCOMPARE(page->configuracion(), ConfiguracionEnvios());
        QVERIFY(!page->filaId());
        // Both label switches are on here, although they exclude each other when pressed. Turning
        // the recipient block off belongs to reading a stored row, as aStoredRowShowsAsStored
        // shows; the plain defaults are left as they are.
        QVERIFY(interruptor(page, "incluir_qr")->isChecked());
        QVERIFY(interruptor(page, "incluir_datos_destinatario")->isChecked());
        QVERIFY(page->whatsappEmisores() && page->whatsappDestinatarios());
        QVERIFY(!page->hayCambiosSinGuardar());
        // The mark is taken before the save, so that the check below looks at messages said after
        // it and an older snack with the same text cannot satisfy it.
        const qsizetype dicho = Ui::snackMark();
        QVERIFY(guardar(page));
        QTRY_COMPARE(Ui::newestSnackSince(dicho), QStringLiteral("Configuración guardada exitosamente"));
        QCOMPARE(filas(e.company.id).size(), 1);
        const QJsonObject primera = fila(e.company.id);
        // After the insert the page has to keep the new row's id. The next save depends on it:
        // without the id it would try to insert a second row for the company.
        QCOMPARE(primera.value("id").toString(), *page->filaId());
        // All 39 written, with values.
        for (const QString &columna : ConfiguracionEnvios::columnas())
            QVERIFY2(!primera.value(columna).isNull(), qPrintable(columna));
        page->abrirSeccion(QStringLiteral("prioridad"));
        tocar(interruptor(page, "ordenar_por_fecha"));
        QVERIFY(guardar(page));
        QCOMPARE(filas(e.company.id).size(), 1);
        // The same id after the second save shows that the row was changed in place, not deleted
        // and made again.
        QCOMPARE(fila(e.company.id).value("id").toString(), primera.value("id").toString());
        QCOMPARE(fila(e.company.id).value("ordenar_por_fecha"), QJsonValue(true));
    }

    // A stored row shows as stored: amounts above 0 in their field, 0 as an empty field, the promotional text
    // trimmed, and the label's code and recipient block never both on.
    void aStoredRowShowsAsStored() {
        TestBackend::CompanyOptions o;
        // Each value meets one rule of loading: an amount with decimals, a 0 that has to show as
        // an empty field, spaces to trim, two label switches that may not both stay on, and a null
        // that has to read as the default true. The two slider values are picked to check the unit
        // in their labels.
        o.settingsColumns = {{"precio_por_libra", 7.5},
                             {"costo_envio", 0},
                             {"radio_entrega", 150},
                             {"intervalo_actualizacion", 45},
                             {"texto_promocional_recibo", "  Visítanos  "},
                             {"incluir_qr", true},
                             {"incluir_datos_destinatario", true},
                             {"notificaciones_emisores", QVariant()}};
        o.tenantColumns = {{"whatsapp_emisores", false}};
        const Empresa e = empresa(o);
        Pagina p = abrir(e.admin);
        EnviosAjustesScreen *page = p.page;
        QVERIFY(page->filaId());
        QCOMPARE(campo(page, "precio_por_libra")->text(), QStringLiteral("7.5"));
        QCOMPARE(campo(page, "costo_envio")->text(), QString());
        QCOMPARE(qobject_cast<QPlainTextEdit *>(page->control("texto_promocional_recibo"))->toPlainText(),
                 QStringLiteral("Visítanos"));
        QCOMPARE(page->findChild<QLabel *>(QStringLiteral("radio_entregaValor"))->text(), QStringLiteral("150m"));
        QCOMPARE(page->findChild<QLabel *>(QStringLiteral("intervalo_actualizacionValor"))->text(),
                 QStringLiteral("45s"));
        QVERIFY(interruptor(page, "notificaciones_emisores")->isChecked()); // null reads as its default
        // This false comes from tenants while the values above come from configuracion_envios, so
        // the line also shows that both tables were read.
        QVERIFY(!page->whatsappEmisores());
        QVERIFY(page->whatsappDestinatarios());
        QVERIFY(interruptor(page, "incluir_qr")->isChecked());
        QVERIFY(!interruptor(page, "incluir_datos_destinatario")->isChecked());
        // Loading is no change; the stored row keeps both until the next save.
        QVERIFY(!page->hayCambiosSinGuardar());
        QCOMPARE(fila(e.company.id).value("incluir_datos_destinatario"), QJsonValue(true));
        // Nothing was edited, yet the save writes the whole form as the page holds it. That is how
        // the results of the load rules reach the row: the recipient block becomes false, the text
        // is stored trimmed, and the null is replaced by true.
        QVERIFY(guardar(page));
        const QJsonObject guardada = fila(e.company.id);
        QCOMPARE(guardada.value("incluir_datos_destinatario"), QJsonValue(false));
        QCOMPARE(guardada.value("texto_promocional_recibo").toString(), QStringLiteral("Visítanos"));
        QCOMPARE(guardada.value("notificaciones_emisores"), QJsonValue(true));
        QCOMPARE(guardada.value("radio_entrega").toDouble(), 150.0);
    }

    // Each setting, changed on the page as a user changes it, is the value stored by "Guardar Cambios".
    void everySettingRoundTrips_data() {
        QTest::addColumn<QString>("seccion");
        QTest::addColumn<QStringList>("pasos");   // "switch:col", "type:col:text", "slide:col:value", "radio:tipo"
        QTest::addColumn<QJsonObject>("cambios"); // what the stored row holds beyond the defaults
        // Adds a case for a switch that one press is enough to change. `nuevo` has to be the
        // opposite of the column's default: prioridad_urgentes starts on, so the press stores
        // false, while ordenar_por_fecha starts off and stores true. A changed default needs its
        // line here changed as well.
        const auto alternar = [](const char *seccion, const char *columna, bool nuevo) {
            QTest::addRow("%s", columna) << QString::fromLatin1(seccion)
                                         << QStringList{QStringLiteral("switch:") + QString::fromLatin1(columna)}
                                         << QJsonObject{{QString::fromLatin1(columna), nuevo}};
        };
        alternar("prioridad", "prioridad_urgentes", false);
        alternar("prioridad", "ordenar_por_fecha", true);
        alternar("prioridad", "ordenar_por_distancia", false);
        alternar("impresion", "incluir_numero_orden", false);
        alternar("impresion", "incluir_logo_empresa", true);
        alternar("impresion", "incluir_numero_bultos", true);
        alternar("impresion", "incluir_nombre_empresa", true);
        alternar("impresion", "incluir_repartidor_asignado", true);
        alternar("rastreo", "mostrar_rastreo_usuarios", false);
        alternar("rastreo", "rastreo_tiempo_real", true);
        alternar("notificaciones", "notificaciones_emisores", false);
        alternar("notificaciones", "notificaciones_repartidores", false);
        alternar("entrega", "confirmacion_entrega", false);
        alternar("entrega", "foto_entrega_obligatoria", false);
        alternar("entrega", "firma_digital", true);
        alternar("geolocalizacion", "geolocalizacion_obligatoria", false);
        alternar("envios_calculos", "calculo_automatico_por_libras", true);
        alternar("envios_calculos", "cobrar_fee_remesa", true);
        alternar("qr_recibo", "mostrar_qr_recibo", false);
        alternar("qr_recibo", "activar_qr1_recibo", true);
        alternar("qr_recibo", "activar_qr2_recibo", true);
        alternar("qr_recibo", "mostrar_texto_promocional_recibo", false);
        alternar("ajustes_recogida", "desestimar_cargo_envio_recogida", true);
        alternar("ajustes_recogida", "recoger_en_sucursal_solo_master", true);
        // The defaults have the code and the recipient's block on; the page shows (and saves) the block off.
        QTest::newRow("incluir_qr off") << "impresion" << QStringList{"switch:incluir_qr"}
                                        << QJsonObject{{"incluir_qr", false}};
        // One press changes two columns: turning the block on turns the code off. The expected row
        // has to name both, because the defaults it is built from have the code on.
        QTest::newRow("incluir_datos_destinatario on")
            << "impresion" << QStringList{"switch:incluir_datos_destinatario"}
            << QJsonObject{{"incluir_datos_destinatario", true}, {"incluir_qr", false}};
        // The name alone may stand beside the code, so here a single column differs from the
        // expected base row.
        QTest::newRow("incluir_solo_nombre_destinatario")
            << "impresion" << QStringList{"switch:incluir_solo_nombre_destinatario"}
            << QJsonObject{{"incluir_solo_nombre_destinatario", true}};
        // The interval is stored in whole seconds, 47.6 becoming 48, while the radius in the next
        // case keeps its fraction.
        QTest::newRow("intervalo_actualizacion, rounded")
            << "rastreo" << QStringList{"slide:intervalo_actualizacion:47.6"}
            << QJsonObject{{"intervalo_actualizacion", 48}};
        QTest::newRow("radio_entrega, unrounded")
            << "geolocalizacion" << QStringList{"slide:radio_entrega:47.25"} << QJsonObject{{"radio_entrega", 47.25}};
        // The order of the steps matters. The price field is visible only while the automatic
        // calculation is on, and the loop refuses to type into a hidden control, so the switch is
        // pressed first and its column is part of the expected change.
        QTest::newRow("precio_por_libra")
            << "envios_calculos" << QStringList{"switch:calculo_automatico_por_libras", "type:precio_por_libra:7.25"}
            << QJsonObject{{"calculo_automatico_por_libras", true}, {"precio_por_libra", 7.25}};
        QTest::newRow("costo_envio") << "envios_calculos"
                                     << QStringList{"switch:calculo_automatico_por_libras", "type:costo_envio:12"}
                                     << QJsonObject{{"calculo_automatico_por_libras", true}, {"costo_envio", 12}};
        QTest::newRow("tipo_fee_remesa") << "envios_calculos" << QStringList{"switch:cobrar_fee_remesa", "radio:fijo"}
                                         << QJsonObject{{"cobrar_fee_remesa", true}, {"tipo_fee_remesa", "fijo"}};
        QTest::newRow("porcentaje_fee_remesa")
            << "envios_calculos" << QStringList{"switch:cobrar_fee_remesa", "type:porcentaje_fee_remesa:3.5"}
            << QJsonObject{{"cobrar_fee_remesa", true}, {"porcentaje_fee_remesa", 3.5}};
        // Three steps because each one uncovers the next: the fee's switch shows the choice of
        // kind, and the fixed kind is chosen before its amount is typed. All three columns then
        // differ from the defaults.
        QTest::newRow("fee_fijo_remesa")
            << "envios_calculos" << QStringList{"switch:cobrar_fee_remesa", "radio:fijo", "type:fee_fijo_remesa:2"}
            << QJsonObject{{"cobrar_fee_remesa", true}, {"tipo_fee_remesa", "fijo"}, {"fee_fijo_remesa", 2}};
        QTest::newRow("url_qr1_recibo") << "qr_recibo"
                                        << QStringList{"switch:activar_qr1_recibo",
                                                       "type:url_qr1_recibo:https://ejemplo.test/app"}
                                        << QJsonObject{{"activar_qr1_recibo", true},
                                                       {"url_qr1_recibo", "https://ejemplo.test/app"}};
        QTest::newRow("url_qr2_recibo") << "qr_recibo"
                                        << QStringList{"switch:activar_qr2_recibo",
                                                       "type:url_qr2_recibo:http://tienda.test/2"}
                                        << QJsonObject{{"activar_qr2_recibo", true},
                                                       {"url_qr2_recibo", "http://tienda.test/2"}};
        // The spaces around the caption must survive. The promotional text is treated differently:
        // its surrounding spaces are trimmed on loading.
        QTest::newRow("texto_qr1_recibo, untrimmed")
            << "qr_recibo" << QStringList{"switch:activar_qr1_recibo", "type:texto_qr1_recibo: Android "}
            << QJsonObject{{"activar_qr1_recibo", true}, {"texto_qr1_recibo", " Android "}};
        QTest::newRow("texto_qr2_recibo")
            << "qr_recibo" << QStringList{"switch:activar_qr2_recibo", "type:texto_qr2_recibo:iOS"}
            << QJsonObject{{"activar_qr2_recibo", true}, {"texto_qr2_recibo", "iOS"}};
        // An "area" step names no column, since the promotional text is the one multi-line field
        // used here; its text starts right after the first colon.
        QTest::newRow("texto_promocional_recibo") << "qr_recibo" << QStringList{"area:Visita nuestra tienda"}
                                                  << QJsonObject{{"texto_promocional_recibo", "Visita nuestra tienda"}};
    }
    void everySettingRoundTrips() {
        QFETCH(QString, seccion);
        QFETCH(QStringList, pasos);
        QFETCH(QJsonObject, cambios);
        const Empresa &e = empresaConFilaNueva();
        Pagina p = abrir(e.admin);
        EnviosAjustesScreen *page = p.page;
        page->abrirSeccion(seccion);
        QTest::qWait(0);
        for (const QString &paso : pasos) {
            const QStringList partes = paso.split(u':');
            const QString que = partes.value(0);
            if (que == "switch") {
                QCheckBox *c = interruptor(page, partes.value(1));
                // Being visible is checked before the press because a hidden control could not be
                // reached by a user. A case with the wrong section, or with its steps out of
                // order, fails here with the step's text.
                QVERIFY2(c && c->isVisible(), qPrintable(paso));
                tocar(c);
            } else if (que == "type") {
                QLineEdit *c = campo(page, partes.value(1));
                QVERIFY2(c && c->isVisible(), qPrintable(paso));
                // The text is taken with section() from the third field to the end, not from
                // `partes`, because it may hold colons of its own. A web address splits into four
                // parts, and partes.value(2) would be just its scheme.
                escribir(c, paso.section(u':', 2));
            } else if (que == "slide") {
                auto *s = qobject_cast<QSlider *>(page->control(partes.value(1)));
                QVERIFY2(s && s->isVisible(), qPrintable(paso));
                deslizar(s, partes.value(2).toDouble());
            } else if (que == "radio") {
                // "fijo" selects the fixed price; any other word after "radio:" selects the
                // percentage.
                auto *r =
                    page->findChild<QRadioButton *>(partes.value(1) == "fijo" ? "feePrecioFijo" : "feePorPorcentaje");
                QVERIFY(r && r->isVisible());
                tocar(r);
            } else if (que == "area") {
                auto *a = qobject_cast<QPlainTextEdit *>(page->control("texto_promocional_recibo"));
                QVERIFY(a && a->isVisible());
                a->setFocus();
                // The typed characters are added to what the field already holds. The case expects
                // exactly the typed text in the row, so it relies on the new row having no
                // promotional text.
                QTest::keyClicks(a, paso.section(u':', 1));
            }
        }
        QVERIFY(page->hayCambiosSinGuardar());
        QVERIFY(guardar(page));
        QVERIFY(!page->hayCambiosSinGuardar());
        // The expected row is built in layers, and their order matters: the defaults, then the
        // block turned off as loading does, then the case's own changes, which may turn the block
        // on again. Since the columns that were not touched are compared too, a save that disturbs
        // another setting fails the case.
        QJsonObject esperada = ConfiguracionEnvios().aFila();
        esperada.insert(QStringLiteral("incluir_datos_destinatario"), false);
        for (auto it = cambios.begin(); it != cambios.end(); ++it)
            esperada.insert(it.key(), it.value());
        const QJsonObject guardada = fila(e.company.id);
        // The loop goes over the expected columns, so columns that aFila() does not produce are
        // not compared.
        for (auto it = esperada.begin(); it != esperada.end(); ++it) {
            const QJsonValue valor = guardada.value(it.key());
            const bool igual = it.value().isDouble() ? valor.isDouble() && valor.toDouble() == it.value().toDouble()
                                                     : valor == it.value();
            QVERIFY2(igual, qPrintable(it.key() + QStringLiteral(": ") +
                                       QString::fromUtf8(QJsonDocument(QJsonObject{{"v", valor}}).toJson())));
        }
        // And the page opened again shows what was stored (the page itself: its shell has no part in it).
        AppHarness otra;
        auto *otraPagina = new EnviosAjustesScreen;
        QSignalSpy cargada(otraPagina, &EnviosAjustesScreen::cargaTerminada);
        otra.start(otraPagina);
        QVERIFY(cargada.wait(kEsperaLarga));
        // The second page has read the row afresh, so equality here covers the way back as well: a
        // value stored correctly but read wrongly would pass the comparison above and fail this
        // one.
        QVERIFY(otraPagina->configuracion() == page->configuracion());
    }

    // The label's exclusive switches as the page keeps them.
    void theLabelSwitchesExcludeEachOther() {
        const Empresa e = empresa();
        Pagina p = abrir(e.admin);
        EnviosAjustesScreen *page = p.page;
        page->abrirSeccion(QStringLiteral("impresion"));
        // The page starts with the code on and the block off, because the stored defaults had both
        // on and loading dropped the block.
        tocar(interruptor(page, "incluir_solo_nombre_destinatario"));
        // Code and name alone on; the block was turned off by the load rule.
        QVERIFY(interruptor(page, "incluir_qr")->isChecked());
        QVERIFY(interruptor(page, "incluir_solo_nombre_destinatario")->isChecked());
        // Turning the block on clears both of the others, the name alone included, since the block
        // already excludes each of them.
        tocar(interruptor(page, "incluir_datos_destinatario"));
        QVERIFY(interruptor(page, "incluir_datos_destinatario")->isChecked());
        QVERIFY(!interruptor(page, "incluir_qr")->isChecked());
        QVERIFY(!interruptor(page, "incluir_solo_nombre_destinatario")->isChecked());
        // Pressing the name alone drops the block but leaves the code off, where the block had put
        // it. The next press therefore turns the code on. If the code had come back by itself,
        // that press would switch it off and the check below would fail.
        tocar(interruptor(page, "incluir_solo_nombre_destinatario"));
        tocar(interruptor(page, "incluir_qr"));
        QVERIFY(interruptor(page, "incluir_qr")->isChecked());
        QVERIFY(!interruptor(page, "incluir_datos_destinatario")->isChecked());
        QVERIFY(interruptor(page, "incluir_solo_nombre_destinatario")->isChecked());
    }

    // An amount that is not a number, or is negative, is refused with a message under its field and nothing is
    // saved; the typed text stays. A point separates decimals.
    void amountsThatAreRefused_data() {
        QTest::addColumn<QString>("texto");
        QTest::addColumn<QString>("mensaje");
        // A decimal comma must not be half understood: 7,5 read as 7 or as 75 would be stored as a
        // wrong price without a word, so it is refused like any text that is not a number.
        QTest::newRow("comma") << "7,5" << TileImporte::kNoNumero;
        QTest::newRow("letters") << "abc" << TileImporte::kNoNumero;
        QTest::newRow("negative") << "-3" << TileImporte::kNegativo;
    }
    void amountsThatAreRefused() {
        QFETCH(QString, texto);
        QFETCH(QString, mensaje);
        TestBackend::CompanyOptions o;
        // The calculation is stored as on so that the price field is visible, and the stored 4
        // differs from every text typed here, so a write of any of them would show.
        o.settingsColumns = {{"calculo_automatico_por_libras", true}, {"precio_por_libra", 4}};
        const Empresa e = empresa(o);
        Pagina p = abrir(e.admin);
        EnviosAjustesScreen *page = p.page;
        page->abrirSeccion(QStringLiteral("envios_calculos"));
        escribir(campo(page, "precio_por_libra"), texto);
        // A second, valid edit in another section shows that one bad amount holds back the whole
        // save. It also moves the user away from the field, so the message has to name it.
        page->abrirSeccion(QStringLiteral("prioridad"));
        tocar(interruptor(page, "ordenar_por_fecha"));
        const qsizetype dicho = Ui::snackMark();
        QVERIFY(!guardar(page));
        QTRY_COMPARE(Ui::newestSnackSince(dicho),
                     QStringLiteral("Error al guardar: importe no válido en Precio por libra"));
        QLabel *error = page->findChild<QLabel *>(QStringLiteral("precio_por_libraError"));
        QCOMPARE(error->text(), mensaje);
        QCOMPARE(campo(page, "precio_por_libra")->text(), texto);
        // Nothing written, the other edit included.
        QCOMPARE(fila(e.company.id).value("precio_por_libra").toDouble(), 4.0);
        // A new company's row holds null in this column, and the page shows that as off. A save
        // writes true or false into it, so a null found afterwards proves that no save reached the
        // row. The tests of leaving the page use the same sign.
        QCOMPARE(fila(e.company.id).value("ordenar_por_fecha"), QJsonValue::Null);
        QVERIFY(page->hayCambiosSinGuardar());
        // Mended, it saves.
        page->abrirSeccion(QStringLiteral("envios_calculos"));
        escribir(campo(page, "precio_por_libra"), QStringLiteral("7.5"));
        // Typing a new amount takes the message away at once, before the next save.
        QVERIFY(!error->isVisible());
        QVERIFY(guardar(page));
        QCOMPARE(fila(e.company.id).value("precio_por_libra").toDouble(), 7.5);
        QCOMPARE(fila(e.company.id).value("ordenar_por_fecha"), QJsonValue(true));
    }

    // `a` and `b` depend on `tipo`: for "libras" they are the price per pound and the shipping
    // cost, for a fee they are the percentage and the fixed amount.
    void workedExamples_data() {
        QTest::addColumn<QString>("tipo");
        QTest::addColumn<double>("a");
        QTest::addColumn<double>("b");
        QTest::addColumn<QString>("texto");
        // 14 × 5.00 is 70.00, and 10.00 more makes 80.00.
        QTest::newRow("pounds") << "libras" << 5.0 << 10.0
                                << "Si se ingresan 14 libras:\nTotal = (14 libras × $5.00) + $10.00 = $80.00";
        // 14 × 0.10 is 1.40, plus 0.70 is 2.10. Neither amount is exact as a binary fraction, so
        // the case watches the cents of the result.
        QTest::newRow("pounds, exact cents")
            << "libras" << 0.1 << 0.7 << "Si se ingresan 14 libras:\nTotal = (14 libras × $0.10) + $0.70 = $2.10";
        // With nothing typed the pounds example still shows its whole sentence with zeros, whereas
        // the fee examples below ask the user to set the fee first.
        QTest::newRow("pounds, nothing typed")
            << "libras" << 0.0 << 0.0 << "Si se ingresan 14 libras:\nTotal = (14 libras × $0.00) + $0.00 = $0.00";
        QTest::newRow("percent") << "porcentaje" << 5.0 << 0.0
                                 << "Si se envía una remesa de $20.00: Fee = $20.00 × 5.0% = $1.00";
        QTest::newRow("fixed") << "fijo" << 0.0 << 2.0 << "Si se envía una remesa de $20.00: Fee = $2.00 (fijo)";
        // The fixed amount of 2 is there to be ignored: under the percentage kind only the
        // percentage counts, and it is 0. The next case mirrors this with a percentage that the
        // fixed kind must not use.
        QTest::newRow("percent empty") << "porcentaje" << 0.0 << 2.0 << "Configure el fee para ver el ejemplo";
        QTest::newRow("fixed empty") << "fijo" << 5.0 << 0.0 << "Configure el fee para ver el ejemplo";
    }
    void workedExamples() {
        QFETCH(QString, tipo);
        QFETCH(double, a);
        QFETCH(double, b);
        QFETCH(QString, texto);
        // The two functions are called on the class, without a page or a company, so these cases
        // test nothing but the arithmetic and the wording.
        QCOMPARE(tipo == "libras" ? EnviosAjustesScreen::ejemploLibras(a, b)
                                  : EnviosAjustesScreen::ejemploFee(tipo, a, b),
                 texto);
    }

    // The examples follow the fields as they are typed.
    void theExamplesFollowTheFields() {
        const Empresa e = empresa();
        Pagina p = abrir(e.admin);
        EnviosAjustesScreen *page = p.page;
        page->abrirSeccion(QStringLiteral("envios_calculos"));
        tocar(interruptor(page, "calculo_automatico_por_libras"));
        escribir(campo(page, "precio_por_libra"), QStringLiteral("5"));
        escribir(campo(page, "costo_envio"), QStringLiteral("10"));
        QCOMPARE(page->findChild<QLabel *>(QStringLiteral("ejemploLibras"))->text(),
                 QStringLiteral("Si se ingresan 14 libras:\nTotal = (14 libras × $5.00) + $10.00 = $80.00"));
        // A text that is no number drops the price to 0 in the example, which leaves 14 × 0.00 +
        // 10.00 = 10.00. The field itself keeps the text, and a save at this moment would be
        // refused.
        escribir(campo(page, "precio_por_libra"), QStringLiteral("abc")); // reads as 0 meanwhile
        QCOMPARE(page->findChild<QLabel *>(QStringLiteral("ejemploLibras"))->text(),
                 QStringLiteral("Si se ingresan 14 libras:\nTotal = (14 libras × $0.00) + $10.00 = $10.00"));
        tocar(interruptor(page, "cobrar_fee_remesa"));
        // The fee is switched on but its percentage is still empty, so the example has nothing to
        // compute and asks for the amount.
        QCOMPARE(page->findChild<QLabel *>(QStringLiteral("ejemploFee"))->text(),
                 QStringLiteral("Configure el fee para ver el ejemplo"));
        escribir(campo(page, "porcentaje_fee_remesa"), QStringLiteral("5"));
        QCOMPARE(page->findChild<QLabel *>(QStringLiteral("ejemploFee"))->text(),
                 QStringLiteral("Si se envía una remesa de $20.00: Fee = $20.00 × 5.0% = $1.00"));
        // Hidden parts are still saved: the fee's kind and amount behind its switch, the cost behind its own.
        tocar(interruptor(page, "cobrar_fee_remesa"));
        QVERIFY(!campo(page, "porcentaje_fee_remesa")->isVisible());
        // The price has to be a number again before the save, or the "abc" typed above would have
        // it refused. After that the calculation is switched off, which hides the price and the
        // cost while both are still to be stored.
        escribir(campo(page, "precio_por_libra"), QStringLiteral("6"));
        tocar(interruptor(page, "calculo_automatico_por_libras"));
        QVERIFY(guardar(page));
        const QJsonObject g = fila(e.company.id);
        QCOMPARE(g.value("porcentaje_fee_remesa").toDouble(), 5.0);
        QCOMPARE(g.value("precio_por_libra").toDouble(), 6.0);
        QCOMPARE(g.value("costo_envio").toDouble(), 10.0);
        QCOMPARE(g.value("cobrar_fee_remesa"), QJsonValue(false));
    }

    // A receipt code is an address a customer's phone opens: one that is no web address is refused by the backend
    // with its sentence, nothing is saved and the page keeps the edit.
    void aReceiptCodeThatIsNoWebAddressIsNotSaved() {
        const Empresa e = empresa();
        Pagina p = abrir(e.admin);
        EnviosAjustesScreen *page = p.page;
        page->abrirSeccion(QStringLiteral("qr_recibo"));
        tocar(interruptor(page, "activar_qr1_recibo"));
        // The page itself takes this text; the refusal comes from the backend's answer to the
        // write, so the press really sends a request.
        escribir(campo(page, "url_qr1_recibo"), QStringLiteral("javascript:alert(document.cookie)"));
        const qsizetype dicho = Ui::snackMark();
        QVERIFY(!guardar(page));
        // Only the two ends of the message are fixed, the page's prefix and the backend's
        // sentence, so wording between them does not matter. On failure, the messages said since
        // the mark are printed.
        QTRY_VERIFY2(Ui::newestSnackSince(dicho).startsWith(QStringLiteral("Error al guardar: ")) &&
                         Ui::newestSnackSince(dicho).endsWith(
                             QStringLiteral("El enlace del primer código QR del recibo debe ser una dirección "
                                            "web que empiece por http:// o https://.")),
                     qPrintable(Ui::snacksSince(dicho).join(" | ")));
        QVERIFY(page->hayCambiosSinGuardar());
        QCOMPARE(fila(e.company.id).value("url_qr1_recibo").toString(), QString());
        escribir(campo(page, "url_qr1_recibo"), QStringLiteral("https://tienda.test/app"));
        QVERIFY(guardar(page));
        QCOMPARE(fila(e.company.id).value("url_qr1_recibo").toString(), QStringLiteral("https://tienda.test/app"));
    }

    // A failed write of either half shows "Error al guardar: …" and leaves the page marked changed.
    void aFailedSaveKeepsThePageChanged_data() {
        // A save writes to two tables, and each case makes one of them fail. The value is the
        // table's name and goes straight into fallarEscrituras().
        QTest::addColumn<QString>("mitad");
        QTest::newRow("the settings row") << "configuracion_envios";
        QTest::newRow("the WhatsApp switches") << "tenants";
    }
    void aFailedSaveKeepsThePageChanged() {
        QFETCH(QString, mitad);
        const Empresa e = empresa();
        Pagina p = abrir(e.admin);
        EnviosAjustesScreen *page = p.page;
        page->abrirSeccion(QStringLiteral("notificaciones"));
        // One edit for each table, so that the save has something to write in the half that fails
        // and in the half that does not.
        tocar(interruptor(page, "whatsapp_emisores"));
        tocar(interruptor(page, "notificaciones_repartidores"));
        QVERIFY(page->hayCambiosSinGuardar());
        // The company is found by its own id in tenants and by tenant_id in the settings table.
        // With the wrong column the fault would match no row and the save would succeed.
        std::unique_ptr<WriteFault> limpiar = fallarEscrituras(
            mitad, mitad == "tenants" ? QStringLiteral("id") : QStringLiteral("tenant_id"), e.company.id);
        QVERIFY(limpiar->made());
        const qsizetype dicho = Ui::snackMark();
        QVERIFY(!guardar(page));
        // The text given to the fault is not what the user reads: the page shows the general
        // sentence after its prefix, and shows it as an error.
        QTRY_COMPARE(Ui::newestSnackSince(dicho), "Error al guardar: " + SupabaseException::kGeneral);
        QCOMPARE(Ui::snackSaid(dicho, "Error al guardar: " + SupabaseException::kGeneral).kind, SnackKind::Error);
        QVERIFY(page->hayCambiosSinGuardar());
        // The switch must still be on in both cases, so a settings row that could not be written
        // must not let the WhatsApp half through either.
        QCOMPARE(empresaFila(e.company.id).value("whatsapp_emisores").toBool(), true);
        limpiar.reset();
        // Once the backend takes it, the same save goes through and the page is clean.
        QVERIFY(guardar(page));
        QVERIFY(!page->hayCambiosSinGuardar());
        QCOMPARE(empresaFila(e.company.id).value("whatsapp_emisores").toBool(), false);
        QCOMPARE(fila(e.company.id).value("notificaciones_repartidores"), QJsonValue(false));
    }

    // What counts as a change: the snapshot of the last load or save, a hundredth of tolerance on the amounts.
    void whatCountsAsAChange() {
        TestBackend::CompanyOptions o;
        o.settingsColumns = {{"calculo_automatico_por_libras", true}, {"precio_por_libra", 5}};
        const Empresa e = empresa(o);
        Pagina p = abrir(e.admin);
        EnviosAjustesScreen *page = p.page;
        page->abrirSeccion(QStringLiteral("envios_calculos"));
        // Against the stored 5, 5.01 lies within the hundredth and does not count, while 5.02 lies
        // outside it and does. Typing 5 again brings the page back to clean, since the comparison
        // is with the snapshot and not with whether a key was pressed.
        escribir(campo(page, "precio_por_libra"), QStringLiteral("5.01"));
        QVERIFY(!page->hayCambiosSinGuardar());
        escribir(campo(page, "precio_por_libra"), QStringLiteral("5.02"));
        QVERIFY(page->hayCambiosSinGuardar());
        escribir(campo(page, "precio_por_libra"), QStringLiteral("5"));
        QVERIFY(!page->hayCambiosSinGuardar());
        // A switch turned on and off again is no change.
        tocar(interruptor(page, "cobrar_fee_remesa"));
        QVERIFY(page->hayCambiosSinGuardar());
        tocar(interruptor(page, "cobrar_fee_remesa"));
        QVERIFY(!page->hayCambiosSinGuardar());
        // The fee kind alone, a WhatsApp switch alone, the promotional text alone, the interval by one second.
        tocar(interruptor(page, "cobrar_fee_remesa"));
        tocar(page->findChild<QRadioButton *>(QStringLiteral("feePrecioFijo")));
        tocar(interruptor(page, "cobrar_fee_remesa"));
        QVERIFY(page->hayCambiosSinGuardar());
        tocar(interruptor(page, "cobrar_fee_remesa"));
        tocar(page->findChild<QRadioButton *>(QStringLiteral("feePorPorcentaje")));
        tocar(interruptor(page, "cobrar_fee_remesa"));
        QVERIFY(!page->hayCambiosSinGuardar());
        page->abrirSeccion(QStringLiteral("notificaciones"));
        // The WhatsApp switches are saved to another table, but they belong to the same snapshot,
        // so one of them is enough to mark the page.
        tocar(interruptor(page, "whatsapp_destinatarios"));
        QVERIFY(page->hayCambiosSinGuardar());
        tocar(interruptor(page, "whatsapp_destinatarios"));
        QVERIFY(!page->hayCambiosSinGuardar());
        page->abrirSeccion(QStringLiteral("rastreo"));
        // The interval starts at 30. Moving to 31 is a change, while 30.2 rounds back to 30 and is
        // none, so the comparison uses the rounded seconds and not the slider's position.
        deslizar(qobject_cast<QSlider *>(page->control("intervalo_actualizacion")), 31);
        QVERIFY(page->hayCambiosSinGuardar());
        deslizar(qobject_cast<QSlider *>(page->control("intervalo_actualizacion")), 30.2);
        QVERIFY(!page->hayCambiosSinGuardar());
        // Moving between sections and the grid keeps every edit.
        page->abrirSeccion(QStringLiteral("qr_recibo"));
        auto *promo = qobject_cast<QPlainTextEdit *>(page->control("texto_promocional_recibo"));
        promo->setFocus();
        QTest::keyClicks(promo, QStringLiteral("x"));
        QVERIFY(page->hayCambiosSinGuardar());
        // The button is searched inside this section's own widget, so that a button of the same
        // name in another section cannot be the one pressed.
        tocar(page->findChild<QWidget *>(QStringLiteral("seccion_qr_recibo"))
                  ->findChild<QPushButton *>(QStringLiteral("volverAAjustes")));
        // An empty section name means that the grid of sections is showing.
        QCOMPARE(page->seccionActual(), QString());
        QCOMPARE(page->configuracion().textoPromocionalRecibo, QStringLiteral("x"));
        QVERIFY(guardar(page));
        QVERIFY(!page->hayCambiosSinGuardar());
    }

    // Without a company key nothing is read or written, and edits never mark the page; after a failed load the
    // page says so and saves nothing until a new read succeeded.
    void withoutCompanyOrLoadNothingIsChanged() {
        // Reads of the settings of the company named here fail, answered so by the test's proxy.
        QByteArray fallanLecturasDe;
        // The proxy stands between the client and the real backend. It is declared after the
        // string its handler captures by reference, and so is destroyed before it.
        ProxyBackend proxy(backend.url());
        // An empty result lets the request through to the backend. Only reads of the settings
        // table that filter on the named company get the canned error, so signing in, the shell's
        // own reads and all writes still work while the fault is set.
        proxy.interceptar = [&](const RecordedRequest &r) -> std::optional<CannedResponse> {
            if (fallanLecturasDe.isEmpty() || r.method != "GET" || r.path() != "/rest/v1/configuracion_envios" ||
                !r.rawParams("tenant_id").contains("eq." + fallanLecturasDe))
                return std::nullopt;
            return CannedResponse{400,
                                  R"({"code":"P0001","details":null,"hint":null,)"
                                  R"("message":"lectura rechazada por la prueba"})",
                                  {{"Content-Type", "application/json"}}};
        };
        // The client is pointed at the proxy before abrir() signs in, so that the page's requests
        // from the first one on pass through it.
        SupabaseClient::initialize(proxy.url(), backend.anonKey());
        TestBackend::UserOptions o;
        o.rol = Rol::Administrador;
        const TestBackend::User sinEmpresa = backend.createUser(o);
        Pagina p = abrir(sinEmpresa);
        EnviosAjustesScreen *page = p.page;
        QVERIFY(!page->tenantId());
        page->abrirSeccion(QStringLiteral("prioridad"));
        tocar(interruptor(page, "ordenar_por_fecha"));
        // With no company there is nowhere to save to, so an edit must not make the page ask about
        // unsaved changes when the user leaves.
        QVERIFY(!page->hayCambiosSinGuardar());
        qsizetype dicho = Ui::snackMark();
        QVERIFY(!guardar(page));
        QTRY_COMPARE(Ui::newestSnackSince(dicho), QStringLiteral("Error: No se puede guardar la configuración: tu "
                                                                 "usuario no tiene una empresa asignada."));
        // The self-service card says it cannot work.
        page->abrirSeccion(QStringLiteral("envios_calculos"));
        QVERIFY(page->findChild<QWidget *>(QStringLiteral("autoservicioSinEmpresa"))->isVisible());
        QVERIFY(!page->findChild<QWidget *>(QStringLiteral("autoservicioConEmpresa"))->isVisible());
        QVERIFY(Ui::showsText(page, QStringLiteral("No se pudo identificar la empresa. Recarga la página.")));

        // A read that fails: no row id, the failure said in place of the settings, and no save over the row it
        // could not read; "Reintentar" reads it, and the page saves and watches again.
        const Empresa e = empresa();
        // The stored values are the opposite of the page's defaults, which are off for the date
        // and on for the distance. If the page saved its defaults over the row it could not read,
        // both columns would change and the comparison with `guardada` would fail.
        QVERIFY(backend.exec(QStringLiteral("update configuracion_envios set ordenar_por_fecha = true, "
                                            "ordenar_por_distancia = false where tenant_id = ?::uuid"),
                             {e.company.id}));
        const QJsonObject guardada = fila(e.company.id);
        // The fault covers just the opening of this page. It is lifted straight afterwards, so the
        // row stays unread until the user presses "Reintentar".
        fallanLecturasDe = e.company.id.toUtf8();
        Pagina q = abrir(e.admin);
        fallanLecturasDe.clear();
        QVERIFY(!q.page->filaId());
        auto *aviso = q.page->findChild<QLabel *>(QStringLiteral("errorCarga"));
        QVERIFY(aviso && aviso->isVisible());
        QVERIFY2(aviso->text().startsWith(QStringLiteral("Error al cargar configuración: ")),
                 qPrintable(aviso->text()));
        QVERIFY(!q.page->findChild<QPushButton *>(QStringLiteral("guardarCambios"))->isEnabled());
        QSignalSpy fin(q.page, &EnviosAjustesScreen::guardadoTerminado);
        dicho = Ui::snackMark();
        // The button is disabled, so a press would prove nothing about the save itself. Calling
        // the method directly shows that it refuses too, ends with false and says why.
        q.page->_guardarConfiguracion();
        QTRY_COMPARE(fin.size(), 1);
        QCOMPARE(fin.first().first().toBool(), false);
        QTRY_VERIFY2(
            Ui::newestSnackSince(dicho).startsWith(QStringLiteral("Error: No se puede guardar la configuración: ")),
            qPrintable(Ui::snacksSince(dicho).join(" | ")));
        // The whole row is compared, so a write to any of its columns would be noticed.
        QCOMPARE(fila(e.company.id), guardada);
        QSignalSpy cargada(q.page, &EnviosAjustesScreen::cargaTerminada);
        QVERIFY(Ui::click(q.page, QStringLiteral("Reintentar")));
        QVERIFY(cargada.wait(kEsperaLarga));
        QVERIFY(!aviso->isVisible());
        q.page->abrirSeccion(QStringLiteral("prioridad"));
        // On is the stored value and off the default, so this shows that the retry read the row.
        QVERIFY(interruptor(q.page, "ordenar_por_fecha")->isChecked());
        tocar(interruptor(q.page, "ordenar_por_fecha"));
        QVERIFY(q.page->hayCambiosSinGuardar());
        QVERIFY(guardar(q.page));
        QCOMPARE(filas(e.company.id).size(), 1);
        QCOMPARE(fila(e.company.id).value("ordenar_por_fecha"), QJsonValue(false));
    }

    // Leaving through the shell's menu with changes: "Guardar cambios" saves and leaves, "Deshacer" reloads what
    // is stored and leaves, no answer stays; a save that fails keeps the user on the page with his changes.
    void leavingThroughTheMenu_data() {
        QTest::addColumn<QString>("respuesta");
        QTest::addColumn<bool>("falla");
        QTest::addColumn<bool>("sale");
        // Null stands for a row that no save has touched, since a new company's row holds null
        // here. True stands for the edit having been saved.
        QTest::addColumn<QJsonValue>("guardado"); // ordenar_por_fecha stored afterwards
        QTest::newRow("save") << "Guardar cambios" << false << true << QJsonValue(true);
        QTest::newRow("save fails") << "Guardar cambios" << true << false << QJsonValue(QJsonValue::Null);
        QTest::newRow("undo") << "Deshacer" << false << true << QJsonValue(QJsonValue::Null);
        QTest::newRow("no answer") << "" << false << false << QJsonValue(QJsonValue::Null);
    }
    void leavingThroughTheMenu() {
        QFETCH(QString, respuesta);
        QFETCH(bool, falla);
        QFETCH(bool, sale);
        QFETCH(QJsonValue, guardado);
        const Empresa e = empresa();
        Pagina p = abrir(e.admin);
        // A QPointer, because leaving destroys the page: it turns null by itself, which is both
        // how the test sees that the page has ended and what keeps it from using a dead pointer.
        QPointer<EnviosAjustesScreen> page = p.page;
        SharedLayout *shell = shellOf(*p.app);
        // The shell learns the user's role after the page is up, so the test waits for it before
        // using the menu.
        QTRY_VERIFY_WITH_TIMEOUT(shell->userRole().has_value(), kEsperaLarga);
        page->abrirSeccion(QStringLiteral("prioridad"));
        tocar(interruptor(page, "ordenar_por_fecha"));
        page->abrirSeccion(QStringLiteral("notificaciones"));
        // The two edits go to different tables, so the checks at the end can tell whether both
        // were saved or neither.
        tocar(interruptor(page, "whatsapp_emisores"));
        std::unique_ptr<WriteFault> limpiar =
            falla ? fallarEscrituras("configuracion_envios", "tenant_id", e.company.id) : nullptr;
        QVERIFY(Ui::click(shell, QStringLiteral("Emisores/Envia")));
        QVERIFY(responder(respuesta));
        if (sale) {
            // The shell is looked up anew on each poll, since the new page brings its own and the
            // old one is on its way out.
            QTRY_VERIFY_WITH_TIMEOUT(shellOf(*p.app) && shellOf(*p.app)->currentRoute() == "emisores", kEsperaLarga);
            QTRY_VERIFY(!page);
        } else {
            if (falla)
                QTRY_VERIFY_WITH_TIMEOUT(textoSnack(page).startsWith(QStringLiteral("Error al guardar: ")),
                                         kEsperaLarga);
            // To show that nothing happens, the test first lets queued calls run and requests end.
            // A navigation that was merely late would otherwise slip past the checks below.
            drainQueuedCalls();
            QVERIFY(waitUntilClientIdle());
            QCOMPARE(shellOf(*p.app), shell);
            QVERIFY(page && page->hayCambiosSinGuardar());
            QVERIFY(page->configuracion().ordenarPorFecha);
        }
        limpiar.reset();
        QCOMPARE(fila(e.company.id).value("ordenar_por_fecha"), guardado);
        // A stored boolean in `guardado` means that the save went through, and then the switch
        // that was turned off must be false in tenants. With Null nothing was saved and it must
        // still be true. The expression covers both cases.
        QCOMPARE(empresaFila(e.company.id).value("whatsapp_emisores").toBool(), !guardado.isBool());
    }

    // Under the integrations page the settings page is still asked: the menu of the integrations page's shell
    // asks about its changes, and leaving ends both pages, so no hidden settings page or shell stays alive with
    // its channels.
    void leavingFromTheIntegrationsPage_data() {
        QTest::addColumn<QString>("respuesta");
        QTest::addColumn<bool>("sale");
        QTest::addColumn<QJsonValue>("guardado"); // ordenar_por_fecha stored afterwards
        QTest::newRow("save") << "Guardar cambios" << true << QJsonValue(true);
        QTest::newRow("undo") << "Deshacer" << true << QJsonValue(QJsonValue::Null);
        QTest::newRow("no answer") << "" << false << QJsonValue(QJsonValue::Null);
    }
    void leavingFromTheIntegrationsPage() {
        QFETCH(QString, respuesta);
        QFETCH(bool, sale);
        QFETCH(QJsonValue, guardado);
        const Empresa e = empresa();
        Pagina p = abrir(e.admin);
        QPointer<EnviosAjustesScreen> page = p.page;
        page->abrirSeccion(QStringLiteral("prioridad"));
        tocar(interruptor(page, "ordenar_por_fecha"));
        // This section is a page of its own, pushed over the settings page with its own shell. The
        // unsaved edit now sits in a page that is hidden below.
        page->abrirSeccion(QStringLiteral("integraciones"));
        QTRY_VERIFY(p.app->current() && p.app->current()->findChild<IntegracionesScreen *>());
        QPointer<QWidget> integraciones = p.app->current();
        SharedLayout *shell = shellOf(*p.app);
        // The shell on top is now the one of the integrations page, with its own route, so the
        // click further down goes to its menu and not to that of the settings page.
        QCOMPARE(shell->currentRoute(), QStringLiteral("ajustes"));
        QTRY_VERIFY_WITH_TIMEOUT(shell->userRole().has_value(), kEsperaLarga);
        QVERIFY(Ui::click(shell, QStringLiteral("Emisores/Envia")));
        QVERIFY(responder(respuesta));
        if (sale) {
            QTRY_VERIFY_WITH_TIMEOUT(shellOf(*p.app) && shellOf(*p.app)->currentRoute() == "emisores", kEsperaLarga);
            // A depth of one shows that the new page took the place of both others instead of
            // being pushed over them.
            QCOMPARE(p.app->navigator()->depth(), 1);
            QTRY_VERIFY(!page && !integraciones);
            // Counts the live channels with the name the shell uses. Two shells were open before
            // leaving and a third came with the new page, so a count that settles at 1 shows that
            // the first two closed theirs.
            const auto canalesDelShell = [] {
                const QList<RealtimeChannel *> canales = supabase().channels();
                return std::count_if(canales.cbegin(), canales.cend(),
                                     [](RealtimeChannel *c) { return c->name() == "notificaciones_chat_admin"; });
            };
            QTRY_COMPARE_WITH_TIMEOUT(canalesDelShell(), 1, kEsperaLarga);
        } else {
            drainQueuedCalls();
            QVERIFY(waitUntilClientIdle());
            QCOMPARE(p.app->current(), integraciones.data());
            QVERIFY(page && page->hayCambiosSinGuardar());
        }
        QCOMPARE(fila(e.company.id).value("ordenar_por_fecha"), guardado);
    }

    // The shell's sign-out is a way out too: it asks about the changes first, from the settings page or from the
    // integrations page above it, and its own question follows only when the answer lets the page go.
    void signingOutAsksFirst_data() {
        QTest::addColumn<bool>("desdeIntegraciones");
        QTest::addColumn<QString>("respuesta");
        QTest::addColumn<QJsonValue>("guardado"); // ordenar_por_fecha stored afterwards
        // Both places are tried with the same three answers, which makes six rows.
        for (const bool arriba : {false, true}) {
            const char *donde = arriba ? "integrations page" : "settings page";
            QTest::addRow("%s, save", donde) << arriba << "Guardar cambios" << QJsonValue(true);
            QTest::addRow("%s, undo", donde) << arriba << "Deshacer" << QJsonValue(QJsonValue::Null);
            QTest::addRow("%s, no answer", donde) << arriba << "" << QJsonValue(QJsonValue::Null);
        }
    }
    void signingOutAsksFirst() {
        QFETCH(bool, desdeIntegraciones);
        QFETCH(QString, respuesta);
        QFETCH(QJsonValue, guardado);
        const Empresa e = empresa();
        Pagina p = abrir(e.admin);
        QPointer<EnviosAjustesScreen> page = p.page;
        page->abrirSeccion(QStringLiteral("prioridad"));
        tocar(interruptor(page, "ordenar_por_fecha"));
        if (desdeIntegraciones) {
            page->abrirSeccion(QStringLiteral("integraciones"));
            QTRY_VERIFY(p.app->current() && p.app->current()->findChild<IntegracionesScreen *>());
        }
        // The page on top is remembered as a pointer that notices deletion: it must still be the
        // current one if the user gives no answer, and must be gone after the sign-out.
        QPointer<QWidget> arriba = p.app->current();
        SharedLayout *shell = shellOf(*p.app);
        QTRY_VERIFY_WITH_TIMEOUT(shell->userRole().has_value(), kEsperaLarga);
        QVERIFY(Ui::click(shell, QStringLiteral("Cerrar Sesión")));
        QVERIFY(responder(respuesta));
        if (respuesta.isEmpty()) {
            drainQueuedCalls();
            QVERIFY(waitUntilClientIdle());
            // The sign-out's own question may follow only an answer that lets the page go. It is
            // looked for after the queue is drained, so that a dialog opening late would be
            // caught.
            QVERIFY(!Ui::dialog(QStringLiteral("Cerrar Sesión")));
            QCOMPARE(p.app->current(), arriba.data());
            QVERIFY(page && page->hayCambiosSinGuardar());
            QVERIFY(supabase().auth().currentSession());
        } else {
            QDialog *pregunta = nullptr;
            QVERIFY(QTest::qWaitFor(
                [&pregunta] { return (pregunta = Ui::dialog(QStringLiteral("Cerrar Sesión"))) != nullptr; },
                kEsperaLarga));
            // The menu entry, the dialog's title and its button share one text, so the click is
            // limited to the dialog.
            QVERIFY(Ui::click(pregunta, QStringLiteral("Cerrar Sesión")));
            QTRY_COMPARE_WITH_TIMEOUT(p.app->currentName(), QStringLiteral("LoginSupabaseScreen"), kEsperaLarga);
            QTRY_VERIFY(!page && !arriba);
            // The login page can appear before the session has been ended, so the end of the
            // session is waited for separately.
            QTRY_VERIFY_WITH_TIMEOUT(!supabase().auth().currentSession(), kEsperaLarga);
        }
        QCOMPARE(fila(e.company.id).value("ordenar_por_fecha"), guardado);
    }

    // "Deshacer" puts back what is stored, the WhatsApp switches included, before the shell moves on.
    void undoReloadsTheStoredValues() {
        const Empresa e = empresa();
        Pagina p = abrir(e.admin);
        EnviosAjustesScreen *page = p.page;
        page->abrirSeccion(QStringLiteral("notificaciones"));
        tocar(interruptor(page, "whatsapp_emisores"));
        tocar(interruptor(page, "notificaciones_emisores"));
        auto respuesta = std::make_shared<QString>();
        // The call comes back as soon as the dialog is waiting, with the string still empty. It is
        // filled once the answer has been handled, reload included, so waiting for "continuar"
        // below also waits for the stored values to be back.
        preguntarAlSalir(page, respuesta);
        QVERIFY(responder(QStringLiteral("Deshacer")));
        QTRY_COMPARE_WITH_TIMEOUT(*respuesta, QStringLiteral("continuar"), kEsperaLarga);
        // One switch from each table: reading back the settings row alone would leave the WhatsApp
        // switch as the user had set it.
        QVERIFY(page->whatsappEmisores());
        QVERIFY(page->configuracion().notificacionesEmisores);
        QVERIFY(!page->hayCambiosSinGuardar());
    }

    // The back arrow: nothing asked without changes; with changes the same three answers. Without a page below,
    // the orders table in the shell takes its place.
    void theBackArrow_data() {
        QTest::addColumn<bool>("cambios");
        QTest::addColumn<bool>("sobreOtra");
        QTest::addColumn<QString>("respuesta");
        QTest::addColumn<QString>("destino"); // "ordenes", "inicio" or "" (stays)
        QTest::addColumn<QJsonValue>("guardado");
        QTest::newRow("clean, nothing below") << false << false << ""
                                              << "ordenes" << QJsonValue(QJsonValue::Null);
        QTest::newRow("clean, a page below") << false << true << ""
                                             << "inicio" << QJsonValue(QJsonValue::Null);
        QTest::newRow("undo, nothing below") << true << false << "Deshacer"
                                             << "ordenes" << QJsonValue(QJsonValue::Null);
        QTest::newRow("save, a page below") << true << true << "Guardar cambios"
                                            << "inicio" << QJsonValue(true);
        // "Escape" is written out so that the row does not read like the clean ones, whose empty
        // answer means that no question comes. The body turns it into the empty string that
        // responder() expects.
        QTest::newRow("no answer") << true << false << "Escape"
                                   << "" << QJsonValue(QJsonValue::Null);
    }
    void theBackArrow() {
        QFETCH(bool, cambios);
        QFETCH(bool, sobreOtra);
        QFETCH(QString, respuesta);
        QFETCH(QString, destino);
        QFETCH(QJsonValue, guardado);
        const Empresa e = empresa();
        Pagina p = abrir(e.admin, sobreOtra);
        QPointer<EnviosAjustesScreen> page = p.page;
        if (cambios) {
            page->abrirSeccion(QStringLiteral("prioridad"));
            tocar(interruptor(page, "ordenar_por_fecha"));
        }
        tocar(page->findChild<QPushButton *>(QStringLiteral("volverAjustes")));
        if (cambios)
            QVERIFY(responder(respuesta == "Escape" ? QString() : respuesta));
        else
            QVERIFY(!Ui::dialog(QStringLiteral("Cambios sin guardar")));
        if (destino == "ordenes") {
            QTRY_VERIFY_WITH_TIMEOUT(shellOf(*p.app) && shellOf(*p.app)->currentRoute() == "ordenes", kEsperaLarga);
            // With no page below, the orders table replaces the settings page; a depth of two
            // would mean that it had been pushed over it.
            QCOMPARE(p.app->navigator()->depth(), 1);
        } else if (destino == "inicio") {
            QTRY_COMPARE_WITH_TIMEOUT(p.app->currentName(), QStringLiteral("inicio"), kEsperaLarga);
        } else {
            drainQueuedCalls();
            QVERIFY(page && page->isVisible());
        }
        if (!destino.isEmpty())
            QTRY_VERIFY(!page); // left means ended, not hidden below
        // Requests still on their way are allowed to end before the row is read, so a write that
        // should not have happened would be seen.
        QVERIFY(waitUntilClientIdle());
        QCOMPARE(fila(e.company.id).value("ordenar_por_fecha"), guardado);
    }

    // The system's back action with changes asks the same question; it only ever goes back.
    void theBackActionAsksToo() {
        const Empresa e = empresa();
        Pagina p = abrir(e.admin, true);
        QPointer<EnviosAjustesScreen> page = p.page;
        page->abrirSeccion(QStringLiteral("prioridad"));
        tocar(interruptor(page, "ordenar_por_fecha"));
        // back() has to answer at once, but the question takes time, so it returns false and the
        // page goes back by itself later if the answer allows it.
        QVERIFY(!p.app->navigator()->back()); // refused for now: the page asks
        QVERIFY(responder(QString()));
        drainQueuedCalls();
        QVERIFY(page->isVisible());
        // The second attempt shows that closing the question did not use up the guard: the page
        // has to ask again and then act on the new answer.
        QVERIFY(!p.app->navigator()->back());
        QVERIFY(responder(QStringLiteral("Guardar cambios")));
        QTRY_COMPARE_WITH_TIMEOUT(p.app->currentName(), QStringLiteral("inicio"), kEsperaLarga);
        QTRY_VERIFY(!page);
        QCOMPARE(fila(e.company.id).value("ordenar_por_fecha"), QJsonValue(true));
    }

    // Two pages of one company without a row that save at once leave one row.
    void twoPagesSavingAtOnceKeepOneRow() {
        const Empresa e = sinFila();
        // Both pages are opened before either saves, so both believe that the company has no row
        // and both would insert one.
        Pagina a = abrir(e.admin);
        Pagina b = abrir(e.admin);
        a.page->abrirSeccion(QStringLiteral("prioridad"));
        tocar(interruptor(a.page, "ordenar_por_fecha"));
        b.page->abrirSeccion(QStringLiteral("entrega"));
        tocar(interruptor(b.page, "firma_digital"));
        // Both spies are in place before the first press, so neither save can end unseen while the
        // other button is being pressed.
        QSignalSpy finA(a.page, &EnviosAjustesScreen::guardadoTerminado);
        QSignalSpy finB(b.page, &EnviosAjustesScreen::guardadoTerminado);
        tocar(a.page->findChild<QPushButton *>(QStringLiteral("guardarCambios")));
        tocar(b.page->findChild<QPushButton *>(QStringLiteral("guardarCambios")));
        QTRY_VERIFY_WITH_TIMEOUT(finA.size() == 1 && finB.size() == 1, kEsperaLarga);
        // Both saves have to succeed. The page that comes second must end up using the row the
        // other one made, and not show its user an error, so both also hold the same row id below.
        QVERIFY(finA.first().first().toBool() && finB.first().first().toBool());
        QCOMPARE(filas(e.company.id).size(), 1);
        QCOMPARE(*a.page->filaId(), *b.page->filaId());
    }

    // A double press saves once and stays one row.
    void aDoublePressSavesOnce() {
        const Empresa e = sinFila();
        Pagina p = abrir(e.admin);
        QSignalSpy fin(p.page, &EnviosAjustesScreen::guardadoTerminado);
        auto *boton = p.page->findChild<QPushButton *>(QStringLiteral("guardarCambios"));
        tocar(boton);
        // The second press falls while the first save is still running. Starting from a company
        // without a row makes a second save visible as a second row, besides a second signal.
        tocar(boton);
        QTRY_COMPARE_WITH_TIMEOUT(fin.size(), 1, kEsperaLarga);
        // One signal has already arrived here. Waiting for the client to fall idle gives a second
        // save time to finish and be counted.
        QVERIFY(waitUntilClientIdle());
        QCOMPARE(fin.size(), 1);
        QCOMPARE(filas(e.company.id).size(), 1);
    }

    // An employee who reaches the page past the shell writes nothing: the backend refuses the settings.
    void anEmployeeWritesNothing() {
        const Empresa e = empresa();
        const TestBackend::User empleado = backend.createUser(e.company, Rol::Empleado);
        // The page is opened directly, without the menu, and its load ends as usual. What stops
        // the employee is the refusal of the write.
        Pagina p = abrir(empleado);
        p.page->abrirSeccion(QStringLiteral("prioridad"));
        tocar(interruptor(p.page, "ordenar_por_fecha"));
        const qsizetype dicho = Ui::snackMark();
        QVERIFY(!guardar(p.page));
        QTRY_VERIFY2(Ui::newestSnackSince(dicho).startsWith(QStringLiteral("Error al guardar: ")),
                     qPrintable(Ui::snacksSince(dicho).join(" | ")));
        QCOMPARE(fila(e.company.id).value("ordenar_por_fecha"), QJsonValue::Null);
        QVERIFY(p.page->hayCambiosSinGuardar());
    }

    // A price saved here is the price the create-order page then computes.
    void theSavedPriceIsTheOrderPagesPrice() {
        const Empresa e = empresa();
        Pagina p = abrir(e.admin);
        EnviosAjustesScreen *page = p.page;
        page->abrirSeccion(QStringLiteral("envios_calculos"));
        tocar(interruptor(page, "calculo_automatico_por_libras"));
        escribir(campo(page, "precio_por_libra"), QStringLiteral("7.25"));
        escribir(campo(page, "costo_envio"), QStringLiteral("3"));
        // The save has to be over before the order page is opened, because that page reads the
        // settings for itself when it loads.
        QVERIFY(guardar(page));
        auto *crear = new CrearOrdenScreen;
        QSignalSpy config(crear, &CrearOrdenScreen::configuracionCargada);
        p.app->navigator()->push(crear, Transition::None);
        // The price is worked out from the loaded settings, so the weight is typed only after they
        // have arrived.
        QVERIFY(config.wait(kEsperaLarga));
        escribir(crear->seccionBultos()->peso(), QStringLiteral("10"));
        // 10 pounds × 7.25 is 72.50, and the shipping cost of 3 makes 75.50.
        QCOMPARE(crear->seccionPago()->precio()->text(), QStringLiteral("75.50"));
    }

    // Runs only when the environment names a folder for the pictures; otherwise it is skipped, so
    // an ordinary run writes no files.
    void screenshot() {
        const QString dir = qEnvironmentVariable("QUENZAR_SCREENSHOT_DIR");
        if (dir.isEmpty())
            QSKIP("QUENZAR_SCREENSHOT_DIR not set");
        TestBackend::CompanyOptions o;
        // The address and the amounts below fill the page with data, so that the pictures show a
        // company in use and the pounds example has a result.
        o.tenantColumns = {{"direccion", "Calle Ocho 100"}, {"municipio", "Miami"}, {"provincia", "Florida"}};
        o.settingsColumns = {{"calculo_automatico_por_libras", true}, {"precio_por_libra", 5}, {"costo_envio", 10}};
        const Empresa e = empresa(o);
        Pagina p = abrir(e.admin);
        p.app->window()->resize(1366, 900);
        QVERIFY(waitForLayout());
        p.app->window()->grab().save(QDir(dir).filePath("ajustes_grid.png"));
        for (const QString &clave :
             {QStringLiteral("envios_calculos"), QStringLiteral("impresion"), QStringLiteral("notificaciones"),
              QStringLiteral("qr_recibo"), QStringLiteral("ajustes_recogida"), QStringLiteral("rastreo")}) {
            p.page->abrirSeccion(clave);
            // The layout has to settle after a section is opened, or the picture could catch the
            // window half arranged.
            QVERIFY(waitForLayout());
            p.app->window()->grab().save(QDir(dir).filePath("ajustes_" + clave + ".png"));
        }
    }
};

// The test class is declared in a .cpp file, so the meta-object code that moc generates for it has
// to be included at the end, after the class is complete.
QUENZAR_TEST_MAIN(TestEnviosAjustesScreen)
#include "tst_envios_ajustes_screen.moc"
