/*
 * Holds the signed-in session: it is restored from the preferences, obtained by password, sign-up,
 * code or link, renewed before it expires and dropped on sign-out or refusal. Changes go through
 * saveSession() or removeSession(), followed by notify() for the listeners. The constructor starts
 * recover(), which completes m_ready; accessToken() and refreshSession() wait for that first.
 * Simultaneous renewals share one request through m_refreshing. The client can be destroyed while
 * a coroutine is suspended, so those that need members afterwards keep a QPointer to it and test
 * it.
 */
#include "platform/supabase/auth_client.h"

#include "platform/clock.h"
#include "platform/log.h"
#include "platform/preferences.h"
#include "platform/supabase/supabase_client.h"
#include "platform/supabase/supabase_internal.h"

#include <QCoreApplication>
#include <QCryptographicHash>
#include <QFile>
#include <QJsonDocument>
#include <QRandomGenerator>
#include <QUrlQuery>

namespace {

constexpr qint64 kTickMs = 30000;
constexpr qint64 kTickThreshold = 3;     // refresh when the token expires within this many ticks
// Used by recover() and accessToken(), while the ticker counts in ticks; change the three
// constants together so that both keep renewing at about the same time.
constexpr qint64 kExpiryMarginSecs = 90; // = kTickMs * kTickThreshold

// Built from the first label of the host: a host starting with "abc." gives "sb-abc-auth-token".
// Changing the format would leave sessions stored under the old key unread.
QString defaultStorageKey(const QString &url) {
    const QString host = QUrl(url).host();
    return QStringLiteral("sb-%1-auth-token").arg(host.section(QLatin1Char('.'), 0, 0));
}

// A refresh the backend answered with a refusal (the refresh token is revoked, reused or unknown) as opposed
// to a failure worth trying again (server error).
bool isRefusal(const AuthException &e) {
    // Only 4xx counts: a 503, or the status 0 used for errors raised locally, is no refusal, so
    // the session survives it.
    return e.status() >= 400 && e.status() < 500;
}

} // namespace

// The stored session must be loaded before recover() looks at it. recover() runs at once up to its
// first suspension, so when nothing needs renewing m_ready is already complete as the constructor
// returns.
AuthClient::AuthClient(SupabaseClient *client)
    : QObject(client)
    , m_client(client)
    , m_admin(new AuthAdmin(client))
    , m_storageKey(client->options().storageKey.isEmpty() ? defaultStorageKey(client->url())
                                                          : client->options().storageKey)
    , m_ticker(new ClockTimer(this)) {
    m_ticker->setInterval(std::chrono::milliseconds(kTickMs));
    connect(m_ticker, &ClockTimer::timeout, this, [this] { autoRefreshTick(); });
    restoreStoredSession();
    recover();
}

AuthClient::~AuthClient() {
    // Not a QObject child, so it has to be deleted by hand.
    delete m_admin;
    m_ready.complete(false); // never leave a waiter hanging
}

qint64 AuthClient::nowSecs() const {
    return appClock().nowMsecsSinceEpoch() / 1000;
}

void AuthClient::restoreStoredSession() {
    if (!m_client->options().persistSession)
        return;
    const QString stored = preferences().getString(m_storageKey);
    if (stored.isEmpty())
        return;
    // Unreadable JSON becomes an empty object, so damaged text takes the same path as an
    // incomplete session: it is removed and not tried again at the next start.
    const QJsonObject json = QJsonDocument::fromJson(stored.toUtf8()).object();
    m_session = Session::fromJson(json, nowSecs());
    if (!m_session || m_session->user.id.isEmpty()) {
        Log::warning(lcSupabase(), QStringLiteral("Sesión guardada inválida; se descarta"));
        m_session.reset();
        preferences().remove(m_storageKey);
    }
}

