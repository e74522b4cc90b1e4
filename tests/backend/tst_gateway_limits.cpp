// quenzar-test: backend
// quenzar-test: cost 51
#include "gateway_http.h"
#include "jwt.h"
#include "private_backend.h"
#include "support/test_app.h"
#include "support/test_backend.h"
#include "support/wait_bounds.h"
#include "support/write_fault.h"

#include <QSignalSpy>
#include <QTcpSocket>
#include <QWebSocket>

#include <algorithm>
#include <functional>
#include <memory>
#include <thread>

// Requests meant to break the gateway (crafted names, casts, huge filters, oversized requests, bursts) and
// tokens that must no longer work; and what a read answers at its edges (values with SQL in them, the row cap,
// counts with inner embeds).
class TestGatewayLimits : public QObject {
    Q_OBJECT

    TestBackend &backend = TestBackend::instance();
    TestBackend::Company company;
    TestBackend::User admin;
    QString token;

    QString rest(const QString &pathAndQuery) const { return backend.url() + "/rest/v1/" + pathAndQuery; }
    QList<QPair<QByteArray, QByteArray>> as(const QString &accessToken) const {
        return callerHeaders(backend.anonKey(), accessToken);
    }
    static QString enc(const QString &v) { return QString::fromUtf8(QUrl::toPercentEncoding(v)); }

    // Sends raw bytes and answers the status line the gateway wrote back (or "" when it closed without one).
    QByteArray rawStatus(const QByteArray &request) const {
        const QUrl url(backend.url());
        QTcpSocket s;
        s.connectToHost(url.host(), url.port());
        if (!s.waitForConnected(kEsperaLarga))
            return "not connected";
        s.write(request);
        QByteArray answer;
        while (!answer.contains("\r\n") && s.waitForReadyRead(kEsperaLarga))
            answer += s.readAll();
        return answer.left(answer.indexOf("\r\n"));
    }

    bool healthy() const { return gatewayRequest("GET", rest("paises?select=id&limit=1"), as(token)).status == 200; }

    // A gateway of this test's own, with a company and its administrator's token, for requests that keep every
    // worker of a gateway busy for seconds (and, on a loaded machine, the rest of the suite's requests waiting
    // behind them past their time limits).
    struct Aparte {
        PrivateBackend backend;
        QString tenant;
        QString token;
        QString rest(const QString &pathAndQuery) const { return backend.url() + "/rest/v1/" + pathAndQuery; }
        QList<QPair<QByteArray, QByteArray>> as() const { return callerHeaders(backend.anonKey(), token); }
    };
    std::unique_ptr<Aparte> m_aparte;
    Aparte *aparte() {
        if (!m_aparte) {
            m_aparte = std::make_unique<Aparte>();
            if (m_aparte->backend.ok())
                m_aparte->token = m_aparte->backend.companyWithAdministrator(&m_aparte->tenant);
        }
        return m_aparte->backend.ok() && !m_aparte->token.isEmpty() ? m_aparte.get() : nullptr;
    }

private Q_SLOTS:
    void initTestCase() {
        QVERIFY2(backend.available(), qPrintable(backend.problem()));
        company = backend.createCompany();
        admin = backend.createUser(company, "ADMINISTRADOR");
        token = backend.signIn(admin.email, admin.password).value("access_token").toString();
        QVERIFY(!token.isEmpty());
    }

    // `select=%01:id` once made the query builder loop for ever until memory ran out: names a request chooses
    // are quoted and nothing scans the statement for markers.
    void controlBytesInNamesAnswerAtOnce_data() {
        QTest::addColumn<QString>("query");
        QTest::addColumn<QString>("key");
        QTest::newRow("control byte alias") << "select=%01:id&limit=1" << QString(QChar(1));
        QTest::newRow("two control bytes") << "select=%01%01:id&limit=1" << QString(2, QChar(1));
        QTest::newRow("marker-like alias")
            << "select=%01" + enc("0") + "%01:id&limit=1" << QString(QChar(1)) + "0" + QString(QChar(1));
        QTest::newRow("question mark alias") << "select=" + enc("a?b") + ":id&limit=1"
                                             << "a?b";
    }
    void controlBytesInNamesAnswerAtOnce() {
        QFETCH(QString, query);
        QFETCH(QString, key);
        // With the public key alone the read is refused, but only after the statement was built.
        GatewayReply r = gatewayRequest("GET", rest("tenants?" + query), callerHeaders(backend.anonKey()));
        QCOMPARE(r.status, 401);
        r = gatewayRequest("GET", rest("tenants?" + query), as(token));
        QVERIFY2(r.status == 200, r.body.constData());
        QCOMPARE(r.array().size(), 1);
        QVERIFY(r.array().first().toObject().contains(key));
        QVERIFY(healthy());
    }

