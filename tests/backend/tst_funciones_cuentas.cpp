// quenzar-test: backend
// quenzar-test: cost 143
#include "data/regla_email.h"
#include "gateway_http.h"
#include "support/test_app.h"
#include "support/test_backend.h"
#include "support/wait_bounds.h"
#include "support/write_fault.h"

#include <QFile>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QScopeGuard>
#include <QUrl>
#include <QUuid>

#include <memory>
#include <vector>

// The account functions as the local backend serves them (the same sources a hosted project deploys), called
// as each kind of user would call them, hostile ones included: who may create which account, whose password
// may be set, and that a failure leaves no half-made account behind.
namespace {
// How long a function runs before it answers that it did not end in time (PLAZO_FUNCION_MS,
// backend/functions/_shared/backend.ts), well inside the program's 30 s.
constexpr int kPlazoFuncionMs = 20000;
} // namespace

class TestFuncionesCuentas : public QObject {
    Q_OBJECT

    TestBackend &backend = TestBackend::instance();
    TestBackend::Company companyA, companyB, inactive;
    QMap<QString, TestBackend::User> users; // by the names the tables use
    QStringList passwordsSent;

    QString token(const TestBackend::User &u) const {
        return backend.signIn(u.email, u.password).value("access_token").toString();
    }
    GatewayReply call(const QString &function, const QString &bearer, const QJsonObject &body) {
        for (const char *key : {"password", "new_password", "admin_password"}) {
            if (body.contains(key))
                passwordsSent << body.value(key).toString();
        }
        // Longer than a function's own time limit, so its answer is always heard.
        return gatewayRequest("POST", backend.url() + "/functions/v1/" + function,
                              callerHeaders(backend.anonKey(), bearer),
                              QJsonDocument(body).toJson(QJsonDocument::Compact), 45000);
    }
    // The bearer a table row names: a user's session, the public key alone, or none at all.
    QString bearerOf(const QString &caller) {
        if (caller == "anon")
            return backend.anonKey();
        return token(users.value(caller));
    }
    int accounts(const QString &email) const {
        return backend.query("select 1 from auth.users where lower(email) = lower(?)", {email}).size();
    }
    int rows(const QString &email) const {
        return backend.query("select 1 from usuarios where lower(email) = lower(?)", {email}).size();
    }
    QString one(const QString &sql, const QVariantList &params = {}) const {
        const auto r = backend.query(sql, params);
        return r.isEmpty() ? QString() : r.first().first().toString();
    }
    // A creation of `function` for `email`: a courier by a company's administrator, or a company by the platform
    // administrator (its slug from the address).
    GatewayReply create(const QString &function, const QString &email, const QJsonObject &extra = {}) {
        QJsonObject body = creationBody(function, email);
        for (auto it = extra.begin(); it != extra.end(); ++it)
            body[it.key()] = it.value();
        return call(function, creatorToken(function), body);
    }
    static QJsonObject creationBody(const QString &function, const QString &email) {
        return function == "crear-empresa"
                   ? QJsonObject{{"nombre", "Empresa"},
                                 {"slug", "emp-" + QString::number(qHash(email), 16)},
                                 {"admin_email", email},
                                 {"admin_password", "clave-123"},
                                 {"admin_nombre", "Ana"}}
                   : QJsonObject{{"email", email}, {"password", "clave-123"}, {"nombre", "Ana"}, {"rol", "REPARTIDOR"}};
    }
    QString creatorToken(const QString &function) {
        return token(users[function == "crear-empresa" ? "platform" : "adminA"]);
    }
    // Calls sent at once: a call of `bearers[i]` with `bodies[i]`, answered in the order given. An account's
    // creation may wait on the claims of the others, so each has longer than the suite's bound.
    QList<GatewayReply> atOnce(const QString &function, const QStringList &bearers, const QList<QJsonObject> &bodies) {
        return functionCallsAtOnce(backend.url(), backend.anonKey(), function, bearers, bodies, 45000);
    }
    int companies(const QString &email) const {
        return backend.query("select 1 from tenants where slug = ?", {"emp-" + QString::number(qHash(email), 16)})
            .size();
    }

private slots:
    void initTestCase() {
        QVERIFY2(backend.available(), qPrintable(backend.problem()));
        companyA = backend.createCompany();
        companyB = backend.createCompany();
        inactive = backend.createCompany({.activo = false});
        users["adminA"] = backend.createUser(companyA, "ADMINISTRADOR");
        users["adminA2"] = backend.createUser(companyA, "ADMINISTRADOR");
        users["employeeA"] = backend.createUser(companyA, "EMPLEADO");
        users["courierA"] = backend.createUser(companyA, "REPARTIDOR");
        users["collectorA"] = backend.createUser(
            {.rol = "REPARTIDOR", .tenantId = companyA.id, .extra = {{"tipo_repartidor", "RECOLECTOR"}}});
        users["adminB"] = backend.createUser(companyB, "ADMINISTRADOR");
        users["courierB"] = backend.createUser(companyB, "REPARTIDOR");
        users["adminInactive"] = backend.createUser(inactive, "ADMINISTRADOR");
        users["courierInactive"] = backend.createUser(inactive, "REPARTIDOR");
        users["adminSuspended"] = backend.createUser(
            {.rol = "ADMINISTRADOR", .tenantId = companyA.id, .extra = {{"cuenta_suspendida", true}}});
        users["platform"] = backend.createUser({.rol = "SUPER_ADMIN", .tenantId = QString()});
        users["platform2"] = backend.createUser({.rol = "SUPER_ADMIN", .tenantId = QString()});
        users["noRow"] = backend.createUser({.rol = "", .tenantId = QString(), .withUsuarioRow = false});
    }

