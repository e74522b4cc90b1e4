#pragma once

#include <QtGlobal>

#include <array>
#include <atomic>
#include <functional>
#include <memory>
#include <vector>

// Every byte the gateway holds for a connection, counted in one place: an account per connection and one for all
// of them. Whatever holds bytes for a connection (what it sent and nobody read yet, a request body the server and
// the service hold, its channels' filters, an unfinished WebSocket message, answers waiting their turn, what waits
// in its write buffer) counts against its account; when that would take the connection past its bound, or all
// connections past theirs, the largest holder gives way: the request or join that asks is refused, or the
// connection is cut off (closed at once, which frees what it held). Past the bound of all, the connection holding
// the most is the one that gives way, whichever asked.
//
// Accounts are opened, grown and judged on the gateway's thread; what a request holds may be given back from a
// worker's (its job ends there).
class HeldBytes : public std::enable_shared_from_this<HeldBytes> {
public:
    enum class Holder {
        Input,   // received, not read yet
        Body,    // request bodies: the server's copy, and what serving them costs
        Filters, // the filters of a socket's channels
        Message, // an unfinished WebSocket message
        Answers, // answers waiting for the ones before them
        Output,  // written, not yet taken by the system
        Socket,  // the connection itself: its socket, its buffers' blocks, the server's request or WebSocket
    };
    static constexpr int kHolders = 7;
    enum class Verdict {
        Held,
        RefusedConnection, // the connection's own bound
        RefusedTotal,      // the bound of all connections, this one holding the most
        Cut,               // the connection was cut off instead
    };
    struct Limits {
        qint64 connection = 0;
        qint64 total = 0;
    };
    class Account;
    class Hold;

    static std::shared_ptr<HeldBytes> create(Limits limits);
    // An account for a new connection; `cut` closes it (on the gateway's thread, from within whatever made the
    // bytes grow: a read, a write, a join).
    std::shared_ptr<Account> open(std::function<void()> cut);
    const Limits &limits() const { return m_limits; }
    qint64 total() const { return m_total.load(std::memory_order_relaxed); }

private:
    explicit HeldBytes(Limits limits)
        : m_limits(limits) {}
    friend class Account;
    // After `grown` took more bytes: judges both bounds, cutting whatever must give way; `refusable` when the growth
    // can still be undone (a request or a join that asks).
    Verdict judge(Account &grown, bool refusable);

    Limits m_limits;
    std::atomic<qint64> m_total{0};
    std::vector<std::weak_ptr<Account>> m_accounts; // the gateway's thread only
};

class HeldBytes::Account {
public:
    Account(std::shared_ptr<HeldBytes> ledger, std::function<void()> cut);
    ~Account();
    Account(const Account &) = delete;
    Account &operator=(const Account &) = delete;

    // The connection's own buffers: `holder` holds `bytes` now. False when the connection was cut off for it (or
    // already was).
    bool set(Holder holder, qint64 bytes);
    // Takes `bytes` more for `holder` when the bounds allow it, otherwise nothing.
    Verdict take(Holder holder, qint64 bytes);
    // Gives back what `take` took (from any thread).
    void give(Holder holder, qint64 bytes);

    qint64 held() const { return m_held.load(std::memory_order_relaxed); }
    qint64 held(Holder holder) const { return m_holders[int(holder)].load(std::memory_order_relaxed); }
    bool isCut() const { return m_cut; }
    // The connection is gone: nothing is cut any more.
    void detach() { m_cutter = nullptr; }

private:
    friend class HeldBytes;
    void add(Holder holder, qint64 delta);
    void cutOff();

    std::shared_ptr<HeldBytes> m_ledger;
    std::function<void()> m_cutter;
    std::array<std::atomic<qint64>, kHolders> m_holders{};
    std::atomic<qint64> m_held{0};
    bool m_cut = false;
};

// What one request holds of its connection's account while the server and a worker have its body: grown on the
// gateway's thread, given back whole when the last owner lets it go (on any thread).
class HeldBytes::Hold {
public:
    Hold(std::shared_ptr<Account> account, Holder holder)
        : m_account(std::move(account))
        , m_holder(holder) {}
    ~Hold() { resize(0); }
    Hold(const Hold &) = delete;
    Hold &operator=(const Hold &) = delete;

    // Holds `bytes` from now on: taking more may be refused (nothing changes then), giving back never is.
    Verdict resize(qint64 bytes);
    qint64 bytes() const { return m_bytes; }

private:
    std::shared_ptr<Account> m_account;
    Holder m_holder;
    qint64 m_bytes = 0;
};
