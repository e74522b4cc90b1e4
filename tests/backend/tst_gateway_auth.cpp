// quenzar-test: backend
#include "auth_service.h"
#include "data/regla_email.h"
#include "gateway_config.h"
#include "gateway_http.h"
#include "support/test_app.h"
#include "support/test_backend.h"
#include "support/wait_bounds.h"

#include <QNetworkAccessManager>
#include <QNetworkReply>

#include <algorithm>
#include <tuple>

// The auth side of the local backend: the exact errors clients match on, token rotation, sign-up with and
// without confirmation, and the admin endpoints' key check.
class TestGatewayAuth : public QObject {
    Q_OBJECT

    TestBackend &backend = TestBackend::instance();
    TestBackend::Company company;

    QString auth(const QString &path) const { return backend.url() + QStringLiteral("/auth/v1/") + path; }
    QList<QPair<QByteArray, QByteArray>> anon(bool modern = true) const {
        auto h = callerHeaders(backend.anonKey());
        if (modern)
            h << qMakePair(QByteArray("X-Supabase-Api-Version"), QByteArray("2024-01-01"));
        return h;
    }
    static QByteArray json(const QJsonObject &o) { return QJsonDocument(o).toJson(QJsonDocument::Compact); }
    // An order of `tenantId` whose sender has the address cliente@x.test and `phone`, the recipient `phone` too.
    // An order out for delivery (by `courier`, when named), whose sender and recipient have `phone`.
    QString orderWithPhone(const QString &tenantId, const QString &phone, const QString &courier = {}) const {
        backend.exec("insert into emisores (tenant_id, nombre, email, telefono) values (?::uuid, 'Cliente', "
                     "'cliente@x.test', ?)",
                     {tenantId, phone});
        return backend
            .query("insert into ordenes (tenant_id, emisor_nombre, telefono_destinatario, estado, repartidor_nombre) "
                   "values (?::uuid, 'Cliente', ?, 'EN REPARTO', nullif(?, '')) returning id::text",
                   {tenantId, phone, courier})
            .value(0)
            .value("id")
            .toString();
    }

private Q_SLOTS:
    void initTestCase() {
        QVERIFY2(backend.available(), qPrintable(backend.problem()));
        company = backend.createCompany();
    }

    void signInErrors_data() {
        QTest::addColumn<bool>("modern");
        QTest::addColumn<QString>("which");
        QTest::addColumn<QString>("code");
        QTest::addColumn<QString>("message");
        for (bool modern : {true, false}) {
            const char *shape = modern ? "2024-01-01" : "legacy";
            QTest::addRow("%s: wrong password", shape) << modern << "wrong"
                                                       << "invalid_credentials"
                                                       << "Invalid login credentials";
            QTest::addRow("%s: unknown user", shape) << modern << "unknown"
                                                     << "invalid_credentials"
                                                     << "Invalid login credentials";
            QTest::addRow("%s: unconfirmed", shape) << modern << "unconfirmed"
                                                    << "email_not_confirmed"
                                                    << "Email not confirmed";
        }
    }

    void signInErrors() {
        QFETCH(bool, modern);
        QFETCH(QString, which);
        QFETCH(QString, code);
        QFETCH(QString, message);
        TestBackend::UserOptions o;
        o.rol = "EMPLEADO";
        o.tenantId = company.id;
        o.confirmed = which != QLatin1String("unconfirmed");
        const TestBackend::User u = backend.createUser(o);
        const QString email =
            which == QLatin1String("unknown") ? "nadie-" + TestBackend::randomToken() + "@x.test" : u.email;
        const QString password = which == QLatin1String("wrong") ? QStringLiteral("incorrecta") : u.password;
        const GatewayReply r = gatewayRequest("POST", auth("token?grant_type=password"), anon(modern),
                                              json({{"email", email}, {"password", password}}));
        QCOMPARE(r.status, 400);
        QCOMPARE(r.headers.value("x-sb-error-code"), code.toUtf8());
        if (modern) {
            QCOMPARE(r.object().value("code").toString(), code);
            QCOMPARE(r.object().value("message").toString(), message);
        } else {
            QCOMPARE(r.object().value("code").toInt(), 400);
            QCOMPARE(r.object().value("error_code").toString(), code);
            QCOMPARE(r.object().value("msg").toString(), message);
        }
    }

