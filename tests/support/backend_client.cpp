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
