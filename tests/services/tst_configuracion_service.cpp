// quenzar-test: backend
#include "platform/supabase/supabase_client.h"
#include "services/configuracion_service.h"
#include "support/app_harness.h"
#include "support/fake_clock.h"
#include "support/run_task.h"
#include "support/test_app.h"
#include "support/test_backend.h"

using namespace std::chrono_literals;

// The shipping settings read against the local backend: defaults, the five-minute cache per company under the
// fake clock, forced refreshes, and what is answered while the backend cannot be reached.
class TestConfiguracionService : public QObject {
    Q_OBJECT

    TestBackend &backend = TestBackend::instance();
    ConfiguracionService &service = ConfiguracionService::instance();
    // Installed before any client exists and never removed: the clients' timers keep the clock they were made
    // with, and the process client outlives this object.
    FakeClock *clock = nullptr;

    // The same stored session against another address.
    void connectTo(const QString &url) {
        SupabaseClient::initialize(url, backend.anonKey());
        runTask(supabase().auth().initialized());
    }
    void signIn(const TestBackend::User &user) { QVERIFY(signInClient(user.email, user.password)); }
    bool switchOf(const QString &tipo, const QString &tenantId) {
        return runTask(service.notificacionesHabilitadas(tipo, tenantId));
    }
    void setColumn(const TestBackend::Company &company, const QString &column, const QVariant &value) {
        QVERIFY(
            backend.exec(QStringLiteral("update configuracion_envios set %1 = ? where tenant_id = ?::uuid").arg(column),
                         {value, company.id}));
    }
    TestBackend::Company companyWithSwitches(const QVariant &emisores, const QVariant &destinatarios,
                                             const QVariant &repartidores) {
        TestBackend::CompanyOptions options;
        options.settingsColumns = {{"notificaciones_emisores", emisores},
                                   {"notificaciones_destinatarios", destinatarios},
                                   {"notificaciones_repartidores", repartidores}};
        return backend.createCompany(options);
    }

private Q_SLOTS:
    void initTestCase() {
        QVERIFY2(backend.available(), qPrintable(backend.problem()));
        clock = new FakeClock(QDateTime::currentDateTime());
        QString problem;
        QVERIFY2(freshBackendClient(&problem), qPrintable(problem));
    }

    void cleanup() {
        connectTo(backend.url());
        runTask(supabase().auth().signOut());
    }

    void switchesOfACompanyRow_data() {
        QTest::addColumn<QVariant>("emisores");
        QTest::addColumn<QVariant>("destinatarios");
        QTest::addColumn<QVariant>("repartidores");
        QTest::addColumn<bool>("esperadoEmisores");
        QTest::addColumn<bool>("esperadoDestinatarios");
        QTest::addColumn<bool>("esperadoRepartidores");
        const QVariant null;
        QTest::newRow("all null take the defaults") << null << null << null << true << false << true;
        QTest::newRow("all off") << QVariant(false) << QVariant(false) << QVariant(false) << false << false << false;
        QTest::newRow("all on") << QVariant(true) << QVariant(true) << QVariant(true) << true << true << true;
        QTest::newRow("mixed") << QVariant(false) << null << QVariant(true) << false << false << true;
    }
    void switchesOfACompanyRow() {
        QFETCH(QVariant, emisores);
        QFETCH(QVariant, destinatarios);
        QFETCH(QVariant, repartidores);
        const auto company = companyWithSwitches(emisores, destinatarios, repartidores);
        signIn(backend.createUser(company, "ADMINISTRADOR"));
        QTEST(switchOf("emisores", company.id), "esperadoEmisores");
        QTEST(switchOf("destinatarios", company.id), "esperadoDestinatarios");
        QTEST(switchOf("repartidores", company.id), "esperadoRepartidores");
        QCOMPARE(switchOf("administradores", company.id), false);
    }

    void aCompanyWithoutSettingsGetsTheDefaults() {
        TestBackend::CompanyOptions options;
        options.withSettings = false;
        const auto company = backend.createCompany(options);
        signIn(backend.createUser(company, "EMPLEADO"));
        QCOMPARE(runTask(service.obtenerConfiguracion(false, company.id)), ConfiguracionService::registroPorDefecto());
        QVERIFY(switchOf("emisores", company.id));
        QVERIFY(!switchOf("destinatarios", company.id));
        QVERIFY(switchOf("repartidores", company.id));
    }