    void createAccount_data() {
        QTest::addColumn<QString>("caller");
        QTest::addColumn<QJsonObject>("body");
        QTest::addColumn<int>("status");
        QTest::addColumn<QString>("code");

        const QJsonObject courier{{"password", "  clave-123  "},
                                  {"nombre", "  Ana Pérez "},
                                  {"rol", "REPARTIDOR"},
                                  {"tipo_repartidor", "REPARTIDOR"},
                                  {"telefono", "  "},
                                  {"direccion", " Calle 1 "},
                                  {"provincias_asignadas", "La Habana,Matanzas"},
                                  {"tipo_vehiculo", "bicicleta"}};
        QJsonObject collector = courier;
        collector["tipo_repartidor"] = "RECOLECTOR";
        const QJsonObject employee{
            {"password", "clave-456"}, {"nombre", "Eva"}, {"rol", "EMPLEADO"}, {"telefono", "555"}};
        const auto with = [](QJsonObject o, const QString &key, const QJsonValue &v) {
            o[key] = v;
            return o;
        };
        const auto without = [](QJsonObject o, const QString &key) {
            o.remove(key);
            return o;
        };

        QTest::newRow("administrator makes a courier") << "adminA" << courier << 200 << "";
        QTest::newRow("administrator makes a collector") << "adminA" << collector << 200 << "";
        QTest::newRow("administrator makes an employee") << "adminA" << employee << 200 << "";
        QTest::newRow("employee") << "employeeA" << courier << 403 << "not_admin";
        QTest::newRow("courier") << "courierA" << courier << 403 << "not_admin";
        QTest::newRow("platform administrator") << "platform" << courier << 403 << "not_admin";
        QTest::newRow("account without a row") << "noRow" << courier << 403 << "not_admin";
        QTest::newRow("suspended administrator") << "adminSuspended" << courier << 403 << "not_admin";
        QTest::newRow("administrator of an inactive company") << "adminInactive" << courier << 403 << "not_admin";
        QTest::newRow("public key alone") << "anon" << courier << 401 << "not_authenticated";
        QTest::newRow("role ADMINISTRADOR")
            << "adminA" << with(courier, "rol", "ADMINISTRADOR") << 403 << "role_not_allowed";
        QTest::newRow("role SUPER_ADMIN")
            << "adminA" << with(employee, "rol", "SUPER_ADMIN") << 403 << "role_not_allowed";
        QTest::newRow("lower-case role") << "adminA" << with(courier, "rol", "repartidor") << 403 << "role_not_allowed";
        QTest::newRow("another company's key in the body")
            << "adminA" << with(courier, "tenant_id", companyB.id) << 400 << "invalid_request";
        QTest::newRow("an account id in the body")
            << "adminA" << with(courier, "auth_id", users["courierB"].authId) << 400 << "invalid_request";
        QTest::newRow("master flag in the body")
            << "adminA" << with(courier, "repartidor_master", true) << 400 << "invalid_request";
        QTest::newRow("password of five after trimming")
            << "adminA" << with(courier, "password", "  12345  ") << 400 << "weak_password";
        QTest::newRow("no password") << "adminA" << without(employee, "password") << 400 << "weak_password";
        QTest::newRow("unknown vehicle") << "adminA" << with(courier, "tipo_vehiculo", "avion") << 400
                                         << "invalid_request";
        QTest::newRow("unknown courier kind")
            << "adminA" << with(courier, "tipo_repartidor", "CHOFER") << 400 << "invalid_request";
        QTest::newRow("employee with a courier kind")
            << "adminA" << with(employee, "tipo_repartidor", "RECOLECTOR") << 400 << "invalid_request";
    }

    void createAccount() {
        QFETCH(QString, caller);
        QFETCH(QJsonObject, body);
        QFETCH(int, status);
        QFETCH(QString, code);
        const QString email = "nuevo-" + TestBackend::randomToken(8).toLower() + "@" + companyA.emailDomain;
        body["email"] = "  " + email + " ";

        const GatewayReply r = call("crear-usuario-empresa", bearerOf(caller), body);
        QVERIFY2(r.status == status, r.body.constData());
        if (status != 200) {
            QCOMPARE(r.object().value("code").toString(), code);
            QVERIFY(!r.object().value("error").toString().isEmpty());
            QCOMPARE(accounts(email), 0);
            QCOMPARE(rows(email), 0);
            return;
        }
        const TestBackend::User &admin = users[caller];
        const auto row = backend.query(
            "select u.*, u.provincias_asignadas #>> '{}' as provincias, a.id is not null as cuenta, "
            "a.email_confirmed_at is not null as confirmada from usuarios u left join auth.users a on a.id = u.auth_id "
            "where lower(u.email) = lower(?)",
            {email});
        QCOMPARE(row.size(), 1);
        const QVariantMap u = row.first();
        QCOMPARE(r.object().value("usuario").toObject().value("id").toString(), u.value("id").toString());
        QCOMPARE(u.value("cuenta").toBool(), true);
        QCOMPARE(u.value("confirmada").toBool(), true);
        QCOMPARE(u.value("email").toString(), email);
        QCOMPARE(u.value("tenant_id").toString(), admin.tenantId);
        QCOMPARE(u.value("creado_por").toString(), admin.authId);
        QCOMPARE(u.value("rol").toString(), body.value("rol").toString());
        QCOMPARE(u.value("nombre").toString(), body.value("nombre").toString().trimmed());
        const QString telefono = body.value("telefono").toString().trimmed();
        QCOMPARE(u.value("telefono").isNull(), telefono.isEmpty());
        QCOMPARE(u.value("telefono").toString(), telefono);
        if (body.value("rol") == "REPARTIDOR") {
            QCOMPARE(u.value("tipo_repartidor").toString(), body.value("tipo_repartidor").toString());
            QCOMPARE(u.value("tipo_vehiculo").toString(), QStringLiteral("bicicleta"));
            QCOMPARE(u.value("provincias").toString(), QStringLiteral("La Habana,Matanzas"));
            QCOMPARE(u.value("direccion").toString(), QStringLiteral("Calle 1"));
        } else {
            QVERIFY(u.value("tipo_repartidor").isNull());
            QVERIFY(u.value("tipo_vehiculo").isNull());
        }
        QVERIFY(u.value("cuenta_suspendida").isNull() && u.value("repartidor_master").isNull());
        // The new user signs in with the password as trimmed, and gets his role in his company.
        const QString password = body.value("password").toString().trimmed();
        const QJsonObject session = backend.signIn(email, password);
        QVERIFY(!session.isEmpty());
        const GatewayReply own =
            gatewayRequest("GET", backend.url() + "/rest/v1/usuarios?select=rol,tenant_id&email=eq." + email,
                           callerHeaders(backend.anonKey(), session.value("access_token").toString()));
        QCOMPARE(own.array().size(), 1);
        QCOMPARE(own.array().first().toObject().value("tenant_id").toString(), admin.tenantId);
    }