    // A NUL, which no text of the database can hold, in any text a request carries is the request's fault: 400
    // on every route, and nothing is made. REST, procedures and the functions answered so; sign-up, sign-in,
    // recovery, a refresh token, the user's own changes and a storage list's prefix or search answered 500,
    // which tells a client to try again.
    void aNulInAnyTextIsRefused_data() {
        QTest::addColumn<QByteArray>("method");
        QTest::addColumn<QString>("path");     // after the backend's address
        QTest::addColumn<bool>("signedIn");    // as a user of the company, else with the public key alone
        QTest::addColumn<QJsonObject>("body"); // texts: "@NUL@" a NUL, {r} the row's token, {user} the user's
                                               // address, {company} the company's key
        const QJsonObject order{{"id", "00000000-0000-0000-0000-000000000000"}, {"estado", "EN REPARTO"}};
        QTest::newRow("sign-up, the address")
            << QByteArray("POST") << "/auth/v1/signup" << false
            << QJsonObject{{"email", "alta{r}@NUL@@nul.test"}, {"password", "clave-123"}};
        QTest::newRow("sign-up, the password")
            << QByteArray("POST") << "/auth/v1/signup" << false
            << QJsonObject{{"email", "alta{r}@nul.test"}, {"password", "clave@NUL@123"}};
        QTest::newRow("sign-up, the user's data")
            << QByteArray("POST") << "/auth/v1/signup" << false
            << QJsonObject{
                   {"email", "alta{r}@nul.test"}, {"password", "clave-123"}, {"data", QJsonObject{{"n", "@NUL@"}}}};
        QTest::newRow("sign-in, the address") << QByteArray("POST") << "/auth/v1/token?grant_type=password" << false
                                              << QJsonObject{{"email", "{user}@NUL@"}, {"password", "clave-123"}};
        QTest::newRow("sign-in, the password") << QByteArray("POST") << "/auth/v1/token?grant_type=password" << false
                                               << QJsonObject{{"email", "{user}"}, {"password", "clave@NUL@"}};
        QTest::newRow("recovery") << QByteArray("POST") << "/auth/v1/recover" << false
                                  << QJsonObject{{"email", "{user}@NUL@"}};
        QTest::newRow("a refresh token") << QByteArray("POST") << "/auth/v1/token?grant_type=refresh_token" << false
                                         << QJsonObject{{"refresh_token", "{r}@NUL@"}};
        QTest::newRow("the user's new password")
            << QByteArray("PUT") << "/auth/v1/user" << true << QJsonObject{{"password", "nueva@NUL@clave"}};
        QTest::newRow("the user's own data")
            << QByteArray("PUT") << "/auth/v1/user" << true << QJsonObject{{"data", QJsonObject{{"n", "{r}@NUL@"}}}};
        QTest::newRow("a storage list's prefix") << QByteArray("POST") << "/storage/v1/object/list/fotos-perfil" << true
                                                 << QJsonObject{{"prefix", "{company}/@NUL@"}};
        QTest::newRow("a storage list's search") << QByteArray("POST") << "/storage/v1/object/list/fotos-perfil" << true
                                                 << QJsonObject{{"prefix", "{company}"}, {"search", "a@NUL@"}};
        QTest::newRow("a row's column") << QByteArray("POST") << "/rest/v1/emisores" << true
                                        << QJsonObject{{"tenant_id", "{company}"}, {"nombre", "{r}@NUL@"}};
        QTest::newRow("a procedure's argument") << QByteArray("POST") << "/rest/v1/rpc/es_enlace_web" << true
                                                << QJsonObject{{"direccion", "https://{r}@NUL@.test"}};
        QTest::newRow("a function's body")
            << QByteArray("POST") << "/functions/v1/send-order-email" << true
            << QJsonObject{{"tenant_id", "{company}"}, {"email", "{r}@NUL@@nul.test"}, {"orden", order}};
    }
    void aNulInAnyTextIsRefused() {
        QFETCH(QByteArray, method);
        QFETCH(QString, path);
        QFETCH(bool, signedIn);
        QFETCH(QJsonObject, body);
        const TestBackend::User user = backend.createUser(company, "ADMINISTRADOR");
        const QString r = TestBackend::randomToken(10);
        const std::function<QJsonValue(const QJsonValue &)> fill = [&](const QJsonValue &v) -> QJsonValue {
            if (v.isObject()) {
                QJsonObject o = v.toObject();
                for (auto it = o.begin(); it != o.end(); ++it)
                    *it = fill(*it);
                return o;
            }
            return QString(v.toString())
                .replace("@NUL@", QString(QChar(0)))
                .replace("{r}", r)
                .replace("{user}", user.email)
                .replace("{company}", company.id);
        };
        const QString access =
            signedIn ? backend.signIn(user.email, user.password).value("access_token").toString() : QString();
        const GatewayReply reply =
            gatewayRequest(method, backend.url() + path, callerHeaders(backend.anonKey(), access),
                           QJsonDocument(fill(body).toObject()).toJson(QJsonDocument::Compact));
        QVERIFY2(reply.status == 400, qPrintable(QString::number(reply.status) + " " + reply.body));
        // Nothing was made or sent of it, and the user still signs in with his password.
        QCOMPARE(backend
                     .query("select 1 from auth.users where strpos(email, ?) > 0 union all select 1 from "
                            "local_backend.outbox where strpos(payload::text, ?) > 0 union all select 1 from "
                            "emisores where strpos(nombre, ?) > 0",
                            {r, r, r})
                     .size(),
                 0);
        QVERIFY(!backend.signIn(user.email, user.password).value("access_token").toString().isEmpty());
        QVERIFY(healthy());
    }

