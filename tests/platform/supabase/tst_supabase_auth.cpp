// Sign-in, the stored session, its refresh on the test clock, sign-out and the account calls, against a
// loopback stand-in for the authentication service.
#include "platform/preferences.h"
#include "platform/settings.h"
#include "platform/supabase/fake_http_server.h"
#include "platform/supabase/supabase_client.h"
#include "support/await_helpers.h"
#include "support/fake_clock.h"
#include "support/settle.h"
#include "support/test_app.h"

#include <QDir>
#include <QJsonDocument>
#include <QUrlQuery>

namespace {

const QByteArray kJson = "application/json";

QByteArray json(const QJsonObject &object) {
    return QJsonDocument(object).toJson(QJsonDocument::Compact);
}

// A missing or unreadable body gives an empty object, so lookups on a GET request yield undefined
// values instead of failing.
QJsonObject bodyOf(const RecordedRequest &request) {
    return QJsonDocument::fromJson(request.body).object();
}

// The authentication service as far as these tests need it: one account, rotating refresh tokens.
struct FakeAuth {
    // ServerError answers 503 without looking at the token, and Refuse turns down even a valid
    // one. Ok still refuses a token other than the latest.
    enum class RefreshMode { Ok, Refuse, ServerError };
    RefreshMode refreshMode = RefreshMode::Ok;
    // Delays successful refresh answers only; errors and all other calls are answered at once.
    int refreshDelayMs = 0;
    int issued = 0;
    // The single refresh token accepted at the moment; each new session replaces it, which makes
    // the earlier ones worthless.
    QString validRefresh;
    bool signUpGivesSession = false;

    QJsonObject user(const QString &email = QStringLiteral("ana@empresa.cu")) const {
        return {{"id", "11111111-2222-4333-8444-555555555555"},
                {"email", email},
                {"role", "authenticated"},
                {"aud", "authenticated"},
                {"user_metadata", QJsonObject()},
                {"app_metadata", QJsonObject{{"provider", "email"}}}};
    }

    // Numbers the tokens by a counter, so a test can tell sessions apart: the third one holds at-3
    // and rt-3, and rt-2 stops working. The expiry is taken from the application clock, not the
    // wall clock, so that advancing the fake clock really ages the token.
    QJsonObject newSession(const QString &email = QStringLiteral("ana@empresa.cu")) {
        ++issued;
        validRefresh = QStringLiteral("rt-%1").arg(issued);
        const qint64 now = appClock().nowMsecsSinceEpoch() / 1000;
        return {{"access_token", QStringLiteral("at-%1").arg(issued)},
                {"token_type", "bearer"},
                {"expires_in", 3600},
                {"expires_at", double(now + 3600)},
                {"refresh_token", validRefresh},
                {"user", user(email)}};
    }

    // The newer error shape, where `code` is the text code. In the legacy shape below, `code`
    // repeats the HTTP status as a number and the text sits in `error_code`, so the client has to
    // read both.
    static CannedResponse error(int status, const QString &code, const QString &message) {
        return {status, json({{"code", code}, {"message", message}}), {{"Content-Type", kJson}}};
    }