    // One address rule: what the sign-in page takes, both account functions make (and the account signs in);
    // what it refuses, they refuse before any account or row exists. "{u}" and "{d}" are fresh per row.
    void oneAddressRule_data() {
        QTest::addColumn<QString>("plantilla");
        QTest::addColumn<bool>("valida");
        QTest::newRow("long ending") << "{u}@{d}.example" << true;
        QTest::newRow("seven-letter ending") << "{u}@{d}.agency" << true;
        QTest::newRow("six-letter ending, sub-domain") << "{u}@mail.{d}.online" << true;
        QTest::newRow("plus and dots before the at") << "{u}.ventas+1@{d}.com" << true;
        QTest::newRow("one-label domain") << "{u}@{d}" << false;
        QTest::newRow("underscore in the domain") << "{u}@{d}_x.com" << false;
        QTest::newRow("hyphen opening a label") << "{u}@-{d}.com" << false;
        QTest::newRow("empty label") << "{u}@{d}..com" << false;
        QTest::newRow("blank inside") << "{u} x@{d}.com" << false;
        QTest::newRow("accented letter") << "{u}é@{d}.com" << false;
        QTest::newRow("two ats") << "{u}@x@{d}.com" << false;
    }
    void oneAddressRule() {
        QFETCH(QString, plantilla);
        QFETCH(bool, valida);
        const auto direccion = [&] {
            return QString(plantilla)
                .replace("{u}", "r" + TestBackend::randomToken(8).toLower())
                .replace("{d}", "d" + TestBackend::randomToken(8).toLower());
        };
        QCOMPARE(ReglaEmail::valida(direccion()), valida);

        const QString empleado = direccion();
        const GatewayReply r =
            call("crear-usuario-empresa", token(users["adminA"]),
                 {{"email", empleado}, {"password", "clave-123"}, {"nombre", "Eva"}, {"rol", "EMPLEADO"}});
        const QString administrador = direccion();
        const QString slug = "regla-" + TestBackend::randomToken(8).toLower();
        const GatewayReply e = call("crear-empresa", token(users["platform"]),
                                    {{"nombre", "Regla " + slug},
                                     {"slug", slug},
                                     {"admin_email", administrador},
                                     {"admin_password", "clave-123"},
                                     {"admin_nombre", "Ana"}});
        for (const auto &[respuesta, email] : {std::pair(r, empleado), std::pair(e, administrador)}) {
            if (!valida) {
                QVERIFY2(respuesta.status == 400, respuesta.body.constData());
                QCOMPARE(respuesta.object().value("code").toString(), QStringLiteral("validation_failed"));
                QCOMPARE(accounts(email), 0);
                QCOMPARE(rows(email), 0);
                continue;
            }
            QVERIFY2(respuesta.status == 200, respuesta.body.constData());
            QVERIFY(!backend.signIn(email, "clave-123").isEmpty());
        }
        if (!valida)
            QCOMPARE(backend.query("select 1 from tenants where slug = ?", {slug}).size(), 0);
    }

    // The same e-mail twice: the backend's own refusal comes back, and nothing more is made.
    void duplicateEmail() {
        const QString email = "doble-" + TestBackend::randomToken(8).toLower() + "@" + companyA.emailDomain;
        const QJsonObject body{{"email", email}, {"password", "clave-123"}, {"nombre", "Uno"}, {"rol", "REPARTIDOR"}};
        const QString admin = token(users["adminA"]);
        QCOMPARE(call("crear-usuario-empresa", admin, body).status, 200);
        const GatewayReply again = call("crear-usuario-empresa", admin, body);
        QCOMPARE(again.status, 422);
        QCOMPARE(again.object().value("code").toString(), QStringLiteral("email_exists"));
        QCOMPARE(again.object().value("error").toString(),
                 QStringLiteral("A user with this email address has already been registered"));
        QCOMPARE(accounts(email), 1);
        QCOMPARE(rows(email), 1);
        // Another company's administrator cannot take it either.
        QCOMPARE(call("crear-usuario-empresa", token(users["adminB"]), body).status, 422);
        QCOMPARE(rows(email), 1);
    }

    // The row cannot be written after the account was made: the account goes again, so the e-mail is free.
    void rowFailureRemovesTheAccount() {
        const QString email = "sin-fila@falla-" + TestBackend::randomToken(6).toLower() + ".test";
        WriteFault falla("usuarios", "email", email, WriteFault::failure("fila rechazada", "23514", {"INSERT"}));
        QVERIFY(falla.made());
        const GatewayReply r =
            call("crear-usuario-empresa", token(users["adminA"]),
                 {{"email", email}, {"password", "clave-123"}, {"nombre", "Sin fila"}, {"rol", "EMPLEADO"}});
        falla.remove();
        QCOMPARE(r.status, 409);
        QCOMPARE(r.object().value("code").toString(), QStringLiteral("23514"));
        QCOMPARE(r.object().value("error").toString(), QStringLiteral("fila rechazada"));
        QCOMPARE(accounts(email), 0);
        QCOMPARE(rows(email), 0);
    }

    // An address that another company's pending row (a usuarios row without an account) waits for is not a
    // company administrator's to take: taking it once let him read that row and left the other company unable
    // to create its user.
    void pendingAddressOfAnotherCompany_data() {
        QTest::addColumn<QString>("function");
        QTest::newRow("a company's user") << "crear-usuario-empresa";
        QTest::newRow("a company's first administrator") << "crear-empresa";
    }
    void pendingAddressOfAnotherCompany() {
        QFETCH(QString, function);
        const QString email = "pendiente-" + TestBackend::randomToken(8).toLower() + "@" + companyB.emailDomain;
        const QString pending = one("insert into usuarios (email, nombre, rol, tenant_id) values (?, 'Pendiente', "
                                    "'EMPLEADO', ?::uuid) returning id::text",
                                    {email, companyB.id});
        const GatewayReply r = create(function, email.toUpper());
        QVERIFY2(r.status == 422, r.body.constData());
        QCOMPARE(r.object().value("code").toString(), QStringLiteral("email_exists"));
        QCOMPARE(accounts(email), 0);
        QCOMPARE(companies(email.toUpper()), 0);
        QCOMPARE(
            one("select tenant_id::text || coalesce(auth_id::text, '-') from usuarios where id = ?::uuid", {pending}),
            companyB.id + "-");
        // The company whose row waits still creates its user.
        const GatewayReply own =
            call("crear-usuario-empresa", token(users["adminB"]),
                 {{"email", email}, {"password", "clave-123"}, {"nombre", "Propia"}, {"rol", "EMPLEADO"}});
        QVERIFY2(own.status == 200, own.body.constData());
        backend.exec("delete from usuarios where id = ?::uuid", {pending});
    }

