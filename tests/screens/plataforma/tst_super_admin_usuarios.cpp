// quenzar-test: backend
// quenzar-test: timeout 500
// quenzar-test: cost 40
#include "models/usuario.h"
#include "platform/app_form.h"
#include "platform/preferences.h"
#include "platform/settings.h"
#include "platform/supabase/supabase_client.h"
#include "screens/repartidor/notificaciones_repartidor_screen.h"
#include "services/cuentas_service.h"
#include "support/await_helpers.h"
#include "support/consola_rig.h"
#include "support/fake_capture.h"
#include "support/fake_platform.h"
#include "support/orden_form_driver.h"
#include "support/proxy_backend.h"
#include "support/test_app.h"
#include "support/ui_helpers.h"
#include "support/wait_bounds.h"
#include "widgets/plataforma/dialogos_consola.h"

#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QScopeGuard>
#include <QScrollArea>
#include <QTableWidget>
#include <QToolButton>

using namespace ConsolaRig;
using OrdenFormDriver::tocar;

// The console's second half against the local backend: a company's users (listed, edited, deleted, reset), the
// administrator's password change as a table of callers, the broadcast to chosen companies and audiences (read
// back by a courier's notices page), its attachment, and the company's telephone line.
class TestSuperAdminUsuarios : public QObject {
    Q_OBJECT

    TestBackend &backend = TestBackend::instance();

    // Creates an account with the given role and name in company `c`. The returned record carries
    // the ids, e-mail and password that the tests later use for queries, table rows and sign-ins.
    // `extra` is handed on unchanged and is empty by default.
    TestBackend::User usuario(const TestBackend::Company &c, const QString &rol, const QString &nombre,
                              const QVariantMap &extra = {}) {
        TestBackend::UserOptions o;
        o.rol = rol;
        o.tenantId = c.id;
        o.nombre = nombre;
        o.extra = extra;
        return backend.createUser(o);
    }

    // Reads the texts of one column from the top row down, so comparing the list checks the row
    // order as well as the contents. Each row must have an item in that column, because `item()`
    // gives null for an unset cell and the result is dereferenced.
    QStringList columna(SuperAdminDashboardScreen *page, int c) {
        QStringList out;
        for (int i = 0; i < page->tablaUsuarios()->rowCount(); ++i)
            out << page->tablaUsuarios()->item(i, c)->text();
        return out;
    }

    // Counts the stored notices by exact title. Callers put a random token in the title, so rows
    // left by other tests on the shared backend do not enter the count.
    int avisos(const QString &titulo) {
        return int(backend.query("select 1 from notificaciones_repartidores where titulo = ?", {titulo}).size());
    }

    // Sends the broadcast and sees `check` inside its dialog, which stays open, and not in the console's bar under
    // the dialog, where it could not be read.
    bool chequeoEnElDialogo(SuperAdminDashboardScreen *page, DialogoPush *d, const QString &check) {
        // The mark is taken before the press, so that `snacksSince` looks at the bar messages of
        // this press and an older one cannot spoil the result.
        const qsizetype marca = Ui::snackMark();
        const QString msg = esperarOperacion(page, [&] { tocar(d->botonEnviar()); });
        // Four things must hold together: the operation ended with the expected text, the dialog
        // shows that same text, the dialog is still open, and the bar has not shown it.
        if (msg != check || Ui::dialogCheck(d) != check || !d->isVisible() || Ui::snacksSince(marca).contains(check)) {
            qWarning("«%s»: in the dialog «%s», in the bar «%s»", qPrintable(check), qPrintable(Ui::dialogCheck(d)),
                     qPrintable(Ui::snacksSince(marca).join(" | ")));
            return false;
        }
        // The outcome goes back as a bool for the caller's QVERIFY. That macro leaves the function
        // with a plain `return`, which a function with a result cannot use, and so the details are
        // written as a warning above.
        return true;
    }

private Q_SLOTS:
    // Runs once before the tests. When a check fails here, Qt Test skips the test functions, so an
    // unavailable backend gives one clear message instead of a failure in each test.
    void initTestCase() {
        QVERIFY2(backend.available(), qPrintable(backend.problem()));
        administradorPlataforma();
    }
    // Qt Test calls this before each test function and again before each data row, so every row
    // starts from the same preparation.
    void init() { prepararEscritorio(); }