    // Picks the answer by path, then by grant type or method where one path serves several calls.
    // Only newSession() changes the state, so a refused request leaves the valid refresh token as
    // it was. A path not listed here ends in a 404.
    CannedResponse handle(const RecordedRequest &r) {
        const QByteArray path = r.path();
        const QUrlQuery query(QString::fromUtf8(r.query()));
        const QJsonObject body = bodyOf(r);
        if (path == "/auth/v1/token" && query.queryItemValue("grant_type") == "password") {
            // Checked before the password, so this address gets the unconfirmed error whatever
            // password comes with it.
            if (body.value("email") == "pendiente@empresa.cu")
                // The legacy error shape.
                return {400,
                        json({{"code", 400}, {"error_code", "email_not_confirmed"}, {"msg", "Email not confirmed"}}),
                        {{"Content-Type", kJson}}};
            if (body.value("email") != "ana@empresa.cu" || body.value("password") != "secreta")
                return error(400, "invalid_credentials", "Invalid login credentials");
            return {200, json(newSession()), {{"Content-Type", kJson}}};
        }
        if (path == "/auth/v1/token" && query.queryItemValue("grant_type") == "refresh_token") {
            if (refreshMode == RefreshMode::ServerError)
                return error(503, "unexpected_failure", "Service Unavailable");
            if (refreshMode == RefreshMode::Refuse || body.value("refresh_token").toString() != validRefresh)
                return error(400, "refresh_token_not_found", "Invalid Refresh Token: Refresh Token Not Found");
            // The token is rotated when the request arrives, not when the delayed answer leaves. A
            // second request that still carries the old token during the delay is therefore
            // refused with 400.
            CannedResponse ok{200, json(newSession()), {{"Content-Type", kJson}}};
            ok.delayMs = refreshDelayMs;
            return ok;
        }
        // The verifier is judged by length alone, 43 characters being the shortest PKCE allows; it
        // is not compared with the challenge sent earlier.
        if (path == "/auth/v1/token" && query.queryItemValue("grant_type") == "pkce") {
            if (body.value("auth_code") != "codigo-1" || body.value("code_verifier").toString().size() < 43)
                return error(400, "bad_code_verifier", "code challenge does not match previously saved code verifier");
            return {200, json(newSession()), {{"Content-Type", kJson}}};
        }
        if (path == "/auth/v1/user" && r.method == "GET") {
            // Only the token used in the e-mail links is accepted here. Any other, such as the one
            // in the "forged tokens" row, gets 403, and that is how a link with invented tokens is
            // told from a real one.
            if (r.header("authorization") != "Bearer at-enlace")
                return error(403, "bad_jwt", "invalid JWT: unable to parse or verify signature");
            return {200, json(user()), {{"Content-Type", kJson}}};
        }
        if (path == "/auth/v1/logout")
            return {204, "", {}};
        if (path == "/auth/v1/user" && r.method == "PUT") {
            if (body.value("password").toString().size() < 6)
                return {422,
                        json({{"code", "weak_password"}, {"message", "Password should be at least 6 characters."}}),
                        {{"Content-Type", kJson}}};
            return {200, json(user()), {{"Content-Type", kJson}}};
        }
        if (path == "/auth/v1/signup") {
            if (signUpGivesSession)
                return {200, json(newSession(body.value("email").toString())), {{"Content-Type", kJson}}};
            // Without a session the answer is the bare user object, not one nested under "user".
            // It gets an id of its own, so a test can see that it is not the signed-in user.
            QJsonObject pending = user(body.value("email").toString());
            pending.insert("id", "99999999-2222-4333-8444-555555555555");
            pending.insert("confirmation_sent_at", "2026-03-02T09:00:00Z");
            return {200, json(pending), {{"Content-Type", kJson}}};
        }
        if (path == "/auth/v1/recover")
            return {200, "{}", {{"Content-Type", kJson}}};
        if (path.startsWith("/auth/v1/admin/users")) {
            // Both headers must carry the privileged key; a user token in either of them is turned
            // down. Creating and updating share this branch and give the same user id.
            if (r.header("authorization") != "Bearer service-key" || r.header("apikey") != "service-key")
                return error(403, "not_admin", "User not allowed");
            QJsonObject created = user(body.value("email").toString());
            created.insert("id", "77777777-2222-4333-8444-555555555555");
            return {200, json(created), {{"Content-Type", kJson}}};
        }
        // Every table reads as empty; the tests look at the headers of these requests, not at
        // their data.
        if (path.startsWith("/rest/v1/"))
            return {200, "[]", {{"Content-Type", kJson}}};
        return {404, "{}", {}};
    }
};

// Keeps each announced event with the session that came with it, in order of arrival; the session
// is empty when the event carried none.
struct EventLog {
    QList<std::pair<AuthChangeEvent, std::optional<Session>>> events;
    QList<AuthChangeEvent> kinds() const {
        QList<AuthChangeEvent> list;
        for (const auto &e : events)
            list << e.first;
        return list;
    }
};

} // namespace

class TestSupabaseAuth : public QObject {
    Q_OBJECT

private:
    std::unique_ptr<FakeClock> m_clock;
    std::unique_ptr<FakeHttpServer> m_server;
    FakeAuth m_auth;
    std::unique_ptr<SupabaseClient> m_client;
    EventLog m_log;

    // Makes a client without waiting for its start and without touching m_client or m_log, so a
    // test can run a second one beside the first.
    std::unique_ptr<SupabaseClient> makeClient(SupabaseClientOptions options = {}) {
        // Overrides whatever timeout the caller put into the options.
        options.requestTimeoutMs = kEsperaLarga;
        auto client = std::make_unique<SupabaseClient>(m_server->url(), QStringLiteral("anon-key"), options);
        return client;
    }

    // Replaces the client and waits until it has dealt with the stored session. The log is
    // connected before that wait, or events raised during the start, such as a refresh of an old
    // session, would be missed. It listens to the plain signal, so the InitialSession that
    // onAuthStateChange gives each new listener does not show up in m_log.
    void startClient(SupabaseClientOptions options = {}) {
        m_client = makeClient(options);
        QObject::connect(&m_client->auth(), &AuthClient::authStateChanged, &m_client->auth(),
                         [this](AuthChangeEvent e, std::optional<Session> s) {
                             m_log.events.append({e, s});
                         });
        // A failed check in a helper leaves only the helper: the test is marked as failed, but its
        // caller carries on with the next line.
        QVERIFY(awaitTask(m_client->auth().initialized()).ok());
    }