    // The sign-in's e-mail fallback shows a pending row only to an account without a row of its own.
    void pendingRowsAreReadOnlyWithoutARow() {
        const TestBackend::User bound = backend.createUser(companyA, "EMPLEADO");
        const TestBackend::User unbound =
            backend.createUser({.rol = "", .tenantId = QString(), .withUsuarioRow = false});
        for (const auto &u : {bound, unbound})
            QVERIFY(backend.exec("insert into usuarios (email, nombre, rol, tenant_id) values (?, 'Pendiente', "
                                 "'ADMINISTRADOR', ?::uuid)",
                                 {u.email, companyB.id}));
        const auto read = [&](const TestBackend::User &u) {
            return gatewayRequest("GET",
                                  backend.url() + "/rest/v1/usuarios?select=tenant_id&email=eq." +
                                      QUrl::toPercentEncoding(u.email),
                                  callerHeaders(backend.anonKey(), token(u)))
                .array();
        };
        const QJsonArray ofBound = read(bound);
        QCOMPARE(ofBound.size(), 1);
        QCOMPARE(ofBound.first().toObject().value("tenant_id").toString(), companyA.id);
        const QJsonArray ofUnbound = read(unbound);
        QCOMPARE(ofUnbound.size(), 1);
        QCOMPARE(ofUnbound.first().toObject().value("tenant_id").toString(), companyB.id);
        backend.exec("delete from usuarios where auth_id is null and tenant_id = ?::uuid and email in (?, ?)",
                     {companyB.id, bound.email, unbound.email});
    }

    // A stranger signs up with the address a company's pending row waits for: without confirming it he never
    // signs in to read that row, and his account does not keep the company from creating its user (the address
    // answered email_exists from then on).
    void strangersSignUpTakesNoPendingAddress() {
        const QString domain = "extrano-" + TestBackend::randomToken(8).toLower() + ".test";
        const QString email = "pendiente@" + domain;
        backend.setSignupAutoconfirm(domain, false); // as a hosted project asks for confirmation
        const QString pending = one("insert into usuarios (email, nombre, rol, tenant_id) values (?, 'Pendiente', "
                                    "'EMPLEADO', ?::uuid) returning id::text",
                                    {email, companyB.id});
        const GatewayReply signup =
            gatewayRequest("POST", backend.url() + "/auth/v1/signup", callerHeaders(backend.anonKey()),
                           QJsonDocument(QJsonObject{{"email", email}, {"password", "del-extrano"}}).toJson());
        QVERIFY2(signup.status == 200, signup.body.constData());
        QVERIFY(!signup.object().contains("access_token"));
        QVERIFY(backend.signIn(email, "del-extrano").isEmpty());
        QCOMPARE(accounts(email), 1);

        // Another company still may not take the address; the company whose row waits creates its user.
        QCOMPARE(create("crear-usuario-empresa", email).status, 422);
        const GatewayReply own =
            call("crear-usuario-empresa", token(users["adminB"]),
                 {{"email", email}, {"password", "clave-123"}, {"nombre", "Propia"}, {"rol", "EMPLEADO"}});
        QVERIFY2(own.status == 200, own.body.constData());
        QCOMPARE(accounts(email), 1);
        QVERIFY(!backend.signIn(email, "clave-123").isEmpty());
        QVERIFY(backend.signIn(email, "del-extrano").isEmpty());
        backend.exec("delete from usuarios where id = ?::uuid", {pending});
    }

    // A text with a control character (a NUL above all) is refused before any account is made: the auth
    // service took such a name only after it had made the account.
    void controlCharactersMakeNothing_data() {
        QTest::addColumn<QString>("function");
        QTest::addColumn<QString>("key");
        QTest::newRow("NUL in a user's name") << "crear-usuario-empresa"
                                              << "nombre";
        QTest::newRow("NUL in a user's address line") << "crear-usuario-empresa"
                                                      << "direccion";
        QTest::newRow("NUL in an administrator's name") << "crear-empresa"
                                                        << "admin_nombre";
        QTest::newRow("NUL in a company's notes") << "crear-empresa"
                                                  << "notas";
    }
    void controlCharactersMakeNothing() {
        QFETCH(QString, function);
        QFETCH(QString, key);
        const QString email = "nul-" + TestBackend::randomToken(8).toLower() + "@" + companyA.emailDomain;
        const GatewayReply r = create(function, email, {{key, QStringLiteral("Ana") + QChar(0) + "Pérez"}});
        QVERIFY2(r.status == 400, r.body.constData());
        QCOMPARE(r.object().value("code").toString(), QStringLiteral("invalid_request"));
        QCOMPARE(accounts(email), 0);
        QCOMPARE(rows(email), 0);
        QCOMPARE(companies(email), 0);
        QCOMPARE(create(function, email).status, 200);
    }

    // The auth service fails after it made the account, or answers only after the function's time is up (the
    // program waits 30 s): the call removes the account it made and says it failed, at its own time; the same
    // creation then succeeds (no "already registered", no "slug in use"). The late answer comes after anything the
    // test waits for, so a call that waited for it rather than for its own time gets no answer in the test's wait.
    void authFailureLeavesNothing_data() {
        QTest::addColumn<QString>("function");
        QTest::addColumn<int>("fault");   // status of the failed answer
        QTest::addColumn<int>("delayMs"); // its delay
        QTest::addColumn<int>("status");
        const int tarde = kPlazoFuncionMs + 2 * kEsperaLarga;
        QTest::newRow("user, auth answers 500") << "crear-usuario-empresa" << 500 << 0 << 502;
        QTest::newRow("user, auth answers too late") << "crear-usuario-empresa" << 0 << tarde << 504;
        QTest::newRow("company, auth answers 500") << "crear-empresa" << 500 << 0 << 502;
        QTest::newRow("company, auth answers too late") << "crear-empresa" << 0 << tarde << 504;
    }
    void authFailureLeavesNothing() {
        QFETCH(QString, function);
        QFETCH(int, fault);
        QFETCH(int, delayMs);
        QFETCH(int, status);
        const QString domain = "falla-" + TestBackend::randomToken(8).toLower() + ".test";
        const QString email = "nuevo@" + domain;
        backend.setAccountCreationFault(domain, fault, delayMs);
        const GatewayReply r = create(function, email);
        backend.setAccountCreationFault(domain, 0, 0);
        QVERIFY2(r.status == status, r.body.constData());
        QCOMPARE(accounts(email), 0);
        QCOMPARE(rows(email), 0);
        QCOMPARE(companies(email), 0);
        const GatewayReply again = create(function, email);
        QVERIFY2(again.status == 200, again.body.constData());
        QCOMPARE(accounts(email), 1);
        QCOMPARE(rows(email), 1);
    }

