// quenzar-test: backend
// quenzar-test: cost 48
#include "gateway_http.h"
#include "support/test_app.h"
#include "support/test_backend.h"

#include <QJsonArray>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QTcpSocket>
#include <QUrl>

#include <memory>
#include <vector>

// The notice functions as the local backend runs them (the TypeScript a hosted project deploys), called with
// crafted requests by each kind of caller: a notice reaches only the people of the company's own order (or, for
// the mass e-mail, its own senders), with the caller's texts escaped, within per-caller and per-company limits,
// and never from a suspended account or company. What the mail and WhatsApp stand-ins took, and what the
// functions recorded, is checked before and after each call.
class TestFuncionesAvisos : public QObject {
    Q_OBJECT

    TestBackend &backend = TestBackend::instance();
    TestBackend::Company companyA, companyB, inactive;
    QMap<QString, TestBackend::User> users;
    QString ordenA, ordenB, ordenInactiva;

    QString token(const TestBackend::User &u) const {
        return backend.signIn(u.email, u.password).value("access_token").toString();
    }
    QString bearerOf(const QString &caller) {
        if (caller == "anon")
            return backend.anonKey();
        if (caller == "service")
            return backend.serviceRoleKey();
        return token(users.value(caller));
    }
    GatewayReply call(const QString &function, const QString &bearer, const QJsonObject &body) {
        return callRaw(function, bearer, QJsonDocument(body).toJson(QJsonDocument::Compact));
    }
    GatewayReply callRaw(const QString &function, const QString &bearer, const QByteArray &body) {
        return gatewayRequest("POST", backend.url() + "/functions/v1/" + function,
                              callerHeaders(backend.anonKey(), bearer), body);
    }
    // The same call `count` times at once, each on a connection of its own.
    QList<GatewayReply> atOnce(const QString &function, const QString &bearer, const QJsonObject &body, int count) {
        return functionCallsAtOnce(backend.url(), backend.anonKey(), function, QStringList(count, bearer),
                                   QList<QJsonObject>(count, body));
    }
    QString one(const QString &sql, const QVariantList &params = {}) const {
        const auto rows = backend.query(sql, params);
        return rows.isEmpty() ? QString() : rows.first().first().toString();
    }
    // Messages the services took for a company (every kind), and the notices the functions recorded.
    int taken(const QString &service, const QString &tenantId) const {
        return one("select count(*) from local_backend.outbox where channel like ? and tenant_id = ?",
                   {service + ":%", tenantId})
            .toInt();
    }
    int recorded(const QString &tenantId) const {
        return one("select count(*) from avisos_enviados where tenant_id = ?::uuid", {tenantId}).toInt();
    }
    // An order out for delivery by the courier named `repartidor`.
    QString orden(const TestBackend::Company &c, const QString &emisor, const QString &destinatario,
                  const QString &telefonoDestinatario, const QString &repartidor = kRepartidor) {
        return one("insert into ordenes (tenant_id, emisor_nombre, destinatario_nombre, telefono_destinatario, "
                   "estado, repartidor_nombre) values (?::uuid, ?, ?, ?, 'EN REPARTO', ?) returning id::text",
                   {c.id, emisor, destinatario, telefonoDestinatario, repartidor});
    }
    static inline const QString kRepartidor = QStringLiteral("Carlos Repartidor");
    // A company of the test's own whose sender "E" (e@emisor.test, 555-1234) has an order out for delivery to
    // "D" (d@destino.test, the order's phone 55512345): {company, order}.
    std::pair<TestBackend::Company, QString> companyWithOrder(const TestBackend::CompanyOptions &options = {}) {
        const TestBackend::Company c = backend.createCompany(options);
        if (!backend.exec("insert into emisores (tenant_id, nombre, email, telefono) values (?::uuid, 'E', "
                          "'e@emisor.test', '555-1234')",
                          {c.id}) ||
            !backend.exec(
                "insert into destinatarios (tenant_id, nombre, email) values (?::uuid, 'D', 'd@destino.test')", {c.id}))
            return {c, QString()};
        return {c, orden(c, "E", "D", "55512345")};
    }
    // The body of a notice about `ordenId` in its stored state `estado`: by e-mail to `to`, or by WhatsApp to the
    // phone `to` of the sender or, with `toRecipient`, of the recipient.
    static QJsonObject notice(const QString &function, const QString &tenantId, const QString &ordenId,
                              const QString &estado, const QString &to, bool toRecipient) {
        QJsonObject body{{"orden", QJsonObject{{"id", ordenId}, {"estado", estado}, {"tenant_id", tenantId}}},
                         {"tenant_id", tenantId}};
        if (function == "send-order-email") {
            body["email"] = to;
        } else {
            body["telefono"] = to;
            body["tipo_destinatario"] = toRecipient;
        }
        return body;
    }
    // The stored records of a company's notices: state, kind, bytes of the kept request and of the whole row.
    QList<QVariantMap> records(const QString &tenantId) const {
        return backend.query("select a.estado, a.tipo, a.payload::text as payload, octet_length(a.payload::text) as "
                             "bytes, pg_column_size(a.*) as fila from avisos_enviados a where a.tenant_id = ?::uuid "
                             "order by a.id",
                             {tenantId});
    }
    static QJsonObject aviso(const QString &tenantId, const QString &ordenId, const QString &email) {
        return {{"email", email},
                {"orden", QJsonObject{{"id", ordenId}, {"estado", "EN REPARTO"}, {"tenant_id", tenantId}}},
                {"tenant_id", tenantId}};
    }

private slots:
    void initTestCase() {
        QVERIFY2(backend.available(), qPrintable(backend.problem()));
        companyA = backend.createCompany({.nombre = "Envíos <Rápidos> & Cía"});
        companyB = backend.createCompany();
        inactive = backend.createCompany({.activo = false});
        users["adminA"] = backend.createUser(companyA, "ADMINISTRADOR");
        users["employeeA"] = backend.createUser(companyA, "EMPLEADO");
        users["courierA"] = backend.createUser({.rol = "REPARTIDOR", .tenantId = companyA.id, .nombre = kRepartidor});
        users["otherCourierA"] = backend.createUser({.rol = "REPARTIDOR", .tenantId = companyA.id, .nombre = "Otro"});
        users["collectorA"] = backend.createUser({.rol = "REPARTIDOR",
                                                  .tenantId = companyA.id,
                                                  .nombre = "Rosa Recolectora",
                                                  .extra = {{"tipo_repartidor", "RECOLECTOR"}}});
        users["masterCourierA"] = backend.createUser(
            {.rol = "REPARTIDOR", .tenantId = companyA.id, .nombre = "Jefa", .extra = {{"repartidor_master", true}}});
        // A master courier no more: the couriers page writes false, not null.
        users["formerMasterA"] = backend.createUser({.rol = "REPARTIDOR",
                                                     .tenantId = companyA.id,
                                                     .nombre = "Ex Jefa",
                                                     .extra = {{"repartidor_master", false}}});
        users["suspendedA"] = backend.createUser({.rol = "REPARTIDOR",
                                                  .tenantId = companyA.id,
                                                  .nombre = kRepartidor,
                                                  .extra = {{"cuenta_suspendida", true}}});
        users["adminB"] = backend.createUser(companyB, "ADMINISTRADOR");
        users["adminInactive"] = backend.createUser(inactive, "ADMINISTRADOR");
        users["platform"] = backend.createUser({.rol = "SUPER_ADMIN", .tenantId = QString()});
        users["noRow"] = backend.createUser({.rol = "", .tenantId = QString(), .withUsuarioRow = false});
        for (const auto &c : {companyA, companyB, inactive}) {
            QVERIFY(backend.exec("insert into emisores (tenant_id, nombre, email, telefono) values (?::uuid, "
                                 "'<b>Ana</b> Emisora', ' Ana@Emisor.test ', '555-1234')",
                                 {c.id}));
            QVERIFY(backend.exec("insert into destinatarios (tenant_id, nombre, email) values (?::uuid, 'Beto', "
                                 "'beto@destino.test')",
                                 {c.id}));
        }
        ordenA = orden(companyA, "<b>Ana</b> Emisora", "Beto", "(305) 555-1234");
        ordenB = orden(companyB, "<b>Ana</b> Emisora", "Beto", "");
        ordenInactiva = orden(inactive, "<b>Ana</b> Emisora", "Beto", "");
        QVERIFY(!ordenA.isEmpty() && !ordenB.isEmpty() && !ordenInactiva.isEmpty());
    }

