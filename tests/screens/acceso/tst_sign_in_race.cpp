// quenzar-test: backend
// quenzar-test: timeout 900
// quenzar-test: cost 80
// Signing in through the real sign-in page shown by the session gate, for every role on both forms, many times
// over: the gate sees the new session while the page's own steps are still under way. Whatever comes first, an
// allowed user reaches his start page and a refused one sees the refusal and ends signed out on the sign-in page;
// and a page torn down at any backend answer of the sign-in resumes nothing (the sanitizer build catches a page
// touched after it was freed).
#include "app/auth_wrapper.h"
#include "app/route_handler.h"
#include "models/usuario.h"
#include "platform/app_form.h"
#include "platform/settings.h"
#include "platform/supabase/supabase_client.h"
#include "platform/ui/form_field.h"
#include "screens/acceso/login_supabase_screen.h"
#include "support/app_harness.h"
#include "support/fake_platform.h"
#include "support/settle.h"
#include "support/test_app.h"
#include "support/test_backend.h"
#include "support/ui_helpers.h"
#include "support/wait_bounds.h"

#include <QCheckBox>
#include <QNetworkAccessManager>
#include <QNetworkReply>

#include <memory>

namespace {

const QString kWebApp = QStringLiteral("https://app.quenzar.example");

void closeDialogs() {
    for (QWidget *w : QApplication::topLevelWidgets())
        if (auto *d = qobject_cast<QDialog *>(w))
            delete d;
}

QList<QDialog *> visibleDialogs() {
    QList<QDialog *> found;
    for (QWidget *w : QApplication::topLevelWidgets())
        if (auto *d = qobject_cast<QDialog *>(w); d && d->isVisible())
            found << d;
    return found;
}

QNetworkAccessManager *clientManager() {
    return supabase().findChild<QNetworkAccessManager *>();
}

} // namespace

class TestSignInRace : public QObject {
    Q_OBJECT

    TestBackend &backend = TestBackend::instance();

    void roles_data() {
        QTest::addColumn<bool>("phone");
        QTest::addColumn<QString>("rol");
        QTest::addColumn<QString>("tipo");
        QTest::addColumn<QString>("startPage");
        QTest::addColumn<QString>("refusal");
        const QString courierRefusal =
            "Como repartidor, debes usar la aplicación móvil (iOS/Android).\n\nDescarga la app desde la tienda de "
            "aplicaciones para acceder a tus órdenes.";
        QTest::newRow("desktop, administrator") << false << "ADMINISTRADOR"
                                                << ""
                                                << "DashboardScreen"
                                                << "";
        QTest::newRow("desktop, employee") << false << "EMPLEADO"
                                           << ""
                                           << "EmpleadoOrdenesScreen"
                                           << "";
        QTest::newRow("desktop, platform administrator") << false << "SUPER_ADMIN"
                                                         << ""
                                                         << "SuperAdminDashboardScreen"
                                                         << "";
        QTest::newRow("desktop, courier (refused)") << false << "REPARTIDOR"
                                                    << "REPARTIDOR"
                                                    << "" << courierRefusal;
        QTest::newRow("desktop, collector (refused)") << false << "REPARTIDOR"
                                                      << "RECOLECTOR"
                                                      << "" << courierRefusal;
        QTest::newRow("phone, courier") << true << "REPARTIDOR"
                                        << "REPARTIDOR"
                                        << "RepartidorMobileScreen"
                                        << "";
        QTest::newRow("phone, collector") << true << "REPARTIDOR"
                                          << "RECOLECTOR"
                                          << "RepartidorMobileScreen"
                                          << "";
        QTest::newRow("phone, platform administrator") << true << "SUPER_ADMIN"
                                                       << ""
                                                       << "SuperAdminDashboardScreen"
                                                       << "";
        QTest::newRow("phone, administrator (refused)")
            << true << "ADMINISTRADOR"
            << ""
            << ""
            << "Como administrador, debes acceder desde un navegador web o la aplicación de Windows.\n\nVisita: "
               "https://app.quenzar.example";
        QTest::newRow("phone, employee (refused)")
            << true << "EMPLEADO"
            << ""
            << ""
            << "Como empleado, debes acceder desde un navegador web o la aplicación de Windows.\n\nVisita: "
               "https://app.quenzar.example";
    }

    TestBackend::User makeUser(const QString &rol, const QString &tipo) {
        const auto company = backend.createCompany();
        TestBackend::UserOptions options;
        options.rol = rol;
        options.tenantId = company.id;
        if (!tipo.isEmpty())
            options.extra.insert(QStringLiteral("tipo_repartidor"), tipo);
        return backend.createUser(options);
    }

