// quenzar-test: backend
#include "gateway_http.h"
#include "jwt.h"
#include "support/test_app.h"
#include "support/test_backend.h"
#include "support/wait_bounds.h"

#include <QElapsedTimer>
#include <QScopeGuard>
#include <QTcpSocket>
#include <QUrlQuery>

// The REST side of the local backend against the real database: the tenant rule between two companies, the
// order numbers, the filters and embeds the pages use, and the error bodies clients match on.
class TestGatewayRest : public QObject {
    Q_OBJECT

    TestBackend &backend = TestBackend::instance();
    // Both companies live for the whole run and collect rows as the slots go on. A slot that
    // checks a total or an exact list of rows creates a company of its own instead, so that what
    // earlier slots left in A or B cannot change its figures.
    TestBackend::Company companyA, companyB;
    // superAdmin is created with companyA as its company, yet tenantRuleBetweenTwoCompanies
    // expects it to read B's orders as well: its reach comes from the role and not from the
    // company it was created in.
    TestBackend::User adminA, adminB, superAdmin;
    // Filled once by initTestCase and only read afterwards. The slots that need a caller from a
    // company of their own sign in again and keep that token in a local variable.
    QString tokenA, tokenB, tokenSuper;

    // The text is appended as it stands, with no encoding here. A value holding a comma, quote,
    // space or parenthesis has to go through enc() first, and a test can write "+" or "%2B"
    // deliberately to check how each is read.
    QString rest(const QString &pathAndQuery) const {
        return backend.url() + QStringLiteral("/rest/v1/") + pathAndQuery;
    }
    // Returns a fresh list, so a caller can append Prefer or Accept to its copy without changing
    // what other requests send. An empty token stands for the anonymous caller, as in the last
    // check of tenantRuleBetweenTwoCompanies.
    QList<QPair<QByteArray, QByteArray>> as(const QString &token) const {
        return callerHeaders(backend.anonKey(), token);
    }
    // Headers with the service role key and no user token, for requests that need no signed-in
    // user. Such a request has to name its company in the query or the body itself.
    QList<QPair<QByteArray, QByteArray>> service() const { return callerHeaders(backend.serviceRoleKey()); }
    // Encodes everything but letters, digits and "-", ".", "_", "~", so "+" becomes "%2B" and a
    // comma "%2C". Use it on a value or a finished list, not on a whole query, or the "&" and "="
    // between parameters would be encoded too.
    static QString enc(const QString &v) { return QString::fromUtf8(QUrl::toPercentEncoding(v)); }

    // Creates one order through the REST interface as the token's user and returns its id. A reply
    // without a row gives an empty string, because first() of an empty array is undefined and
    // turns into an empty object and then an empty string; tests that build on the id check it
    // with isEmpty().
    QString insertOrder(const QString &token, const QJsonObject &row) {
        auto headers = as(token);
        // Without this preference an insert is answered with a status and no row, and there would
        // be no id to return.
        headers << qMakePair(QByteArray("Prefer"), QByteArray("return=representation"));
        const GatewayReply r =
            gatewayRequest("POST", rest("ordenes?select=id,numero_orden"), headers, QJsonDocument(row).toJson());
        // Only a warning: the QVERIFY macros leave with a plain return, which a function returning
        // a QString cannot contain. The warning puts the server's error body in the log, next to
        // the failure the caller reports for the empty id.
        if (r.status != 201)
            qWarning("insert failed: %d %s", r.status, r.body.constData());
        return r.array().first().toObject().value("id").toString();
    }

private Q_SLOTS:
    void initTestCase() {
        // When a check fails in initTestCase, Qt Test skips the test functions, so a machine
        // without the backend reports this one problem instead of a failure in each slot.
        QVERIFY2(backend.available(), qPrintable(backend.problem()));
        // The companies come first because createUser takes the company the user belongs to, and
        // the users come before the sign-ins that need their email and password.
        companyA = backend.createCompany();
        companyB = backend.createCompany();
        adminA = backend.createUser(companyA, "ADMINISTRADOR");
        adminB = backend.createUser(companyB, "ADMINISTRADOR");
        superAdmin = backend.createUser(companyA, "SUPER_ADMIN");
        tokenA = backend.signIn(adminA.email, adminA.password).value("access_token").toString();
        tokenB = backend.signIn(adminB.email, adminB.password).value("access_token").toString();
        tokenSuper = backend.signIn(superAdmin.email, superAdmin.password).value("access_token").toString();
        // A failed sign-in leaves an empty token, and as() with an empty token means an anonymous
        // caller. Stopping here keeps later slots from failing with 401 for a reason that has
        // nothing to do with them.
        QVERIFY(!tokenA.isEmpty() && !tokenB.isEmpty() && !tokenSuper.isEmpty());
    }

    // A procedure that refuses with a code of its own is answered with the hosted REST interface's status for
    // that code: 55000 and every P0 code but P0001 are server errors there (a client that took them for a 400
    // would not see what a hosted project answers), and so are a program limit (class 54, once 413 here) and a
    // statement cut by its time limit (57014, once 504); the body keeps the code and the sentence.
    void raisedCodesHaveTheHostedStatus_data() {
        // Each row is a code the procedure raises and the HTTP status expected for it.
        // Neighbouring codes can differ: P0001 is 400 while P0002 is 500, and 53300 alone in this
        // table is 503.
        QTest::addColumn<QString>("code");
        QTest::addColumn<int>("status");
        QTest::newRow("plain raise") << "P0001" << 400;
        QTest::newRow("no such row") << "P0002" << 500;
        QTest::newRow("not in a state for it") << "55000" << 500;
        QTest::newRow("invalid parameter") << "22023" << 400;
        QTest::newRow("insufficient privilege") << "42501" << 403;
        QTest::newRow("program limit") << "54000" << 500;
        QTest::newRow("statement too complex") << "54001" << 500;
        QTest::newRow("statement time limit") << "57014" << 500;
        QTest::newRow("too many connections") << "53300" << 503;
    }
    void raisedCodesHaveTheHostedStatus() {
        QFETCH(QString, code);
        QFETCH(int, status);
        // Lower case because PostgreSQL folds an unquoted name to lower case when it creates the
        // function, while the name in the rpc path is looked up as written; with a capital letter
        // the two would not meet. The random part keeps the rows of this test from colliding.
        const QString name = "rechazo_" + TestBackend::randomToken(8).toLower();
        QVERIFY(backend.exec("create function public." + name +
                             "() returns void language plpgsql as $$ begin raise exception 'Esta solicitud ya fue "
                             "aceptada' using errcode = '" +
                             code + "'; end $$"));
        // With the right to execute granted, a refusal comes from the raise inside the body and
        // not from a missing privilege. That matters most for the 42501 row, where both would
        // carry the same code.
        QVERIFY(backend.exec("grant execute on function public." + name + "() to authenticated"));
        // Placed right after the function exists, so it is dropped even when a later check fails
        // and returns early. The lambda holds `name` by reference, which works because `name` is
        // declared before the guard and outlives it.
        const auto drop = qScopeGuard([&] { backend.exec("drop function public." + name + "()"); });
        // The REST interface finds functions in a cached picture of the schema. The notification
        // only asks for a reload and does not wait for it, which is why the call below is
        // repeated.
        QVERIFY(backend.exec("notify pgrst, 'reload schema'"));
        GatewayReply r;
        QElapsedTimer waited;
        waited.start();
        // PGRST202 means that the function is not in the cached schema yet, so only that answer is
        // retried. Any other code ends the loop at once; after the time limit the last PGRST202
        // reply stays in `r` and fails the status check with its body shown.
        for (;;) {
            r = gatewayRequest("POST", rest("rpc/" + name), as(tokenA), "{}");
            if (r.object().value("code") != "PGRST202" || waited.elapsed() > kEsperaLarga)
                break;
            QTest::qWait(100); // the schema reload is still on its way
        }
        // Checked with the body as the message, since a wrong status alone would not tell which
        // error came back.
        QVERIFY2(r.status == status, r.body.constData());
        QCOMPARE(r.object().value("code").toString(), code);
        QCOMPARE(r.object().value("message").toString(), QStringLiteral("Esta solicitud ya fue aceptada"));
    }