// Renews a restored session that is about to expire, then releases everyone waiting in
// initialized(). It must use callRefresh() and not refreshSession(), which itself waits for
// m_ready and would block here.
QCoro::Task<void> AuthClient::recover() {
    QPointer self(this);
    if (m_session && m_client->options().autoRefreshToken && m_session->expiresWithin(nowSecs(), kExpiryMarginSecs)) {
        try {
            co_await callRefresh();
        } catch (const SupabaseException &e) {
            // A failed renewal is logged and not passed on, because m_ready must still be
            // completed below. After a refusal callRefresh() has already removed the session;
            // after other failures the old one stays.
            Log::warning(lcSupabase(), QStringLiteral("No se pudo renovar la sesión guardada: %1").arg(e.registro()));
        }
        if (!self)
            co_return;
    }
    m_ready.complete(true);
    if (m_client->options().autoRefreshToken)
        startAutoRefresh();
}

QCoro::Task<void> AuthClient::initialized() {
    co_await m_ready;
}

// Runs one check right away instead of leaving the first to the ticker, 30 seconds later.
void AuthClient::startAutoRefresh() {
    m_ticker->start();
    autoRefreshTick();
}

// Stops the periodic checks only. A renewal under way still finishes, and accessToken() keeps
// renewing on demand.
void AuthClient::stopAutoRefresh() {
    m_ticker->stop();
}

QCoro::Task<void> AuthClient::autoRefreshTick() {
    if (!m_session || m_refreshing)
        co_return;
    // expiresAt is in seconds, the clock in milliseconds. The division drops the remainder: 120 s
    // left gives 4 ticks and waits, while 119 s gives 3 and renews. An expired token gives zero or
    // less and renews too.
    const qint64 msLeft = m_session->expiresAt * 1000 - appClock().nowMsecsSinceEpoch();
    if (msLeft / kTickMs > kTickThreshold)
        co_return;
    // Nobody awaits this task when the ticker starts it, so every exception ends here in the log;
    // the next tick tries again if a session remains.
    try {
        co_await callRefresh();
    } catch (const NetworkException &e) {
        Log::warning(lcSupabase(),
                     QStringLiteral("Renovación de sesión pendiente (sin conexión): %1").arg(e.registro()));
    } catch (const SupabaseException &e) {
        Log::warning(lcSupabase(), QStringLiteral("Renovación de sesión fallida: %1").arg(e.registro()));
    } catch (...) {
        Log::error(lcSupabase(), QStringLiteral("Renovación de sesión fallida"));
    }
}

// The copy in memory is set first, so a failed write to the preferences only costs the session at
// the next start, not now. Listeners are not told here: callers follow up with notify().
void AuthClient::saveSession(const Session &session) {
    m_session = session;
    if (!m_client->options().persistSession)
        return;
    const QString json = QString::fromUtf8(QJsonDocument(session.toJson()).toJson(QJsonDocument::Compact));
    if (!preferences().setString(m_storageKey, json))
        Log::warning(lcSupabase(), QStringLiteral("No se pudo guardar la sesión en las preferencias"));
    // The file now holds a refresh token: keep it to its owner.
    QFile::setPermissions(preferences().filePath(), QFile::ReadOwner | QFile::WriteOwner);
}

void AuthClient::removeSession() {
    m_session.reset();
    if (m_client->options().persistSession)
        preferences().remove(m_storageKey);
}

// Sends m_session as it stands, so it has to come after saveSession() or removeSession(); the
// other way round listeners would get the previous state.
void AuthClient::notify(AuthChangeEvent event) {
    Q_EMIT authStateChanged(event, m_session);
}

std::optional<User> AuthClient::currentUser() const {
    if (!m_session)
        return std::nullopt;
    return m_session->user;
}