    void orderEmail_data() {
        QTest::addColumn<QString>("caller");
        QTest::addColumn<QString>("company");    // A, B or inactive: the body's company and order
        QTest::addColumn<QJsonObject>("change"); // keys replacing the body's
        QTest::addColumn<int>("status");
        QTest::addColumn<QString>("to"); // the address the mail went to

        QTest::newRow("courier, to the order's sender") << "courierA"
                                                        << "A" << QJsonObject{} << 200 << "Ana@Emisor.test";
        QTest::newRow("address in another letter case")
            << "employeeA"
            << "A" << QJsonObject{{"email", "  ANA@emisor.TEST"}} << 200 << "Ana@Emisor.test";
        QTest::newRow("to the order's recipient")
            << "adminA"
            << "A" << QJsonObject{{"email", "beto@destino.test"}} << 200 << "beto@destino.test";
        QTest::newRow("privileged key") << "service"
                                        << "A" << QJsonObject{} << 200 << "Ana@Emisor.test";
        QTest::newRow("platform administrator, any company") << "platform"
                                                             << "B" << QJsonObject{} << 200 << "Ana@Emisor.test";
        QTest::newRow("an outside address") << "courierA"
                                            << "A" << QJsonObject{{"email", "victima@fuera.test"}} << 403 << "";
        QTest::newRow("a sender of the company not on the order")
            << "courierA"
            << "A" << QJsonObject{{"email", "otro@emisor.test"}} << 403 << "";
        QTest::newRow("type in another letter case is no mass e-mail")
            << "courierA"
            << "A" << QJsonObject{{"tipo", "Email_Masivo"}, {"email", "victima@fuera.test"}} << 400 << "";
        QTest::newRow("another company's order")
            << "courierA"
            << "A" << QJsonObject{{"orden", QJsonObject{{"id", "B"}}}} << 404 << "";
        QTest::newRow("an order id that is no id")
            << "courierA"
            << "A" << QJsonObject{{"orden", QJsonObject{{"id", "x"}, {"estado", "EN REPARTO"}}}} << 400 << "";
        QTest::newRow("an unknown state")
            << "courierA"
            << "A" << QJsonObject{{"orden", QJsonObject{{"id", "A"}, {"estado", "<script>"}}}} << 400 << "";
        QTest::newRow("another company's administrator") << "adminB"
                                                         << "A" << QJsonObject{} << 403 << "";
        QTest::newRow("suspended courier") << "suspendedA"
                                           << "A" << QJsonObject{} << 403 << "";
        QTest::newRow("administrator of an inactive company") << "adminInactive"
                                                              << "inactive" << QJsonObject{} << 403 << "";
        QTest::newRow("account without a row") << "noRow"
                                               << "A" << QJsonObject{} << 403 << "";
        QTest::newRow("public key alone") << "anon"
                                          << "A" << QJsonObject{} << 401 << "";
    }

    void orderEmail() {
        QFETCH(QString, caller);
        QFETCH(QString, company);
        QFETCH(QJsonObject, change);
        QFETCH(int, status);
        QFETCH(QString, to);
        const TestBackend::Company &c = company == "A" ? companyA : company == "B" ? companyB : inactive;
        // An order of its own per row: a notice told once is not told again.
        const QString ordenId = orden(c, "<b>Ana</b> Emisora", "Beto", "(305) 555-1234");
        QJsonObject body = aviso(c.id, ordenId, "ana@emisor.test");
        for (auto it = change.begin(); it != change.end(); ++it) {
            QJsonValue v = it.value();
            if (it.key() == "orden") {
                QJsonObject o = v.toObject();
                const QString id = o.value("id").toString();
                o["id"] = id == "A" ? ordenId : id == "B" ? ordenB : id;
                if (!o.contains("estado"))
                    o["estado"] = "EN REPARTO";
                v = o;
            }
            body[it.key()] = v;
        }
        const int mailsBefore = taken("mail", c.id);
        const int recordsBefore = recorded(c.id);

        const GatewayReply r = call("send-order-email", bearerOf(caller), body);
        QVERIFY2(r.status == status, r.body.constData());
        if (status != 200) {
            QCOMPARE(r.object().value("success").toBool(true), false);
            QCOMPARE(taken("mail", c.id), mailsBefore);
            QCOMPARE(recorded(c.id), recordsBefore);
            return;
        }
        const QList<QJsonObject> mails = backend.deliveredMails("mail:en_reparto", c.id);
        QCOMPARE(taken("mail", c.id), mailsBefore + 1);
        QCOMPARE(mails.last().value("email").toString(), to);
        const QString html = mails.last().value("payload").toObject().value("html").toString();
        // Written from the stored order, its texts escaped.
        QVERIFY2(html.contains(to.startsWith("beto") ? QStringLiteral("Hola Beto")
                                                     : QStringLiteral("Hola &lt;b&gt;Ana&lt;/b&gt; Emisora")),
                 qPrintable(html));
        QVERIFY2(!html.contains("<b>Ana</b>"), qPrintable(html));
        if (company == "A")
            QVERIFY2(html.contains("Envíos &lt;Rápidos&gt; &amp; Cía"), qPrintable(html));
        QCOMPARE(recorded(c.id), recordsBefore + 1);
        const QJsonObject last = backend.functionCalls("send-order-email", c.id).last();
        QCOMPARE(last.value("destino").toString(), to);
        // Of the request the record keeps the address as given, whom it went to and the order told of.
        QCOMPARE(last.value("payload").toObject(),
                 (QJsonObject{{"email", body.value("email").toString().trimmed()},
                              {"tipo_destinatario", to.startsWith("beto")},
                              {"orden", QJsonObject{{"id", ordenId}, {"estado", "EN REPARTO"}}}}));
        QCOMPARE(last.value("auth_user_id").toString(), caller == "service" ? QString() : users.value(caller).authId);
    }