    void sessionRefreshRotatesAndDetectsReuse() {
        const TestBackend::User u = backend.createUser(company, "ADMINISTRADOR");
        const QJsonObject session = backend.signIn(u.email, u.password);
        QCOMPARE(session.value("token_type").toString(), QStringLiteral("bearer"));
        QCOMPARE(session.value("user").toObject().value("id").toString(), u.authId);
        QCOMPARE(session.value("user").toObject().value("email").toString(), u.email);
        QVERIFY(session.value("expires_at").toInteger() > QDateTime::currentSecsSinceEpoch());
        const QString first = session.value("refresh_token").toString();

        GatewayReply r =
            gatewayRequest("POST", auth("token?grant_type=refresh_token"), anon(), json({{"refresh_token", first}}));
        QCOMPARE(r.status, 200);
        const QString second = r.object().value("refresh_token").toString();
        QVERIFY(!second.isEmpty() && second != first);
        const QString access = r.object().value("access_token").toString();

        // The new access token works on the user endpoint.
        r = gatewayRequest("GET", auth("user"), callerHeaders(backend.anonKey(), access));
        QCOMPARE(r.status, 200);
        QCOMPARE(r.object().value("id").toString(), u.authId);

        // The old refresh token again: refused, and the whole session ends.
        r = gatewayRequest("POST", auth("token?grant_type=refresh_token"), anon(), json({{"refresh_token", first}}));
        QCOMPARE(r.status, 400);
        QCOMPARE(r.object().value("code").toString(), QStringLiteral("refresh_token_already_used"));
        r = gatewayRequest("POST", auth("token?grant_type=refresh_token"), anon(), json({{"refresh_token", second}}));
        QCOMPARE(r.object().value("code").toString(), QStringLiteral("refresh_token_not_found"));
        r = gatewayRequest("GET", auth("user"), callerHeaders(backend.anonKey(), access));
        QCOMPARE(r.status, 403);
        QCOMPARE(r.headers.value("x-sb-error-code"), QByteArray("session_not_found"));
    }

    void logoutEndsTheSession() {
        const TestBackend::User u = backend.createUser(company, "EMPLEADO");
        const QJsonObject s = backend.signIn(u.email, u.password);
        const QString access = s.value("access_token").toString();
        GatewayReply r = gatewayRequest("POST", auth("logout?scope=global"), callerHeaders(backend.anonKey(), access));
        QCOMPARE(r.status, 204);
        r = gatewayRequest("POST", auth("token?grant_type=refresh_token"), anon(),
                           json({{"refresh_token", s.value("refresh_token").toString()}}));
        QCOMPARE(r.object().value("code").toString(), QStringLiteral("refresh_token_not_found"));
    }

    void passwordUpdate() {
        const TestBackend::User u = backend.createUser(company, "REPARTIDOR");
        const QString access = backend.signIn(u.email, u.password).value("access_token").toString();
        const auto headers = [&] {
            auto h = callerHeaders(backend.anonKey(), access);
            h << qMakePair(QByteArray("X-Supabase-Api-Version"), QByteArray("2024-01-01"));
            return h;
        }();
        GatewayReply r = gatewayRequest("PUT", auth("user"), headers, json({{"password", "123"}}));
        QCOMPARE(r.status, 422);
        QVERIFY(r.object().value("message").toString().startsWith("Password should be at least"));
        r = gatewayRequest("PUT", auth("user"), headers, json({{"password", u.password}}));
        QCOMPARE(r.object().value("code").toString(), QStringLiteral("same_password"));
        r = gatewayRequest("PUT", auth("user"), headers, json({{"password", "otra-clave-1"}}));
        QCOMPARE(r.status, 200);
        QVERIFY(backend.signIn(u.email, u.password).isEmpty());
        QVERIFY(!backend.signIn(u.email, "otra-clave-1").isEmpty());
        // No token, or a forged one.
        r = gatewayRequest("GET", auth("user"), {{"apikey", backend.anonKey().toUtf8()}});
        QCOMPARE(r.status, 401);
        QByteArray forged = access.toUtf8();
        forged.chop(2);
        r = gatewayRequest("GET", auth("user"), callerHeaders(backend.anonKey(), QString::fromUtf8(forged + "xx")));
        QCOMPARE(r.status, 403);
    }

    // The address an e-mail change link sends the browser on to is a value of the request: a CR/LF in it once
    // ended the Location header and started another. Such an address is no site's: the link goes to the site
    // address. Read on a raw socket, as the bytes arrive.
    void aRedirectCannotCutTheHeader() {
        const TestBackend::User u = backend.createUser(company, "EMPLEADO");
        const QString access = backend.signIn(u.email, u.password).value("access_token").toString();
        const QString newEmail = "nuevo_" + TestBackend::randomToken(8).toLower() + "@cambio.test";
        const GatewayReply r =
            gatewayRequest("PUT", auth("user"), callerHeaders(backend.anonKey(), access), json({{"email", newEmail}}));
        QVERIFY2(r.status == 200, r.body.constData());
        const QList<QJsonObject> mails = backend.authMails("email_change", newEmail);
        QCOMPARE(mails.size(), 1);
        const QByteArrayList head =
            rawReplyHead(backend.url(), "GET /auth/v1/verify?type=email_change&token=" +
                                            mails.first().value("token").toString().toUtf8() +
                                            "&redirect_to=https://app.test/hecho%0d%0aSet-Cookie:%20sesion=robada%0a"
                                            "X-Otra:%201 HTTP/1.1\r\nHost: x\r\nConnection: close\r\n\r\n");
        QVERIFY2(head.value(0).startsWith("HTTP/1.1 303"), head.join('|').constData());
        for (const QByteArray &line : head) {
            QVERIFY2(!line.contains('\n') && !line.toLower().startsWith("set-cookie") &&
                         !line.toLower().startsWith("x-otra"),
                     line.constData());
        }
        QCOMPARE(headerValues(head, "location"), QByteArrayList{"https://app.test"});
    }