QMetaObject::Connection
AuthClient::onAuthStateChange(QObject *context, std::function<void(AuthChangeEvent, std::optional<Session>)> callback) {
    // Both pointers and the callback are passed to the coroutine as parameters, which are copied
    // into its frame. Captures would die with the temporary lambda at the end of the statement,
    // while the coroutine is still suspended.
    QPointer<QObject> guard(context);
    QPointer self(this);
    // INITIAL_SESSION goes to this listener alone, from the event loop, once the restore is done.
    [](QPointer<AuthClient> self, QPointer<QObject> guard,
       std::function<void(AuthChangeEvent, std::optional<Session>)> callback) -> QCoro::Task<void> {
        co_await self->initialized();
        // Never from inside onAuthStateChange() itself: the listener may not be ready yet.
        const Completion<bool> nextTurn;
        QMetaObject::invokeMethod(
            QCoreApplication::instance(), [nextTurn] { nextTurn.complete(true); }, Qt::QueuedConnection);
        co_await nextTurn;
        if (!self || !guard)
            co_return;
        callback(AuthChangeEvent::InitialSession, self->m_session);
    }(self, guard, callback);
    // Connected at once, so a change that happens before the initial delivery reaches the listener
    // first. Qt drops the connection when the context is destroyed. The returned handle covers
    // these later changes and not the initial call.
    return connect(this, &AuthClient::authStateChanged, context, callback);
}

// Without a bearer the anonymous key fills both roles, as calls made before sign-in need;
// signOut() passes the access token of the session it ends.
QCoro::Task<HttpResponse> AuthClient::post(QString path, QJsonObject body, QString bearer) {
    co_return co_await m_client->transport().send(SupabaseInternal::authRequest(
        *m_client, "POST", path, m_client->anonKey(), bearer.isEmpty() ? m_client->anonKey() : bearer, body));
}

QCoro::Task<AuthResponse> AuthClient::signInWithPassword(QString email, QString password) {
    QPointer self(this);
    const HttpResponse response =
        co_await post(QStringLiteral("/token?grant_type=password"),
                      QJsonObject{{"email", email}, {"password", password}, {"gotrue_meta_security", QJsonObject()}});
    if (!response.isSuccess())
        throw SupabaseInternal::authError(response);
    // The backend accepted the sign-in, but there is no client left to hold the session, so the
    // caller gets an error instead of a result that was never stored.
    if (!self)
        throw NetworkException(QStringLiteral("el cliente se cerró"));
    // A success status alone is not enough: a body without a session is reported as an error and
    // leaves the current session untouched.
    const std::optional<Session> session = Session::fromJson(parseJsonBody(response.body).toObject(), nowSecs());
    if (!session)
        throw AuthException(QStringLiteral("Respuesta de inicio de sesión sin sesión"), QString(), response.status);
    saveSession(*session);
    notify(AuthChangeEvent::SignedIn);
    co_return AuthResponse{session, session->user};
}

// Prepares a PKCE exchange: the verifier stays in the preferences and only its hash goes to the
// backend, which can later check that the code is redeemed by whoever asked for it. For other flow
// types both values are JSON null and nothing is stored.
std::pair<QJsonValue, QJsonValue> AuthClient::pkceChallenge(bool recovery) {
    if (m_client->options().flowType != AuthFlowType::Pkce)
        return {QJsonValue(QJsonValue::Null), QJsonValue(QJsonValue::Null)};
    // 56 bytes are exactly 14 32-bit words, so the fill leaves no byte uninitialised. In base64
    // without padding they make 75 characters, within the 43 to 128 that PKCE allows.
    QByteArray random(56, Qt::Uninitialized);
    QRandomGenerator::system()->fillRange(reinterpret_cast<quint32 *>(random.data()), random.size() / 4);
    const QByteArray verifier = random.toBase64(QByteArray::Base64UrlEncoding | QByteArray::OmitTrailingEquals);
    // The hash is taken over the encoded text, not the raw bytes, because that text is what is
    // later sent as the verifier.
    const QByteArray challenge = QCryptographicHash::hash(verifier, QCryptographicHash::Sha256)
                                     .toBase64(QByteArray::Base64UrlEncoding | QByteArray::OmitTrailingEquals);
    const QString stored =
        QString::fromLatin1(verifier) + (recovery ? QStringLiteral("/PASSWORD_RECOVERY") : QString());
    // There is one slot per storage key, so a new sign-up or reset request replaces the verifier
    // of the previous one.
    preferences().setString(m_storageKey + QStringLiteral("-code-verifier"), stored);
    return {QString::fromLatin1(challenge), QStringLiteral("s256")};
}

