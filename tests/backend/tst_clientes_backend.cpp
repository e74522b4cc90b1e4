// quenzar-test: backend
#include "gateway_http.h"
#include "support/test_app.h"
#include "support/test_backend.h"

#include <QTest>

// The backend side of the customers pages: the bulk delete and usage functions under each role, and the mass
// e-mail of the notice function, which goes only to the company's own senders and escapes what it carries.
class TestClientesBackend : public QObject {
    Q_OBJECT

    TestBackend &backend = TestBackend::instance();

    static QByteArray json(const QJsonObject &o) { return QJsonDocument(o).toJson(QJsonDocument::Compact); }

    // Signs in anew on each call. An answer without access_token gives an empty string instead of
    // failing here, so a failed sign-in shows up only in the checks the calling test makes
    // afterwards.
    QString token(const TestBackend::User &u) const {
        return backend.signIn(u.email, u.password).value("access_token").toString();
    }

    // Inserts straight into the database, past the gateway, and gives back the new id as text. A
    // null QString is stored as SQL NULL, while an empty but non-null one is stored as an empty
    // string; the mass mail test relies on that difference.
    QString emisor(const QString &tenant, const QString &email) const {
        return backend
            .query("insert into emisores (tenant_id, nombre, email) values (?::uuid, 'E', ?) returning id::text as id",
                   {tenant, email.isNull() ? QVariant(QMetaType::fromType<QString>()) : QVariant(email)})
            .value(0)
            .value("id")
            .toString();
    }

    // The keys of args must match the parameter names of the database function, since PostgREST
    // binds them by name. The role under test comes from accessToken alone; the anon key goes
    // along with every call.
    GatewayReply rpc(const QString &funcion, const QString &accessToken, const QJsonObject &args) const {
        return gatewayRequest("POST", backend.url() + "/rest/v1/rpc/" + funcion,
                              callerHeaders(backend.anonKey(), accessToken), json(args));
    }

    // The defaults let the address test vary only the recipient, while the escaping test fills in
    // all the fields. The tenant travels twice, at the top level and inside orden, and both copies
    // come from the same argument.
    GatewayReply correoMasivo(const QString &accessToken, const QString &tenant, const QString &email,
                              const QJsonArray &imagenes = {}, const QString &titulo = "Aviso",
                              const QString &mensaje = "Hola") const {
        const QJsonObject body{
            {"email", email},           {"orden", QJsonObject{{"id", "email-masivo-1"}, {"tenant_id", tenant}}},
            {"titulo", titulo},         {"mensaje", mensaje},
            {"tipo", "email_masivo"},   {"tenant_id", tenant},
            {"imagenes_urls", imagenes}};
        return gatewayRequest("POST", backend.url() + "/functions/v1/send-order-email",
                              callerHeaders(backend.anonKey(), accessToken), json(body));
    }

private Q_SLOTS:
    // A failure here makes Qt Test skip the test functions, so an absent backend is reported once
    // with its problem.
    void initTestCase() { QVERIFY2(backend.available(), qPrintable(backend.problem())); }

