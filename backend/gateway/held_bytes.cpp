#include "held_bytes.h"

#include <algorithm>
#include <tuple>
#include <utility>

namespace {

// What a cut leaves to be freed within a turn of the event loop at most: the socket's buffers are emptied at once,
// and the socket with what it read of a head goes with its object. What the others hold (a WebSocket's message,
// answers waiting, request bodies a worker serves, channels) goes only with the objects that hold it: it counts
// until their owners give it back.
bool freedByTheCut(HeldBytes::Holder holder) {
    return holder == HeldBytes::Holder::Input || holder == HeldBytes::Holder::Output ||
           holder == HeldBytes::Holder::Socket || holder == HeldBytes::Holder::Head;
}

} // namespace

std::shared_ptr<HeldBytes> HeldBytes::create(Limits limits) {
    return std::shared_ptr<HeldBytes>(new HeldBytes(limits));
}

std::shared_ptr<HeldBytes::Account> HeldBytes::open(std::function<void()> cut) {
    auto account = std::make_shared<Account>(shared_from_this(), m_unnamed, ++m_opened, std::move(cut));
    // Accounts gone since the last one opened leave their places.
    m_accounts.erase(std::remove_if(m_accounts.begin(), m_accounts.end(),
                                    [](const std::weak_ptr<Account> &a) { return a.expired(); }),
                     m_accounts.end());
    m_accounts.push_back(account);
    return account;
}

void HeldBytes::moveHeld(Caller &caller, qint64 held, bool cut, int sign) {
    (cut ? caller.going : caller.live).fetch_add(sign * held, std::memory_order_relaxed);
    (cut ? m_going : m_live).fetch_add(sign * held, std::memory_order_relaxed);
}

void HeldBytes::name(Account &account, const QString &caller) {
    std::shared_ptr<Caller> to = m_unnamed;
    if (!caller.isEmpty()) {
        to = m_callers.value(caller).lock();
        if (!to) {
            to = std::make_shared<Caller>();
            to->named = true;
            // Callers whose connections are all gone leave their places now and then.
            if (m_callers.size() > 2 * m_callersPruned + 64) {
                m_callers.removeIf([](const auto &entry) { return entry.value().expired(); });
                m_callersPruned = m_callers.size();
            }
            m_callers.insert(caller, to);
        }
    }
    std::lock_guard lock(account.m_mutex);
    if (account.m_caller == to)
        return;
    const qint64 held = account.held();
    const bool cut = account.isCut();
    moveHeld(*account.m_caller, held, cut, -1);
    moveHeld(*to, held, cut, +1);
    account.m_caller = std::move(to);
    account.m_callerName = caller;
}

bool HeldBytes::makeRoom(Account &grown, Caller *caller, qint64 bound) {
    const auto live = [&] { return (caller ? caller->live : m_live).load(std::memory_order_relaxed); };
    if (live() <= bound)
        return true;
    // Those that may give way: connections still open (or the one that asks), of the caller when given.
    std::vector<std::shared_ptr<Account>> open;
    for (const std::weak_ptr<Account> &weak : m_accounts) {
        std::shared_ptr<Account> account = weak.lock();
        if (!account || account->isCut() || (!account->m_cutter && account.get() != &grown))
            continue;
        if (caller && account->m_caller.get() != caller)
            continue;
        open.push_back(std::move(account));
    }
    // Each caller's largest first; among equals the one that asks gives way (a connection that holds as much
    // already keeps what it has). Connections that named nobody give way oldest first, whatever they hold: a new one
    // cannot be told from those already waiting, must not be kept out by them, and holds more than they do as soon as
    // its head arrives.
    const auto order = [&grown](const std::shared_ptr<Account> &a) {
        const bool named = a->m_caller->named;
        return std::make_tuple(named ? 0 : 1, named ? -a->held() : 0,
                               named ? quint64(a.get() == &grown ? 0 : 1) : a->m_serial);
    };
    std::sort(open.begin(), open.end(), [&order](const auto &a, const auto &b) { return order(a) < order(b); });
    while (live() > bound) {
        // The caller holding the most (among equals the one that asks), of those with a connection that can give way.
        Caller *largest = nullptr;
        for (const auto &account : open) {
            if (account->isCut())
                continue;
            Caller *c = account->m_caller.get();
            const qint64 held = c->live.load(std::memory_order_relaxed);
            const qint64 best = largest ? largest->live.load(std::memory_order_relaxed) : -1;
            if (held > best || (held == best && c == grown.m_caller.get()))
                largest = c;
        }
        if (!largest)
            return true; // nothing left that could give way
        const auto next = std::find_if(open.begin(), open.end(), [largest](const auto &account) {
            return !account->isCut() && account->m_caller.get() == largest;
        });
        if (next->get() == &grown)
            return false;
        (*next)->cutOff();
    }
    return true;
}

