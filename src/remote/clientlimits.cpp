/*
 * Counts clients by network address and limits their connections and password guesses.
 * LoginGuard::admit() reserves a place under a key before the password is checked, and the call
 * that reports the outcome gives it back. Failures, running checks and lockouts are kept for each
 * key, while the ring of recent attempts is shared by all of them.
 */
#include "remote/clientlimits.h"

#include <algorithm>

namespace remote
{

QString peerKey(const QHostAddress &peer)
{
    bool v4 = false;
    const quint32 ip4 = peer.toIPv4Address(&v4);
    if (v4)
        return QHostAddress(ip4).toString();
    Q_IPV6ADDR ip6 = peer.toIPv6Address();
    for (int i = 8; i < 16; ++i)
        ip6[i] = 0;
    return QHostAddress(ip6).toString() + QStringLiteral("/64");
}

int connectionCap(qint64 fileLimit, int most, int reserve)
{
    if (fileLimit < 0)
        return most;
    // With 256 files allowed, 64 reserved and most at 500 this gives 191. At least 1 is given even
    // when the reserve uses up the limit, so most must not be below 1.
    return int(std::clamp<qint64>(fileLimit - reserve - 1, 1, most));
}

LoginGuard::LoginGuard(int maxFailures, qint64 lockoutMs, int guessesPerMinute, int maxTracked)
    : m_maxFailures(maxFailures), m_lockoutMs(lockoutMs), m_maxTracked(maxTracked),
      m_recent(size_t(std::max(guessesPerMinute, 1)))
{
}

LoginGuard::Verdict LoginGuard::admit(const QString &key, qint64 now)
{
    if (m_addresses.size() > m_maxTracked)
        prune(now);
    const auto found = m_addresses.constFind(key);
    // Running checks count as if they had failed: with a maximum of 5, 3 failures and 2 checks
    // under way refuse the next attempt.
    if (found != m_addresses.constEnd() &&
        (found->lockedUntil > now || found->failures + found->pending >= m_maxFailures))
        return Verdict::AddressLocked;
    // Refused attempts return before the ring is written, so they do not use up the shared
    // allowance.
    if (m_count == m_recent.size() && m_recent[m_next] > now - kWindowMs)
        return Verdict::TooManyGuesses;
    m_recent[m_next] = now;
    m_next = (m_next + 1) % m_recent.size();
    m_count = std::min(m_count + 1, m_recent.size());
    ++m_addresses[key].pending;
    return Verdict::Allowed;
}

void LoginGuard::failed(const QString &key, qint64 now)
{
    Address &a = m_addresses[key];
    a.pending = std::max(a.pending - 1, 0);
    if (++a.failures >= m_maxFailures) {
        a.failures = 0;
        a.lockedUntil = now + m_lockoutMs;
    }
}

void LoginGuard::succeeded(const QString &key)
{
    auto it = m_addresses.find(key);
    if (it == m_addresses.end())
        return;
    it->failures = 0;
    release(key, *it);
}

void LoginGuard::withdrawn(const QString &key)
{
    auto it = m_addresses.find(key);
    if (it != m_addresses.end())
        release(key, *it);
}

void LoginGuard::release(const QString &key, Address &address)
{
    address.pending = std::max(address.pending - 1, 0);
    // The reference points into the hash, so nothing may use it after the removal.
    if (address.pending == 0 && address.failures == 0 && address.lockedUntil == 0)
        m_addresses.remove(key);
}

void LoginGuard::prune(qint64 now)
{
    // Those not locked out and with nothing being checked are forgotten; a lockout stays.
    for (auto it = m_addresses.begin(); it != m_addresses.end();)
        it = it->pending == 0 && it->lockedUntil <= now ? m_addresses.erase(it) : std::next(it);
}

} // namespace remote
