// quenzar-test: backend
// quenzar-test: timeout 180
#include "models/usuario.h"
#include "platform/app_form.h"
#include "platform/supabase/supabase_client.h"
#include "platform/ui/cards.h"
#include "screens/acceso/login_supabase_screen.h"
#include "screens/acceso/repartidor_suspended_screen.h"
#include "screens/acceso/role_redirect_screen.h"
#include "support/app_harness.h"
#include "support/fake_clock.h"
#include "support/fake_platform.h"
#include "support/settle.h"
#include "support/test_app.h"
#include "support/test_backend.h"
#include "support/ui_helpers.h"
#include "support/wait_bounds.h"
#include "widgets/shared_layout.h"
#include "widgets/sidebar_menu_item.h"

using namespace std::chrono_literals;

// Drives the page that stands between sign-in and a user's start page, and checks where it sends
// each role on each form. A test sets the form, freezes time with a fake clock, starts the page in
// a harness and moves the clock by hand, so the half-second waits are exact and cost no real time.
// Where the session or the user's row matters, the test first creates a real user on the backend
// and signs in. Those answers arrive in real time, so they are polled for rather than reached by
// advancing the clock.
class TestRoleRedirect : public QObject {
    Q_OBJECT

    TestBackend &backend = TestBackend::instance();

private Q_SLOTS:
    // Qt Test runs this before every test function and every data row, so each starts with a fresh
    // client and no session from the row before. A failure here keeps the test body from running
    // and reports the backend's problem.
    void init() {
        FakeCredentialStore::install();
        QString problem;
        QVERIFY2(freshBackendClient(&problem), qPrintable(problem));
    }

    // The greeting line goes with the role and not with the form: the platform administrator reads
    // "desde web" on the phone too.
    void startPagesAfterTheTwoWaits_data() {
        QTest::addColumn<bool>("phone");
        QTest::addColumn<QString>("role");
        QTest::addColumn<QString>("line");
        QTest::addColumn<QString>("startPage");
        QTest::newRow("administrator, desktop") << false << Rol::Administrador << "Acceso correcto desde web"
                                                << "DashboardScreen";
        QTest::newRow("employee, desktop") << false << Rol::Empleado << "Acceso correcto desde web"
                                           << "EmpleadoOrdenesScreen";
        QTest::newRow("platform administrator, desktop") << false << Rol::SuperAdmin << "Acceso correcto desde web"
                                                         << "SuperAdminDashboardScreen";
        QTest::newRow("platform administrator, phone") << true << Rol::SuperAdmin << "Acceso correcto desde web"
                                                       << "SuperAdminDashboardScreen";
        // This test never signs in, so there is no user whose suspension could be looked up; the
        // courier then goes to the normal courier page.
        QTest::newRow("courier, phone, no current user") << true << Rol::Repartidor << "Acceso correcto desde móvil"
                                                         << "RepartidorMobileScreen";
    }

    // Brackets each wait from both sides. At 499 ms the page still loads and at 500 ms it greets;
    // at 999 ms it is still current and at 1000 ms the start page takes over.
    void startPagesAfterTheTwoWaits() {
        QFETCH(bool, phone);
        QFETCH(QString, role);
        QFETCH(QString, line);
        QFETCH(QString, startPage);
        // The form is program-wide and stays until the next call, so each test sets its own before
        // building the page.
        setAppForm(phone ? AppForm::Phone : AppForm::Desktop);
        // Declared before the harness, so the clock is in place when the page starts its waits and
        // is destroyed only after the harness.
        FakeClock clock(QDateTime::currentDateTime());
        AppHarness app;
        auto *page = new RoleRedirectScreen(role, QStringLiteral("Ana"), QStringLiteral("ana@x.cu"));
        app.start(page);
        QVERIFY(page->isLoading());
        QVERIFY(Ui::showsText(page, QStringLiteral("Verificando acceso...")));
        clock.advance(499ms);
        QVERIFY(page->isLoading());
        clock.advance(1ms);
        QVERIFY(!page->isLoading());
        QVERIFY(Ui::showsText(page, QStringLiteral("¡Bienvenido Ana!")));
        QVERIFY(Ui::showsText(page, line));
        QCOMPARE(app.current(), page);
        clock.advance(499ms);
        QCOMPARE(app.current(), page);
        clock.advance(1ms);
        QTRY_COMPARE(app.currentName(), startPage);
        // With nothing to pop, the start page has replaced this one, and the user cannot go back
        // to the greeting.
        QVERIFY(!app.navigator()->canPop());
    }

