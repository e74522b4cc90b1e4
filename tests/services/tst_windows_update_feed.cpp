// quenzar-test: backend
#include "platform/app_info.h"
#include "platform/preferences.h"
#include "platform/settings.h"
#include "platform/supabase/supabase_client.h"
#include "platform/supabase/supabase_exception.h"
#include "services/windows_update_service.h"
#include "support/local_http_server.h"
#include "support/test_app.h"
#include "support/test_backend.h"

#include <QJsonArray>
#include <QTemporaryDir>

#include <memory>
#include <optional>

// The update feed as the desktop form reads it before anyone signs in, and who may change it.
namespace {

// The names the anonymous test expects from get_actualizacion_windows, compared as a complete set:
// a column added to the function's answer has to be added here too.
const QStringList kFeedColumns{"actualizacion_windows_version", "actualizacion_windows_build",
                               "actualizacion_windows_url", "actualizacion_windows_forzar"};

// Holds how a task ended: either value is set, or it is empty and error says why. Tests look at
// value first and print error when it is missing.
template <typename T> struct Outcome {
    std::optional<T> value;
    QString error; // the exception's code (PostgreSQL's SQLSTATE) or text
};

// Awaits the task and turns an exception into text in out. The task is taken by value and out is
// shared, so both last as long as the coroutine is suspended.
template <typename T> QCoro::Task<void> capture(QCoro::Task<T> task, std::shared_ptr<Outcome<T>> out) {
    try {
        T value = co_await task;
        out->value = std::move(value);
    } catch (const PostgrestException &e) {
        out->error = e.code().isEmpty() ? QString::fromUtf8(e.what()) : e.code();
    } catch (const std::exception &e) {
        out->error = QString::fromUtf8(e.what());
    }
}

// Runs a task to its end (value or error) without letting an exception reach waitFor.
template <typename T> Outcome<T> run(QCoro::Task<T> task) {
    auto out = std::make_shared<Outcome<T>>();
    QCoro::waitFor(capture(std::move(task), out));
    return *out;
}

// The returned true gives run() a value to keep, since Outcome<void> would need
// std::optional<void>, which C++ does not allow. An exception from the sign-in leaves value empty.
QCoro::Task<bool> signIn(QString email, QString password) {
    co_await supabase().auth().signInWithPassword(email, password);
    co_return true;
}

QCoro::Task<bool> signOut() {
    co_await supabase().auth().signOut();
    co_return true;
}

// Changes one company's settings as the user now signed in. Selecting id makes the server send
// back the changed rows, so an empty array means the update raised no error but touched no row.
QCoro::Task<QJsonArray> updateSettings(QString tenantId, QJsonObject values) {
    const QJsonArray rows = co_await supabase()
                                .from(QStringLiteral("configuracion_envios"))
                                .update(values)
                                .eq(QStringLiteral("tenant_id"), tenantId)
                                .select(QStringLiteral("id"));
    co_return rows;
}

} // namespace

class TestWindowsUpdateFeed : public QObject {
    Q_OBJECT

    TestBackend &backend() { return TestBackend::instance(); }
    LocalHttpServer m_server;
    std::unique_ptr<QTemporaryDir> m_support;
    QStringList m_companies; // whose feed this test set, cleared after each test

    // A company whose settings row offers an update.
    TestBackend::Company companyOffering(const QString &version, const QString &build, const QString &url) {
        TestBackend::CompanyOptions options;
        options.settingsColumns = {{"actualizacion_windows_version", version},
                                   {"actualizacion_windows_build", build},
                                   {"actualizacion_windows_url", url},
                                   {"actualizacion_windows_forzar", false}};
        const TestBackend::Company company = backend().createCompany(options);
        // Noted as soon as the row exists, so cleanup() withdraws the feed even when the test
        // fails further on.
        m_companies << company.id;
        return company;
    }

    // Reads the feed with plain SQL rather than through the client, so it does not depend on who
    // is signed in. The forced flag is not selected, and a company without a settings row gives an
    // empty map.
    QVariantMap feedOf(const QString &tenantId) {
        const QList<QVariantMap> rows =
            backend().query(QStringLiteral("select actualizacion_windows_version, actualizacion_windows_build, "
                                           "actualizacion_windows_url from configuracion_envios where tenant_id = ?"),
                            {tenantId});
        return rows.isEmpty() ? QVariantMap() : rows.first();
    }

private Q_SLOTS:
    void initTestCase() {
        QVERIFY2(backend().available(), qPrintable(backend().problem()));
        backend().applySettings();
        SupabaseClient::initialize(settings().backendUrl, settings().anonKey);
        QVERIFY(m_server.listen());
        LocalHttpServer::Response installer;
        installer.body = QByteArrayLiteral("MZ installer");
        m_server.setResponse(QStringLiteral("/QuenzarPro.exe"), installer);
        WindowsUpdateService::instance().setFeedReader({}); // the real read through the backend
    }