    // Qt Test runs the slots in the order they are declared, and this one has to stay ahead of
    // every other slot that inserts orders for companyA or companyB: it expects their first
    // numbers, 1001 and 1002 for A and 1001 for B.
    void orderNumbersComeFromTheBackendPerCompany() {
        const QString a1 = insertOrder(tokenA, {{"tenant_id", companyA.id}, {"numero_orden", "999"}});
        const QString a2 = insertOrder(tokenA, {{"tenant_id", companyA.id}});
        const QString b1 = insertOrder(tokenB, {{"tenant_id", companyB.id}});
        QVERIFY(!a1.isEmpty() && !a2.isEmpty() && !b1.isEmpty());
        // Read straight from the database, so the check covers what was stored and not what the
        // reply claimed. The three ids travel as one array literal, "{a1,a2,b1}", bound to a
        // single parameter.
        const auto rows = backend.query("select id::text, numero_orden, estado, es_urgente, cantidad_bultos, pagado "
                                        "from ordenes where id = any(?::uuid[]) order by created_at",
                                        {QStringLiteral("{%1,%2,%3}").arg(a1, a2, b1)});
        QCOMPARE(rows.size(), 3);
        // Keyed by id so that the checks name the order they mean. Two rows carry the same number
        // 1001, and the number could not tell A's first order from B's.
        QMap<QString, QVariantMap> byId;
        for (const auto &r : rows)
            byId.insert(r.value("id").toString(), r);
        // The number a client sends is ignored; each company counts on its own.
        QCOMPARE(byId[a1].value("numero_orden").toString(), QStringLiteral("1001"));
        // This order sent no number at all and gets the next one, so a missing number and a
        // supplied one ("999" above) take the same path.
        QCOMPARE(byId[a2].value("numero_orden").toString(), QStringLiteral("1002"));
        QCOMPARE(byId[b1].value("numero_orden").toString(), QStringLiteral("1001"));
        // None of these columns was sent with the insert, so the values are the ones the database
        // side gives a new order.
        QCOMPARE(byId[a1].value("estado").toString(), QStringLiteral("POR ENVIAR"));
        QCOMPARE(byId[a1].value("es_urgente").toBool(), false);
        QCOMPARE(byId[a1].value("cantidad_bultos").toInt(), 1);

        // An update cannot rewrite the number either.
        auto headers = as(tokenA);
        const GatewayReply r = gatewayRequest("PATCH", rest("ordenes?id=eq." + a2), headers,
                                              R"({"numero_orden":"5","estado":"EN TRANSITO"})");
        // The update is accepted although it carries a number: it is dropped quietly, not refused.
        // The 204 has no body and says nothing about the stored row, so the number is read back
        // from the database and must still be 1002, not 5.
        QCOMPARE(r.status, 204);
        QCOMPARE(backend.query("select numero_orden from ordenes where id = ?::uuid", {a2})
                     .first()
                     .value("numero_orden")
                     .toString(),
                 QStringLiteral("1002"));
    }

    // B's order is created by B's own user, so the row is known to exist and to be valid.
    // Otherwise the empty answers A gets below would prove nothing.
    void tenantRuleBetweenTwoCompanies() {
        const QString orderB = insertOrder(tokenB, {{"tenant_id", companyB.id}, {"descripcion", "de B"}});
        QVERIFY(!orderB.isEmpty());

        // Read: A sees none of B's rows, not even when asking for them by id or company.
        GatewayReply r = gatewayRequest("GET", rest("ordenes?select=id&id=eq." + orderB), as(tokenA));
        // A foreign row is filtered out rather than refused: the answer is 200 with an empty list,
        // the same as for an id that does not exist, so A learns nothing about B's rows.
        QCOMPARE(r.status, 200);
        QCOMPARE(r.array().size(), 0);
        r = gatewayRequest("GET", rest("tenants?select=id&id=eq." + companyB.id), as(tokenA));
        QCOMPARE(r.array().size(), 0);
        r = gatewayRequest("GET", rest("usuarios?select=id&tenant_id=eq." + companyB.id), as(tokenA));
        QCOMPARE(r.array().size(), 0);

        // Write: updates and deletes of B's rows touch nothing; an insert into B is refused.
        r = gatewayRequest("PATCH", rest("ordenes?id=eq." + orderB), as(tokenA), R"({"estado":"CANCELADA"})");
        // The 204 here and after the DELETE says only that the statement ran; with the row
        // invisible to A, it matched nothing. The status would be the same had the row been
        // changed, so the proof is the query that follows.
        QCOMPARE(r.status, 204);
        r = gatewayRequest("DELETE", rest("ordenes?id=eq." + orderB), as(tokenA));
        QCOMPARE(r.status, 204);
        const auto still = backend.query("select estado from ordenes where id = ?::uuid", {orderB});
        // One look covers both requests: the row still being there answers the DELETE, and the
        // untouched estado answers the PATCH.
        QCOMPARE(still.size(), 1);
        QCOMPARE(still.first().value("estado").toString(), QStringLiteral("POR ENVIAR"));
        r = gatewayRequest("POST", rest("emisores"), as(tokenA),
                           QJsonDocument(QJsonObject{{"tenant_id", companyB.id}, {"nombre", "intruso"}}).toJson());
        // An insert has no existing row to filter out, so the policy checks the new row itself and
        // raises an error. That is why this is 403 with 42501, while the update and delete above
        // end quietly.
        QCOMPARE(r.status, 403);
        QCOMPARE(r.object().value("code").toString(), QStringLiteral("42501"));
        QVERIFY(r.object().value("message").toString().contains("row-level security policy"));
        // Moving one of A's own rows into B is refused as well.
        const QString orderA = insertOrder(tokenA, {{"tenant_id", companyA.id}});
        // A can see this row, so the update reaches it, and it is the new tenant_id that fails the
        // policy's check. Compare the PATCH on orderB, which stops one step earlier because the
        // row is not visible.
        r = gatewayRequest("PATCH", rest("ordenes?id=eq." + orderA), as(tokenA),
                           QJsonDocument(QJsonObject{{"tenant_id", companyB.id}}).toJson());
        QCOMPARE(r.status, 403);

        // The platform administrator reaches both companies; anonymous callers reach nothing.
        r = gatewayRequest("GET", rest("ordenes?select=id&id=in.(" + orderA + "," + orderB + ")"), as(tokenSuper));
        QCOMPARE(r.array().size(), 2);
        r = gatewayRequest("GET", rest("ordenes?select=id"), as(QString()));
        // The code in the body is the same 42501 as for a signed-in caller without the right, but
        // the status is 401 instead of 403, because this caller has not identified himself.
        QCOMPARE(r.status, 401);
        QCOMPARE(r.object().value("code").toString(), QStringLiteral("42501"));
    }