HeldBytes::Verdict HeldBytes::judge(Account &grown, bool refusable) {
    if (grown.isCut())
        return Verdict::Cut;
    const auto giveWay = [&](Verdict refusal) {
        if (refusable)
            return refusal;
        grown.cutOff();
        return Verdict::Cut;
    };
    if (m_limits.connection > 0 && grown.held() > m_limits.connection)
        return giveWay(Verdict::RefusedConnection);
    // A request that asks proceeds once the holders before it gave way: what they still hold goes within a turn, and
    // a body or a join has not taken its bytes yet. What grew already (bytes read, a message decoded) did: while
    // what was cut is still held, the one that grows gives way rather than everything it passes (sixty sockets'
    // unfinished messages held 214 MB against a bound of 16 MiB when it did not).
    Caller &caller = *grown.m_caller;
    if (const qint64 share = m_limits.caller; share > 0) {
        if (!makeRoom(grown, &caller, share))
            return giveWay(Verdict::RefusedCaller);
        if (!refusable && caller.live + caller.going > share)
            return giveWay(Verdict::RefusedCaller);
    }
    if (const qint64 bound = m_limits.total; bound > 0) {
        if (!makeRoom(grown, nullptr, bound))
            return giveWay(Verdict::RefusedTotal);
        if (!refusable && total() > bound)
            return giveWay(Verdict::RefusedTotal);
    }
    return Verdict::Held;
}

HeldBytes::Account::Account(std::shared_ptr<HeldBytes> ledger, std::shared_ptr<Caller> caller, quint64 serial,
                            std::function<void()> cut)
    : m_ledger(std::move(ledger))
    , m_cutter(std::move(cut))
    , m_serial(serial)
    , m_caller(std::move(caller)) {}

HeldBytes::Account::~Account() {
    // Whatever was not given back by now is gone with the connection's last owner.
    m_ledger->moveHeld(*m_caller, held(), isCut(), -1);
}

QString HeldBytes::Account::caller() const {
    std::lock_guard lock(m_mutex);
    return m_callerName;
}

void HeldBytes::Account::addLocked(Holder holder, qint64 delta) {
    m_holders[int(holder)].fetch_add(delta, std::memory_order_relaxed);
    m_held.fetch_add(delta, std::memory_order_relaxed);
    m_ledger->moveHeld(*m_caller, delta, isCut(), +1);
}

void HeldBytes::Account::add(Holder holder, qint64 delta) {
    std::lock_guard lock(m_mutex);
    addLocked(holder, delta);
}

bool HeldBytes::Account::set(Holder holder, qint64 bytes) {
    const qint64 delta = bytes - this->held(holder);
    if (isCut() && (delta > 0 || freedByTheCut(holder)))
        return false;
    if (delta == 0)
        return true;
    add(holder, delta);
    return delta < 0 || m_ledger->judge(*this, false) != Verdict::Cut;
}

HeldBytes::Verdict HeldBytes::Account::take(Holder holder, qint64 bytes) {
    if (isCut())
        return Verdict::Cut;
    add(holder, bytes);
    const Verdict verdict = m_ledger->judge(*this, true);
    if (verdict != Verdict::Held)
        add(holder, -bytes);
    return verdict;
}

void HeldBytes::Account::give(Holder holder, qint64 bytes) {
    add(holder, -bytes);
}

void HeldBytes::Account::cutOff() {
    {
        std::lock_guard lock(m_mutex);
        if (isCut())
            return;
        // What it holds leaves the live count: what the cut frees at once altogether, the rest once given back.
        m_ledger->moveHeld(*m_caller, held(), false, -1);
        for (int h = 0; h < kHolders; ++h) {
            if (freedByTheCut(Holder(h))) {
                const qint64 freed = m_holders[h].exchange(0, std::memory_order_relaxed);
                m_held.fetch_sub(freed, std::memory_order_relaxed);
            }
        }
        m_cut.store(true, std::memory_order_relaxed);
        m_ledger->moveHeld(*m_caller, held(), true, +1);
    }
    if (m_cutter)
        std::exchange(m_cutter, nullptr)();
}

