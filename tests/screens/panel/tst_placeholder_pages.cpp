// quenzar-test: backend
// Pages still to be built stand in as placeholders: they show the section's title, and one reached as a start
// page after sign-in is never a dead end.
#include "models/usuario.h"
#include "platform/app_form.h"
#include "platform/supabase/supabase_client.h"
#include "platform/ui/form_field.h"
#include "screens/acceso/login_supabase_screen.h"
#include "screens/panel/page_registry.h"
#include "support/app_harness.h"
#include "support/fake_platform.h"
#include "support/test_app.h"
#include "support/test_backend.h"
#include "support/ui_helpers.h"
#include "support/wait_bounds.h"
#include "widgets/shared_layout.h"

#include <QCheckBox>

class TestPlaceholderPages : public QObject {
    Q_OBJECT

    TestBackend &backend = TestBackend::instance();

private Q_SLOTS:
    void init() { prepararEscritorio(); }

    // The stand-in of a page by its name (built directly: the registry answers the real page once it lands).
    void headingIsTheSectionTitle_data() {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("title");
        QTest::newRow("support desk") << "SoporteSuperAdminScreen"
                                      << "Soporte";
        QTest::newRow("courier chat") << "ChatRepartidorListaScreen"
                                      << "Chat de Soporte";
        QTest::newRow("shell section") << "InformacionEmpresaScreen"
                                       << "Información de la Empresa";
    }
    void headingIsTheSectionTitle() {
        QFETCH(QString, name);
        QFETCH(QString, title);
        auto placeholder = std::make_unique<PlaceholderPage>(name);
        placeholder->show();
        QCOMPARE(placeholder->objectName(), name); // what tests and the shell look for
        QVERIFY(Ui::showsText(placeholder.get(), title));
        QVERIFY(!Ui::showsText(placeholder.get(), name));
    }

    // A placeholder shown as the start page of a signed-in user is no dead end: he can sign out there.
    void aStartPagePlaceholderOffersTheSignOut() {
        TestBackend::UserOptions options;
        options.rol = Rol::SuperAdmin;
        const auto user = backend.createUser(options);
        QVERIFY(signInClient(user.email, user.password));
        AppHarness app;
        app.start(new PlaceholderPage(QStringLiteral("HistorialTransaccionesRemesasScreen")));
        app.window()->show();
        QWidget *console = app.current();
        QVERIFY(Ui::showsText(console, QStringLiteral("Historial de Transacciones y Remesas")));
        QVERIFY(supabase().auth().currentSession());

        QVERIFY(Ui::click(console, QStringLiteral("Cerrar Sesión")));
        QTRY_COMPARE_WITH_TIMEOUT(app.currentName(), QStringLiteral("LoginSupabaseScreen"), kEsperaLarga);
        QVERIFY(!supabase().auth().currentSession());
        QVERIFY(!app.navigator()->canPop());
    }

    // A placeholder opened over a signed-in page offers both the way back and the sign-out; signing out there
    // leaves nothing to go back to.
    void aPushedPlaceholderOffersBackAndSignOut() {
        const auto company = backend.createCompany();
        const auto user = backend.createUser(company, Rol::Administrador);
        QVERIFY(signInClient(user.email, user.password));
        AppHarness app;
        app.start(new QWidget);
        QWidget *soporte = new PlaceholderPage(QStringLiteral("SoporteEmpresaScreen"));
        app.navigator()->push(soporte);
        QTRY_VERIFY(soporte->isVisible());
        QVERIFY(Ui::showsText(soporte, PlaceholderPage::titleOf(soporte->objectName())));
        QVERIFY(Ui::button(soporte, QStringLiteral("Volver")));

        QVERIFY(Ui::click(soporte, QStringLiteral("Cerrar Sesión")));
        QTRY_COMPARE_WITH_TIMEOUT(app.currentName(), QStringLiteral("LoginSupabaseScreen"), kEsperaLarga);
        QVERIFY(!supabase().auth().currentSession());
        QVERIFY(!app.navigator()->canPop());
    }

    // Inside the shell the placeholder leaves the sign-out to the shell's menu.
    void aPlaceholderInsideTheShellHasNoSignOutOfItsOwn() {
        const auto company = backend.createCompany();
        const auto user = backend.createUser(company, Rol::Administrador);
        QVERIFY(signInClient(user.email, user.password));
        AppHarness app;
        auto *placeholder = new PlaceholderPage(QStringLiteral("InformacionEmpresaScreen"));
        app.start(new SharedLayout(placeholder, QStringLiteral("informacion_empresa")));
        QTRY_VERIFY(placeholder->isVisible());
        QVERIFY(Ui::showsText(placeholder, QStringLiteral("Información de la Empresa")));
        QVERIFY(!Ui::button(placeholder, QStringLiteral("Cerrar Sesión")));
        QVERIFY(Ui::button(app.current(), QStringLiteral("Cerrar Sesión")) ||
                Ui::showsText(app.current(), QStringLiteral("Cerrar Sesión"))); // the shell's own entry
    }
};

QUENZAR_TEST_MAIN(TestPlaceholderPages)
#include "tst_placeholder_pages.moc"