    // Gives each test its own support folder and forgets earlier checks. If last_update_check
    // stayed, a check made by another test within the hour would stop the next one from reading
    // the feed.
    void init() {
        m_support = std::make_unique<QTemporaryDir>();
        setApplicationSupportFolderOverride(m_support->path());
        // Offers are measured against this version: 2.5.0 build 3 is newer although 3 is below 7,
        // because the version decides before the build.
        setApplicationVersionOverride(QStringLiteral("2.4.1"), QStringLiteral("7"));
        for (const QString &key : {"last_update_check", "current_version", "pending_update_path",
                                   "pending_update_version", "pending_update_build"})
            preferences().remove(key);
    }

    // Runs after failed tests too. Signing out lets the next test start as the anonymous client,
    // and emptying the columns keeps this test's companies from being the oldest offer later on.
    // The rows themselves are not deleted here.
    void cleanup() {
        run(signOut());
        for (const QString &id : std::as_const(m_companies))
            backend().exec(QStringLiteral("update configuracion_envios set actualizacion_windows_version = null, "
                                          "actualizacion_windows_build = null, actualizacion_windows_url = null, "
                                          "actualizacion_windows_forzar = null where tenant_id = ?"),
                           {id});
        m_companies.clear();
    }

    void anonymousClientGetsOnlyTheUpdateFields() {
        companyOffering(QStringLiteral("2.5.0"), QStringLiteral("3"), m_server.url("/QuenzarPro.exe").toString());

        const Outcome<QJsonValue> feed = run(supabase().rpc(QStringLiteral("get_actualizacion_windows")));
        QVERIFY2(feed.value, qPrintable(feed.error));
        QVERIFY(feed.value->isObject());
        QStringList keys = feed.value->toObject().keys();
        keys.sort();
        QStringList expected = kFeedColumns;
        expected.sort();
        QCOMPARE(keys, expected);
        QCOMPARE(feed.value->toObject().value("actualizacion_windows_version").toString(), QStringLiteral("2.5.0"));

        // The settings themselves stay closed to the anonymous client.
        for (const QString &columns : {QStringLiteral("*"), kFeedColumns.join(QStringLiteral(", "))}) {
            // Asking for just the feed columns must yield nothing either: that the function
            // returns them does not open them in the table. An error and an empty list both count
            // as closed.
            const Outcome<QJsonArray> rows =
                run(supabase().from(QStringLiteral("configuracion_envios")).select(columns).limit(1).rows());
            QVERIFY2(!rows.value || rows.value->isEmpty(), qPrintable(columns));
        }
    }

    // Takes the whole path without a signed-in user: read the feed, find 2.5.0 newer than 2.4.1,
    // fetch the installer from the local server and record it as pending.
    void checkBeforeSignInDownloadsTheOfferedInstaller() {
        companyOffering(QStringLiteral("2.5.0"), QStringLiteral("3"), m_server.url("/QuenzarPro.exe").toString());
        const Outcome<bool> newer = run(WindowsUpdateService::instance().checkForUpdates());
        QCOMPARE(newer.value, std::optional<bool>(true));
        QCOMPARE(preferences().getString(QStringLiteral("pending_update_version")), QStringLiteral("2.5.0"));
        QCOMPARE(preferences().getString(QStringLiteral("pending_update_build")), QStringLiteral("3"));
        const Outcome<bool> pending = run(WindowsUpdateService::instance().hasPendingUpdate());
        QCOMPARE(pending.value, std::optional<bool>(true));
    }

    // Age decides, not version: 2.6.0 is the higher offer but was created later, so the address of
    // the 2.5.0 row is returned. The addresses are only compared here, never fetched.
    void theFeedComesFromTheOldestRowThatOffersOne() {
        const TestBackend::Company older =
            companyOffering(QStringLiteral("2.5.0"), QStringLiteral("3"), QStringLiteral("http://a/older.exe"));
        backend().createCompany(); // a later company without a feed changes nothing
        companyOffering(QStringLiteral("2.6.0"), QStringLiteral("1"), QStringLiteral("http://a/newer.exe"));
        const Outcome<QJsonValue> feed = run(supabase().rpc(QStringLiteral("get_actualizacion_windows")));
        QVERIFY2(feed.value, qPrintable(feed.error));
        QCOMPARE(feed.value->toObject().value("actualizacion_windows_url").toString(),
                 QStringLiteral("http://a/older.exe"));

        // A company saving its own settings does not move the feed.
        const TestBackend::User admin = backend().createUser(older, QStringLiteral("ADMINISTRADOR"));
        // From here on the client is signed in, so the second read also shows that a company
        // administrator gets the same feed as the anonymous client.
        QVERIFY(run(signIn(admin.email, admin.password)).value);
        QVERIFY(run(updateSettings(older.id, {{"costo_envio", 4}})).value);
        const Outcome<QJsonValue> again = run(supabase().rpc(QStringLiteral("get_actualizacion_windows")));
        QCOMPARE(again.value->toObject().value("actualizacion_windows_url").toString(),
                 QStringLiteral("http://a/older.exe"));
    }

