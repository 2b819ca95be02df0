#pragma once

#include "base/settings.h"
#include "store/connection.h"

#include <QDateTime>
#include <QList>
#include <QObject>
#include <QString>

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <mutex>
#include <thread>

// Who of a group of bell PCs rings. The PCs that drive the same loudspeakers share a lease row
// on the database server: its holder rings, the others stand by. The row's expiry is reckoned
// by the server's own clock (now()), never a PC's; its epoch grows at every change of holder.
//
// A worker thread with its own connection renews the lease every renewMs (one statement that
// renews it for its holder, or hands it to the caller once it has expired) and publishes one
// number: the steady-clock time until which this PC may ring. The bell thread reads it with
// mayRing() and never waits for the database.
//
// The rule, from the worker's view of each renewal it sends:
// - the server answers that this PC holds the lease: it may ring until leaseMs after the
//   renewal was sent (by this PC's monotonic clock, so a PC frozen or cut off longer than the
//   lease counts itself out before the server hands the lease on);
// - the server answers that another PC holds it (or took it: a new epoch): silent at once;
// - the server cannot be reached: a holder whose lease was still good when it found the store
//   gone keeps ringing from what it has loaded (a bell rung twice is better than none), for as
//   long as the worker keeps trying every second; a standby stays silent. A holder whose own
//   renewals stopped for longer than the lease (it was frozen) is not a holder any more, even
//   if it then finds the store gone: it must first hear from the server again.
// - a PC started while the server is away rings only if it held the lease when the server last
//   answered (setRoleFile), by the same rule as a holder that lost the store;
// - a standby that has just reached the server again after losing it leaves the holder one
//   lease time to renew before it takes an expired lease (a restarted server).
class StandbyLease : public QObject
{
    Q_OBJECT
public:
    enum class Role {
        Starting,         // no answer yet: silent
        Holder,           // 主机
        HolderStoreLost,  // 主机, the server is away: rings on
        Standby,          // 备机
        StandbyStoreLost, // 备机, the server is away: silent
    };
    struct Member {
        QString site;
        bool holder = false;
        QDateTime lastRenewal; // the server's time of its last renewal
    };
    // What the owner's thread sees, after every change.
    struct Snapshot {
        Role role = Role::Starting;
        QString group;
        QString site;       // this PC
        QString holderSite; // the lease's holder as the server last said; empty when unknown
        qint64 epoch = 0;
        QList<Member> others; // the other PCs of the group seen within a few lease times
        QString error;        // why the server could not be reached
    };

    // `spec` opens the worker's connection (a PostgreSQL server); `site` names this PC.
    // Nothing runs until start(). The worker's steady clock is std::chrono::steady_clock.
    StandbyLease(ConnectionSpec spec, StandbySettings settings, QString site,
                 QObject *parent = nullptr);
    ~StandbyLease() override; // stops the worker; the lease runs out on the server

    // The file that keeps, from one run to the next, whether this PC held the lease when the
    // server last answered: a PC started while the server is away rings only if it did. Set
    // before start(); read and written by the worker.
    void setRoleFile(const QString &path) { m_roleFile = path; }
    void start();

    // Any thread, cheap: whether a scheduled launch `msAhead` milliseconds from now may sound.
    bool mayRing(int msAhead = 0) const;
    // The steady-clock time (ns) until which this PC may ring; 0: silent.
    int64_t ringUntilNs() const { return m_ringUntilNs.load(std::memory_order_acquire); }

    const Snapshot &snapshot() const { return m_snapshot; }
    const StandbySettings &settings() const { return m_settings; }
    // The lease's holder token of this PC: the site and a number of this run.
    QString holderToken() const { return m_token; }

    static QString roleText(Role role);
    // The status line: "主机 (组 主楼)  备机: 西楼 08:00:02", and the like.
    static QString statusText(const Snapshot &snapshot);
    static int64_t steadyNowNs();

signals:
    // The snapshot changed (on the owner's thread).
    void changed(const StandbyLease::Snapshot &snapshot);
    // The holder changed: `fromSite` to `toSite` at `epoch`, as this PC saw it.
    void holderChanged(const QString &fromSite, const QString &toSite, qint64 epoch);

private:
    class Worker;
    void deliver(const Snapshot &snapshot);

    ConnectionSpec m_spec;
    StandbySettings m_settings;
    QString m_site;
    QString m_token;
    QString m_roleFile;
    std::atomic<int64_t> m_ringUntilNs{0};
    Snapshot m_snapshot;
    std::mutex m_mutex;
    std::condition_variable m_wake;
    bool m_stop = false;
    std::thread m_thread;
};

Q_DECLARE_METATYPE(StandbyLease::Snapshot)
