// quenzar-test: backend
// quenzar-test: timeout 500
// quenzar-test: cost 72
#include "models/usuario.h"
#include "platform/app_form.h"
#include "platform/settings.h"
#include "platform/supabase/supabase_client.h"
#include "platform/ui/form_field.h"
#include "screens/acceso/login_supabase_screen.h"
#include "screens/pagos/historial_transacciones_remesas_screen.h"
#include "screens/panel/page_registry.h"
#include "services/cuentas_service.h"
#include "support/await_helpers.h"
#include "support/consola_rig.h"
#include "support/fake_capture.h"
#include "support/fake_clock.h"
#include "support/fake_platform.h"
#include "support/net_fault.h"
#include "support/orden_form_driver.h"
#include "support/proxy_backend.h"
#include "support/test_app.h"
#include "support/ui_helpers.h"
#include "support/wait_bounds.h"
#include "support/write_fault.h"
#include "widgets/plataforma/dialogos_empresa.h"

#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QStackedWidget>

using namespace ConsolaRig;
using OrdenFormDriver::tocar;

// The platform console's frame and its companies area against the local backend, as the platform administrator
// uses it and as a company's staff would try it: the list with its statistics and filter, creating a company
// whose administrator then signs in, each message of creation, editing with and without an administrator,
// activation and what it does to the company's users, deletion behind the typed slug, and the logo.
class TestSuperAdminDashboard : public QObject {
    Q_OBJECT

    TestBackend &backend = TestBackend::instance();

    static QString slugNuevo() { return "consola-" + TestBackend::randomToken(8).toLower(); }

    // Fills the create dialog; empty texts leave a field empty.
    void llenarCreacion(DialogoEmpresa *d, const QString &nombre, const QString &adminEmail, const QString &password,
                        const QString &adminNombre) {
        // Writing the name also fills the slug field, as createCompanyThenItsAdministratorSignsIn
        // checks, so a test that wants another slug writes it after calling this helper.
        escribir(d->nombre(), nombre);
        escribir(d->adminEmail(), adminEmail);
        escribir(d->adminPassword(), password);
        escribir(d->adminNombre(), adminNombre);
    }

    // Taps the real button, then leaves it to dialogo() to give back the dialog that opened under
    // the page. The caller must be on the companies area, where that button is.
    DialogoEmpresa *abrirCreacion(SuperAdminDashboardScreen *page) {
        QPushButton *nueva = page->findChild<QPushButton *>(QStringLiteral("botonNuevaEmpresa"));
        tocar(nueva);
        return dialogo<DialogoEmpresa>(page);
    }

    // Reads the stored row straight from the database, so a test sees what was really written and
    // not what the console's model shows. An empty map stands for "no such row", which the
    // deletion and staff tests rely on.
    QVariantMap tenant(const QString &id) {
        const auto r = backend.query("select * from tenants where id = ?::uuid", {id});
        return r.isEmpty() ? QVariantMap() : r.first();
    }

    static QImage imagen(int ancho, int alto, const QColor &color) {
        QImage png(ancho, alto, QImage::Format_ARGB32);
        // A QImage built from a size holds uninitialised pixels, so the fill is what makes the
        // picture the same on every run.
        png.fill(color);
        return png;
    }

    // The gallery gives this picture at each pick.
    static FakeImagePicker *pickerWith(int ancho, int alto, const QColor &color) {
        // The picker is handed back so that a test can change its picture, make it cancel between
        // picks, or count how often it was asked.
        FakeImagePicker *picker = FakeImagePicker::install();
        picker->picture = imagen(ancho, alto, color);
        return picker;
    }

private Q_SLOTS:
    void initTestCase() {
        // A failure here makes QtTest skip the test functions, so a backend that is down gives one
        // message with its reason instead of a long row of timeouts.
        QVERIFY2(backend.available(), qPrintable(backend.problem()));
        administradorPlataforma();
    }
    // QtTest calls this before each test function and, in the data-driven ones, before each row,
    // so every row starts from the same preparation.
    void init() { prepararEscritorio(); }

    // The frame: the three areas, the title, the push button outside the support area, and the support desk
    // opened anew after "Actualizar".
    void frameAndAreas() {
        // The sign-in comes before abrir(), because the page starts loading as it opens and does
        // so with the session the client has at that moment.
        entrarComoPlataforma();
        Consola c = abrir();
        SuperAdminDashboardScreen *page = c.page;
        // abrir() returns once the first load has ended, so the state can be read at once without
        // waiting.
        QVERIFY(!page->cargandoEmpresas());
        QCOMPARE(page->area(), SuperAdminDashboardScreen::AdminMenu::empresas);
        QCOMPARE(page->findChild<QLabel *>(QStringLiteral("tituloArea"))->text(), QStringLiteral("Empresas"));
        QVERIFY(page->botonPush()->isVisible());
        QCOMPARE(page->contenido()->objectName(), QStringLiteral("areaEmpresas"));

        QVERIFY(Ui::click(page, QStringLiteral("Soporte")));
        QCOMPARE(page->findChild<QLabel *>(QStringLiteral("tituloArea"))->text(), QStringLiteral("Soporte"));
        QVERIFY(!page->botonPush()->isVisible());
        // Kept to tell the old support widget from the one built by the reload. Afterwards it is
        // only compared, never dereferenced, because the reload may have deleted it.
        QWidget *soporte = page->contenido();
        QCOMPARE(soporte->objectName(), PageRegistry::name(PageId::SoporteSuperAdminScreen));
        captura(c.app->window(), QStringLiteral("consola-soporte"));
        // The tap runs inside esperarRecarga(), so the wait already covers a reload that starts,
        // or even ends, during the tap.
        esperarRecarga(page, [&] { tocar(page->findChild<QPushButton *>(QStringLiteral("botonActualizar"))); });
        QCOMPARE(page->contenido()->objectName(), PageRegistry::name(PageId::SoporteSuperAdminScreen));
        QVERIFY(page->contenido() != soporte);

        QVERIFY(Ui::click(page, QStringLiteral("Usuarios")));
        QCOMPARE(page->area(), SuperAdminDashboardScreen::AdminMenu::usuarios);
        // Checked again after leaving the support area: a page that hid the button there and did
        // not bring it back would pass the check at the start but not this one.
        QVERIFY(page->botonPush()->isVisible());
        QVERIFY(Ui::click(page, QStringLiteral("Empresas")));
        QCOMPARE(page->contenido()->objectName(), QStringLiteral("areaEmpresas"));
    }