    void signUpWithAndWithoutConfirmation() {
        const QString confirmDomain = TestBackend::randomToken(8) + ".confirmar.test";
        const QString openDomain = TestBackend::randomToken(8) + ".abierto.test";
        backend.setSignupAutoconfirm(confirmDomain, false);
        backend.setSignupAutoconfirm(openDomain, true);

        const QString open = "nuevo@" + openDomain;
        GatewayReply r =
            gatewayRequest("POST", auth("signup"), anon(), json({{"email", open}, {"password", "clave-123"}}));
        QCOMPARE(r.status, 200);
        QVERIFY(!r.object().value("access_token").toString().isEmpty());
        r = gatewayRequest("POST", auth("signup"), anon(), json({{"email", open}, {"password", "clave-123"}}));
        QCOMPARE(r.status, 422);
        QCOMPARE(r.object().value("message").toString(), QStringLiteral("User already registered"));

        const QString waiting = "espera@" + confirmDomain;
        r = gatewayRequest("POST", auth("signup"), anon(), json({{"email", waiting}, {"password", "clave-123"}}));
        QCOMPARE(r.status, 200);
        QVERIFY(!r.object().contains("access_token"));
        QVERIFY(r.object().contains("confirmation_sent_at"));
        QCOMPARE(backend.authMails("signup", waiting).size(), 1);
        r = gatewayRequest("POST", auth("token?grant_type=password"), anon(),
                           json({{"email", waiting}, {"password", "clave-123"}}));
        QCOMPARE(r.object().value("code").toString(), QStringLiteral("email_not_confirmed"));

        r = gatewayRequest("POST", auth("signup"), anon(), json({{"email", "mal"}, {"password", "clave-123"}}));
        QCOMPARE(r.status, 400);
        QCOMPARE(r.object().value("code").toString(), QStringLiteral("validation_failed"));
    }

    // Password recovery as the hosted service answers it: a mail only to an account's own address (however it is
    // written), the same answer for an address without an account and nothing kept of it, and an address the
    // program's rule refuses (which also bounds its length) refused before anything is kept. Any text was once
    // kept as the address, for anyone: five 2 MB "addresses" added 10 MB to the outbox.
    void recoveryGoesOnlyToAccounts_data() {
        QTest::addColumn<QString>("address"); // {account}, {ACCOUNT}: the account's own; {random}: a new token
        QTest::addColumn<int>("status");
        QTest::addColumn<bool>("mailed");
        const QString domain = "@olvido.test";
        QTest::newRow("the account's address") << "{account}" << 200 << true;
        QTest::newRow("in capitals, between blanks") << " {ACCOUNT} " << 200 << true;
        QTest::newRow("an address without an account") << "nadie-{random}" + domain << 200 << false;
        QTest::newRow("254 characters, without an account")
            << "{random}" + QString(254 - 8 - domain.size(), 'a') + domain << 200 << false;
        QTest::newRow("255 characters") << "{random}" + QString(255 - 8 - domain.size(), 'a') + domain << 400 << false;
        QTest::newRow("2 MB") << "{random}" + QString(2 << 20, 'a') + domain << 400 << false;
        QTest::newRow("no address") << "" << 400 << false;
        QTest::newRow("not an address") << "olvido-{random}" << 400 << false;
        QTest::newRow("two at signs") << "{random}@a" + domain << 400 << false;
        QTest::newRow("a blank inside") << "{random} x" + domain << 400 << false;
        QTest::newRow("a NUL after the account's address") << "{account}" + QString(QChar(0)) << 400 << false;
    }
    void recoveryGoesOnlyToAccounts() {
        QFETCH(QString, address);
        QFETCH(int, status);
        QFETCH(bool, mailed);
        const TestBackend::User u = backend.createUser(company, "EMPLEADO");
        address.replace("{account}", u.email).replace("{ACCOUNT}", u.email.toUpper());
        address.replace("{random}", TestBackend::randomToken(8));
        const GatewayReply r = gatewayRequest("POST", auth("recover"), anon(), json({{"email", address}}));
        QVERIFY2(r.status == status, r.body.left(300).constData());
        if (status == 200)
            QCOMPARE(r.object(), QJsonObject());
        else
            QCOMPARE(r.object().value("code").toString(), QStringLiteral("validation_failed"));
        const QList<QJsonObject> mails = backend.authMails("recover", u.email);
        QCOMPARE(mails.size(), mailed ? 1 : 0);
        if (mailed)
            QCOMPARE(mails.first().value("email").toString(), u.email);
        else if (!address.contains(QChar(0)))
            QCOMPARE(backend.authMails("recover", address.trimmed()).size(), 0);
    }

