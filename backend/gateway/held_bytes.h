#pragma once

#include <QHash>
#include <QString>
#include <QtGlobal>

#include <array>
#include <atomic>
#include <functional>
#include <memory>
#include <mutex>
#include <vector>

// Every byte the gateway holds for a connection, counted in one place: an account per connection, a share per
// caller and one bound for all of them. Whatever holds bytes for a connection (what it sent and nobody read yet, a
// request head or body the server and the service hold, its channels' texts, an unfinished WebSocket message,
// answers waiting their turn and the files they wait in, what waits in its write buffer) counts against its
// account; when that would take the connection past its bound, its caller past its share, or all connections past
// theirs, the largest holder gives way: the request or join that asks is refused, or a connection is cut off
// (closed at once, which frees what it held). Past a caller's share its own largest connection gives way; past the
// bound of all, the caller holding the most gives way (its largest connection), whichever asked. So no caller within
// its share keeps another out: when the largest holder is cut for a request, the request proceeds.
//
// A caller is who a connection's requests say they come from (the gateway names it at each request head: a member,
// or the key's role); a connection that named nobody yet shares one pool with every other such connection, where
// the oldest gives way to a newer one among equals (a new connection cannot be told from those already waiting).
//
// Accounts are opened, grown, named and judged on the gateway's thread; what a request holds may be given back from
// a worker's (its job ends there), and a worker may take room for the file of an answer it writes (`File`), cutting
// nobody.
class HeldBytes : public std::enable_shared_from_this<HeldBytes> {
public:
    enum class Holder {
        Input,    // received, not read yet
        Body,     // request bodies: the server's copy, and what serving them costs
        Channels, // the texts of a socket's channels and joins (topics, references, filters)
        Message,  // an unfinished WebSocket message
        Answers,  // answers waiting for the ones before them
        Output,   // written, not yet taken by the system
        Socket,   // the connection itself: its socket, its buffers' blocks, the server's request or WebSocket
        Head,     // a request head: the one being read, or the last one read, which the server keeps
        Spool,    // answers waiting in temporary files for the client to read them
    };
    static constexpr int kHolders = 9;
    enum class Verdict {
        Held,
        RefusedConnection, // the connection's own bound
        RefusedCaller,     // its caller's share, this connection holding the most of it
        RefusedTotal,      // the bound of all connections, this one holding the most of the caller holding the most
        Cut,               // the connection was cut off instead
    };
    struct Limits {
        qint64 connection = 0;
        qint64 total = 0;
        qint64 caller = 0; // what the connections of one caller hold together (0: no share of their own)
    };
    class Account;
    class Hold;
    class File;

    static std::shared_ptr<HeldBytes> create(Limits limits);
    // An account for a new connection, of no caller yet; `cut` closes it (on the gateway's thread, from within
    // whatever made the bytes grow: a read, a write, a join).
    std::shared_ptr<Account> open(std::function<void()> cut);
    // The connection's requests come from `caller` (empty: from nobody named): what it holds counts against that
    // caller's share from now on.
    void name(Account &account, const QString &caller);
    const Limits &limits() const { return m_limits; }
    // All that is held, what connections cut off still hold included.
    qint64 total() const { return m_live.load(std::memory_order_relaxed) + m_going.load(std::memory_order_relaxed); }

private:
    struct Caller {
        bool named = false;
        std::atomic<qint64> live{0};  // held by its connections still open
        std::atomic<qint64> going{0}; // held by those cut off, until their objects let it go
    };
    explicit HeldBytes(Limits limits)
        : m_limits(limits)
        , m_unnamed(std::make_shared<Caller>()) {}
    friend class Account;
    // After `grown` took more bytes: judges the bounds, cutting whatever must give way; `refusable` when the growth
    // can still be undone (a request or a join that asks).
    Verdict judge(Account &grown, bool refusable);
    // Cuts connections until what the live ones hold fits `bound`: within `caller` when given, else across all, the
    // caller holding the most first; each caller's largest connection first. False when `grown` would be next.
    bool makeRoom(Account &grown, Caller *caller, qint64 bound);
    void moveHeld(Caller &caller, qint64 held, bool cut, int sign);
    // The bounds `file` would pass if it grew by `bytes`, with what files admitted after it hold left out: none (a file
    // not admitted yet), all of them (their room is its own), or those refused already (their room comes back as
    // each goes).
    enum class LeaveOut { None, Younger, Refused };
    struct Misfit {
        bool connection = false;
        bool caller = false;
        bool total = false;
        bool any() const { return connection || caller || total; }
    };
    Misfit fileMisfit(const File &file, qint64 bytes, LeaveOut leaveOut) const;
    static bool sameCaller(const Account &a, const Account &b);