// Creates an account. If the answer carries a session, it is stored and announced like a sign-in;
// if not, only the user is returned and the current session stays as it was.
QCoro::Task<AuthResponse> AuthClient::signUp(QString email, QString password, QJsonObject data, QString redirectTo) {
    QPointer self(this);
    const auto [challenge, method] = pkceChallenge(false);
    QString path = QStringLiteral("/signup");
    if (!redirectTo.isEmpty())
        path += QStringLiteral("?redirect_to=") + QString::fromLatin1(SupabaseInternal::percentEncode(redirectTo));
    const HttpResponse response = co_await post(path, QJsonObject{{"email", email},
                                                                  {"password", password},
                                                                  {"data", data},
                                                                  {"gotrue_meta_security", QJsonObject()},
                                                                  {"code_challenge", challenge},
                                                                  {"code_challenge_method", method}});
    if (!response.isSuccess())
        throw SupabaseInternal::authError(response);
    if (!self)
        throw NetworkException(QStringLiteral("el cliente se cerró"));
    const QJsonObject body = parseJsonBody(response.body).toObject();
    AuthResponse result;
    result.session = Session::fromJson(body, nowSecs());
    if (result.session) {
        result.user = result.session->user;
        saveSession(*result.session);
        notify(AuthChangeEvent::SignedIn);
    } else {
        // The user may come wrapped under "user" or as the body itself. One without an id is left
        // out of the result.
        const User user = User::fromJson(body.contains(QLatin1String("user")) ? body.value("user").toObject() : body);
        if (!user.id.isEmpty())
            result.user = user;
    }
    co_return result;
}

// Ends the session at the backend first and then here. Trouble with the backend is logged and
// never stops the local sign-out, so the user can leave while offline.
QCoro::Task<void> AuthClient::signOut(SignOutScope scope) {
    QPointer self(this);
    // A copy, because m_session can change during the request; it is compared with the current one
    // afterwards.
    const std::optional<Session> session = m_session;
    if (session) {
        const char *scopeName = scope == SignOutScope::Global  ? "global"
                                : scope == SignOutScope::Local ? "local"
                                                               : "others";
        try {
            const HttpResponse response = co_await post(QStringLiteral("/logout?scope=") + QLatin1String(scopeName),
                                                        QJsonObject(), session->accessToken);
            // 401, 403 and 404 are not logged: the backend no longer accepts or knows this
            // session, which is what was wanted.
            if (!response.isSuccess() && response.status != 401 && response.status != 403 && response.status != 404)
                Log::warning(lcSupabase(), QStringLiteral("El servidor no cerró la sesión: %1")
                                               .arg(SupabaseInternal::authError(response).registro()));
        } catch (const SupabaseException &e) {
            Log::warning(lcSupabase(), QStringLiteral("El servidor no cerró la sesión: %1").arg(e.registro()));
        }
        if (!self)
            co_return;
    }
    // This scope ends the user's other sessions, so the local one is kept and no event is sent.
    if (scope == SignOutScope::Others)
        co_return;
    // Only the session that was signed out is dropped: a sign-in meanwhile stays.
    if (session && m_session && m_session->refreshToken != session->refreshToken)
        co_return;
    // Also reached when there was no session to begin with; listeners then still receive
    // SignedOut.
    removeSession();
    notify(AuthChangeEvent::SignedOut);
}

// Asks for a new session without touching m_session; callRefresh() decides whether the answer
// still applies. The clock is read directly and no member is used after the await, so the client
// may be gone by then.
QCoro::Task<Session> AuthClient::requestRefresh(QString refreshToken) {
    const HttpResponse response =
        co_await post(QStringLiteral("/token?grant_type=refresh_token"), QJsonObject{{"refresh_token", refreshToken}});
    if (!response.isSuccess())
        throw SupabaseInternal::authError(response);
    const std::optional<Session> session =
        Session::fromJson(parseJsonBody(response.body).toObject(), appClock().nowMsecsSinceEpoch() / 1000);
    if (!session)
        throw AuthException(QStringLiteral("Respuesta de renovación sin sesión"), QString(), response.status);
    co_return *session;
}