    // One auth mail of a kind per account a minute, as the hosted service sends them by default: another request
    // within it is told to wait (429 over_email_send_rate_limit, which the program shows as too many requests),
    // also when six come at once; another account is not held back, and once the minute is over a new mail goes.
    // 60 recovery mails to one member went out in a row, and a signed-in user could have any address mailed as
    // often as he liked.
    void authMailsWaitAMinute_data() {
        QTest::addColumn<QString>("kind");
        QTest::newRow("a recovery") << "recover";
        QTest::newRow("a change of address") << "email_change";
    }
    void authMailsWaitAMinute() {
        QFETCH(QString, kind);
        const TestBackend::User u = backend.createUser(company, "EMPLEADO");
        const TestBackend::User other = backend.createUser(company, "EMPLEADO");
        const bool recovery = kind == "recover";
        int serial = 0;
        // A request for a mail of the kind for `user`: the path, its caller and its body.
        const auto ask = [&](const TestBackend::User &user, bool modern = true) {
            auto headers = anon(modern);
            if (recovery)
                return std::tuple(QByteArray("POST"), auth("recover"), headers,
                                  QJsonObject{{"email", modern ? user.email : user.email.toUpper()}});
            headers = callerHeaders(backend.anonKey(),
                                    backend.signIn(user.email, user.password).value("access_token").toString());
            if (modern)
                headers << qMakePair(QByteArray("X-Supabase-Api-Version"), QByteArray("2024-01-01"));
            const QString address = "nuevo-" + user.authId.left(8) + "-" + QString::number(++serial) + "@cambio.test";
            return std::tuple(QByteArray("PUT"), auth("user"), headers, QJsonObject{{"email", address}});
        };
        const auto send = [&](const TestBackend::User &user, bool modern = true) {
            const auto [method, url, headers, body] = ask(user, modern);
            return gatewayRequest(method, url, headers, json(body));
        };
        const auto mails = [&](const TestBackend::User &user) {
            return backend
                .query("select 1 from local_backend.outbox where channel = ? and strpos(lower(email), ?) > 0",
                       {"auth:" + kind, recovery ? user.email.toLower() : "nuevo-" + user.authId.left(8)})
                .size();
        };

        QList<GatewayHeaders> headers;
        QList<QJsonObject> bodies;
        QByteArray method;
        QString url;
        for (int i = 0; i < 6; ++i) {
            const auto [m, path, h, body] = ask(u);
            method = m;
            url = path;
            headers << h;
            bodies << body;
        }
        int sent = 0;
        for (const GatewayReply &r : requestsAtOnce(method, url, headers, bodies)) {
            if (r.status == 200) {
                ++sent;
                continue;
            }
            QVERIFY2(r.status == 429, r.body.constData());
            QCOMPARE(r.object().value("code").toString(), QStringLiteral("over_email_send_rate_limit"));
        }
        QCOMPARE(sent, 1);
        QCOMPARE(mails(u), 1);

        const GatewayReply again = send(u, false);
        QCOMPARE(again.status, 429);
        QCOMPARE(again.object().value("error_code").toString(), QStringLiteral("over_email_send_rate_limit"));
        const QRegularExpression wait("^For security purposes, you can only request this after (\\d+) seconds\\.$");
        const QRegularExpressionMatch m = wait.match(again.object().value("msg").toString());
        QVERIFY2(m.hasMatch(), again.body.constData());
        QVERIFY(m.captured(1).toInt() >= 1 && m.captured(1).toInt() <= 60);
        QCOMPARE(mails(u), 1);
        QCOMPARE(send(other).status, 200);
        QCOMPARE(mails(other), 1);

        // The minute is over (the account's last mail set back rather than waited for).
        QVERIFY(
            backend.exec(QStringLiteral("update auth.users set %1 = now() - interval '61 seconds' where id = ?::uuid")
                             .arg(recovery ? "recovery_sent_at" : "email_change_sent_at"),
                         {u.authId}));
        QCOMPARE(send(u).status, 200);
        QCOMPARE(mails(u), 2);
    }