    // A company's users: listed by name with "-" for what is missing, edited (role preset in capitals, name
    // trimmed), reset by e-mail and deleted from the table (the account stays); a platform administrator's row
    // is not deleted.
    void companyUsers() {
        // The steps of this test build on one another: the four users made here are the rows the
        // table shows, and each later step relies on what the earlier ones changed. Moving a step
        // changes the expected counts further down.
        const auto c = backend.createCompany();
        const auto admin = usuario(c, Rol::Administrador, "Beatriz");
        const auto courier = usuario(c, "repartidor", "Carlos");
        const auto sinNombre = usuario(c, Rol::Empleado, "");
        // The helper can pass an empty name but not a missing one, so the null is written by SQL.
        // This is the row that has to show "-".
        QVERIFY(backend.exec("update usuarios set nombre = null where id = ?::uuid", {sinNombre.usuarioId}));
        // This user has the platform role but belongs to company `c`, which is why the row appears
        // in this company's table and its edit and delete can be tried.
        const auto otro = usuario(c, Rol::SuperAdmin, "Zoe Plataforma");
        entrarComoPlataforma();
        Consola con = abrir();
        SuperAdminDashboardScreen *page = con.page;
        abrirUsuarios(page, c.id);
        QCOMPARE(page->selectorEmpresa()->currentData().toString(), c.id);
        // The row without a name comes last, although "-" would sort before the letters by
        // character code. The order therefore follows the stored names, with the missing one at
        // the end, and not the displayed text.
        QCOMPARE(columna(page, 0), QStringList({"Beatriz", "Carlos", "Zoe Plataforma", "-"}));
        // The roles are shown as stored: the courier was created with "repartidor" in lower case
        // and the table does not change it. The capitals first appear in the edit dialog.
        QCOMPARE(columna(page, 2), QStringList({"ADMINISTRADOR", "repartidor", "SUPER_ADMIN", "EMPLEADO"}));
        captura(con.app->window(), QStringLiteral("consola-usuarios"));

        // Edit: the lower-case role is preset in capitals and written so.
        tocar(accionDeUsuario(page, courier.email, QStringLiteral("Editar")));
        DialogoUsuario *d = dialogo<DialogoUsuario>(page);
        QVERIFY(d);
        QCOMPARE(d->windowTitle(), "Editar " + courier.email);
        QCOMPARE(d->rol()->currentText(), QStringLiteral("REPARTIDOR"));
        escribir(d->nombre(), QStringLiteral("  Carlos Pérez "));
        captura(d, QStringLiteral("dialogo-editar-usuario"));
        // The press is passed in as a lambda, and the returned text is the message the operation
        // ended with. The database is read after that, when the write has been answered.
        QString msg = esperarOperacion(page, [&] { tocar(d->botonGuardar()); });
        QCOMPARE(msg, QStringLiteral("Usuario actualizado"));
        auto fila = backend.query("select nombre, rol from usuarios where id = ?::uuid", {courier.usuarioId}).first();
        QCOMPARE(fila.value("nombre").toString(), QStringLiteral("Carlos Pérez"));
        QCOMPARE(fila.value("rol").toString(), QStringLiteral("REPARTIDOR"));
        // The table is filled again some time after the success message, so its contents are
        // polled instead of compared at once.
        QTRY_VERIFY(columna(page, 0).contains(QStringLiteral("Carlos Pérez")));

        // A platform administrator's row opens with no role chosen and keeps its role when saved.
        tocar(accionDeUsuario(page, otro.email, QStringLiteral("Editar")));
        // `d` is reused for each dialog in turn. It has to be fetched again after every opening,
        // since the pointer from before belongs to the dialog of the previous edit.
        d = dialogo<DialogoUsuario>(page);
        // An index of -1 is QComboBox's "nothing chosen". Saving in this state must leave the role
        // alone: the query below would show an empty or different role if the missing choice were
        // written.
        QCOMPARE(d->rol()->currentIndex(), -1);
        msg = esperarOperacion(page, [&] { tocar(d->botonGuardar()); });
        QCOMPARE(msg, QStringLiteral("Usuario actualizado"));
        QCOMPARE(backend.query("select rol from usuarios where id = ?::uuid", {otro.usuarioId})
                     .first()
                     .value("rol")
                     .toString(),
                 QStringLiteral("SUPER_ADMIN"));

        // Reset e-mail, at once.
        msg = esperarOperacion(
            page, [&] { tocar(accionDeUsuario(page, admin.email, QStringLiteral("Resetear contraseña (email)"))); });
        QCOMPARE(msg, "Se envió un enlace de restablecimiento a " + admin.email);
        // The message alone would not prove that a mail went out, so the recovery mails caught for
        // this address are counted as well.
        QCOMPARE(backend.authMails("recover", admin.email).size(), 1);
        // Again within the minute: the backend sends one recovery mail an account a minute, and the page says so.
        msg = esperarOperacion(
            page, [&] { tocar(accionDeUsuario(page, admin.email, QStringLiteral("Resetear contraseña (email)"))); });
        QCOMPARE(msg, "Error al solicitar restablecimiento: " + SupabaseException::kDemasiadas);
        // The count is still 1 after two presses, which shows that the second request produced no
        // mail and that its error message was true.
        QCOMPARE(backend.authMails("recover", admin.email).size(), 1);

        // Delete: asked first; the account stays.
        tocar(accionDeUsuario(page, sinNombre.email, QStringLiteral("Eliminar de esta tabla")));
        // The confirmation appears after the press, so it is polled for. The inner parentheses
        // hold an assignment: each try stores the dialog found, and a null result means another
        // try.
        QDialog *pregunta = nullptr;
        QTRY_VERIFY((pregunta = Ui::dialog(QStringLiteral("Eliminar Usuario"))));
        QVERIFY(
            Ui::showsText(pregunta, "¿Eliminar a " + sinNombre.email + " de la tabla usuarios? (No elimina el Auth)"));
        // A QVERIFY inside the lambda returns from the lambda and not from the test. A failed
        // click still marks the test as failed, but the lines after it go on running.
        msg = esperarOperacion(page, [&] { QVERIFY(Ui::click(pregunta, QStringLiteral("Eliminar"))); });
        QCOMPARE(msg, QStringLiteral("Usuario eliminado de la tabla"));
        QCOMPARE(backend.query("select 1 from usuarios where id = ?::uuid", {sinNombre.usuarioId}).size(), 0);
        // The two queries look at both sides of the deletion: the row in `usuarios` is gone while
        // the account in `auth.users` remains, as the question announced.
        QCOMPARE(backend.query("select 1 from auth.users where id = ?::uuid", {sinNombre.authId}).size(), 1);
        // Four rows were listed and one was deleted, so three must remain once the table has been
        // loaded again.
        QTRY_COMPARE(page->tablaUsuarios()->rowCount(), 3);

        // The platform administrator's row is refused.
        tocar(accionDeUsuario(page, otro.email, QStringLiteral("Eliminar de esta tabla")));
        QTRY_VERIFY((pregunta = Ui::dialog(QStringLiteral("Eliminar Usuario"))));
        msg = esperarOperacion(page, [&] { QVERIFY(Ui::click(pregunta, QStringLiteral("Eliminar"))); });
        // Just the fixed beginning of the message is compared, so the reason that follows may
        // vary. The query after it confirms that the row is still there.
        QVERIFY2(msg.startsWith(QStringLiteral("Error al eliminar: ")), qPrintable(msg));
        QCOMPARE(backend.query("select 1 from usuarios where id = ?::uuid", {otro.usuarioId}).size(), 1);

        // A stale row (deleted meanwhile) is a failure, not a success.
        QVERIFY(backend.exec("delete from usuarios where id = ?::uuid", {admin.usuarioId}));
        tocar(accionDeUsuario(page, admin.email, QStringLiteral("Editar")));
        d = dialogo<DialogoUsuario>(page);
        msg = esperarOperacion(page, [&] { tocar(d->botonGuardar()); });
        QVERIFY2(msg.startsWith(QStringLiteral("Error: ")), qPrintable(msg));
        // The dialog stays open after a failed save. It is closed here so that the next edit does
        // not find two of them.
        QVERIFY(Ui::click(d, QStringLiteral("Cancelar")));

        // A row without an account is neither saved nor deleted: no write keyed by an empty auth_id is sent.
        const QString sinCuenta = "sin-cuenta-" + TestBackend::randomToken(6).toLower() + "@" + c.emailDomain;
        // `auth_id` is left out of the column list on purpose: the row exists in `usuarios`
        // without an account behind it.
        QVERIFY(backend.exec("insert into usuarios (email, nombre, rol, tenant_id) values (?, 'Sin Cuenta', "
                             "'EMPLEADO', ?::uuid)",
                             {sinCuenta, c.id}));
        // The spy is attached before the reload is pressed, so the signal cannot slip by unseen.
        // The reload is needed because a row inserted by SQL is not yet in the page's table.
        QSignalSpy cargados(page, &SuperAdminDashboardScreen::usuariosCargados);
        tocar(page->findChild<QPushButton *>(QStringLiteral("botonRecargarUsuarios")));
        QVERIFY(cargados.wait(kEsperaLarga));
        tocar(accionDeUsuario(page, sinCuenta, QStringLiteral("Editar")));
        d = dialogo<DialogoUsuario>(page);
        escribir(d->nombre(), QStringLiteral("Otro"));
        msg = esperarOperacion(page, [&] { tocar(d->botonGuardar()); });
        QCOMPARE(msg, QStringLiteral("Error: el usuario no tiene cuenta de acceso"));
        QVERIFY(Ui::click(d, QStringLiteral("Cancelar")));
        tocar(accionDeUsuario(page, sinCuenta, QStringLiteral("Eliminar de esta tabla")));
        QTRY_VERIFY((pregunta = Ui::dialog(QStringLiteral("Eliminar Usuario"))));
        msg = esperarOperacion(page, [&] { QVERIFY(Ui::click(pregunta, QStringLiteral("Eliminar"))); });
        QCOMPARE(msg, QStringLiteral("Error al eliminar: el usuario no tiene cuenta de acceso"));
        // One query covers both refusals: the row still exists, so the deletion did not happen,
        // and the name is still "Sin Cuenta" and not the typed "Otro", so the save did not either.
        const auto fila2 = backend.query("select nombre from usuarios where email = ?", {sinCuenta});
        QCOMPARE(fila2.size(), 1);
        QCOMPARE(fila2.first().value("nombre").toString(), QStringLiteral("Sin Cuenta"));
    }

