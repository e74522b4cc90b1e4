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
#include "support/child_process.h"
#include "support/fake_code_signature_verifier.h"
#include "support/fake_platform.h"
#include "support/fake_process_exit.h"
#include "support/fake_process_starter.h"
#include "support/start_up_run.h"
#include "support/test_app.h"
#include "support/test_backend.h"
#include "support/wait_bounds.h"

#include <QProcess>
#include <QTemporaryDir>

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
        // Preferences outlive a single test, so a pending installer left by one would be picked up
        // by the next. The time of the last check goes too, since startUpShowsTheRootView() takes
        // its presence as proof that a check ran.
        for (const char *key :
             {"pending_update_path", "pending_update_version", "pending_update_build", "last_update_check"})
            preferences().remove(QLatin1String(key));
    }

    void pendingInstallerThatStartsShowsNothing() {
        setAppForm(AppForm::Desktop);
        // These fakes are handed to nobody: they take effect by being constructed, so they have to
        // exist before runStartUp() and live until the checks are done.
        FakeCodeSignatureVerifier verifier;
        FakeProcessStarter starter;
        FakeProcessExit exit;
        const QString installer = dir.filePath("QuenzarPro_9.0.0_1.exe");
        QFile f(installer);
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write("MZ installer");
        // Closing flushes the contents, so start-up finds a complete file.
        f.close();
        preferences().setString("pending_update_path", installer);
        preferences().setString("pending_update_version", "9.0.0");
        preferences().setString("pending_update_build", "1");

        StartResult result;
        // Start-up goes on after this call returns, so `result` has to outlive it and is read once
        // `done` is set.
        runStartUp(&result);
        QTRY_VERIFY_WITH_TIMEOUT(result.done, kEsperaLarga);
        // The installer takes over: no window is made, it is started once, and the program asks to
        // exit with code 0.
        QVERIFY(!result.window);
        QCOMPARE(starter.calls.size(), 1);
        QCOMPARE(starter.calls.first().arguments, QStringList{"/S"});
        QCOMPARE(exit.codes, QList<int>{0});
        // The path is forgotten, or the next start would launch the same installer again.
        QVERIFY(!preferences().contains("pending_update_path"));
    }

    void startUpShowsTheRootView_data() {
        QTest::addColumn<int>("form");
        QTest::addColumn<QString>("pending"); // "", "missing" or "unstartable"
        QTest::newRow("desktop, nothing pending") << int(AppForm::Desktop) << "";
        QTest::newRow("desktop, pending file deleted") << int(AppForm::Desktop) << "missing";
        QTest::newRow("desktop, installer that cannot start") << int(AppForm::Desktop) << "unstartable";
        // A startable-looking file is left pending on purpose: with nothing pending, this row
        // could not show that the phone form ignores it.
        QTest::newRow("phone: no updater at all") << int(AppForm::Phone) << "unstartable";
    }

    void startUpShowsTheRootView() {
        QFETCH(int, form);
        QFETCH(QString, pending);
        setAppForm(AppForm(form));
        FakeCodeSignatureVerifier verifier;
        FakeProcessStarter starter;
        // Every attempt to start a process fails, so the "unstartable" row reaches the launch and
        // has to recover from it.
        starter.succeed = false;
        FakeProcessExit exit;
        if (!pending.isEmpty()) {
            // The rows share the folder and this file name. "missing" stores the path without
            // creating the file, so it depends on running before the rows that do create it.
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
        // A failed launch must not end the program: the window is up and no exit was asked for.
        QVERIFY(exit.codes.isEmpty());
        // One launch attempt is expected for desktop with "unstartable"; desktop with "missing"
        // and phone with "unstartable" both give 0.
        QCOMPARE(starter.calls.size(), form == int(AppForm::Desktop) && pending == "unstartable" ? 1 : 0);
        if (form == int(AppForm::Desktop))
            QTRY_VERIFY(preferences().contains("last_update_check")); // the check ran in the background
        else
            QVERIFY(!preferences().contains("last_update_check"));
    }

    // Places the documents folder beneath an ordinary file, where no folder can be created, so
    // opening the offline store fails on any machine.
    void anUnusableOfflineStoreStillShowsTheRootView() {
        setAppForm(AppForm::Phone);
        QFile blocker(dir.filePath("not-a-folder"));
        QVERIFY(blocker.open(QIODevice::WriteOnly));
        blocker.close();
        setDocumentsFolderOverride(blocker.fileName() + "/documents");
        StartResult result;
        runStartUp(&result);
        QTRY_VERIFY_WITH_TIMEOUT(result.done, kEsperaLarga);
        // Reset before the remaining checks, because a failing check returns from the function at
        // once and would leave the override to later tests.
        setDocumentsFolderOverride(QString());
        QVERIFY(result.window);
        QTRY_VERIFY(result.window->findChild<LoginSupabaseScreen *>());
    }

    // Points the backend at a local port where nothing is expected to listen. Start-up has to
    // finish and show sign-in without an answer; init() puts the test backend's settings back for
    // the next test.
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

    // The desktop program paints its sign-in page before it loads Qt Network, Qt WebSockets or the module that
    // uses them: loading them first held up that paint by about 4 ms. The loader's own account of each library
    // it loads comes on the same stream as the program's report of its first paint, in the order they happened.
    void signInPageIsPaintedBeforeTheNetworkLoads() {
#ifdef QUENZAR_NET_BUILT_IN
        QSKIP("the static library holds the network parts itself");
#endif
        QTemporaryDir home;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
        // An empty home of its own keeps the developer's preferences and any stored session out of
        // the run.
        for (const char *folder : {"XDG_CONFIG_HOME", "XDG_DATA_HOME", "XDG_CACHE_HOME"})
            env.insert(QLatin1String(folder), home.path());
        env.insert(QStringLiteral("QUENZAR_BACKEND_URL"), QStringLiteral("http://127.0.0.1:9"));
        env.insert(QStringLiteral("QUENZAR_ANON_KEY"), QStringLiteral("clave"));
        env.insert(QStringLiteral("QUENZAR_REPORT_FIRST_PAINT"), QStringLiteral("1"));
        // Makes the dynamic loader of glibc report each library file it handles on the error
        // stream.
        env.insert(QStringLiteral("LD_DEBUG"), QStringLiteral("files"));
        QProcess program;
        program.setProcessEnvironment(env);
        // Both streams end up in one buffer, so a position in it stands for a moment in time;
        // separate channels would lose the order between loading and painting.
        program.setProcessChannelMode(QProcess::MergedChannels);
        program.start(QStringLiteral(QUENZAR_DESKTOP_PATH), {});
        // The program reports its first paint and ends; under load that takes what the machine gives it.
        if (!program.waitForFinished(tiempoQueQuedaMs()))
            QFAIL(qPrintable(informeDeProceso(program, QStringLiteral("it did not end after its first paint"))));
        const QByteArray out = program.readAll();
        // The leading line break matches the report at the start of a line, not the same words
        // inside some other output.
        const qsizetype painted = out.indexOf("\nfirst-paint");
        QVERIFY2(painted > 0, out.right(2000).constData());
        const QByteArray beforePaint = out.left(painted);
        // Guards the checks below: with no loader output at all they would find no network library
        // and pass without proving anything.
        QVERIFY2(beforePaint.contains("file=libQt6Widgets"), "the loader's account was not read");
        // Two spellings are looked for because the loader may name a library bare or by path:
        // "file=libQt6Network.so.6" matches the first, while "file=/some/folder/libquenzar_net.so
        // [0]" matches just the second.
        for (const QByteArray library : {"libQt6Network", "libQt6WebSockets", "libQCoro6Network", "quenzar_net"})
            QVERIFY2(!beforePaint.contains("file=" + library) && !beforePaint.contains(library + ".so ["),
                     qPrintable(QString::fromLatin1(library) + " was loaded before the first paint"));
    }
};

QUENZAR_TEST_MAIN(TestStartup)
#include "tst_startup.moc"