    // Every address the auth service takes follows the program's own address rule, which bounds its length, so no
    // account is made and no mail kept for an address the program could not sign in with: any text with an "@" and
    // a dot and no blanks was taken, of any length.
    void everyAddressFollowsTheProgramsRule_data() {
        QTest::addColumn<QString>("endpoint");
        QTest::addColumn<QString>("address"); // {r}: a token of the row's own
        const QString domain = "@regla.test";
        const QList<QPair<const char *, QString>> addresses{
            {"254 characters", "{r}" + QString(254 - 10 - domain.size(), 'a') + domain},
            {"255 characters", "{r}" + QString(255 - 10 - domain.size(), 'a') + domain},
            {"a label that starts with a hyphen", "{r}@-x.regla.test"},
            {"a letter outside ASCII", QString::fromUtf8("ñ{r}") + domain},
            {"a quote", "{r}\"x" + domain},
        };
        for (const char *endpoint : {"sign-up", "admin creation", "own change of address", "admin change of address"})
            for (const auto &[name, address] : addresses)
                QTest::addRow("%s: %s", endpoint, name) << endpoint << address;
    }
    void everyAddressFollowsTheProgramsRule() {
        QFETCH(QString, endpoint);
        QFETCH(QString, address);
        const QString r = TestBackend::randomToken(10);
        address.replace("{r}", r);
        const bool valid = ReglaEmail::valida(address);
        const auto service = callerHeaders(backend.serviceRoleKey());
        GatewayReply reply;
        if (endpoint == "sign-up") {
            reply =
                gatewayRequest("POST", auth("signup"), anon(), json({{"email", address}, {"password", "clave-123"}}));
        } else if (endpoint == "admin creation") {
            reply = gatewayRequest("POST", auth("admin/users"), service,
                                   json({{"email", address}, {"password", "clave-123"}, {"email_confirm", true}}));
        } else {
            const TestBackend::User u = backend.createUser(company, "EMPLEADO");
            if (endpoint == "own change of address")
                reply =
                    gatewayRequest("PUT", auth("user"),
                                   callerHeaders(backend.anonKey(),
                                                 backend.signIn(u.email, u.password).value("access_token").toString()),
                                   json({{"email", address}}));
            else
                reply = gatewayRequest("PUT", auth("admin/users/" + u.authId), service, json({{"email", address}}));
        }
        QVERIFY2(reply.status == (valid ? 200 : 400), reply.body.constData());
        const int kept =
            backend
                .query("select 1 from auth.users where strpos(email, ?) > 0 or strpos(email_change, ?) > 0 "
                       "union all select 1 from local_backend.outbox where strpos(email, ?) > 0",
                       {r, r, r})
                .size();
        if (valid)
            QVERIFY(kept > 0);
        else
            QCOMPARE(kept, 0);
    }

    // Every auth endpoint that takes a redirect_to sends the browser there only under the site address or to an
    // address of the allow list (the fixture's: https://app.test, and https://*.permitido.test/**,
    // quenzar://acceso/**), else to the site address: the e-mail change link once sent it to any site at all.
    void redirectsStayOnTheSite_data() {
        QTest::addColumn<QString>("endpoint");
        QTest::addColumn<QString>("address");
        QTest::addColumn<bool>("followed");
        const QList<QPair<const char *, bool>> addresses{
            {"https://app.test/hecho", true},
            {"https://app.test", true},
            {"https://APP.test/hecho?a=1#b", true},
            {"https://app.test:443/hecho", true},
            {"https://x.permitido.test/vuelta?a=1", true},
            {"quenzar://acceso/cambio", true},
            {"https://evil.test/phish", false},
            {"https://app.test.evil.test/", false},
            {"https://app.test@evil.test/", false},
            {"https://app.test:443@evil.test/", false},
            {"https://app.test%2F@evil.test/", false},
            {"https://app.test%2Eevil.test/", false},
            {"//evil.test/", false},
            {"https:evil.test", false},
            {"https:/evil.test", false},
            {"/\\evil.test", false},
            {"https:\\\\evil.test", false},
            {"https://evil.test\\@app.test/", false},
            {"https://evil.test#https://app.test/", false},
            {"https%3A%2F%2Fevil.test", false},
            {"http://app.test/hecho", false},
            {"https://app.test:8443/hecho", false},
            {"javascript:alert(document.cookie)//https://app.test", false},
            {"data:text/html,<script>alert(1)</script>", false},
            {" https://app.test/hecho", false},
            {"https://app.test/hecho\r\nSet-Cookie: a=b", false},
            {"https://a.b.permitido.test/", false},
            {"https://permitido.test/", false},
            {"https://x.permitido.test.evil.test/", false},
            {"https://2130706433?.permitido.test/vuelta", false},
            {"https://evil#.permitido.test/vuelta", false},
            {"https://x.permitido.test:8443/vuelta", false},
            {"http://x.permitido.test/vuelta", false},
            {"quenzar://otra/cosa", false},
            {"https://acceso/cambio", false},
        };
        for (const char *endpoint : {"verify", "email change", "recover", "sign-up confirmation"}) {
            for (const auto &[address, followed] : addresses)
                QTest::addRow("%s: %s", endpoint, address) << endpoint << address << followed;
        }
    }
    void redirectsStayOnTheSite() {
        QFETCH(QString, endpoint);
        QFETCH(QString, address);
        QFETCH(bool, followed);
        const QString site = QStringLiteral("https://app.test");
        const QString query = "redirect_to=" + QString::fromLatin1(QUrl::toPercentEncoding(address));
        const QString newEmail = "nuevo_" + TestBackend::randomToken(8).toLower() + "@cambio.test";
        QString sent;
        if (endpoint == "verify" || endpoint == "email change") {
            const TestBackend::User u = backend.createUser(company, "EMPLEADO");
            const QString access = backend.signIn(u.email, u.password).value("access_token").toString();
            const GatewayReply r = gatewayRequest(
                "PUT", auth("user?" + query), callerHeaders(backend.anonKey(), access), json({{"email", newEmail}}));
            QVERIFY2(r.status == 200, r.body.constData());
            const QList<QJsonObject> mails = backend.authMails("email_change", newEmail);
            QCOMPARE(mails.size(), 1);
            sent = mails.first().value("redirect_to").toString();
            if (endpoint == "verify") {
                const QByteArrayList head = rawReplyHead(
                    backend.url(),
                    "GET /auth/v1/verify?type=email_change&token=" + mails.first().value("token").toString().toUtf8() +
                        "&" + query.toUtf8() + " HTTP/1.1\r\nHost: x\r\nConnection: close\r\n\r\n");
                QVERIFY2(head.value(0).startsWith("HTTP/1.1 303"), head.join('|').constData());
                sent = QString::fromUtf8(headerValues(head, "location").value(0));
            }
        } else if (endpoint == "recover") {
            const QString email = backend.createUser(company, "EMPLEADO").email;
            QCOMPARE(gatewayRequest("POST", auth("recover?" + query), anon(), json({{"email", email}})).status, 200);
            sent = backend.authMails("recover", email).value(0).value("redirect_to").toString();
        } else {
            const QString domain = TestBackend::randomToken(8).toLower() + ".confirmar.test";
            backend.setSignupAutoconfirm(domain, false);
            const QString email = "alta@" + domain;
            QCOMPARE(gatewayRequest("POST", auth("signup?" + query), anon(),
                                    json({{"email", email}, {"password", "clave-123"}}))
                         .status,
                     200);
            sent = backend.authMails("signup", email).value(0).value("redirect_to").toString();
        }
        QCOMPARE(sent, followed ? address : site);
    }

