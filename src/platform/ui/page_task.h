#pragma once

#include <QCoreApplication>
#include <QMetaObject>
#include <QObject>
#include <QPointer>

#include <qcoro/qcorotask.h>

#include <concepts>
#include <coroutine>
#include <exception>
#include <optional>
#include <type_traits>
#include <utility>
#include <variant>

// The coroutine type of pages and widgets: a coroutine bound to the life of the object it runs for.
//
//   PageTask<> LoginSupabaseScreen::_login() { ... co_await supabase().auth()...; m_button->...; }
//
// The object is the coroutine's `this` (a member coroutine of a QObject) or, for a free coroutine, its first
// parameter (a pointer to a QObject). Every co_await in the body resumes from the event loop, where the object
// either exists whole or is gone; when it is gone, the wait ends the coroutine with PageGone instead of resuming
// into its code. The frames unwind (local objects are destroyed), `catch (const std::exception &)` blocks are
// passed by, and the root of the chain -- the call that started it and let the task go -- drops it silently.
// So a page never checks whether it still exists after a wait; it must not `catch (...)` either, or it would
// catch its own end.
//
// Like QCoro::Task, the body starts at once and runs until its first real wait; letting the returned task go
// does not stop it. Other coroutines may co_await a PageTask (they then see PageGone if its object went).
template <typename T = void> class PageTask;

// How a wait of a PageTask ends when its object went away. Deliberately not a std::exception.
struct PageGone {};

namespace page_task_detail {

// Reports an exception that ended a page coroutine whose result nobody took (PageGone is not reported).
void reportEscaped(std::exception_ptr error) noexcept;

template <typename A>
concept HasMemberCoAwait = requires(A &a) {
    a.operator co_await();
};
template <typename A>
concept HasFreeCoAwait = requires(A &a) {
    operator co_await(a);
};

// A coroutine that, when resumed, resumes `target` later from the event loop, then ends.
struct Hop {
    struct promise_type {
        Hop get_return_object() noexcept { return Hop{std::coroutine_handle<promise_type>::from_promise(*this)}; }
        std::suspend_always initial_suspend() const noexcept { return {}; }
        std::suspend_never final_suspend() const noexcept { return {}; }
        void return_void() const noexcept {}
        void unhandled_exception() const noexcept { std::terminate(); }
    };
    std::coroutine_handle<promise_type> handle;
};

inline Hop hopTo(std::coroutine_handle<> target) {
    QMetaObject::invokeMethod(
        QCoreApplication::instance(), [target] { target.resume(); }, Qt::QueuedConnection);
    co_return;
}

// One wait of a page coroutine: the inner awaitable, resumed through the event loop, and a check of the
// object before the body goes on. Built in place (never moved), so the inner awaiter may point into it.
template <typename Stored> class Guarded {
public:
    template <typename A>
    Guarded(A &&awaitable, QPointer<QObject> owner)
        : m_awaitable(std::forward<A>(awaitable))
        , m_owner(std::move(owner)) {}
    Guarded(const Guarded &) = delete;
    Guarded &operator=(const Guarded &) = delete;

    bool await_ready() { return awaiter().await_ready(); }

    auto await_suspend(std::coroutine_handle<> waiting) {
        const std::coroutine_handle<> hop = hopTo(waiting).handle;
        using Result = decltype(awaiter().await_suspend(hop));
        if constexpr (std::is_void_v<Result>) {
            awaiter().await_suspend(hop);
            return true;
        } else if constexpr (std::is_same_v<Result, bool>) {
            if (!awaiter().await_suspend(hop)) {
                hop.destroy();
                return false;
            }
            return true;
        } else {
            return std::coroutine_handle<>(awaiter().await_suspend(hop));
        }
    }

    decltype(auto) await_resume() {
        if (!m_owner)
            throw PageGone{};
        return awaiter().await_resume();
    }

private:
    using Plain = std::remove_cvref_t<Stored>;
    static constexpr bool kIsAwaiter = !HasMemberCoAwait<Plain> && !HasFreeCoAwait<Plain>;

    static auto makeAwaiter(Plain &awaitable) {
        if constexpr (HasMemberCoAwait<Plain>)
            return awaitable.operator co_await();
        else
            return operator co_await(awaitable);
    }
    using InnerAwaiter = std::conditional_t<kIsAwaiter, Plain, decltype(makeAwaiter(std::declval<Plain &>()))>;

    InnerAwaiter &awaiter() {
        if constexpr (kIsAwaiter) {
            return m_awaitable;
        } else {
            if (!m_awaiter)
                m_awaiter.emplace(makeAwaiter(m_awaitable));
            return *m_awaiter;
        }
    }

    Stored m_awaitable;
    std::optional<std::conditional_t<kIsAwaiter, std::monostate, InnerAwaiter>> m_awaiter;
    QPointer<QObject> m_owner;
};

class PromiseBase : public QCoro::detail::TaskPromiseBase {
public:
    // A member coroutine of a QObject: bound to `*this`.
    template <typename Obj, typename... Args>
    requires std::derived_from<std::remove_const_t<Obj>, QObject>
    explicit PromiseBase(Obj &owner, Args &&...)
        : m_owner(const_cast<std::remove_const_t<Obj> *>(&owner)) {}
    // A free coroutine whose first parameter is the object it works for.
    template <typename Obj, typename... Args>
    requires std::derived_from<std::remove_const_t<Obj>, QObject>
    explicit PromiseBase(Obj *owner, Args &&...)
        : m_owner(const_cast<std::remove_const_t<Obj> *>(owner)) {}