    // The list with statistics and totals, the filter (a company without `activo` is under "Todos" only) and
    // the menu each company offers.
    void listFilterAndMenu() {
        // Three companies cover the three states of `activo`: true here, false next, and null,
        // which is written by SQL after the third is created. They are created in this order,
        // which the check of the list's order relies on.
        const auto activa = backend.createCompany({.nombre = "activa consola"});
        backend.createUser(activa, Rol::Administrador);
        // One order with a price of 1234.5 and a remittance of 250, dated now so that it falls in
        // the month the card shows. It names no currency, and its money is expected under CUP.
        QVERIFY(backend.exec("insert into ordenes (tenant_id, estado, precio_total_envio, tiene_remesa, "
                             "cantidad_remesa, fecha_creacion) values (?::uuid, 'POR ENVIAR', 1234.5, true, 250, "
                             "?::timestamp)",
                             {activa.id, QDateTime::currentDateTime().toString(Qt::ISODate)}));
        const auto inactiva = backend.createCompany({.activo = false});
        const auto sinValor = backend.createCompany();
        QVERIFY(backend.exec("update tenants set activo = null where id = ?::uuid", {sinValor.id}));
        entrarComoPlataforma();
        Consola c = abrir();
        SuperAdminDashboardScreen *page = c.page;
        EmpresasModel *m = page->modelo();

        // Totals over every loaded company, whatever the filter; a company without a value counts as inactive.
        int activas = 0;
        // Counted from the loaded rows and not written as a fixed number, because the backend may
        // hold companies other than the three made here. A null `activo` is no bool, so
        // toBool(false) gives false for it.
        for (const QJsonObject &e : m->empresas())
            activas += e.value("activo").toBool(false) ? 1 : 0;
        QCOMPARE(m->activas(), activas);
        // toInt() gives 0 for text that is not a plain number, so these labels must hold the bare
        // figure with no words around it.
        const auto total = [page](const char *nombre) {
            return page->findChild<QLabel *>(QString::fromLatin1(nombre))->text().toInt();
        };
        QCOMPARE(total("totalEmpresas"), m->total());
        QCOMPARE(total("totalActivas"), activas);
        // With only the three companies made here this would be 3 - 1 = 2: the one set to false
        // and the one without a value.
        QCOMPARE(total("totalInactivas"), m->total() - activas);
        QVERIFY(m->filaDe(activa.id) >= 0 && m->filaDe(inactiva.id) >= 0 && m->filaDe(sinValor.id) >= 0);
        // Newest first.
        QVERIFY(m->filaDe(sinValor.id) < m->filaDe(activa.id));

        // The card of the active company, opened: its eight figures.
        alternarTarjeta(page, activa.id);
        QVERIFY(m->expandida(activa.id));
        // The figures are taken as label and value pairs from the function of the delegate that
        // makes them, so the check covers their order and format as well as the numbers. The
        // order's 250 counts only as remittance money: the orders' figure stays $1234.50 and does
        // not become $1484.50. Its state, POR ENVIAR, counts as active and not as delivered.
        QStringList textos;
        for (const auto &mini : TarjetaEmpresaDelegate::miniStats(m->stats(activa.id), m->mes()))
            textos << mini.etiqueta + "=" + mini.valor;
        // The orders' money is what they charged their senders: the price, which holds the remittance counted in
        // its currency.
        QCOMPARE(textos,
                 QStringList({"Usuarios=1", "Órdenes=1", "Activas=1", "Entregadas=0", "Emisores=0", "Destinatarios=0",
                              "Dinero Órdenes (Mes)=$1234.50 CUP", "Dinero Remesas (Mes)=$250.00 CUP"}));
        captura(c.app->window(), QStringLiteral("consola-1366x900"));

        // From here on each chip is checked against all three companies, so one that shows too
        // much fails just as one that shows too little.
        tocar(page->findChild<QPushButton *>(QStringLiteral("chipActivos")));
        QVERIFY(m->filaDe(activa.id) >= 0);
        QCOMPARE(m->filaDe(inactiva.id), -1);
        QCOMPARE(m->filaDe(sinValor.id), -1);
        tocar(page->findChild<QPushButton *>(QStringLiteral("chipInactivos")));
        QCOMPARE(m->filaDe(activa.id), -1);
        QVERIFY(m->filaDe(inactiva.id) >= 0);
        // The totals count a company without a value as inactive, but this chip leaves it out. The
        // two rules differ on purpose of the test, so a change to one must not be carried over to
        // the other.
        QCOMPARE(m->filaDe(sinValor.id), -1);
        // The filter stays across a reload.
        esperarRecarga(page, [&] { tocar(page->findChild<QPushButton *>(QStringLiteral("botonActualizar"))); });
        // `m` is still the page's model after the reload: the reload fills the same object again.
        // Both the model's filter and the checked chip are read, since they could drift apart.
        QCOMPARE(m->filtro(), EmpresasModel::kInactivos);
        QVERIFY(page->findChild<QPushButton *>(QStringLiteral("chipInactivos"))->isChecked());
        // The menu of an inactive company offers "Activar" in second place; the active company's
        // menu, read below, has "Desactivar" in that same place.
        QMenu *menu = abrirMenu(page, inactiva.id);
        QVERIFY(menu);
        QCOMPARE(textosMenu(menu), QStringList({"Editar", "Activar", "Editar Configuración VoIP", "Cambiar Logo",
                                                "Cambiar Contraseña", "Ver Detalles", "Eliminar"}));
        // The menu is a popup and would take the input meant for the page, so it is closed before
        // the next tap.
        menu->close();
        tocar(page->findChild<QPushButton *>(QStringLiteral("chipTodos")));
        QVERIFY(m->filaDe(sinValor.id) >= 0);
        menu = abrirMenu(page, activa.id);
        QVERIFY(menu);
        QCOMPARE(textosMenu(menu).at(1), QStringLiteral("Desactivar"));
        menu->close();

        // Details show the row as loaded.
        QVERIFY(elegirEnMenu(page, activa.id, QStringLiteral("Ver Detalles")));
        // The dialog is looked up anew at each try, since it may not exist yet when the menu
        // action returns. The null check comes before isVisible(), so an early try fails quietly
        // instead of crashing.
        QDialog *detalles = nullptr;
        QTRY_VERIFY((detalles = page->findChild<QDialog *>(QStringLiteral("dialogoDetallesEmpresa"))) &&
                    detalles->isVisible());
        QVERIFY(Ui::showsText(detalles, "ID: " + activa.id));
        QVERIFY(Ui::showsText(detalles, "Slug: " + activa.slug));
        // The company was created here without giving an e-mail, and the dialog must show a mark
        // for that instead of an empty value.
        QVERIFY(Ui::showsText(detalles, QStringLiteral("Email: N/A")));
        QVERIFY(Ui::showsText(detalles, QStringLiteral("Estado: ACTIVO")));
        captura(detalles, QStringLiteral("dialogo-detalles-empresa"));
        QVERIFY(Ui::click(detalles, QStringLiteral("Cerrar")));
    }

