/*
 * Makes the clients that tests use against the test backend, none of which keeps its session in
 * the preferences. useTestBackendClient() sets up the process's client and has to run before
 * signInToTestBackend(), which lets a failed sign-in throw into the test. clienteAparte() builds a
 * separate client and leaves the process's one as it was.
 */
#include "support/backend_client.h"

#include "platform/supabase/supabase_client.h"
#include "support/run_task.h"

#include <QLoggingCategory>

void useTestBackendClient() {
    QLoggingCategory::setFilterRules(QStringLiteral("quenzar.*.info=false"));
    TestBackend::instance().applySettings();
    SupabaseClientOptions options;
    options.persistSession = false;
    SupabaseClient::initialize(TestBackend::instance().url(), TestBackend::instance().anonKey(), options);
}

void signInToTestBackend(const TestBackend::User &user) {
    runTask(supabase().auth().signInWithPassword(user.email, user.password));
}

std::unique_ptr<SupabaseClient> clienteAparte(const TestBackend::User &user) {
    const TestBackend &backend = TestBackend::instance();
    SupabaseClientOptions options;
    options.persistSession = false;
    options.autoRefreshToken = false;
    auto client = std::make_unique<SupabaseClient>(backend.url(), backend.anonKey(), options);
    // A failed sign-in becomes a null result, so callers check the pointer before using it.
    try {
        runTask(client->auth().signInWithPassword(user.email, user.password));
    } catch (const std::exception &e) {
        qWarning("second client sign-in failed: %s", e.what());
        return nullptr;
    }
    return client;
}