    // The administrator's password from the company's menu: checks, the missing administrator, and success.
    void passwordDialog_data() {
        // `conAdmin` decides whether the company gets an administrator. `mensaje` has a second
        // use: a "%1" in it marks the row that must succeed, and is replaced by the
        // administrator's e-mail.
        QTest::addColumn<bool>("conAdmin");
        QTest::addColumn<QString>("nueva");
        QTest::addColumn<QString>("confirmacion");
        QTest::addColumn<QString>("mensaje");
        // Three blanks are reported as empty and not as too short, so the text is trimmed before
        // it is checked and the check for empty comes before the one for length.
        QTest::newRow("blanks only") << true << "   "
                                     << "   "
                                     << "La contraseña no puede estar vacía";
        // Five characters, one below the minimum. Both fields are equal, so the length is the one
        // thing wrong.
        QTest::newRow("five") << true << "12345"
                              << "12345"
                              << "La contraseña debe tener al menos 6 caracteres";
        // Both entries are nine characters long and differ in the last one, so they pass the
        // length check and reach the comparison.
        QTest::newRow("mismatch") << true << "clave-123"
                                  << "clave-124"
                                  << "Las contraseñas no coinciden";
        // The password itself is valid, so the dialog's own checks pass and the step fails at the
        // search for the administrator.
        QTest::newRow("no administrator") << false << "clave-123"
                                          << "clave-123"
                                          << "No se encontró usuario administrador para esta empresa";
        // The first field is " cla-123 " and the second "cla-123". They count as equal because the
        // blanks are removed before comparing, and the sign-in at the end of the test uses the
        // trimmed form.
        QTest::newRow("six with blanks") << true << " cla-123 "
                                         << "cla-123"
                                         << "Contraseña actualizada exitosamente para %1";
    }
    void passwordDialog() {
        QFETCH(bool, conAdmin);
        QFETCH(QString, nueva);
        QFETCH(QString, confirmacion);
        QFETCH(QString, mensaje);
        const auto c = backend.createCompany();
        // Stays a default record in the row without an administrator, where its e-mail is not
        // used: the expected message has no "%1" and the sign-in is skipped.
        TestBackend::User admin;
        if (conAdmin)
            admin = backend.createUser(c, Rol::Administrador);
        entrarComoPlataforma();
        Consola con = abrir();
        QVERIFY(elegirEnMenu(con.page, c.id, QStringLiteral("Cambiar Contraseña")));
        DialogoPassword *d = dialogo<DialogoPassword>(con.page);
        QVERIFY(d);
        QCOMPARE(d->windowTitle(), "Cambiar Contraseña - " + c.nombre);
        QVERIFY(!Ui::showsTextContaining(d, QStringLiteral("email de notificación")));
        escribir(d->nueva(), nueva);
        escribir(d->confirmacion(), confirmacion);
        if (mensaje.contains("%1"))
            captura(d, QStringLiteral("dialogo-cambiar-password"));
        const QString msg = esperarOperacion(con.page, [&] { tocar(d->botonCambiar()); });
        QCOMPARE(msg, mensaje.contains("%1") ? mensaje.arg(admin.email) : mensaje);
        // The sign-in asks the backend itself whether the password changed. With an administrator
        // present it must work in the success row and be refused in the rows where a check stopped
        // the dialog.
        if (conAdmin)
            QCOMPARE(backend.signIn(admin.email, "cla-123").contains("access_token"), mensaje.contains("%1"));
    }

