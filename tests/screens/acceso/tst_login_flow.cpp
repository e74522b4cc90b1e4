// quenzar-test: backend
// quenzar-test: timeout 240
#include "models/usuario.h"
#include "platform/app_form.h"
#include "platform/preferences.h"
#include "platform/settings.h"
#include "platform/supabase/supabase_client.h"
#include "platform/ui/form_field.h"
#include "platform/ui/snack_bar.h"
#include "screens/acceso/account_suspended_screen.h"
#include "screens/acceso/login_supabase_screen.h"
#include "screens/acceso/role_redirect_screen.h"
#include "screens/panel/page_registry.h"
#include "support/app_harness.h"
#include "support/fake_platform.h"
#include "support/settle.h"
#include "support/test_app.h"
#include "support/test_backend.h"
#include "support/ui_helpers.h"
#include "support/wait_bounds.h"

#include <QCheckBox>
#include <QRegularExpression>

namespace {

// Types the credentials into the sign-in page and presses the button, as a user does.
void signInThroughPage(LoginSupabaseScreen *page, const QString &email, const QString &password, bool remember) {
    // The widgets are looked up by object name, and the result is used unchecked, so these names
    // must stay in step with the page. QVERIFY returns without a value on failure, which is why
    // this helper returns void; a failure in here ends the helper, not its caller.
    page->findChild<FormField *>(QStringLiteral("emailField"))->lineEdit()->setText(email);
    page->findChild<FormField *>(QStringLiteral("passwordField"))->lineEdit()->setText(password);
    // Set explicitly in both directions, because the page may have ticked the box itself from
    // remembered credentials.
    page->findChild<QCheckBox *>(QStringLiteral("rememberMe"))->setChecked(remember);
    QVERIFY(Ui::click(page, QStringLiteral("INICIAR SESIÓN")));
}

QString dialogMessage(QDialog *dialog) {
    // A null dialog or a missing label gives an empty string, so a comparison fails with readable
    // output instead of crashing.
    auto *label = dialog ? dialog->findChild<QLabel *>(QStringLiteral("dialogMessage")) : nullptr;
    return label ? label->text() : QString();
}

// Deletes the dialogs instead of calling close(), which a dialog may ignore, as
// InicioSistemaDialog does in startNoticeTile().
void closeDialogs() {
    for (QWidget *w : QApplication::topLevelWidgets())
        if (auto *d = qobject_cast<QDialog *>(w))
            delete d;
}

} // namespace

// Drives the sign-in page against the test backend. Most tests create their own company and user,
// start the page in an AppHarness, sign in through signInThroughPage() and then wait for the
// dialog or the page that must follow. The application form, preferences, settings, Supabase
// client and credential store are shared by the whole process, so init() sets them up again before
// each test and each data row.
class TestLoginFlow : public QObject {
    Q_OBJECT

    TestBackend &backend = TestBackend::instance();
    // Assigned in init(). Tests preload entries, set failing to make the store refuse, and read
    // calls to see whether the page touched it.
    FakeCredentialStore *store = nullptr;

private Q_SLOTS:
    // When this fails, Qt Test runs none of the test functions, so an unreachable backend is
    // reported once, with its reason.
    void initTestCase() {
        QString problem;
        QVERIFY2(freshBackendClient(&problem), qPrintable(problem));
    }

    // Desktop is the starting form; a test for the phone changes it before it builds the page.
    // Both remembered-credential preferences are removed so that the page starts with nothing to
    // fill in from an earlier test.
    void init() {
        setAppForm(AppForm::Desktop);
        store = FakeCredentialStore::install();
        preferences().remove(QStringLiteral("saved_email"));
        preferences().remove(QStringLiteral("remember_credentials"));
        QVERIFY(freshBackendClient());
        DeploymentSettings s = settings();
        // The refusal messages for administrators and employees on the phone quote this address,
        // so the expected texts in the data rows depend on it.
        s.webAppUrl = QStringLiteral("https://app.quenzar.example");
        setSettings(s);
    }

