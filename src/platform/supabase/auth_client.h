#pragma once

#include "platform/completion.h"
#include "platform/supabase/auth_admin.h"
#include "platform/supabase/session.h"

#include <QJsonObject>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QUrl>

#include <exception>
#include <functional>
#include <optional>
#include <qcoro/qcorotask.h>

class ClockTimer;
class SupabaseClient;
struct HttpResponse;

// Flow of the e-mail link operations (sign-up confirmation, password recovery). Password sign-in and refresh
// are the same in both.
enum class AuthFlowType {
    Implicit, // the link carries the tokens
    Pkce,     // the link carries a code for exchangeCodeForSession(); the verifier stays in the preferences
};

enum class SignOutScope { Global, Local, Others };

// Fields of updateUser(); only the ones set are sent.
struct UserAttributes {
    std::optional<QString> email;
    std::optional<QString> password;
    std::optional<QJsonObject> data; // user metadata
};

// Authentication: sign-in, the session and its automatic refresh, the change stream.
//
// The session is kept in preferences() under storageKey() and restored when the client is created. A ticker on
// appClock() looks every 30 s and refreshes the access token when it expires within 90 s; a refresh that fails
// for lack of network is tried again on the next tick, one the backend refuses (a revoked or reused refresh
// token) removes the session and announces SIGNED_OUT. Concurrent refreshes share one request. Requests of the
// other parts of the client refresh an expiring token first (bearer token).
class AuthClient : public QObject {
    Q_OBJECT
public:
    explicit AuthClient(SupabaseClient *client);
    ~AuthClient() override;

    // Signs in and makes the session current (SIGNED_IN). Wrong password or unknown user: AuthException
    // "Invalid login credentials" (code invalid_credentials); unconfirmed e-mail: "Email not confirmed".
    QCoro::Task<AuthResponse> signInWithPassword(QString email, QString password);
    // Creates an account. When the backend answers a session (no confirmation required), that session becomes
    // the client's current one and SIGNED_IN is announced, as the SDKs do; otherwise only `user` is set.
    QCoro::Task<AuthResponse> signUp(QString email, QString password, QJsonObject data = {}, QString redirectTo = {});
    // Ends the session: the backend is told (best effort, errors only logged) and, except for scope Others,
    // the local session is removed and SIGNED_OUT announced. Never throws: signing out works offline too.
    QCoro::Task<void> signOut(SignOutScope scope = SignOutScope::Global);
    // Refreshes now. Answers the new session (TOKEN_REFRESHED), or none when there is no session. Throws
    // NetworkException without network (the session stays), AuthException when the backend refuses the refresh
    // token (the session is removed and SIGNED_OUT announced first).
    QCoro::Task<std::optional<Session>> refreshSession();

    // The current session as stored: its access token may have expired (compare expiresAt with the clock).
    std::optional<Session> currentSession() const { return m_session; }
    std::optional<User> currentUser() const;

    // Reads the signed-in user from the backend.
    QCoro::Task<User> getUser();
    // Changes the signed-in user's password, e-mail or metadata (USER_UPDATED). Without a session:
    // AuthException "Auth session missing!".
    QCoro::Task<User> updateUser(UserAttributes attributes);
    // Asks the backend to e-mail a password-reset link (it answers success for unknown addresses too).
    QCoro::Task<void> resetPasswordForEmail(QString email, QString redirectTo = {});
    // Pkce flow: trades the code of an e-mail link for a session (SIGNED_IN, or PASSWORD_RECOVERY for a
    // recovery link).
    QCoro::Task<AuthResponse> exchangeCodeForSession(QString authCode);

    // A link that came back from an e-mail flow (sign-up confirmation, recovery) handed to the program: with a
    // "code" query item (Pkce flow) the code is exchanged; with tokens in the fragment (implicit flow) they become
    // the session after the backend confirms them. SIGNED_IN, or PASSWORD_RECOVERY for a recovery link. None
    // when the address carries neither; an error the link carries (error_description) throws AuthException.
    QCoro::Task<std::optional<AuthResponse>> getSessionFromUrl(QUrl url);

    // The privileged account operations (privileged key from the options or the deployment settings).
    AuthAdmin &admin() { return *m_admin; }

    // Listens to the change stream like the SDKs' onAuthStateChange: `callback` first receives INITIAL_SESSION
    // with the restored session (or none) once the restore is done, then every later event, for as long as
    // `context` lives. The signal below carries the same events except INITIAL_SESSION.
    QMetaObject::Connection onAuthStateChange(QObject *context,
                                              std::function<void(AuthChangeEvent, std::optional<Session>)> callback);

    // Completes when the stored session has been restored and, when it was about to expire, refreshed (or the
    // refresh failed). Every request of the client waits for it.
    QCoro::Task<void> initialized();

    void startAutoRefresh();
    void stopAutoRefresh();

    // The bearer for a request: the session's access token, refreshed first when it expires within 90 s
    // (without network the old token is used and the request reports the failure); the public key when nobody
    // is signed in.
    QCoro::Task<QString> accessToken();

    QString storageKey() const { return m_storageKey; }

Q_SIGNALS:
    void authStateChanged(AuthChangeEvent event, std::optional<Session> session);

private:
    struct RefreshOutcome {
        std::optional<Session> session;
        std::exception_ptr error;
    };

    QCoro::Task<HttpResponse> post(QString path, QJsonObject body, QString bearer = {});
    QCoro::Task<Session> requestRefresh(QString refreshToken);
    QCoro::Task<std::optional<Session>> callRefresh();
    QCoro::Task<void> recover();
    QCoro::Task<void> autoRefreshTick();
    void restoreStoredSession();
    void saveSession(const Session &session);
    void removeSession();
    void notify(AuthChangeEvent event);
    std::pair<QJsonValue, QJsonValue> pkceChallenge(bool recovery);
    qint64 nowSecs() const;

    SupabaseClient *m_client;
    AuthAdmin *m_admin;
    QString m_storageKey;
    std::optional<Session> m_session;
    std::optional<Completion<RefreshOutcome>> m_refreshing;
    Completion<bool> m_ready;
    ClockTimer *m_ticker;
};