    // A cast once accepted spaces and more, which ran any SQL (catalog contents were read).
    void castsCannotCarrySql_data() {
        QTest::addColumn<QString>("cast");
        QTest::newRow("union with the catalog")
            << "text as nombre from paises t0 union all select rolname from pg_roles";
        QTest::newRow("subquery") << "text,(select string_agg(rolname, ',') from pg_roles)";
        QTest::newRow("cross join") << "text from paises a, paises b, paises c";
        QTest::newRow("comment") << "text--";
        QTest::newRow("unlisted type") << "regrole";
    }
    void castsCannotCarrySql() {
        QFETCH(QString, cast);
        const GatewayReply r = gatewayRequest("GET", rest("paises?select=nombre::" + enc(cast)), as(token));
        QCOMPARE(r.status, 400);
        QCOMPARE(r.object().value("code").toString(), QStringLiteral("PGRST100"));
        QVERIFY2(!r.body.contains("postgres") && !r.body.contains("authenticator"), r.body.constData());
        // The allowed ones still work.
        const GatewayReply ok =
            gatewayRequest("GET", rest("paises?select=n:nombre::text,x:id::TEXT&limit=1"), as(token));
        QVERIFY2(ok.status == 200, ok.body.constData());
    }

    // An or= of 20,000 terms once kept a database worker busy for minutes: the URL and the number of terms are
    // capped, with the hosted service's answers.
    void hugeFiltersAreRefusedAtOnce() {
        QStringList terms;
        for (int i = 0; i < 20000; ++i)
            terms << QStringLiteral("nombre.eq.p%1").arg(i);
        GatewayReply r = gatewayRequest("GET", rest("paises?select=id&or=(" + terms.join(',') + ")"), as(token));
        QCOMPARE(r.status, 414);
        // Within the URL length, too many terms (select items count as terms).
        r = gatewayRequest("GET", rest("paises?select=" + QString("id,").repeated(1500) + "id"), as(token));
        QCOMPARE(r.status, 400);
        QCOMPARE(r.object().value("code").toString(), QStringLiteral("PGRST100"));
        // And nested beyond reason.
        r = gatewayRequest("GET",
                           rest("paises?select=id&or=(" + QString("and(").repeated(40) + "nombre.eq.a" +
                                QString(")").repeated(40) + ")"),
                           as(token));
        QCOMPARE(r.status, 400);
        QVERIFY(healthy());
    }

    // The server compiles large statements by default; a request's statement never is, however large. A trigger
    // that fires only for this test's row tells the setting the request ran under.
    void requestsRunWithoutJit() {
        QCOMPARE(backend.query("select current_setting('jit') as v").first().value("v").toString(),
                 QStringLiteral("on"));
        const QString probe = "sonda_jit_" + TestBackend::randomToken(8).toLower();
        QJsonObject jit = WriteFault::failure("jit ", {}, {"INSERT"});
        jit.insert("show", "jit");
        WriteFault sonda("emisores", "nombre", probe, jit);
        QVERIFY(sonda.made());
        const GatewayReply r =
            gatewayRequest("POST", rest("emisores"), as(token),
                           QJsonDocument(QJsonObject{{"tenant_id", company.id}, {"nombre", probe}}).toJson());
        QCOMPARE(r.object().value("message").toString(), QStringLiteral("jit off"));
    }