HeldBytes::Verdict HeldBytes::Hold::resize(qint64 bytes) {
    if (!m_account || bytes == m_bytes)
        return Verdict::Held;
    if (bytes < m_bytes) {
        m_account->give(m_holder, m_bytes - bytes);
        m_bytes = bytes;
        return Verdict::Held;
    }
    const Verdict verdict = m_account->take(m_holder, bytes - m_bytes);
    if (verdict == Verdict::Held)
        m_bytes = bytes;
    return verdict;
}

bool HeldBytes::sameCaller(const Account &a, const Account &b) {
    if (&a == &b)
        return true;
    std::scoped_lock both(a.m_mutex, b.m_mutex);
    return a.m_caller == b.m_caller;
}

HeldBytes::Misfit HeldBytes::fileMisfit(const File &file, qint64 bytes, LeaveOut leaveOut) const {
    const std::shared_ptr<Caller> caller = [&] {
        std::lock_guard lock(file.m_account->m_mutex);
        return file.m_account->m_caller;
    }();
    qint64 own = file.m_account->held();
    qint64 mine = caller->live.load(std::memory_order_relaxed);
    qint64 all = m_live.load(std::memory_order_relaxed);
    if (leaveOut != LeaveOut::None) {
        for (const File *younger : m_growing) {
            if (younger->m_turn <= file.m_turn || (leaveOut == LeaveOut::Refused && !younger->m_refused))
                continue;
            all -= younger->m_bytes;
            own -= younger->m_account == file.m_account ? younger->m_bytes : 0;
            mine -= sameCaller(*younger->m_account, *file.m_account) ? younger->m_bytes : 0;
        }
    }
    // Within three quarters of each bound: the rest stays for what grows by itself.
    const auto past = [bytes](qint64 held, qint64 bound) { return bound > 0 && held + bytes > bound - bound / 4; };
    return {past(own, m_limits.connection), past(mine, m_limits.caller), past(all, m_limits.total)};
}

HeldBytes::File::~File() {
    std::lock_guard lock(m_account->m_ledger->m_filesMutex);
    refuseLocked();
}

void HeldBytes::File::stopGrowingLocked() {
    if (!m_growing)
        return;
    std::vector<File *> &growing = m_account->m_ledger->m_growing;
    growing.erase(std::find(growing.begin(), growing.end(), this));
    m_growing = false;
}

void HeldBytes::File::refuseLocked() {
    m_refused = true;
    stopGrowingLocked();
    if (m_bytes > 0)
        m_account->add(Holder::Spool, -std::exchange(m_bytes, 0));
}

bool HeldBytes::File::grow(qint64 bytes) {
    HeldBytes &ledger = *m_account->m_ledger;
    std::lock_guard lock(ledger.m_filesMutex);
    if (m_refused || m_account->isCut()) {
        refuseLocked();
        return false;
    }
    const qint64 more = bytes - m_bytes;
    if (more <= 0)
        return true;
    if (m_turn == 0) {
        if (ledger.fileMisfit(*this, more, LeaveOut::None).any()) {
            refuseLocked();
            return false;
        }
        m_turn = ++ledger.m_fileTurns;
        m_growing = true;
        ledger.m_growing.push_back(this);
    } else {
        if (ledger.fileMisfit(*this, more, LeaveOut::Younger).any()) {
            refuseLocked();
            return false;
        }
        // The files admitted after it that stand in its way give way, the last admitted first. What they hold
        // counts until each goes, at its worker's next bytes.
        for (Misfit misfit = ledger.fileMisfit(*this, more, LeaveOut::Refused); misfit.any();) {
            File *last = nullptr;
            for (auto it = ledger.m_growing.rbegin(); !last && *it != this; ++it) {
                const bool sameConnection = (*it)->m_account == m_account;
                if (!(*it)->m_refused &&
                    (misfit.total || (misfit.connection && sameConnection) ||
                     (misfit.caller && (sameConnection || sameCaller(*(*it)->m_account, *m_account)))))
                    last = *it;
            }
            if (!last)
                break;
            last->m_refused = true;
            misfit = ledger.fileMisfit(*this, more, LeaveOut::Refused);
        }
    }
    m_account->add(Holder::Spool, more);
    m_bytes = bytes;
    return true;
}

bool HeldBytes::File::finish() {
    std::lock_guard lock(m_account->m_ledger->m_filesMutex);
    if (m_refused) {
        refuseLocked();
        return false;
    }
    stopGrowingLocked();
    return true;
}

bool HeldBytes::File::refused() const {
    std::lock_guard lock(m_account->m_ledger->m_filesMutex);
    return m_refused;
}
