// quenzar-test: backend
// The program's window opens inside its screen's free area, frame included: the form's size where the screen has
// room for it, else as much as the screen has. On a 1366 × 768 laptop the desktop form's 1280 × 800 reached 32 px
// past the bottom of the screen (its buttons and menus out of reach). Started as the program starts it, on a
// virtual screen of that size.
#include "app/quenzar_app.h"
#include "app/startup.h"
#include "platform/app_form.h"
#include "platform/preferences.h"
#include "screens/acceso/login_supabase_screen.h"
#include "services/windows_update_service.h"
#include "support/fake_platform.h"
#include "support/start_up_run.h"
#include "support/test_app.h"
#include "support/test_backend.h"
#include "support/virtual_screens.h"
#include "support/wait_bounds.h"

#include <QScreen>

namespace {

// The laptop's screen, the primary one (where a new window opens).
constexpr QSize kPortatil{1366, 768};

void usarPantallaDePortatil() {
    VirtualScreens::use({{QStringLiteral("portatil"), kPortatil}});
}

QString rect(const QRect &r) {
    return QStringLiteral("%1,%2 %3×%4").arg(r.x()).arg(r.y()).arg(r.width()).arg(r.height());
}

} // namespace

class TestTamanoInicial : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void init() {
        FakeCredentialStore::install();
        QVERIFY(TestBackend::instance().available());
        TestBackend::instance().applySettings();
        WindowsUpdateService::instance().setFeedReader(
            []() -> QCoro::Task<std::optional<QJsonObject>> { co_return std::nullopt; });
        preferences().remove(QStringLiteral("pending_update_path"));
    }

    void abreDentroDeLaPantalla_data() {
        QTest::addColumn<int>("forma");
        QTest::addColumn<int>("ancho"); // the form's width, which the laptop has room for
        QTest::newRow("desktop form") << int(AppForm::Desktop) << 1280;
        QTest::newRow("phone form") << int(AppForm::Phone) << 412;
    }

    void abreDentroDeLaPantalla() {
        QFETCH(int, forma);
        QFETCH(int, ancho);
        setAppForm(AppForm(forma));
        QScreen *screen = QGuiApplication::primaryScreen();
        QVERIFY(screen && screen->geometry().size() == kPortatil);
        StartResult a;
        runStartUp(&a);
        QTRY_VERIFY_WITH_TIMEOUT(a.done, kEsperaLarga);
        QVERIFY(a.window);
        QVERIFY(QTest::qWaitForWindowExposed(a.window.get()));
        QTRY_VERIFY(a.window->findChild<LoginSupabaseScreen *>());
        const QRect libre = screen->availableGeometry();
        const auto donde = [&] { return rect(a.window->frameGeometry()) + QStringLiteral(" on ") + rect(libre); };
        QTRY_VERIFY2(libre.contains(a.window->frameGeometry()), qPrintable(donde()));
        // As large as the screen lets it be, and as wide as its form where there is room.
        QCOMPARE(a.window->width(), ancho);
        QVERIFY2(a.window->frameGeometry().height() >= libre.height() - 2, qPrintable(donde()));
    }
};

int main(int argc, char **argv) {
    usarPantallaDePortatil();
    QApplication app(argc, argv);
    prepareTestApplication();
    TestTamanoInicial test;
    return testApplicationResult(QTest::qExec(&test, argc, argv));
}

#include "tst_tamano_inicial.moc"