    // Over-long request lines and header blocks and over-large bodies are answered before the server buffers
    // them; the gateway keeps serving.
    void oversizedRequestsAreAnsweredWithoutReadingThem_data() {
        QTest::addColumn<QByteArray>("request");
        QTest::addColumn<QByteArray>("status");
        const QByteArray key = "apikey: " + TestBackend::instance().anonKey().toUtf8() + "\r\n";
        QTest::newRow("request line") << "GET /rest/v1/paises?select=" + QByteArray(20000, 'a') +
                                             " HTTP/1.1\r\nHost: x\r\n" + key + "\r\n"
                                      << QByteArray("HTTP/1.1 414");
        QTest::newRow("request line without an end")
            << "GET /rest/v1/paises?select=" + QByteArray(200000, 'a') << QByteArray("HTTP/1.1 414");
        QTest::newRow("header block") << "GET /health HTTP/1.1\r\nHost: x\r\nX-Relleno: " + QByteArray(40000, 'b') +
                                             "\r\n\r\n"
                                      << QByteArray("HTTP/1.1 431");
        QTest::newRow("declared body") << "POST /rest/v1/paises HTTP/1.1\r\nHost: x\r\n" + key +
                                              "Content-Length: 900000000\r\n\r\n"
                                       << QByteArray("HTTP/1.1 413");
        QTest::newRow("chunked body") << "POST /rest/v1/paises HTTP/1.1\r\nHost: x\r\n" + key +
                                             "Transfer-Encoding: chunked\r\n\r\n40000000\r\n"
                                      << QByteArray("HTTP/1.1 413");
        // A function call's bound follows the route it is served on, however its path is written: these once
        // reached the function with 20 MB.
        QTest::newRow("function body, escaped route")
            << "POST /%66unctions/v1/send-order-email HTTP/1.1\r\nHost: x\r\n" + key +
                   "Content-Length: 20971520\r\n\r\n"
            << QByteArray("HTTP/1.1 413");
        QTest::newRow("function body, escaped route, in chunks")
            << "POST /functions/%761/send-order-email HTTP/1.1\r\nHost: x\r\n" + key +
                   "Transfer-Encoding: chunked\r\n\r\n1400000\r\n"
            << QByteArray("HTTP/1.1 413");
        QTest::newRow("function body, absolute address")
            << "POST http://x/functions/v1/send-order-email HTTP/1.1\r\nHost: x\r\n" + key +
                   "Content-Length: 20971520\r\n\r\n"
            << QByteArray("HTTP/1.1 413");
    }
    void oversizedRequestsAreAnsweredWithoutReadingThem() {
        QFETCH(QByteArray, request);
        QFETCH(QByteArray, status);
        const QByteArray answer = rawStatus(request);
        QVERIFY2(answer.startsWith(status), answer.constData());
        QVERIFY(healthy());
    }

