// quenzar-test: backend
#include "gateway_http.h"
#include "support/test_app.h"
#include "support/test_backend.h"
#include "support/write_fault.h"

#include <QUrlQuery>
#include <QUuid>

// What the platform console relies on in the backend, called as each kind of user would call it, hostile ones
// included: the company-creating function (who, what, and that a failure leaves nothing behind), the companies'
// totals, the columns of a company that only the platform administrator changes, the broadcast procedure, the
// platform administrators' own rows, and what goes with a deleted company.
class TestConsolaPlataforma : public QObject {
    Q_OBJECT

    TestBackend &backend = TestBackend::instance();
    TestBackend::Company companyA, inactive;
    QMap<QString, TestBackend::User> users;

    QString token(const TestBackend::User &u) const {
        return backend.signIn(u.email, u.password).value("access_token").toString();
    }
    QString bearerOf(const QString &caller) const {
        return caller == "anon" ? backend.anonKey() : token(users.value(caller));
    }
    GatewayReply function(const QString &caller, const QJsonObject &body) const {
        return gatewayRequest("POST", backend.url() + "/functions/v1/crear-empresa",
                              callerHeaders(backend.anonKey(), bearerOf(caller)),
                              QJsonDocument(body).toJson(QJsonDocument::Compact));
    }
    GatewayReply rest(const QByteArray &method, const QString &caller, const QString &path,
                      const QJsonValue &body = {}) const {
        auto headers = callerHeaders(backend.anonKey(), bearerOf(caller));
        headers.append(qMakePair(QByteArray("Prefer"), QByteArray("return=representation")));
        const QByteArray payload =
            body.isUndefined() || body.isNull()
                ? QByteArray()
                : (body.isObject() ? QJsonDocument(body.toObject()) : QJsonDocument(body.toArray()))
                      .toJson(QJsonDocument::Compact);
        return gatewayRequest(method, backend.url() + "/rest/v1/" + path, headers, payload);
    }
    QJsonObject nuevaEmpresa(const QString &slug, const QString &email) const {
        return {{"nombre", "Empresa " + slug},
                {"slug", slug},
                {"email_contacto", " info@" + slug + ".cu "},
                {"telefono", ""},
                {"logo_url", ""},
                {"notas", "  "},
                {"admin_email", " " + email},
                {"admin_password", " clave-123 "},
                {"admin_nombre", " Ana Admin "}};
    }
    static QString slugNuevo() { return "emp-" + TestBackend::randomToken(8).toLower(); }
    int count(const QString &sql, const QVariantList &params) const { return int(backend.query(sql, params).size()); }

private slots:
    void initTestCase() {
        QVERIFY2(backend.available(), qPrintable(backend.problem()));
        companyA = backend.createCompany();
        inactive = backend.createCompany({.activo = false});
        users["adminA"] = backend.createUser(companyA, "ADMINISTRADOR");
        users["employeeA"] = backend.createUser(companyA, "EMPLEADO");
        users["courierA"] = backend.createUser(companyA, "REPARTIDOR");
        users["platform"] = backend.createUser({.rol = "SUPER_ADMIN", .tenantId = QString()});
        users["noRow"] = backend.createUser({.rol = "", .tenantId = QString(), .withUsuarioRow = false});
    }