    void signIn() {
        const auto result = awaitTask(m_client->auth().signInWithPassword("ana@empresa.cu", "secreta"));
        QVERIFY2(result.ok(), qPrintable(result.errorText()));
    }

    // Counts the refresh requests that reached the server, whatever the answer was. Password and
    // PKCE sign-ins use the same path and are told apart by the grant type in the query.
    int refreshRequests() const {
        int n = 0;
        for (const RecordedRequest &r : m_server->requestsTo("/auth/v1/token"))
            n += r.query().contains("grant_type=refresh_token") ? 1 : 0;
        return n;
    }

    // The 127 is the first part of the loopback address. The port is not in the key, so it stays
    // the same although each test's server gets another port.
    QString storageKey() const { return QStringLiteral("sb-127-auth-token"); }

private Q_SLOTS:
    // The clock comes first because session times are computed from it. The handler reads m_auth
    // through `this` at each call, so a test can change the refresh mode or the delay after the
    // client has started.
    void init() {
        m_clock = std::make_unique<FakeClock>(QDateTime(QDate(2026, 3, 2), QTime(9, 0)));
        m_server = std::make_unique<FakeHttpServer>();
        m_auth = FakeAuth();
        m_server->handler = [this](const RecordedRequest &r) { return m_auth.handle(r); };
        m_log = EventLog();
        // Preferences outlive the client, which the restore tests depend on, so what an earlier
        // test stored has to be removed here or the next client would start signed in.
        preferences().remove(storageKey());
        preferences().remove(storageKey() + "-code-verifier");
        // Puts the defaults back, since one test below loads other deployment settings.
        setSettings(DeploymentSettings());
    }

    // The client goes first, while the server and the clock it works with still exist.
    void cleanup() {
        m_client.reset();
        m_server.reset();
        m_clock.reset();
    }

    // Covers one sign-in over two runs of the program: the first client stores the session, and a
    // second client, made on the same preferences, has to offer it without a new sign-in.
    void signInIsKeptAndRestoredByANewClient() {
        startClient();
        QCOMPARE(m_client->auth().storageKey(), storageKey());
        QVERIFY(!m_client->auth().currentSession());
        signIn();
        QCOMPARE(m_log.kinds(), QList<AuthChangeEvent>{AuthChangeEvent::SignedIn});
        const Session session = *m_client->auth().currentSession();
        QCOMPARE(session.user.email, QStringLiteral("ana@empresa.cu"));
        QCOMPARE(session.user.id, QStringLiteral("11111111-2222-4333-8444-555555555555"));
        QCOMPARE(session.expiresAt, m_clock->now().toSecsSinceEpoch() + 3600);
        // The stored copy must hold the same refresh token as the session in memory; an older one
        // would already be refused by the service on the next run.
        const QJsonObject stored = QJsonDocument::fromJson(preferences().getString(storageKey()).toUtf8()).object();
        QCOMPARE(stored.value("refresh_token").toString(), session.refreshToken);

        // The next run of the program: a new client finds the session and announces it to each listener.
        auto second = makeClient();
        // Read right after construction, without waiting for initialized(): the stored session has
        // to be there at once.
        QCOMPARE(second->auth().currentSession()->accessToken, session.accessToken);
        QCOMPARE(second->auth().currentUser()->email, QStringLiteral("ana@empresa.cu"));
        QList<std::pair<AuthChangeEvent, QString>> seen;
        QObject context;
        second->auth().onAuthStateChange(&context, [&](AuthChangeEvent e, std::optional<Session> s) {
            seen.append({e, s ? s->user.id : QString()});
        });
        QVERIFY(seen.isEmpty()); // never from inside the registration itself
        // The announcement is delivered later through the event loop, which QTRY_COMPARE keeps
        // running until the count matches or its time is up.
        QTRY_COMPARE(seen.size(), 1);
        QCOMPARE(seen.first().first, AuthChangeEvent::InitialSession);
        QCOMPARE(seen.first().second, session.user.id);
        QCOMPARE(refreshRequests(), 0); // valid for another hour: nothing to refresh
    }

    void refusedSignInGivesTheBackendMessage_data() {
        QTest::addColumn<QString>("email");
        QTest::addColumn<QString>("password");
        QTest::addColumn<QString>("message");
        QTest::addColumn<QString>("code");
        QTest::newRow("wrong password") << "ana@empresa.cu"
                                        << "mala"
                                        << "Invalid login credentials"
                                        << "invalid_credentials";
        QTest::newRow("unknown user") << "nadie@empresa.cu"
                                      << "secreta"
                                      << "Invalid login credentials"
                                      << "invalid_credentials";
        QTest::newRow("unconfirmed e-mail, legacy shape") << "pendiente@empresa.cu"
                                                          << "secreta"
                                                          << "Email not confirmed"
                                                          << "email_not_confirmed";
    }