    // A site under a path (pages served under one folder of a host) takes its folder and what is under it, not a
    // folder whose name starts alike, its parent, or a path that climbs out of it.
    void redirectsUnderASiteWithAPath_data() {
        QTest::addColumn<QString>("address");
        QTest::addColumn<bool>("followed");
        QTest::newRow("the site") << "https://app.test/panel" << true;
        QTest::newRow("the site with a slash") << "https://app.test/panel/" << true;
        QTest::newRow("under the site") << "https://app.test/panel/cambio?a=1#b" << true;
        QTest::newRow("a folder whose name starts alike") << "https://app.test/panelx/cambio" << false;
        QTest::newRow("a name that starts alike") << "https://app.test/panel-otro" << false;
        QTest::newRow("the host's root") << "https://app.test/" << false;
        QTest::newRow("the site's name deeper down") << "https://app.test/otra/panel/" << false;
        QTest::newRow("climbing out of the site") << "https://app.test/panel/../admin" << false;
    }
    void redirectsUnderASiteWithAPath() {
        QFETCH(QString, address);
        QFETCH(bool, followed);
        GatewayConfig config;
        config.publicUrl = QStringLiteral("http://127.0.0.1:1");
        config.siteUrl = QStringLiteral("https://app.test/panel");
        QCOMPARE(AuthService::redirectAddress(config, address), followed ? address : config.siteUrl);
    }

    // Parallel creations of one address, round after round: one wins, every other answers as a creation made
    // after it (the same 422), never with the database's unique-index error (a 500 once per round).
    void parallelCreationsOfOneAddress_data() {
        QTest::addColumn<QString>("endpoint");
        QTest::newRow("sign-up") << "sign-up";
        QTest::newRow("admin creation") << "admin creation";
        QTest::newRow("admin change of address") << "admin change of address";
    }
    void parallelCreationsOfOneAddress() {
        QFETCH(QString, endpoint);
        constexpr int kRounds = 5;
        constexpr int kParallel = 6; // the connections a client opens to one host at once
        const auto service = callerHeaders(backend.serviceRoleKey());
        QNetworkAccessManager nam;
        for (int round = 0; round < kRounds; ++round) {
            const QString email = "mismo_" + TestBackend::randomToken(8).toLower() + "@" + company.emailDomain;
            // Each caller that changes an address has an account of its own to move there.
            QStringList accounts;
            for (int i = 0; endpoint == "admin change of address" && i <= kParallel; ++i)
                accounts << backend.createUser({.rol = "EMPLEADO", .tenantId = company.id}).authId;
            const auto request = [&]() -> QNetworkReply * {
                QString path = auth(endpoint == "sign-up" ? "signup" : "admin/users");
                QByteArray method = "POST";
                QJsonObject body{{"email", email}, {"password", "clave-123"}};
                auto headers = endpoint == "sign-up" ? anon(false) : service;
                if (endpoint == "admin change of address") {
                    path += "/" + accounts.takeFirst();
                    method = "PUT";
                    body = {{"email", email}};
                }
                QNetworkRequest r{QUrl(path)};
                for (const auto &[k, v] : headers)
                    r.setRawHeader(k, v);
                r.setHeader(QNetworkRequest::ContentTypeHeader, "application/json");
                return nam.sendCustomRequest(r, method, json(body));
            };
            QList<QNetworkReply *> replies;
            for (int i = 0; i < kParallel; ++i)
                replies << request();
            QTRY_VERIFY_WITH_TIMEOUT(
                std::all_of(replies.cbegin(), replies.cend(), [](const QNetworkReply *r) { return r->isFinished(); }),
                kEsperaLarga);
            QNetworkReply *after = request();
            QTRY_VERIFY_WITH_TIMEOUT(after->isFinished(), kEsperaLarga);
            const QByteArray refusal = after->readAll();
            QCOMPARE(after->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt(), 422);
            int won = 0;
            for (QNetworkReply *r : std::as_const(replies)) {
                const int status = r->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
                const QByteArray body = r->readAll();
                if (status == 200) {
                    ++won;
                } else {
                    QVERIFY2(status == 422 && QJsonDocument::fromJson(body) == QJsonDocument::fromJson(refusal),
                             qPrintable(QStringLiteral("round %1: %2 %3").arg(round).arg(status).arg(body)));
                }
                r->deleteLater();
            }
            after->deleteLater();
            QCOMPARE(won, 1);
            QCOMPARE(backend.query("select count(*) as n from auth.users where lower(email) = lower(?)", {email})
                         .value(0)
                         .value("n")
                         .toInt(),
                     1);
        }
    }