    // Works in a company of its own holding exactly three orders, so every expected list can be
    // written out in full. The orders are called by their sender below: Zoe, Bea and "-" for the
    // one without.
    void filtersOrderAndEmbeds() {
        const TestBackend::Company c = backend.createCompany();
        const TestBackend::User admin = backend.createUser(c, "ADMINISTRADOR");
        const QString token = backend.signIn(admin.email, admin.password).value("access_token").toString();
        // The recipient's name holds a comma, double quotes and parentheses, the characters that
        // have a meaning of their own in the filter syntax. It is inserted by SQL, so the stored
        // value does not depend on the interface under test.
        const QString dest = backend
                                 .query("insert into destinatarios (tenant_id, nombre, telefono, provincia) values "
                                        "(?::uuid, 'Ana, \"la\" (x)', '+5355512345', 'La Habana') returning id::text",
                                        {c.id})
                                 .first()
                                 .value("id")
                                 .toString();
        // The only urgent order and the only one with a recipient. Cases that sort by urgency, or
        // that keep only orders with an embedded recipient, tell it from the others by these two
        // values.
        insertOrder(token, {{"tenant_id", c.id},
                            {"destinatario_id", dest},
                            {"emisor_nombre", "Zoe"},
                            {"es_urgente", true},
                            {"fecha_creacion", "2024-05-01T10:00:00"}});
        insertOrder(token, {{"tenant_id", c.id}, {"emisor_nombre", "Bea"}, {"fecha_creacion", "2024-05-02T10:00:00"}});
        // Differs from the others in each column the cases use: no sender name, no creation date
        // sent, and a state of its own. It shows where nulls sort and that a comparison leaves
        // them out.
        insertOrder(token, {{"tenant_id", c.id}, {"emisor_nombre", QJsonValue::Null}, {"estado", "ENTREGADO"}});

        struct Case {
            QString query;
            QStringList expected; // emisor_nombre in order ("-" for null)
        };
        // PostgreSQL sorts nulls as the largest value, so a plain desc puts "-" first and a plain
        // asc puts it last; nullsfirst and nullslast override that. The limit case sorts to Bea,
        // Zoe, "-", skips one and takes one, which leaves Zoe. In the patterns "*" stands for the
        // SQL wildcard, and "%25" is the encoded "%".
        const QList<Case> cases{
            {"order=emisor_nombre.desc.nullslast", {"Zoe", "Bea", "-"}},
            {"order=emisor_nombre.desc", {"-", "Zoe", "Bea"}},
            {"order=emisor_nombre.asc.nullsfirst", {"-", "Bea", "Zoe"}},
            {"order=es_urgente.desc.nullslast,fecha_creacion.desc.nullslast", {"Zoe", "Bea", "-"}},
            {"emisor_nombre=ilike.*o*&order=emisor_nombre", {"Zoe"}},
            {"emisor_nombre=like.B%25", {"Bea"}},
            {"estado=neq.ENTREGADO&order=emisor_nombre", {"Bea", "Zoe"}},
            {"estado=in.(" + enc("\"POR ENVIAR\"") + ",X)&order=emisor_nombre", {"Bea", "Zoe"}},
            {"emisor_nombre=not.is.null&order=emisor_nombre", {"Bea", "Zoe"}},
            {"or=(emisor_nombre.is.null,emisor_nombre.eq.Bea)&order=emisor_nombre.nullsfirst", {"-", "Bea"}},
            {"fecha_creacion=gte.2024-05-02&order=emisor_nombre", {"Bea"}},
            {"order=emisor_nombre.nullslast&limit=1&offset=1", {"Zoe"}},
            {"select=emisor_nombre,destinatarios(nombre)&destinatarios=not.is.null", {"Zoe"}},
        };
        // Each query is appended to one that already narrows the orders to this company. A case
        // needs an explicit order whenever it expects more than one row, because the lists are
        // compared position by position.
        for (const Case &k : cases) {
            const GatewayReply r = gatewayRequest(
                "GET", rest("ordenes?select=emisor_nombre&tenant_id=eq." + c.id + "&" + k.query), as(token));
            // The query goes into the message because the cases share one loop and Qt Test would
            // otherwise not say which of them failed.
            QVERIFY2(r.status == 200, qPrintable(k.query + ": " + r.body));
            QStringList got;
            for (const QJsonValue &v : r.array())
                got << (v.toObject().value("emisor_nombre").isNull() ? "-"
                                                                     : v.toObject().value("emisor_nombre").toString());
            QVERIFY2(got == k.expected, qPrintable(k.query + " gave " + got.join(",")));
        }

        // Embeds: to-one is an object (or null), aliases rename, values come back intact.
        GatewayReply r = gatewayRequest(
            "GET",
            rest("ordenes?select=emisor:emisor_nombre,destinatarios!left(nombre,telefono)&tenant_id=eq." + c.id +
                 "&order=emisor_nombre.desc.nullslast"),
            as(token));
        // The embed is a left join, so orders without a recipient stay in the answer: with nulls
        // last the rows are Zoe, Bea and the nameless one, and Bea at position 1 must show null
        // for the recipient.
        QCOMPARE(r.status, 200);
        const QJsonObject first = r.array().at(0).toObject();
        QCOMPARE(first.value("emisor").toString(), QStringLiteral("Zoe"));
        QCOMPARE(first.value("destinatarios").toObject().value("nombre").toString(), QStringLiteral("Ana, \"la\" (x)"));
        QVERIFY(r.array().at(1).toObject().value("destinatarios").isNull());
        // To-many from the other side, with its own filter.
        r = gatewayRequest("GET", rest("destinatarios?select=nombre,ordenes(emisor_nombre)&tenant_id=eq." + c.id),
                           as(token));
        // The company has one recipient and only Zoe's order names it, so the embedded list holds
        // one entry. Bea's order and the nameless one must not appear in it.
        QCOMPARE(r.array().at(0).toObject().value("ordenes").toArray().size(), 1);
        // Value with a comma and quotes through in.(…).
        r = gatewayRequest("GET", rest("destinatarios?select=id&nombre=in.(" + enc("\"Ana, \\\"la\\\" (x)\"") + ")"),
                           as(token));
        // The outer quotes make the comma and parentheses part of the value, and the backslashes
        // do the same for the inner quotes. Without them the list would split at the comma into
        // two names that match nothing. The query names no company, so the count of one also rests
        // on the tenant rule.
        QCOMPARE(r.array().size(), 1);
        // "+" in a value is an encoded plus, a raw "+" a space.
        r = gatewayRequest("GET", rest("destinatarios?select=id&telefono=eq.%2B5355512345"), as(token));
        QCOMPARE(r.array().size(), 1);
        r = gatewayRequest("GET", rest("destinatarios?select=id&telefono=eq.+5355512345"), as(token));
        // The raw "+" arrives as a space, so the filter looks for " 5355512345", which is not the
        // stored number. Code that builds such URLs has to encode the plus of a phone number.
        QCOMPARE(r.array().size(), 0);
    }

    // Range filters compare as the database does, numbers as numbers: at the bound, lte and gte keep the row
    // and lt and gt leave it out.
    void rangeFiltersAtTheirBound_data() {
        // Holds either an operator with its value, such as "lte.10", or a whole "or=(…)"
        // parameter; the test tells them apart by the prefix.
        QTest::addColumn<QString>("filtro");
        QTest::addColumn<QList<int>>("bultos");
        QTest::newRow("lte") << "lte.10" << QList<int>{9, 10};
        QTest::newRow("gte") << "gte.10" << QList<int>{10, 11};
        QTest::newRow("lt") << "lt.10" << QList<int>{9};
        QTest::newRow("gt") << "gt.10" << QList<int>{11};
        // As text "10" sorts before "9", so a text comparison would leave both 10 and 11 out. As
        // numbers both are greater than 9 and both come back.
        QTest::newRow("gt, not text order") << "gt.9" << QList<int>{10, 11};
        QTest::newRow("inside or") << "or=(cantidad_bultos.lte.9,cantidad_bultos.gte.11)" << QList<int>{9, 11};
    }
    void rangeFiltersAtTheirBound() {
        QFETCH(QString, filtro);
        QFETCH(QList<int>, bultos);
        const TestBackend::Company c = backend.createCompany();
        // Three orders with 9, 10 and 11 packages: one below the bound of 10, one at it and one
        // above, which is the least that tells the four operators apart.
        QVERIFY(backend.exec("insert into ordenes (tenant_id, cantidad_bultos) select ?::uuid, g from "
                             "generate_series(9, 11) g",
                             {c.id}));
        // "lte.10" becomes "cantidad_bultos=lte.10". The "or" row names its column inside the
        // parentheses and is a parameter in its own right, so it is used as it is.
        const QString condicion = filtro.startsWith("or=") ? filtro : "cantidad_bultos=" + filtro;
        const GatewayReply r = gatewayRequest(
            "GET", rest("ordenes?select=cantidad_bultos&order=cantidad_bultos&tenant_id=eq." + c.id + "&" + condicion),
            service());
        // No user is created here: the read uses the service key, and the tenant_id filter in the
        // query is what narrows it to these three orders. The explicit order lets the list be
        // compared as a whole.
        QVERIFY2(r.status == 200, r.body.constData());
        QList<int> leidos;
        for (const QJsonValue &v : r.array())
            leidos << v.toObject().value("cantidad_bultos").toInt();
        QCOMPARE(leidos, bultos);
    }