    // The money of the month per currency, as the company's report has it: USD and CUP stay apart, and an order
    // is placed in its month by its creator's own date (`fecha_creacion`), not by when the server stored it.
    void monthMoneyPerCurrencyAsTheReport() {
        // Both pages take "this month" from this one moment.
        FakeClock reloj(QDateTime::currentDateTime());
        // The dates of the test data come from the same clock as the pages' month, so a run that
        // crosses midnight at the end of a month does not put the orders in one month and the
        // pages in another.
        const QDate hoy = reloj.now().date();
        const QDate primero(hoy.year(), hoy.month(), 1);
        // Gives a date and time with no zone, such as 2024-05-01T00:00:30, which PostgreSQL's
        // `timestamp` stores as written. With a zone shift, the orders at the edge of the month
        // could change sides.
        const auto momento = [](const QDate &dia, const char *hora) {
            return dia.toString(Qt::ISODate) + QLatin1Char('T') + QLatin1String(hora);
        };
        // Builds one insert from a map of columns. `creada` goes into the SQL text itself, because
        // it is an expression such as now() that the server must evaluate and that a bound value
        // could not carry. For this reason `valores` has one entry fewer than `nombres`.
        const auto orden = [this](const QString &empresa, const QVariantMap &columnas, const QString &creada) {
            QStringList nombres{"tenant_id", "created_at"};
            QStringList marcas{"?::uuid", creada};
            QVariantList valores{empresa};
            // Name, mark and value are added in the same turn, so they stay aligned in whatever
            // order the map gives its keys. The second order below gives fecha_creacion, moneda,
            // precio_total_envio, hence the marks "?::uuid, now(), ?::timestamp, ?, ?" with four
            // values: the company, the date, USD and 250.
            for (auto it = columnas.cbegin(); it != columnas.cend(); ++it) {
                nombres << it.key();
                marcas << (it.key().startsWith("fecha") ? "?::timestamp" : "?");
                valores << it.value();
            }
            return backend.exec(
                QStringLiteral("insert into ordenes (%1) values (%2)").arg(nombres.join(", "), marcas.join(", ")),
                valores);
        };
        // The five orders of this company differ in the currency of the price, the currency of
        // collection and the side of the month's edge they fall on, so each wrong rule gives a
        // different sum.
        const auto mixta = backend.createCompany({.nombre = "mixta consola"});
        const auto adminMixta = backend.createUser(mixta, Rol::Administrador);
        // The first half-minute of the month, stored by the server in the month before.
        QVERIFY(orden(mixta.id,
                      {{"fecha_creacion", momento(primero, "00:00:30")},
                       {"precio_total_envio", 400},
                       {"moneda", "USD"},
                       {"moneda_precio_total_envio", "USD"}},
                      "now() - interval '40 days'"));
        // No moneda_precio_total_envio here: the price must then be counted in the order's
        // `moneda`, so this adds 250 to USD.
        QVERIFY(orden(mixta.id,
                      {{"fecha_creacion", momento(hoy, "08:00:00")}, {"precio_total_envio", 250}, {"moneda", "USD"}},
                      "now()"));
        // The plain CUP case: 500 for the orders and, kept apart from it, 100 for the remittances.
        QVERIFY(orden(mixta.id,
                      {{"fecha_creacion", momento(hoy, "09:00:00")},
                       {"precio_total_envio", 500},
                       {"moneda", "CUP"},
                       {"moneda_precio_total_envio", "CUP"},
                       {"tiene_remesa", true},
                       {"cantidad_remesa", 100}},
                      "now()"));
        // Priced in USD, to be collected in CUP: its price is USD money.
        QVERIFY(orden(mixta.id,
                      {{"fecha_creacion", momento(hoy, "10:00:00")},
                       {"precio_total_envio", 30},
                       {"moneda", "CUP"},
                       {"moneda_precio_total_envio", "USD"}},
                      "now()"));
        // The last half-minute of the month before, stored by the server in this one.
        QVERIFY(orden(mixta.id,
                      {{"fecha_creacion", momento(primero.addDays(-1), "23:59:30")},
                       {"precio_total_envio", 75},
                       {"moneda", "CUP"},
                       {"moneda_precio_total_envio", "USD"},
                       {"tiene_remesa", true},
                       {"cantidad_remesa", 20}},
                      "now()"));
        // A company with a single currency and no remittance: it must show one line for its orders
        // and a zero, not an empty text, for its remittances.
        const auto soloCup = backend.createCompany({.nombre = "solo cup consola"});
        QVERIFY(orden(soloCup.id,
                      {{"fecha_creacion", momento(hoy, "07:00:00")}, {"precio_total_envio", 1500}, {"moneda", "CUP"}},
                      "now()"));

        entrarComoPlataforma();
        Consola c = abrir();
        EmpresasModel *m = c.page->modelo();
        // The month is kept as year and month, such as 2024-05, and must be the one of the fake
        // clock.
        QCOMPARE(m->mes(), hoy.toString("yyyy-MM"));
        // Keeps only the money figures of the card, so the counts of users and orders do not
        // matter to this test. Amounts in several currencies share one value, split by a line
        // break.
        const auto dinero = [m](const QString &id) {
            QStringList textos;
            for (const auto &mini : TarjetaEmpresaDelegate::miniStats(m->stats(id), m->mes()))
                if (mini.etiqueta.startsWith(QStringLiteral("Dinero")))
                    textos << mini.etiqueta + "=" + mini.valor;
            return textos;
        };
        // USD is 400 + 250 + 30 = 680 and CUP is 500. The 75 USD and the remittance of 20 from the
        // last day of the month before are left out. Were the month taken from created_at, the 400
        // would drop out and the 75 come in, giving 355 USD and 120 CUP of remittances.
        QCOMPARE(dinero(mixta.id),
                 QStringList({"Dinero Órdenes (Mes)=$500.00 CUP\n$680.00 USD", "Dinero Remesas (Mes)=$100.00 CUP"}));
        QCOMPARE(dinero(soloCup.id),
                 QStringList({"Dinero Órdenes (Mes)=$1500.00 CUP", "Dinero Remesas (Mes)=$0.00 CUP"}));
        alternarTarjeta(c.page, mixta.id);
        QTRY_VERIFY(m->expandida(mixta.id));
        captura(c.app->window(), QStringLiteral("consola-dinero-por-moneda"));

        // The company's own report, this month: the same figures per currency.
        QVERIFY(signInClient(adminMixta.email, adminMixta.password));
        // The client now holds the session of the company's administrator, so the console opened
        // above must not be used any more in this test. The report runs in an app window of its
        // own.
        AppHarness app;
        app.window()->resize(1366, 900);
        auto *reporte = new HistorialTransaccionesRemesasScreen;
        app.start(reporte);
        app.window()->show();
        // The report loads on its own once it is shown. The month chip is tapped only after that
        // first load, so the totals compared below come from the chip and not from a load still on
        // its way.
        QTRY_VERIFY_WITH_TIMEOUT(reporte->cargado(), kEsperaLarga);
        tocar(reporte->chipFecha(FiltroFecha::Mensual));
        // Sorts the lines, because the order in which the report lists its currencies is not what
        // is compared here. As text, "$500.00 CUP" comes before "$680.00 USD".
        const auto lineas = [reporte](const char *nombre) {
            QStringList l = reporte->findChild<QLabel *>(QLatin1String(nombre))->text().split(u'\n');
            l.sort();
            return l.join(u'\n');
        };
        QTRY_COMPARE(lineas("totalTransacciones"), QStringLiteral("$500.00 CUP\n$680.00 USD"));
        // Read without waiting: once the first total shows the month's figures, the second must
        // already show them too.
        QCOMPARE(lineas("totalRemesas"), QStringLiteral("$100.00 CUP"));
    }

    // The onboarding road: the platform administrator creates a company, and its administrator signs in on the
    // same run and lands on his company's orders.
    void createCompanyThenItsAdministratorSignsIn() {
        entrarComoPlataforma();
        Consola c = abrir();
        SuperAdminDashboardScreen *page = c.page;
        DialogoEmpresa *d = abrirCreacion(page);
        QVERIFY(d);
        const QString token = TestBackend::randomToken(6).toLower();
        escribir(d->nombre(), "Envíos Rápidos " + token);
        // The slug comes from the name: capitals become small, each space becomes a hyphen, and
        // accented letters are dropped and not replaced by plain ones, so "Envíos Rápidos" gives
        // "envos-rpidos". The random token keeps it unique between runs.
        QCOMPARE(d->slug()->text(), "envos-rpidos-" + token);
        escribir(d->email(), "contacto@" + token + ".cu");
        escribir(d->logoUrl(), QStringLiteral("https://cdn.example.com/logo.png"));
        // The password is typed with two blanks before and one after; the sign-in at the end uses
        // it without them and so shows that they were not stored.
        const QString email = "admin-" + token + "@nueva.test";
        llenarCreacion(d, "Envíos Rápidos " + token, email, "  clave-123 ", "Ana Admin");
        captura(d, QStringLiteral("dialogo-crear-empresa"));
        // Runs the tap and gives back the message the operation ended with, so nothing after it
        // reads the database before the creation is over.
        const QString msg = esperarOperacion(page, [&] { tocar(d->botonAceptar()); });
        QCOMPARE(msg, QStringLiteral("Empresa y administrador creados exitosamente"));
        // findChild() finds the dialog as long as it is a child of the page, even when hidden, so
        // this waits until it is really gone.
        QTRY_VERIFY(!page->findChild<DialogoEmpresa *>());
        // Looked up by the slug worked out above, not by the name, and there must be exactly one
        // such row. Its id then serves to find the company in the list.
        const auto fila = backend.query("select * from tenants where slug = ?", {"envos-rpidos-" + token});
        QCOMPARE(fila.size(), 1);
        QCOMPARE(fila.first().value("logo_url").toString(), QStringLiteral("https://cdn.example.com/logo.png"));
        // The new row reaches the list only with a reload from the backend, hence the long wait.
        QTRY_VERIFY_WITH_TIMEOUT(page->modelo()->filaDe(fila.first().value("id").toString()) >= 0, kEsperaLarga);

        // He signs out of the console...
        QVERIFY(Ui::click(page, QStringLiteral("Cerrar Sesión")));
        QDialog *pregunta = nullptr;
        // The button of the page and the one of the question carry the same text, so the second
        // click is made inside the dialog: searched for in the page, it could hit the first button
        // again.
        QTRY_VERIFY((pregunta = Ui::dialog(QStringLiteral("Cerrar Sesión"))));
        QVERIFY(Ui::click(pregunta, QStringLiteral("Cerrar Sesión")));
        QTRY_COMPARE_WITH_TIMEOUT(c.app->currentName(), QStringLiteral("LoginSupabaseScreen"), kEsperaLarga);
        // With nothing to pop, the login is the only page left and there is no way back to the
        // console.
        QVERIFY(!c.app->navigator()->canPop());
        // ...and the new administrator signs in with the password as typed without its blanks.
        QWidget *login = c.app->current();
        login->findChild<FormField *>(QStringLiteral("emailField"))->lineEdit()->setText(email);
        login->findChild<FormField *>(QStringLiteral("passwordField"))
            ->lineEdit()
            ->setText(QStringLiteral("clave-123"));
        QVERIFY(Ui::click(login, QStringLiteral("INICIAR SESIÓN")));
        // The landing page shows that the account is complete: the sign-in worked, and the app
        // took the user for staff of a company and not for a platform administrator.
        QTRY_COMPARE_WITH_TIMEOUT(c.app->currentName(), QStringLiteral("DashboardScreen"), kEsperaLarga);
    }