    // Runs after failed tests too. A dialog left open would otherwise be found by title in the
    // next test.
    void cleanup() { closeDialogs(); }

    void refusedSignIns_data() {
        // Each kind spoils one thing: 0 types another password, 1 creates the user unconfirmed, 2
        // types an address nobody has. Kinds 0 and 2 expect the same message, so the answer does
        // not tell which of the two was wrong.
        QTest::addColumn<int>("kind");
        QTest::addColumn<QString>("message");
        QTest::newRow("wrong password") << 0 << "Email o contraseña incorrectos";
        QTest::newRow("unconfirmed e-mail") << 1 << "Por favor confirma tu email primero";
        QTest::newRow("unknown e-mail") << 2 << "Email o contraseña incorrectos";
    }

    void refusedSignIns() {
        QFETCH(int, kind);
        QFETCH(QString, message);
        const auto company = backend.createCompany();
        TestBackend::UserOptions options;
        options.rol = Rol::Administrador;
        options.tenantId = company.id;
        options.confirmed = kind != 1;
        const auto user = backend.createUser(options);
        AppHarness app;
        auto *page = new LoginSupabaseScreen;
        app.start(page);
        // For kind 2 the created user is not used; the random token keeps the address from
        // matching one left by another run.
        const QString email = kind == 2 ? QStringLiteral("nadie-") + TestBackend::randomToken() + "@x.cu" : user.email;
        signInThroughPage(page, email, kind == 0 ? QStringLiteral("otra-clave") : user.password, false);
        QTRY_VERIFY_WITH_TIMEOUT(Ui::dialog(QStringLiteral("Error de Login")), kEsperaLarga);
        QCOMPARE(dialogMessage(Ui::dialog(QStringLiteral("Error de Login"))), message);
        // After a refusal the page must be usable again: no longer busy, still the current page,
        // and with no session left behind.
        QVERIFY(!page->isBusy());
        QCOMPARE(app.current(), page);
        QVERIFY(!supabase().auth().currentSession());
    }

    void wrongFormRolesAreSignedOutWithTheirDialog_data() {
        QTest::addColumn<bool>("phone");
        QTest::addColumn<QString>("rol");
        QTest::addColumn<QString>("message");
        QTest::newRow("courier on the desktop")
            << false << Rol::Repartidor
            << "Como repartidor, debes usar la aplicación móvil (iOS/Android).\n\nDescarga la app desde la tienda de "
               "aplicaciones para acceder a tus órdenes.";
        QTest::newRow("administrator on the phone")
            << true << Rol::Administrador
            << "Como administrador, debes acceder desde un navegador web o la aplicación de Windows.\n\nVisita: "
               "https://app.quenzar.example";
        QTest::newRow("employee on the phone")
            << true << Rol::Empleado
            << "Como empleado, debes acceder desde un navegador web o la aplicación de Windows.\n\nVisita: "
               "https://app.quenzar.example";
    }

    void wrongFormRolesAreSignedOutWithTheirDialog() {
        QFETCH(bool, phone);
        QFETCH(QString, rol);
        QFETCH(QString, message);
        // Must come before the page is built and the sign-in is made, because the form decides
        // which roles are refused.
        setAppForm(phone ? AppForm::Phone : AppForm::Desktop);
        const auto company = backend.createCompany();
        const auto user = backend.createUser(company, rol);
        AppHarness app;
        auto *page = new LoginSupabaseScreen;
        app.start(page);
        // The box is ticked so that the end of the test can show what was kept despite the
        // refusal.
        signInThroughPage(page, user.email, user.password, true);
        QTRY_VERIFY_WITH_TIMEOUT(Ui::dialog(QStringLiteral("Acceso Denegado")), kEsperaLarga);
        QCOMPARE(dialogMessage(Ui::dialog(QStringLiteral("Acceso Denegado"))), message);
        // Polled, since the session may end only after the dialog is already showing.
        QTRY_VERIFY(!supabase().auth().currentSession());
        QCOMPARE(app.current(), page);
        QVERIFY(!page->isBusy());
        // The box was ticked: the credentials were kept before the refusal.
        QCOMPARE(preferences().getString(QStringLiteral("saved_email")), user.email);
        // The two halves live apart: the e-mail in the preferences, the password in the credential
        // store.
        QCOMPARE(store->entries.value(QStringLiteral("saved_password")), user.password);
    }