    // The mass e-mail reaches only the company's own senders, with the page's texts escaped and only web
    // addresses as pictures.
    void massEmail() {
        const QJsonObject base{{"orden", QJsonObject{{"id", "email-masivo-1"}, {"tenant_id", companyA.id}}},
                               {"titulo", "Oferta <b>&</b>"},
                               {"mensaje", "Hola <script>x()</script>\nLínea 2"},
                               {"tipo", "email_masivo"},
                               {"tenant_id", companyA.id},
                               {"imagenes_urls", QJsonArray{"https://s.test/a.png", "javascript:alert(1)",
                                                            "https://s.test/b.png\" onerror=\"x()"}}};
        const QString admin = token(users["adminA"]);
        const int before = backend.deliveredMails("mail:email_masivo", companyA.id).size();
        QJsonObject outside = base;
        outside["email"] = "victima@fuera.test";
        QCOMPARE(call("send-order-email", admin, outside).status, 403);
        QJsonObject recipient = base;
        recipient["email"] = "beto@destino.test"; // a recipient of the company, not a sender
        QCOMPARE(call("send-order-email", admin, recipient).status, 403);
        QCOMPARE(backend.deliveredMails("mail:email_masivo", companyA.id).size(), before);

        QJsonObject toSender = base;
        toSender["email"] = "ana@EMISOR.test";
        const GatewayReply r = call("send-order-email", admin, toSender);
        QVERIFY2(r.status == 200, r.body.constData());
        const QList<QJsonObject> mails = backend.deliveredMails("mail:email_masivo", companyA.id);
        QCOMPARE(mails.size(), before + 1);
        const QJsonObject mail = mails.last().value("payload").toObject();
        QCOMPARE(mail.value("asunto").toString(), QStringLiteral("Oferta <b>&</b>"));
        const QString html = mail.value("html").toString();
        QVERIFY2(html.contains("Oferta &lt;b&gt;&amp;&lt;/b&gt;"), qPrintable(html));
        QVERIFY2(html.contains("Hola &lt;script&gt;x()&lt;/script&gt;<br>Línea 2"), qPrintable(html));
        QVERIFY2(html.contains("<img src=\"https://s.test/a.png\""), qPrintable(html));
        QVERIFY2(html.contains("https://s.test/b.png&quot; onerror=&quot;x()"), qPrintable(html));
        QVERIFY2(!html.contains("javascript:") && !html.contains("<script>"), qPrintable(html));
    }

    // The mass e-mail is the page of the company's administrators and employees: a courier or a collector sent
    // his own title, text and pictures to every sender in the company's name. Every other role is refused, and
    // nothing is sent or recorded.
    void massEmailOnlyForStaff_data() {
        QTest::addColumn<QString>("caller");
        QTest::addColumn<int>("status");
        QTest::newRow("administrator") << "adminA" << 200;
        QTest::newRow("employee") << "employeeA" << 200;
        QTest::newRow("privileged key") << "service" << 200;
        QTest::newRow("courier") << "courierA" << 403;
        QTest::newRow("collector") << "collectorA" << 403;
        QTest::newRow("master courier") << "masterCourierA" << 403;
        QTest::newRow("platform administrator") << "platform" << 403;
    }
    void massEmailOnlyForStaff() {
        QFETCH(QString, caller);
        QFETCH(int, status);
        const QJsonObject body{{"email", "ana@emisor.test"},
                               {"orden", QJsonObject{{"id", "email-masivo-1"}, {"tenant_id", companyA.id}}},
                               {"titulo", "Cerramos el lunes"},
                               {"mensaje", "Visite https://fuera.test"},
                               {"tipo", "email_masivo"},
                               {"tenant_id", companyA.id},
                               {"imagenes_urls", QJsonArray{"https://fuera.test/a.png"}}};
        const int mails = backend.deliveredMails("mail:email_masivo", companyA.id).size();
        const int records = recorded(companyA.id);
        const GatewayReply r = call("send-order-email", bearerOf(caller), body);
        QVERIFY2(r.status == status, r.body.constData());
        QCOMPARE(backend.deliveredMails("mail:email_masivo", companyA.id).size(), mails + (status == 200 ? 1 : 0));
        QCOMPARE(recorded(companyA.id), records + (status == 200 ? 1 : 0));
        if (status != 200) {
            QCOMPARE(r.object().value("code").toString(), QStringLiteral("role_not_allowed"));
            QCOMPARE(r.object().value("error").toString(),
                     QStringLiteral("Solo los administradores y empleados de la empresa envían el email masivo"));
        }
    }

