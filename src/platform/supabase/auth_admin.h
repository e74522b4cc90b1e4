#pragma once

#include "platform/supabase/session.h"

#include <QJsonObject>
#include <QString>

#include <optional>
#include <qcoro/qcorotask.h>

class SupabaseClient;

// Fields of the privileged account operations; only the ones set are sent.
struct AdminUserAttributes {
    QString email;
    QString password;
    std::optional<bool> emailConfirm; // mark the e-mail as confirmed
    QJsonObject userMetadata;
    QJsonObject appMetadata;
    QString banDuration; // "none" lifts a ban
};

// Account operations that need the privileged key: the local backend's tools, benchmarks and tests only. The
// program holds no such key (accounts of other users are made by the backend's account functions); the key
// comes from the client options, and without it every call throws AuthException (code "no_service_role_key")
// before anything is sent. They never change the client's own session.
class AuthAdmin {
public:
    explicit AuthAdmin(SupabaseClient *client)
        : m_client(client) {}

    // Creates an account with a chosen password; answers the new user.
    QCoro::Task<User> createUser(AdminUserAttributes attributes);
    // Changes an account found by id (e.g. its password); answers the user.
    QCoro::Task<User> updateUserById(QString userId, AdminUserAttributes attributes);

private:
    QCoro::Task<User> send(QByteArray method, QString path, AdminUserAttributes attributes);
    SupabaseClient *m_client;
};