    void theWholeRowIsTheRecord() {
        TestBackend::CompanyOptions options;
        options.settingsColumns = {{"precio_por_libra", 2.5}, {"firma_digital", true}};
        const auto company = backend.createCompany(options);
        signIn(backend.createUser(company, "ADMINISTRADOR"));
        const QJsonObject record = runTask(service.obtenerConfiguracion(true, company.id));
        QCOMPARE(record.value("tenant_id").toString(), company.id);
        QCOMPARE(record.value("precio_por_libra").toDouble(), 2.5);
        QCOMPARE(record.value("firma_digital").toBool(), true);
        QVERIFY(record.contains("notificaciones_destinatarios"));
    }

    // A change reaches callers once the record is five minutes old, or at once for a forced read.
    void cachedForFiveMinutesPerCompany() {
        const auto a = companyWithSwitches(true, QVariant(), true);
        const auto b = companyWithSwitches(false, QVariant(), true);
        signIn(backend.createUser(a, "ADMINISTRADOR"));
        QVERIFY(switchOf("emisores", a.id));

        setColumn(a, "notificaciones_emisores", false);
        clock->advance(4min + 59s);
        QVERIFY(switchOf("emisores", a.id)); // still the stored record
        clock->advance(1s);
        QVERIFY(!switchOf("emisores", a.id)); // exactly five minutes: read again

        setColumn(a, "notificaciones_emisores", true);
        QVERIFY(!switchOf("emisores", a.id));
        const QJsonObject forced = runTask(service.obtenerConfiguracion(true, a.id));
        QCOMPARE(forced.value("notificaciones_emisores"), QJsonValue(true));
        QVERIFY(switchOf("emisores", a.id)); // the forced read replaced the entry

        // Another company has its own entry; company B is not visible to A's user, so its defaults apply.
        QVERIFY(switchOf("emisores", b.id));
        QCOMPARE(runTask(service.obtenerConfiguracion(false, b.id)), ConfiguracionService::registroPorDefecto());
    }

    void theSignedInUsersCompanyWhenNoneIsGiven() {
        const auto a = companyWithSwitches(false, true, false);
        signIn(backend.createUser(a, "EMPLEADO"));
        QVERIFY(!runTask(service.notificacionesHabilitadas("emisores", std::nullopt)));
        QVERIFY(!runTask(service.notificacionesHabilitadas("emisores", QString()))); // empty counts as none
        QVERIFY(runTask(service.notificacionesHabilitadas("destinatarios", QString())));
        QVERIFY(!runTask(service.notificacionesHabilitadas("repartidores", QString())));
    }

    void withoutUserOrCompanyTheDefaults() {
        QVERIFY(!supabase().auth().currentUser());
        QCOMPARE(runTask(service.obtenerConfiguracion(true, std::nullopt)), ConfiguracionService::registroPorDefecto());
        QVERIFY(!runTask(service.notificacionesHabilitadas("destinatarios", QString())));

        // A user without a company has no company key either.
        TestBackend::UserOptions options;
        options.rol = "EMPLEADO";
        signIn(backend.createUser(options));
        QCOMPARE(runTask(service.obtenerConfiguracion(false, std::nullopt)),
                 ConfiguracionService::registroPorDefecto());
    }

    void anUnreachableBackendAnswersTheLastRecordWhateverItsAge() {
        // An hour behind the backend first, so that the hour passes without the session looking expired.
        clock->setNow(QDateTime::currentDateTime().addSecs(-3600));
        const auto read = companyWithSwitches(false, true, false);
        const auto neverRead = companyWithSwitches(false, true, false);
        signIn(backend.createUser(read, "SUPER_ADMIN")); // reaches both companies
        QVERIFY(!switchOf("emisores", read.id));

        clock->advance(1h);
        connectTo(QStringLiteral("http://127.0.0.1:1")); // same stored session, nothing listening
        QVERIFY(supabase().auth().currentUser().has_value());
        QTest::ignoreMessage(QtWarningMsg, QRegularExpression("Error al leer la configuración"));
        QVERIFY(!switchOf("emisores", read.id)); // the hour-old record, not the defaults
        QTest::ignoreMessage(QtWarningMsg, QRegularExpression("Error al leer la configuración"));
        QVERIFY(switchOf("emisores", neverRead.id)); // nothing cached: the defaults

        // The defaults were not stored: with the backend back, the company's own row is read at once.
        connectTo(backend.url());
        QVERIFY(!switchOf("emisores", neverRead.id));
    }
};

QUENZAR_TEST_MAIN(TestConfiguracionService)
#include "tst_configuracion_service.moc"
