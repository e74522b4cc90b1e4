// quenzar-test: backend
#include "gateway_http.h"
#include "support/test_app.h"
#include "support/test_backend.h"

#include <QJsonArray>
#include <QTcpSocket>
#include <QUrl>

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
        return gatewayRequest("POST", backend.url() + "/functions/v1/" + function,
                              callerHeaders(backend.anonKey(), bearer),
                              QJsonDocument(body).toJson(QJsonDocument::Compact));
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
    QString orden(const TestBackend::Company &c, const QString &emisor, const QString &destinatario,
                  const QString &telefonoDestinatario) {
        return one("insert into ordenes (tenant_id, emisor_nombre, destinatario_nombre, telefono_destinatario, "
                   "estado) values (?::uuid, ?, ?, ?, 'EN REPARTO') returning id::text",
                   {c.id, emisor, destinatario, telefonoDestinatario});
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
        users["courierA"] = backend.createUser(companyA, "REPARTIDOR");
        users["suspendedA"] =
            backend.createUser({.rol = "REPARTIDOR", .tenantId = companyA.id, .extra = {{"cuenta_suspendida", true}}});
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
        const QString ordenId = company == "A" ? ordenA : company == "B" ? ordenB : ordenInactiva;
        QJsonObject body = aviso(c.id, ordenId, "ana@emisor.test");
        for (auto it = change.begin(); it != change.end(); ++it) {
            QJsonValue v = it.value();
            if (it.key() == "orden") {
                QJsonObject o = v.toObject();
                const QString id = o.value("id").toString();
                o["id"] = id == "A" ? ordenA : id == "B" ? ordenB : id;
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
        QCOMPARE(last.value("payload").toObject(), body);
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
                         {"orden", QJsonObject{{"id", ordenA}, {"estado", "ENTREGADO"}, {"tenant_id", companyA.id}}},
                         {"tenant_id", companyA.id}};
        if (!toRecipient.isNull())
            body["tipo_destinatario"] = toRecipient;
        const int before = taken("whatsapp", companyA.id);
        const GatewayReply r = call("send-order-whatsapp", token(users["courierA"]), body);
        QVERIFY2(r.status == status, r.body.constData());
        QCOMPARE(taken("whatsapp", companyA.id), before + (status == 200 ? 1 : 0));
        if (status != 200)
            return;
        const QJsonObject sent = backend.deliveredMails("whatsapp:entregado", companyA.id).last();
        QCOMPARE(sent.value("payload").toObject().value("telefono").toString(), to);
        const QString text = sent.value("payload").toObject().value("texto").toString();
        QVERIFY2(text.contains("fue entregado"), qPrintable(text));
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
        const TestBackend::Company c = backend.createCompany();
        QVERIFY(backend.exec("insert into emisores (tenant_id, nombre, email) values (?::uuid, 'E', 'e@emisor.test')",
                             {c.id}));
        const QString o = orden(c, "E", "D", "");
        QVERIFY(backend.exec("insert into avisos_limites (tenant_id, por_minuto_usuario, por_minuto_empresa) values "
                             "(?::uuid, 3, 5)",
                             {c.id}));
        const QString courier = token(backend.createUser(c, "REPARTIDOR"));
        const QString admin = token(backend.createUser(c, "ADMINISTRADOR"));
        const QJsonObject body = aviso(c.id, o, "e@emisor.test");
        for (int i = 0; i < 3; ++i)
            QCOMPARE(call("send-order-email", courier, body).status, 200);
        GatewayReply r = call("send-order-email", courier, body);
        QCOMPARE(r.status, 429);
        QCOMPARE(r.headers.value("retry-after"), QByteArray("60"));
        // Another caller of the company still has his share, up to the company's.
        QCOMPARE(call("send-order-email", admin, body).status, 200);
        QCOMPARE(call("send-order-email", admin, body).status, 200);
        QCOMPARE(call("send-order-email", admin, body).status, 429);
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
        const TestBackend::Company c = backend.createCompany();
        QVERIFY(backend.exec("insert into emisores (tenant_id, nombre, email) values (?::uuid, 'E', 'e@emisor.test')",
                             {c.id}));
        const QString o = orden(c, "E", "D", "");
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
        QVERIFY(socket.waitForConnected(5000));
        const QByteArray body = QJsonDocument(aviso(companyB.id, ordenB, "ana@emisor.test")).toJson();
        socket.write("POST /functions/v1/" + path.toUtf8() + " HTTP/1.1\r\nHost: x\r\nConnection: close\r\napikey: " +
                     backend.anonKey().toUtf8() + "\r\nAuthorization: Bearer " + token(users["adminA"]).toUtf8() +
                     "\r\nContent-Type: application/json\r\nContent-Length: " + QByteArray::number(body.size()) +
                     "\r\n\r\n" + body);
        QByteArray answer;
        while (!answer.contains("\r\n\r\n") && socket.waitForReadyRead(20000))
            answer += socket.readAll();
        QVERIFY2(answer.startsWith("HTTP/1.1 " + QByteArray::number(status)), answer.constData());
    }

    // A body over the functions' bound is refused before it is read; one within it works.
    void bodiesAreBounded() {
        const QUrl base(backend.url());
        QTcpSocket socket;
        socket.connectToHost(base.host(), quint16(base.port()));
        QVERIFY(socket.waitForConnected(5000));
        socket.write(
            "POST /functions/v1/send-order-email HTTP/1.1\r\nHost: x\r\napikey: " + backend.anonKey().toUtf8() +
            "\r\nContent-Type: application/json\r\nContent-Length: " + QByteArray::number(3 * 1024 * 1024) +
            "\r\n\r\n{");
        QByteArray answer;
        while (!answer.contains("\r\n\r\n") && socket.waitForReadyRead(20000))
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