    void singularReadsAndCounts() {
        const TestBackend::Company c = backend.createCompany();
        const TestBackend::User admin = backend.createUser(c, "ADMINISTRADOR");
        const QString token = backend.signIn(admin.email, admin.password).value("access_token").toString();
        auto single = as(token);
        // This media type asks for one object instead of an array. It also makes "exactly one row"
        // part of the request, so both no row and several rows become errors with status 406.
        single << qMakePair(QByteArray("Accept"), QByteArray("application/vnd.pgrst.object+json"));

        GatewayReply r = gatewayRequest("GET", rest("usuarios?select=rol,nombre&auth_id=eq." + admin.authId), single);
        QCOMPARE(r.status, 200);
        QCOMPARE(r.object().value("rol").toString(), QStringLiteral("ADMINISTRADOR"));

        r = gatewayRequest("GET", rest("ordenes?select=id&tenant_id=eq." + c.id), single);
        // The company has no orders yet, so this has to run before the loop below. A missing row
        // is an error for a singular read, where a plain list read would answer 200 with an empty
        // array.
        QCOMPARE(r.status, 406);
        QCOMPARE(r.object().value("code").toString(), QStringLiteral("PGRST116"));
        QVERIFY(r.object().value("details").toString().contains("0 rows"));

        for (int i = 0; i < 3; ++i)
            insertOrder(token, {{"tenant_id", c.id}});
        r = gatewayRequest("GET", rest("ordenes?select=id&tenant_id=eq." + c.id), single);
        QCOMPARE(r.status, 406);
        // The status is again 406, so a client can tell "none" from "several" only by the text:
        // the details named 0 rows before, and the message speaks of multiple rows now.
        QVERIFY(r.object().value("message").toString().contains("multiple"));

        // A singular write that touches more than one row changes nothing.
        r = gatewayRequest("PATCH", rest("ordenes?tenant_id=eq." + c.id), single, R"({"estado":"CANCELADA"})");
        // The row count is known only once the update has run, so the refusal has to undo it. The
        // status cannot show that, and the count of cancelled orders in the database can: it must
        // be 0, not 3.
        QCOMPARE(r.status, 406);
        QCOMPARE(
            backend
                .query("select count(*) as n from ordenes where tenant_id = ?::uuid and estado = 'CANCELADA'", {c.id})
                .first()
                .value("n")
                .toInt(),
            0);

        // A new list without the singular Accept header, since these reads expect lists. The exact
        // count adds the total to the Content-Range header.
        auto counted = as(token);
        counted << qMakePair(QByteArray("Prefer"), QByteArray("count=exact"));
        r = gatewayRequest("GET", rest("ordenes?select=id&tenant_id=eq." + c.id + "&limit=2"), counted);
        QCOMPARE(r.status, 206);
        // Positions count from zero and include the last one: two of three rows are "0-1/3". The
        // status is 206 because the limit left a row out.
        QCOMPARE(r.headers.value("content-range"), QByteArray("0-1/3"));
        r = gatewayRequest("GET", rest("ordenes?select=id&tenant_id=eq." + c.id + "&estado=eq.ENTREGADO"), counted);
        QCOMPARE(r.status, 200);
        // With no rows there is no range to name, so it is "*", followed by the total of 0.
        // Nothing was left out, and the status is a plain 200.
        QCOMPARE(r.headers.value("content-range"), QByteArray("*/0"));
    }

    void upsertOnConflict() {
        const TestBackend::Company c = backend.createCompany();
        const TestBackend::User employee = backend.createUser(c, "EMPLEADO");
        const QString token = backend.signIn(employee.email, employee.password).value("access_token").toString();
        auto headers = as(token);
        // Both preferences go into one header. The first turns a conflict on the columns named by
        // on_conflict into an update of the existing row; the second brings the row back, so that
        // its new value can be checked.
        headers << qMakePair(QByteArray("Prefer"), QByteArray("resolution=merge-duplicates, return=representation"));
        const QString url = rest("salidas_programadas?on_conflict=tenant_id,fecha_salida&select=fecha_salida,activa");
        GatewayReply r = gatewayRequest(
            "POST", url, headers,
            QJsonDocument(QJsonObject{{"tenant_id", c.id}, {"fecha_salida", "2024-06-01"}, {"activa", false}})
                .toJson());
        // The first request finds no row for this company and date and creates one, which 201
        // reports.
        QCOMPARE(r.status, 201);
        r = gatewayRequest(
            "POST", url, headers,
            QJsonDocument(QJsonObject{{"tenant_id", c.id}, {"fecha_salida", "2024-06-01"}, {"activa", true}}).toJson());
        // The same company and date again, with only `activa` changed from false to true. 200
        // instead of 201 tells the client that a row was updated and none created, and the count
        // below confirms that there is still one.
        QCOMPARE(r.status, 200);
        QCOMPARE(r.array().first().toObject().value("activa").toBool(), true);
        QCOMPARE(backend.query("select count(*) as n from salidas_programadas where tenant_id = ?::uuid", {c.id})
                     .first()
                     .value("n")
                     .toInt(),
                 1);
    }

    void errorBodies_data() {
        // Each row is a full request and the error expected for it. Codes starting with PGRST come
        // from the REST interface itself; the others, such as 42703 and 22P02, are PostgreSQL's
        // own and pass through it.
        QTest::addColumn<QByteArray>("method");
        QTest::addColumn<QString>("path");
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<int>("status");
        QTest::addColumn<QString>("code");
        QTest::addColumn<QString>("messagePart");
        QTest::newRow("unknown column") << QByteArray("GET") << "ordenes?select=emisor_id,nope" << QByteArray() << 400
                                        << "42703"
                                        << "does not exist";
        QTest::newRow("unknown filter column")
            << QByteArray("GET") << "ordenes?nope=eq.1" << QByteArray() << 400 << "42703"
            << "nope";
        QTest::newRow("unknown table") << QByteArray("GET") << "nada" << QByteArray() << 404 << "PGRST205"
                                       << "nada";
        QTest::newRow("bad filter") << QByteArray("GET") << "ordenes?estado=equals.x" << QByteArray() << 400
                                    << "PGRST100"
                                    << "failed to parse";
        // The request is well formed as a filter, so it gets past the parser that refuses
        // "equals.x" above. It fails only when the database reads "xyz" as a uuid, hence a
        // PostgreSQL code.
        QTest::newRow("bad uuid") << QByteArray("GET") << "ordenes?id=eq.xyz" << QByteArray() << 400 << "22P02"
                                  << "uuid";
        QTest::newRow("no relationship") << QByteArray("GET") << "ordenes?select=paises(nombre)" << QByteArray() << 400
                                         << "PGRST200"
                                         << "relationship";
        QTest::newRow("malformed json") << QByteArray("POST") << "emisores" << QByteArray("{nope") << 400 << "PGRST102"
                                        << "invalid json";
        // An unknown column has one code in a payload, PGRST204, and another in select or a
        // filter, 42703. Clients that react to a missing column have to know both.
        QTest::newRow("unknown payload column")
            << QByteArray("POST") << "emisores" << QByteArray(R"({"zz":1})") << 400 << "PGRST204"
            << "zz";
        QTest::newRow("unknown function") << QByteArray("POST") << "rpc/nada" << QByteArray("{}") << 404 << "PGRST202"
                                          << "nada";
        // The path decodes to "id";drop, quotes and semicolon included. It must be taken whole as
        // the name of a column, which then does not exist, and not as a quoted name followed by
        // more SQL.
        QTest::newRow("identifier with quotes")
            << QByteArray("GET") << "ordenes?select=%22id%22%3Bdrop" << QByteArray() << 400 << "42703"
            << "does not exist";
    }

    void errorBodies() {
        QFETCH(QByteArray, method);
        QFETCH(QString, path);
        QFETCH(QByteArray, body);
        QFETCH(int, status);
        QFETCH(QString, code);
        QFETCH(QString, messagePart);
        const GatewayReply r = gatewayRequest(method, rest(path), as(tokenA), body);
        QCOMPARE(r.status, status);
        const QJsonObject e = r.object();
        QCOMPARE(e.value("code").toString(), code);
        // Both keys must be present even when they hold null, because clients read them without
        // testing for them first.
        QVERIFY(e.contains("details") && e.contains("hint"));
        // The telling word may stand in either field and in either case, so that the test fixes
        // the code and the topic of the error but not its exact wording.
        QVERIFY2(e.value("message").toString().contains(messagePart, Qt::CaseInsensitive) ||
                     e.value("details").toString().contains(messagePart, Qt::CaseInsensitive),
                 r.body.constData());
    }