    // Each message of the creation, with the entries kept and nothing written.
    void creationMessages_data() {
        // `caso` names the one entry that the test spoils, and `mensaje` is the message it must
        // give. Only the message of the slug in use has %1 and %2, filled during the test, because
        // that company does not exist yet when the rows are made.
        QTest::addColumn<QString>("caso");
        QTest::addColumn<QString>("mensaje");
        QTest::newRow("slug in use") << "slugUsado"
                                     << "El slug \"%1\" ya está en uso por \"%2\". Por favor, usa un "
                                        "slug diferente.";
        QTest::newRow("registered e-mail")
            << "emailUsado"
            << "El email del administrador ya está registrado. Por favor, use otro email.";
        QTest::newRow("bad e-mail") << "emailMalo"
                                    << "El formato del email no es válido. Por favor, ingresa un email válido "
                                       "(ejemplo: admin@miempresa.com)";
        QTest::newRow("short password") << "corta"
                                        << "La contraseña debe tener al menos 6 caracteres";
        QTest::newRow("no name") << "sinNombre"
                                 << "Nombre y Slug son obligatorios";
        QTest::newRow("slug with a space") << "slugEspacio"
                                           << "El slug solo puede contener letras minúsculas, números y guiones "
                                              "(ejemplo: mi-empresa-123)";
        QTest::newRow("no administrator e-mail") << "sinEmail"
                                                 << "El email del administrador es obligatorio";
        QTest::newRow("no administrator name") << "sinAdmin"
                                               << "El nombre del administrador es obligatorio";
        QTest::newRow("logo by http") << "logoHttp"
                                      << "La URL del logo debe empezar con https://";
    }
    void creationMessages() {
        QFETCH(QString, caso);
        QFETCH(QString, mensaje);
        // Made for every row, though only "slugUsado" and "emailUsado" use them. The user is a
        // plain employee: an address counts as taken whatever the role of the account that has it.
        const auto existente = backend.createCompany();
        const auto usuario = backend.createUser(existente, Rol::Empleado);
        entrarComoPlataforma();
        Consola c = abrir();
        DialogoEmpresa *d = abrirCreacion(c.page);
        QVERIFY(d);
        // The form starts out valid and each row then spoils a single entry, so the message can
        // come only from that entry.
        const QString token = TestBackend::randomToken(6).toLower();
        QString email = "admin-" + token + "@nueva.test";
        QString password = "clave-123";
        QString nombre = "Nueva " + token;
        QString adminNombre = "Ana";
        // Blanks do not count: "  12345 " has eight characters but only five without them, under
        // the minimum of six. The name "¡¿?!" is not blank, but none of its signs may stand in a
        // slug, so the slug made from it stays empty and the message about the mandatory fields
        // appears.
        if (caso == "emailUsado")
            email = usuario.email;
        else if (caso == "emailMalo")
            email = "no-es-un-email";
        else if (caso == "corta")
            password = "  12345 ";
        else if (caso == "sinNombre")
            nombre = "¡¿?!";
        else if (caso == "sinEmail")
            email = "  ";
        else if (caso == "sinAdmin")
            adminNombre = " ";
        llenarCreacion(d, nombre, email, password, adminNombre);
        // The slug is written after the other fields, because writing the name fills it. The call
        // of arg() with two texts replaces both marks in one pass, so a percent sign inside the
        // slug or the name would not be taken for a mark.
        if (caso == "slugUsado") {
            escribir(d->slug(), existente.slug.toUpper()); // typed in capitals: checked in lower case
            mensaje = mensaje.arg(existente.slug, existente.nombre);
        } else if (caso == "slugEspacio") {
            // A space in a name becomes a hyphen, but a slug typed by hand is not corrected: it is
            // refused.
            escribir(d->slug(), QStringLiteral("mi empresa"));
        } else if (caso == "logoHttp") {
            escribir(d->logoUrl(), QStringLiteral("http://cdn.example.com/logo.png"));
        }
        // The same form in which the creation checks the slug, so the counts before and after look
        // for the row that would have been written.
        const QString slug = d->slug()->text().trimmed().toLower();
        // Counted beforehand because "slugUsado" already has one row with this slug; the others
        // have none. Whatever the number, it must be the same afterwards.
        const int empresas = int(backend.query("select 1 from tenants where slug = ?", {slug}).size());
        const QString msg = esperarOperacion(c.page, [&] { tocar(d->botonAceptar()); });
        QCOMPARE(msg, mensaje);
        // After a refusal the dialog stays open with what was typed, untrimmed, so that the user
        // corrects one field instead of filling in everything again.
        QVERIFY(page_still_has(c.page, d));
        QCOMPARE(d->adminEmail()->text(), email);
        QCOMPARE(int(backend.query("select 1 from tenants where slug = ?", {slug}).size()), empresas);
        // Left out for "emailUsado", whose address has an account from the start. In the other
        // rows an account would mean that the creation went further than its checks.
        if (caso != "emailUsado")
            QCOMPARE(backend.query("select 1 from auth.users where lower(email) = lower(?)", {email.trimmed()}).size(),
                     0);
    }

    // A failure after the company row was written leaves no company and no account.
    void failureMidwayLeavesNothing() {
        // The token makes both the slug and the e-mail new on each run. The write fault is tied to
        // this e-mail, so inserts of other users go through.
        const QString token = TestBackend::randomToken(6).toLower();
        const QString email = "admin-" + token + "@midway.test";
        // The fault makes the insert of the administrator's user row fail with 23514, PostgreSQL's
        // code for a violated check constraint. The user must then read a sentence about the data
        // and never the raw text "fila rechazada".
        WriteFault falla("usuarios", "email", email, WriteFault::failure("fila rechazada", "23514", {"INSERT"}));
        QVERIFY(falla.made());
        entrarComoPlataforma();
        Consola c = abrir();
        DialogoEmpresa *d = abrirCreacion(c.page);
        llenarCreacion(d, "Midway " + token, email, "clave-123", "Ana");
        const QString msg = esperarOperacion(c.page, [&] { tocar(d->botonAceptar()); });
        // Taken away before the first comparison, because a failed comparison leaves the function
        // at once.
        falla.remove();
        QCOMPARE(msg, "Error al crear empresa: Algún dato no es válido. Revísalo e inténtalo de nuevo.");
        // The slug follows from the name given above, "Midway " and the token. Table and accounts
        // are checked apart, since undoing one of them does not undo the other.
        QCOMPARE(backend.query("select 1 from tenants where slug = ?", {"midway-" + token}).size(), 0);
        QCOMPARE(backend.query("select 1 from auth.users where email = ?", {email}).size(), 0);
    }