    // Who may set a company administrator's password through the function: the platform administrator only.
    void passwordCallers_data() {
        QTest::addColumn<QString>("caller");
        QTest::addColumn<bool>("permitido");
        QTest::newRow("platform administrator") << Rol::SuperAdmin << true;
        QTest::newRow("another administrator of the company") << Rol::Administrador << false;
        QTest::newRow("employee") << Rol::Empleado << false;
        QTest::newRow("courier") << Rol::Repartidor << false;
    }
    void passwordCallers() {
        QFETCH(QString, caller);
        QFETCH(bool, permitido);
        const auto c = backend.createCompany();
        const auto admin = backend.createUser(c, Rol::Administrador);
        // The refused callers are created in the same company as the administrator, so it is their
        // role that is tested and not membership of another company.
        const auto quien = caller == Rol::SuperAdmin ? administradorPlataforma() : backend.createUser(c, caller);
        // The service call below runs under the session of the client, so signing in here is what
        // makes `quien` the caller.
        QVERIFY(signInClient(quien.email, quien.password));
        const auto r = awaitTask(CuentasService::cambiarContrasena(admin.usuarioId, "otra-123", Rol::Administrador));
        // A refusal is an answer and not a failed call: the task itself succeeds for each caller,
        // and the permission is read from `ok` and `codigo` inside the value.
        QVERIFY(r.ok());
        QCOMPARE(r.value->ok, permitido);
        if (!permitido)
            QCOMPARE(r.value->codigo, QStringLiteral("not_admin"));
        // Checks the effect apart from the answer: the new password opens the administrator's
        // account exactly when the caller was permitted.
        QCOMPARE(backend.signIn(admin.email, "otra-123").contains("access_token"), permitido);
    }

