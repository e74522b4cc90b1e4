// quenzar-test: backend
// quenzar-test: timeout 180
#include "models/usuario.h"
#include "platform/app_form.h"
#include "platform/settings.h"
#include "platform/supabase/supabase_client.h"
#include "screens/acceso/account_suspended_screen.h"
#include "screens/acceso/repartidor_suspended_screen.h"
#include "support/app_harness.h"
#include "support/fake_clock.h"
#include "support/fake_platform.h"
#include "support/settle.h"
#include "support/test_app.h"
#include "support/test_backend.h"
#include "support/ui_helpers.h"
#include "support/wait_bounds.h"

#include <QScopeGuard>

using namespace std::chrono_literals;

namespace {
// True once a channel whose name begins with the suspension prefix has reached Joined. One that is
// listed but still joining does not count, so a caller can wait on this before changing a row it
// expects the channel to report. The prefix carries no courier id: it matches whichever courier
// this client is signed in as.
bool suspensionChannelJoined() {
    const auto channels = supabase().channels();
    return std::any_of(channels.begin(), channels.end(), [](RealtimeChannel *c) {
        return c->name().startsWith(QStringLiteral("suspension_repartidor_")) &&
               c->state() == RealtimeChannel::State::Joined;
    });
}
} // namespace

// Runs the two suspended-account screens against the test backend: each test creates its users,
// signs in, puts the screen in an AppHarness and judges the outcome by the navigator's stack and
// the session. A lifted suspension can reach the courier's page by the realtime channel or by a
// repeated check. The tests tell these apart by holding the clock still in one and withholding the
// channel join in the other.
class TestSuspendedPages : public QObject {
    Q_OBJECT

    TestBackend &backend = TestBackend::instance();

    // The flag goes in when the user is created, so the courier is already suspended at sign-in
    // and the page's first check finds it so.
    TestBackend::User suspendedCourier(const TestBackend::Company &company) {
        TestBackend::UserOptions options;
        options.rol = Rol::Repartidor;
        options.tenantId = company.id;
        options.extra.insert(QStringLiteral("cuenta_suspendida"), true);
        return backend.createUser(options);
    }

private Q_SLOTS:
    // Qt Test calls this before each test, and before each row of companyName. If it fails, the
    // test body is not run.
    void init() {
        FakeCredentialStore::install();
        QString problem;
        QVERIFY2(freshBackendClient(&problem), qPrintable(problem));
    }

    // The page is pushed over a blank widget, so there is something beneath it to return to. The
    // closing canPop() check therefore shows that signing out replaces the whole stack and not
    // just the top page.
    void companySuspendedPageShowsSupportAndSignsOut() {
        setAppForm(AppForm::Desktop);
        DeploymentSettings s = settings();
        s.supportEmail = QStringLiteral("ayuda@quenzar.example");
        // The address is stored before the screen is built, because the page is searched for it as
        // soon as it has been pushed.
        setSettings(s);
        const auto company = backend.createCompany();
        const auto user = backend.createUser(company, Rol::Administrador);
        QVERIFY(signInClient(user.email, user.password));
        AppHarness app;
        app.start(new QWidget);
        app.navigator()->push(new AccountSuspendedScreen, Transition::None);
        auto *page = app.current();
        QVERIFY(Ui::showsText(page, QStringLiteral("Cuenta Suspendida")));
        QVERIFY(Ui::showsText(page, QStringLiteral("ayuda@quenzar.example")));
        QVERIFY(Ui::showsText(
            page,
            QStringLiteral("Esta pantalla se muestra cuando su empresa ha sido desactivada por el administrador.")));
        QVERIFY(Ui::click(page, QStringLiteral("Cerrar Sesión")));
        QTRY_COMPARE_WITH_TIMEOUT(app.currentName(), QStringLiteral("LoginSupabaseScreen"), kEsperaLarga);
        QVERIFY(!app.navigator()->canPop());
        QVERIFY(!supabase().auth().currentSession());
    }

    // The last two rows expect the same fallback text by different routes: in one the courier's
    // company has no row in empresas, in the other the courier has no company at all.
    void companyName_data() {
        QTest::addColumn<QString>("empresa"); // "" = no empresas row
        QTest::addColumn<bool>("withCompany");
        QTest::addColumn<QString>("shown");
        QTest::newRow("empresas row") << "Mensajería Oriente" << true << "Contactar a Mensajería Oriente";
        QTest::newRow("no empresas row") << "" << true << "Contactar a la empresa";
        QTest::newRow("courier without company") << "" << false << "Contactar a la empresa";
    }

    // The empresas row, when there is one, is inserted before the page exists, so the page's
    // lookup can find it.
    void companyName() {
        QFETCH(QString, empresa);
        QFETCH(bool, withCompany);
        QFETCH(QString, shown);
        setAppForm(AppForm::Phone);
        const auto company = backend.createCompany();
        if (!empresa.isEmpty())
            QVERIFY(backend.exec(QStringLiteral("insert into empresas (tenant_id, nombre) values (?::uuid, ?)"),
                                 {company.id, empresa}));
        TestBackend::UserOptions options;
        options.rol = Rol::Repartidor;
        // A company is created for the third row too, but the courier is left unattached to it.
        options.tenantId = withCompany ? company.id : QString();
        options.extra.insert(QStringLiteral("cuenta_suspendida"), true);
        const auto user = backend.createUser(options);
        QVERIFY(signInClient(user.email, user.password));
        AppHarness app;
        auto *page = new RepartidorSuspendedScreen;
        app.start(page);
        QVERIFY(Ui::showsText(page, QStringLiteral("Cuenta Temporalmente Fuera de Servicio")));
        // The heading is expected at once, while the contact label gets time because the name has
        // to come from the backend.
        QTRY_VERIFY_WITH_TIMEOUT(Ui::showsText(page, shown), kEsperaLarga);
    }

