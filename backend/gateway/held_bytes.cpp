#include "held_bytes.h"

#include <algorithm>
#include <utility>

namespace {

// The socket's own buffers, emptied as soon as the connection is cut off. What the others hold (a WebSocket's
// message, answers waiting, request bodies, filters) goes only with the objects that hold it, a turn of the event
// loop later at least: it counts until their owners give it back.
bool freedByTheCut(HeldBytes::Holder holder) {
    return holder == HeldBytes::Holder::Input || holder == HeldBytes::Holder::Output;
}

} // namespace

std::shared_ptr<HeldBytes> HeldBytes::create(Limits limits) {
    return std::shared_ptr<HeldBytes>(new HeldBytes(limits));
}

std::shared_ptr<HeldBytes::Account> HeldBytes::open(std::function<void()> cut) {
    auto account = std::make_shared<Account>(shared_from_this(), std::move(cut));
    // Accounts gone since the last one opened leave their places.
    m_accounts.erase(std::remove_if(m_accounts.begin(), m_accounts.end(),
                                    [](const std::weak_ptr<Account> &a) { return a.expired(); }),
                     m_accounts.end());
    m_accounts.push_back(account);
    return account;
}

HeldBytes::Verdict HeldBytes::judge(Account &grown, bool refusable) {
    if (grown.m_cut)
        return Verdict::Cut;
    const auto giveWay = [&](Verdict refusal) {
        if (refusable)
            return refusal;
        grown.cutOff();
        return Verdict::Cut;
    };
    if (m_limits.connection > 0 && grown.held() > m_limits.connection)
        return giveWay(Verdict::RefusedConnection);
    if (m_limits.total <= 0 || total() <= m_limits.total)
        return Verdict::Held;
    // Past the bound of all: the connections holding the most give way, the largest first, until the rest fit.
    // What those already cut off still hold goes in a moment; until then it counts, and the one that asks gives
    // way rather than everything it passes.
    std::vector<std::shared_ptr<Account>> live;
    for (const std::weak_ptr<Account> &weak : m_accounts) {
        std::shared_ptr<Account> account = weak.lock();
        if (account && !account->m_cut && (account->m_cutter || account.get() == &grown))
            live.push_back(std::move(account));
    }
    // Among equals the one that asks gives way: a connection that holds as much already keeps what it has.
    std::sort(live.begin(), live.end(), [&grown](const auto &a, const auto &b) {
        return a->held() != b->held() ? a->held() > b->held() : a.get() == &grown && b.get() != &grown;
    });
    for (const std::shared_ptr<Account> &account : live) {
        if (total() <= m_limits.total)
            break;
        if (account.get() == &grown)
            return giveWay(Verdict::RefusedTotal);
        account->cutOff();
    }
    return Verdict::Held;
}

HeldBytes::Account::Account(std::shared_ptr<HeldBytes> ledger, std::function<void()> cut)
    : m_ledger(std::move(ledger))
    , m_cutter(std::move(cut)) {}

HeldBytes::Account::~Account() {
    // Whatever was not given back by now is gone with the connection's last owner.
    m_ledger->m_total.fetch_sub(m_held.load(std::memory_order_relaxed), std::memory_order_relaxed);
}

void HeldBytes::Account::add(Holder holder, qint64 delta) {
    m_holders[int(holder)].fetch_add(delta, std::memory_order_relaxed);
    m_held.fetch_add(delta, std::memory_order_relaxed);
    m_ledger->m_total.fetch_add(delta, std::memory_order_relaxed);
}

bool HeldBytes::Account::set(Holder holder, qint64 bytes) {
    const qint64 delta = bytes - this->held(holder);
    if (m_cut && (delta > 0 || freedByTheCut(holder)))
        return false;
    if (delta == 0)
        return true;
    add(holder, delta);
    return delta < 0 || m_ledger->judge(*this, false) != Verdict::Cut;
}

HeldBytes::Verdict HeldBytes::Account::take(Holder holder, qint64 bytes) {
    if (m_cut)
        return Verdict::Cut;
    add(holder, bytes);
    const Verdict verdict = m_ledger->judge(*this, true);
    if (verdict == Verdict::RefusedConnection || verdict == Verdict::RefusedTotal)
        add(holder, -bytes);
    return verdict;
}

void HeldBytes::Account::give(Holder holder, qint64 bytes) {
    add(holder, -bytes);
}

void HeldBytes::Account::cutOff() {
    if (m_cut)
        return;
    m_cut = true;
    for (int h = 0; h < kHolders; ++h) {
        if (freedByTheCut(Holder(h)))
            add(Holder(h), -this->held(Holder(h)));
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
