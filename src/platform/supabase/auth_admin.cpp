/*
 * Creates and changes accounts through the admin endpoints of the auth server. Both public calls
 * end in send(), which takes the privileged key from the client options, builds the body, sends it
 * over the client's transport and reads a User from the answer. Refused requests surface as
 * exceptions.
 */
#include "platform/supabase/auth_admin.h"

#include "platform/supabase/supabase_client.h"
#include "platform/supabase/supabase_internal.h"

QCoro::Task<User> AuthAdmin::createUser(AdminUserAttributes attributes) {
    co_return co_await send("POST", QStringLiteral("/admin/users"), std::move(attributes));
}

QCoro::Task<User> AuthAdmin::updateUserById(QString userId, AdminUserAttributes attributes) {
    // A blank id would leave the path pointing at the users collection instead of one account.
    // Status 0 marks an error raised here, without an answer from the server.
    if (userId.trimmed().isEmpty())
        throw AuthException(QStringLiteral("user_id must be an UUID"), QStringLiteral("validation_failed"), 0);
    co_return co_await send(
        "PUT", QStringLiteral("/admin/users/") + QString::fromLatin1(SupabaseInternal::percentEncode(userId)),
        std::move(attributes));
}

QCoro::Task<User> AuthAdmin::send(QByteArray method, QString path, AdminUserAttributes attributes) {
    const QString key = m_client->options().serviceRoleKey;
    if (key.isEmpty())
        throw AuthException(QStringLiteral("Falta la clave privilegiada del servidor"),
                            QStringLiteral("no_service_role_key"), 0);
    // Empty fields are left out, so an empty text cannot be used to clear a value. The e-mail
    // confirmation is optional instead, which lets an explicit false be sent.
    QJsonObject body;
    if (!attributes.email.isEmpty())
        body.insert(QStringLiteral("email"), attributes.email);
    if (!attributes.password.isEmpty())
        body.insert(QStringLiteral("password"), attributes.password);
    if (attributes.emailConfirm)
        body.insert(QStringLiteral("email_confirm"), *attributes.emailConfirm);
    if (!attributes.userMetadata.isEmpty())
        body.insert(QStringLiteral("user_metadata"), attributes.userMetadata);
    if (!attributes.appMetadata.isEmpty())
        body.insert(QStringLiteral("app_metadata"), attributes.appMetadata);
    if (!attributes.banDuration.isEmpty())
        body.insert(QStringLiteral("ban_duration"), attributes.banDuration);

    // The privileged key is both the gateway key and the bearer; the client's session is not involved.
    const HttpResponse response =
        co_await m_client->transport().send(SupabaseInternal::authRequest(*m_client, method, path, key, key, body));
    if (!response.isSuccess())
        throw SupabaseInternal::authError(response);
    // Unwrapped only if "user" holds an object; otherwise the whole body is read as the user.
    const QJsonObject json = parseJsonBody(response.body).toObject();
    // Some servers wrap the user ({"user": {...}}); the reference answers it bare.
    co_return User::fromJson(
        json.contains(QLatin1String("user")) && json.value("user").isObject() ? json.value("user").toObject() : json);
}
