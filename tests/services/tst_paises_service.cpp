// quenzar-test: backend
#include "platform/supabase/supabase_client.h"
#include "services/current_user.h"
#include "services/paises_service.h"
#include "support/app_harness.h"
#include "support/run_task.h"
#include "support/test_app.h"
#include "support/test_backend.h"

// Geography reads and the signed-in user's company against the local backend. The reference tables are shared
// by every test of the run, so each test invents its own country names.
class TestPaisesService : public QObject {
    Q_OBJECT

    TestBackend &backend = TestBackend::instance();

    // A failed QVERIFY marks the test as failed but returns from this helper only, so the caller's
    // next lines still run.
    void signIn(const TestBackend::User &user) { QVERIFY(signInClient(user.email, user.password)); }
    // Every row gets the code 'ZZ', so the tests tell countries apart by name. The id comes back
    // as text, or empty when the insert returned no row.
    QString addCountry(const QString &nombre, bool activo = true) {
        const auto rows = backend.query(
            "insert into paises (nombre, codigo, activo) values (?, 'ZZ', ?) returning id::text", {nombre, activo});
        return rows.isEmpty() ? QString() : rows.first().value("id").toString();
    }
    QString addProvince(const QString &paisId, const QString &nombre, bool activo = true) {
        const auto rows =
            backend.query("insert into provincias (pais_id, nombre, activo) values (?::uuid, ?, ?) returning id::text",
                          {paisId, nombre, activo});
        return rows.isEmpty() ? QString() : rows.first().value("id").toString();
    }
    void addMunicipality(const QString &provinciaId, const QString &nombre, bool activo = true) {
        QVERIFY(backend.exec("insert into municipios (provincia_id, nombre, activo) values (?::uuid, ?, ?)",
                             {provinciaId, nombre, activo}));
    }
    // Rows stay visible to later tests, and a name shared by two active countries yields no
    // provinces, so a repeated name would spoil other lookups.
    static QString uniqueName() { return QStringLiteral("País ") + TestBackend::randomToken(10); }

private Q_SLOTS:
    // Runs once before the tests. When the check fails, Qt Test runs none of them and prints the
    // text left in problem.
    void initTestCase() {
        QString problem;
        QVERIFY2(freshBackendClient(&problem), qPrintable(problem));
    }

    // Runs before each test function and each data row. Tests that need another role or company
    // sign in again on top of this session.
    void init() {
        // Every test starts signed in as a user of a fresh company (the lists need a signed-in user).
        signIn(backend.createUser(backend.createCompany(), "EMPLEADO"));
    }

    // Qt Test calls this after a failed test too, so no session carries over into the next one.
    void cleanup() { runTask(supabase().auth().signOut()); }

    void provincesFromZToA() {
        const QString pais = uniqueName();
        const QString id = addCountry(pais);
        // Inserted from A to Z, so the expected Z to A order cannot come from insertion order.
        for (const char *nombre : {"Artemisa", "Cienfuegos", "Villa Clara"})
            addProvince(id, QString::fromUtf8(nombre));
        // Inactive, with a name that would lead the descending list: a lost filter on activo shows
        // up in first place.
        addProvince(id, "Zeta cerrada", false);
        addProvince(addCountry(uniqueName()), "Otra");
        QCOMPARE(runTask(PaisesService::obtenerProvinciasPorPais(pais)),
                 (QStringList{"Villa Clara", "Cienfuegos", "Artemisa"}));
        QCOMPARE(runTask(PaisesService::cargarProvinciasPorPais(pais)),
                 (QStringList{"Villa Clara", "Cienfuegos", "Artemisa"}));
    }

    void noSingleActiveCountryGivesNoProvinces_data() {
        QTest::addColumn<int>("activeRows");
        QTest::addColumn<int>("inactiveRows");
        QTest::newRow("no such country") << 0 << 0;
        QTest::newRow("two active rows of that name") << 2 << 0;
        QTest::newRow("inactive country") << 0 << 1;
    }
    // The name has to match exactly one active country. With activeRows 2 the loop inserts two
    // countries of the same name, each with its own province, so the empty answer comes from the
    // ambiguous match and not from a lack of provinces.
    void noSingleActiveCountryGivesNoProvinces() {
        QFETCH(int, activeRows);
        QFETCH(int, inactiveRows);
        const QString pais = uniqueName();
        for (int i = 0; i < activeRows; ++i)
            addProvince(addCountry(pais), "Provincia");
        for (int i = 0; i < inactiveRows; ++i)
            addProvince(addCountry(pais, false), "Provincia");
        // Has to be registered before the call that logs. One registration covers one message, and
        // the test fails when it never arrives, so each expected warning needs its own line.
        QTest::ignoreMessage(QtWarningMsg, QRegularExpression("Error al obtener las provincias"));
        QVERIFY(runTask(PaisesService::obtenerProvinciasPorPais(pais)).isEmpty());
        // Another country without provinces keeps an empty picker.
        QTest::ignoreMessage(QtWarningMsg, QRegularExpression("Error al obtener las provincias"));
        QVERIFY(runTask(PaisesService::cargarProvinciasPorPais(pais)).isEmpty());
    }