    // A broadcast to two companies, both audiences: one notice per courier and per staff member of those
    // companies, none elsewhere; the courier reads his in his notices page. A second press sends nothing more.
    void broadcastToTwoCompanies() {
        const auto a = backend.createCompany();
        const auto b = backend.createCompany();
        const auto fuera = backend.createCompany();
        const auto courierA = usuario(a, Rol::Repartidor, "Repartidor A");
        usuario(a, Rol::Administrador, "Admin A");
        usuario(b, Rol::Empleado, "Empleada B");
        usuario(b, Rol::Repartidor, "Repartidor B");
        const auto courierFuera = usuario(fuera, Rol::Repartidor, "Repartidor Fuera");
        // The switches are set before the dialog is opened because it takes their initial state
        // from the preferences. With both on, the four users of companies A and B are addressed.
        preferences().setBool(DialogoPush::kPrefRepartidores, true);
        preferences().setBool(DialogoPush::kPrefPersonal, true);
        entrarComoPlataforma();
        Consola con = abrir();
        tocar(con.page->botonPush());
        DialogoPush *d = dialogo<DialogoPush>(con.page);
        QVERIFY(d);
        // The list may also hold companies of other tests on the shared backend, so the boxes are
        // picked by the `tenantId` property and not by position.
        for (QCheckBox *casilla : d->casillasEmpresa()) {
            const QString id = casilla->property("tenantId").toString();
            if (id == a.id || id == b.id)
                casilla->setChecked(true);
        }
        // Company `fuera` is left unticked, so the box for all companies must not show as ticked.
        QVERIFY(!d->marcarTodas()->isChecked());
        const QString titulo = "Mantenimiento " + TestBackend::randomToken(6);
        // The title and the address below are typed with blanks around them. The later queries
        // look for the trimmed values and would find nothing if the blanks were stored.
        escribir(d->titulo(), "  " + titulo + " ");
        d->mensaje()->setPlainText(QStringLiteral("El sistema se detendrá a las 22:00"));
        tocar(d->adjunto());
        escribir(d->url(), QStringLiteral(" https://estado.example.com "));
        captura(d, QStringLiteral("dialogo-enviar-push"));
        const QString msg = esperarOperacion(con.page, [&] {
            tocar(d->botonEnviar());
            tocar(d->botonEnviar()); // a double press
        });
        QCOMPARE(msg, QStringLiteral("✅ Notificación push enviada:\n- 2 repartidor(es)\n- Total: 4 usuario(s)"));
        QVERIFY(waitUntilClientIdle()); // the second press had its chance
        // Company A has a courier and an administrator, company B an employee and a courier: 2 + 2
        // = 4 notices. A second sending would make it 8, which is why the client had to be idle
        // first.
        QCOMPARE(avisos(titulo), 4);
        const auto filas =
            backend.query("select tenant_id::text as t, repartidor_id, tipo, tiene_adjunto, tipo_adjunto, "
                          "url_adjunto, leida from notificaciones_repartidores where titulo = ?",
                          {titulo});
        // A notice for staff carries no `repartidor_id`. Of the four rows two belong to couriers,
        // so two nulls are expected.
        int paraPersonal = 0;
        for (const auto &f : filas) {
            QVERIFY(f.value("t") == a.id || f.value("t") == b.id);
            QCOMPARE(f.value("tipo").toString(), QStringLiteral("general"));
            QCOMPARE(f.value("url_adjunto").toString(), QStringLiteral("https://estado.example.com"));
            QCOMPARE(f.value("tipo_adjunto").toString(), QStringLiteral("url"));
            QCOMPARE(f.value("leida").toBool(), false);
            paraPersonal += f.value("repartidor_id").isNull() ? 1 : 0;
        }
        QCOMPARE(paraPersonal, 2);
        QCOMPARE(backend
                     .query("select 1 from notificaciones_repartidores where repartidor_id = ? and titulo = ?",
                            {courierFuera.usuarioId, titulo})
                     .size(),
                 0);

        // The courier of company A reads it in his notices page.
        setAppForm(AppForm::Phone);
        // Replaces the platform administrator's session with the courier's, so the page below
        // reads with his rights.
        QVERIFY(signInClient(courierA.email, courierA.password));
        AppHarness telefono;
        auto *avisosPage = new NotificacionesRepartidorScreen;
        telefono.start(avisosPage);
        telefono.window()->show();
        // `generales()` is read after at least one load has finished; before that, an empty list
        // would say nothing about the notice.
        QTRY_VERIFY_WITH_TIMEOUT(avisosPage->cargasTerminadas() > 0, kEsperaLarga);
        bool visto = false;
        for (const QJsonObject &n : avisosPage->generales())
            visto = visto || n.value("titulo").toString() == titulo;
        QVERIFY(visto);
        // Undoes the change to the phone form made above.
        setAppForm(AppForm::Desktop);
    }

    // A company named with an "&" is listed in the broadcast as it is named, and the letter after the "&" is no
    // shortcut that ticks it.
    void broadcastListsNamesAsTyped() {
        TestBackend::CompanyOptions o;
        o.nombre = QStringLiteral("Envíos A&B ") + TestBackend::randomToken(6);
        const auto empresa = backend.createCompany(o);
        entrarComoPlataforma();
        Consola con = abrir();
        tocar(con.page->botonPush());
        DialogoPush *d = dialogo<DialogoPush>(con.page);
        QVERIFY(d);
        QCheckBox *casilla = nullptr;
        for (QCheckBox *c : d->casillasEmpresa())
            if (c->property("tenantId").toString() == empresa.id)
                casilla = c;
        QVERIFY(casilla);
        // In the text of a Qt button a single "&" marks a shortcut and "&&" shows one "&". The
        // comparison therefore uses the text as shown and not the raw one.
        QTRY_COMPARE(Ui::shownText(casilla->text()), o.nombre);
        QTRY_VERIFY(Ui::showsText(d, o.nombre));
        // The box may lie outside the visible part of the list, so it is scrolled into view for
        // the picture.
        if (auto *cuerpo = d->findChild<QScrollArea *>())
            cuerpo->ensureWidgetVisible(casilla);
        captura(d, QStringLiteral("dialogo-enviar-push-ampersand"));
        d->titulo()->setFocus();
        // In "A&B" an unescaped "&" would make Alt+B the shortcut of this box. The key is pressed
        // with the focus in the title, and the box must stay as it was.
        QTest::keyClick(d->titulo(), Qt::Key_B, Qt::AltModifier);
        QVERIFY(!casilla->isChecked());
        d->reject();
    }