    void massMailGoesOnlyToTheCompanysSenders_data() {
        // The column holds a key that the test looks up in its own table of addresses. A key
        // missing there would yield an empty string and so behave like "none".
        QTest::addColumn<QString>("direccion"); // "own", "own-case", "other", "stranger", "none", "empty"
        QTest::addColumn<int>("status");
        QTest::newRow("a sender of the company") << "own" << 200;
        QTest::newRow("the same address in other letters and blanks") << "own-case" << 200;
        QTest::newRow("a sender of another company") << "other" << 403;
        QTest::newRow("an address of nobody") << "stranger" << 403;
        // An empty address is expected to be refused as a malformed request (400), unlike a
        // well-formed address that is not among the company's senders (403).
        QTest::newRow("a sender without e-mail does not make an empty one valid") << "none" << 400;
    }
    void massMailGoesOnlyToTheCompanysSenders() {
        QFETCH(QString, direccion);
        QFETCH(int, status);
        // The function runs once for each data row, so each row gets companies of its own and the
        // counts by mine.id below are not mixed with those of earlier rows.
        const TestBackend::Company mine = backend.createCompany();
        const TestBackend::Company other = backend.createCompany();
        const TestBackend::User admin = backend.createUser(mine, "ADMINISTRADOR");
        emisor(mine.id, "ana@correo.test");
        // This sender has a NULL e-mail. It is here for the "none" row: a comparison that treated
        // NULL as empty would find a match for the empty address.
        emisor(mine.id, QString());
        emisor(other.id, "otro@correo.test");
        const QHash<QString, QString> direcciones{{"own", "ana@correo.test"},
                                                  {"own-case", " ANA@Correo.Test "},
                                                  {"other", "otro@correo.test"},
                                                  {"stranger", "nadie@correo.test"},
                                                  {"none", ""}};
        // The caller and the tenant are always the administrator's own, even for "other", so a 403
        // can come only from the address.
        const GatewayReply r = correoMasivo(token(admin), mine.id, direcciones.value(direccion));
        QVERIFY2(r.status == status, qPrintable(QString::number(r.status) + " " + r.body));
        // The status alone would not show that nothing was sent: a refused request must leave
        // neither a recorded call nor a delivered mail, an accepted one exactly one of each.
        QCOMPARE(backend.functionCalls("send-order-email", mine.id).size(), status == 200 ? 1 : 0);
        QCOMPARE(backend.deliveredMails("mail:email_masivo", mine.id).size(), status == 200 ? 1 : 0);
    }

    // The title and message are text in the mail, whatever they hold; pictures are web addresses only.
    void massMailEscapesWhatItCarries() {
        const TestBackend::Company mine = backend.createCompany();
        const TestBackend::User admin = backend.createUser(mine, "EMPLEADO");
        emisor(mine.id, "ana@correo.test");
        // The second picture must vanish because of its scheme. The third starts with https and
        // stays, so its quote has to be escaped to keep onerror inside the src value.
        const GatewayReply r = correoMasivo(
            token(admin), mine.id, "ana@correo.test",
            QJsonArray{"https://cdn.test/a.jpg", "javascript:alert(1)", "https://cdn.test/b.jpg\" onerror=\"x"},
            "<img src=x onerror=alert(1)>", "Hola & \"adiós\"\n<a href='x'>clic</a>");
        QCOMPARE(r.status, 200);
        const auto correos = backend.deliveredMails("mail:email_masivo", mine.id);
        // Must come before first(), which needs a non-empty list.
        QCOMPARE(correos.size(), 1);
        QCOMPARE(correos.first().value("email").toString(), QStringLiteral("ana@correo.test"));
        const QJsonObject mail = correos.first().value("payload").toObject();
        // The subject is not HTML, so the title arrives there unescaped; only the body carries the
        // escaped form.
        QCOMPARE(mail.value("asunto").toString(), QStringLiteral("<img src=x onerror=alert(1)>"));
        const QString html = mail.value("html").toString();
        // The newline becomes a real <br> while the message's own tags become entities, so
        // escaping has to precede the line break replacement. The comparison is exact: any change
        // to the mail's markup has to be made here too.
        QCOMPARE(html, QStringLiteral("<h1>&lt;img src=x onerror=alert(1)&gt;</h1>"
                                      "<p>Hola &amp; &quot;adiós&quot;<br>&lt;a href=&#39;x&#39;&gt;clic&lt;/a&gt;</p>"
                                      "<img src=\"https://cdn.test/a.jpg\" alt=\"\">"
                                      "<img src=\"https://cdn.test/b.jpg&quot; onerror=&quot;x\" alt=\"\">"));
    }