    // A write the caller's role may not make whatever its body holds is answered at its head, as the database would
    // answer it, before any of the body is read: a role holding the privilege on no column of the table, a token that
    // is not valid. Each announces 10 MB and sends none of it.
    void writesARoleMayNotMakeAreRefusedAtTheHead_data() {
        QTest::addColumn<QByteArray>("head");
        QTest::addColumn<int>("status");
        QTest::addColumn<QString>("code");
        QTest::addColumn<QString>("message");
        const QByteArray anon = backend.anonKey().toUtf8();
        const auto request = [&](const QByteArray &line, const QByteArray &bearer) {
            return line + " HTTP/1.1\r\nHost: x\r\napikey: " + anon + "\r\nAuthorization: Bearer " + bearer +
                   "\r\nContent-Type: application/json\r\nContent-Length: 10485760\r\n\r\n";
        };
        const QString denied = QStringLiteral("permission denied for table %1");
        QTest::newRow("an insert with the public key")
            << request("POST /rest/v1/ordenes", anon) << 401 << "42501" << denied.arg("ordenes");
        QTest::newRow("an update with the public key")
            << request("PATCH /rest/v1/ordenes?notas=eq.x", anon) << 401 << "42501" << denied.arg("ordenes");
        QTest::newRow("an upsert with the public key")
            << request("PUT /rest/v1/ordenes", anon) << 401 << "42501" << denied.arg("ordenes");
        QTest::newRow("a member's insert into a table no client writes")
            << request("POST /rest/v1/empresas", token.toUtf8()) << 403 << "42501" << denied.arg("empresas");
        // Each write by the privilege of its own statement: a member inserts claims of the overdue notice and never
        // changes one.
        QTest::newRow("a member's update of a table he may insert into")
            << request("PATCH /rest/v1/atrasos_avisados?orden_id=eq.x", token.toUtf8()) << 403 << "42501"
            << denied.arg("atrasos_avisados");
        QTest::newRow("a token that is not valid")
            << request("POST /rest/v1/emisores", "no.es.valido") << 401 << "PGRST301"
            << "JWSError (CompactDecodeError Invalid number of parts)";
    }
    void writesARoleMayNotMakeAreRefusedAtTheHead() {
        QFETCH(QByteArray, head);
        QFETCH(int, status);
        QFETCH(QString, code);
        QFETCH(QString, message);
        const QUrl url(backend.url());
        QTcpSocket s;
        s.connectToHost(url.host(), url.port());
        QVERIFY(s.waitForConnected(kEsperaLarga));
        s.write(head);
        // The refusal closes the connection once written.
        QByteArray answer;
        while (s.state() == QAbstractSocket::ConnectedState && s.waitForReadyRead(kEsperaLarga))
            answer += s.readAll();
        answer += s.readAll();
        QVERIFY2(answer.startsWith("HTTP/1.1 " + QByteArray::number(status) + ' '),
                 answer.isEmpty() ? "no answer at the head: the gateway waits for the body" : answer.constData());
        const QJsonObject body = QJsonDocument::fromJson(answer.mid(answer.indexOf("\r\n\r\n") + 4)).object();
        QCOMPARE(body.value("code").toString(), code);
        QCOMPARE(body.value("message").toString(), message);
        QVERIFY(healthy());
    }

    // A burst of large reads, all at once, is answered whole: every read its 1,000 rows, none refused or cut.
    // (What the burst costs in memory, and that it is given back, bench_gateway_memory prints.)
    void aBurstOfLargeReadsIsAnsweredWhole() {
        Aparte *a = aparte();
        QVERIFY2(a, "the test's own gateway did not start");
        a->backend.sql("insert into emisores (tenant_id, nombre, direccion) select ?::uuid, 'Emisor ' || g, "
                       "repeat('x', 4000) from generate_series(1, 1000) g",
                       {a->tenant});
        QCOMPARE(a->backend.sql("select count(*) from emisores where tenant_id = ?::uuid", {a->tenant}).toInt(), 1000);
        const QString url = a->rest("emisores?select=*&tenant_id=eq." + a->tenant);

        QNetworkAccessManager nam;
        QList<QNetworkReply *> replies;
        for (int i = 0; i < 48; ++i) {
            QNetworkRequest request{QUrl(url)};
            for (const auto &[k, v] : a->as())
                request.setRawHeader(k, v);
            replies << nam.get(request);
        }
        QTRY_VERIFY_WITH_TIMEOUT(
            std::all_of(replies.cbegin(), replies.cend(), [](const QNetworkReply *r) { return r->isFinished(); }),
            2 * kEsperaLarga);
        for (QNetworkReply *r : std::as_const(replies)) {
            QCOMPARE(r->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt(), 200);
            const QJsonArray rows = QJsonDocument::fromJson(r->readAll()).array();
            QCOMPARE(rows.size(), 1000);
            QCOMPARE(rows.last().toObject().value("direccion").toString().size(), 4000);
            r->deleteLater();
        }
        a->backend.sql("delete from emisores where tenant_id = ?::uuid", {a->tenant});
    }