    // Hundreds of ticked companies: their keys do not fit in one address (the hosted service refuses one over
    // 8 KiB, and so does the local backend), so the users are read in groups; every ticked company's courier gets
    // his notice and an unticked one's none.
    void broadcastToHundredsOfCompanies() {
        const auto a = backend.createCompany();
        const auto b = backend.createCompany();
        const auto fuera = backend.createCompany();
        const auto courierA = usuario(a, Rol::Repartidor, "Repartidor A");
        const auto courierB = usuario(b, Rol::Repartidor, "Repartidor B");
        const auto courierFuera = usuario(fuera, Rol::Repartidor, "Repartidor Fuera");
        // Goes into the slugs and the title, so the companies and notices of this run differ from
        // those of any other.
        const QString marca = TestBackend::randomToken(8).toLower();
        QStringList muchas;
        // One statement creates the 300 companies: `g` runs from 1 to 300 and ends each slug, as
        // in "masiva-<marca>-1", which keeps them distinct. The new ids come back as text.
        for (const QVariantMap &fila :
             backend.query("insert into tenants (nombre, slug) select 'Masiva ' || g, ? || g from "
                           "generate_series(1, 300) g returning id::text",
                           {"masiva-" + marca + "-"}))
            muchas << fila.value("id").toString();
        QCOMPARE(muchas.size(), 300);
        // The guard runs however the test is left, including by a failed check, so the 300
        // companies do not linger in the shared backend. It holds `muchas` by reference, so
        // companies A and B, added on the next line, are deleted too.
        const auto borrar = qScopeGuard(
            [&] { backend.exec("delete from tenants where id = any(?::uuid[])", {"{" + muchas.join(',') + "}"}); });
        muchas << a.id << b.id;
        preferences().setBool(DialogoPush::kPrefRepartidores, true);
        preferences().setBool(DialogoPush::kPrefPersonal, false);
        entrarComoPlataforma();
        Consola con = abrir();
        tocar(con.page->botonPush());
        DialogoPush *d = dialogo<DialogoPush>(con.page);
        QVERIFY(d);
        int marcadas = 0;
        for (QCheckBox *casilla : d->casillasEmpresa()) {
            casilla->setChecked(muchas.contains(casilla->property("tenantId").toString()));
            marcadas += casilla->isChecked() ? 1 : 0;
        }
        // 300 mass companies plus A and B. At 36 characters a key and one separator each, that is
        // 302 × 37 = 11,174 characters, more than the 8,192 of one address.
        QCOMPARE(marcadas, 302);
        QVERIFY(!d->marcarTodas()->isChecked());
        const QString titulo = "Masiva " + marca;
        escribir(d->titulo(), titulo);
        d->mensaje()->setPlainText(QStringLiteral("A todas"));
        const QString msg = esperarOperacion(con.page, [&] { tocar(d->botonEnviar()); });
        // The 300 companies have no users and the staff switch is off, so the couriers of A and B
        // are the whole audience.
        QCOMPARE(msg, QStringLiteral("✅ Notificación push enviada:\n- 2 repartidor(es)\n- Total: 2 usuario(s)"));
        // Exactly one notice is expected for A and B, so a company read in two groups would show
        // up as a second row, and none for the company left unticked.
        for (const auto &courier : {courierA, courierB, courierFuera})
            QCOMPARE(backend
                         .query("select 1 from notificaciones_repartidores where repartidor_id = ? and titulo = ?",
                                {courier.usuarioId, titulo})
                         .size(),
                     courier.usuarioId == courierFuera.usuarioId ? 0 : 1);
    }

    // The checks before anything is sent, and no company ticked asks first (cancelled: nothing is sent).
    void broadcastChecks() {
        preferences().setBool(DialogoPush::kPrefRepartidores, false);
        preferences().setBool(DialogoPush::kPrefPersonal, true);
        entrarComoPlataforma();
        Consola con = abrir();
        tocar(con.page->botonPush());
        DialogoPush *d = dialogo<DialogoPush>(con.page);
        QVERIFY(!d->repartidores()->isChecked());
        QVERIFY(d->personal()->isChecked());
        // Title and message are both still empty here. Each following step mends the last problem
        // and leaves the next one, so the order of the steps decides which check answers.
        QVERIFY(chequeoEnElDialogo(con.page, d, QStringLiteral("Título y mensaje son obligatorios")));
        const QString titulo = "Nadie " + TestBackend::randomToken(6);
        escribir(d->titulo(), titulo);
        d->mensaje()->setPlainText(QStringLiteral("Hola"));
        tocar(d->adjunto());
        escribir(d->url(), QStringLiteral("   "));
        QVERIFY(chequeoEnElDialogo(con.page, d, QStringLiteral("⚠️ Debes ingresar una URL válida")));
        tocar(d->tipoArchivo());
        QVERIFY(chequeoEnElDialogo(con.page, d, QStringLiteral("⚠️ Debes seleccionar y subir un archivo primero")));
        // Switches the attachment off again. Without this, the missing file would still be there
        // to complain about when the audience is tested.
        tocar(d->adjunto());
        tocar(d->personal());
        // The default passed is true, so a false result proves that the switch was stored, and
        // stored when it was pressed, since nothing has been sent.
        QVERIFY(!preferences().getBool(DialogoPush::kPrefPersonal, true));
        QVERIFY(chequeoEnElDialogo(con.page, d,
                                   QStringLiteral("⚠️ Debes seleccionar al menos un tipo de destinatario")));
        // Staff is switched on again, so the next press passes the checks and reaches the question
        // about the companies.
        tocar(d->personal());
        // No company ticked: asked first; "Cancelar" sends nothing and leaves the dialog as it was.
        tocar(d->botonEnviar());
        QDialog *pregunta = nullptr;
        QTRY_VERIFY((pregunta = Ui::dialog(QStringLiteral("Enviar a todas las empresas"))));
        QVERIFY(!d->isEnabled()); // the step is running
        QVERIFY(Ui::click(pregunta, QStringLiteral("Cancelar")));
        QTRY_VERIFY(d->isEnabled());
        QCOMPARE(avisos(titulo), 0);
        QVERIFY(d->isVisible());
        // Cancelling the question is no error: the dialog shows no check, and the one from the
        // earlier press is gone too.
        QCOMPARE(Ui::dialogCheck(d), QString());
        QCOMPARE(d->titulo()->text(), titulo);
        // The switches are remembered for the next dialog, also after a cancel.
        QVERIFY(Ui::click(d, QStringLiteral("Cancelar")));
        // Waits until the first dialog no longer exists as a child of the page, so that the search
        // after the next press finds the new one.
        QTRY_VERIFY(!con.page->findChild<DialogoPush *>());
        tocar(con.page->botonPush());
        d = dialogo<DialogoPush>(con.page);
        QVERIFY(!d->repartidores()->isChecked());
        QVERIFY(d->titulo()->text().isEmpty());
    }

