#pragma once

#include "support/test_backend.h"

// Points the deployment settings and the process's backend client at the test backend (the session is not kept
// in the preferences), with the offline services' progress lines silenced.
void useTestBackendClient();

// Signs `user` in through the process's backend client.
void signInToTestBackend(const TestBackend::User &user);