    // Who may create a company: the platform administrator alone. A refusal makes nothing.
    void createCompanyCallers_data() {
        QTest::addColumn<QString>("caller");
        QTest::addColumn<int>("status");
        QTest::addColumn<QString>("code");
        QTest::newRow("platform administrator") << "platform" << 200 << "";
        QTest::newRow("company administrator") << "adminA" << 403 << "not_admin";
        QTest::newRow("employee") << "employeeA" << 403 << "not_admin";
        QTest::newRow("courier") << "courierA" << 403 << "not_admin";
        QTest::newRow("account without a row") << "noRow" << 403 << "not_admin";
        QTest::newRow("public key alone") << "anon" << 401 << "not_authenticated";
    }
    void createCompanyCallers() {
        QFETCH(QString, caller);
        QFETCH(int, status);
        QFETCH(QString, code);
        const QString slug = slugNuevo();
        const QString email = "admin@" + slug + ".test";
        const GatewayReply r = function(caller, nuevaEmpresa(slug, email));
        QVERIFY2(r.status == status, r.body.constData());
        if (status != 200) {
            QCOMPARE(r.object().value("code").toString(), code);
            QCOMPARE(count("select 1 from tenants where slug = ?", {slug}), 0);
            QCOMPARE(count("select 1 from auth.users where email = ?", {email}), 0);
            return;
        }
        // Trimmed, optional blanks as null, the account confirmed and bound to an administrator's row.
        const auto tenant = backend.query("select * from tenants where slug = ?", {slug});
        QCOMPARE(tenant.size(), 1);
        QCOMPARE(tenant.first().value("email_contacto").toString(), "info@" + slug + ".cu");
        QVERIFY(tenant.first().value("notas").isNull());
        QVERIFY(tenant.first().value("telefono").isNull());
        QCOMPARE(tenant.first().value("activo").toBool(), true);
        const auto row = backend.query("select u.*, a.email_confirmed_at, a.raw_user_meta_data::text as meta "
                                       "from usuarios u join auth.users a on a.id = u.auth_id where u.email = ?",
                                       {email});
        QCOMPARE(row.size(), 1);
        QCOMPARE(row.first().value("rol").toString(), QStringLiteral("ADMINISTRADOR"));
        QCOMPARE(row.first().value("nombre").toString(), QStringLiteral("Ana Admin"));
        QCOMPARE(row.first().value("tenant_id").toString(), tenant.first().value("id").toString());
        QCOMPARE(row.first().value("creado_por").toString(), users["platform"].authId);
        QVERIFY(!row.first().value("email_confirmed_at").isNull());
        QVERIFY(row.first().value("meta").toString().contains(tenant.first().value("id").toString()));
        QCOMPARE(r.object().value("tenant").toObject().value("slug").toString(), slug);
        // The new administrator signs in with the trimmed password.
        QVERIFY(!backend.signIn(email, "clave-123").value("access_token").toString().isEmpty());
    }

    // Refusals carry the texts the console classifies, and leave no company and no account behind.
    void createCompanyRefusals_data() {
        QTest::addColumn<QString>("caso");
        QTest::addColumn<int>("status");
        QTest::addColumn<QString>("code");
        QTest::addColumn<QString>("texto");
        QTest::newRow("slug in use") << "slug" << 409 << "23505"
                                     << "tenants_slug_key";
        QTest::newRow("registered e-mail") << "email" << 422 << "email_exists"
                                           << "User already registered";
        QTest::newRow("bad e-mail") << "formato" << 400 << "validation_failed"
                                    << "invalid format";
        QTest::newRow("short password") << "password" << 400 << "weak_password"
                                        << "Password";
        QTest::newRow("capital and space in slug") << "slugMalo" << 400 << "invalid_request"
                                                   << "slug";
        QTest::newRow("http logo") << "logo" << 400 << "invalid_request"
                                   << "https://";
        QTest::newRow("https logo with markup in it") << "logoComillas" << 400 << "invalid_request"
                                                      << "https://";
        QTest::newRow("no administrator name") << "sinNombre" << 400 << "invalid_request"
                                               << "nombre";
        QTest::newRow("a key the function does not take") << "extra" << 400 << "invalid_request"
                                                          << "activo";
    }
    void createCompanyRefusals() {
        QFETCH(QString, caso);
        QFETCH(int, status);
        QFETCH(QString, code);
        QFETCH(QString, texto);
        const QString slug = slugNuevo();
        QString email = "admin@" + slug + ".test";
        QJsonObject body = nuevaEmpresa(slug, email);
        if (caso == "slug") {
            QCOMPARE(function("platform", nuevaEmpresa(slug, "otro@" + slug + ".test")).status, 200);
        } else if (caso == "email") {
            body["admin_email"] = users["employeeA"].email;
            email = users["employeeA"].email;
        } else if (caso == "formato") {
            body["admin_email"] = "no-es-un-email";
            email = "no-es-un-email";
        } else if (caso == "password") {
            body["admin_password"] = "  12345  ";
        } else if (caso == "slugMalo") {
            body["slug"] = "Mi Empresa";
        } else if (caso == "logo") {
            body["logo_url"] = "http://logos.test/x.png";
        } else if (caso == "logoComillas") {
            body["logo_url"] = "https://logos.test/x.png\"onerror=\"x()";
        } else if (caso == "sinNombre") {
            body["admin_nombre"] = "   ";
        } else if (caso == "extra") {
            body["activo"] = false;
        }
        const QString slugEnviado = body.value("slug").toString().toLower();
        const int empresasAntes = count("select 1 from tenants where slug = ?", {slugEnviado});
        const int cuentasAntes = count("select 1 from auth.users where lower(email) = lower(?)", {email});
        const GatewayReply r = function("platform", body);
        QVERIFY2(r.status == status, r.body.constData());
        QCOMPARE(r.object().value("code").toString(), code);
        QVERIFY2(r.object().value("error").toString().contains(texto), r.body.constData());
        if (caso == "slug")
            QVERIFY(r.object().value("error").toString().contains(QStringLiteral("Key (slug)=(%1)").arg(slug)));
        QCOMPARE(count("select 1 from tenants where slug = ?", {slugEnviado}), empresasAntes);
        QCOMPARE(count("select 1 from auth.users where lower(email) = lower(?)", {email}), cuentasAntes);
    }