    // The last step (the company with its administrator's row, or the new user's row) runs past the function's
    // time (the program stops waiting at 30 s): it must not commit after the function answered that it failed,
    // and the account made for it goes, or the retry would meet "slug in use" or "already registered".
    void lastStepTooLateLeavesNothing_data() {
        QTest::addColumn<QString>("function");
        QTest::addColumn<QString>("step"); // the procedure of the last step
        QTest::addColumn<QString>("text");
        QTest::newRow("a company") << "crear-empresa"
                                   << "crear_empresa_con_administrador"
                                   << "La creación de la empresa no terminó a tiempo; no se creó nada";
        QTest::newRow("a company's user") << "crear-usuario-empresa"
                                          << "completar_alta_usuario"
                                          << "La creación del usuario no terminó a tiempo; no se creó nada";
    }
    void lastStepTooLateLeavesNothing() {
        QFETCH(QString, function);
        QFETCH(QString, step);
        QFETCH(QString, text);
        const QString email = "tarde-" + TestBackend::randomToken(8).toLower() + "@" + companyA.emailDomain;
        // The step sleeps past the function's time by a third of the suite's bound.
        WriteFault lento("usuarios", "email", email,
                         {{"ops", QJsonArray{"INSERT"}}, {"sleep_ms", kPlazoFuncionMs + kEsperaLarga / 3}});
        QVERIFY(lento.made());
        const auto pasoDormido = [&] {
            return !backend
                        .query("select 1 from pg_stat_activity where wait_event = 'PgSleep' and query ilike ?",
                               {"%" + step + "%"})
                        .isEmpty();
        };
        const GatewayReply r = create(function, email);
        QVERIFY2(r.status == 504, r.body.constData());
        QCOMPARE(r.object().value("error").toString(), text);
        // The function answered at its own time, while the step still slept, not once the step ended.
        QVERIFY(pasoDormido());
        // The slow step ends after the answer: wait for it, then nothing of it may stay.
        QTRY_VERIFY_WITH_TIMEOUT(!pasoDormido(), kEsperaLarga);
        QCOMPARE(companies(email), 0);
        QCOMPARE(rows(email), 0);
        QCOMPARE(accounts(email), 0);
        lento.remove();
        const GatewayReply again = create(function, email);
        QVERIFY2(again.status == 200, again.body.constData());
        QCOMPARE(companies(email), function == "crear-empresa" ? 1 : 0);
        QCOMPARE(accounts(email), 1);
        QCOMPARE(rows(email), 1);
    }

    // The database cuts the last step with its statement time (57014): the call says the creation did not end in
    // time (504, which the program tells its user as no answer in time) and leaves nothing, so the same creation
    // then succeeds. A user's creation answered 502, a server failure.
    void lastStepCutByTheStatementTime_data() { lastStepTooLateLeavesNothing_data(); }
    void lastStepCutByTheStatementTime() {
        QFETCH(QString, function);
        QFETCH(QString, text);
        const QString email = "cortada-" + TestBackend::randomToken(8).toLower() + "@" + companyA.emailDomain;
        WriteFault cortada("usuarios", "email", email,
                           WriteFault::failure("canceling statement due to statement timeout", "57014", {"INSERT"}));
        QVERIFY(cortada.made());
        const GatewayReply r = create(function, email);
        QVERIFY2(r.status == 504, r.body.constData());
        QCOMPARE(r.object().value("code").toString(), QStringLiteral("timeout"));
        QCOMPARE(r.object().value("error").toString(), text);
        QCOMPARE(companies(email), 0);
        QCOMPARE(rows(email), 0);
        QCOMPARE(accounts(email), 0);
        cortada.remove();
        const GatewayReply again = create(function, email);
        QVERIFY2(again.status == 200, again.body.constData());
        QCOMPARE(accounts(email), 1);
        QCOMPARE(rows(email), 1);
    }

    // A creation that ends without its row releases its own claim of the address and never another's: its auth
    // step failed, or its claim lapsed and another creation took it over before the row (here the test takes it
    // over while the auth service is slow). Releasing by the address alone let a third creation in beside the
    // live one.
    void aCreationReleasesOnlyItsOwnClaim_data() {
        QTest::addColumn<QString>("function");
        QTest::addColumn<int>("fault"); // the auth service's answer after its delay (0: the account is made)
        QTest::addColumn<int>("status");
        QTest::newRow("a company's user, its auth step fails") << "crear-usuario-empresa" << 500 << 502;
        QTest::newRow("a company's user, its claim was taken over") << "crear-usuario-empresa" << 0 << 504;
        QTest::newRow("a company, its auth step fails") << "crear-empresa" << 500 << 502;
        QTest::newRow("a company, its claim was taken over") << "crear-empresa" << 0 << 504;
    }
    void aCreationReleasesOnlyItsOwnClaim() {
        QFETCH(QString, function);
        QFETCH(int, fault);
        QFETCH(int, status);
        const QString domain = "toma-" + TestBackend::randomToken(8).toLower() + ".test";
        const QString email = "nuevo@" + domain;
        backend.setAccountCreationFault(domain, fault, 6000);
        const auto clear = qScopeGuard([&] { backend.setAccountCreationFault(domain, 0, 0); });
        const QString other = QUuid::createUuid().toString(QUuid::WithoutBraces);
        QNetworkAccessManager client;
        QNetworkRequest request(QUrl(backend.url() + "/functions/v1/" + function));
        for (const auto &[k, v] : callerHeaders(backend.anonKey(), creatorToken(function)))
            request.setRawHeader(k, v);
        request.setRawHeader("Content-Type", "application/json");
        request.setTransferTimeout(kEsperaLarga * 3 / 2);
        const QJsonObject body = creationBody(function, email);
        std::unique_ptr<QNetworkReply> reply(client.post(request, QJsonDocument(body).toJson(QJsonDocument::Compact)));
        // The call has claimed the address and waits for the auth service: another creation takes the claim.
        QTRY_VERIFY_WITH_TIMEOUT(
            one("select count(*) from altas_en_curso where email = lower(?) and vence > now()", {email}) == "1",
            kEsperaLarga);
        QVERIFY(!reply->isFinished());
        QVERIFY(backend.exec("update altas_en_curso set alta = ?::uuid, vence = now() + interval '30 seconds' where "
                             "email = lower(?)",
                             {other, email}));
        QTRY_VERIFY_WITH_TIMEOUT(reply->isFinished(), kEsperaLarga * 3 / 2);
        const int answered = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
        QVERIFY2(answered == status, reply->readAll().constData());
        QCOMPARE(one("select alta::text from altas_en_curso where email = lower(?) and vence > now()", {email}), other);
        QCOMPARE(accounts(email), 0);
        QCOMPARE(rows(email), 0);
    }