    void adminEndpointsNeedTheServiceKey() {
        const QString email = "creado-" + TestBackend::randomToken() + "@" + company.emailDomain;
        const QJsonObject body{{"email", email},
                               {"password", "clave-123"},
                               {"email_confirm", true},
                               {"user_metadata", QJsonObject{{"nombre", "N"}, {"tenant_id", company.id}}}};
        GatewayReply r = gatewayRequest("POST", auth("admin/users"), anon(), json(body));
        QCOMPARE(r.status, 403);
        QCOMPARE(r.object().value("code").toString(), QStringLiteral("not_admin"));
        const auto service = callerHeaders(backend.serviceRoleKey());
        r = gatewayRequest("POST", auth("admin/users"), service, json(body));
        QCOMPARE(r.status, 200);
        const QString id = r.object().value("id").toString();
        QCOMPARE(r.object().value("user_metadata").toObject().value("nombre").toString(), QStringLiteral("N"));
        QVERIFY(!backend.signIn(email, "clave-123").isEmpty());
        r = gatewayRequest("POST", auth("admin/users"), service, json(body));
        QCOMPARE(r.status, 422);
        QVERIFY(r.body.contains("already been registered"));
        r = gatewayRequest("PUT", auth("admin/users/" + id), service, json({{"password", "cambiada-9"}}));
        QCOMPARE(r.status, 200);
        QVERIFY(!backend.signIn(email, "cambiada-9").isEmpty());
        r = gatewayRequest("PUT", auth("admin/users/no-es-uuid"), service, json({{"password", "x1234567"}}));
        QCOMPARE(r.status, 404);
    }

    void apiKeyIsRequired_data() {
        QTest::addColumn<QString>("path");
        QTest::addColumn<QByteArray>("key");
        QTest::addColumn<QString>("message");
        for (const QString &path : {QStringLiteral("/rest/v1/ordenes"), QStringLiteral("/auth/v1/user"),
                                    QStringLiteral("/functions/v1/send-order-email")}) {
            QTest::addRow("%s without key", qPrintable(path)) << path << QByteArray() << "No API key found in request";
            QTest::addRow("%s with a wrong key", qPrintable(path)) << path << QByteArray("nope") << "Invalid API key";
        }
    }

    void apiKeyIsRequired() {
        QFETCH(QString, path);
        QFETCH(QByteArray, key);
        QFETCH(QString, message);
        QList<QPair<QByteArray, QByteArray>> headers;
        if (!key.isEmpty())
            headers << qMakePair(QByteArray("apikey"), key);
        const GatewayReply r = gatewayRequest("GET", backend.url() + path, headers);
        QCOMPARE(r.status, 401);
        QCOMPARE(r.object().value("message").toString(), message);
    }

    // What a function accepted is recorded; a test makes the edge answer in its place (the function never
    // runs), late or never.
    void functionsAreRecordedAndCanFail() {
        const TestBackend::User u = backend.createUser(company, "ADMINISTRADOR");
        const QString access = backend.signIn(u.email, u.password).value("access_token").toString();
        const QString url = backend.url() + "/functions/v1/send-order-whatsapp";
        const QByteArray body =
            json({{"telefono", "+5355512345"},
                  {"orden", QJsonObject{{"id", orderWithPhone(company.id, "55512345")}, {"estado", "EN REPARTO"}}},
                  {"tenant_id", company.id},
                  {"tipo_destinatario", true}});
        GatewayReply r = gatewayRequest("POST", url, callerHeaders(backend.anonKey(), access), body);
        QVERIFY2(r.status == 200, r.body.constData());
        const auto calls = backend.functionCalls("send-order-whatsapp", company.id);
        QCOMPARE(calls.size(), 1);
        QCOMPARE(calls.first().value("payload").toObject().value("telefono").toString(), QStringLiteral("+5355512345"));
        QCOMPARE(calls.first().value("auth_user_id").toString(), u.authId);

        backend.setFunctionBehaviour("send-order-whatsapp", company.id, 500);
        r = gatewayRequest("POST", url, callerHeaders(backend.anonKey(), access), body);
        QCOMPARE(r.status, 500);
        backend.setFunctionBehaviour("send-order-whatsapp", company.id, 200, 600);
        QElapsedTimer t;
        t.start();
        r = gatewayRequest("POST", url, callerHeaders(backend.anonKey(), access), body);
        QCOMPARE(r.status, 200);
        QVERIFY(t.elapsed() >= 500);
        backend.clearFunctionBehaviour("send-order-whatsapp", company.id);
        // The later call repeats the first notice: recorded, not delivered again.
        QCOMPARE(backend.functionRequests("send-order-whatsapp", company.id).size(), 2);

        r = gatewayRequest("POST", url, {{"apikey", backend.anonKey().toUtf8()}, {"Authorization", "Bearer nope"}},
                           body);
        QCOMPARE(r.status, 401);
        r = gatewayRequest("POST", backend.url() + "/functions/v1/otra", callerHeaders(backend.anonKey(), access),
                           body);
        QCOMPARE(r.status, 404);
    }