    // Editing: the company row and the administrator's password; without an administrator the password is
    // said to be unchanged; the password checks.
    void editCompany_data() {
        // `nueva` and `repetida` are typed as they stand. The first row gives the new password
        // blanks around it that the repetition does not have: the two still count as equal.
        QTest::addColumn<bool>("conAdmin");
        QTest::addColumn<QString>("nueva");
        QTest::addColumn<QString>("repetida");
        QTest::addColumn<QString>("mensaje");
        QTest::newRow("with administrator, new password") << true << " nueva-123 "
                                                          << "nueva-123"
                                                          << "Empresa y administrador actualizados exitosamente";
        QTest::newRow("without administrator, new password")
            << false << "nueva-123"
            << "nueva-123"
            << "Empresa actualizada. La contraseña no se cambió: no se encontró usuario administrador para esta "
               "empresa";
        QTest::newRow("no password") << true << ""
                                     << ""
                                     << "Empresa y administrador actualizados exitosamente";
        QTest::newRow("only the repetition") << true << ""
                                             << "nueva-123"
                                             << "Por favor complete ambos campos de contraseña";
        QTest::newRow("different") << true << "nueva-123"
                                   << "nueva-124"
                                   << "Las contraseñas no coinciden";
        QTest::newRow("five characters") << true << "12345"
                                         << "12345"
                                         << "La contraseña debe tener al menos 6 caracteres";
    }
    void editCompany() {
        QFETCH(bool, conAdmin);
        QFETCH(QString, nueva);
        QFETCH(QString, repetida);
        QFETCH(QString, mensaje);
        // The company starts with a note, so that clearing it can be told from a field that was
        // never written.
        const auto empresa = backend.createCompany({.tenantColumns = {{"notas", "vieja"}}});
        // Stays empty in the row without an administrator; the sign-in checks that read it run
        // only under `conAdmin`.
        TestBackend::User admin;
        if (conAdmin)
            admin = backend.createUser(empresa, Rol::Administrador);
        entrarComoPlataforma();
        Consola c = abrir();
        QVERIFY(elegirEnMenu(c.page, empresa.id, QStringLiteral("Editar")));
        DialogoEmpresa *d = dialogo<DialogoEmpresa>(c.page);
        QVERIFY(d);
        QCOMPARE(d->windowTitle(), "Editar: " + empresa.nombre);
        QCOMPARE(d->notas()->toPlainText(), QStringLiteral("vieja"));
        // Three edits at once show how texts are saved: a name of blanks ends up empty, the
        // telephone loses its blanks, and the emptied note becomes null. When the passwords are
        // refused, none of the three may reach the row.
        escribir(d->nombre(), QStringLiteral("  "));
        escribir(d->telefono(), QStringLiteral(" 555 "));
        d->notas()->setPlainText(QString());
        escribir(d->nuevaPassword(), nueva);
        escribir(d->repetirPassword(), repetida);
        // True for a single row, "no password", so the picture of the dialog is taken once.
        if (nueva.isEmpty() && repetida.isEmpty() && conAdmin)
            captura(d, QStringLiteral("dialogo-editar-empresa"));
        const QString msg = esperarOperacion(c.page, [&] { tocar(d->botonAceptar()); });
        QCOMPARE(msg, mensaje);
        const QVariantMap fila = tenant(empresa.id);
        // The messages of a saved company begin with "Empresa" and those of a refused one do not,
        // so the expected message also tells which contents the row must have.
        const bool guardada = mensaje.startsWith(QStringLiteral("Empresa"));
        QCOMPARE(fila.value("nombre").toString(), guardada ? QString() : empresa.nombre);
        QCOMPARE(fila.value("telefono").toString(), guardada ? QStringLiteral("555") : QString());
        QCOMPARE(fila.value("notas").isNull(), guardada);
        if (conAdmin) {
            // Saved and changed are not the same: with both fields empty the company is saved but
            // the old password must go on working. Each sign-in is tried with both passwords, so
            // that a new one that works beside the old is noticed as well.
            const bool cambiada = guardada && !nueva.trimmed().isEmpty();
            QCOMPARE(backend.signIn(admin.email, "nueva-123").contains("access_token"), cambiada);
            QCOMPARE(backend.signIn(admin.email, admin.password).contains("access_token"), !cambiada);
        }
    }

    // "Editar" opens the dialog at once, while the look-up of the company's administrator still runs (held here
    // by the test's proxy), and a second "Editar" meanwhile opens no second dialog. The dialog then says what the
    // look-up found; one that failed says so, never that there is no administrator.
    void editDialogOpensAtOnce_data() {
        // The rows use different means of the proxy: the slow look-up is held back until it is
        // released, while the failed one is answered by the proxy without reaching the backend.
        QTest::addColumn<bool>("falla");
        QTest::newRow("slow look-up") << false;
        QTest::newRow("failed look-up") << true;
    }
    void editDialogOpensAtOnce() {
        QFETCH(bool, falla);
        const auto empresa = backend.createCompany();
        const auto admin = backend.createUser(empresa, Rol::Administrador);
        // Reads of this company's user rows wait until the test lets them go, or fail; nothing the other tests
        // share is touched.
        ProxyBackend proxy(backend.url());
        // Matches only reads of the user rows filtered by this company's id, so the sign-in and
        // the console's own load pass through unhindered. It refers to `empresa`, which is
        // declared earlier and so outlives the proxy.
        const auto deLaEmpresa = [&](const RecordedRequest &r) {
            return r.method == "GET" && r.path() == "/rest/v1/usuarios" &&
                   r.rawParams("tenant_id").contains("eq." + empresa.id.toUtf8());
        };
        proxy.retener = [&](const RecordedRequest &r) { return !falla && deLaEmpresa(r); };
        // An empty optional lets the request go on to the backend; a response is given to the
        // client in its place.
        proxy.interceptar = [&](const RecordedRequest &r) -> std::optional<CannedResponse> {
            if (!falla || !deLaEmpresa(r))
                return std::nullopt;
            // P0001 is the code PostgreSQL gives an exception raised by its own functions. The
            // message is a text of this test, so finding it in the dialog shows that the reason
            // came from this very answer.
            return CannedResponse{400,
                                  R"({"code":"P0001","details":null,"hint":null,)"
                                  R"("message":"Lectura rechazada por la prueba"})",
                                  {{"Content-Type", "application/json"}}};
        };
        // The client must point to the proxy before the sign-in and before the page opens, so that
        // the page's requests go by way of it.
        SupabaseClient::initialize(proxy.url(), settings().anonKey);
        entrarComoPlataforma();
        Consola c = abrir();

        QVERIFY(elegirEnMenu(c.page, empresa.id, QStringLiteral("Editar")));
        // Looked up once, with no waiting, on purpose: a retry would also accept a dialog that
        // opens only after the look-up.
        auto *d = c.page->findChild<DialogoEmpresa *>();
        QVERIFY2(d && d->isVisible(), "the dialog waited for the look-up");
        // The result is not checked, since this second choice may well lead nowhere; what counts
        // is the number of dialogs. The short wait gives a second one the time to appear.
        elegirEnMenu(c.page, empresa.id, QStringLiteral("Editar"));
        QTest::qWait(50);
        QCOMPARE(c.page->findChildren<DialogoEmpresa *>().size(), 1);
        if (!falla) {
            // The look-up must have reached the proxy before the text is read and the request
            // released: released earlier, there would be nothing held to let through.
            QTRY_VERIFY_WITH_TIMEOUT(proxy.retenidas() >= 1, kEsperaLarga);
            QCOMPARE(d->estadoAdministrador()->text(), QStringLiteral("Buscando el administrador de la empresa..."));
            captura(d, QStringLiteral("dialogo-editar-empresa-buscando"));
            proxy.dejarPasar();
            QTRY_COMPARE_WITH_TIMEOUT(d->estadoAdministrador()->text(), "Administrador: " + admin.email, kEsperaLarga);
        } else {
            QTRY_VERIFY_WITH_TIMEOUT(
                d->estadoAdministrador()->text().startsWith("No se pudo buscar el administrador: "), kEsperaLarga);
            QVERIFY(d->estadoAdministrador()->text().contains("Lectura rechazada por la prueba"));
        }
        escribir(d->nuevaPassword(), QStringLiteral("nueva-123"));
        escribir(d->repetirPassword(), QStringLiteral("nueva-123"));
        // Both rows save the company with the same new password. With the failed look-up the
        // company is still saved, but the password stays, and the message carries the reason in
        // brackets.
        const QString msg = esperarOperacion(c.page, [&] { tocar(d->botonAceptar()); });
        if (falla) {
            QVERIFY2(msg.startsWith("Empresa actualizada. La contraseña no se cambió: no se pudo buscar el "
                                    "administrador ("),
                     qPrintable(msg));
            QVERIFY(!msg.contains("no se encontró usuario administrador"));
        } else {
            QCOMPARE(msg, QStringLiteral("Empresa y administrador actualizados exitosamente"));
        }
        // Signs in to the backend directly, so what decides is whether the password really changed
        // and not what the message says.
        QCOMPARE(backend.signIn(admin.email, "nueva-123").contains("access_token"), !falla);
    }