    // An attachment with a hostile name: stored under a cleaned name with its type, the original name only in
    // the notice; with the first bucket missing it goes to the second.
    void attachment_data() {
        QTest::addColumn<bool>("sinBucket");
        QTest::newRow("attachments bucket") << false;
        QTest::newRow("bucket missing: the companies bucket") << true;
    }
    void attachment() {
        QFETCH(bool, sinBucket);
        const auto c = backend.createCompany();
        const auto courier = usuario(c, Rol::Repartidor, "R");
        FakeFilePicker *picker = FakeFilePicker::install();
        // The name tries to climb two folders and enter the company's own one, and also has a
        // blank and a "?". Each slash, blank and "?" becomes "_" in the stored name, while the
        // dots remain.
        const QString nombre = QStringLiteral("../../empresas/%1/x y?.pdf").arg(c.id);
        picker->file = PickedFile{nombre, QByteArray("%PDF-1.4 prueba"), QStringLiteral("application/pdf")};
        // A project without the attachments bucket answers uploads to it so; the shared backend keeps its bucket
        // for every other test.
        std::unique_ptr<ProxyBackend> proxy;
        if (sinBucket) {
            proxy = std::make_unique<ProxyBackend>(backend.url());
            proxy->interceptar = [](const RecordedRequest &r) -> std::optional<CannedResponse> {
                // Uploads to the attachments bucket get the canned answer; for other requests the
                // empty result lets the proxy pass them to the real backend.
                if (!r.path().startsWith("/storage/v1/object/adjuntos-notificaciones/"))
                    return std::nullopt;
                // The HTTP status is 400 while the 404 and the bucket error stand in the body, so
                // the missing bucket has to be recognised from the body.
                return CannedResponse{400,
                                      "{\"statusCode\":\"404\",\"code\":\"NoSuchBucket\",\"error\":\"Bucket not "
                                      "found\",\"message\":\"Bucket not found\"}",
                                      {{"Content-Type", "application/json"}}};
            };
            // The client is pointed at the proxy before the sign-in and before the console opens,
            // so that their requests and the upload go through it.
            SupabaseClient::initialize(proxy->url(), settings().anonKey);
        }
        preferences().setBool(DialogoPush::kPrefRepartidores, true);
        preferences().setBool(DialogoPush::kPrefPersonal, false);
        entrarComoPlataforma();
        Consola con = abrir();
        tocar(con.page->botonPush());
        DialogoPush *d = dialogo<DialogoPush>(con.page);
        for (QCheckBox *casilla : d->casillasEmpresa())
            casilla->setChecked(casilla->property("tenantId").toString() == c.id);
        const QString titulo = "Adjunto " + TestBackend::randomToken(6);
        escribir(d->titulo(), titulo);
        d->mensaje()->setPlainText(QStringLiteral("Manual"));
        tocar(d->adjunto());
        tocar(d->tipoArchivo());
        // The upload happens when the file is chosen, not when the notice is sent: its message,
        // name and address are checked here before the send button is pressed.
        QString msg = esperarOperacion(con.page, [&] { tocar(d->botonSeleccionarArchivo()); });
        QCOMPARE(msg, QStringLiteral("✅ Archivo \"%1\" subido correctamente").arg(nombre));
        QCOMPARE(d->archivoEtiqueta(), nombre);
        const QString url = d->archivoUrl();
        QVERIFY2(url.contains(sinBucket ? "/empresas/adjuntos-notificaciones/" : "/adjuntos-notificaciones/"),
                 qPrintable(url));
        // "../../empresas/ID/x y?.pdf" ends up as ".._.._empresas_ID_x_y_.pdf". The leading "_" of
        // the expected ending separates it from what is put in front of the name.
        QVERIFY2(url.endsWith("_.._.._empresas_" + c.id + "_x_y_.pdf"), qPrintable(url));
        const auto objeto = backend.query("select bucket_id, name, metadata->>'mimetype' as tipo from storage.objects "
                                          "where name like ?",
                                          {"%" + c.id + "_x_y_.pdf"});
        QCOMPARE(objeto.size(), 1);
        QCOMPARE(objeto.first().value("bucket_id").toString(), sinBucket ? "empresas" : "adjuntos-notificaciones");
        QCOMPARE(objeto.first().value("tipo").toString(), QStringLiteral("application/pdf"));
        // The object must not lie in a folder named after the company, which is where the "../"
        // parts were aiming in the second bucket.
        QVERIFY(!objeto.first().value("name").toString().startsWith(c.id + "/"));
        msg = esperarOperacion(con.page, [&] { tocar(d->botonEnviar()); });
        QCOMPARE(msg, QStringLiteral("✅ Notificación push enviada:\n- 1 repartidor(es)\n- Total: 1 usuario(s)"));
        const auto aviso =
            backend.query("select archivo_url, archivo_nombre, tipo_adjunto from notificaciones_repartidores "
                          "where titulo = ? and repartidor_id = ?",
                          {titulo, courier.usuarioId});
        QCOMPARE(aviso.size(), 1);
        QCOMPARE(aviso.first().value("archivo_nombre").toString(), nombre);
        QCOMPARE(aviso.first().value("archivo_url").toString(), url);
        QCOMPARE(aviso.first().value("tipo_adjunto").toString(), QStringLiteral("archivo"));
    }