    void employeeStartPageIsTheShellWithoutSelection() {
        setAppForm(AppForm::Desktop);
        const auto company = backend.createCompany();
        const auto user = backend.createUser(company, Rol::Empleado);
        QVERIFY(signInClient(user.email, user.password));
        FakeClock clock(QDateTime::currentDateTime());
        AppHarness app;
        app.start(new RoleRedirectScreen(Rol::Empleado, QStringLiteral("Eva"), user.email));
        // One step covers both half-second waits, including the second one, which begins only when
        // the first ends.
        clock.advance(1s);
        QTRY_COMPARE(app.currentName(), QStringLiteral("EmpleadoOrdenesScreen"));
        auto *shell = app.current()->findChild<SharedLayout *>();
        QVERIFY(shell);
        QCOMPARE(shell->currentRoute(), QStringLiteral("empleado_ordenes"));
        const auto items = shell->findChildren<SidebarMenuItem *>();
        // The next check holds for an empty list as well, so it would prove nothing without this
        // one.
        QVERIFY(!items.isEmpty());
        QVERIFY(std::none_of(items.begin(), items.end(), [](SidebarMenuItem *i) { return i->isSelected(); }));
        QVERIFY(!app.current()->findChild<ContentCard *>()); // the table sits in the shell without the card
        QVERIFY(app.current()->findChild<QWidget *>(QStringLiteral("OrdenesTableScreen")));
    }

    // The first 500 ms end the loading and leave the automatic navigation pending. The button then
    // navigates ahead of it, and the further two seconds carry the clock well past the moment it
    // was due.
    void continueNavigatesAtOnceAndTheTimerDoesNothingMore() {
        setAppForm(AppForm::Desktop);
        FakeClock clock(QDateTime::currentDateTime());
        AppHarness app;
        auto *page = new RoleRedirectScreen(Rol::Administrador, QStringLiteral("Ana"), std::nullopt);
        app.start(page);
        clock.advance(500ms);
        QVERIFY(Ui::click(page, QStringLiteral("Continuar")));
        QTRY_COMPARE(app.currentName(), QStringLiteral("DashboardScreen"));
        // Kept as a pointer because a second navigation would build another page with the same
        // name, which comparing names would miss.
        QWidget *dashboard = app.current();
        clock.advance(2s);
        QCOMPARE(app.current(), dashboard);
        QCOMPARE(app.navigator()->depth(), 1);
    }

    // An empty role matches no start page, so neither the elapsed waits nor the button may leave
    // the greeting.
    void aRoleWithoutStartPageStays() {
        setAppForm(AppForm::Desktop);
        FakeClock clock(QDateTime::currentDateTime());
        AppHarness app;
        auto *page = new RoleRedirectScreen(QString(), QStringLiteral("Ana"), std::nullopt);
        app.start(page);
        clock.advance(2s);
        QVERIFY(Ui::showsText(page, QStringLiteral("Acceso correcto desde web")));
        QVERIFY(Ui::click(page, QStringLiteral("Continuar")));
        // Lets any navigation the click has queued run first; otherwise the page would still be
        // current simply because nothing had happened yet.
        drainQueuedCalls();
        QCOMPARE(app.current(), page);
    }

    // Each title names the form the role needs, not the one in use: a courier on the desktop is
    // told that the mobile one is required.
    void wrongFormPanels_data() {
        QTest::addColumn<bool>("phone");
        QTest::addColumn<QString>("role");
        QTest::addColumn<QString>("title");
        QTest::addColumn<QString>("explanation");
        QTest::newRow("courier on the desktop")
            << false << Rol::Repartidor << "Acceso desde Móvil Requerido"
            << "Como repartidor, necesitas usar la aplicación móvil para acceder a tus órdenes y funciones.";
        QTest::newRow("administrator on the phone") << true << Rol::Administrador << "Acceso desde Web Requerido"
                                                    << "Como administrador, necesitas acceder desde una computadora o "
                                                       "tablet para gestionar el sistema completo.";
        QTest::newRow("employee on the phone") << true << Rol::Empleado << "Acceso desde Web Requerido"
                                               << "Como empleado, necesitas acceder desde una computadora o tablet "
                                                  "para gestionar órdenes y atender soporte.";
    }