    void inactiveCompanyGoesToTheSuspendedPageStillSignedIn_data() {
        QTest::addColumn<QString>("rol");
        // A QVariant and not a bool, so that a row can also carry null, which must count as
        // inactive just like false.
        QTest::addColumn<QVariant>("activo");
        QTest::newRow("employee, inactive") << Rol::Empleado << QVariant(false);
        QTest::newRow("administrator, null") << Rol::Administrador << QVariant();
        // The company check comes before the form refusals.
        QTest::newRow("courier on the desktop, inactive") << Rol::Repartidor << QVariant(false);
    }

    void inactiveCompanyGoesToTheSuspendedPageStillSignedIn() {
        QFETCH(QString, rol);
        QFETCH(QVariant, activo);
        const auto company = backend.createCompany();
        // The invalid QVariant of the null row is bound as an SQL null.
        QVERIFY(backend.exec(QStringLiteral("update tenants set activo = ? where id = ?::uuid"), {activo, company.id}));
        const auto user = backend.createUser(company, rol);
        AppHarness app;
        auto *page = new LoginSupabaseScreen;
        app.start(page);
        signInThroughPage(page, user.email, user.password, false);
        QTRY_COMPARE_WITH_TIMEOUT(app.currentName(), QStringLiteral("AccountSuspendedScreen"), kEsperaLarga);
        // Unlike a refusal for the wrong form, suspension keeps the session.
        QVERIFY(supabase().auth().currentSession());
        // The sign-in page was replaced, not covered, so there is no way back to it from here.
        QVERIFY(!app.navigator()->canPop());
    }

    void platformAdministrator_data() {
        QTest::addColumn<bool>("phone");
        QTest::addColumn<bool>("withCompany");
        QTest::addColumn<bool>("viaRouting");
        // With an inactive company an ordinary user would end on AccountSuspendedScreen; reaching
        // the dashboard shows that the check is skipped for this role.
        QTest::newRow("desktop, with an inactive company: no company check") << false << true << false;
        QTest::newRow("desktop, no company") << false << false << false;
        QTest::newRow("phone: through the routing page") << true << true << true;
    }

    void platformAdministrator() {
        QFETCH(bool, phone);
        QFETCH(bool, withCompany);
        QFETCH(bool, viaRouting);
        setAppForm(phone ? AppForm::Phone : AppForm::Desktop);
        TestBackend::CompanyOptions inactive;
        inactive.activo = false;
        // Created for every row, but only linked to the user when withCompany is set; otherwise
        // the tenant id stays empty.
        const auto company = backend.createCompany(inactive);
        TestBackend::UserOptions options;
        options.rol = Rol::SuperAdmin;
        options.tenantId = withCompany ? company.id : QString();
        const auto user = backend.createUser(options);
        AppHarness app;
        auto *page = new LoginSupabaseScreen;
        app.start(page);
        signInThroughPage(page, user.email, user.password, false);
        // Only the phone row asserts the stop at the routing page; the desktop rows check just the
        // final page.
        if (viaRouting)
            QTRY_COMPARE_WITH_TIMEOUT(app.currentName(), QStringLiteral("RoleRedirectScreen"), kEsperaLarga);
        QTRY_COMPARE_WITH_TIMEOUT(app.currentName(), QStringLiteral("SuperAdminDashboardScreen"), kEsperaLarga);
    }

