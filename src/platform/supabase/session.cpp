/*
 * Converts users and sessions between the backend's JSON and the program's structs.
 * Session::fromJson() reads the nested user through User::fromJson(), and toJson() writes the same
 * keys back, so its output can be read again as a session.
 */
#include "platform/supabase/session.h"

User User::fromJson(const QJsonObject &json) {
    User user;
    // A missing field or one of another type reads as an empty string or object; nothing is
    // rejected here, so callers check the id.
    user.id = json.value(QLatin1String("id")).toString();
    user.email = json.value(QLatin1String("email")).toString();
    user.phone = json.value(QLatin1String("phone")).toString();
    user.role = json.value(QLatin1String("role")).toString();
    user.emailConfirmedAt = json.value(QLatin1String("email_confirmed_at")).toString();
    user.createdAt = json.value(QLatin1String("created_at")).toString();
    user.userMetadata = json.value(QLatin1String("user_metadata")).toObject();
    user.appMetadata = json.value(QLatin1String("app_metadata")).toObject();
    user.raw = json;
    return user;
}

std::optional<Session> Session::fromJson(const QJsonObject &json, qint64 nowSecs) {
    Session s;
    s.accessToken = json.value(QLatin1String("access_token")).toString();
    s.refreshToken = json.value(QLatin1String("refresh_token")).toString();
    s.expiresIn = qint64(json.value(QLatin1String("expires_in")).toDouble());
    // A lifetime sent as text reads as 0 and is refused like a missing one.
    if (s.accessToken.isEmpty() || s.refreshToken.isEmpty() || s.expiresIn <= 0)
        return std::nullopt;
    const QJsonValue tokenType = json.value(QLatin1String("token_type"));
    // Otherwise the member's default, "bearer", stays.
    if (tokenType.isString())
        s.tokenType = tokenType.toString();
    const QJsonValue expiresAt = json.value(QLatin1String("expires_at"));
    // With nowSecs 1000 and expires_in 3600 and no expires_at, the session expires at 4600. An
    // absolute time in the JSON wins, so a session saved earlier doesn't gain a fresh lifetime
    // when read back.
    s.expiresAt = expiresAt.isDouble() ? qint64(expiresAt.toDouble()) : nowSecs + s.expiresIn;
    s.user = User::fromJson(json.value(QLatin1String("user")).toObject());
    return s;
}

QJsonObject Session::toJson() const {
    // The user is written from `raw`, which keeps fields the struct doesn't name; a change made
    // only to a named member such as `email` is not saved. JSON numbers are doubles, exact for
    // whole seconds up to 2^53.
    return QJsonObject{
        {QStringLiteral("access_token"), accessToken},     {QStringLiteral("token_type"), tokenType},
        {QStringLiteral("expires_in"), double(expiresIn)}, {QStringLiteral("expires_at"), double(expiresAt)},
        {QStringLiteral("refresh_token"), refreshToken},   {QStringLiteral("user"), user.raw},
    };
}

QString authChangeEventName(AuthChangeEvent event) {
    switch (event) {
    case AuthChangeEvent::InitialSession:
        return QStringLiteral("INITIAL_SESSION");
    case AuthChangeEvent::SignedIn:
        return QStringLiteral("SIGNED_IN");
    case AuthChangeEvent::SignedOut:
        return QStringLiteral("SIGNED_OUT");
    case AuthChangeEvent::TokenRefreshed:
        return QStringLiteral("TOKEN_REFRESHED");
    case AuthChangeEvent::UserUpdated:
        return QStringLiteral("USER_UPDATED");
    case AuthChangeEvent::PasswordRecovery:
        return QStringLiteral("PASSWORD_RECOVERY");
    }
    return {};
}