    // A first start of the program: no session, the gate shows its sign-in page; the user types and presses.
    std::unique_ptr<AppHarness> startAndSignIn(const TestBackend::User &user) {
        if (!freshBackendClient())
            return nullptr;
        DeploymentSettings s = settings();
        s.webAppUrl = kWebApp;
        setSettings(s);
        auto app = std::make_unique<AppHarness>();
        app->start(new RouteHandler);
        if (!QTest::qWaitFor([&] { return app->find<LoginSupabaseScreen>() != nullptr; }, kEsperaLarga))
            return nullptr;
        auto *page = app->find<LoginSupabaseScreen>();
        page->findChild<FormField *>(QStringLiteral("emailField"))->lineEdit()->setText(user.email);
        page->findChild<FormField *>(QStringLiteral("passwordField"))->lineEdit()->setText(user.password);
        page->findChild<QCheckBox *>(QStringLiteral("rememberMe"))->setChecked(false);
        if (!Ui::click(page, QStringLiteral("INICIAR SESIÓN")))
            return nullptr;
        return app;
    }

private Q_SLOTS:
    void init() { FakeCredentialStore::install(); }
    void cleanup() {
        closeDialogs();
        setAppForm(AppForm::Desktop);
    }

    void everyRoleOnBothFormsEndsWhereItShould_data() { roles_data(); }
    void everyRoleOnBothFormsEndsWhereItShould() {
        QFETCH(bool, phone);
        QFETCH(QString, rol);
        QFETCH(QString, tipo);
        QFETCH(QString, startPage);
        QFETCH(QString, refusal);
        setAppForm(phone ? AppForm::Phone : AppForm::Desktop);
        const TestBackend::User user = makeUser(rol, tipo);

        for (int run = 0; run < 6; ++run) {
            std::unique_ptr<AppHarness> app = startAndSignIn(user);
            QVERIFY2(app, "the gate's sign-in page did not come up");
            if (!startPage.isEmpty()) {
                QTRY_COMPARE_WITH_TIMEOUT(app->currentName(), startPage, kEsperaLarga);
                QVERIFY(supabase().auth().currentSession());
                QVERIFY(!Ui::dialog(QStringLiteral("Acceso Denegado")));
                QVERIFY(!Ui::dialog(QStringLiteral("Error de Login")));
            } else {
                QTRY_VERIFY_WITH_TIMEOUT(Ui::dialog(QStringLiteral("Acceso Denegado")), kEsperaLarga);
                QDialog *dialog = Ui::dialog(QStringLiteral("Acceso Denegado"));
                auto *message = dialog->findChild<QLabel *>(QStringLiteral("dialogMessage"));
                QVERIFY(message);
                QCOMPARE(message->text(), refusal);
                QTRY_VERIFY(!supabase().auth().currentSession());
                // Still on the sign-in page of the gate, which the dialog stands over.
                QCOMPARE(app->currentName(), QStringLiteral("RouteHandler"));
                auto *page = app->find<LoginSupabaseScreen>();
                QVERIFY(page && page->isVisible());
                QVERIFY(!page->isBusy());
                QCOMPARE(dialog->parentWidget(), page);
                QVERIFY(!app->find<AuthWrapper>()->isSignedIn());
                // Nothing moves the user away while he reads it.
                QVERIFY(waitUntilClientIdle());
                QCOMPARE(app->find<LoginSupabaseScreen>(), page);
                QVERIFY(Ui::dialog(QStringLiteral("Acceso Denegado")));
            }
            closeDialogs();
        }
    }

    // The page (and the whole window) goes away at the n-th answer of the backend during the sign-in: at the
    // sign-in itself, the user row, the company check, the sign-out of a refused role, and for allowed users the
    // reads of the pages that follow. Nothing of the sign-in page may run after that.
    void aPageTornDownAtAnyAnswerResumesNothing_data() { roles_data(); }
    void aPageTornDownAtAnyAnswerResumesNothing() {
        QFETCH(bool, phone);
        QFETCH(QString, rol);
        QFETCH(QString, tipo);
        setAppForm(phone ? AppForm::Phone : AppForm::Desktop);
        const TestBackend::User user = makeUser(rol, tipo);

        for (int answer = 1; answer <= 6; ++answer) {
            std::unique_ptr<AppHarness> app = startAndSignIn(user);
            QVERIFY2(app, "the gate's sign-in page did not come up");
            int answers = 0;
            QPointer<QWidget> window = app->window();
            QObject context;
            connect(clientManager(), &QNetworkAccessManager::finished, &context, [&](QNetworkReply *) {
                if (++answers == answer)
                    app.reset();
            });
            // Either the window went at that answer, or the sign-in ended before there were that many.
            QTRY_VERIFY_WITH_TIMEOUT(!app || Ui::dialog(QStringLiteral("Acceso Denegado")) ||
                                         app->currentName() != QStringLiteral("RouteHandler"),
                                     kEsperaLarga);
            QVERIFY(waitUntilClientIdle());
            if (!app) {
                QVERIFY(!window);
                QVERIFY2(visibleDialogs().isEmpty(), "a dialog came up for a page that was gone");
            }
            closeDialogs();
        }
    }
};

QUENZAR_TEST_MAIN(TestSignInRace)
#include "tst_sign_in_race.moc"