    // A refusal must surface as an AuthException with the backend's own message, code and status,
    // and must leave neither a session nor an event behind. The legacy row shows that both error
    // shapes end up in the same fields.
    void refusedSignInGivesTheBackendMessage() {
        QFETCH(QString, email);
        QFETCH(QString, password);
        QFETCH(QString, message);
        QFETCH(QString, code);
        startClient();
        const auto result = awaitTask(m_client->auth().signInWithPassword(email, password));
        const auto failure = result.errorAs<AuthException>();
        QVERIFY(failure);
        QCOMPARE(failure->message(), message);
        QCOMPARE(failure->code(), code);
        QCOMPARE(failure->status(), 400);
        QVERIFY(failure->registro().contains(message));
        QVERIFY(!m_client->auth().currentSession());
        QVERIFY(m_log.events.isEmpty());
        const RecordedRequest request = m_server->requests.last();
        QCOMPARE(request.header("x-supabase-api-version"), QByteArray("2024-01-01"));
        QCOMPARE(bodyOf(request).value("email").toString(), email);
    }

    // Follows one token through its hour. At 3450 s it has 150 s left and must stay; 60 s later it
    // has 90 s left and must be renewed. The new one then lives 3600 s, so after another 300 s it
    // has 3300 s left and nothing more may be sent.
    void tokenIsRefreshedBeforeItExpires() {
        startClient();
        signIn();
        const QString firstToken = m_client->auth().currentSession()->accessToken;
        // 150 s before expiry nothing happens yet.
        m_clock->advance(std::chrono::seconds(3600 - 150));
        // A count of zero means something only once the client has settled; checked straight after
        // the advance, it could merely be too early.
        QVERIFY(waitUntilIdle(*m_client));
        QCOMPARE(refreshRequests(), 0);
        // Within the last 90-120 s the ticker refreshes.
        m_clock->advance(std::chrono::seconds(60));
        // Waits for the event rather than for the request, because the request is recorded before
        // its answer has been taken and the new session put in place.
        QTRY_COMPARE(m_log.kinds().count(AuthChangeEvent::TokenRefreshed), 1);
        QCOMPARE(refreshRequests(), 1);
        const Session fresh = *m_client->auth().currentSession();
        QVERIFY(fresh.accessToken != firstToken);
        QCOMPARE(fresh.expiresAt, m_clock->now().toSecsSinceEpoch() + 3600);
        QCOMPARE(QJsonDocument::fromJson(preferences().getString(storageKey()).toUtf8())
                     .object()
                     .value("refresh_token")
                     .toString(),
                 fresh.refreshToken);
        // Further ticks leave the new token alone.
        m_clock->advance(std::chrono::seconds(300));
        QVERIFY(waitUntilIdle(*m_client));
        QCOMPARE(refreshRequests(), 1);
    }

    // Two callers asking at the same time must share one request. The service accepts a refresh
    // token only once, so a second request with rt-1 would be refused, and a refused refresh signs
    // the user out.
    void concurrentRefreshesShareOneRequest() {
        startClient();
        signIn();
        // Holds the first answer back for 100 ms, so the second call surely comes while the first
        // is still open.
        m_auth.refreshDelayMs = 100;
        // QCoro tasks start running when they are called, so both refreshes are under way before
        // either is awaited.
        auto first = m_client->auth().refreshSession();
        auto second = m_client->auth().refreshSession();
        const auto a = awaitTask(std::move(first));
        const auto b = awaitTask(std::move(second));
        QVERIFY2(a.ok() && b.ok(), qPrintable(a.errorText() + b.errorText()));
        QCOMPARE((*a.value)->accessToken, (*b.value)->accessToken);
        QCOMPARE(refreshRequests(), 1);
        QCOMPARE(m_log.kinds().count(AuthChangeEvent::TokenRefreshed), 1);
    }

    // A refusal by the service is final: the refresh token is of no more use, so the session, its
    // stored copy and the signed-in state all go, and the event carries no session. Compare the
    // next two tests, where the session survives the failure.
    void refusedRefreshSignsOut() {
        startClient();
        signIn();
        m_auth.refreshMode = FakeAuth::RefreshMode::Refuse;
        const auto result = awaitTask(m_client->auth().refreshSession());
        QCOMPARE(result.errorAs<AuthException>()->code(), QStringLiteral("refresh_token_not_found"));
        QVERIFY(!m_client->auth().currentSession());
        QVERIFY(!preferences().contains(storageKey()));
        QCOMPARE(m_log.kinds().last(), AuthChangeEvent::SignedOut);
        QVERIFY(!m_log.events.last().second);
    }