// Lets one renewal run at a time. The first caller sends the request, and those arriving meanwhile
// wait for its outcome and get the same session or the same exception. Separate requests would
// present the same refresh token twice, which the backend may refuse as reuse. Returns nothing if
// nobody is signed in.
QCoro::Task<std::optional<Session>> AuthClient::callRefresh() {
    if (m_refreshing) {
        // Own copy of the handle, since the first caller resets m_refreshing before it completes
        // the outcome.
        const Completion<RefreshOutcome> shared = *m_refreshing;
        const RefreshOutcome outcome = co_await shared;
        if (outcome.error)
            std::rethrow_exception(outcome.error);
        co_return outcome.session;
    }
    if (!m_session)
        co_return std::nullopt;

    QPointer self(this);
    const Completion<RefreshOutcome> done;
    m_refreshing = done;
    const QString used = m_session->refreshToken;
    // The answer only applies to the session it was asked for: a sign-out or a new sign-in meanwhile wins.
    auto stillCurrent = [&] { return self && m_session && m_session->refreshToken == used; };
    RefreshOutcome outcome;
    try {
        const Session fresh = co_await requestRefresh(used);
        if (stillCurrent()) {
            saveSession(fresh);
            Log::success(lcSupabase(), QStringLiteral("Sesión renovada"));
            notify(AuthChangeEvent::TokenRefreshed);
        }
        // Handed to the callers even if the session changed meanwhile; in that case m_session is
        // left alone and no event is sent.
        outcome.session = fresh;
    } catch (const AuthException &e) {
        // Only a refusal of the token still in use signs the user out. The error is passed on in
        // either case, so callers must be ready for it even after SignedOut was announced.
        if (stillCurrent() && isRefusal(e)) {
            Log::warning(
                lcSupabase(),
                QStringLiteral("El servidor rechazó la renovación; se cierra la sesión: %1").arg(e.registro()));
            removeSession();
            notify(AuthChangeEvent::SignedOut);
        }
        outcome.error = std::current_exception();
    } catch (...) {
        outcome.error = std::current_exception();
    }
    // Cleared before the waiters are released, so one that asks again starts a new request instead
    // of receiving this finished outcome. From here on only locals are used, because a resumed
    // waiter may destroy the client.
    if (self)
        m_refreshing.reset();
    done.complete(outcome);
    if (outcome.error)
        std::rethrow_exception(outcome.error);
    co_return outcome.session;
}

// Renews regardless of how long the token still lasts, but only after the stored session has been
// restored.
QCoro::Task<std::optional<Session>> AuthClient::refreshSession() {
    QPointer self(this);
    co_await initialized();
    if (!self)
        throw NetworkException(QStringLiteral("el cliente se cerró"));
    co_return co_await callRefresh();
}

// Gives the token to send with a request: the anonymous key when nobody is signed in, otherwise
// the session's token, renewed first if it is within 90 seconds of expiring.
QCoro::Task<QString> AuthClient::accessToken() {
    QPointer self(this);
    co_await initialized();
    if (!self)
        throw NetworkException(QStringLiteral("el cliente se cerró"));
    if (!m_session)
        co_return m_client->anonKey();
    if (m_session->expiresWithin(nowSecs(), kExpiryMarginSecs)) {
        try {
            const std::optional<Session> fresh = co_await callRefresh();
            if (fresh)
                co_return fresh->accessToken;
        } catch (const SupabaseException &e) {
            // Not fatal: the renewal starts ahead of expiry, so the current token may still be
            // accepted for a while.
            Log::warning(lcSupabase(),
                         QStringLiteral("Se usa el token actual; no se pudo renovar: %1").arg(e.registro()));
        }
        if (!self)
            throw NetworkException(QStringLiteral("el cliente se cerró"));
    }
    // Read again after the attempt: a refusal has removed the session by now, and the anonymous
    // key is the answer.
    co_return m_session ? m_session->accessToken : m_client->anonKey();
}