    // Deactivating asks first and shuts the company's users out of writing; activating a company without a value
    // needs no question.
    void activation() {
        // Two companies, because the two roads differ: one with `activo` true has to be asked
        // about before it is shut down, and one with null goes straight to active.
        const auto empresa = backend.createCompany();
        const auto admin = backend.createUser(empresa, Rol::Administrador);
        const auto sinValor = backend.createCompany();
        QVERIFY(backend.exec("update tenants set activo = null where id = ?::uuid", {sinValor.id}));
        entrarComoPlataforma();
        Consola c = abrir();
        // "Cancelar" changes nothing.
        QVERIFY(elegirEnMenu(c.page, empresa.id, QStringLiteral("Desactivar")));
        QDialog *pregunta = nullptr;
        QTRY_VERIFY((pregunta = Ui::dialog(QStringLiteral("Desactivar Empresa"))));
        QVERIFY(Ui::click(pregunta, QStringLiteral("Cancelar")));
        // A write sent in spite of "Cancelar" might still be on its way, so the client has to be
        // idle before the row is read.
        QVERIFY(waitUntilClientIdle());
        QCOMPARE(tenant(empresa.id).value("activo").toBool(), true);

        QString msg;
        // The two waits are nested because the reload follows the change on its own: set up only
        // after the message had been read, the outer wait could miss it. A failed QVERIFY inside
        // leaves only the lambda; the comparison of the message below then catches it.
        esperarRecarga(c.page, [&] {
            msg = esperarOperacion(c.page, [&] {
                QVERIFY(elegirEnMenu(c.page, empresa.id, QStringLiteral("Desactivar")));
                QTRY_VERIFY((pregunta = Ui::dialog(QStringLiteral("Desactivar Empresa"))));
                QVERIFY(Ui::click(pregunta, QStringLiteral("Desactivar")));
            });
        });
        QCOMPARE(msg, QStringLiteral("Empresa desactivada"));
        QCOMPARE(tenant(empresa.id).value("activo").toBool(), false);
        // Its administrator now reads but writes nothing.
        QVERIFY(signInClient(admin.email, admin.password));
        // The client now has the administrator's session, and asks for the changed rows back
        // through select().
        auto escrito = awaitTask(
            supabase().from("usuarios").update({{"nombre", "Otro"}}).eq("auth_id", admin.authId).select("id").rows());
        // The refusal is no error: the update succeeds and touches no row. Both checks are needed,
        // because ok() alone would also hold for a write that went through.
        QVERIFY(escrito.ok());
        QVERIFY(escrito.value->isEmpty());
        // The open console uses the same client, so the platform administrator must be signed in
        // again before its menus are used.
        entrarComoPlataforma();
        QCOMPARE(c.page->modelo()->empresas().isEmpty(), false);
        // A company without a value is offered "Activar", like an inactive one, and the operation
        // ends without any question being answered.
        msg = esperarOperacion(c.page, [&] { QVERIFY(elegirEnMenu(c.page, sinValor.id, QStringLiteral("Activar"))); });
        QCOMPARE(msg, QStringLiteral("Empresa activada"));
        QCOMPARE(tenant(sinValor.id).value("activo").toBool(), true);
        esperarRecarga(c.page, [] {}); // the reload that follows the change, as the platform administrator
        msg = esperarOperacion(c.page, [&] { QVERIFY(elegirEnMenu(c.page, empresa.id, QStringLiteral("Activar"))); });
        QCOMPARE(msg, QStringLiteral("Empresa activada"));
        // The reload has to be over before the session changes; otherwise it would run as the
        // company's administrator.
        esperarRecarga(c.page, [] {});
        QVERIFY(signInClient(admin.email, admin.password));
        escrito = awaitTask(
            supabase().from("usuarios").update({{"nombre", "Otro"}}).eq("auth_id", admin.authId).select("id").rows());
        QVERIFY(escrito.ok());
        // The same update as before now changes one row, which shows that it was the deactivation,
        // and not the request itself, that kept it from writing.
        QCOMPARE(escrito.value->size(), 1);
    }

    // Deletion needs the slug typed exactly; it takes the company's users and accounts with it.
    void deletionGuardedByTheSlug() {
        const auto empresa = backend.createCompany();
        const auto admin = backend.createUser(empresa, Rol::Administrador);
        entrarComoPlataforma();
        Consola c = abrir();
        // The first round types two near misses and cancels; the second types the slug itself and
        // deletes. Between them the row must still be there.
        QVERIFY(elegirEnMenu(c.page, empresa.id, QStringLiteral("Eliminar")));
        DialogoEliminarEmpresa *d = dialogo<DialogoEliminarEmpresa>(c.page);
        QVERIFY(d);
        QVERIFY(Ui::showsTextContaining(d, QStringLiteral("¿Eliminar la empresa \"%1\"?").arg(empresa.nombre)));
        QVERIFY(!d->botonEliminar()->isEnabled());
        // Neither capitals nor a blank at the end are forgiven here, unlike in the creation, which
        // lowers the slug before checking it.
        escribir(d->confirmacion(), empresa.slug.toUpper());
        QVERIFY(!d->botonEliminar()->isEnabled());
        escribir(d->confirmacion(), empresa.slug + " ");
        QVERIFY(!d->botonEliminar()->isEnabled());
        captura(d, QStringLiteral("dialogo-eliminar-empresa"));
        QVERIFY(Ui::click(d, QStringLiteral("Cancelar")));
        // Waits until the cancelled dialog is gone, so that the next look-up can only find the new
        // one.
        QTRY_VERIFY(!c.page->findChild<DialogoEliminarEmpresa *>());
        QVERIFY(!tenant(empresa.id).isEmpty());

        QVERIFY(elegirEnMenu(c.page, empresa.id, QStringLiteral("Eliminar")));
        d = dialogo<DialogoEliminarEmpresa>(c.page);
        escribir(d->confirmacion(), empresa.slug);
        QVERIFY(d->botonEliminar()->isEnabled());
        const QString msg = esperarOperacion(c.page, [&] { tocar(d->botonEliminar()); });
        QCOMPARE(msg, QStringLiteral("Empresa eliminada"));
        QVERIFY(tenant(empresa.id).isEmpty());
        // The account is looked up by the id kept from its creation, since the user row that
        // pointed to it goes with the company.
        QCOMPARE(backend.query("select 1 from auth.users where id = ?::uuid", {admin.authId}).size(), 0);
        // The list drops the company only when it is next loaded, hence the wait after the
        // database has already been checked.
        QTRY_COMPARE_WITH_TIMEOUT(c.page->modelo()->filaDe(empresa.id), -1, kEsperaLarga);
    }