    // A 503 says nothing about the token, so the session is kept and tried again. The first
    // attempt comes with 90 s left and fails; 30 s later the token still has 60 s, and the second
    // attempt succeeds, which makes two requests in all.
    void failedRefreshIsRetriedOnTheNextTick() {
        startClient();
        signIn();
        m_auth.refreshMode = FakeAuth::RefreshMode::ServerError;
        m_clock->advance(std::chrono::seconds(3600 - 90));
        QTRY_COMPARE(refreshRequests(), 1);
        QVERIFY(waitUntilIdle(*m_client));          // the failed answer has been taken
        QVERIFY(m_client->auth().currentSession()); // kept: the server may recover
        QVERIFY(!m_log.kinds().contains(AuthChangeEvent::SignedOut));

        // Changed only after the failed attempt is over, so the success below belongs to a new
        // request and not to the first one.
        m_auth.refreshMode = FakeAuth::RefreshMode::Ok;
        m_clock->advance(std::chrono::seconds(30));
        QTRY_COMPARE(m_log.kinds().count(AuthChangeEvent::TokenRefreshed), 1);
        QCOMPARE(refreshRequests(), 2);
    }

    // With the port closed the connection is refused at once, which must be reported as a network
    // failure but not as a timeout. As the service never judged the token, both the session and
    // its stored copy stay.
    void refreshWithoutNetworkKeepsTheSession() {
        startClient();
        signIn();
        m_server.reset(); // nothing listens on the port any more
        const auto result = awaitTask(m_client->auth().refreshSession());
        const auto failure = result.errorAs<NetworkException>();
        QVERIFY(failure);
        QVERIFY(!failure->timedOut());
        QVERIFY(failure->registro().toLower().contains("network"));
        QVERIFY(m_client->auth().currentSession());
        QVERIFY(preferences().contains(storageKey()));
    }

    // Destroying the client plays the end of the program: only the preferences remain. Two hours
    // later the one-hour token has been expired for an hour, and the next start has to renew it
    // with the stored refresh token.
    void storedSessionNearExpiryIsRefreshedAtStart() {
        startClient();
        signIn();
        const QString stale = m_client->auth().currentSession()->accessToken;
        m_client.reset();
        // Cleared so that the log holds only what the second start announces.
        m_log = EventLog();
        // The program was closed for two hours.
        m_clock->advance(std::chrono::hours(2));
        startClient();
        // Checked without waiting, because initialized() completes only after the refresh; code
        // that awaits it never sees the expired token.
        QCOMPARE(refreshRequests(), 1);
        QVERIFY(m_client->auth().currentSession()->accessToken != stale);
        QCOMPARE(m_log.kinds(), QList<AuthChangeEvent>{AuthChangeEvent::TokenRefreshed});
        // A listener added after the start must be given the renewed session, not the one read
        // from storage.
        std::optional<Session> initial;
        QObject context;
        m_client->auth().onAuthStateChange(&context, [&](AuthChangeEvent e, std::optional<Session> s) {
            if (e == AuthChangeEvent::InitialSession)
                initial = s;
        });
        QTRY_VERIFY(initial);
        QCOMPARE(initial->accessToken, m_client->auth().currentSession()->accessToken);
    }

    // Each row breaks the stored text in another way: no JSON at all, no refresh token, no user.
    // Half a session is treated like none.
    void unreadableStoredSessionIsDropped_data() {
        QTest::addColumn<QString>("stored");
        QTest::newRow("not json") << "{{{";
        QTest::newRow("no refresh token") << "{\"access_token\":\"a\",\"expires_in\":3600,\"user\":{\"id\":\"u\"}}";
        QTest::newRow("no user") << "{\"access_token\":\"a\",\"refresh_token\":\"r\",\"expires_in\":3600}";
    }

    void unreadableStoredSessionIsDropped() {
        QFETCH(QString, stored);
        // Written before the client is made, because the stored session is read while it starts.
        preferences().setString(storageKey(), stored);
        startClient();
        QVERIFY(!m_client->auth().currentSession());
        QVERIFY(!preferences().contains(storageKey()));
        // Dropping the entry must be a local matter; no request may be made with a token from
        // broken data.
        QCOMPARE(refreshRequests(), 0);
    }

    void signOutTellsTheServerAndForgets() {
        startClient();
        signIn();
        // Taken before signing out, since afterwards there is no session left to read it from. The
        // logout request has to carry this token for the service to know whose sessions to end.
        const QString token = m_client->auth().currentSession()->accessToken;
        QVERIFY(awaitTask(m_client->auth().signOut()).ok());
        const auto logout = m_server->requestsTo("/auth/v1/logout");
        QCOMPARE(logout.size(), 1);
        // The global scope ends the user's sessions on all devices, not just this one.
        QCOMPARE(logout.first().query(), QByteArray("scope=global"));
        QCOMPARE(logout.first().header("authorization"), "Bearer " + token.toUtf8());
        QVERIFY(!m_client->auth().currentSession());
        QVERIFY(!preferences().contains(storageKey()));
        QCOMPARE(m_log.kinds().last(), AuthChangeEvent::SignedOut);
    }