    // Tokens without an expiry are refused; so is the token of a user who was deleted, at once.
    void tokensThatMustNotWork() {
        const qint64 now = QDateTime::currentSecsSinceEpoch();
        const QByteArray noExpiry = Jwt::sign(
            QJsonObject{{"sub", admin.authId}, {"role", "authenticated"}, {"iat", now}}, backend.jwtSecret().toUtf8());
        GatewayReply r = gatewayRequest("GET", rest("ordenes?select=id"), as(QString::fromLatin1(noExpiry)));
        QCOMPARE(r.status, 401);
        QCOMPARE(r.object().value("code").toString(), QStringLiteral("PGRST301"));
        const QByteArray noExpiryKey =
            Jwt::sign(QJsonObject{{"role", "service_role"}, {"iat", now}}, backend.jwtSecret().toUtf8());
        r = gatewayRequest("GET", rest("ordenes?select=id&limit=1"), as(QString::fromLatin1(noExpiryKey)));
        QCOMPARE(r.status, 401);

        const TestBackend::User leaving = backend.createUser(company, "EMPLEADO");
        const QString leavingToken = backend.signIn(leaving.email, leaving.password).value("access_token").toString();
        QCOMPARE(gatewayRequest("GET", rest("ordenes?select=id"), as(leavingToken)).status, 200);
        r = gatewayRequest("DELETE", backend.url() + "/auth/v1/admin/users/" + leaving.authId,
                           callerHeaders(backend.serviceRoleKey()));
        QCOMPARE(r.status, 200);
        r = gatewayRequest("GET", rest("ordenes?select=id"), as(leavingToken));
        QCOMPARE(r.status, 401);
        QCOMPARE(r.object().value("code").toString(), QStringLiteral("PGRST301"));
        QVERIFY(r.headers.value("www-authenticate").startsWith("Bearer error=\"invalid_token\""));
        auto upload = as(leavingToken);
        upload << qMakePair(QByteArray("Content-Type"), QByteArray("text/plain"));
        r = gatewayRequest("POST", backend.url() + "/storage/v1/object/fotos-perfil/" + company.id + "/x.txt", upload,
                           "x");
        QCOMPARE(r.object().value("error").toString(), QStringLiteral("Invalid JWT"));
    }

    // A deleted user's open channel stops receiving changes: a colleague's channel, which still receives them,
    // shows each one had its chance.
    void deletedUsersChannelsGoQuiet() {
        const TestBackend::User leaving = backend.createUser(company, "EMPLEADO");
        const QString leavingToken = backend.signIn(leaving.email, leaving.password).value("access_token").toString();
        QString ws = backend.url();
        ws.replace("http://", "ws://");
        struct Listener {
            QWebSocket socket;
            QList<QJsonObject> changes;
            bool joined = false;
        };
        Listener staying, gone;
        const QString topic = "realtime:limites_" + company.id;
        for (const auto &[who, accessToken] : {std::pair{&staying, token}, std::pair{&gone, leavingToken}}) {
            Listener *listener = who;
            QObject::connect(&listener->socket, &QWebSocket::textMessageReceived, this, [listener](const QString &t) {
                const QJsonObject m = QJsonDocument::fromJson(t.toUtf8()).object();
                if (m.value("event") == "postgres_changes")
                    listener->changes << m;
                if (m.value("event") == "phx_reply" && m.value("payload").toObject().value("status") == "ok")
                    listener->joined = true;
            });
            QSignalSpy connected(&listener->socket, &QWebSocket::connected);
            listener->socket.open(QUrl(ws + "/realtime/v1/websocket?apikey=" + backend.anonKey() + "&vsn=1.0.0"));
            QVERIFY(connected.wait(kEsperaLarga));
            const QJsonObject join{
                {"topic", topic},
                {"event", "phx_join"},
                {"ref", "1"},
                {"payload",
                 QJsonObject{
                     {"access_token", accessToken},
                     {"config", QJsonObject{{"postgres_changes",
                                             QJsonArray{QJsonObject{{"event", "INSERT"},
                                                                    {"schema", "public"},
                                                                    {"table", "emisores"},
                                                                    {"filter", "tenant_id=eq." + company.id}}}}}}}}};
            listener->socket.sendTextMessage(QString::fromUtf8(QJsonDocument(join).toJson(QJsonDocument::Compact)));
            QTRY_VERIFY(listener->joined);
        }
        backend.exec("insert into emisores (tenant_id, nombre) values (?::uuid, 'antes')", {company.id});
        QTRY_COMPARE(staying.changes.size(), 1);
        QTRY_COMPARE(gone.changes.size(), 1);

        QCOMPARE(gatewayRequest("DELETE", backend.url() + "/auth/v1/admin/users/" + leaving.authId,
                                callerHeaders(backend.serviceRoleKey()))
                     .status,
                 200);
        backend.exec("insert into emisores (tenant_id, nombre) values (?::uuid, 'después')", {company.id});
        QTRY_COMPARE(staying.changes.size(), 2);
        // Changes are delivered in commit order to every subscriber from one worker: the colleague has his, so
        // the deleted user's was decided too.
        backend.exec("insert into emisores (tenant_id, nombre) values (?::uuid, 'marca')", {company.id});
        QTRY_COMPARE(staying.changes.size(), 3);
        QCOMPARE(gone.changes.size(), 1);
    }