    // The logo: a picked picture is uploaded (as a JPEG, inside the company's folder) and stored only with
    // "Guardar"; a cancelled picker changes nothing. What the upload did shows inside the dialog, never in the
    // console's bar behind it: a picture that cannot be read, an upload that fails (the earlier upload still
    // stands), and one that went through.
    void logo() {
        const auto empresa = backend.createCompany();
        FakeImagePicker *picker = pickerWith(300, 200, Qt::blue);
        entrarComoPlataforma();
        Consola c = abrir();
        QVERIFY(elegirEnMenu(c.page, empresa.id, QStringLiteral("Cambiar Logo")));
        DialogoLogo *d = dialogo<DialogoLogo>(c.page);
        QVERIFY(d);
        QVERIFY(!d->botonGuardar()->isEnabled());
        qsizetype marca = 0; // before the last pick: the bar is read since it, once the upload has ended
        // One pick, waited for up to its end. The spy is made before the tap, because a cancelled
        // pick may end during the tap itself: then the signal is already there, and waiting for
        // another would run into the timeout. Gives false when the signal never comes.
        const auto seleccionar = [&] {
            QSignalSpy fin(d, &DialogoLogo::seleccionTerminada);
            marca = Ui::snackMark();
            tocar(d->botonSeleccionar());
            return !fin.isEmpty() || fin.wait(kEsperaLarga);
        };
        picker->cancel = true;
        QVERIFY(seleccionar());
        // The count shows that the gallery was really asked, so the checks below speak of a
        // cancelled pick and not of a tap that did nothing.
        QCOMPARE(picker->captures, 1);
        QVERIFY(!d->botonGuardar()->isEnabled());
        QVERIFY(!d->muestraImagenElegida());

        // Not a picture.
        picker->cancel = false;
        // An empty QImage stands for a file that could not be read as a picture.
        picker->picture = QImage();
        QVERIFY(seleccionar());
        QCOMPARE(Ui::dialogCheck(d),
                 QStringLiteral("Error al seleccionar la imagen: la imagen elegida está vacía; elige otra imagen"));
        QVERIFY2(Ui::snacksSince(marca).isEmpty(), qPrintable(Ui::snacksSince(marca).join(" | ")));
        QVERIFY(!d->botonGuardar()->isEnabled());

        // A valid picture after the refused one: the error must go away and the message of success
        // take its place.
        picker->picture = imagen(300, 200, Qt::blue);
        QVERIFY(seleccionar());
        QCOMPARE(Ui::dialogCheck(d), QString());
        QCOMPARE(d->estadoSubida()->text(), QStringLiteral("Imagen subida exitosamente"));
        QVERIFY(d->estadoSubida()->isVisible());
        QVERIFY2(Ui::snacksSince(marca).isEmpty(), qPrintable(Ui::snacksSince(marca).join(" | ")));
        QVERIFY(d->botonGuardar()->isEnabled());
        QVERIFY(d->muestraImagenElegida());
        const QString url = d->urlSubida();
        QVERIFY2(url.contains(QStringLiteral("/empresas/%1/logos/logo_%1_").arg(empresa.id)), qPrintable(url));
        // The picture is in storage by now, but the company does not point to it until "Guardar".
        QVERIFY(tenant(empresa.id).value("logo_url").isNull());
        const auto objeto =
            backend.query("select metadata::text as m from storage.objects where bucket_id = 'empresas' "
                          "and name like ?",
                          {empresa.id + "/logos/%"});
        // Exactly one object: neither the cancelled pick nor the empty picture uploaded anything.
        QCOMPARE(objeto.size(), 1);
        QVERIFY2(objeto.first().value("m").toString().contains("image/jpeg"),
                 qPrintable(objeto.first().value("m").toString()));
        captura(d, QStringLiteral("dialogo-cambiar-logo"));

        // An upload that fails: said in the dialog; the earlier upload is what "Guardar" stores.
        {
            // The fault lasts only for this block, so the network is back before "Guardar" is
            // tapped, which needs it to store the address.
            NetFault sinRed(NetFault::Mode::Refuse);
            QVERIFY(seleccionar());
        }
        QCOMPARE(Ui::dialogCheck(d), "Error subiendo imagen: " + SupabaseException::kSinConexion);
        QVERIFY(!d->estadoSubida()->isVisible());
        QVERIFY2(Ui::snacksSince(marca).isEmpty(), qPrintable(Ui::snacksSince(marca).join(" | ")));
        QVERIFY(d->botonSeleccionar()->isEnabled());
        // The address of the first upload is kept through the failure, and it is the one that must
        // end up in the company's row.
        QCOMPARE(d->urlSubida(), url);
        captura(d, QStringLiteral("dialogo-cambiar-logo-error"));

        const QString msg = esperarOperacion(c.page, [&] { tocar(d->botonGuardar()); });
        QCOMPARE(msg, QStringLiteral("Logo actualizado"));
        QCOMPARE(tenant(empresa.id).value("logo_url").toString(), url);
    }

    // What a failed upload says in the logo dialog is a Spanish sentence of what to do, never the backend's answer:
    // a file over the bucket's limit (the local backend's own 413: the proxy grows the upload on its way), no
    // connection, a refusal and a server failure as storage answers them.
    void logoUploadFailures_data() {
        // `detalle` is the part after "Error subiendo imagen: ", which all the rows have in
        // common.
        QTest::addColumn<QString>("falla");
        QTest::addColumn<QString>("detalle");
        QTest::newRow("over the bucket's limit")
            << "grande"
            << "El archivo supera el tamaño máximo permitido de 50 MB. Elige uno más pequeño.";
        QTest::newRow("no connection") << "sin red" << SupabaseException::kSinConexion;
        QTest::newRow("not allowed") << "403"
                                     << "No tienes permiso para guardar este archivo.";
        QTest::newRow("server failure") << "500" << SupabaseException::kFalloServidor;
    }
    void logoUploadFailures() {
        QFETCH(QString, falla);
        QFETCH(QString, detalle);
        const auto empresa = backend.createCompany();
        pickerWith(300, 200, Qt::darkCyan);
        ProxyBackend proxy(backend.url());
        // Only the sending of a file into the bucket of the companies matches, so the sign-in and
        // the console's load stay as they are.
        const auto esSubida = [](const RecordedRequest &r) {
            return r.method == "POST" && r.path().startsWith("/storage/v1/object/empresas/");
        };
        // Adds as many bytes as the limit allows to those of the picture itself, so the total is
        // over it however small the picture is. The client sent a small file and has nothing to
        // object to: the refusal has to come from the backend.
        proxy.cambiar = [&](RecordedRequest &r) {
            if (falla == QLatin1String("grande") && esSubida(r))
                r.body.append(QByteArray(StorageException::kTamanoMaximo, '\0'));
        };
        proxy.interceptar = [&](const RecordedRequest &r) -> std::optional<CannedResponse> {
            if (!esSubida(r))
                return std::nullopt;
            // The HTTP status is 400 and the 403 stands only in the body, so the dialog finds the
            // right sentence only if the client reads the body's statusCode.
            if (falla == QLatin1String("403"))
                return CannedResponse{400,
                                      "{\"statusCode\":\"403\",\"error\":\"Unauthorized\",\"message\":\"new row "
                                      "violates row-level security policy\"}",
                                      {{"Content-Type", "application/json"}}};
            if (falla == QLatin1String("500"))
                return CannedResponse{
                    500,
                    "{\"statusCode\":\"500\",\"error\":\"internal\",\"message\":\"Internal Server Error\"}",
                    {{"Content-Type", "application/json"}}};
            // The other two rows need no made-up answer: the oversized upload goes on to the
            // backend, and without a connection no upload arrives here.
            return std::nullopt;
        };
        SupabaseClient::initialize(proxy.url(), settings().anonKey);
        entrarComoPlataforma();
        Consola c = abrir();
        QVERIFY(elegirEnMenu(c.page, empresa.id, QStringLiteral("Cambiar Logo")));
        DialogoLogo *d = dialogo<DialogoLogo>(c.page);
        QVERIFY(d);
        QSignalSpy fin(d, &DialogoLogo::seleccionTerminada);
        qsizetype marca = 0;
        {
            // The fault exists only in the row without a connection, and only from here on,
            // because the sign-in, the console's load and the dialog need the network. It must
            // last until the pick has ended, so the wait is inside the block.
            std::optional<NetFault> sinRed;
            if (falla == QLatin1String("sin red"))
                sinRed.emplace(NetFault::Mode::Refuse);
            marca = Ui::snackMark();
            tocar(d->botonSeleccionar());
            // The upload over the bucket's limit sends its whole body before its refusal: past the suite's bound
            // twice under the busy suite (load 53-61).
            QVERIFY(!fin.isEmpty() || fin.wait(2 * kEsperaLarga));
        }
        QCOMPARE(Ui::dialogCheck(d), "Error subiendo imagen: " + detalle);
        // No earlier upload stands behind this one, so there is nothing to save, yet the picked
        // picture goes on being shown. In logo() the failure follows a good upload and the address
        // of that one remains.
        QVERIFY(!d->botonGuardar()->isEnabled());
        QVERIFY(d->muestraImagenElegida());
        QVERIFY2(Ui::snacksSince(marca).isEmpty(), qPrintable(Ui::snacksSince(marca).join(" | ")));
        if (falla == QLatin1String("grande")) {
            // The local backend itself refused it.
            QCOMPARE(backend
                         .query("select 1 from storage.objects where bucket_id = 'empresas' and name like ?",
                                {empresa.id + "/logos/%"})
                         .size(),
                     0);
            captura(d, QStringLiteral("dialogo-cambiar-logo-413"));
        }
    }