    void activeUserGoesToTheRoutingPage() {
        const auto company = backend.createCompany();
        const auto user = backend.createUser(company, Rol::Administrador);
        AppHarness app;
        auto *page = new LoginSupabaseScreen;
        app.start(page);
        signInThroughPage(page, user.email, user.password, false);
        QTRY_COMPARE_WITH_TIMEOUT(app.currentName(), QStringLiteral("RoleRedirectScreen"), kEsperaLarga);
        auto *routing = qobject_cast<RoleRedirectScreen *>(app.current());
        // The routing page must have received the role and name of the row just created, not
        // merely have been opened.
        QCOMPARE(routing->userRole(), Rol::Administrador);
        QCOMPARE(routing->userName(), user.nombre);
        QVERIFY(!Ui::dialog(QStringLiteral("Error de Login")));
    }

    void userFoundOnlyByEmailSeesTheStartNotice() {
        // A row without the authentication id is found by its e-mail. Such a user reaches no company data, so
        // the company check and the company name fall back as on a failed read: active, "Quenzar Pro".
        TestBackend::CompanyOptions inactive;
        // Inactive and with a name of its own on purpose: had the company been read, the user
        // would land on the suspended page, or the notice would carry "Envíos Caribe" instead of
        // the fallback.
        inactive.activo = false;
        inactive.nombre = QStringLiteral("Envíos Caribe");
        const auto company = backend.createCompany(inactive);
        const auto user = backend.createUser(company, Rol::Empleado);
        // createUser() has linked the row to the account; clearing auth_id afterwards leaves the
        // e-mail as the only match.
        QVERIFY(
            backend.exec(QStringLiteral("update usuarios set auth_id = null where id = ?::uuid"), {user.usuarioId}));
        AppHarness app;
        auto *page = new LoginSupabaseScreen;
        app.start(page);
        signInThroughPage(page, user.email, user.password, false);
        QTRY_VERIFY_WITH_TIMEOUT(Ui::dialog(QStringLiteral("Quenzar Pro")), kEsperaLarga);
        QDialog *notice = Ui::dialog(QStringLiteral("Quenzar Pro"));
        QVERIFY(Ui::showsText(notice, QStringLiteral("Iniciando sistema de paquetería...")));
        // First letter of the fallback name "Quenzar Pro"; the real company would have given "E".
        QCOMPARE(qobject_cast<InicioSistemaDialog *>(notice)->initial(), QStringLiteral("Q"));
        QCOMPARE(app.current(), page); // the notice stays for 3 s before the page moves on
        QTRY_COMPARE_WITH_TIMEOUT(app.currentName(), QStringLiteral("RoleRedirectScreen"), kEsperaLarga);
        // The notice has to be gone by the time the next page is shown.
        QVERIFY(!Ui::dialog(QStringLiteral("Quenzar Pro")));
        QCOMPARE(qobject_cast<RoleRedirectScreen *>(app.current())->userRole(), Rol::Empleado);
    }

    void startNoticeTile_data() {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("initial");
        QTest::newRow("lower-case name") << "envíos del sur"
                                         << "E";
        QTest::newRow("accented first letter") << "ágil cargo"
                                               << "Á";
        QTest::newRow("empty name") << ""
                                    << "";
    }

    // Exercises the notice alone, without a backend user or a page. The tile shows the first
    // letter in upper case, accents kept, so "ágil cargo" gives "Á", and an empty name gives an
    // empty tile. The steps run in order on one dialog: letter, refused close, logo, finish.
    void startNoticeTile() {
        QFETCH(QString, name);
        QFETCH(QString, initial);
        InicioSistemaDialog notice(nullptr, name);
        QCOMPARE(notice.initial(), initial);
        QVERIFY(Ui::showsText(&notice, QStringLiteral("Iniciando sistema de paquetería...")));
        notice.show();
        notice.close(); // the user cannot close it
        QVERIFY(notice.isVisible());
        QPixmap logo(200, 100);
        logo.fill(Qt::red);
        notice.showLogo(logo);
        // The logo takes the place of the letter.
        QCOMPARE(notice.initial(), QString());
        // finish() is the way for the program to take the notice down, since close() has no effect
        // on it.
        notice.finish();
        QVERIFY(!notice.isVisible());
    }