    // A value with quotes or other SQL-significant characters, through each filter operator, reaches exactly
    // the row it names (a value pasted into SQL text would fail this).
    void valuesWithSqlInThemReachTheirRow_data() {
        QTest::addColumn<QString>("value");
        QTest::newRow("single quote") << "O'Brien";
        QTest::newRow("quote and statement") << "x'; delete from destinatarios; --";
        QTest::newRow("double quotes and comma") << "Ana, \"la\" (x)";
        QTest::newRow("backslashes") << "a\\b\\\\c";
        QTest::newRow("dollar quoting") << "$$; select 1; $$";
        QTest::newRow("parentheses and dots") << "(a.b):c";
        QTest::newRow("question mark") << "¿qué? ?";
        QTest::newRow("plus and ampersand") << "+53 & 1";
    }
    void valuesWithSqlInThemReachTheirRow() {
        QFETCH(QString, value);
        const TestBackend::Company c = backend.createCompany();
        const TestBackend::User u = backend.createUser(c, "EMPLEADO");
        const QString t = backend.signIn(u.email, u.password).value("access_token").toString();
        backend.exec("insert into destinatarios (tenant_id, nombre) values (?::uuid, ?), (?::uuid, 'vecino'), "
                     "(?::uuid, 'otro vecino')",
                     {c.id, value, c.id, c.id});
        const QString quoted = "\"" + QString(value).replace("\\", "\\\\").replace("\"", "\\\"") + "\"";
        QStringList filters{
            "nombre=eq." + enc(value),
            "nombre=not.neq." + enc(value),
            "nombre=in.(" + enc(quoted) + ",zz)",
            "nombre=gte." + enc(value) + "&nombre=lte." + enc(value),
            "nombre=not.isdistinct." + enc(value),
            "or=(nombre.eq." + enc(quoted) + ",nombre.eq.nadie)",
            "and=(nombre.eq." + enc(quoted) + ",nombre.not.is.null)",
            "nombre=eq(any).{" + enc(quoted) + ",zz}",
        };
        // A pattern is PostgreSQL's: there a backslash escapes the next character, as with PostgREST.
        if (!value.contains('\\'))
            filters << "nombre=like." + enc(value) << "nombre=ilike." + enc(value.toUpper());
        for (const QString &f : filters) {
            const GatewayReply r =
                gatewayRequest("GET", rest("destinatarios?select=nombre&tenant_id=eq." + c.id + "&" + f), as(t));
            QVERIFY2(r.status == 200, qPrintable(f + ": " + r.body));
            QCOMPARE(r.array().size(), 1);
            QCOMPARE(r.array().first().toObject().value("nombre").toString(), value);
        }
        // A write filtered by the value changes that row only.
        const GatewayReply r = gatewayRequest(
            "PATCH", rest("destinatarios?tenant_id=eq." + c.id + "&nombre=eq." + enc(value)),
            callerHeaders(backend.anonKey(), t) << qMakePair(QByteArray("Prefer"), QByteArray("return=representation")),
            QJsonDocument(QJsonObject{{"notas", value}}).toJson());
        QCOMPARE(r.array().size(), 1);
        QCOMPARE(
            backend
                .query("select count(*) as n from destinatarios where tenant_id = ?::uuid and notas = ?", {c.id, value})
                .first()
                .value("n")
                .toInt(),
            1);
    }