    // While an upload runs the gallery button says so and takes no second pick; what the user sees is what the
    // test waits on (the upload is held by the test's proxy until it lets it go).
    void logoButtonWaitsForTheUpload() {
        const auto empresa = backend.createCompany();
        FakeImagePicker *picker = pickerWith(200, 200, Qt::darkRed);
        ProxyBackend proxy(backend.url());
        // Holds the upload itself, so the busy state lasts until dejarPasar() and does not depend
        // on how fast the backend is.
        proxy.retener = [](const RecordedRequest &r) {
            return r.method == "POST" && r.path().startsWith("/storage/v1/object/empresas/");
        };
        SupabaseClient::initialize(proxy.url(), settings().anonKey);
        entrarComoPlataforma();
        Consola c = abrir();
        QVERIFY(elegirEnMenu(c.page, empresa.id, QStringLiteral("Cambiar Logo")));
        DialogoLogo *d = dialogo<DialogoLogo>(c.page);
        QVERIFY(d);
        QSignalSpy fin(d, &DialogoLogo::seleccionTerminada);
        tocar(d->botonSeleccionar());
        // Only once the proxy has the request is the upload surely running, and the button can be
        // read without a race.
        QTRY_VERIFY_WITH_TIMEOUT(proxy.retenidas() == 1, kEsperaLarga);
        QCOMPARE(d->botonSeleccionar()->text(), QStringLiteral("Subiendo..."));
        QVERIFY(!d->botonSeleccionar()->isEnabled());
        QVERIFY(!d->botonGuardar()->isEnabled());
        // Called on the button directly: click() on a disabled button does nothing in Qt, so the
        // picker's count stays at 1.
        d->botonSeleccionar()->click();
        QCOMPARE(picker->captures, 1);
        proxy.dejarPasar();
        QVERIFY(!fin.isEmpty() || fin.wait(kEsperaLarga));
        // One end for one pick: had the second click been queued, another signal or another pick
        // would show here.
        QCOMPARE(fin.size(), 1);
        QCOMPARE(d->botonSeleccionar()->text(), QStringLiteral("Seleccionar desde Galería"));
        QVERIFY(d->botonSeleccionar()->isEnabled());
        QVERIFY(d->estadoSubida()->isVisible());
        QVERIFY(d->botonGuardar()->isEnabled());
    }

    // The dialog grows to show a failed upload and shrinks back once the next pick goes through: no empty band is
    // left where the message was.
    void logoDialogShrinksBackAfterAFailure() {
        const auto empresa = backend.createCompany();
        pickerWith(200, 200, Qt::darkGreen);
        entrarComoPlataforma();
        Consola c = abrir();
        QVERIFY(elegirEnMenu(c.page, empresa.id, QStringLiteral("Cambiar Logo")));
        DialogoLogo *d = dialogo<DialogoLogo>(c.page);
        QVERIFY(d);
        // The spy comes before the tap for the case that the pick ends at once; each call waits
        // for its own end.
        const auto seleccionar = [&] {
            QSignalSpy fin(d, &DialogoLogo::seleccionTerminada);
            tocar(d->botonSeleccionar());
            return !fin.isEmpty() || fin.wait(kEsperaLarga);
        };
        QVERIFY(seleccionar());
        // Once the window took the height the shown message needs.
        QTRY_VERIFY(d->estadoSubida()->isVisible() && d->height() >= d->minimumSizeHint().height());
        // The height with the message of success is the measure, and not that of the dialog as
        // first opened, because the same message is shown again at the end and only then can the
        // heights be equal.
        const int subida = d->height();
        {
            NetFault sinRed(NetFault::Mode::Refuse);
            QVERIFY(seleccionar());
        }
        QVERIFY(!Ui::dialogCheck(d).isEmpty());
        // The window takes its new height only after the layout has run, so this waits instead of
        // reading it once.
        QTRY_VERIFY2(d->height() > subida, qPrintable(QString::number(d->height())));
        QVERIFY(seleccionar());
        QCOMPARE(Ui::dialogCheck(d), QString());
        QVERIFY(d->estadoSubida()->isVisible());
        // Equality and not merely "smaller": any band left over from the error message would show
        // as extra height.
        QTRY_COMPARE(d->height(), subida);
        captura(d, QStringLiteral("dialogo-cambiar-logo-tras-error"));
    }

    // A company's administrator and an employee get nothing of the console: its load is refused, and so are
    // the company function and the statistics called directly.
    void staffGetNothing_data() {
        // The two roles are tried apart, because an administrator of a company must not be taken
        // for one of the platform.
        QTest::addColumn<QString>("rol");
        QTest::newRow("company administrator") << Rol::Administrador;
        QTest::newRow("employee") << Rol::Empleado;
    }
    void staffGetNothing() {
        QFETCH(QString, rol);
        const auto empresa = backend.createCompany();
        const auto usuario = backend.createUser(empresa, rol);
        QVERIFY(signInClient(usuario.email, usuario.password));
        // Said as the first load ends, which abrir() waits for.
        const qsizetype marca = Ui::snackMark();
        // The page itself opens for such a user; it is the load of the companies that is refused.
        // The model then stays empty and the list shows its text for no companies.
        Consola c = abrir();
        QTRY_VERIFY2(Ui::newestSnackSince(marca).startsWith(QStringLiteral("Error al cargar empresas: ")),
                     qPrintable(Ui::newestSnackSince(marca)));
        QCOMPARE(c.page->modelo()->total(), 0);
        QVERIFY(Ui::showsText(c.page, QStringLiteral("No hay empresas registradas")));

        // The statistics must answer with an error here; an empty result would not be enough.
        const auto stats = awaitTask(supabase().from("tenant_stats").select().rows());
        QVERIFY(!stats.ok());
        const QString slug = "intruso-" + TestBackend::randomToken(6).toLower();
        // The form is complete and valid, so the only ground for refusing it is who asks. The call
        // itself succeeds, hence r.ok(), and the refusal is in the answer it carries: ok is false
        // and the code is "not_admin".
        const auto r = awaitTask(CuentasService::crearEmpresa({{"nombre", "Intruso"},
                                                               {"slug", slug},
                                                               {"admin_email", slug + "@x.test"},
                                                               {"admin_password", "clave-123"},
                                                               {"admin_nombre", "X"}}));
        QVERIFY(r.ok());
        QVERIFY(!r.value->ok);
        QCOMPARE(r.value->codigo, QStringLiteral("not_admin"));
        QCOMPARE(backend.query("select 1 from tenants where slug = ?", {slug}).size(), 0);
        // The refusal may come as an error or as a deletion that touches no row; either will do,
        // as long as the company is still there afterwards.
        const auto borrado = awaitTask(supabase().from("tenants").remove().eq("id", empresa.id).select("id").rows());
        QVERIFY(!borrado.ok() || borrado.value->isEmpty());
        QVERIFY(!tenant(empresa.id).isEmpty());
    }

    // Takes a picture of the console in a wide window; the only check is that the list is visible
    // at that size.
    void screenshotWide() {
        entrarComoPlataforma();
        Consola c = abrir({1920, 1080});
        captura(c.app->window(), QStringLiteral("consola-1920x1080"));
        QVERIFY(c.page->lista()->isVisible());
    }

private:
    // Looks for the pointer among the page's children before using it, so a dialog that has been
    // deleted gives false and is never dereferenced. The order of the two conditions matters.
    static bool page_still_has(QWidget *page, QDialog *d) {
        return page->findChildren<QDialog *>().contains(d) && d->isVisible();
    }
};

// The class with Q_OBJECT is declared in this .cpp, so the file that moc makes from it has to be
// included here at the end, after the class is complete.
QUENZAR_TEST_MAIN(TestSuperAdminDashboard)
#include "tst_super_admin_dashboard.moc"
