#pragma once

#include <QHash>
#include <QHostAddress>
#include <QString>

#include <vector>

// What one client of the web page may take: connections and password guesses, counted by the
// address it comes from. Plain logic with the time passed in; the web server's thread only.
namespace remote
{

// The key a client is counted under: an IPv4 address as it is (also when written IPv4-mapped);
// an IPv6 address by its /64 network, since one machine may take any address in it.
QString peerKey(const QHostAddress &peer);

// How many connections the web page may hold with `fileLimit` open files allowed: at most
// `most`, and always fewer than the limit less the `reserve` the rest of the program keeps
// (its database, sound and text files, the sound server). An unknown limit (-1) gives `most`.
int connectionCap(qint64 fileLimit, int most, int reserve);

// Password guesses: `maxFailures` failed attempts from one address lock it out for
// `lockoutMs`, the right password included; and all addresses together get at most
// `guessesPerMinute` attempts a minute. Every attempt counts, whatever its body: one that
// cannot even be read is a failure. An attempt whose check is still running holds its place,
// so that many sent at once do not slip past the count.
class LoginGuard
{
public:
    static constexpr qint64 kWindowMs = 60 * 1000;
    enum class Verdict { Allowed, AddressLocked, TooManyGuesses };

    LoginGuard(int maxFailures, qint64 lockoutMs, int guessesPerMinute, int maxTracked);

    // Before an attempt is judged. Allowed takes a place for it, which exactly one of
    // failed(), succeeded() or withdrawn() gives back.
    Verdict admit(const QString &key, qint64 now);
    void failed(const QString &key, qint64 now);
    void succeeded(const QString &key);
    // The attempt could not be judged (no program password set, a check that failed).
    void withdrawn(const QString &key);

    int trackedAddresses() const { return int(m_addresses.size()); }

private:
    struct Address {
        int failures = 0;
        int pending = 0;
        qint64 lockedUntil = 0;
    };
    void release(const QString &key, Address &address);
    void prune(qint64 now);

    int m_maxFailures;
    qint64 m_lockoutMs;
    int m_maxTracked;
    QHash<QString, Address> m_addresses;
    // The times of the last `guessesPerMinute` attempts, oldest at m_next once full.
    std::vector<qint64> m_recent;
    size_t m_next = 0;
    size_t m_count = 0;
};

} // namespace remote