    void liftedSuspensionSeenLiveThroughTheChannel() {
        setAppForm(AppForm::Phone);
        const auto company = backend.createCompany();
        const auto user = suspendedCourier(company);
        QVERIFY(signInClient(user.email, user.password));
        // The clock stands still: only the channel can bring the news.
        FakeClock clock(QDateTime::currentDateTime());
        AppHarness app;
        auto *page = new RepartidorSuspendedScreen;
        app.start(page);
        // The first check has answered and the channel is joined.
        QTRY_VERIFY_WITH_TIMEOUT(!page->isChecking(), kEsperaLarga);
        // Both waits must come before the update. A first check still under way could read the
        // lifted flag itself, and a change made before the join might not be delivered, so the
        // test would no longer speak for the channel.
        QTRY_VERIFY_WITH_TIMEOUT(suspensionChannelJoined(), kEsperaLarga);
        QCOMPARE(app.current(), page);
        QVERIFY(backend.exec(QStringLiteral("update usuarios set cuenta_suspendida = false where id = ?::uuid"),
                             {user.usuarioId}));
        QTRY_COMPARE_WITH_TIMEOUT(app.currentName(), QStringLiteral("RepartidorMobileScreen"), kEsperaLarga);
        // The courier's home page must be the only one left, with no suspended page under it.
        QVERIFY(!app.navigator()->canPop());
    }

    void liftedSuspensionFoundByTheFiveSecondCheck() {
        setAppForm(AppForm::Phone);
        const auto company = backend.createCompany();
        const auto user = suspendedCourier(company);
        QVERIFY(signInClient(user.email, user.password));
        // Only this courier's channel: the setting reaches every joining topic that contains the text.
        const QString canal = QStringLiteral("suspension_repartidor_") + user.authId;
        backend.setChannelJoin(canal, QStringLiteral("withhold"));
        // The setting lives in the shared backend, so it is cleared even when a failed check
        // returns early. Being declared before the harness, the guard runs after the harness is
        // destroyed, and the join stays withheld for as long as the page exists.
        const auto restaurar = qScopeGuard([&] { backend.setChannelJoin(canal, QString()); });
        FakeClock clock(QDateTime::currentDateTime());
        AppHarness app;
        auto *page = new RepartidorSuspendedScreen;
        app.start(page);
        // The courier opens the support chat; the page stays below with its timer running.
        QVERIFY(Ui::click(page, QStringLiteral("Ir al Chat de Soporte")));
        QCOMPARE(app.currentName(), QStringLiteral("ChatRepartidorListaScreen"));
        QTRY_VERIFY_WITH_TIMEOUT(!page->isChecking(), kEsperaLarga); // the first check saw the suspension
        QVERIFY(backend.exec(QStringLiteral("update usuarios set cuenta_suspendida = false where id = ?::uuid"),
                             {user.usuarioId}));
        // Four seconds fall short of the five-second interval, so the chat must still be on top
        // although the flag is already lifted. The one second added below makes 4 + 1 = 5 and
        // brings the check due.
        clock.advance(4s);
        QVERIFY(waitUntilClientIdle()); // a check due before the fifth second would have answered by now
        QCOMPARE(app.currentName(), QStringLiteral("ChatRepartidorListaScreen"));
        clock.advance(1s);
        QTRY_COMPARE_WITH_TIMEOUT(app.currentName(), QStringLiteral("RepartidorMobileScreen"), kEsperaLarga);
        // The chat and the suspended page are both gone.
        QCOMPARE(app.navigator()->depth(), 1);
    }

    // Two further checks find the flag still set, and neither may move the courier on.
    void stillSuspendedStaysAndBackIsRefused() {
        setAppForm(AppForm::Phone);
        const auto company = backend.createCompany();
        const auto user = suspendedCourier(company);
        QVERIFY(signInClient(user.email, user.password));
        FakeClock clock(QDateTime::currentDateTime());
        AppHarness app;
        // The blank widget gives back() somewhere to go. With the page as the root, a refusal
        // would say nothing about the page itself.
        app.start(new QWidget);
        auto *page = new RepartidorSuspendedScreen;
        app.navigator()->push(page, Transition::None);
        clock.advance(5s);
        // Waiting between the two advances lets the first check answer before the second falls
        // due.
        QVERIFY(waitUntilClientIdle());
        clock.advance(5s);
        QVERIFY(waitUntilClientIdle()); // both checks have answered
        QCOMPARE(app.current(), page);
        QVERIFY(!app.navigator()->back());
        QCOMPARE(app.current(), page);
    }

    // Here the page is the root, and after sign-out the login screen must have taken its place
    // with the session gone.
    void signOutLeavesNoWayBack() {
        setAppForm(AppForm::Phone);
        const auto company = backend.createCompany();
        const auto user = suspendedCourier(company);
        QVERIFY(signInClient(user.email, user.password));
        AppHarness app;
        auto *page = new RepartidorSuspendedScreen;
        app.start(page);
        QVERIFY(Ui::click(page, QStringLiteral("Cerrar Sesión")));
        QTRY_COMPARE_WITH_TIMEOUT(app.currentName(), QStringLiteral("LoginSupabaseScreen"), kEsperaLarga);
        QVERIFY(!app.navigator()->back());
        QVERIFY(!supabase().auth().currentSession());
    }
};

// The .moc include that follows is needed because the Q_OBJECT class is defined in this .cpp and
// not in a header.
QUENZAR_TEST_MAIN(TestSuspendedPages)
#include "tst_suspended_pages.moc"