    // Inside one company the tenant rule is not enough: roles, suspension and company are guarded too.
    void permissionsInsideACompany_data() {
        QTest::addColumn<QString>("actor");  // role of the caller
        QTest::addColumn<QString>("target"); // "self", "courier" or "new"
        QTest::addColumn<QByteArray>("change");
        // False covers two outcomes, an error or an answer without rows; the end of
        // permissionsInsideACompany sorts them out.
        QTest::addColumn<bool>("allowed");
        QTest::newRow("courier makes himself platform admin")
            << "REPARTIDOR"
            << "self" << QByteArray(R"({"rol":"SUPER_ADMIN"})") << false;
        QTest::newRow("courier lifts his own suspension")
            << "REPARTIDOR"
            << "self" << QByteArray(R"({"cuenta_suspendida":false})") << false;
        // The counterpart to the refusals around it: a courier may write to his own row, so what
        // is refused there depends on the column. The next row sends the same phone number
        // together with a new name, and the whole change is refused.
        QTest::newRow("courier edits his own profile") << "REPARTIDOR"
                                                       << "self" << QByteArray(R"({"telefono":"1"})") << true;
        // Orders name their courier by display name: renaming himself would take over a colleague's orders.
        QTest::newRow("courier renames himself")
            << "REPARTIDOR"
            << "self" << QByteArray(R"({"nombre":"Nuevo","telefono":"1"})") << false;
        QTest::newRow("employee promotes a courier") << "EMPLEADO"
                                                     << "courier" << QByteArray(R"({"rol":"ADMINISTRADOR"})") << false;
        QTest::newRow("administrator suspends a courier")
            << "ADMINISTRADOR"
            << "courier" << QByteArray(R"({"cuenta_suspendida":true})") << true;
        QTest::newRow("administrator makes a platform admin")
            << "ADMINISTRADOR"
            << "courier" << QByteArray(R"({"rol":"SUPER_ADMIN"})") << false;
        // An empty actor means an account that can sign in but has no usuarios row, and "new"
        // makes the test insert that row instead of updating one.
        QTest::newRow("user without a row makes himself platform admin")
            << ""
            << "new" << QByteArray(R"({"rol":"SUPER_ADMIN"})") << false;
        // The word "reactivates" in this name is read by the test, which then creates the company
        // as suspended. Renaming the row without it would silently try the change on an active
        // company.
        QTest::newRow("administrator reactivates his company")
            << "ADMINISTRADOR"
            << "company" << QByteArray(R"({"activo":true})") << false;
        QTest::newRow("administrator renames his company")
            << "ADMINISTRADOR"
            << "company" << QByteArray(R"({"nombre":"Otro nombre"})") << true;
        QTest::newRow("platform admin suspends a company") << "SUPER_ADMIN"
                                                           << "company" << QByteArray(R"({"activo":false})") << true;
    }

    void permissionsInsideACompany() {
        QFETCH(QString, actor);
        QFETCH(QString, target);
        QFETCH(QByteArray, change);
        QFETCH(bool, allowed);
        // Only the reactivation is tried on a suspended company: its staff writes nothing else.
        TestBackend::CompanyOptions options;
        // Derived from the name of the data row: only the row containing "reactivates" gets activo
        // false, and the others start with an active company.
        options.activo = !QByteArray(QTest::currentDataTag()).contains("reactivates");
        const auto company = backend.createCompany(options);
        const auto courier = backend.createUser(company, "REPARTIDOR");
        TestBackend::UserOptions o;
        o.rol = actor;
        // A platform administrator is created without a company here, so what he may do to this
        // one cannot come from belonging to it.
        o.tenantId = actor == QLatin1String("SUPER_ADMIN") ? QString() : company.id;
        o.withUsuarioRow = !actor.isEmpty();
        // A courier acting on himself has to be the same account as `courier`, so no second one is
        // made. For the other roles the caller is a separate user, and "courier" as a target is
        // then somebody else.
        const auto caller = actor == QLatin1String("REPARTIDOR") ? courier : backend.createUser(o);
        const QString token = backend.signIn(caller.email, caller.password).value("access_token").toString();
        QVERIFY(!token.isEmpty());
        GatewayReply r;
        auto headers = as(token);
        // The returned rows are needed for the verdict: an update that reached no row and one that
        // changed a row both succeed, and only the number of rows tells them apart.
        headers << qMakePair(QByteArray("Prefer"), QByteArray("return=representation"));
        if (target == QLatin1String("new")) {
            // The caller's auth_id exists only once the account has been created, so it cannot
            // stand in the data table and is added to the row's JSON here.
            QJsonObject row = QJsonDocument::fromJson(change).object();
            row.insert("auth_id", caller.authId);
            r = gatewayRequest("POST", rest("usuarios"), headers, QJsonDocument(row).toJson());
        } else if (target == QLatin1String("company")) {
            r = gatewayRequest("PATCH", rest("tenants?id=eq." + company.id), headers, change);
        } else {
            const QString id = target == QLatin1String("self") ? caller.usuarioId : courier.usuarioId;
            r = gatewayRequest("PATCH", rest("usuarios?id=eq." + id), headers, change);
        }
        // Allowed: the row comes back changed. Refused: a permission error, or no row reached.
        if (allowed) {
            QVERIFY2(r.status < 300 && r.array().size() == 1, r.body.constData());
        } else if (r.status < 300) {
            // Row policies can hide the target from the caller, and the update then succeeds on
            // nothing. An empty list therefore counts as a refusal, just like 42501 below.
            QVERIFY2(r.array().isEmpty(), r.body.constData());
        } else {
            QCOMPARE(r.object().value("code").toString(), QStringLiteral("42501"));
        }
    }

    void viewsAndReferenceListsAreReadOnly() {
        GatewayReply r =
            gatewayRequest("PATCH", rest("empresas?tenant_id=eq." + companyA.id), as(tokenA), R"({"nombre":"x"})");
        // The caller is the administrator of this very company, so the tenant rule has nothing
        // against him. The refusal comes from empresas itself not being writable.
        QCOMPARE(r.status, 403);
        r = gatewayRequest("POST", rest("paises"), as(tokenA), R"({"nombre":"Atlantida"})");
        QCOMPARE(r.status, 403);
        // The companies' totals are the platform administrator's only.
        r = gatewayRequest("GET", rest("tenant_stats?select=id,total_ordenes"), as(tokenA));
        QCOMPARE(r.status, 403);
        QCOMPARE(r.object().value("code").toString(), QStringLiteral("42501"));
    }

    void expiredAndForgedTokens_data() {
        QTest::addColumn<QString>("token");
        QTest::addColumn<QString>("message");
        QTest::addColumn<QString>("code");
        // Taken once, when the table is built. The expired token lies ten seconds in the past, and
        // the others get ten minutes, which leaves them valid while the rows run.
        const qint64 now = QDateTime::currentSecsSinceEpoch();
        const QJsonObject claims{{"sub", adminA.authId}, {"role", "authenticated"}, {"exp", now - 10}};
        // Current PostgREST: an expired token fails the claims check, a broken one its decoding.
        QTest::newRow("expired") << QString::fromLatin1(Jwt::sign(claims, backend.jwtSecret().toUtf8()))
                                 << "JWT expired"
                                 << "PGRST303";
        // A copy that differs from the expired claims only in its expiry, so each token built from
        // it has one thing wrong with it. insert() replaces the value of a key that is already
        // there.
        QJsonObject valid = claims;
        valid.insert("exp", now + 600);
        QTest::newRow("other secret") << QString::fromLatin1(Jwt::sign(valid, "another secret of enough length!!"))
                                      << "JWSError JWSInvalidSignature"
                                      << "PGRST301";
        QTest::newRow("not a token") << "abc"
                                     << "JWSError"
                                     << "PGRST301";
        // This token is signed with the right secret and has not expired; only its role is wrong.
        // It shows that a good signature is not enough to pick just any database role.
        QJsonObject admin = valid;
        admin.insert("role", "postgres");
        QTest::newRow("role outside the API roles")
            << QString::fromLatin1(Jwt::sign(admin, backend.jwtSecret().toUtf8())) << "does not exist"
            << "PGRST301";
    }

    void expiredAndForgedTokens() {
        QFETCH(QString, token);
        QFETCH(QString, message);
        QFETCH(QString, code);
        const GatewayReply r = gatewayRequest("GET", rest("ordenes?select=id"), as(token));
        QCOMPARE(r.status, 401);
        QCOMPARE(r.object().value("code").toString(), code);
        QVERIFY2(r.object().value("message").toString().contains(message), r.body.constData());
        // Besides the JSON body, the standard HTTP header has to name the problem, so that clients
        // working at the HTTP level alone know that the token was rejected.
        QVERIFY(r.headers.value("www-authenticate").startsWith("Bearer error=\"invalid_token\""));
    }