    void municipalitiesOfOneProvinceFromZToA() {
        const QString pais = uniqueName();
        const QString paisId = addCountry(pais);
        const QString granma = addProvince(paisId, "Granma");
        const QString holguin = addProvince(paisId, "Holguín");
        // This order is neither ascending nor descending, so the answer Yara, Manzanillo, Bayamo
        // proves a sort by name.
        for (const char *nombre : {"Bayamo", "Yara", "Manzanillo"})
            addMunicipality(granma, QString::fromUtf8(nombre));
        addMunicipality(granma, "Cerrado", false);
        // Moa would land between Yara and Manzanillo if the municipalities of both provinces were
        // mixed.
        addMunicipality(holguin, "Moa");
        QCOMPARE(runTask(PaisesService::obtenerMunicipiosPorProvincia(pais, "Granma")),
                 (QStringList{"Yara", "Manzanillo", "Bayamo"}));
        QCOMPARE(runTask(PaisesService::cargarMunicipiosPorProvincia(pais, "Holguín")), QStringList{"Moa"});
        QTest::ignoreMessage(QtWarningMsg, QRegularExpression("Error al obtener los municipios"));
        QVERIFY(runTask(PaisesService::obtenerMunicipiosPorProvincia(pais, "Habana")).isEmpty());
        QTest::ignoreMessage(QtWarningMsg, QRegularExpression("Error al obtener los municipios"));
        // Granma exists, but under the country made above: a province counts only within the named
        // country.
        QVERIFY(runTask(PaisesService::obtenerMunicipiosPorProvincia(uniqueName(), "Granma")).isEmpty());
    }

    void operatingCountryOfACompany_data() {
        QTest::addColumn<QVariant>("paisOperacion");
        QTest::addColumn<QString>("esperado");
        QTest::newRow("set") << QVariant("México") << "México";
        QTest::newRow("null") << QVariant() << "Cuba";
        QTest::newRow("empty text") << QVariant("") << "Cuba";
    }
    void operatingCountryOfACompany() {
        QFETCH(QVariant, paisOperacion);
        QFETCH(QString, esperado);
        TestBackend::CompanyOptions options;
        options.tenantColumns = {{"pais_operacion", paisOperacion}};
        const auto company = backend.createCompany(options);
        // Replaces the user from init(). The reader has to belong to this very company, since the
        // next test gets only the fallback for a foreign one.
        signIn(backend.createUser(company, "ADMINISTRADOR"));
        QCOMPARE(runTask(PaisesService::obtenerPaisOperacion(company.id)), esperado);
        QCOMPARE(runTask(PaisesService::cargarPaisOperacion(company.id)), esperado);
        // Takes no id, so the company has to be found through the signed-in user.
        QCOMPARE(runTask(PaisesService::obtenerPaisOperacionActual()), esperado);
    }

