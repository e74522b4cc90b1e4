// quenzar-test: backend
// quenzar-test: timeout 180
#include "app/auth_wrapper.h"
#include "app/route_handler.h"
#include "models/usuario.h"
#include "platform/app_form.h"
#include "platform/clock.h"
#include "platform/preferences.h"
#include "platform/settings.h"
#include "platform/supabase/supabase_client.h"
#include "screens/acceso/login_supabase_screen.h"
#include "screens/acceso/role_redirect_screen.h"
#include "support/app_harness.h"
#include "support/fake_platform.h"
#include "support/settle.h"
#include "support/test_app.h"
#include "support/test_backend.h"
#include "support/ui_helpers.h"
#include "support/wait_bounds.h"

#include <QJsonDocument>

namespace {

// Leaves a session in the preferences as an earlier run of the program would, then starts the client.
void startWithStoredSession(QJsonObject session) {
    // This client exists to tell the key under which sessions are stored. Persistence and refresh
    // are off so that it leaves the preferences alone and renews nothing.
    SupabaseClientOptions probeOptions;
    probeOptions.persistSession = false;
    probeOptions.autoRefreshToken = false;
    QString key;
    {
        // The inner scope destroys the probe before the program's own client starts.
        SupabaseClient probe(settings().backendUrl, settings().anonKey, probeOptions);
        key = probe.auth().storageKey();
    }
    // Written before initialize(), so the client finds the session waiting when it starts, as
    // after a restart.
    preferences().setString(key, QString::fromUtf8(QJsonDocument(session).toJson(QJsonDocument::Compact)));
    SupabaseClient::initialize(settings().backendUrl, settings().anonKey);
}

// Null when the routing page is not there, so the tests use it both to check for the page and to
// reach it.
RoleRedirectScreen *routingPage(AppHarness &app) {
    return app.find<RoleRedirectScreen>();
}

} // namespace

// Starts the app at RouteHandler with different session states and user rows, and checks which
// page comes up: sign-in, routing or the start page. Most of the set-up happens before the app
// starts, because the state found at start is what decides; the last two tests change the session
// while the app is running.
class TestSessionGate : public QObject {
    Q_OBJECT

    TestBackend &backend = TestBackend::instance();

private Q_SLOTS:
    // Runs before each test function and again for each row of rowLookups(), so every case begins
    // with a fresh client and fake credential store. The desktop form set here is what makes the
    // courier in the sign-out test meet the wrong-form panel.
    void init() {
        setAppForm(AppForm::Desktop);
        FakeCredentialStore::install();
        QString problem;
        QVERIFY2(freshBackendClient(&problem), qPrintable(problem));
    }

    void withoutASessionTheSignInPageShows() {
        AppHarness app;
        app.start(new RouteHandler);
        QTRY_VERIFY(app.find<LoginSupabaseScreen>());
        QVERIFY(!app.find<AuthWrapper>()->isSignedIn());
    }

    // Makes just the access part of the session stale; the refresh token stays the one the backend
    // issued, so renewal can succeed without the sign-in page.
    void expiredStoredSessionIsRenewedWithoutAPassword() {
        const auto company = backend.createCompany();
        const auto user = backend.createUser(company, Rol::Administrador);
        QJsonObject session = backend.signIn(user.email, user.password);
        QVERIFY(!session.isEmpty());
        // The field counts seconds since the epoch, so a session stored at 1000000 would carry
        // 999940 and be a minute out of date when the client reads it.
        session.insert(QStringLiteral("expires_at"), QDateTime::currentSecsSinceEpoch() - 60);
        startWithStoredSession(session);
        AppHarness app;
        app.start(new RouteHandler);
        // The routing page may come and go between two polls, so having reached the dashboard
        // already counts too.
        QTRY_VERIFY_WITH_TIMEOUT(routingPage(app) || app.currentName() == "DashboardScreen", kEsperaLarga);
        QVERIFY(!app.find<LoginSupabaseScreen>());
        QTRY_COMPARE_WITH_TIMEOUT(app.currentName(), QStringLiteral("DashboardScreen"), kEsperaLarga);
    }

    // The same expired session, now with a random refresh token the backend did not issue. Renewal
    // fails, and the gate has to fall back to sign-in without passing through routing.
    void expiredSessionWhoseRefreshIsRefusedShowsSignIn() {
        const auto company = backend.createCompany();
        const auto user = backend.createUser(company, Rol::Administrador);
        QJsonObject session = backend.signIn(user.email, user.password);
        session.insert(QStringLiteral("expires_at"), QDateTime::currentSecsSinceEpoch() - 60);
        session.insert(QStringLiteral("refresh_token"), QStringLiteral("revocado-") + TestBackend::randomToken());
        startWithStoredSession(session);
        AppHarness app;
        app.start(new RouteHandler);
        QTRY_VERIFY_WITH_TIMEOUT(app.find<LoginSupabaseScreen>(), kEsperaLarga);
        QVERIFY(!routingPage(app));
    }