    // A HEAD answer is headers only, also for errors: on a kept-alive connection the next answer must start
    // right after them.
    void headAnswersEndWithTheirHeaders_data() {
        // Full paths, not the part rest() expects, because the test writes them into the request
        // line itself. The status is kept as text, since it is compared with the raw status line.
        QTest::addColumn<QByteArray>("path");
        QTest::addColumn<QByteArray>("status");
        QTest::newRow("unknown table") << QByteArray("/rest/v1/no_existe") << QByteArray("404");
        QTest::newRow("unknown column") << QByteArray("/rest/v1/ordenes?select=no_existe") << QByteArray("400");
        QTest::newRow("rows") << QByteArray("/rest/v1/tenants?select=id&limit=1") << QByteArray("200");
    }

    void headAnswersEndWithTheirHeaders() {
        QFETCH(QByteArray, path);
        QFETCH(QByteArray, status);
        const QUrl url(backend.url());
        // A raw socket instead of gatewayRequest: the test is about the exact bytes between two
        // answers, which an HTTP client would take apart or discard.
        QTcpSocket socket;
        socket.connectToHost(url.host(), quint16(url.port()));
        QVERIFY(socket.waitForConnected(kEsperaLarga));
        const QByteArray key = backend.serviceRoleKey().toUtf8();
        // Begins with a space because it follows the path on the request line, and ends with the
        // empty line that closes a request without a body. In HTTP/1.1 the connection stays open
        // unless one side says otherwise, so the same text serves both requests.
        const QByteArray headers = " HTTP/1.1\r\nHost: " + url.host().toUtf8() + "\r\napikey: " + key +
                                   "\r\nAuthorization: Bearer " + key + "\r\n\r\n";
        socket.write("HEAD " + path + headers);
        QByteArray received;
        QElapsedTimer timer;
        timer.start();
        // Reads until the empty line that ends the first answer's headers. Waiting in steps of 100
        // ms lets the loop look at the clock, and the same timer goes on through the second loop,
        // so both share one time limit.
        while (!received.contains("\r\n\r\n") && timer.elapsed() < kEsperaLarga) {
            socket.waitForReadyRead(100);
            received += socket.readAll();
        }
        // Sent only once the HEAD answer's headers have arrived. limit=0 gives a body known in
        // advance, "[]", by which the next loop can tell that the second answer is complete.
        socket.write("GET /rest/v1/tenants?select=id&limit=0" + headers);
        // The second answer whole: its body is "[]".
        while ((received.count("HTTP/1.1 ") < 2 || !received.endsWith("[]")) && timer.elapsed() < kEsperaLarga) {
            socket.waitForReadyRead(100);
            received += socket.readAll();
        }
        QVERIFY2(received.startsWith("HTTP/1.1 " + status), received.constData());
        const qsizetype end = received.indexOf("\r\n\r\n");
        QVERIFY(end > 0);
        // Four bytes past the end of the first headers, the next status line must begin. If the
        // 404 had sent its JSON error body after the HEAD, that text would stand here and a client
        // would take it for the start of the next answer.
        QVERIFY2(received.mid(end + 4).startsWith("HTTP/1.1 200"), received.constData());
    }

    // Values reach the database as data whatever they hold: written, then found again by an equality filter and
    // inside a list; a NUL byte, which PostgreSQL text cannot hold, is refused instead of cut short.
    void valuesAreDataWhateverTheyHold_data() {
        QTest::addColumn<QString>("value");
        // The first quote would close a string literal if the value were pasted into the SQL text,
        // and the rest would then run as a statement.
        QTest::newRow("quote and statement") << "x'); delete from ordenes; --";
        QTest::newRow("backslashes") << R"(\' \\ \x41 E'\'')";
        // "?" and "$1" mark parameters in SQL, and ":a" does so in some client libraries. As data
        // they must not be counted or replaced.
        QTest::newRow("markers") << "? $1 ?? :a %s";
        QTest::newRow("double quotes") << R"("a?b" "")";
        QTest::newRow("dollar quoting") << "$$ $q$ ? $q$";
        QTest::newRow("non-ASCII") << QString::fromUtf8("ñandú \xe2\x80\xae €");
    }
    void valuesAreDataWhateverTheyHold() {
        QFETCH(QString, value);
        // The value goes in through a JSON body and is looked up below through the URL, so both
        // ways into the database are covered and have to agree on the same text.
        const QString id = insertOrder(tokenA, {{"tenant_id", companyA.id}, {"notas", value}});
        QVERIFY(!id.isEmpty());
        GatewayReply r = gatewayRequest("GET", rest("ordenes?select=id,notas&notas=eq." + enc(value)), as(tokenA));
        QCOMPARE(r.status, 200);
        // The rows of this test use different texts, and the tenant rule keeps other companies'
        // orders out, so exactly the order just written must match.
        QCOMPARE(r.array().size(), 1);
        QCOMPARE(r.array().first().toObject().value("notas").toString(), value);
        QString quoted = value;
        // Backslashes have to be doubled first. For a"b this gives a\"b; in the other order the
        // backslash added for the quote would be doubled as well, and the quote would end the list
        // item too early.
        quoted.replace("\\", "\\\\").replace("\"", "\\\"");
        r = gatewayRequest("GET", rest("ordenes?select=id&notas=in." + enc("(\"" + quoted + "\",\"otra\")")),
                           as(tokenA));
        QCOMPARE(r.status, 200);
        QCOMPARE(r.array().size(), 1);
        QCOMPARE(r.array().first().toObject().value("id").toString(), id);
        // If the text were cut at the NUL, this filter would equal the value stored above and find
        // its order with status 200. The refusal shows that the whole text was looked at.
        r = gatewayRequest("GET", rest("ordenes?select=id&notas=eq." + enc(value + QChar(0) + "resto")), as(tokenA));
        QCOMPARE(r.status, 400);
        QCOMPARE(r.object().value("code").toString(), QStringLiteral("22021"));
    }

    // Requests sent back to back on one connection are answered in the order they came, whatever each takes:
    // a slow server function, a database read, a refusal at the door, a HEAD and an answer given at once.
    // Numbers reach numeric and jsonb as they were written: bodies once went through a double, which stored 0.30
    // as 0.3 and 12345678901234567890 as 12345678901234567000.
    void numbersKeepTheirDigits_data() {
        // Names the way the numbers travel. The three values besides "rpc" write to nominas_pago,
        // while "rpc" has its own account, table and early return.
        QTest::addColumn<QString>("how");
        QTest::newRow("insert") << "insert";
        QTest::newRow("insert of several rows") << "insert many";
        QTest::newRow("update") << "update";
        QTest::newRow("procedure argument") << "rpc";
    }
    void numbersKeepTheirDigits() {
        QFETCH(QString, how);
        const QByteArray numbers = "[0.30, 12345678901234567890, -1.000, 1e2]";
        // jsonb keeps the digits and trailing zeros of a number but not its exponent, so the first
        // three values come back as written and 1e2 as 100.
        const QString stored = "[0.30, 12345678901234567890, -1.000, 100]";
        auto headers = service();
        headers << qMakePair(QByteArray("Prefer"), QByteArray("return=representation"));
        QString id;
        // The account is made without a usuarios row because the procedure is the one to create
        // it; the query afterwards finds that row by auth_id and reads the numbers out of it.
        if (how == "rpc") {
            TestBackend::UserOptions unbound;
            unbound.withUsuarioRow = false;
            const TestBackend::User account = backend.createUser(unbound);
            const GatewayReply r = gatewayRequest(
                "POST", rest("rpc/vincular_cuenta_usuario"), service(),
                "{\"p_auth_id\":\"" + account.authId.toUtf8() + "\",\"p_password\":\"" + account.password.toUtf8() +
                    "\",\"p_usuario\":{\"nombre\":\"N\",\"rol\":\"EMPLEADO\",\"tenant_id\":\"" + companyA.id.toUtf8() +
                    "\",\"provincias_asignadas\":" + numbers + "}}");
            QVERIFY2(r.status == 200, r.body.constData());
            QCOMPARE(backend
                         .query("select provincias_asignadas::text as p from usuarios where auth_id = ?::uuid",
                                {account.authId})
                         .value(0)
                         .value("p")
                         .toString(),
                     stored);
            return;
        }
        // Put together as text on purpose: a QJsonDocument holds 0.30 as a double and would write
        // 0.3 before the request even left. What is inserted between the quotes must therefore
        // need no JSON escaping.
        const QByteArray row =
            "{\"tenant_id\":\"" + companyA.id.toUtf8() +
            "\",\"total_pagado\":0.30,\"total_kilometros\":12345678901234567890,\"detalle_repartidores\":" + numbers +
            "}";
        // The row to update is made by SQL with nothing but its company, so the numbers found
        // later can only have come from the PATCH.
        if (how == "update") {
            id =
                backend.query("insert into nominas_pago (tenant_id) values (?::uuid) returning id::text", {companyA.id})
                    .value(0)
                    .value("id")
                    .toString();
            const GatewayReply r = gatewayRequest("PATCH", rest("nominas_pago?id=eq." + id), headers, row);
            QVERIFY2(r.status == 200 && r.array().size() == 1, r.body.constData());
        } else {
            // For several rows the same object is sent twice in an array, which is answered with a
            // list of two. The id of the first is enough to look at what was stored.
            const GatewayReply r = gatewayRequest("POST", rest("nominas_pago?select=id"), headers,
                                                  how == "insert" ? row : "[" + row + ", " + row + "]");
            QVERIFY2(r.status == 201, r.body.constData());
            id = r.array().first().toObject().value("id").toString();
        }
        // Cast to text in the database, so that no conversion on the way back to the test can drop
        // a zero or round a digit and blame the write for it.
        const QVariantMap stored0 = backend
                                        .query("select total_pagado::text as t, total_kilometros::text as k, "
                                               "detalle_repartidores::text as d from nominas_pago where id = ?::uuid",
                                               {id})
                                        .value(0);
        QCOMPARE(stored0.value("t").toString(), QStringLiteral("0.30"));
        QCOMPARE(stored0.value("k").toString(), QStringLiteral("12345678901234567890"));
        QCOMPARE(stored0.value("d").toString(), stored);
    }

