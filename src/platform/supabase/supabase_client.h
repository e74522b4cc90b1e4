#pragma once

#include "platform/supabase/auth_client.h"
#include "platform/supabase/functions_client.h"
#include "platform/supabase/postgrest_query_builder.h"
#include "platform/supabase/realtime_channel.h"
#include "platform/supabase/realtime_client.h"
#include "platform/supabase/storage_client.h"
#include "platform/supabase/supabase_exception.h"

#include <QJsonObject>
#include <QList>
#include <QObject>
#include <QString>

#include <qcoro/qcorotask.h>

class HttpTransport;

// How the client behaves; the defaults are what the program uses.
struct SupabaseClientOptions {
    bool persistSession = true;                 // keep the session in preferences() and restore it on creation
    bool autoRefreshToken = true;               // refresh the access token before it expires (ticker on appClock())
    AuthFlowType flowType = AuthFlowType::Pkce; // only e-mail link flows (sign-up confirmation, recovery) use it
    QString storageKey;         // preference key of the session; empty: "sb-<first host label>-auth-token"
    QString serviceRoleKey;     // privileged key for auth().admin() (the local backend's tools and tests only)
    int requestTimeoutMs = 0;   // auth, tables, procedures, storage; 0: settings().requestTimeoutMs (wall clock)
    int functionsTimeoutMs = 0; // server functions; 0: settings().functionsTimeoutMs at the call (wall clock)
    int realtimeHeartbeatMs = 25000;
    int realtimeJoinTimeoutMs = 10000;
    QList<int> realtimeReconnectMs = {1000, 2000, 5000, 10000}; // the last one repeats
};

// The one backend client of the process, shaped like the official SDKs. Reach it with supabase() after
// SupabaseClient::initialize(...) (start-up does it from the deployment settings; a test does it itself).
//
//   Auth      supabase().auth().signInWithPassword(email, pw) / signOut() / refreshSession() / currentSession()
//             / currentUser() / updateUser({.password = pw}) / resetPasswordForEmail(email) / signUp(email, pw,
//             data) / admin().createUser({...}) / admin().updateUserById(id, {...}); signal authStateChanged.
//   Tables    co_await supabase().from("ordenes").select("id, estado").eq("tenant_id", t).order("created_at")
//             .limit(100)                                   -> QJsonArray (see PostgrestFilterBuilder)
//             co_await supabase().from("usuarios").select("rol").eq("id", uid).single()     -> QJsonObject
//             co_await supabase().from("ordenes").insert(row).select("id, numero_orden").single()
//             co_await supabase().rpc("get_recaudacion_actual", {{"p_tenant_id", t}})    -> QJsonValue
//   Realtime  supabase().channel("ordenes_changes_" + t, this)->onPostgresChanges(PostgresChangeEvent::Insert,
//             "ordenes", ChangeFilter::eq("tenant_id", t), callback).subscribe(statusCallback);
//             supabase().removeChannel(channel);
//   Storage   co_await supabase().storage().from("firmas").upload(path, bytes, "image/png");
//             supabase().storage().from("firmas").getPublicUrl(path)
//   Functions co_await supabase().functions().invoke("send-order-email", body)
//
// Every call that reaches the backend is a QCoro::Task with a time limit and throws a SupabaseException
// subclass on failure (see supabase_exception.h). Everything runs on the thread that created the client.
class SupabaseClient : public QObject {
    Q_OBJECT
public:
    // A client of its own (tests use this to model a second run of the program, or a privileged client).
    // `url` is the backend address without a trailing path, `anonKey` its public client key.
    SupabaseClient(QString url, QString anonKey, SupabaseClientOptions options = {}, QObject *parent = nullptr);
    ~SupabaseClient() override;

    // Creates the process client (replacing an earlier one) and starts restoring the stored session; await
    // auth().initialized() for the restore (and its refresh, when due) to be done.
    static SupabaseClient &initialize(QString url, QString anonKey, SupabaseClientOptions options = {});
    static bool isInitialized();

    AuthClient &auth() { return *m_auth; }

    // The table interface: supabase().from("ordenes").select(...)...; nothing is sent until awaited.
    PostgrestQueryBuilder from(const QString &table);
    // Calls a remote procedure with named arguments. Answers its result: a scalar, an object, an array, or
    // null for a procedure without result.
    QCoro::Task<QJsonValue> rpc(QString name, QJsonObject args = {});

    // A realtime channel named `name`, owned by the client. With an `owner`, the channel is removed when the
    // owner is destroyed, so a page's listeners never run after it is gone. Remove it yourself with
    // removeChannel(); do not delete it. A channel belongs to the session it was opened in: a sign-out, or
    // another account signing in, removes it, and one asked for after a sign-out (by a page still on its way
    // out) is removed at once, so nothing of the signed-out user's company reaches the next user.
    RealtimeChannel *channel(const QString &name, QObject *owner = nullptr);
    // Leaves the channel and deletes it later; from the moment of the call none of its callbacks runs again.
    void removeChannel(RealtimeChannel *channel);
    void removeAllChannels();
    QList<RealtimeChannel *> channels() const;
    RealtimeClient &realtime() { return *m_realtime; }

    StorageClient &storage() { return *m_storage; }
    FunctionsClient &functions() { return *m_functions; }

    const QString &url() const { return m_url; }
    const QString &anonKey() const { return m_anonKey; }
    const SupabaseClientOptions &options() const { return m_options; }
    // The time limit of a request that is not a server function's, read at the call.
    int requestTimeoutMs() const;

    // For the parts of the client: the shared transport, the headers every request carries, and the bearer
    // token of the signed-in user (refreshed first when it is about to expire) or the public key.
    HttpTransport &transport() { return *m_transport; }
    QList<std::pair<QByteArray, QByteArray>> baseHeaders(const QString &bearer) const;
    QCoro::Task<QString> bearerToken();
    QUrl endpoint(const QString &path) const; // url() + path

private:
    QString m_url;
    QString m_anonKey;
    SupabaseClientOptions m_options;
    HttpTransport *m_transport;
    AuthClient *m_auth;
    QString m_sessionAccount; // the account of the current session ("" without one)
    bool m_signedOut = false; // a session ended and no other began since
    RealtimeClient *m_realtime;
    StorageClient *m_storage;
    FunctionsClient *m_functions;
};

// The process client. Calling it before SupabaseClient::initialize() is a programming error (asserts).
SupabaseClient &supabase();