    // The administrator's row is refused after the company and the account were made: both go again.
    void failureMidwayLeavesNothing() {
        const QString slug = slugNuevo();
        const QString email = "admin@" + slug + ".test";
        WriteFault falla("usuarios", "email", email, WriteFault::failure("fila rechazada", "23514", {"INSERT"}));
        QVERIFY(falla.made());
        const GatewayReply r = function("platform", nuevaEmpresa(slug, email));
        falla.remove();
        QCOMPARE(r.status, 409);
        QCOMPARE(count("select 1 from tenants where slug = ?", {slug}), 0);
        QCOMPARE(count("select 1 from auth.users where email = ?", {email}), 0);
        // The same company can be created again at once.
        QCOMPARE(function("platform", nuevaEmpresa(slug, email)).status, 200);
    }

    // The companies' totals are the platform administrator's: a company's staff get a refusal, not their own
    // company's figures.
    void statisticsReaders_data() {
        QTest::addColumn<QString>("caller");
        QTest::addColumn<int>("status");
        QTest::newRow("platform administrator") << "platform" << 200;
        QTest::newRow("company administrator") << "adminA" << 403;
        QTest::newRow("employee") << "employeeA" << 403;
        QTest::newRow("courier") << "courierA" << 403;
        QTest::newRow("account without a row") << "noRow" << 403;
    }
    void statisticsReaders() {
        QFETCH(QString, caller);
        QFETCH(int, status);
        const GatewayReply r = rest("GET", caller, "tenant_stats?select=*&id=eq." + companyA.id);
        QVERIFY2(r.status == status, r.body.constData());
        if (status == 200) {
            QCOMPARE(r.array().size(), 1);
            QCOMPARE(r.array().first().toObject().value("total_usuarios").toInt(), 3);
        }
    }