    // Telling the service is not a condition for signing out: with the server gone the call still
    // succeeds, and the local session and its stored copy are removed all the same.
    void signOutWorksOffline() {
        startClient();
        signIn();
        m_server.reset();
        const auto result = awaitTask(m_client->auth().signOut());
        QVERIFY2(result.ok(), qPrintable(result.errorText()));
        QVERIFY(!m_client->auth().currentSession());
        QVERIFY(!preferences().contains(storageKey()));
        QCOMPARE(m_log.kinds().last(), AuthChangeEvent::SignedOut);
    }

    void signOutDuringARefreshStaysSignedOut() {
        startClient();
        signIn();
        // Keeps the refresh open for 300 ms, so the sign-out can finish before the answer with the
        // new token comes in.
        m_auth.refreshDelayMs = 300;
        auto refresh = m_client->auth().refreshSession();
        QVERIFY(awaitTask(m_client->auth().signOut()).ok());
        QVERIFY(awaitTask(std::move(refresh)).ended());
        // The late answer carries a perfectly valid session. It must be thrown away: not made
        // current, not stored and not announced, or the user would be signed in again without
        // asking.
        QVERIFY(!m_client->auth().currentSession());
        QVERIFY(!preferences().contains(storageKey()));
        QVERIFY(!m_log.kinds().contains(AuthChangeEvent::TokenRefreshed));
    }

    // The request itself looks at the age of the token before it goes out, so calls stay
    // authorised even when no ticker is running, for example with automatic refresh turned off as
    // here.
    void requestsCarryAFreshUserToken() {
        SupabaseClientOptions options;
        options.autoRefreshToken = false; // only the request itself may refresh
        startClient(options);
        signIn();
        QVERIFY(awaitTask(m_client->from("ordenes").select().rows()).ok());
        QCOMPARE(m_server->requests.last().header("authorization"),
                 "Bearer " + m_client->auth().currentSession()->accessToken.toUtf8());

        // The token still has 60 s to live, but that is close enough to its end to be renewed
        // first. The client therefore sends the refresh and then the query, and the last recorded
        // request has to be the query with the new token.
        m_clock->advance(std::chrono::seconds(3600 - 60)); // inside the expiry margin
        QVERIFY(awaitTask(m_client->from("ordenes").select().rows()).ok());
        QCOMPARE(refreshRequests(), 1);
        const RecordedRequest last = m_server->requests.last();
        QCOMPARE(last.path(), QByteArray("/rest/v1/ordenes"));
        QCOMPARE(last.header("authorization"), "Bearer " + m_client->auth().currentSession()->accessToken.toUtf8());
        // The apikey header keeps the public key; only the authorization header changes with the
        // user.
        QCOMPARE(last.header("apikey"), QByteArray("anon-key"));
    }

    void updateUserChangesThePassword() {
        startClient();
        // Without a session the call fails with an AuthException and never gets as far as a
        // password check.
        const auto missing = awaitTask(m_client->auth().updateUser({.password = QStringLiteral("nueva-clave")}));
        QCOMPARE(missing.errorAs<AuthException>()->message(), QStringLiteral("Auth session missing!"));

        signIn();
        const auto result = awaitTask(m_client->auth().updateUser({.password = QStringLiteral("nueva-clave")}));
        QVERIFY2(result.ok(), qPrintable(result.errorText()));
        const RecordedRequest request = m_server->requests.last();
        QCOMPARE(request.method, QByteArray("PUT"));
        // The whole body is compared, so attributes that were not set must be left out and not
        // sent as empty values.
        QCOMPARE(bodyOf(request), QJsonObject({{"password", "nueva-clave"}}));
        QCOMPARE(m_log.kinds().last(), AuthChangeEvent::UserUpdated);

        // Three characters are below the service's minimum of six; the 422 and its code must reach
        // the caller unchanged.
        const auto weak = awaitTask(m_client->auth().updateUser({.password = QStringLiteral("123")}));
        QCOMPARE(weak.errorAs<AuthException>()->code(), QStringLiteral("weak_password"));
        QCOMPARE(weak.errorAs<AuthException>()->status(), 422);
    }