    // An order notice tells what the stored order holds: its state (a body naming another one is refused, so no
    // member announces a delivery that did not happen), its number (the body's is ignored), and a courier or
    // collector tells only of an order that names him (by the scanner's name rule; a master courier of any).
    void orderNoticeSpeaksForTheStoredOrder_data() {
        QTest::addColumn<QString>("function");
        QTest::addColumn<QString>("caller");
        QTest::addColumn<QString>("stored");     // the order's state
        QTest::addColumn<QString>("repartidor"); // the courier the order names ("" for none)
        QTest::addColumn<QString>("said");       // the body's state, or "orden_creada" as its type
        QTest::addColumn<int>("status");
        QTest::addColumn<QString>("code");
        for (const QString function : {"send-order-email", "send-order-whatsapp"}) {
            const QByteArray f = function.toUtf8();
            const auto row = [&](const char *name) -> QTestData & {
                return QTest::addRow("%s: %s", f.constData(), name);
            };
            row("employee, the stored state") << function << "employeeA"
                                              << "ENTREGADO" << kRepartidor << "ENTREGADO" << 200 << "";
            row("employee, a delivery that did not happen")
                << function << "employeeA"
                << "EN REPARTO" << kRepartidor << "ENTREGADO" << 409 << "state_mismatch";
            row("administrator, created notice of a new order") << function << "adminA"
                                                                << "POR ENVIAR"
                                                                << ""
                                                                << "orden_creada" << 200 << "";
            row("administrator, created notice of an order already out")
                << function << "adminA"
                << "EN REPARTO" << kRepartidor << "orden_creada" << 409 << "state_mismatch";
            row("courier, his order") << function << "courierA"
                                      << "EN REPARTO" << kRepartidor << "EN REPARTO" << 200 << "";
            row("courier, his name in other letters and blanks") << function << "courierA"
                                                                 << "EN REPARTO"
                                                                 << "  carlos REPARTIDOR "
                                                                 << "EN REPARTO" << 200 << "";
            row("courier, his order in another state")
                << function << "courierA"
                << "EN REPARTO" << kRepartidor << "ENTREGADO" << 409 << "state_mismatch";
            row("courier, another courier's order") << function << "courierA"
                                                    << "EN REPARTO"
                                                    << "Otro"
                                                    << "EN REPARTO" << 403 << "order_not_assigned";
            row("courier, an order naming nobody") << function << "courierA"
                                                   << "EN REPARTO"
                                                   << ""
                                                   << "EN REPARTO" << 403 << "order_not_assigned";
            row("collector, his pickup") << function << "collectorA"
                                         << "EN CAMINO"
                                         << "Rosa Recolectora"
                                         << "EN CAMINO" << 200 << "";
            row("collector, another's pickup")
                << function << "collectorA"
                << "EN CAMINO" << kRepartidor << "EN CAMINO" << 403 << "order_not_assigned";
            row("master courier, any order") << function << "masterCourierA"
                                             << "EN REPARTO" << kRepartidor << "EN REPARTO" << 200 << "";
            row("courier whose master flag was switched off, another's order")
                << function << "formerMasterA"
                << "EN REPARTO" << kRepartidor << "EN REPARTO" << 403 << "order_not_assigned";
            row("courier whose master flag was switched off, his own order") << function << "formerMasterA"
                                                                             << "EN REPARTO"
                                                                             << "Ex Jefa"
                                                                             << "EN REPARTO" << 200 << "";
            row("platform administrator, the stored state") << function << "platform"
                                                            << "ENTREGADO" << kRepartidor << "ENTREGADO" << 200 << "";
            row("privileged key, a state the order does not hold")
                << function << "service"
                << "EN TRANSITO" << kRepartidor << "ENTREGADO" << 409 << "state_mismatch";
        }
    }
    void orderNoticeSpeaksForTheStoredOrder() {
        QFETCH(QString, function);
        QFETCH(QString, caller);
        QFETCH(QString, stored);
        QFETCH(QString, repartidor);
        QFETCH(QString, said);
        QFETCH(int, status);
        QFETCH(QString, code);
        const QString o = one("insert into ordenes (tenant_id, emisor_nombre, destinatario_nombre, estado, "
                              "repartidor_nombre) values (?::uuid, '<b>Ana</b> Emisora', 'Beto', ?, nullif(?, '')) "
                              "returning id::text",
                              {companyA.id, stored, repartidor});
        const QString numero = one("select numero_orden::text from ordenes where id = ?::uuid", {o});
        QJsonObject orden{{"id", o}, {"numero_orden", "999999"}, {"tenant_id", companyA.id}};
        orden["estado"] = said == "orden_creada" ? stored : said;
        QJsonObject body{{"orden", orden}, {"tenant_id", companyA.id}};
        if (said == "orden_creada")
            body["tipo"] = said;
        if (function == "send-order-email") {
            body["email"] = "ana@emisor.test";
        } else {
            body["telefono"] = "+535551234";
            body["tipo_destinatario"] = false;
        }
        const QString service = function == "send-order-email" ? "mail" : "whatsapp";
        const int takenBefore = taken(service, companyA.id);
        const int recordedBefore = recorded(companyA.id);

        const GatewayReply r = call(function, bearerOf(caller), body);
        QVERIFY2(r.status == status, r.body.constData());
        QCOMPARE(taken(service, companyA.id), takenBefore + (status == 200 ? 1 : 0));
        QCOMPARE(recorded(companyA.id), recordedBefore + (status == 200 ? 1 : 0));
        if (status != 200) {
            QCOMPARE(r.object().value("code").toString(), code);
            return;
        }
        const QString kind = said == "orden_creada" ? said : stored.toLower().replace(' ', '_');
        const QString text = backend.deliveredMails(service + ":" + kind, companyA.id)
                                 .last()
                                 .value("payload")
                                 .toObject()
                                 .value("texto")
                                 .toString();
        const QHash<QString, QString> phrase{{"POR ENVIAR", "fue registrado"},
                                             {"EN REPARTO", "salió a reparto"},
                                             {"EN CAMINO", "tiene al recolector en camino"},
                                             {"ENTREGADO", "fue entregado"}};
        QVERIFY2(text.contains("#" + numero + " " + phrase.value(stored)), qPrintable(text));
        QVERIFY2(!text.contains("999999"), qPrintable(text));
    }

    // A record keeps what a notice is (who, which order, which channel, to whom, the subject as written, when, the
    // outcome) and of the request only what it needs: for an order notice the address or phone, the kind, whom it
    // went to and the order's id and state; for the mass e-mail its texts and pictures, bounded. An order notice
    // kept every key of the order payload at its bound: 200 notices of one order added 7.8 MB, 42 kB each.
    void recordKeepsWhatANoticeIs() {
        const auto [c, o] = companyWithOrder({.nombre = "Envíos Uno"});
        QVERIFY(!o.isEmpty());
        const TestBackend::User admin = backend.createUser(c, "ADMINISTRADOR");
        const QString session = token(admin);
        // Every key the program's order payload has, at a length past any bound, and the mass e-mail's keys too.
        const auto relleno = [](QJsonObject body) {
            body["relleno"] = QString(1500 * 1024, QLatin1Char('x')); // within the functions' 2 MiB
            QJsonObject orden = body.value("orden").toObject();
            for (const char *key :
                 {"numero_orden", "emisor", "receptor", "direccion_destino", "fecha_entrega", "fecha_estimada_entrega",
                  "provincia_destino", "pais_destino", "repartidor", "repartidor_nombre", "entregado_por",
                  "destinatario_nombre", "foto_entrega_url", "foto_entrega", "firma_url"})
                orden[key] = QString(5000, QChar(0x00e9));
            orden["clave_nueva"] = QJsonObject{{"x", QString(1000, QLatin1Char('y'))}};
            body["orden"] = orden;
            body["titulo"] = QString(1000, QLatin1Char('t'));
            body["mensaje"] = QString(100000, QLatin1Char('m'));
            QJsonArray imagenes;
            for (int i = 0; i < 40; ++i)
                imagenes << QString("https://s.test/%1/").arg(i) + QString(600, QLatin1Char('p'));
            body["imagenes_urls"] = imagenes;
            return body;
        };
        GatewayReply r = call("send-order-email", session, relleno(aviso(c.id, o, "e@emisor.test")));
        QVERIFY2(r.status == 200, r.body.left(300).constData());
        r = call("send-order-whatsapp", session,
                 relleno(notice("send-order-whatsapp", c.id, o, "EN REPARTO", "+5355512345", true)));
        QVERIFY2(r.status == 200, r.body.left(300).constData());
        QJsonObject masivo{{"email", "e@emisor.test"},
                           {"orden", QJsonObject{{"id", "email-masivo-1"}, {"tenant_id", c.id}}},
                           {"titulo", QString(1000, QLatin1Char('t'))},
                           {"mensaje", QString(100000, QLatin1Char('m'))},
                           {"tipo", "email_masivo"},
                           {"tenant_id", c.id}};
        QJsonArray imagenes;
        for (int i = 0; i < 40; ++i)
            imagenes << QString("https://s.test/%1.png").arg(i);
        masivo["imagenes_urls"] = imagenes;
        QCOMPARE(call("send-order-email", session, masivo).status, 200);

        const QList<QVariantMap> rows = backend.query(
            "select coalesce(orden_id::text, '') as orden, asunto, destino, funcion, tipo, estado, "
            "usuario_auth_id::text as usuario, payload::text as payload, octet_length(payload::text) as bytes, "
            "pg_column_size(a.*) as fila from avisos_enviados a where tenant_id = ?::uuid order by id",
            {c.id});
        QCOMPARE(rows.size(), 3);
        const QList<QJsonObject> mails = backend.deliveredMails("mail:en_reparto", c.id);
        QCOMPARE(mails.size(), 1);
        for (const QVariantMap &row : rows) {
            qInfo("%s %s: %lld bytes kept of the request, %lld bytes the stored row",
                  qPrintable(row.value("funcion").toString()), qPrintable(row.value("tipo").toString()),
                  row.value("bytes").toLongLong(), row.value("fila").toLongLong());
            QCOMPARE(row.value("estado").toString(), QStringLiteral("enviado"));
            QCOMPARE(row.value("usuario").toString(), admin.authId);
        }
        const auto payload = [&](int i) {
            return QJsonDocument::fromJson(rows[i].value("payload").toByteArray()).object();
        };
        const QJsonObject ordenGuardada{{"id", o}, {"estado", "EN REPARTO"}};
        QCOMPARE(rows[0].value("orden").toString(), o);
        QCOMPARE(rows[0].value("destino").toString(), QStringLiteral("e@emisor.test"));
        QCOMPARE(rows[0].value("asunto").toString(), mails[0].value("payload").toObject().value("asunto").toString());
        QCOMPARE(payload(0),
                 (QJsonObject{{"email", "e@emisor.test"}, {"tipo_destinatario", false}, {"orden", ordenGuardada}}));
        QCOMPARE(rows[1].value("orden").toString(), o);
        QCOMPARE(rows[1].value("destino").toString(), QStringLiteral("+5355512345"));
        QCOMPARE(payload(1),
                 (QJsonObject{{"telefono", "+5355512345"}, {"tipo_destinatario", true}, {"orden", ordenGuardada}}));
        for (int i : {0, 1}) {
            QVERIFY2(rows[i].value("bytes").toLongLong() < 256, qPrintable(rows[i].value("payload").toString()));
            QVERIFY2(rows[i].value("fila").toLongLong() < 1024, qPrintable(rows[i].value("fila").toString()));
        }
        QCOMPARE(rows[2].value("orden").toString(), QString());
        QCOMPARE(rows[2].value("asunto").toString(), QString(300, QLatin1Char('t')));
        QCOMPARE(payload(2).keys(), (QStringList{"email", "imagenes_urls", "mensaje", "tipo", "titulo"}));
        QCOMPARE(payload(2).value("titulo").toString(), QString(300, QLatin1Char('t')));
        QCOMPARE(payload(2).value("mensaje").toString(), QString(2000, QLatin1Char('m')));
        QCOMPARE(payload(2).value("imagenes_urls").toArray().size(), 10);
        QCOMPARE(payload(2).value("imagenes_urls").toArray().first().toString(),
                 QStringLiteral("https://s.test/0.png"));
        QVERIFY2(rows[2].value("fila").toLongLong() < 6 * 1024, qPrintable(rows[2].value("fila").toString()));
    }