    // The figures: counts per company, orders under way and delivered; the money of each month per currency,
    // each order in the month its creator's date gives (the report's), each remittance where the report places
    // it (its delivery once the order left), cancelled orders in none.
    void statisticsFigures() {
        const auto c = backend.createCompany();
        backend.createUser(c, "EMPLEADO");
        const QVariantMap mes = backend
                                    .query("select to_char(now() at time zone 'UTC', 'YYYY-MM') as mes, "
                                           "to_char(date_trunc('month', now() at time zone 'UTC') - interval '1 "
                                           "minute', 'YYYY-MM-DD\"T\"HH24:MI:SS') as antes")
                                    .first();
        const QString esteMes = mes.value("mes").toString();
        const QString dentro = esteMes + "-01T00:00:30";     // the month's first half-minute
        const QString antes = mes.value("antes").toString(); // the month before's last minute
        const QVariant nulo(QMetaType::fromType<QString>());
        const QVariant sinMonto(QMetaType::fromType<double>());
        struct Fila {
            const char *estado;
            QVariant precio, monedaPrecio, moneda;
            bool remesa;
            QVariant cantidad;
            QString creada, entregada, guardada;
            QVariant monedaRemesa = QVariant(QMetaType::fromType<QString>());
        };
        const QList<Fila> filas{
            {"POR ENVIAR", 400, "USD", "USD", false, sinMonto, dentro, {}, "now() - interval '40 days'"},
            {"EN TRANSITO", 250, nulo, "USD", false, sinMonto, dentro, {}, "now()"},
            {"POR ENVIAR", 500, "CUP", "CUP", true, 100, dentro, {}, "now()"},
            // Neither currency: the price reads as USD, as the order record says.
            {"POR ENVIAR", 5, nulo, nulo, false, sinMonto, dentro, {}, "now()"},
            // The remittance in `moneda`, the price in its own.
            {"POR ENVIAR", sinMonto, "USD", "CUP", true, 40, dentro, {}, "now()"},
            // Priced in USD, to be collected in CUP: the price counts as USD, the remittance as CUP.
            {"POR ENVIAR", 30, "USD", "CUP", true, 15, dentro, {}, "now()"},
            {"POR ENVIAR", sinMonto, nulo, "USD", true, 60, dentro, {}, "now()"},
            // Collected in USD, its remittance in pesos of its own: the remittance counts as CUP, beside the price.
            {"POR ENVIAR", 20, "USD", "USD", true, 10, dentro, {}, "now()", "CUP"},
            // Made last month, delivered this one: its remittance is this month's, its price last month's.
            {"ENTREGADO", 80, "USD", "USD", true, 25, antes, dentro, "now()"},
            // On its way with no delivery date yet: placed by its creation, last month.
            {"EN TRANSITO", 70, "USD", "USD", true, 35, antes, {}, "now()"},
            {"CANCELADA", 99, "USD", "USD", true, 50, dentro, {}, "now()"},
            // No creator's date: in no month.
            {"POR ENVIAR", 7, "USD", "USD", true, 30, {}, {}, "now()"},
        };
        for (const Fila &f : filas)
            QVERIFY(backend.exec(QStringLiteral("insert into ordenes (tenant_id, estado, precio_total_envio, "
                                                "moneda_precio_total_envio, moneda, tiene_remesa, cantidad_remesa, "
                                                "moneda_remesa, fecha_creacion, fecha_entrega, created_at) values "
                                                "(?::uuid, ?, ?, ?, ?, ?, ?, ?, ?::timestamp, ?::timestamp, %1)")
                                     .arg(f.guardada),
                                 {c.id, f.estado, f.precio, f.monedaPrecio, f.moneda, f.remesa, f.cantidad,
                                  f.monedaRemesa, f.creada.isEmpty() ? nulo : QVariant(f.creada),
                                  f.entregada.isEmpty() ? nulo : QVariant(f.entregada)}));
        const GatewayReply r = rest("GET", "platform", "tenant_stats?select=*&id=eq." + c.id);
        QCOMPARE(r.status, 200);
        const QJsonObject s = r.array().first().toObject();
        QCOMPARE(s.value("total_usuarios").toInt(), 1);
        QCOMPARE(s.value("total_ordenes").toInt(), filas.size());
        QCOMPARE(s.value("ordenes_activas").toInt(), 10);
        QCOMPARE(s.value("ordenes_entregadas").toInt(), 1);
        const auto montos = [&](const char *columna) {
            QStringList l;
            const QJsonObject m = s.value(QLatin1String(columna)).toObject().value(esteMes).toObject();
            for (auto it = m.begin(); it != m.end(); ++it)
                l << it.key() + "=" + QString::number(it.value().toDouble(), 'f', 2);
            return l;
        };
        // What the month's orders charged their senders (`cargo_orden`): the price, with a remittance in its
        // currency inside it and one in the other beside it (this company charges no fee and has no settings'
        // lines): 500 CUP holds its 100 CUP; 40 + 15 + 10 CUP stand beside dollars or no price.
        QCOMPARE(montos("total_dinero_ordenes_mes"), QStringList({"CUP=565.00", "USD=765.00"}));
        QCOMPARE(montos("total_dinero_remesas_mes"), QStringList({"CUP=165.00", "USD=85.00"}));
    }