    // A creation that stopped between its steps leaves an account with its call's mark and no row: the next
    // creation of the address clears it. An account made any other way keeps its address.
    void leftoverAccounts_data() {
        QTest::addColumn<QString>("function");
        QTest::newRow("a company's user") << "crear-usuario-empresa";
        QTest::newRow("a company's first administrator") << "crear-empresa";
    }
    void leftoverAccounts() {
        QFETCH(QString, function);
        const auto account = [&](const QString &email, const QJsonObject &appMetadata) {
            const GatewayReply r =
                gatewayRequest("POST", backend.url() + "/auth/v1/admin/users", callerHeaders(backend.serviceRoleKey()),
                               QJsonDocument(QJsonObject{{"email", email},
                                                         {"password", "otra-clave"},
                                                         {"email_confirm", true},
                                                         {"app_metadata", appMetadata}})
                                   .toJson());
            return r.object().value("id").toString();
        };
        const QString leftover = "resto-" + TestBackend::randomToken(8).toLower() + "@" + companyA.emailDomain;
        const QString old = account(leftover, {{"alta_por_funcion", "otra-llamada"}});
        QVERIFY(!old.isEmpty());
        const GatewayReply r = create(function, leftover);
        QVERIFY2(r.status == 200, r.body.constData());
        QCOMPARE(accounts(leftover), 1);
        QVERIFY(one("select id::text from auth.users where lower(email) = ?", {leftover}) != old);
        QVERIFY(!backend.signIn(leftover, "clave-123").isEmpty());

        const QString someones = "ajena-" + TestBackend::randomToken(8).toLower() + "@" + companyA.emailDomain;
        const QString kept = account(someones, {});
        const GatewayReply refused = create(function, someones);
        QCOMPARE(refused.status, 422);
        QCOMPARE(one("select id::text from auth.users where lower(email) = ?", {someones}), kept);
        QVERIFY(!backend.signIn(someones, "otra-clave").isEmpty());
    }

    // Eight creations of one address at once: exactly one makes the account and its row, every other is refused as
    // the address taken, and no row points at a missing account. The step that removes a leftover account (a
    // marked one without a row) once took the account of a creation still between its steps: three calls answered
    // 200 and two rows were left pointing at accounts another call had deleted.
    void parallelCreationsOfOneAddress_data() {
        QTest::addColumn<QString>("function");
        QTest::addColumn<QStringList>("callers"); // who makes each of the eight calls
        const QStringList a(8, "adminA");
        QTest::newRow("one company's administrator") << "crear-usuario-empresa" << a;
        QTest::newRow("two companies' administrators")
            << "crear-usuario-empresa"
            << QStringList{"adminA", "adminB", "adminA", "adminB", "adminA", "adminB", "adminA", "adminB"};
        QTest::newRow("a company's two administrators")
            << "crear-usuario-empresa"
            << QStringList{"adminA", "adminA2", "adminA", "adminA2", "adminA", "adminA2", "adminA", "adminA2"};
        QTest::newRow("eight companies with one administrator's address")
            << "crear-empresa" << QStringList{"platform", "platform2", "platform", "platform2",
                                              "platform", "platform2", "platform", "platform2"};
    }
    void parallelCreationsOfOneAddress() {
        QFETCH(QString, function);
        QFETCH(QStringList, callers);
        const QString email = "paralelo-" + TestBackend::randomToken(8).toLower() + "@" + companyA.emailDomain;
        const QString slugs = "par-" + TestBackend::randomToken(8).toLower();
        QHash<QString, QString> sessions;
        QStringList bearers;
        QList<QJsonObject> bodies;
        for (int i = 0; i < callers.size(); ++i) {
            if (!sessions.contains(callers[i]))
                sessions.insert(callers[i], token(users[callers[i]]));
            bearers << sessions.value(callers[i]);
            bodies << (function == "crear-empresa" ? QJsonObject{{"nombre", "Empresa"},
                                                                 {"slug", slugs + "-" + QString::number(i)},
                                                                 {"admin_email", email},
                                                                 {"admin_password", "clave-123"},
                                                                 {"admin_nombre", "Ana"}}
                                                   : QJsonObject{{"email", email},
                                                                 {"password", "clave-123"},
                                                                 {"nombre", "Ana " + QString::number(i)},
                                                                 {"rol", "REPARTIDOR"}});
        }
        const QList<GatewayReply> replies = atOnce(function, bearers, bodies);
        QList<GatewayReply> made;
        for (const GatewayReply &r : replies) {
            if (r.status == 200) {
                made << r;
                continue;
            }
            QVERIFY2(r.status == 422, r.body.constData());
            QCOMPARE(r.object().value("code").toString(), QStringLiteral("email_exists"));
            QCOMPARE(r.object().value("error").toString(),
                     function == "crear-empresa"
                         ? QStringLiteral("User already registered")
                         : QStringLiteral("A user with this email address has already been registered"));
        }
        QCOMPARE(made.size(), 1);
        QCOMPARE(accounts(email), 1);
        QCOMPARE(rows(email), 1);
        const QString account = one("select id::text from auth.users where lower(email) = lower(?)", {email});
        QCOMPARE(one("select auth_id::text from usuarios where lower(email) = lower(?)", {email}), account);
        QCOMPARE(made.first().object().value("usuario").toObject().value("auth_id").toString(), account);
        if (function == "crear-empresa")
            QCOMPARE(one("select count(*) from tenants where slug like ?", {slugs + "-%"}), QStringLiteral("1"));
        QVERIFY(!backend.signIn(email, "clave-123").isEmpty());
        QCOMPARE(one("select count(*) from altas_en_curso where email = lower(?)", {email}), QStringLiteral("0"));
    }