    // An update or delete without a filter on the table is refused, as the hosted service's safe-update guard
    // refuses it: one such delete once removed every branch of a company. Filters on embedded rows do not count.
    void writesWithoutAFilterAreRefused_data() {
        QTest::addColumn<QByteArray>("method");
        QTest::addColumn<QString>("query");
        QTest::addColumn<QString>("message");
        QTest::newRow("delete") << QByteArray("DELETE") << "sucursales"
                                << "DELETE requires a WHERE clause";
        QTest::newRow("delete asking for rows") << QByteArray("DELETE") << "sucursales?select=id,nombre"
                                                << "DELETE requires a WHERE clause";
        QTest::newRow("update") << QByteArray("PATCH") << "sucursales"
                                << "UPDATE requires a WHERE clause";
        // An order and a limit narrow down what an update would touch, but neither is a filter, so
        // the request is refused like a bare one.
        QTest::newRow("update with an order and a limit") << QByteArray("PATCH") << "sucursales?order=nombre&limit=1"
                                                          << "UPDATE requires a WHERE clause";
    }
    void writesWithoutAFilterAreRefused() {
        QFETCH(QByteArray, method);
        QFETCH(QString, query);
        QFETCH(QString, message);
        const TestBackend::Company company = backend.createCompany();
        const TestBackend::User admin = backend.createUser(company, "ADMINISTRADOR");
        const QString token = backend.signIn(admin.email, admin.password).value("access_token").toString();
        // Two branches, so that the later check notices a request that changed or removed just one
        // of them.
        for (const char *nombre : {"Centro", "Norte"})
            backend.exec("insert into sucursales (tenant_id, nombre) values (?::uuid, ?)", {company.id, nombre});
        // The guard holds for the service key as well as for a user: the row policies are not what
        // refuses these requests, and a server-side caller must send a filter too.
        for (const auto &headers : {as(token), service()}) {
            const GatewayReply r =
                gatewayRequest(method, rest(query), headers, method == "PATCH" ? "{\"nombre\":\"Cambiada\"}" : "");
            QCOMPARE(r.status, 400);
            QCOMPARE(r.object().value("code").toString(), QStringLiteral("21000"));
            QCOMPARE(r.object().value("message").toString(), message);
        }
        // One string covers both kinds of damage: a deleted branch would be missing from it, and
        // an update would show "Cambiada" in place of a name.
        QCOMPARE(backend
                     .query("select string_agg(nombre, ',' order by nombre) as n from sucursales where tenant_id = "
                            "?::uuid",
                            {company.id})
                     .value(0)
                     .value("n")
                     .toString(),
                 QStringLiteral("Centro,Norte"));
        // With a filter the same request does its work.
        const GatewayReply r = gatewayRequest(method, rest("sucursales?tenant_id=eq." + company.id), as(token),
                                              method == "PATCH" ? "{\"nombre\":\"Cambiada\"}" : "");
        // Same method, body and user, with only the filter added. This shows that the refusal
        // above was about the missing filter and not about a right the administrator lacks.
        QVERIFY2(r.status == 204, r.body.constData());
    }

    void pipelinedRequestsAreAnsweredInTheirOrder() {
        const TestBackend::Company company = backend.createCompany();
        // Makes the first request of the sequence slow for this company, so the quick ones behind
        // it are ready earlier and would overtake it if answers were sent as soon as they were
        // finished.
        backend.setFunctionBehaviour("send-order-email", company.id, 200, 700);
        const QUrl url(backend.url());
        QTcpSocket socket;
        socket.connectToHost(url.host(), quint16(url.port()));
        QVERIFY(socket.waitForConnected(kEsperaLarga));
        const QByteArray key = backend.serviceRoleKey().toUtf8();
        const QByteArray head = " HTTP/1.1\r\nHost: " + url.host().toUtf8() + "\r\n";
        // Kept apart from the request head because two of the five requests, the second read of
        // tenants and the health check, are sent without a key.
        const QByteArray withKey = "apikey: " + key + "\r\nAuthorization: Bearer " + key + "\r\n";
        const QByteArray body = QJsonDocument(QJsonObject{{"tenant_id", company.id}}).toJson(QJsonDocument::Compact);
        // The length is essential here: the next request follows in the same stream, and only
        // Content-Length tells the server where this body ends.
        socket.write("POST /functions/v1/send-order-email" + head + withKey +
                     "Content-Type: application/json\r\nContent-Length: " + QByteArray::number(body.size()) +
                     "\r\n\r\n" + body);
        socket.write("GET /rest/v1/tenants?select=id&limit=0" + head + withKey + "\r\n");
        socket.write("GET /rest/v1/tenants?select=id" + head + "\r\n");
        socket.write("HEAD /rest/v1/no_existe" + head + withKey + "\r\n");
        socket.write("GET /health" + head + "\r\n");

        // Each answer whole, by its Content-Length (none after a HEAD).
        struct Answer {
            QByteArray status, body;
        };
        // One entry for each request above, in the order they are sent. Its size is also the
        // number of answers waited for, so a request added above needs its entry here.
        const QList<bool> isHead{false, false, false, true, false};
        QList<Answer> answers;
        QByteArray received;
        QElapsedTimer timer;
        timer.start();
        while (answers.size() < isHead.size() && timer.elapsed() < kEsperaLarga) {
            const qsizetype end = received.indexOf("\r\n\r\n");
            if (end > 0) {
                const QByteArray headBlock = received.left(end).toLower();
                // Searched in a lower-case copy, since header names may come in either case. The
                // 17 used below is the length of this search text, line break included, so the
                // number starts right after the colon.
                const qsizetype at = headBlock.indexOf("\r\ncontent-length:");
                // A HEAD answer may state the length its GET would have, but no body follows.
                // Counting it would swallow the start of the next answer, so such an answer is
                // taken as having none.
                const qsizetype length =
                    at < 0 || isHead[answers.size()]
                        ? 0
                        : headBlock.mid(at + 17, headBlock.indexOf("\r\n", at + 2) - at - 17).trimmed().toLongLong();
                if (received.size() >= end + 4 + length) {
                    // "HTTP/1.1 " is nine characters long, so the three after it are the status
                    // code.
                    answers.append({received.mid(9, 3), received.mid(end + 4, length)});
                    // Removes exactly one answer and goes round again without reading, because
                    // several answers may have arrived together and the next could already be
                    // complete in the buffer.
                    received.remove(0, end + 4 + length);
                    continue;
                }
            }
            socket.waitForReadyRead(100);
            received += socket.readAll();
        }
        // Done before the checks, because a failing check returns from the function and would
        // leave the behaviour in place.
        backend.clearFunctionBehaviour("send-order-email", company.id);
        // Has to come before the single answers are looked at: after a timeout the list is
        // shorter, and answers[4] would be out of range.
        QCOMPARE(answers.size(), isHead.size());
        // The function's own answer (the body names no order), after its hold.
        QCOMPARE(answers[0].status, QByteArray("400"));
        QVERIFY2(answers[0].body.contains(R"("success":false)"), answers[0].body.constData());
        QCOMPARE(answers[1].status, QByteArray("200"));
        QCOMPARE(answers[1].body, QByteArray("[]"));
        // The same table as the request before it, but without a key: it is turned away without a
        // database read, and still has to wait for its turn.
        QCOMPARE(answers[2].status, QByteArray("401"));
        QVERIFY(answers[2].body.contains("No API key found in request"));
        QCOMPARE(answers[3].status, QByteArray("404"));
        QCOMPARE(answers[4].status, QByteArray("200"));
        QCOMPARE(answers[4].body, QByteArray(R"({"status":"ok"})"));
        // Nothing may be left over after the fifth answer, which also shows that the lengths
        // stated in the headers matched the bodies sent.
        QVERIFY(received.isEmpty());
    }