    // The same notice again (its order, its state, its destination and whom it is for) within the hour is
    // answered as sent and not delivered again; also when the copies come at once. The customer got the same
    // "entregado" ten times in a row. A notice of another state goes out, and so does the first state's again
    // after it: the order went back. Past the hour the same notice goes out again.
    void aNoticeIsDeliveredOnce_data() {
        QTest::addColumn<QString>("function");
        QTest::addColumn<QString>("to");
        QTest::addColumn<bool>("toRecipient");
        QTest::newRow("e-mail, the sender") << "send-order-email"
                                            << "e@emisor.test" << false;
        QTest::newRow("e-mail, the recipient") << "send-order-email"
                                               << "d@destino.test" << true;
        QTest::newRow("WhatsApp, the sender") << "send-order-whatsapp"
                                              << "+535551234" << false;
        QTest::newRow("WhatsApp, the recipient") << "send-order-whatsapp"
                                                 << "+5355512345" << true;
    }
    void aNoticeIsDeliveredOnce() {
        QFETCH(QString, function);
        QFETCH(QString, to);
        QFETCH(bool, toRecipient);
        const auto [c, o] = companyWithOrder();
        QVERIFY(!o.isEmpty());
        const QString courier =
            token(backend.createUser({.rol = "REPARTIDOR", .tenantId = c.id, .nombre = kRepartidor}));
        const QString service = function == "send-order-email" ? "mail" : "whatsapp";
        const QString ordenId = o;
        const auto estado = [&](const QString &e) {
            return backend.exec("update ordenes set estado = ? where id = ?::uuid", {e, ordenId});
        };
        QVERIFY(estado("ENTREGADO"));
        const QJsonObject entregado = notice(function, c.id, o, "ENTREGADO", to, toRecipient);
        for (int i = 0; i < 4; ++i) {
            const GatewayReply r = call(function, courier, entregado);
            QVERIFY2(r.status == 200, r.body.constData());
            QCOMPARE(r.object().value("success").toBool(), true);
            QCOMPARE(r.object().value("ya_enviado").toBool(), i > 0);
        }
        QCOMPARE(taken(service, c.id), 1);
        QCOMPARE(backend.deliveredMails(service + ":entregado", c.id).size(), 1);
        // The other person of the order is told on his own.
        const QJsonObject otro =
            function == "send-order-email"
                ? notice(function, c.id, o, "ENTREGADO", toRecipient ? "e@emisor.test" : "d@destino.test", !toRecipient)
                : notice(function, c.id, o, "ENTREGADO", toRecipient ? "+535551234" : "+5355512345", !toRecipient);
        QCOMPARE(call(function, courier, otro).status, 200);
        QCOMPARE(taken(service, c.id), 2);

        // Another state goes out, and the first one after it; six copies at once make one delivery.
        QVERIFY(estado("EN REPARTO"));
        QCOMPARE(call(function, courier, notice(function, c.id, o, "EN REPARTO", to, toRecipient)).status, 200);
        QVERIFY(estado("ENTREGADO"));
        QCOMPARE(call(function, courier, entregado).status, 200);
        QCOMPARE(taken(service, c.id), 4);
        QVERIFY(estado("ATRASADO"));
        const QList<GatewayReply> replies =
            atOnce(function, courier, notice(function, c.id, o, "ATRASADO", to, toRecipient), 6);
        int told = 0;
        for (const GatewayReply &r : replies) {
            QVERIFY2(r.status == 200, r.body.constData());
            told += r.object().value("ya_enviado").toBool() ? 0 : 1;
        }
        QCOMPARE(told, 1);
        QCOMPARE(backend.deliveredMails(service + ":atrasado", c.id).size(), 1);
        QCOMPARE(taken(service, c.id), 5);
        // Every copy is recorded as such and counts against the limits.
        QCOMPARE(one("select count(*) from avisos_enviados where tenant_id = ?::uuid and estado = 'repetido'", {c.id}),
                 QStringLiteral("8"));

        // An hour and a minute later.
        QVERIFY(backend.exec("update avisos_enviados set created_at = created_at - interval '61 minutes' where "
                             "tenant_id = ?::uuid",
                             {c.id}));
        const GatewayReply tarde = call(function, courier, notice(function, c.id, o, "ATRASADO", to, toRecipient));
        QVERIFY2(tarde.status == 200, tarde.body.constData());
        QCOMPARE(tarde.object().value("ya_enviado").toBool(), false);
        QCOMPARE(taken(service, c.id), 6);
    }

