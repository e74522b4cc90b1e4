/*
 * Construction registers the object as process exit; destruction registers null, not its
 * predecessor.
 */
#include "support/fake_process_exit.h"

FakeProcessExit::FakeProcessExit() {
    setProcessExit(this);
}

FakeProcessExit::~FakeProcessExit() {
    setProcessExit(nullptr);
}