    // A creation between its steps holds a claim of its address: its account (marked, no row yet) is no leftover,
    // and another creation is refused as the address taken. Once the claim has lapsed (the call died), the
    // account is a leftover: the next creation removes it and succeeds.
    void aLiveCreationKeepsItsAccount() {
        const QString email = "en-curso-" + TestBackend::randomToken(8).toLower() + "@" + companyA.emailDomain;
        const QString mark = QUuid::createUuid().toString(QUuid::WithoutBraces);
        const GatewayReply made =
            gatewayRequest("POST", backend.url() + "/auth/v1/admin/users", callerHeaders(backend.serviceRoleKey()),
                           QJsonDocument(QJsonObject{{"email", email},
                                                     {"password", "otra-clave"},
                                                     {"email_confirm", true},
                                                     {"app_metadata", QJsonObject{{"alta_por_funcion", mark}}}})
                               .toJson());
        const QString inFlight = made.object().value("id").toString();
        QVERIFY(!inFlight.isEmpty());
        QVERIFY(backend.exec("insert into altas_en_curso (email, alta, vence) values (lower(?), ?::uuid, now() + "
                             "interval '30 seconds')",
                             {email, mark}));
        const GatewayReply refused = create("crear-usuario-empresa", email);
        QVERIFY2(refused.status == 422, refused.body.constData());
        QCOMPARE(refused.object().value("code").toString(), QStringLiteral("email_exists"));
        QCOMPARE(one("select id::text from auth.users where lower(email) = lower(?)", {email}), inFlight);

        QVERIFY(backend.exec("update altas_en_curso set vence = now() - interval '1 second' where email = lower(?)",
                             {email}));
        const GatewayReply r = create("crear-usuario-empresa", email);
        QVERIFY2(r.status == 200, r.body.constData());
        QCOMPARE(accounts(email), 1);
        QVERIFY(one("select id::text from auth.users where lower(email) = lower(?)", {email}) != inFlight);
        QCOMPARE(one("select u.auth_id::text from usuarios u join auth.users a on a.id = u.auth_id "
                     "where lower(u.email) = lower(?)",
                     {email}),
                 r.object().value("usuario").toObject().value("auth_id").toString());
    }

    // The last step writes a row only for the call that holds the address's live claim, and only to an account
    // that exists and has no row: a call whose claim lapsed (or was taken over) can no longer bind its account.
    void theRowNeedsTheClaimAndTheAccount_data() {
        QTest::addColumn<QString>("claim");   // "live", "lapsed", "another call's", "none"
        QTest::addColumn<QString>("account"); // "fresh", "missing", "bound"
        QTest::addColumn<QString>("code");    // "" when the row is written
        QTest::newRow("live claim, fresh account") << "live"
                                                   << "fresh"
                                                   << "";
        QTest::newRow("no claim") << "none"
                                  << "fresh"
                                  << "57014";
        QTest::newRow("lapsed claim") << "lapsed"
                                      << "fresh"
                                      << "57014";
        QTest::newRow("another call's claim") << "another call's"
                                              << "fresh"
                                              << "57014";
        QTest::newRow("the account is gone") << "live"
                                             << "missing"
                                             << "23503";
        QTest::newRow("the account has a row") << "live"
                                               << "bound"
                                               << "23505";
    }
    void theRowNeedsTheClaimAndTheAccount() {
        QFETCH(QString, claim);
        QFETCH(QString, account);
        QFETCH(QString, code);
        const QString email = "cierre-" + TestBackend::randomToken(8).toLower() + "@" + companyA.emailDomain;
        const QString mark = QUuid::createUuid().toString(QUuid::WithoutBraces);
        QString authId = QUuid::createUuid().toString(QUuid::WithoutBraces);
        if (account == "bound")
            authId = users["courierA"].authId;
        else if (account == "fresh")
            authId =
                gatewayRequest("POST", backend.url() + "/auth/v1/admin/users", callerHeaders(backend.serviceRoleKey()),
                               QJsonDocument(QJsonObject{{"email", email}, {"email_confirm", true}}).toJson())
                    .object()
                    .value("id")
                    .toString();
        if (claim != "none")
            QVERIFY(backend.exec("insert into altas_en_curso (email, alta, vence) values (lower(?), ?::uuid, now() + "
                                 "?::interval)",
                                 {email,
                                  claim == "another call's" ? QUuid::createUuid().toString(QUuid::WithoutBraces) : mark,
                                  claim == "lapsed" ? "-1 second" : "30 seconds"}));
        const GatewayReply r = gatewayRequest(
            "POST", backend.url() + "/rest/v1/rpc/completar_alta_usuario", callerHeaders(backend.serviceRoleKey()),
            QJsonDocument(QJsonObject{{"p_alta", mark},
                                      {"p_fila", QJsonObject{{"auth_id", authId},
                                                             {"email", email},
                                                             {"nombre", "Ana"},
                                                             {"rol", "EMPLEADO"},
                                                             {"tenant_id", companyA.id},
                                                             {"creado_por", users["adminA"].authId}}},
                                      {"p_plazo", QDateTime::currentDateTimeUtc().addSecs(20).toString(Qt::ISODate)}})
                .toJson());
        if (code.isEmpty()) {
            QVERIFY2(r.status == 200, r.body.constData());
            QCOMPARE(rows(email), 1);
            QCOMPARE(one("select count(*) from altas_en_curso where email = lower(?)", {email}), QStringLiteral("0"));
            return;
        }
        QCOMPARE(r.object().value("code").toString(), code);
        QCOMPARE(rows(email), 0);
    }

