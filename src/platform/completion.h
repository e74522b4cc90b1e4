#pragma once

#include <QCoreApplication>
#include <QMetaObject>

#include <coroutine>
#include <memory>
#include <optional>
#include <vector>

// A one-shot result that coroutines can co_await. Copies share one state. The owner must complete it
// (also when giving up, e.g. in a destructor), or the waiting coroutines never resume. Waiters are resumed
// from the event loop, never from inside complete(), so the completing code finishes its own work first.
template <typename T> class Completion {
    struct State {
        std::optional<T> value;
        std::vector<std::coroutine_handle<>> waiters;
    };

public:
    Completion()
        : m_state(std::make_shared<State>()) {}

    // Returns false when it was already completed (the first value wins).
    bool complete(T value) const {
        if (m_state->value)
            return false;
        m_state->value = std::move(value);
        auto waiters = std::move(m_state->waiters);
        m_state->waiters.clear();
        for (auto handle : waiters)
            QMetaObject::invokeMethod(
                QCoreApplication::instance(), [handle] { handle.resume(); }, Qt::QueuedConnection);
        return true;
    }

    bool isCompleted() const { return m_state->value.has_value(); }
    const std::optional<T> &result() const { return m_state->value; }

    auto operator co_await() const noexcept {
        struct Awaiter {
            std::shared_ptr<State> state;
            bool await_ready() const noexcept { return state->value.has_value(); }
            void await_suspend(std::coroutine_handle<> handle) { state->waiters.push_back(handle); }
            T await_resume() { return *state->value; }
        };
        return Awaiter{m_state};
    }

private:
    std::shared_ptr<State> m_state;
};
