/*
 * Owns the backend client and joins its parts: auth, realtime, storage and functions each get a
 * pointer to it, and requests use its URL, headers and time limit. Auth drives realtime: each auth
 * state change updates the current account, removes channels opened under another one and passes
 * on the token. One process-wide client is kept behind supabase(), which needs initialize() to
 * have run first.
 */
#include "platform/supabase/supabase_client.h"

#include "platform/app_teardown.h"
#include "platform/log.h"
#include "platform/settings.h"
#include "platform/supabase/http_transport.h"
#include "platform/supabase/realtime_channel.h"
#include "platform/supabase/supabase_internal.h"

#include <QCoreApplication>
#include <QJsonArray>

namespace {

// A QPointer, so the entry turns null by itself when the application destroys the client as its
// child, and isInitialized() then answers false.
QPointer<SupabaseClient> &processClient() {
    static QPointer<SupabaseClient> client;
    return client;
}

} // namespace

SupabaseClient::SupabaseClient(QString url, QString anonKey, SupabaseClientOptions options, QObject *parent)
    : QObject(parent)
    , m_url(std::move(url))
    , m_anonKey(std::move(anonKey))
    , m_options(std::move(options))
    , m_transport(new HttpTransport(this)) {
    // endpoint() joins by plain concatenation, so a URL ending in "//" loses both slashes here and
    // the path has to bring its own leading one.
    while (m_url.endsWith(QLatin1Char('/')))
        m_url.chop(1);
    m_auth = new AuthClient(this);
    m_realtime = new RealtimeClient(this);
    m_storage = new StorageClient(this);
    m_functions = new FunctionsClient(this);
    // Realtime joins and token updates follow the session; channels live as long as their account's session.
    if (const std::optional<Session> session = m_auth->currentSession())
        m_sessionAccount = session->user.id;
    // The account is updated before the loop compares against it. A refreshed token for the same
    // user keeps the channels; a sign-out makes the account "", so those of the former user go.
    // Without a session realtime falls back to the public key.
    connect(m_auth, &AuthClient::authStateChanged, this, [this](AuthChangeEvent event, std::optional<Session> session) {
        m_sessionAccount = session ? session->user.id : QString();
        m_signedOut = event == AuthChangeEvent::SignedOut && !session;
        for (RealtimeChannel *channel : m_realtime->channels()) {
            if (channel->account() != m_sessionAccount)
                m_realtime->removeChannel(channel);
        }
        m_realtime->setAuth(session ? session->accessToken : m_anonKey);
    });
}

SupabaseClient::~SupabaseClient() {
    // m_auth and m_transport are not deleted here, so they outlive these three parts.
    delete m_realtime; // leaves its channels while the rest is still there
    m_realtime = nullptr;
    delete m_storage;
    delete m_functions;
}

// The first positive value wins: the option, then the settings, then 30 seconds. With both at 0
// the answer is 30000.
int SupabaseClient::requestTimeoutMs() const {
    const int limit = m_options.requestTimeoutMs > 0 ? m_options.requestTimeoutMs : settings().requestTimeoutMs;
    return limit > 0 ? limit : 30000;
}

SupabaseClient &SupabaseClient::initialize(QString url, QString anonKey, SupabaseClientOptions options) {
    QPointer<SupabaseClient> &client = processClient();
    // The old client is destroyed before the new one is built, so references obtained from
    // supabase() earlier end here.
    delete client.data();
    client = new SupabaseClient(std::move(url), std::move(anonKey), std::move(options), QCoreApplication::instance());
    endBeforeTheApplication(client);
    return *client;
}

bool SupabaseClient::isInitialized() {
    return !processClient().isNull();
}

SupabaseClient &supabase() {
    Q_ASSERT_X(SupabaseClient::isInitialized(), "supabase()", "SupabaseClient::initialize() was not called");
    return *processClient();
}

PostgrestQueryBuilder SupabaseClient::from(const QString &table) {
    return PostgrestQueryBuilder(this, table);
}

// The arguments are taken by value because the coroutine may resume after the caller's temporaries
// are gone.
QCoro::Task<QJsonValue> SupabaseClient::rpc(QString name, QJsonObject args) {
    PostgrestRequest request;
    request.client = this;
    request.path = QStringLiteral("rpc/") + name;
    request.method = "POST";
    request.body = SupabaseInternal::jsonBytes(args);
    const PostgrestResponse response = co_await sendPostgrest(std::move(request), false);
    // A procedure without result answers 204 (no body).
    if (response.status == 204)
        co_return QJsonValue(QJsonValue::Null);
    co_return response.data;
}

RealtimeChannel *SupabaseClient::channel(const QString &name, QObject *owner) {
    RealtimeChannel *channel = m_realtime->channel(name, owner, m_sessionAccount);
    // The caller still gets a pointer it can chain calls on, since removal deletes the channel
    // later, not at once.
    if (m_signedOut) {
        Log::warning(lcSupabase(), QStringLiteral("Canal %1 pedido tras cerrar sesión: no se abre").arg(name));
        m_realtime->removeChannel(channel);
    }
    return channel;
}

void SupabaseClient::removeChannel(RealtimeChannel *channel) {
    m_realtime->removeChannel(channel);
}

void SupabaseClient::removeAllChannels() {
    m_realtime->removeAllChannels();
}

QList<RealtimeChannel *> SupabaseClient::channels() const {
    return m_realtime->channels();
}

QList<std::pair<QByteArray, QByteArray>> SupabaseClient::baseHeaders(const QString &bearer) const {
    // "apikey" is the public key whoever is signed in; only the Authorization header changes with
    // the bearer.
    return {{"apikey", m_anonKey.toUtf8()},
            {"Authorization", "Bearer " + bearer.toUtf8()},
            {"X-Client-Info", "quenzar-pro/" QUENZAR_VERSION}};
}

QCoro::Task<QString> SupabaseClient::bearerToken() {
    return m_auth->accessToken();
}

QUrl SupabaseClient::endpoint(const QString &path) const {
    return QUrl(m_url + path);
}