    void operatingCountryFallsBackToCuba() {
        TestBackend::CompanyOptions options;
        // A country other than Cuba, so that reading this row by mistake would give Uruguay and
        // could not pass for the fallback.
        options.tenantColumns = {{"pais_operacion", "Uruguay"}};
        const auto other = backend.createCompany(options);
        QTest::ignoreMessage(QtWarningMsg, QRegularExpression("Error al obtener el país de operación"));
        QCOMPARE(runTask(PaisesService::obtenerPaisOperacion(other.id)), QStringLiteral("Cuba")); // not reachable
        QTest::ignoreMessage(QtWarningMsg, QRegularExpression("Error al obtener el país de operación"));
        QCOMPARE(runTask(PaisesService::obtenerPaisOperacion("00000000-0000-0000-0000-000000000000")),
                 QStringLiteral("Cuba"));
        QTest::ignoreMessage(QtWarningMsg, QRegularExpression("Error al obtener el país de operación"));
        // This text is no UUID, yet the caller gets the same default and the same warning as for a
        // company it cannot reach.
        QCOMPARE(runTask(PaisesService::obtenerPaisOperacion("no-es-un-id")), QStringLiteral("Cuba"));

        runTask(supabase().auth().signOut());
        QCOMPARE(runTask(PaisesService::obtenerPaisOperacionActual()), QStringLiteral("Cuba"));

        TestBackend::UserOptions sinEmpresa;
        sinEmpresa.rol = "EMPLEADO";
        signIn(backend.createUser(sinEmpresa));
        QCOMPARE(runTask(PaisesService::obtenerPaisOperacionActual()), QStringLiteral("Cuba"));

        // The options name the Uruguayan company, but without a usuarios row the login leads to no
        // company, so the answer is Cuba and not Uruguay.
        TestBackend::UserOptions sinFila;
        sinFila.rol = "EMPLEADO";
        sinFila.tenantId = other.id;
        sinFila.withUsuarioRow = false;
        signIn(backend.createUser(sinFila));
        QCOMPARE(runTask(PaisesService::obtenerPaisOperacionActual()), QStringLiteral("Cuba"));
    }

    void theSignedInUsersRow() {
        const auto company = backend.createCompany();
        TestBackend::UserOptions options;
        options.rol = "administrador"; // stored in lower case: the role is compared upper-cased
        options.tenantId = company.id;
        options.nombre = "Ana Díaz";
        const TestBackend::User user = backend.createUser(options);
        signIn(user);
        const CurrentUserResult r = runTask(CurrentUser::loadCurrentTenantId());
        QVERIFY(r.ok());
        QCOMPARE(r.usuario.tenantId, std::optional<QString>(company.id));
        QCOMPARE(r.tenantId(), std::optional<QString>(company.id));
        QCOMPARE(r.usuario.rol, QStringLiteral("ADMINISTRADOR"));
        QCOMPARE(r.usuario.nombre, QStringLiteral("Ana Díaz"));
        QCOMPARE(r.usuario.email, user.email);
        // Two different ids: this one is the key of the usuarios row, the next one that of the
        // login account.
        QCOMPARE(r.usuario.id, user.usuarioId);
        QCOMPARE(r.usuario.authId, user.authId);
    }

    void aUserWithoutCompanyOrRoleOrRow() {
        TestBackend::UserOptions options;
        options.rol = "";
        const TestBackend::User noCompany = backend.createUser(options);
        // Nulls in the row have to arrive as empty text, not as a failure. QCOMPARE treats a null
        // and an empty QString as equal.
        QVERIFY(
            backend.exec("update usuarios set rol = null, nombre = null where id = ?::uuid", {noCompany.usuarioId}));
        signIn(noCompany);
        CurrentUserResult r = runTask(CurrentUser::loadCurrentTenantId());
        QVERIFY(r.ok());
        QVERIFY(!r.tenantId());
        QCOMPARE(r.usuario.rol, QString());
        QCOMPARE(r.usuario.nombre, QString());

        options.withUsuarioRow = false;
        signIn(backend.createUser(options));
        QTest::ignoreMessage(QtWarningMsg, QRegularExpression("Error al cargar el usuario"));
        r = runTask(CurrentUser::loadCurrentTenantId());
        QCOMPARE(r.status, CurrentUserResult::Status::Error);
        QCOMPARE(r.error, QStringLiteral("No se encontró el registro; puede que ya no exista."));
        // PGRST116 is PostgREST's code for a single-row request that did not get exactly one row.
        // It stays in registro, while error holds the sentence for the user.
        QVERIFY(r.registro.contains("PGRST116"));
        QVERIFY(!r.tenantId());
        QTest::ignoreMessage(QtWarningMsg, QRegularExpression("no tiene fila"));
        // Same user and same missing row as above: the argument alone turns Error with a text into
        // SinFila without one. A warning is logged either way.
        r = runTask(CurrentUser::loadCurrentTenantId(FilasUsuario::ComoMuchoUna)); // none is no failure here
        QCOMPARE(r.status, CurrentUserResult::Status::SinFila);
        QVERIFY(r.error.isEmpty());
    }
};

QUENZAR_TEST_MAIN(TestPaisesService)
#include "tst_paises_service.moc"