QCoro::Task<User> AuthClient::getUser() {
    QPointer self(this);
    const QString token = co_await accessToken();
    // Without a session accessToken() answers the anonymous key, which belongs to no user, so this
    // has to be checked before the request.
    if (!self || !m_session)
        throw AuthException(QStringLiteral("Auth session missing!"), QStringLiteral("session_missing"), 400);
    const HttpResponse response = co_await m_client->transport().send(
        SupabaseInternal::authRequest(*m_client, "GET", QStringLiteral("/user"), m_client->anonKey(), token));
    if (!response.isSuccess())
        throw SupabaseInternal::authError(response);
    co_return User::fromJson(parseJsonBody(response.body).toObject());
}

QCoro::Task<User> AuthClient::updateUser(UserAttributes attributes) {
    QPointer self(this);
    const QString token = co_await accessToken();
    if (!self || !m_session)
        throw AuthException(QStringLiteral("Auth session missing!"), QStringLiteral("session_missing"), 400);
    // Fields are sent when they are set, even if empty, unlike the admin calls, which skip empty
    // texts.
    QJsonObject body;
    if (attributes.email)
        body.insert(QStringLiteral("email"), *attributes.email);
    if (attributes.password)
        body.insert(QStringLiteral("password"), *attributes.password);
    if (attributes.data)
        body.insert(QStringLiteral("data"), *attributes.data);
    const HttpResponse response = co_await m_client->transport().send(
        SupabaseInternal::authRequest(*m_client, "PUT", QStringLiteral("/user"), m_client->anonKey(), token, body));
    if (!response.isSuccess())
        throw SupabaseInternal::authError(response);
    const User user = User::fromJson(parseJsonBody(response.body).toObject());
    // Applied only if the same account is still signed in. The copy is taken now and not before
    // the request, so tokens renewed in the meantime are kept and only the user is replaced.
    if (self && m_session && m_session->user.id == user.id) {
        Session updated = *m_session;
        updated.user = user;
        saveSession(updated);
        notify(AuthChangeEvent::UserUpdated);
    }
    co_return user;
}

QCoro::Task<void> AuthClient::resetPasswordForEmail(QString email, QString redirectTo) {
    // The recovery mark is stored with the verifier, so that exchangeCodeForSession() can later
    // announce PasswordRecovery instead of SignedIn.
    const auto [challenge, method] = pkceChallenge(true);
    QString path = QStringLiteral("/recover");
    if (!redirectTo.isEmpty())
        path += QStringLiteral("?redirect_to=") + QString::fromLatin1(SupabaseInternal::percentEncode(redirectTo));
    const HttpResponse response = co_await post(path, QJsonObject{{"email", email},
                                                                  {"gotrue_meta_security", QJsonObject()},
                                                                  {"code_challenge", challenge},
                                                                  {"code_challenge_method", method}});
    if (!response.isSuccess())
        throw SupabaseInternal::authError(response);
}

// Trades the code from a link for a session. It needs the verifier that pkceChallenge() stored, so
// a link opened where those preferences are missing fails before anything is sent.
QCoro::Task<AuthResponse> AuthClient::exchangeCodeForSession(QString authCode) {
    QPointer self(this);
    const QString verifierKey = m_storageKey + QStringLiteral("-code-verifier");
    const QString stored = preferences().getString(verifierKey);
    if (stored.isEmpty())
        throw AuthException(QStringLiteral("PKCE code verifier not found in storage."),
                            QStringLiteral("pkce_verifier_missing"), 400);
    // For a stored "abc/PASSWORD_RECOVERY" the mark is found and the verifier is "abc". The
    // URL-safe base64 alphabet has no slash, so the cut cannot fall inside the verifier.
    const bool recovery = stored.endsWith(QStringLiteral("/PASSWORD_RECOVERY"));
    const QString verifier = stored.section(QLatin1Char('/'), 0, 0);
    const HttpResponse response = co_await post(QStringLiteral("/token?grant_type=pkce"),
                                                QJsonObject{{"auth_code", authCode}, {"code_verifier", verifier}});
    if (!response.isSuccess())
        throw SupabaseInternal::authError(response);
    if (!self)
        throw NetworkException(QStringLiteral("el cliente se cerró"));
    // Removed only once the backend has accepted the exchange; after a refusal or a network error
    // the verifier is still there for another attempt.
    preferences().remove(verifierKey);
    const std::optional<Session> session = Session::fromJson(parseJsonBody(response.body).toObject(), nowSecs());
    if (!session)
        throw AuthException(QStringLiteral("Respuesta sin sesión"), QString(), response.status);
    saveSession(*session);
    notify(recovery ? AuthChangeEvent::PasswordRecovery : AuthChangeEvent::SignedIn);
    co_return AuthResponse{session, session->user};
}