    // The bulk delete and the usage check, as each role and company calls them.
    void bulkDeleteByRole_data() {
        QTest::addColumn<QString>("rol");
        QTest::addColumn<bool>("propia"); // ids of the caller's own company
        QTest::addColumn<int>("borradas");
        QTest::newRow("administrator") << "ADMINISTRADOR" << true << 2;
        QTest::newRow("employee") << "EMPLEADO" << true << 2;
        QTest::newRow("courier") << "REPARTIDOR" << true << 0;
        QTest::newRow("administrator of another company") << "ADMINISTRADOR" << false << 0;
    }
    void bulkDeleteByRole() {
        QFETCH(QString, rol);
        QFETCH(bool, propia);
        QFETCH(int, borradas);
        const TestBackend::Company duena = backend.createCompany();
        const TestBackend::Company ajena = backend.createCompany();
        // Only the caller's company changes with propia; the rows and p_tenant_id below stay with
        // duena. With false, an administrator thus names a tenant that is not his own.
        const TestBackend::User usuario = backend.createUser(propia ? duena : ajena, rol);
        const QString a = emisor(duena.id, "a@x.test");
        const QString b = emisor(duena.id, "b@x.test");
        const GatewayReply r = rpc("eliminar_clientes", token(usuario),
                                   {{"p_tabla", "emisores"}, {"p_tenant_id", duena.id}, {"p_ids", QJsonArray{a, b}}});
        // Lack of permission is no error in this function: a courier also gets 200, with an empty
        // array. The number of returned elements is what tells the cases apart.
        QVERIFY2(r.status == 200, qPrintable(r.body));
        QCOMPARE(r.array().size(), borradas);
        // Counts in the database what is left of the two rows: 2 - 2 = 0 for an employee, 2 - 0 =
        // 2 for a courier.
        QCOMPARE(backend.query("select id from emisores where id in (?::uuid, ?::uuid)", {a, b}).size(), 2 - borradas);
    }

    // One row that orders name refuses the whole request; the usage check names it; other tables are refused.
    void bulkDeleteIsAllOrNothing() {
        const TestBackend::Company mine = backend.createCompany();
        const TestBackend::User admin = backend.createUser(mine, "ADMINISTRADOR");
        const QString libre = backend
                                  .query("insert into destinatarios (tenant_id, nombre) values (?::uuid, 'L') "
                                         "returning id::text as id",
                                         {mine.id})
                                  .value(0)
                                  .value("id")
                                  .toString();
        const QString usado = backend
                                  .query("insert into destinatarios (tenant_id, nombre) values (?::uuid, 'U') "
                                         "returning id::text as id",
                                         {mine.id})
                                  .value(0)
                                  .value("id")
                                  .toString();
        // Checked because the rest depends on it: without this order nothing would hold usado, and
        // the delete would have no reason to fail.
        QVERIFY(backend.exec("insert into ordenes (tenant_id, numero_orden, destinatario_id) values (?::uuid, 'X1', "
                             "?::uuid)",
                             {mine.id, usado}));
        const QString t = token(admin);
        const QJsonObject args{
            {"p_tabla", "destinatarios"}, {"p_tenant_id", mine.id}, {"p_ids", QJsonArray{libre, usado}}};
        GatewayReply r = rpc("clientes_en_uso", t, args);
        QCOMPARE(r.status, 200);
        // Both ids were asked about, and only the one the order refers to comes back.
        QCOMPARE(r.array(), (QJsonArray{QJsonObject{{"id", usado}}}));
        r = rpc("eliminar_clientes", t, args);
        QCOMPARE(r.status, 409);
        // The foreign key itself stops the delete, and its name reaches the caller in the body of
        // the 409.
        QVERIFY(r.body.contains("ordenes_destinatario_id_fkey"));
        // Still two: libre, which could have been deleted alone, survives along with usado.
        QCOMPARE(backend.query("select id from destinatarios where tenant_id = ?::uuid", {mine.id}).size(), 2);

        // The list of ids is empty, so the 400 is owed to the table name and not to any row.
        r = rpc("eliminar_clientes", t, {{"p_tabla", "usuarios"}, {"p_tenant_id", mine.id}, {"p_ids", QJsonArray{}}});
        QCOMPARE(r.status, 400);
        // The anon key stands in for a user's token, making this a caller who has not signed in.
        // Either refusal status is accepted, and the count after it confirms that no row went.
        r = rpc("eliminar_clientes", backend.anonKey(), args);
        QVERIFY(r.status == 401 || r.status == 403);
        QCOMPARE(backend.query("select id from destinatarios where tenant_id = ?::uuid", {mine.id}).size(), 2);
    }
};

// The class with Q_OBJECT lives in a .cpp, so moc's output has to be included here, after its
// definition, for the test to link.
QUENZAR_TEST_MAIN(TestClientesBackend)
#include "tst_clientes_backend.moc"