    // Each row gives a role, the columns it tries to write and whether that is accepted. The
    // stored feed is 2.5.0 build 3 with the forced flag off, so each refused row carries a real
    // change.
    void onlyThePlatformAdministratorChangesTheFeed_data() {
        QTest::addColumn<QString>("rol");
        QTest::addColumn<QJsonObject>("values");
        QTest::addColumn<bool>("allowed");

        const QJsonObject version{{"actualizacion_windows_version", "9.9.9"}};
        const QJsonObject url{{"actualizacion_windows_url", "http://elsewhere/x.exe"}};
        const QJsonObject force{{"actualizacion_windows_forzar", true}};
        const QJsonObject mixed{{"costo_envio", 3}, {"actualizacion_windows_build", "99"}};
        QTest::newRow("company administrator, version") << "ADMINISTRADOR" << version << false;
        QTest::newRow("company administrator, address") << "ADMINISTRADOR" << url << false;
        QTest::newRow("company administrator, forced flag") << "ADMINISTRADOR" << force << false;
        QTest::newRow("company administrator, hidden among settings") << "ADMINISTRADOR" << mixed << false;
        QTest::newRow("employee, version") << "EMPLEADO" << version << false;
        QTest::newRow("company administrator, other settings")
            << "ADMINISTRADOR" << QJsonObject{{"costo_envio", 3}} << true;
        // Writes 2.5.0 over 2.5.0. Naming a feed column is accepted as long as its value stays the
        // same, so the rule is about changed values.
        QTest::newRow("company administrator, same values again")
            << "ADMINISTRADOR" << QJsonObject{{"actualizacion_windows_version", "2.5.0"}} << true;
        QTest::newRow("platform administrator, version") << "SUPER_ADMIN" << version << true;
        QTest::newRow("platform administrator, address") << "SUPER_ADMIN" << url << true;
    }

    void onlyThePlatformAdministratorChangesTheFeed() {
        QFETCH(QString, rol);
        QFETCH(QJsonObject, values);
        QFETCH(bool, allowed);

        const TestBackend::Company company =
            companyOffering(QStringLiteral("2.5.0"), QStringLiteral("3"), QStringLiteral("http://a/i.exe"));
        // The platform administrator belongs to no company, yet the update below aims at this
        // company's row.
        const TestBackend::User user = rol == QStringLiteral("SUPER_ADMIN")
                                           ? backend().createUser({.rol = rol, .tenantId = QString()})
                                           : backend().createUser(company, rol);
        QVERIFY(run(signIn(user.email, user.password)).value);
        const QVariantMap before = feedOf(company.id);

        // A company administrator's refusal must be SQLSTATE 42501, insufficient privilege. For an
        // employee an empty array passes as well.
        const Outcome<QJsonArray> result = run(updateSettings(company.id, values));
        if (allowed) {
            QVERIFY2(result.value, qPrintable(result.error));
            QCOMPARE(result.value->size(), 1);
            // Compares the feed columns this row wrote; for costo_envio there is nothing to
            // compare. The forced flag is passed over because feedOf() does not read it.
            for (auto it = values.begin(); it != values.end(); ++it)
                if (it.key().startsWith(QStringLiteral("actualizacion_windows_")) &&
                    it.key() != "actualizacion_windows_forzar")
                    QCOMPARE(feedOf(company.id).value(it.key()).toString(), it.value().toString());
        } else {
            // Refused outright, or (an employee, who writes no settings at all) no row changed.
            if (result.value)
                QVERIFY2(result.value->isEmpty() && rol == QStringLiteral("EMPLEADO"), qPrintable(rol));
            else
                QCOMPARE(result.error, QStringLiteral("42501"));
            QCOMPARE(feedOf(company.id), before);
        }
    }
};

QUENZAR_TEST_MAIN(TestWindowsUpdateFeed)
#include "tst_windows_update_feed.moc"