    void signedInUserWithoutAnyRow() {
        const auto company = backend.createCompany();
        TestBackend::UserOptions options;
        options.rol = Rol::Empleado;
        options.tenantId = company.id;
        // The account can authenticate, but no usuarios row exists for it by id or by e-mail, so
        // the sign-in succeeds and the reading of the user's data fails.
        options.withUsuarioRow = false;
        const auto user = backend.createUser(options);
        AppHarness app;
        auto *page = new LoginSupabaseScreen;
        app.start(page);
        signInThroughPage(page, user.email, user.password, false);
        QTRY_VERIFY_WITH_TIMEOUT(Ui::dialog(QStringLiteral("Error de Login")), kEsperaLarga);
        // Only the beginning is compared, because the rest of the message carries the detail of
        // the error.
        QVERIFY2(dialogMessage(Ui::dialog(QStringLiteral("Error de Login")))
                     .startsWith(QStringLiteral("Error al obtener datos del usuario: ")),
                 qPrintable(dialogMessage(Ui::dialog(QStringLiteral("Error de Login")))));
        QCOMPARE(app.current(), page);
        QVERIFY(supabase().auth().currentSession()); // still signed in, with no role
    }

    void rememberMeAcrossARestart_data() {
        QTest::addColumn<bool>("remember");
        QTest::newRow("ticked") << true;
        QTest::newRow("unticked") << false;
    }

    // Runs the program twice over the same preferences and store. Ticked, the store is called at
    // least three times: read, write, read again at the second start. Unticked, at least twice:
    // read, then remove, and the second start has no reason to ask.
    void rememberMeAcrossARestart() {
        QFETCH(bool, remember);
        // A previous run remembered someone; this sign-in decides what the next start shows.
        preferences().setString(QStringLiteral("saved_email"), QStringLiteral("antes@x.cu"));
        // The flag, the address and the stored password together make up a remembered sign-in, so
        // all three are put in place.
        preferences().setBool(QStringLiteral("remember_credentials"), true);
        store->entries.insert(QStringLiteral("saved_password"), QStringLiteral("anterior"));
        const auto company = backend.createCompany();
        const auto user = backend.createUser(company, Rol::Administrador);
        {
            // The block ends the first run: its harness is destroyed before the second one is
            // built.
            AppHarness app;
            auto *page = new LoginSupabaseScreen;
            app.start(page);
            // Waits for the remembered address to appear, which proves that the page loaded it and
            // that the new credentials are typed after it.
            QTRY_COMPARE(page->findChild<FormField *>(QStringLiteral("emailField"))->text(),
                         QStringLiteral("antes@x.cu"));
            signInThroughPage(page, user.email, user.password, remember);
            QTRY_COMPARE_WITH_TIMEOUT(app.currentName(), QStringLiteral("RoleRedirectScreen"), kEsperaLarga);
        }
        // The next start of the program.
        AppHarness app;
        auto *page = new LoginSupabaseScreen;
        app.start(page);
        // Read at both starts, then written or forgotten; nothing is read once nobody is remembered.
        QTRY_VERIFY(store->calls >= (remember ? 3 : 2));
        drainQueuedCalls(); // the page has taken the answer of the store
        auto *email = page->findChild<FormField *>(QStringLiteral("emailField"));
        auto *password = page->findChild<FormField *>(QStringLiteral("passwordField"));
        QCOMPARE(email->text(), remember ? user.email : QString());
        QCOMPARE(password->text(), remember ? user.password : QString());
        QCOMPARE(page->findChild<QCheckBox *>(QStringLiteral("rememberMe"))->isChecked(), remember);
        // Forgetting has to remove the entries themselves, not just leave the fields blank.
        QCOMPARE(preferences().contains(QStringLiteral("saved_email")), remember);
        QCOMPARE(store->entries.contains(QStringLiteral("saved_password")), remember);
    }