    void constraintErrorsPassThrough() {
        // Random, so that the first insert cannot meet a slug left by an earlier run and the
        // conflict comes from the second insert alone.
        const QString slug = "dup-" + TestBackend::randomToken(6);
        auto headers = service();
        GatewayReply r = gatewayRequest("POST", rest("tenants"), headers,
                                        QJsonDocument(QJsonObject{{"nombre", "x"}, {"slug", slug}}).toJson());
        QCOMPARE(r.status, 201);
        r = gatewayRequest("POST", rest("tenants"), headers,
                           QJsonDocument(QJsonObject{{"nombre", "y"}, {"slug", slug}}).toJson());
        // The details name the column and the value, and the message names the constraint. A
        // client that wants to say which field is taken can rely on both.
        QCOMPARE(r.status, 409);
        QCOMPARE(r.object().value("code").toString(), QStringLiteral("23505"));
        QCOMPARE(r.object().value("details").toString(), QStringLiteral("Key (slug)=(%1) already exists.").arg(slug));
        QVERIFY(r.object().value("message").toString().contains("tenants_slug_key"));

        // A sender that orders refer to cannot be deleted.
        const QString emisor = backend
                                   .query("insert into emisores (tenant_id, nombre) values (?::uuid, 'E') "
                                          "returning id::text",
                                          {companyA.id})
                                   .first()
                                   .value("id")
                                   .toString();
        insertOrder(tokenA, {{"tenant_id", companyA.id}, {"emisor_id", emisor}});
        r = gatewayRequest("DELETE", rest("emisores?id=eq." + emisor), as(tokenA));
        // The administrator may see and delete this sender, so the statement reaches the row and
        // stops at the order that refers to it. A sender of another company would give 204 and no
        // error.
        QCOMPARE(r.status, 409);
        QCOMPARE(r.object().value("code").toString(), QStringLiteral("23503"));
        QVERIFY(r.object().value("message").toString().contains("ordenes_emisor_id_fkey"));

        // The row's own invariants hold against any writer.
        r = gatewayRequest(
            "POST", rest("ordenes"), as(tokenA),
            QJsonDocument(QJsonObject{{"tenant_id", companyA.id}, {"items_adicionales", QJsonArray()}}).toJson());
        // An empty list breaks a check constraint on the order. Unlike the two conflicts above it
        // concerns only the row itself, hence 400 and not 409.
        QCOMPARE(r.status, 400);
        QCOMPARE(r.object().value("code").toString(), QStringLiteral("23514"));
    }

    void remoteProcedures() {
        // A company of its own, because the totals below are exact and orders left by other slots
        // would add to them.
        const TestBackend::Company c = backend.createCompany();
        const TestBackend::User admin = backend.createUser(c, "ADMINISTRADOR");
        // A courier this administrator created himself.
        TestBackend::UserOptions made{.rol = "REPARTIDOR", .tenantId = c.id};
        // The administrator has to exist first, as the courier's row records his auth id. This
        // makes the later refusal meaningful: not even the one who created the account may set its
        // password.
        made.extra.insert("creado_por", admin.authId);
        const TestBackend::User courier = backend.createUser(made);
        const QString token = backend.signIn(admin.email, admin.password).value("access_token").toString();
        // Collected orders count until they are settled with their courier (`pagada`).
        backend.exec(
            "insert into ordenes (tenant_id, monto_cobrar, pagado, pagada, moneda) values (?::uuid, 10.5, true, null, "
            "'CUP'), (?::uuid, 4, true, false, 'USD'), (?::uuid, 100, false, false, 'CUP'), (?::uuid, 30, true, true, "
            "'USD')",
            {c.id, c.id, c.id, c.id});
        GatewayReply r = gatewayRequest("POST", rest("rpc/get_recaudacion_actual"), as(token),
                                        QJsonDocument(QJsonObject{{"p_tenant_id", c.id}}).toJson());
        QCOMPARE(r.status, 200);
        // Of the four orders only two count: 10.5, whose `pagada` is null, and 4, where it is
        // false. The 100 was not collected and the 30 is already settled. Null has to be treated
        // as not settled, or the total would be 4.
        QCOMPARE(r.array().first().toObject().value("total_recaudado").toDouble(), 14.5);
        QCOMPARE(r.array().first().toObject().value("cantidad_ordenes").toInt(), 2);
        // Per currency, as the orders table shows it: pesos and dollars are never one figure.
        QCOMPARE(r.array().first().toObject().value("total_por_moneda").toObject(),
                 QJsonObject({{"CUP", 10.5}, {"USD", 4}}));
        // Another company's total is refused.
        r = gatewayRequest("POST", rest("rpc/get_recaudacion_actual"), as(tokenB),
                           QJsonDocument(QJsonObject{{"p_tenant_id", c.id}}).toJson());
        // The company is an argument chosen by the caller, so the procedure has to check it
        // against the caller's own; B's administrator gets an error and not a total of zero.
        QCOMPARE(r.status, 403);

        // The procedure that once set other users' passwords is no client's (the account function does it): a
        // refusal through the rules' code, for the administrator who made the courier and for the platform
        // administrator alike.
        for (const QString &who : {token, tokenSuper}) {
            r = gatewayRequest(
                "POST", rest("rpc/change_user_password_simple"), as(who),
                QJsonDocument(QJsonObject{{"user_id", courier.authId}, {"new_password", "nueva-123"}}).toJson());
            QCOMPARE(r.status, 403);
            QCOMPARE(r.object().value("code").toString(), QStringLiteral("42501"));
        }
        // Proves the refusal by its effect: signing in with the password that was sent must fail,
        // so it was not set before the error was raised.
        QVERIFY(backend.signIn(courier.email, "nueva-123").isEmpty());

        // Broadcast notice: optional arguments may be left out; the inserted row comes back.
        r = gatewayRequest("POST", rest("rpc/insertar_notificacion_push"), as(tokenSuper),
                           QJsonDocument(QJsonObject{{"p_titulo", "Hola"},
                                                     {"p_mensaje", "m"},
                                                     {"p_tenant_id", c.id},
                                                     {"p_repartidor_id", QJsonValue::Null},
                                                     {"p_tipo", "general"},
                                                     {"p_tiene_adjunto", false}})
                               .toJson());
        QCOMPARE(r.status, 200);
        QCOMPARE(r.array().size(), 1);
        // The call does not send this value, so it is the state a new notice starts in: unread.
        QCOMPARE(r.array().first().toObject().value("leida").toBool(), false);
    }
};

// The class is declared in a .cpp file, so the code moc generates for its Q_OBJECT macro has to be
// included here, after the full class definition.
QUENZAR_TEST_MAIN(TestGatewayRest)
#include "tst_gateway_rest.moc"
