#pragma once

// Runs a client task to its end inside a test (QCoro::waitFor hangs when a task throws, so the task is wrapped
// and its exception kept).

#include <QString>

#include <exception>
#include <optional>
#include <qcoro/qcorotask.h>

template <typename T> struct Awaited {
    std::optional<T> value;
    std::exception_ptr error;

    bool ok() const { return !error; }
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

template <typename T> QCoro::Task<Awaited<T>> captured(QCoro::Task<T> task) {
    Awaited<T> result;
    try {
        result.value = co_await task;
    } catch (...) {
        result.error = std::current_exception();
    }
    co_return result;
}

inline QCoro::Task<Awaited<Nothing>> captured(QCoro::Task<void> task) {
    Awaited<Nothing> result;
    try {
        co_await task;
        result.value = Nothing{};
    } catch (...) {
        result.error = std::current_exception();
    }
    co_return result;
}

template <typename T> auto awaitTask(QCoro::Task<T> task) {
    return QCoro::waitFor(captured(std::move(task)));
}
