#pragma once

#include <QJsonObject>
#include <QMetaType>
#include <QString>

#include <optional>

// An authentication user as the backend describes it. `raw` keeps the whole object for fields not named here.
struct User {
    QString id;
    QString email; // empty when the account has none
    QString phone;
    QString role; // "authenticated" for signed-up users
    QString emailConfirmedAt;
    QString createdAt;
    QJsonObject userMetadata;
    QJsonObject appMetadata;
    QJsonObject raw;

    // Empty id when `json` is not a user.
    static User fromJson(const QJsonObject &json);
};

// A signed-in session. `expiresAt` is in seconds since the epoch (the backend's clock).
struct Session {
    QString accessToken;
    QString refreshToken;
    QString tokenType = QStringLiteral("bearer");
    qint64 expiresIn = 0;
    qint64 expiresAt = 0;
    User user;

    // A response counts as a session only with both tokens and a lifetime (as the SDKs decide). A missing
    // `expires_at` is taken as `nowSecs + expires_in`.
    static std::optional<Session> fromJson(const QJsonObject &json, qint64 nowSecs);
    QJsonObject toJson() const;
    // True when the access token expires within `marginSecs` of `nowSecs`.
    bool expiresWithin(qint64 nowSecs, qint64 marginSecs) const { return expiresAt - nowSecs <= marginSecs; }
};

// Answer of sign-in and sign-up: sign-up answers a user without a session while the e-mail awaits confirmation.
struct AuthResponse {
    std::optional<Session> session;
    std::optional<User> user;
};

// Events of the authentication change stream.
enum class AuthChangeEvent {
    InitialSession,   // the session found at start-up (or none), delivered once to each listener
    SignedIn,         // a sign-in or a sign-up that answered a session
    SignedOut,        // sign-out, or a refresh token the backend refused
    TokenRefreshed,   // a new access token
    UserUpdated,      // updateUser succeeded
    PasswordRecovery, // a recovery code was exchanged for a session
};

// "INITIAL_SESSION", "SIGNED_IN", "SIGNED_OUT", "TOKEN_REFRESHED", "USER_UPDATED", "PASSWORD_RECOVERY".
QString authChangeEventName(AuthChangeEvent event);

Q_DECLARE_METATYPE(Session)
Q_DECLARE_METATYPE(std::optional<Session>)