    // An order's creation is told by its kind ("orden_creada") or by its state POR ENVIAR without a kind: both
    // tell the same, so either after the other is a repeat. A caller that alternated them had six deliveries of one
    // notice in a minute.
    void aCreationIsOneNoticeByEitherName_data() { aNoticeIsDeliveredOnce_data(); }
    void aCreationIsOneNoticeByEitherName() {
        QFETCH(QString, function);
        QFETCH(QString, to);
        QFETCH(bool, toRecipient);
        const auto [c, o] = companyWithOrder();
        QVERIFY(!o.isEmpty());
        QVERIFY(backend.exec("update ordenes set estado = 'POR ENVIAR' where id = ?::uuid", {o}));
        const QString admin = token(backend.createUser(c, "ADMINISTRADOR"));
        for (int i = 0; i < 6; ++i) {
            QJsonObject body = notice(function, c.id, o, "POR ENVIAR", to, toRecipient);
            if (i % 2 == 0)
                body["tipo"] = "orden_creada";
            const GatewayReply r = call(function, admin, body);
            QVERIFY2(r.status == 200, r.body.constData());
            QCOMPARE(r.object().value("ya_enviado").toBool(), i > 0);
        }
        QCOMPARE(taken(function == "send-order-email" ? "mail" : "whatsapp", c.id), 1);
    }

    // The sender and the recipient of an order share one phone (a customer who ships to himself): each is told
    // as what he is, the recipient's notice is no repeat of the sender's.
    void bothPeopleOnOnePhoneAreToldApart() {
        const auto [c, primera] = companyWithOrder();
        QVERIFY(!primera.isEmpty());
        const QString o = orden(c, "E", "D", "555-1234"); // the sender's phone, +535551234
        QVERIFY(!o.isEmpty());
        const QString courier =
            token(backend.createUser({.rol = "REPARTIDOR", .tenantId = c.id, .nombre = kRepartidor}));
        for (const bool toRecipient : {false, true}) {
            const GatewayReply r =
                call("send-order-whatsapp", courier,
                     notice("send-order-whatsapp", c.id, o, "EN REPARTO", "+535551234", toRecipient));
            QVERIFY2(r.status == 200, r.body.constData());
            QCOMPARE(r.object().value("ya_enviado").toBool(), false);
        }
        QCOMPARE(taken("whatsapp", c.id), 2);
        // Sent again to either, it is a repeat.
        const GatewayReply otraVez = call("send-order-whatsapp", courier,
                                          notice("send-order-whatsapp", c.id, o, "EN REPARTO", "+535551234", true));
        QCOMPARE(otraVez.object().value("ya_enviado").toBool(), true);
        QCOMPARE(taken("whatsapp", c.id), 2);
    }

    // Control characters, NUL, half of a UTF-16 pair and multi-byte characters anywhere in a request: a notice
    // is refused with 400 when they are in its address or phone, and otherwise goes out with its texts cleaned and
    // its record within its bounds. A control character takes six bytes escaped, so texts cut by characters
    // passed every cut and then broke the record's size check (500), and PostgreSQL's JSON refuses a NUL and
    // half a pair (500).
    void oddCharacters_data() {
        QTest::addColumn<QString>("function");
        QTest::addColumn<QString>("kind");       // "order" or "masivo"
        QTest::addColumn<QJsonObject>("change"); // keys replacing the body's (in `orden` for orden/…)
        QTest::addColumn<int>("status");
        const QString c1 = QString(300, QChar(0x01));
        QJsonObject todo{{"titulo", c1}, {"mensaje", QString(2000, QChar(0x02))}};
        QJsonArray imagenes;
        for (int i = 0; i < 10; ++i)
            imagenes << QString(500, QChar(0x03));
        todo["imagenes_urls"] = imagenes;
        for (const char *key : {"numero_orden", "emisor", "receptor", "direccion_destino", "provincia_destino",
                                "pais_destino", "repartidor", "repartidor_nombre", "entregado_por",
                                "destinatario_nombre", "foto_entrega_url", "foto_entrega", "firma_url"})
            todo[QString("orden/") + key] = c1;
        for (const QString function : {"send-order-email", "send-order-whatsapp"}) {
            const QByteArray f = function.toUtf8();
            QTest::addRow("%s: control characters in every key at its bound", f.constData())
                << function << "order" << todo << 200;
            QTest::addRow("%s: a NUL in a key the notice does not use", f.constData())
                << function << "order" << QJsonObject{{"orden/emisor", "Ana @NUL@"}} << 200;
            QTest::addRow("%s: half a UTF-16 pair in a key the notice does not use", f.constData())
                << function << "order" << QJsonObject{{"orden/receptor", "Beto @SURROGATE@"}, {"titulo", "@SURROGATE@"}}
                << 200;
            QTest::addRow("%s: a NUL in the address", f.constData())
                << function << "order" << QJsonObject{{function == "send-order-email" ? "email" : "telefono", "@NUL@"}}
                << 400;
            QTest::addRow("%s: half a UTF-16 pair in the address", f.constData())
                << function << "order"
                << QJsonObject{{function == "send-order-email" ? "email" : "telefono", "@SURROGATE@"}} << 400;
        }
        QTest::newRow("mass e-mail: control, NUL, broken and multi-byte characters in its texts")
            << "send-order-email"
            << "masivo"
            << QJsonObject{{"titulo", "Aviso\t\r\n@NUL@" + c1 + QString::fromUtf8("ñ€😀").repeated(200) + "@SURROGATE@"},
                           {"mensaje", QString::fromUtf8("Línea 1\nLínea\t2 @NUL@\x07@SURROGATE@") +
                                           QString(3000, QChar(0x1b)) + QString::fromUtf8("😀").repeated(3000)}}
            << 200;
        QTest::newRow("mass e-mail: a NUL in the address")
            << "send-order-email"
            << "masivo" << QJsonObject{{"email", "e@emisor.test@NUL@"}} << 400;
    }
    void oddCharacters() {
        QFETCH(QString, function);
        QFETCH(QString, kind);
        QFETCH(QJsonObject, change);
        QFETCH(int, status);
        const auto [c, o] = companyWithOrder();
        QVERIFY(!o.isEmpty());
        const QString admin = token(backend.createUser(c, "ADMINISTRADOR"));
        QJsonObject body = kind == "masivo"
                               ? QJsonObject{{"email", "e@emisor.test"},
                                             {"orden", QJsonObject{{"id", "email-masivo-1"}, {"tenant_id", c.id}}},
                                             {"titulo", "Aviso"},
                                             {"mensaje", "Hola"},
                                             {"tipo", "email_masivo"},
                                             {"tenant_id", c.id}}
                               : notice(function, c.id, o, "EN REPARTO",
                                        function == "send-order-email" ? "e@emisor.test" : "+535551234", false);
        QJsonObject orden = body.value("orden").toObject();
        for (auto it = change.begin(); it != change.end(); ++it) {
            if (it.key().startsWith("orden/"))
                orden[it.key().mid(6)] = it.value();
            else
                body[it.key()] = it.value();
        }
        body["orden"] = orden;
        // JSON escapes QJsonDocument does not write: a NUL and half of a UTF-16 pair.
        const QByteArray raw = QJsonDocument(body)
                                   .toJson(QJsonDocument::Compact)
                                   .replace("@NUL@", "\\u0000")
                                   .replace("@SURROGATE@", "\\ud83d");
        const QString service = function == "send-order-email" ? "mail" : "whatsapp";

        const GatewayReply r = callRaw(function, admin, raw);
        QVERIFY2(r.status == status, r.body.constData());
        QCOMPARE(taken(service, c.id), status == 200 ? 1 : 0);
        const QList<QVariantMap> rows = records(c.id);
        QCOMPARE(rows.size(), status == 200 ? 1 : 0);
        if (status != 200) {
            QCOMPARE(r.object().value("code").toString(), QStringLiteral("invalid_request"));
            return;
        }
        const QString kept = rows.first().value("payload").toString();
        QVERIFY2(rows.first().value("bytes").toLongLong() <= (kind == "masivo" ? 2600 : 256), qPrintable(kept));
        // As stored (escaped JSON), a control character but a line break or a tab would show as one of these.
        for (const char *escaped : {"\\u00", "\\r", "\\b", "\\f"})
            QVERIFY2(!kept.contains(QLatin1String(escaped)), qPrintable(kept));
        QVERIFY2(!kept.contains(QChar(0xfffd)) || kind == "masivo", qPrintable(kept));
        if (kind != "masivo")
            return;
        const QJsonObject mail = backend.deliveredMails("mail:email_masivo", c.id).first().value("payload").toObject();
        const QString subject = mail.value("asunto").toString();
        QVERIFY2(subject.startsWith("Aviso ") && subject.contains(QString::fromUtf8("ñ€😀")), qPrintable(subject));
        for (const QString &text : {subject, mail.value("texto").toString()})
            for (const QChar ch : text)
                QVERIFY2(ch.unicode() >= 0x20 || ch == '\n' || ch == '\t', qPrintable(text));
        const QJsonObject record = QJsonDocument::fromJson(kept.toUtf8()).object();
        QVERIFY(record.value("titulo").toString().toUtf8().size() <= 300);
        QVERIFY(record.value("mensaje").toString().toUtf8().size() <= 2000);
        QVERIFY2(record.value("mensaje").toString().startsWith(QString::fromUtf8("Línea 1\nLínea\t2 ")),
                 qPrintable(kept));
    }