    // Signing up while somebody else is signed in has two outcomes, and the backend decides which.
    // With confirmation pending the current user stays; when a session comes back at once, it
    // replaces the current one.
    void signUpWithAndWithoutConfirmation() {
        startClient();
        signIn();
        const QString admin = m_client->auth().currentUser()->id;

        const auto pending = awaitTask(m_client->auth().signUp("nuevo@empresa.cu", "secreta", {{"nombre", "Nuevo"}}));
        QVERIFY2(pending.ok(), qPrintable(pending.errorText()));
        QVERIFY(!pending.value->session);
        QCOMPARE(pending.value->user->id, QStringLiteral("99999999-2222-4333-8444-555555555555"));
        QCOMPARE(m_client->auth().currentUser()->id, admin); // nothing changed for the signed-in user
        const QJsonObject sent = bodyOf(m_server->requests.last());
        QCOMPARE(sent.value("data").toObject().value("nombre").toString(), QStringLiteral("Nuevo"));
        // The e-mailed link may come back as a PKCE code, so the challenge goes out now and the
        // verifier is stored until then. A SHA-256 hash has 256 bits, and at 6 bits per character
        // without padding that makes 43 characters.
        QCOMPARE(sent.value("code_challenge_method").toString(), QStringLiteral("s256"));
        QCOMPARE(sent.value("code_challenge").toString().size(), 43); // base64url SHA-256
        QVERIFY(preferences().contains(storageKey() + "-code-verifier"));

        // A backend without confirmation answers a session; it becomes the current one, as in the SDKs.
        m_auth.signUpGivesSession = true;
        // From here on the new account is the current user and the earlier one is gone. Creating
        // an account without that side effect is what the admin calls further down are for.
        const auto immediate = awaitTask(m_client->auth().signUp("otro@empresa.cu", "secreta"));
        QVERIFY(immediate.ok());
        QVERIFY(immediate.value->session);
        QCOMPARE(m_client->auth().currentUser()->email, QStringLiteral("otro@empresa.cu"));
        QCOMPARE(m_log.kinds().last(), AuthChangeEvent::SignedIn);
    }

    void resetPasswordSendsTheAddress() {
        startClient();
        QVERIFY(awaitTask(m_client->auth().resetPasswordForEmail("ana@empresa.cu")).ok());
        const RecordedRequest request = m_server->requests.last();
        QCOMPARE(request.path(), QByteArray("/auth/v1/recover"));
        QCOMPARE(bodyOf(request).value("email").toString(), QStringLiteral("ana@empresa.cu"));
    }

    // An `event` of -1 means that none may be announced, which is why the column is an int and not
    // the enum. Tokens and errors come in the fragment after '#', a PKCE code in the query after
    // '?'.
    void linksFromEmailFlows_data() {
        QTest::addColumn<QString>("link");
        QTest::addColumn<bool>("recoverFirst");   // a recovery e-mail was asked for from this device
        QTest::addColumn<QString>("accessToken"); // empty: no session
        QTest::addColumn<int>("event");
        QTest::addColumn<QString>("errorCode"); // a failure with this code; "-" for none
        QTest::newRow("implicit recovery")
            << "quenzar://"
               "auth#access_token=at-enlace&refresh_token=rt-enlace&expires_in=3600&token_type=bearer&type=recovery"
            << false << "at-enlace" << int(AuthChangeEvent::PasswordRecovery) << "-";
        QTest::newRow("implicit sign-up confirmation")
            << "quenzar://auth#access_token=at-enlace&refresh_token=rt-enlace&expires_in=3600&type=signup" << false
            << "at-enlace" << int(AuthChangeEvent::SignedIn) << "-";
        // The address is well formed and complete; only asking the service for the user behind the
        // token shows that it is worthless.
        QTest::newRow("forged tokens") << "quenzar://auth#access_token=forjado&refresh_token=x&expires_in=3600" << false
                                       << "" << -1 << "bad_jwt";
        // The link does not say what it is for, so the client has to remember from the earlier
        // request that this is a recovery. The token is at-1 because nobody signs in during this
        // test, which makes it the first session issued.
        QTest::newRow("pkce recovery code")
            << "quenzar://auth?code=codigo-1" << true << "at-1" << int(AuthChangeEvent::PasswordRecovery) << "-";
        // This code is not among the service's answers: the client itself finds that it holds no
        // verifier and gives up.
        QTest::newRow("pkce code without verifier")
            << "quenzar://auth?code=codigo-1" << false << "" << -1 << "pkce_verifier_missing";
        QTest::newRow("link error")
            << "quenzar://"
               "auth#error=access_denied&error_code=otp_expired&error_description=Email+link+is+invalid+or+has+expired"
            << false << "" << -1 << "otp_expired";
        // An address without tokens, code or error is no failure: the call succeeds and gives no
        // session.
        QTest::newRow("plain address") << "quenzar://auth?x=1" << false << "" << -1 << "-";
    }

