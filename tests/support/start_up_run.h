#pragma once

#include "app/quenzar_app.h"
#include "app/startup.h"

#include <memory>

// What a start-up run by a test left: whether it ended, and the window it opened.
struct StartResult {
    bool done = false;
    std::unique_ptr<QuenzarApp> window;
};

// Runs the program's start-up as main() does; the test waits for `result->done`.
inline QCoro::Task<void> runStartUp(StartResult *result) {
    co_await startUp(&result->window);
    result->done = true;
}
