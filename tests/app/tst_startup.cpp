// quenzar-test: backend
#include "app/auth_wrapper.h"
#include "app/quenzar_app.h"
#include "app/startup.h"
#include "platform/app_form.h"
#include "platform/documents_folder.h"
#include "platform/preferences.h"
#include "platform/settings.h"
#include "screens/acceso/login_supabase_screen.h"
#include "services/windows_update_service.h"
#include "support/fake_code_signature_verifier.h"
#include "support/fake_platform.h"
#include "support/fake_process_exit.h"
#include "support/fake_process_starter.h"
#include "support/test_app.h"
#include "support/test_backend.h"
#include "support/wait_bounds.h"

#include <QTemporaryDir>

namespace {

struct StartResult {
    bool done = false;
    std::unique_ptr<QuenzarApp> window;
};

QCoro::Task<void> runStartUp(StartResult *result) {
    co_await startUp(&result->window);
    result->done = true;
}

} // namespace

class TestStartup : public QObject {
    Q_OBJECT

    QTemporaryDir dir;

private Q_SLOTS:
    void init() {
        FakeCredentialStore::install();
        QVERIFY(TestBackend::instance().available());
        TestBackend::instance().applySettings();
        // No feed: the update check always finds nothing.
        WindowsUpdateService::instance().setFeedReader(
            []() -> QCoro::Task<std::optional<QJsonObject>> { co_return std::nullopt; });
        for (const char *key :
             {"pending_update_path", "pending_update_version", "pending_update_build", "last_update_check"})
            preferences().remove(QLatin1String(key));
    }

    void pendingInstallerThatStartsShowsNothing() {
        setAppForm(AppForm::Desktop);
        FakeCodeSignatureVerifier verifier;
        FakeProcessStarter starter;
        FakeProcessExit exit;
        const QString installer = dir.filePath("QuenzarPro_9.0.0_1.exe");
        QFile f(installer);
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write("MZ installer");
        f.close();
        preferences().setString("pending_update_path", installer);
        preferences().setString("pending_update_version", "9.0.0");
        preferences().setString("pending_update_build", "1");

        StartResult result;
        runStartUp(&result);
        QTRY_VERIFY_WITH_TIMEOUT(result.done, kEsperaLarga);
        QVERIFY(!result.window);
        QCOMPARE(starter.calls.size(), 1);
        QCOMPARE(starter.calls.first().arguments, QStringList{"/S"});
        QCOMPARE(exit.codes, QList<int>{0});
        QVERIFY(!preferences().contains("pending_update_path"));
    }

    void startUpShowsTheRootView_data() {
        QTest::addColumn<int>("form");
        QTest::addColumn<QString>("pending"); // "", "missing" or "unstartable"
        QTest::newRow("desktop, nothing pending") << int(AppForm::Desktop) << "";
        QTest::newRow("desktop, pending file deleted") << int(AppForm::Desktop) << "missing";
        QTest::newRow("desktop, installer that cannot start") << int(AppForm::Desktop) << "unstartable";
        QTest::newRow("phone: no updater at all") << int(AppForm::Phone) << "unstartable";
    }

    void startUpShowsTheRootView() {
        QFETCH(int, form);
        QFETCH(QString, pending);
        setAppForm(AppForm(form));
        FakeCodeSignatureVerifier verifier;
        FakeProcessStarter starter;
        starter.succeed = false;
        FakeProcessExit exit;
        if (!pending.isEmpty()) {
            const QString installer = dir.filePath("QuenzarPro_9.0.1_1.exe");
            if (pending == "unstartable") {
                QFile f(installer);
                QVERIFY(f.open(QIODevice::WriteOnly));
                f.write("MZ");
            }
            preferences().setString("pending_update_path", installer);
        }
        StartResult result;
        runStartUp(&result);
        QTRY_VERIFY_WITH_TIMEOUT(result.done, kEsperaLarga);
        QVERIFY(result.window);
        QCOMPARE(result.window->windowTitle(), QStringLiteral("Quenzar Pro"));
        QTRY_VERIFY(result.window->findChild<LoginSupabaseScreen *>());
        QVERIFY(exit.codes.isEmpty());
        QCOMPARE(starter.calls.size(), form == int(AppForm::Desktop) && pending == "unstartable" ? 1 : 0);
        if (form == int(AppForm::Desktop))
            QTRY_VERIFY(preferences().contains("last_update_check")); // the check ran in the background
        else
            QVERIFY(!preferences().contains("last_update_check"));
    }

    void anUnusableOfflineStoreStillShowsTheRootView() {
        setAppForm(AppForm::Phone);
        QFile blocker(dir.filePath("not-a-folder"));
        QVERIFY(blocker.open(QIODevice::WriteOnly));
        blocker.close();
        setDocumentsFolderOverride(blocker.fileName() + "/documents");
        StartResult result;
        runStartUp(&result);
        QTRY_VERIFY_WITH_TIMEOUT(result.done, kEsperaLarga);
        setDocumentsFolderOverride(QString());
        QVERIFY(result.window);
        QTRY_VERIFY(result.window->findChild<LoginSupabaseScreen *>());
    }

    void unreachableBackendStillShowsTheSignInPage() {
        setAppForm(AppForm::Desktop);
        DeploymentSettings s = settings();
        s.backendUrl = QStringLiteral("http://127.0.0.1:9");
        setSettings(s);
        StartResult result;
        runStartUp(&result);
        QTRY_VERIFY_WITH_TIMEOUT(result.done, kEsperaLarga);
        QVERIFY(result.window);
        QTRY_VERIFY(result.window->findChild<LoginSupabaseScreen *>());
    }
};

QUENZAR_TEST_MAIN(TestStartup)
#include "tst_startup.moc"
