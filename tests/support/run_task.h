#pragma once

#include "support/wait_bounds.h"

#include <QCoreApplication>
#include <QDeadlineTimer>

#include <exception>
#include <memory>
#include <optional>
#include <qcoro/qcorotask.h>
#include <stdexcept>

// What runTask throws for a task that did not end in time.
struct TaskTimedOut : std::runtime_error {
    TaskTimedOut()
        : std::runtime_error("the task did not finish in time") {}
};

// Runs `task` to its end on the event loop, for at most `timeoutMs` of real time. Answers its value; an exception
// thrown by the task is thrown again here (so QVERIFY_THROWS_EXCEPTION works), and a task that does not end in
// time throws TaskTimedOut instead of hanging the test.
template <typename T> T runTask(QCoro::Task<T> task, int timeoutMs = kEsperaLarga) {
    struct Outcome {
        bool done = false;
        std::optional<T> value;
        std::exception_ptr error;
    };
    // Shared with the coroutine, which may outlive this call when the task does not end in time.
    auto out = std::make_shared<Outcome>();
    auto capture = [](QCoro::Task<T> inner, std::shared_ptr<Outcome> o) -> QCoro::Task<void> {
        try {
            o->value.emplace(co_await std::move(inner));
        } catch (...) {
            o->error = std::current_exception();
        }
        o->done = true;
    };
    auto runner = capture(std::move(task), out);
    QDeadlineTimer deadline(timeoutMs);
    while (!out->done && !deadline.hasExpired())
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    if (!out->done)
        throw TaskTimedOut();
    if (out->error)
        std::rethrow_exception(out->error);
    return std::move(*out->value);
}

inline void runTask(QCoro::Task<void> task, int timeoutMs = kEsperaLarga) {
    auto wrap = [](QCoro::Task<void> inner) -> QCoro::Task<bool> {
        co_await std::move(inner);
        co_return true;
    };
    runTask<bool>(wrap(std::move(task)), timeoutMs);
}