    // Tries both exits of the panel with one signed-in user. The order matters: going back to the
    // login keeps the session, which the second part needs in order to show that signing out ends
    // it.
    void wrongFormPanels() {
        QFETCH(bool, phone);
        QFETCH(QString, role);
        QFETCH(QString, title);
        QFETCH(QString, explanation);
        setAppForm(phone ? AppForm::Phone : AppForm::Desktop);
        FakeClock clock(QDateTime::currentDateTime());
        const auto company = backend.createCompany();
        const auto user = backend.createUser(company, role);
        QVERIFY(signInClient(user.email, user.password));

        // "Volver al Login" keeps the session.
        {
            // The inner scope destroys this harness and its window before the second one is
            // started.
            AppHarness app;
            auto *page = new RoleRedirectScreen(role, QStringLiteral("Luis"), user.email);
            app.start(page);
            QVERIFY(!page->isLoading()); // no wait for a conflicting role
            QVERIFY(Ui::showsText(page, title));
            QVERIFY(Ui::showsText(page, QStringLiteral("Hola Luis!")));
            QVERIFY(Ui::showsText(page, explanation));
            // Five times the full second after which an allowed role would have been moved on.
            clock.advance(5s);
            QCOMPARE(app.current(), page); // nothing navigates by itself
            QVERIFY(Ui::click(page, QStringLiteral("Volver al Login")));
            QTRY_COMPARE(app.currentName(), QStringLiteral("LoginSupabaseScreen"));
            QVERIFY(!app.navigator()->canPop());
            QVERIFY(supabase().auth().currentSession());
        }
        // "Cerrar Sesión" ends it.
        AppHarness app;
        auto *page = new RoleRedirectScreen(role, QStringLiteral("Luis"), user.email);
        app.start(page);
        QVERIFY(Ui::click(page, QStringLiteral("Cerrar Sesión")));
        // The sign-out is a real backend call, so the fake clock cannot hasten it and the long
        // limit applies.
        QTRY_VERIFY_WITH_TIMEOUT(!supabase().auth().currentSession(), kEsperaLarga);
        // The loading state must be seen before the clock moves. Advancing earlier could spend the
        // 500 ms before the page has begun its wait, and the sign-in page would then never come.
        QTRY_VERIFY(page->isLoading());
        clock.advance(500ms);
        QTRY_COMPARE(app.currentName(), QStringLiteral("LoginSupabaseScreen"));
        QVERIFY(!app.navigator()->canPop());
    }

    // The values are SQL expressions pasted into the update, so the quotes in 'true' make it a
    // text literal while true is a boolean. A null counts as not suspended.
    void courierSuspension_data() {
        QTest::addColumn<QString>("value");
        QTest::addColumn<QString>("startPage");
        QTest::newRow("true") << "true"
                              << "RepartidorSuspendedScreen";
        QTest::newRow("text true") << "'true'"
                                   << "RepartidorSuspendedScreen";
        QTest::newRow("number 1") << "1"
                                  << "RepartidorSuspendedScreen";
        QTest::newRow("false") << "false"
                               << "RepartidorMobileScreen";
        QTest::newRow("null") << "null"
                              << "RepartidorMobileScreen";
    }

    // Stores the suspension before signing in and starting the page, so the page can only find the
    // finished value.
    void courierSuspension() {
        QFETCH(QString, value);
        QFETCH(QString, startPage);
        setAppForm(AppForm::Phone);
        const auto company = backend.createCompany();
        const auto user = backend.createUser(company, Rol::Repartidor);
        // The column may be typed; store the value the way another writer would.
        QString error;
        // The plain update is tried first. If the column refuses the value's type, the second
        // update casts it through text to boolean. For example, a boolean column rejects 1, so
        // 'true' is written in its place and the row still expects the suspended page.
        if (!backend.exec(QStringLiteral("update usuarios set cuenta_suspendida = %1 where id = ?::uuid").arg(value),
                          {user.usuarioId}, &error))
            QVERIFY(backend.exec(
                QStringLiteral("update usuarios set cuenta_suspendida = (%1)::text::boolean where id = ?::uuid")
                    .arg(value == "1" ? "'true'" : value),
                {user.usuarioId}));
        QVERIFY(signInClient(user.email, user.password));
        FakeClock clock(QDateTime::currentDateTime());
        AppHarness app;
        app.start(new RoleRedirectScreen(Rol::Repartidor, QStringLiteral("Pedro"), user.email));
        clock.advance(1s);
        // The choice depends on the stored value, which has to come from the backend after the
        // clock has moved, hence the long limit.
        QTRY_COMPARE_WITH_TIMEOUT(app.currentName(), startPage, kEsperaLarga);
    }
};

QUENZAR_TEST_MAIN(TestRoleRedirect)
#include "tst_role_redirect.moc"