    // The notice functions send in a company's name: they once took the public key alone and any company in the
    // body. Only a signed-in user of the company the body names (the platform administrator for any, and the
    // privileged key) gets a notice sent; a refusal records nothing.
    void noticeFunctionsServeOnlyUsersOfTheCompanyNamed_data() {
        QTest::addColumn<QString>("function");
        QTest::addColumn<QString>("caller");
        QTest::addColumn<QString>("body"); // "own", "other" (another company), "none", "mixed" (orden names another)
        QTest::addColumn<int>("status");
        for (const QString function : {"send-order-email", "send-order-whatsapp"}) {
            const QByteArray f = function.toUtf8();
            QTest::addRow("%s: public key alone", f.constData()) << function << "anon"
                                                                 << "own" << 401;
            QTest::addRow("%s: employee of the company", f.constData()) << function << "employee"
                                                                        << "own" << 200;
            QTest::addRow("%s: courier of the company", f.constData()) << function << "courier"
                                                                       << "own" << 200;
            QTest::addRow("%s: employee, another company", f.constData()) << function << "employee"
                                                                          << "other" << 403;
            QTest::addRow("%s: employee, no company", f.constData()) << function << "employee"
                                                                     << "none" << 400;
            QTest::addRow("%s: employee, order of another company", f.constData()) << function << "employee"
                                                                                   << "mixed" << 400;
            QTest::addRow("%s: user without a row", f.constData()) << function << "rowless"
                                                                   << "own" << 403;
            // A token whose account is gone names no user (as for the account functions).
            QTest::addRow("%s: account deleted", f.constData()) << function << "deleted"
                                                                << "own" << 401;
            QTest::addRow("%s: platform administrator", f.constData()) << function << "platform"
                                                                       << "other" << 200;
            QTest::addRow("%s: privileged key", f.constData()) << function << "service"
                                                               << "other" << 200;
        }
    }
    void noticeFunctionsServeOnlyUsersOfTheCompanyNamed() {
        QFETCH(QString, function);
        QFETCH(QString, caller);
        QFETCH(QString, body);
        QFETCH(int, status);
        const TestBackend::Company mine = backend.createCompany();
        const TestBackend::Company other = backend.createCompany();
        TestBackend::User user;
        if (caller == "employee" || caller == "deleted")
            user = backend.createUser(mine, "EMPLEADO");
        else if (caller == "courier")
            user = backend.createUser(mine, "REPARTIDOR");
        else if (caller == "platform")
            user = backend.createUser({.rol = "SUPER_ADMIN", .tenantId = QString()});
        else if (caller == "rowless")
            user = backend.createUser({.rol = "", .tenantId = QString(), .withUsuarioRow = false});
        QString token = caller == "service" ? backend.serviceRoleKey() : QString();
        if (!user.email.isEmpty())
            token = backend.signIn(user.email, user.password).value("access_token").toString();
        if (caller == "deleted")
            QVERIFY(backend.exec("delete from auth.users where id = ?::uuid", {user.authId}));
        const QString named = body == "other" ? other.id : mine.id;
        // The order of the company named, whose sender's address and phone the notice goes to.
        const QString order = orderWithPhone(named, "55512345", caller == "courier" ? user.nombre : QString());
        QJsonObject payload{{"email", "cliente@x.test"}, {"telefono", "+5355512345"}, {"tipo_destinatario", false}};
        payload.insert("orden", QJsonObject{{"id", order},
                                            {"estado", "EN REPARTO"},
                                            {"numero_orden", "1001"},
                                            {"tenant_id", body == "mixed" ? other.id : named}});
        if (body != "none")
            payload.insert("tenant_id", named);
        const GatewayReply r = gatewayRequest("POST", backend.url() + "/functions/v1/" + function,
                                              callerHeaders(backend.anonKey(), token), json(payload));
        QVERIFY2(r.status == status, qPrintable(QString::number(r.status) + " " + r.body));
        QCOMPARE(backend.functionCalls(function, named).size(), status == 200 ? 1 : 0);
    }
};

QUENZAR_TEST_MAIN(TestGatewayAuth)
#include "tst_gateway_auth.moc"