    template <typename A> auto await_transform(A &&awaitable) {
        // QCoro's own conversions first (a Qt object becomes its awaiter), then the guard around the result.
        using Inner = decltype(QCoro::detail::TaskPromiseBase::await_transform(std::forward<A>(awaitable)));
        using Stored = std::conditional_t<std::is_lvalue_reference_v<Inner>, Inner, std::remove_cvref_t<Inner>>;
        return Guarded<Stored>(QCoro::detail::TaskPromiseBase::await_transform(std::forward<A>(awaitable)), m_owner);
    }

    ~PromiseBase() {
        if (m_error && !m_errorTaken)
            reportEscaped(m_error);
    }

    void unhandled_exception() noexcept { m_error = std::current_exception(); }

protected:
    void rethrowError() {
        m_errorTaken = true;
        if (m_error)
            std::rethrow_exception(m_error);
    }

private:
    QPointer<QObject> m_owner;
    std::exception_ptr m_error;
    bool m_errorTaken = false; // an awaiting coroutine received the error
};

template <typename T> class Promise final : public PromiseBase {
public:
    using PromiseBase::PromiseBase;

    PageTask<T> get_return_object() noexcept;
    // Copies an lvalue (QCoro 0.8 would move from it when its type differs from T).
    template <typename U>
    requires std::constructible_from<T, U &&>
    void return_value(U &&value) { m_value.emplace(std::forward<U>(value)); }
    T result() {
        rethrowError();
        return std::move(*m_value);
    }

private:
    std::optional<T> m_value;
};

template <> class Promise<void> final : public PromiseBase {
public:
    using PromiseBase::PromiseBase;

    PageTask<void> get_return_object() noexcept;
    void return_void() noexcept {}
    void result() { rethrowError(); }
};

} // namespace page_task_detail

template <typename T> class PageTask {
public:
    using promise_type = page_task_detail::Promise<T>;
    using value_type = T;

    explicit PageTask(std::coroutine_handle<promise_type> coroutine) noexcept
        : m_coroutine(coroutine) {}
    PageTask(const PageTask &) = delete;
    PageTask &operator=(const PageTask &) = delete;
    PageTask(PageTask &&other) noexcept
        : m_coroutine(std::exchange(other.m_coroutine, nullptr)) {}
    PageTask &operator=(PageTask &&other) noexcept {
        if (this != &other) {
            release();
            m_coroutine = std::exchange(other.m_coroutine, nullptr);
        }
        return *this;
    }
    ~PageTask() { release(); }

    bool isReady() const { return !m_coroutine || m_coroutine.done(); }

    auto operator co_await() const noexcept {
        struct Awaiter {
            std::coroutine_handle<promise_type> coroutine;
            bool await_ready() const noexcept { return !coroutine || coroutine.done(); }
            void await_suspend(std::coroutine_handle<> waiting) { coroutine.promise().addAwaitingCoroutine(waiting); }
            T await_resume() { return coroutine.promise().result(); }
        };
        return Awaiter{m_coroutine};
    }

private:
    void release() {
        // The frame goes with whichever ends last: this task or the coroutine's final suspend.
        if (m_coroutine && m_coroutine.promise().setDestroyHandle())
            m_coroutine.destroy();
        m_coroutine = nullptr;
    }

    std::coroutine_handle<promise_type> m_coroutine;
};

namespace page_task_detail {
template <typename T> PageTask<T> Promise<T>::get_return_object() noexcept {
    return PageTask<T>(std::coroutine_handle<Promise<T>>::from_promise(*this));
}
inline PageTask<void> Promise<void>::get_return_object() noexcept {
    return PageTask<void>(std::coroutine_handle<Promise<void>>::from_promise(*this));
}
} // namespace page_task_detail