    // A company's administrator keeps his company's profile, not what is the platform's.
    void companyColumns_data() {
        QTest::addColumn<QString>("caller");
        QTest::addColumn<QJsonObject>("cambios");
        QTest::addColumn<bool>("permitido");
        QTest::newRow("administrator, profile") << "adminA" << QJsonObject{{"telefono", "555"}} << true;
        QTest::newRow("administrator, slug")
            << "adminA" << QJsonObject{{"slug", "otro-" + TestBackend::randomToken(5)}} << false;
        QTest::newRow("administrator, notes") << "adminA" << QJsonObject{{"notas", "sin deuda"}} << false;
        QTest::newRow("administrator, active") << "adminA" << QJsonObject{{"activo", false}} << false;
        QTest::newRow("administrator, line number") << "adminA" << QJsonObject{{"voip_numero_asignado", "+1"}} << false;
        QTest::newRow("administrator, line settings")
            << "adminA" << QJsonObject{{"voip_configuracion", QJsonObject{{"telefono1", "1"}}}} << false;
        QTest::newRow("administrator, creation date")
            << "adminA" << QJsonObject{{"fecha_creacion", "2001-01-01T00:00:00+00:00"}} << false;
        QTest::newRow("administrator, creation date with his profile")
            << "adminA" << QJsonObject{{"telefono", "557"}, {"fecha_creacion", "2001-01-01T00:00:00+00:00"}} << false;
        QTest::newRow("administrator, key")
            << "adminA" << QJsonObject{{"id", QUuid::createUuid().toString(QUuid::WithoutBraces)}} << false;
        QTest::newRow("platform, notes and line")
            << "platform" << QJsonObject{{"notas", "revisada"}, {"voip_numero_asignado", "+15550001"}} << true;
        QTest::newRow("employee, profile") << "employeeA" << QJsonObject{{"telefono", "556"}} << false;
    }
    void companyColumns() {
        QFETCH(QString, caller);
        QFETCH(QJsonObject, cambios);
        QFETCH(bool, permitido);
        const QVariantMap antes =
            backend.query("select to_jsonb(t)::text as fila from tenants t where id = ?::uuid", {companyA.id}).first();
        const GatewayReply r = rest("PATCH", caller, "tenants?id=eq." + companyA.id, cambios);
        const QVariantMap despues =
            backend.query("select to_jsonb(t)::text as fila from tenants t where id = ?::uuid", {companyA.id}).first();
        if (permitido) {
            QVERIFY2(r.status == 200 && r.array().size() == 1, r.body.constData());
        } else {
            QVERIFY2(r.status >= 400 || r.array().isEmpty(), r.body.constData());
            QCOMPARE(despues.value("fila"), antes.value("fila"));
        }
    }

    // The broadcast procedure: the platform administrator's alone, for a courier of the company named or for
    // a company's staff.
    void broadcastCallers_data() {
        QTest::addColumn<QString>("caller");
        QTest::addColumn<QString>("destino");
        QTest::addColumn<bool>("creada");
        QTest::newRow("platform, courier") << "platform"
                                           << "courier" << true;
        QTest::newRow("platform, staff") << "platform"
                                         << "staff" << true;
        QTest::newRow("platform, courier named with another company") << "platform"
                                                                      << "courierOtra" << false;
        QTest::newRow("platform, staff of no company") << "platform"
                                                       << "sinEmpresa" << false;
        QTest::newRow("company administrator") << "adminA"
                                               << "staff" << false;
        QTest::newRow("employee") << "employeeA"
                                  << "courier" << false;
        QTest::newRow("courier") << "courierA"
                                 << "courier" << false;
    }
    void broadcastCallers() {
        QFETCH(QString, caller);
        QFETCH(QString, destino);
        QFETCH(bool, creada);
        const QString titulo = "Aviso " + TestBackend::randomToken(8);
        QJsonObject args{{"p_titulo", titulo},       {"p_mensaje", "Hola"},        {"p_tipo", "general"},
                         {"p_tiene_adjunto", false}, {"p_tenant_id", companyA.id}, {"p_repartidor_id", QJsonValue()}};
        if (destino == "courier" || destino == "courierOtra")
            args["p_repartidor_id"] = users["courierA"].usuarioId;
        if (destino == "courierOtra")
            args["p_tenant_id"] = inactive.id;
        if (destino == "sinEmpresa")
            args["p_tenant_id"] = QJsonValue();
        const GatewayReply r = rest("POST", caller, "rpc/insertar_notificacion_push", args);
        QCOMPARE(r.status == 200, creada);
        QCOMPARE(count("select 1 from notificaciones_repartidores where titulo = ?", {titulo}), creada ? 1 : 0);
    }