    // Nobody remembered and "Recordar credenciales" off: the sign-in leaves the credential store alone, so a
    // device without one logs nothing about it.
    void noRememberingLeavesTheStoreAlone() {
        // The store would fail if it were asked, so a needless call would show up in the count and
        // possibly as a warning.
        store->failing = true;
        preferences().remove(QStringLiteral("saved_email"));
        preferences().remove(QStringLiteral("remember_credentials"));
        const auto company = backend.createCompany();
        const auto user = backend.createUser(company, Rol::Administrador);
        // Has to be installed before the page starts. From here to the end of this test, any
        // warning that contains "credenciales" fails it.
        QTest::failOnWarning(QRegularExpression(QStringLiteral("credenciales")));
        AppHarness app;
        auto *page = new LoginSupabaseScreen;
        app.start(page);
        signInThroughPage(page, user.email, user.password, false);
        QTRY_COMPARE_WITH_TIMEOUT(app.currentName(), QStringLiteral("RoleRedirectScreen"), kEsperaLarga);
        // Lets calls still waiting in the event queue run first, so that a late access to the
        // store is counted too.
        drainQueuedCalls();
        QCOMPARE(store->calls, 0);
    }

    // Signs in twice with a store that refuses everything. Remembering is an extra: both sign-ins
    // must reach the routing page, and the notice appears the first time only. No earlier test
    // here combines a failing store with a ticked box, so the first sign-in below is the one that
    // raises it; a new test doing so before this one would use the notice up.
    void aFailingCredentialStoreDoesNotStopTheSignIn() {
        store->failing = true;
        const auto company = backend.createCompany();
        const auto user = backend.createUser(company, Rol::Administrador);
        const QString notice = QStringLiteral("No se pudo recordar la contraseña en este dispositivo.");
        {
            // A scope of its own, so that the first window and its bar are gone before the second
            // sign-in looks for one.
            AppHarness app;
            auto *page = new LoginSupabaseScreen;
            app.start(page);
            signInThroughPage(page, user.email, user.password, true);
            QTRY_COMPARE_WITH_TIMEOUT(app.currentName(), QStringLiteral("RoleRedirectScreen"), kEsperaLarga);
            // The user asked for it and hears that it could not be done; the bar stays over the next page.
            SnackBar *bar = SnackBar::current(app.window());
            // Checked before the text is read, as there may be no bar at all.
            QVERIFY(bar);
            QCOMPARE(bar->text(), notice);
        }
        // The password was not kept anywhere else.
        QFile file(preferences().filePath());
        // The raw bytes of the whole file are searched, so the password would be found under
        // whatever key it was written.
        QVERIFY(file.open(QIODevice::ReadOnly));
        QVERIFY(!file.readAll().contains(user.password.toUtf8()));
        // Once is enough: the next sign-in of this run goes on without telling him again.
        QVERIFY(freshBackendClient());
        AppHarness app;
        auto *page = new LoginSupabaseScreen;
        app.start(page);
        signInThroughPage(page, user.email, user.password, true);
        QTRY_COMPARE_WITH_TIMEOUT(app.currentName(), QStringLiteral("RoleRedirectScreen"), kEsperaLarga);
        // Passes with no bar or with a bar about something else; only this notice must not return.
        QVERIFY(!SnackBar::current(app.window()) || SnackBar::current(app.window())->text() != notice);
    }
};

// The moc include after this is needed because the Q_OBJECT class is defined in a .cpp file.
QUENZAR_TEST_MAIN(TestLoginFlow)
#include "tst_login_flow.moc"