    Limits m_limits;
    std::atomic<qint64> m_live{0};
    std::atomic<qint64> m_going{0};
    std::shared_ptr<Caller> m_unnamed;
    // The gateway's thread only.
    std::vector<std::weak_ptr<Account>> m_accounts;
    QHash<QString, std::weak_ptr<Caller>> m_callers;
    qsizetype m_callersPruned = 0;
    quint64 m_opened = 0;
    // The files being written, in the order they were admitted (any thread, under the mutex).
    mutable std::mutex m_filesMutex;
    std::vector<File *> m_growing;
    quint64 m_fileTurns = 0;
};

class HeldBytes::Account {
public:
    Account(std::shared_ptr<HeldBytes> ledger, std::shared_ptr<Caller> caller, quint64 serial,
            std::function<void()> cut);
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
    bool isCut() const { return m_cut.load(std::memory_order_relaxed); }
    // The connection is gone: nothing is cut any more.
    void detach() { m_cutter = nullptr; }
    // Whom the connection's requests come from (empty: nobody named yet).
    QString caller() const;

private:
    friend class HeldBytes;
    friend class File;
    void add(Holder holder, qint64 delta);
    void addLocked(Holder holder, qint64 delta);
    void cutOff();

    std::shared_ptr<HeldBytes> m_ledger;
    std::function<void()> m_cutter;
    quint64 m_serial;
    QString m_callerName;
    // Its caller, counts and cut state change together, from whichever thread.
    mutable std::mutex m_mutex;
    std::shared_ptr<Caller> m_caller;
    std::array<std::atomic<qint64>, kHolders> m_holders{};
    std::atomic<qint64> m_held{0};
    std::atomic<bool> m_cut{false};
};

// What one request or answer holds of its connection's account while the server, a worker or a file has it: grown
// on the gateway's thread (or by a worker, cutting nobody), given back whole when the last owner lets it go (on any
// thread).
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

// The temporary file of an answer a worker writes (Holder::Spool), from any thread, cutting nobody. A file is admitted
// at its first bytes within three quarters of each bound (the rest stays for what grows by itself, which would
// otherwise find the bound full and cut the connection off, answers and all), and then finishes: as it grows, the
// files admitted after it and still being written give way to it, the last admitted first (refused; what each holds
// counts until it goes, at its worker's next bytes). Answers made side by side so never all fail together once their
// sum passes the bound: the first admitted is whole, those after it are refused. A file written whole gives way to
// none. Given back whole when the file goes or is refused.
class HeldBytes::File {
public:
    explicit File(std::shared_ptr<Account> account)
        : m_account(std::move(account)) {}
    ~File();
    File(const File &) = delete;
    File &operator=(const File &) = delete;

    // The file holds `bytes` now: false, and refused for good, when there is no room for them.
    bool grow(qint64 bytes);
    // Written whole: it holds what it holds until it goes, and no file gives way for it any more. False when it was
    // refused first.
    bool finish();
    bool refused() const;

private:
    friend class HeldBytes;
    // The ledger's file mutex held: it leaves the files being written; refused, what it held is given back too.
    void stopGrowingLocked();
    void refuseLocked();

    std::shared_ptr<Account> m_account;
    // Under the ledger's file mutex.
    quint64 m_turn = 0; // its place among the files admitted (0: not yet)
    qint64 m_bytes = 0;
    bool m_refused = false;
    bool m_growing = false;
};