    // count=exact with an !inner embed counts the rows the embed's condition leaves, not all of them.
    void exactCountsFollowInnerEmbeds() {
        const TestBackend::Company c = backend.createCompany();
        const TestBackend::User u = backend.createUser(c, "EMPLEADO");
        const QString t = backend.signIn(u.email, u.password).value("access_token").toString();
        const QString ana = backend
                                .query("insert into destinatarios (tenant_id, nombre) values (?::uuid, 'Ana') "
                                       "returning id::text",
                                       {c.id})
                                .first()
                                .value("id")
                                .toString();
        backend.exec("insert into ordenes (tenant_id, destinatario_id) values (?::uuid, ?::uuid), (?::uuid, null), "
                     "(?::uuid, null)",
                     {c.id, ana, c.id, c.id});
        auto counted = as(t);
        counted << qMakePair(QByteArray("Prefer"), QByteArray("count=exact"));
        GatewayReply r = gatewayRequest(
            "GET",
            rest("ordenes?select=id,destinatarios!inner(nombre)&tenant_id=eq." + c.id + "&destinatarios.nombre=eq.Ana"),
            counted);
        QCOMPARE(r.status, 200);
        QCOMPARE(r.array().size(), 1);
        QCOMPARE(r.headers.value("content-range"), QByteArray("0-0/1"));
        r = gatewayRequest("HEAD",
                           rest("ordenes?select=id,destinatarios!inner(nombre)&tenant_id=eq." + c.id +
                                "&destinatarios.nombre=eq.Nadie"),
                           counted);
        QCOMPARE(r.headers.value("content-range"), QByteArray("*/0"));
        // Without !inner every order counts.
        r = gatewayRequest("GET", rest("ordenes?select=id,destinatarios(nombre)&tenant_id=eq." + c.id + "&limit=1"),
                           counted);
        QCOMPARE(r.status, 206);
        QCOMPARE(r.headers.value("content-range"), QByteArray("0-0/3"));
    }

    // A read answers at most 1,000 rows, as the hosted service does, whatever limit it asks for; the total and
    // the next page say the rest is there.
    void readsStopAtAThousandRows() {
        const TestBackend::Company c = backend.createCompany();
        const TestBackend::User u = backend.createUser(c, "EMPLEADO");
        const QString t = backend.signIn(u.email, u.password).value("access_token").toString();
        QVERIFY(backend.exec("insert into emisores (tenant_id, nombre) select ?::uuid, 'E' || lpad(g::text, 4, '0') "
                             "from generate_series(1, 1005) g",
                             {c.id}));
        const QString base = rest("emisores?select=nombre&tenant_id=eq." + c.id + "&order=nombre");
        GatewayReply r = gatewayRequest("GET", base, as(t));
        QCOMPARE(r.status, 200);
        QCOMPARE(r.array().size(), 1000);
        QCOMPARE(r.headers.value("content-range"), QByteArray("0-999/*"));
        r = gatewayRequest("GET", base + "&limit=5000", as(t));
        QCOMPARE(r.array().size(), 1000);
        auto counted = as(t);
        counted << qMakePair(QByteArray("Prefer"), QByteArray("count=exact"));
        r = gatewayRequest("GET", base, counted);
        QCOMPARE(r.status, 206);
        QCOMPARE(r.headers.value("content-range"), QByteArray("0-999/1005"));
        r = gatewayRequest("GET", base + "&offset=1000", counted);
        QCOMPARE(r.array().size(), 5);
        QCOMPARE(r.array().first().toObject().value("nombre").toString(), QStringLiteral("E1001"));
        QCOMPARE(r.headers.value("content-range"), QByteArray("1000-1004/1005"));
    }

    // An answer stops at 64 MB of JSON: the rows arrive one at a time and the read is cancelled once they pass
    // the limit, so neither the gateway nor its database connection ever holds more. The next read works.
    void answersStopAtTheirSizeLimit() {
        Aparte *a = aparte();
        QVERIFY2(a, "the test's own gateway did not start");
        // 700 rows of 100 kB: about 70 MB of JSON.
        a->backend.sql("insert into emisores (tenant_id, nombre, direccion) select ?::uuid, 'E' || g, "
                       "repeat('x', 100000) from generate_series(1, 700) g",
                       {a->tenant});
        QCOMPARE(a->backend.sql("select count(*) from emisores where tenant_id = ?::uuid", {a->tenant}).toInt(), 700);
        const QString base = a->rest("emisores?tenant_id=eq." + a->tenant);
        GatewayReply r = gatewayRequest("GET", base + "&select=nombre,direccion", a->as());
        QCOMPARE(r.status, 500);
        QCOMPARE(r.object().value("code").toString(), QStringLiteral("54000"));
        QCOMPARE(r.object().value("message").toString(), QStringLiteral("Response too large"));
        r = gatewayRequest("GET", base + "&select=nombre,direccion&limit=600", a->as());
        QCOMPARE(r.status, 200);
        QCOMPARE(r.array().size(), 600);
        QCOMPARE(r.array().first().toObject().value("direccion").toString().size(), 100000);
        QCOMPARE(gatewayRequest("GET", a->rest("paises?select=id&limit=1"), a->as()).status, 200);
        a->backend.sql("delete from emisores where tenant_id = ?::uuid", {a->tenant});
    }
};

QUENZAR_TEST_MAIN(TestGatewayLimits)
#include "tst_gateway_limits.moc"