    // Platform administrators' rows: not deleted by anyone's client, never demoted by themselves (so the last
    // one, whom only he could demote, keeps his role).
    void platformAdministratorRows() {
        const auto otro = backend.createUser({.rol = "SUPER_ADMIN", .tenantId = QString()});
        const QString yo = users["platform"].authId;
        // Demoting himself.
        GatewayReply r = rest("PATCH", "platform", "usuarios?auth_id=eq." + yo, QJsonObject{{"rol", "EMPLEADO"}});
        QVERIFY2(r.status >= 400, r.body.constData());
        QCOMPARE(
            backend.query("select rol from usuarios where auth_id = ?::uuid", {yo}).first().value("rol").toString(),
            QStringLiteral("SUPER_ADMIN"));
        // Deleting another platform administrator's row.
        r = rest("DELETE", "platform", "usuarios?auth_id=eq." + otro.authId);
        QVERIFY2(r.status >= 400 || r.array().isEmpty(), r.body.constData());
        QCOMPARE(count("select 1 from usuarios where auth_id = ?::uuid", {otro.authId}), 1);
        // Demoting another one while others remain is his to do.
        r = rest("PATCH", "platform", "usuarios?auth_id=eq." + otro.authId, QJsonObject{{"rol", "EMPLEADO"}});
        QVERIFY2(r.status == 200 && r.array().size() == 1, r.body.constData());
        // A company's administrator neither grants nor takes the role.
        r = rest("PATCH", "adminA", "usuarios?auth_id=eq." + users["employeeA"].authId,
                 QJsonObject{{"rol", "SUPER_ADMIN"}});
        QVERIFY2(r.status >= 400, r.body.constData());
    }

    // Deleting a company takes its users' rows and accounts, its orders and customers; nothing of others.
    void deletingACompany() {
        const auto c = backend.createCompany();
        const auto admin = backend.createUser(c, "ADMINISTRADOR");
        const auto courier = backend.createUser(c, "REPARTIDOR");
        QVERIFY(backend.exec("insert into ordenes (tenant_id, estado) values (?::uuid, 'POR ENVIAR')", {c.id}));
        // A company's administrator cannot delete his company.
        GatewayReply r = rest("DELETE", "adminA", "tenants?id=eq." + companyA.id);
        QVERIFY(r.status >= 400 || r.array().isEmpty());
        QCOMPARE(count("select 1 from tenants where id = ?::uuid", {companyA.id}), 1);

        r = rest("DELETE", "platform", "tenants?id=eq." + c.id);
        QVERIFY2(r.status == 200 && r.array().size() == 1, r.body.constData());
        QCOMPARE(count("select 1 from usuarios where tenant_id = ?::uuid", {c.id}), 0);
        QCOMPARE(count("select 1 from ordenes where tenant_id = ?::uuid", {c.id}), 0);
        QCOMPARE(count("select 1 from auth.users where id in (?::uuid, ?::uuid)", {admin.authId, courier.authId}), 0);
        QVERIFY(backend.signIn(admin.email, admin.password).value("access_token").toString().isEmpty());
        QCOMPARE(count("select 1 from auth.users where id = ?::uuid", {users["adminA"].authId}), 1);
    }
};

QUENZAR_TEST_MAIN(TestConsolaPlataforma)
#include "tst_consola_plataforma.moc"