    // One body serves all rows: it opens the link, checks either the failure or the result, and
    // then checks that the current session, the event log and the storage tell the same story.
    void linksFromEmailFlows() {
        QFETCH(QString, link);
        QFETCH(bool, recoverFirst);
        QFETCH(QString, accessToken);
        QFETCH(int, event);
        QFETCH(QString, errorCode);
        startClient();
        if (recoverFirst)
            QVERIFY(awaitTask(m_client->auth().resetPasswordForEmail("ana@empresa.cu")).ok());
        const auto result = awaitTask(m_client->auth().getSessionFromUrl(QUrl(link)));
        if (errorCode != "-") {
            const auto failure = result.errorAs<AuthException>();
            QVERIFY2(failure, qPrintable(result.errorText()));
            QCOMPARE(failure->code(), errorCode);
            // The description arrives form-encoded, so the plus signs must have become spaces:
            // "Email+link+is" turns into "Email link is".
            if (errorCode == "otp_expired")
                QCOMPARE(failure->message(), QStringLiteral("Email link is invalid or has expired"));
        } else {
            QVERIFY2(result.ok(), qPrintable(result.errorText()));
            // A successful call may still hold no session, so the inner optional is compared with
            // whether the row expects a token.
            QCOMPARE(result.value->has_value(), !accessToken.isEmpty());
        }
        QCOMPARE(m_client->auth().currentSession() ? m_client->auth().currentSession()->accessToken : QString(),
                 accessToken);
        if (event >= 0) {
            // The whole list is compared, so a recovery link must not announce SignedIn as well;
            // the program can rely on a single event per link.
            QCOMPARE(m_log.kinds(), QList<AuthChangeEvent>{AuthChangeEvent(event)});
            QCOMPARE(m_client->auth().currentUser()->email, QStringLiteral("ana@empresa.cu"));
            QVERIFY(preferences().contains(storageKey()));
            // For the implicit rows there never was a verifier; for the PKCE row it must be gone,
            // since a code can be exchanged only once.
            QVERIFY(!preferences().contains(storageKey() + "-code-verifier")); // used once
        } else {
            QVERIFY(m_log.events.isEmpty());
        }
    }

    // The privileged key is never taken from the deployment settings or the environment (the program holds
    // none); only a client made with it in its options (the local backend's tools and tests) reaches the
    // account administration.
    void adminCallsNeedThePrivilegedKey() {
        // Set before the settings are loaded, so that a loader which did read the variable would
        // let the call below through and fail the test.
        qputenv("QUENZAR_SERVICE_ROLE_KEY", "service-key");
        setSettings(DeploymentSettings::load(QDir::tempPath(), QDir::tempPath()));
        startClient();
        signIn();
        // Counted after the sign-in, whose own request would otherwise upset the comparison. The
        // refusal comes from the client, so the number must not grow.
        const int before = m_server->requests.size();
        AdminUserAttributes attributes;
        attributes.email = QStringLiteral("admin@nueva.cu");
        attributes.password = QStringLiteral("secreta");
        attributes.emailConfirm = true;
        attributes.userMetadata = {{"nombre", "Admin"}, {"tenant_id", "t-1"}};
        const auto refused = awaitTask(m_client->auth().admin().createUser(attributes));
        QCOMPARE(refused.errorAs<AuthException>()->code(), QStringLiteral("no_service_role_key"));
        QCOMPARE(m_server->requests.size(), before); // nothing was sent
        qunsetenv("QUENZAR_SERVICE_ROLE_KEY");

        SupabaseClientOptions withKey;
        withKey.serviceRoleKey = QStringLiteral("service-key");
        // Same account and same server; only the key in the options differs from the first client,
        // so the different outcome can come from nothing else.
        startClient(withKey);
        signIn();
        // Kept for the comparison at the end: unlike signUp, creating an account here must not
        // replace the current session with that of the new user.
        const Session own = *m_client->auth().currentSession();
        const auto created = awaitTask(m_client->auth().admin().createUser(attributes));
        QVERIFY2(created.ok(), qPrintable(created.errorText()));
        QCOMPARE(created.value->id, QStringLiteral("77777777-2222-4333-8444-555555555555"));
        const QJsonObject sent = bodyOf(m_server->requests.last());
        QCOMPARE(sent.value("email_confirm").toBool(), true);
        QCOMPARE(sent.value("user_metadata").toObject().value("tenant_id").toString(), QStringLiteral("t-1"));

        // Only the password is set, so this is the change of a single attribute on an existing
        // account.
        AdminUserAttributes password;
        password.password = QStringLiteral("otra-clave");
        const auto updated = awaitTask(m_client->auth().admin().updateUserById(created.value->id, password));
        QVERIFY(updated.ok());
        // The update is a PUT to the path of that one user, while its id comes from the answer to
        // the creation and not from the current session.
        QCOMPARE(m_server->requests.last().method, QByteArray("PUT"));
        QCOMPARE(m_server->requests.last().path(), "/auth/v1/admin/users/" + created.value->id.toUtf8());
        // The administrator's own session is untouched.
        QCOMPARE(m_client->auth().currentSession()->accessToken, own.accessToken);
    }
};

QUENZAR_TEST_MAIN(TestSupabaseAuth)
#include "tst_supabase_auth.moc"
