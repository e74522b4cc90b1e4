#pragma once

// A task's outcome inside a test: its value, or its failure to inspect by type.

#include "support/run_task.h"
#include "support/wait_bounds.h"

#include <QString>

#include <exception>
#include <optional>
#include <qcoro/qcorotask.h>

template <typename T> struct Awaited {
    std::optional<T> value;
    std::exception_ptr error;

    bool ok() const { return !error; }
    // Whether the task came to its end in time, with its value or its own failure.
    bool ended() const { return !errorAs<TaskTimedOut>(); }
    // The failure as exception type E, when it is one.
    template <typename E> std::optional<E> errorAs() const {
        if (!error)
            return std::nullopt;
        try {
            std::rethrow_exception(error);
        } catch (const E &e) {
            return e;
        } catch (...) {
        }
        return std::nullopt;
    }
    QString errorText() const {
        if (!error)
            return {};
        try {
            std::rethrow_exception(error);
        } catch (const std::exception &e) {
            return QString::fromUtf8(e.what());
        } catch (...) {
        }
        return QStringLiteral("?");
    }
};

struct Nothing {};

// Runs a task to its end (for at most `timeoutMs`) and keeps its value or its failure; a task that does not end
// in time counts as a failure instead of hanging the test.
template <typename T> [[nodiscard]] Awaited<T> awaitTask(QCoro::Task<T> task, int timeoutMs = kEsperaLarga) {
    Awaited<T> result;
    try {
        result.value = runTask(std::move(task), timeoutMs);
    } catch (...) {
        result.error = std::current_exception();
    }
    return result;
}

[[nodiscard]] inline Awaited<Nothing> awaitTask(QCoro::Task<void> task, int timeoutMs = kEsperaLarga) {
    Awaited<Nothing> result;
    try {
        runTask(std::move(task), timeoutMs);
        result.value = Nothing{};
    } catch (...) {
        result.error = std::current_exception();
    }
    return result;
}