// Reads the address a sign-in or recovery link opened. An error in it throws, a code goes through
// exchangeCodeForSession(), and tokens in the fragment are checked and stored. An address with
// none of these gives an empty result, so callers can pass in unrelated ones.
QCoro::Task<std::optional<AuthResponse>> AuthClient::getSessionFromUrl(QUrl url) {
    QPointer self(this);
    const QUrlQuery query(url);
    // The fragment is written like a query, so the same parser splits it; it stays encoded here
    // and values are decoded one by one.
    const QUrlQuery fragment(url.fragment(QUrl::FullyEncoded));
    for (const QUrlQuery *part : {&query, &fragment}) {
        // QUrlQuery does not turn a plus sign into a space, hence the replacement that makes the
        // description readable.
        if (part->hasQueryItem(QStringLiteral("error_description")) || part->hasQueryItem(QStringLiteral("error")))
            throw AuthException(
                part->queryItemValue(QStringLiteral("error_description"), QUrl::FullyDecoded).replace('+', ' '),
                part->queryItemValue(QStringLiteral("error_code")), 0);
    }
    if (query.hasQueryItem(QStringLiteral("code"))) {
        const AuthResponse response = co_await exchangeCodeForSession(query.queryItemValue(QStringLiteral("code")));
        co_return response;
    }
    const QString accessToken = fragment.queryItemValue(QStringLiteral("access_token"), QUrl::FullyDecoded);
    if (accessToken.isEmpty())
        co_return std::nullopt;
    QJsonObject json{{"access_token", accessToken},
                     {"refresh_token", fragment.queryItemValue(QStringLiteral("refresh_token"), QUrl::FullyDecoded)},
                     {"token_type", fragment.queryItemValue(QStringLiteral("token_type"))},
                     {"expires_in", fragment.queryItemValue(QStringLiteral("expires_in")).toDouble()}};
    bool hasExpiry = false;
    // Added only if it reads as a whole number; otherwise the session is built from expires_in
    // alone.
    const qint64 expiresAt = fragment.queryItemValue(QStringLiteral("expires_at")).toLongLong(&hasExpiry);
    if (hasExpiry)
        json.insert(QStringLiteral("expires_at"), double(expiresAt));
    // Tokens from an address are only trusted once the backend answers for them.
    const HttpResponse response = co_await m_client->transport().send(
        SupabaseInternal::authRequest(*m_client, "GET", QStringLiteral("/user"), m_client->anonKey(), accessToken));
    if (!response.isSuccess())
        throw SupabaseInternal::authError(response);
    if (!self)
        throw NetworkException(QStringLiteral("el cliente se cerró"));
    json.insert(QStringLiteral("user"), parseJsonBody(response.body).toObject());
    std::optional<Session> session = Session::fromJson(json, nowSecs());
    // The id comes from the backend's answer, so a session is stored only when it names a user.
    if (!session || session->user.id.isEmpty())
        throw AuthException(QStringLiteral("Enlace sin una sesión válida"), QStringLiteral("bad_session"), 0);
    saveSession(*session);
    // The link's type decides the event, so that a recovery link can lead listeners to a password
    // change rather than a plain sign-in.
    notify(fragment.queryItemValue(QStringLiteral("type")) == QLatin1String("recovery")
               ? AuthChangeEvent::PasswordRecovery
               : AuthChangeEvent::SignedIn);
    co_return AuthResponse{session, session->user};
}