    // The telephone line: a company without one opens empty; the number is required; the nine keys are stored
    // (keys beyond them dropped) and shown again.
    void telephoneLine() {
        // The company starts with a configuration holding one unknown key and with no number, so
        // the test covers both the empty fields and the dropping of "otra" on saving.
        const auto c =
            backend.createCompany({.tenantColumns = {{"voip_configuracion", QStringLiteral("{\"otra\": 1}")}}});
        entrarComoPlataforma();
        Consola con = abrir();
        QVERIFY(elegirEnMenu(con.page, c.id, QStringLiteral("Editar Configuración VoIP")));
        DialogoVoip *d = dialogo<DialogoVoip>(con.page);
        QVERIFY(d);
        QVERIFY(d->numero()->text().isEmpty());
        QVERIFY(d->telefono1()->text().isEmpty());
        QVERIFY(!d->rastreoOrdenes()->isChecked());
        escribir(d->numero(), QStringLiteral("   "));
        tocar(d->botonGuardar());
        QTRY_COMPARE(Ui::dialogCheck(d), QStringLiteral("El número telefónico es requerido"));
        QVERIFY(d->isVisible());
        escribir(d->numero(), QStringLiteral(" +1 305 555 0100 "));
        d->opcionesMarcado()->setPlainText(QStringLiteral(" 1: ventas\n2: soporte "));
        escribir(d->telefono1(), QStringLiteral("+53 5555 1234"));
        tocar(d->rastreoOrdenes());
        captura(d, QStringLiteral("dialogo-voip"));
        // Attached before the save so that the reload of the companies that follows is not missed.
        // The wait for it further down comes before reopening the dialog, which must show the
        // saved values.
        QSignalSpy cargadas(con.page, &SuperAdminDashboardScreen::empresasCargadas);
        const QString msg = esperarOperacion(con.page, [&] { tocar(d->botonGuardar()); });
        QCOMPARE(msg, "Configuración VoIP actualizada exitosamente para " + c.nombre);
        const auto fila = backend
                              .query("select voip_numero_asignado, voip_configuracion::text as conf from tenants where "
                                     "id = ?::uuid",
                                     {c.id})
                              .first();
        QCOMPARE(fila.value("voip_numero_asignado").toString(), QStringLiteral("+1 305 555 0100"));
        const QJsonObject conf = QJsonDocument::fromJson(fila.value("conf").toByteArray()).object();
        QCOMPARE(conf.keys().size(), 9);
        QVERIFY(!conf.contains("otra"));
        // The blanks at both ends are removed, but the line break between the two options is kept.
        QCOMPARE(conf.value("opciones_marcado").toString(), QStringLiteral("1: ventas\n2: soporte"));
        QCOMPARE(conf.value("desvios_llamada").toString(), QString());
        // `isNull` is true for a JSON null and false for an absent key, so this shows that an
        // empty telephone is stored as null and not left out.
        QVERIFY(conf.value("telefono2").isNull());
        QCOMPARE(conf.value("rastreo_ordenes").toBool(), true);
        QTRY_VERIFY(!cargadas.isEmpty());
        QVERIFY(elegirEnMenu(con.page, c.id, QStringLiteral("Editar Configuración VoIP")));
        d = dialogo<DialogoVoip>(con.page);
        QCOMPARE(d->telefono1()->text(), QStringLiteral("+53 5555 1234"));
        QVERIFY(d->rastreoOrdenes()->isChecked());
        // "Cancelar" and the header's close cross answer no: nothing is written.
        const auto numeroGuardado = [&] {
            return backend.query("select voip_numero_asignado from tenants where id = ?::uuid", {c.id})
                .first()
                .value("voip_numero_asignado")
                .toString();
        };
        escribir(d->numero(), QStringLiteral("111"));
        QVERIFY(Ui::click(d, QStringLiteral("Cancelar")));
        QTRY_VERIFY(!con.page->findChild<DialogoVoip *>());
        QVERIFY(elegirEnMenu(con.page, c.id, QStringLiteral("Editar Configuración VoIP")));
        d = dialogo<DialogoVoip>(con.page);
        escribir(d->numero(), QStringLiteral("222"));
        // The cross is found by its object name and is looked for as an abstract button, so its
        // concrete class does not matter here.
        auto *cruz = d->findChild<QAbstractButton *>(QStringLiteral("botonCerrarDialogo"));
        QVERIFY(cruz);
        tocar(cruz);
        QTRY_VERIFY(!con.page->findChild<DialogoVoip *>());
        // A write started by either way of closing would have finished by now. The one comparison
        // below covers both, since "111" or "222" would betray which one had saved.
        QVERIFY(waitUntilClientIdle());
        QCOMPARE(numeroGuardado(), QStringLiteral("+1 305 555 0100"));
    }
};

// The class with Q_OBJECT is declared in this source file and not in a header, so its generated
// meta-object code has to be included by hand at the end.
QUENZAR_TEST_MAIN(TestSuperAdminUsuarios)
#include "tst_super_admin_usuarios.moc"