    // `setup` names the change rowLookups() makes to the user's row before signing in; an empty
    // one leaves the row as created. When `signedIn` is false the role and name are not compared.
    void rowLookups_data() {
        QTest::addColumn<QString>("setup");
        QTest::addColumn<bool>("signedIn");
        QTest::addColumn<QString>("role");
        QTest::addColumn<QString>("name");
        QTest::newRow("row whose id is the auth id") << "id=auth" << true << "EMPLEADO"
                                                     << "Empleada Uno";
        QTest::newRow("row found by e-mail") << "" << true << "EMPLEADO"
                                             << "Empleada Uno";
        QTest::newRow("two rows with the e-mail, none with the id") << "duplicate" << false << ""
                                                                    << "";
        QTest::newRow("null role reaches routing with the empty role") << "rol=null" << true << ""
                                                                       << "Empleada Uno";
        QTest::newRow("lower-case role is upper-cased") << "rol=lower" << true << "ADMINISTRADOR"
                                                        << "Empleada Uno";
        QTest::newRow("null name greets Usuario") << "nombre=null" << true << "EMPLEADO"
                                                  << "Usuario";
    }

    void rowLookups() {
        QFETCH(QString, setup);
        QFETCH(bool, signedIn);
        QFETCH(QString, role);
        QFETCH(QString, name);
        const auto company = backend.createCompany();
        TestBackend::UserOptions options;
        options.rol = Rol::Empleado;
        options.tenantId = company.id;
        options.nombre = QStringLiteral("Empleada Uno");
        const auto user = backend.createUser(options);
        // The edits are made before signing in, so the gate's lookup meets the row in its final
        // state. Here the row's id becomes the auth id, the case where it can be found without the
        // e-mail.
        if (setup == "id=auth")
            QVERIFY(backend.exec("update usuarios set id = auth_id where id = ?::uuid", {user.usuarioId}));
        // A second row with the same e-mail leaves the lookup with two candidates and no matching
        // id to choose by.
        if (setup == "duplicate")
            QVERIFY(backend.exec(
                "insert into usuarios (email, nombre, rol, tenant_id) values (?, 'Otra', 'EMPLEADO', ?::uuid)",
                {user.email, company.id}));
        if (setup == "rol=null")
            QVERIFY(backend.exec("update usuarios set rol = null where id = ?::uuid", {user.usuarioId}));
        if (setup == "rol=lower")
            QVERIFY(backend.exec("update usuarios set rol = 'administrador' where id = ?::uuid", {user.usuarioId}));
        if (setup == "nombre=null")
            QVERIFY(backend.exec("update usuarios set nombre = null where id = ?::uuid", {user.usuarioId}));
        QVERIFY(signInClient(user.email, user.password));

        AppHarness app;
        app.start(new RouteHandler);
        if (!signedIn) {
            QTRY_VERIFY_WITH_TIMEOUT(app.find<LoginSupabaseScreen>(), kEsperaLarga);
            // A lookup still under way could bring up the routing page later, so its absence is
            // checked once the client has nothing left to do.
            QVERIFY(waitUntilClientIdle());
            QVERIFY(!routingPage(app));
            QVERIFY(supabase().auth().currentSession()); // the session stays with the client
            return;
        }
        QTRY_VERIFY_WITH_TIMEOUT(routingPage(app), kEsperaLarga);
        // The role arrives normalised: 'administrador' in the row is compared as ADMINISTRADOR,
        // and null as the empty string.
        QCOMPARE(routingPage(app)->userRole(), role);
        QCOMPARE(routingPage(app)->userName(), name);
        // The name is also checked on screen: a row with a null name has to read "¡Bienvenido
        // Usuario!".
        QTRY_VERIFY(Ui::showsText(routingPage(app), QStringLiteral("¡Bienvenido ") + name + QStringLiteral("!")));
    }

    void signOutEventBringsBackTheSignInPage() {
        const auto company = backend.createCompany();
        const auto user = backend.createUser(company, Rol::Repartidor);
        QVERIFY(signInClient(user.email, user.password));
        AppHarness app;
        app.start(new RouteHandler);
        // A courier on the desktop form: the wrong-form panel stays until he chooses.
        QTRY_VERIFY_WITH_TIMEOUT(routingPage(app), kEsperaLarga);
        QTRY_VERIFY(Ui::showsText(routingPage(app), QStringLiteral("Acceso desde Móvil Requerido")));
        // The panel holds the app on its first route, so the gate is still there to react when the
        // session ends.
        QCOMPARE(app.currentName(), QStringLiteral("RouteHandler"));
        bool done = false;
        // Signing out is asynchronous; the flag separates waiting for the client to finish from
        // waiting for the page to change.
        supabase().auth().signOut().then([&] { done = true; });
        QTRY_VERIFY(done);
        QTRY_VERIFY(app.find<LoginSupabaseScreen>());
    }

    void signingInFromTheGatesPageReachesTheStartPage() {
        const auto company = backend.createCompany();
        const auto user = backend.createUser(company, Rol::Administrador);
        AppHarness app;
        app.start(new RouteHandler);
        QTRY_VERIFY(app.find<LoginSupabaseScreen>());
        // Signs in through the client without filling in the form, so it is the change of session
        // that has to move the gate on.
        QVERIFY(signInClient(user.email, user.password));
        QTRY_COMPARE_WITH_TIMEOUT(app.currentName(), QStringLiteral("DashboardScreen"), kEsperaLarga);
        // The start page has taken the gate's place on the stack, so going back cannot return to
        // sign-in.
        QVERIFY(!app.navigator()->canPop());
    }
};

QUENZAR_TEST_MAIN(TestSessionGate)
#include "tst_session_gate.moc"