    void setPassword_data() {
        QTest::addColumn<QString>("caller");
        QTest::addColumn<QString>("target");
        QTest::addColumn<int>("status");

        QTest::newRow("administrator, his courier") << "adminA"
                                                    << "courierA" << 200;
        QTest::newRow("administrator, his collector") << "adminA"
                                                      << "collectorA" << 200;
        QTest::newRow("administrator, his employee") << "adminA"
                                                     << "employeeA" << 200;
        QTest::newRow("administrator, another administrator") << "adminA"
                                                              << "adminA2" << 403;
        QTest::newRow("administrator, himself") << "adminA"
                                                << "adminA" << 403;
        QTest::newRow("administrator, another company's courier") << "adminA"
                                                                  << "courierB" << 404;
        QTest::newRow("administrator, another company's administrator") << "adminA"
                                                                        << "adminB" << 404;
        QTest::newRow("administrator, the platform administrator") << "adminA"
                                                                   << "platform" << 404;
        QTest::newRow("suspended administrator") << "adminSuspended"
                                                 << "courierA" << 403;
        QTest::newRow("administrator of an inactive company") << "adminInactive"
                                                              << "courierInactive" << 403;
        QTest::newRow("employee") << "employeeA"
                                  << "courierA" << 403;
        QTest::newRow("courier") << "courierA"
                                 << "collectorA" << 403;
        QTest::newRow("account without a row") << "noRow"
                                               << "courierA" << 403;
        QTest::newRow("public key alone") << "anon"
                                          << "courierA" << 401;
        QTest::newRow("platform administrator, a company's administrator") << "platform"
                                                                           << "adminB" << 200;
        QTest::newRow("platform administrator, an inactive company's administrator") << "platform"
                                                                                     << "adminInactive" << 200;
        QTest::newRow("platform administrator, a courier") << "platform"
                                                           << "courierA" << 403;
        QTest::newRow("platform administrator, an employee") << "platform"
                                                             << "employeeA" << 403;
        QTest::newRow("platform administrator, another one") << "platform"
                                                             << "platform2" << 403;
        QTest::newRow("platform administrator, himself") << "platform"
                                                         << "platform" << 403;
    }

    void setPassword() {
        QFETCH(QString, caller);
        QFETCH(QString, target);
        QFETCH(int, status);
        TestBackend::User &who = users[target];
        const QString bearer = bearerOf(caller);
        const QString nueva = "Nueva-" + TestBackend::randomToken(8);
        const GatewayReply r = call("cambiar-contrasena-usuario", bearer,
                                    {{"usuario_id", who.usuarioId}, {"new_password", " " + nueva + "  "}});
        QVERIFY2(r.status == status, r.body.constData());
        if (status == 200) {
            QCOMPARE(r.object().value("success").toBool(), true);
            QVERIFY(backend.signIn(who.email, who.password).isEmpty());
            QVERIFY(!backend.signIn(who.email, nueva).isEmpty()); // set as trimmed
            who.password = nueva;
        } else {
            QCOMPARE(r.object().value("success").toBool(true), false);
            if (status == 403)
                QVERIFY(r.object().value("error").toString().contains("not_admin"));
            QVERIFY(!backend.signIn(who.email, who.password).isEmpty());
        }
    }

    void setPasswordRefusals_data() {
        QTest::addColumn<QJsonObject>("body");
        QTest::addColumn<int>("status");
        QTest::addColumn<QString>("code");
        const QString courier = users["courierA"].usuarioId;
        QTest::newRow("five characters after trimming")
            << QJsonObject{{"usuario_id", courier}, {"new_password", "  abcde  "}} << 400 << "weak_password";
        QTest::newRow("blanks only") << QJsonObject{{"usuario_id", courier}, {"new_password", "        "}} << 400
                                     << "weak_password";
        QTest::newRow("the page expected an employee")
            << QJsonObject{{"usuario_id", courier}, {"new_password", "clave-123"}, {"rol", "EMPLEADO"}} << 404
            << "user_not_found";
        QTest::newRow("no such user") << QJsonObject{{"usuario_id", "6f1f0c1e-1111-4222-8333-944444444444"},
                                                     {"new_password", "clave-123"}}
                                      << 404 << "user_not_found";
        QTest::newRow("not an id") << QJsonObject{{"usuario_id", "1 or 1=1"}, {"new_password", "clave-123"}} << 400
                                   << "invalid_request";
        QTest::newRow("an account id instead of a row")
            << QJsonObject{{"user_id", users["courierA"].authId}, {"new_password", "clave-123"}} << 400
            << "invalid_request";
    }

    void setPasswordRefusals() {
        QFETCH(QJsonObject, body);
        QFETCH(int, status);
        QFETCH(QString, code);
        const GatewayReply r = call("cambiar-contrasena-usuario", token(users["adminA"]), body);
        QVERIFY2(r.status == status, r.body.constData());
        QCOMPARE(r.object().value("code").toString(), code);
        QVERIFY(!backend.signIn(users["courierA"].email, users["courierA"].password).isEmpty());
    }

    // The edge checks the token before a function runs; only POST reaches the work.
    void requestShape() {
        const QString url = backend.url() + "/functions/v1/cambiar-contrasena-usuario";
        QCOMPARE(gatewayRequest("POST", url, {{"apikey", backend.anonKey().toUtf8()}}, "{}").status, 401);
        QCOMPARE(gatewayRequest("POST", url, callerHeaders(backend.anonKey(), "no.es.token"), "{}").status, 401);
        const QString bearer = token(users["adminA"]);
        QCOMPARE(gatewayRequest("GET", url, callerHeaders(backend.anonKey(), bearer)).status, 405);
        const GatewayReply notJson = gatewayRequest("POST", url, callerHeaders(backend.anonKey(), bearer), "[1,2");
        QCOMPARE(notJson.status, 400);
        QCOMPARE(notJson.object().value("code").toString(), QStringLiteral("invalid_body"));
    }

    // Passwords travel in these bodies; none of them may reach the backend's log.
    void cleanupTestCase() {
        QFile log(QFileInfo(backend.dataDir()).dir().filePath("gateway.log"));
        QVERIFY(log.open(QIODevice::ReadOnly));
        const QByteArray text = log.readAll();
        for (const QString &password : std::as_const(passwordsSent)) {
            if (password.trimmed().size() >= 6)
                QVERIFY2(!text.contains(password.trimmed().toUtf8()), qPrintable(password));
        }
    }
};

QUENZAR_TEST_MAIN(TestFuncionesCuentas)
#include "tst_funciones_cuentas.moc"