    // Records past the retention (30 days, far beyond the one-minute windows of the limits) go as new ones come,
    // whichever company and function they were of; younger ones stay.
    void recordsPastTheRetentionGo() {
        const auto [c, o] = companyWithOrder();
        QVERIFY(!o.isEmpty());
        const TestBackend::Company quiet = backend.createCompany(); // sends nothing any more
        // Stored now and then made old: a record stored old would be pruned by its own storing.
        const auto old = [&](const TestBackend::Company &company, const QString &function, int days) {
            const QString id = one("insert into avisos_enviados (funcion, tenant_id, destino, tipo, estado, payload) "
                                   "values (?, ?::uuid, 'e@emisor.test', 'en_reparto', 'enviado', '{}') returning id",
                                   {function, company.id});
            QVERIFY(
                backend.exec("update avisos_enviados set created_at = now() - make_interval(days => ?) where id = ?",
                             {days, id.toLongLong()}));
        };
        old(c, "send-order-email", 31);
        old(c, "send-order-whatsapp", 45);
        old(c, "send-order-email", 29);
        old(quiet, "send-order-email", 31);
        const auto ages = [&](const TestBackend::Company &company) {
            QList<int> days;
            for (const QVariantMap &row :
                 backend.query("select extract(day from now() - created_at)::int as days from avisos_enviados "
                               "where tenant_id = ?::uuid order by created_at",
                               {company.id}))
                days << row.value("days").toInt();
            return days;
        };
        const GatewayReply r =
            call("send-order-email", token(backend.createUser(c, "ADMINISTRADOR")), aviso(c.id, o, "e@emisor.test"));
        QVERIFY2(r.status == 200, r.body.constData());
        QCOMPARE(ages(c), (QList<int>{29, 0}));
        QCOMPARE(ages(quiet), QList<int>{});
    }

    // WhatsApp: the number must be one the order holds for the person `tipo_destinatario` names.
    void whatsApp_data() {
        QTest::addColumn<QJsonValue>("toRecipient");
        QTest::addColumn<QString>("phone");
        QTest::addColumn<int>("status");
        QTest::addColumn<QString>("to");
        QTest::newRow("recipient, the order's phone") << QJsonValue(true) << "+13055551234" << 200 << "+13055551234";
        QTest::newRow("sender, his phone as the program writes it")
            << QJsonValue(false) << "+535551234" << 200 << "+535551234";
        QTest::newRow("recipient, the sender's phone") << QJsonValue(true) << "+535551234" << 403 << "";
        QTest::newRow("an outside number") << QJsonValue(false) << "+15550001111" << 403 << "";
        QTest::newRow("no recipient flag") << QJsonValue() << "+13055551234" << 400 << "";
        QTest::newRow("a text for the flag") << QJsonValue("true") << "+13055551234" << 400 << "";
    }
    void whatsApp() {
        QFETCH(QJsonValue, toRecipient);
        QFETCH(QString, phone);
        QFETCH(int, status);
        QFETCH(QString, to);
        QJsonObject body{{"telefono", phone},
                         {"orden", QJsonObject{{"id", ordenA}, {"estado", "EN REPARTO"}, {"tenant_id", companyA.id}}},
                         {"tenant_id", companyA.id}};
        if (!toRecipient.isNull())
            body["tipo_destinatario"] = toRecipient;
        const int before = taken("whatsapp", companyA.id);
        const GatewayReply r = call("send-order-whatsapp", token(users["courierA"]), body);
        QVERIFY2(r.status == status, r.body.constData());
        QCOMPARE(taken("whatsapp", companyA.id), before + (status == 200 ? 1 : 0));
        if (status != 200)
            return;
        const QJsonObject sent = backend.deliveredMails("whatsapp:en_reparto", companyA.id).last();
        QCOMPARE(sent.value("payload").toObject().value("telefono").toString(), to);
        const QString text = sent.value("payload").toObject().value("texto").toString();
        QVERIFY2(text.contains("salió a reparto"), qPrintable(text));
    }

    // Read, write nothing: a suspended user, or one of an inactive company, sends no WhatsApp either.
    void readOnlyCallersSendNoWhatsApp_data() {
        QTest::addColumn<QString>("caller");
        QTest::addColumn<QString>("company");
        QTest::newRow("suspended courier") << "suspendedA"
                                           << "A";
        QTest::newRow("administrator of an inactive company") << "adminInactive"
                                                              << "inactive";
    }
    void readOnlyCallersSendNoWhatsApp() {
        QFETCH(QString, caller);
        QFETCH(QString, company);
        const TestBackend::Company &c = company == "A" ? companyA : inactive;
        const QJsonObject body{
            {"telefono", "+535551234"},
            {"tipo_destinatario", false},
            {"orden", QJsonObject{{"id", company == "A" ? ordenA : ordenInactiva}, {"estado", "EN REPARTO"}}},
            {"tenant_id", c.id}};
        const int takenBefore = taken("whatsapp", c.id);
        const int recordedBefore = recorded(c.id);
        const GatewayReply r = call("send-order-whatsapp", bearerOf(caller), body);
        QVERIFY2(r.status == 403, r.body.constData());
        QCOMPARE(r.object().value("code").toString(), QStringLiteral("read_only"));
        QCOMPARE(taken("whatsapp", c.id), takenBefore);
        QCOMPARE(recorded(c.id), recordedBefore);
        // The same notice from a user who may write goes out.
        if (company == "A")
            QCOMPARE(call("send-order-whatsapp", bearerOf("courierA"), body).status, 200);
    }

