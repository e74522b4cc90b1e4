#pragma once

#include "platform/supabase/supabase_client.h"
#include "support/test_backend.h"

#include <memory>

// Points the deployment settings and the process's backend client at the test backend (the session is not kept
// in the preferences), with the offline services' progress lines silenced.
void useTestBackendClient();

// Signs `user` in through the process's backend client.
void signInToTestBackend(const TestBackend::User &user);

// A second program's backend client, signed in as `user` (session kept nowhere); none when the sign-in fails.
std::unique_ptr<SupabaseClient> clienteAparte(const TestBackend::User &user);