    // A caller, and a company, send only their share a minute: beyond it 429, and nothing goes out.
    void limits() {
        const auto [c, o] = companyWithOrder();
        QVERIFY(!o.isEmpty());
        QVERIFY(backend.exec("insert into avisos_limites (tenant_id, por_minuto_usuario, por_minuto_empresa) values "
                             "(?::uuid, 3, 5)",
                             {c.id}));
        const QString courier =
            token(backend.createUser({.rol = "REPARTIDOR", .tenantId = c.id, .nombre = kRepartidor}));
        const QString admin = token(backend.createUser(c, "ADMINISTRADOR"));
        // A notice of an order of its own each: a copy of one would not be delivered again.
        QStringList ordenes{o};
        for (int i = 0; i < 6; ++i)
            ordenes << orden(c, "E", "D", "");
        for (int i = 0; i < 3; ++i)
            QCOMPARE(call("send-order-email", courier, aviso(c.id, ordenes[i], "e@emisor.test")).status, 200);
        GatewayReply r = call("send-order-email", courier, aviso(c.id, ordenes[3], "e@emisor.test"));
        QCOMPARE(r.status, 429);
        QCOMPARE(r.headers.value("retry-after"), QByteArray("60"));
        // Another caller of the company still has his share, up to the company's.
        QCOMPARE(call("send-order-email", admin, aviso(c.id, ordenes[4], "e@emisor.test")).status, 200);
        QCOMPARE(call("send-order-email", admin, aviso(c.id, ordenes[5], "e@emisor.test")).status, 200);
        QCOMPARE(call("send-order-email", admin, aviso(c.id, ordenes[6], "e@emisor.test")).status, 429);
        QCOMPARE(taken("mail", c.id), 5);
        // The limits are per function: WhatsApp keeps its own.
        QVERIFY(backend.exec("update ordenes set telefono_destinatario = '55512345' where id = ?::uuid", {o}));
        r = call("send-order-whatsapp", courier,
                 {{"telefono", "+5355512345"},
                  {"tipo_destinatario", true},
                  {"orden", QJsonObject{{"id", o}, {"estado", "EN REPARTO"}}},
                  {"tenant_id", c.id}});
        QVERIFY2(r.status == 200, r.body.constData());
    }

    // A service that refuses: the call fails (502), the notice is recorded as failed, nothing counts as sent.
    void aServiceThatFails() {
        const auto [c, o] = companyWithOrder();
        QVERIFY(!o.isEmpty());
        const QString admin = token(backend.createUser(c, "ADMINISTRADOR"));
        backend.setOutsideService("mail", c.id, 503);
        const GatewayReply r = call("send-order-email", admin, aviso(c.id, o, "e@emisor.test"));
        backend.setOutsideService("mail", c.id, 0);
        QCOMPARE(r.status, 502);
        QCOMPARE(one("select estado from avisos_enviados where tenant_id = ?::uuid", {c.id}),
                 QStringLiteral("fallido"));
        QVERIFY(backend.functionCalls("send-order-email", c.id).isEmpty());
        QCOMPARE(taken("mail", c.id), 0);
        QCOMPARE(call("send-order-email", admin, aviso(c.id, o, "e@emisor.test")).status, 200);
        QCOMPARE(taken("mail", c.id), 1);
    }

    // The functions route takes a plain function name and a bounded body, as the hosted edge does.
    void routeAndBody_data() {
        QTest::addColumn<QString>("path");
        QTest::addColumn<int>("status");
        QTest::newRow("another function's name, then ..") << "crear-empresa/../send-order-email" << 404;
        QTest::newRow("encoded dots") << "crear-empresa/%2e%2e/send-order-email" << 404;
        QTest::newRow("an encoded slash in the name") << "send-order-email%2F..%2Fcrear-empresa" << 404;
        QTest::newRow("a dot segment after the name") << "send-order-email/./x" << 404;
        QTest::newRow("unknown function") << "no-existe" << 404;
        QTest::newRow("the plain name") << "send-order-email" << 403;
    }
    void routeAndBody() {
        QFETCH(QString, path);
        QFETCH(int, status);
        // Raw socket: an HTTP client would remove the dot segments itself.
        const QUrl base(backend.url());
        QTcpSocket socket;
        socket.connectToHost(base.host(), quint16(base.port()));
        QVERIFY(socket.waitForConnected(kEsperaLarga));
        const QByteArray body = QJsonDocument(aviso(companyB.id, ordenB, "ana@emisor.test")).toJson();
        socket.write("POST /functions/v1/" + path.toUtf8() + " HTTP/1.1\r\nHost: x\r\nConnection: close\r\napikey: " +
                     backend.anonKey().toUtf8() + "\r\nAuthorization: Bearer " + token(users["adminA"]).toUtf8() +
                     "\r\nContent-Type: application/json\r\nContent-Length: " + QByteArray::number(body.size()) +
                     "\r\n\r\n" + body);
        QByteArray answer;
        while (!answer.contains("\r\n\r\n") && socket.waitForReadyRead(kEsperaLarga))
            answer += socket.readAll();
        QVERIFY2(answer.startsWith("HTTP/1.1 " + QByteArray::number(status)), answer.constData());
    }

    // A body over the functions' bound is refused before it is read; one within it works.
    void bodiesAreBounded() {
        const QUrl base(backend.url());
        QTcpSocket socket;
        socket.connectToHost(base.host(), quint16(base.port()));
        QVERIFY(socket.waitForConnected(kEsperaLarga));
        socket.write(
            "POST /functions/v1/send-order-email HTTP/1.1\r\nHost: x\r\napikey: " + backend.anonKey().toUtf8() +
            "\r\nContent-Type: application/json\r\nContent-Length: " + QByteArray::number(3 * 1024 * 1024) +
            "\r\n\r\n{");
        QByteArray answer;
        while (!answer.contains("\r\n\r\n") && socket.waitForReadyRead(kEsperaLarga))
            answer += socket.readAll();
        QVERIFY2(answer.startsWith("HTTP/1.1 413"), answer.constData());

        QJsonObject body = aviso(companyA.id, ordenA, "ana@emisor.test");
        body["relleno"] = QString(1024 * 1024, QLatin1Char('x'));
        const GatewayReply r = call("send-order-email", token(users["adminA"]), body);
        QVERIFY2(r.status == 200, r.body.left(300).constData());
    }

    // A test's fault at the edge answers in the function's place: the function never runs.
    void edgeFaults() {
        const QString admin = token(users["adminA"]);
        const int before = recorded(companyA.id);
        backend.setFunctionBehaviour("send-order-email", companyA.id, 500);
        const GatewayReply r = call("send-order-email", admin, aviso(companyA.id, ordenA, "ana@emisor.test"));
        backend.clearFunctionBehaviour("send-order-email", companyA.id);
        QCOMPARE(r.status, 500);
        QCOMPARE(recorded(companyA.id), before);
    }
};

QUENZAR_TEST_MAIN(TestFuncionesAvisos)
#include "tst_funciones_avisos.moc"
