/*
 * Lets one PC of a group ring by holding a lease in a shared PostgreSQL database. start() runs a
 * worker thread whose rounds connect when needed, renew or take the lease, read the group's state
 * and publish a snapshot. The worker hands the ringing deadline to mayRing() through the atomic
 * m_ringUntilNs; snapshots and changes of holder reach the owner by queued calls. While the
 * database is away, failed() decides whether this PC goes on as holder.
 */
#include "services/standbylease.h"

#include "base/queuedcall.h"
#include "store/sqlstatement.h"
#include "store/storeerror.h"

#include <QCoreApplication>
#include <QFile>
#include <QRandomGenerator>
#include <QSaveFile>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QSqlRecord>

#include <algorithm>
#include <chrono>
#include <memory>
#include <optional>

namespace
{
constexpr int64_t kMs = 1000 * 1000;
// How often, at most, a worker that cannot reach the server tries again.
constexpr int kRetryMs = 1000;
// The other PCs shown are those seen within this many lease times.
constexpr int kMemberLeases = 3;
const QByteArray kHolderWord = QByteArrayLiteral("holder");
const QByteArray kStandbyWord = QByteArrayLiteral("standby");

// The lease tables, made by the first PC of a group that reaches the server; an advisory lock
// keeps two PCs starting together from making them at once.
const char *const kTables[] = {
    "create table if not exists standbylease (grp text primary key, holder text not null, "
    "site text not null, expires timestamptz not null, renewed timestamptz not null, "
    "epoch bigint not null)",
    "create table if not exists standbymember (grp text not null, holder text not null, "
    "site text not null, seen timestamptz not null, primary key (grp, holder))",
    "create table if not exists standbychange (id bigserial primary key, grp text not null, "
    "epoch bigint not null, holder text not null, site text not null, previous text, "
    "changed timestamptz not null)",
};
constexpr qint64 kTablesLock = 0x746f6c76616e65; // "tolvane"

// One atomic statement: renews the lease for its holder, or hands it to the caller once it has
// expired by the server's clock (a new epoch), and records a change of holder with it. Returns
// the epoch when the caller holds the lease now, no row otherwise.
const char *const kRenew =
    "with prev as (select holder, site from standbylease where grp = :g1), "
    "up as (insert into standbylease as l (grp, holder, site, expires, renewed, epoch) "
    "values (:g2, :h1, :s1, now() + :lease * interval '1 millisecond', now(), 1) "
    "on conflict (grp) do update set holder = excluded.holder, site = excluded.site, "
    "expires = excluded.expires, renewed = excluded.renewed, "
    "epoch = case when l.holder <> excluded.holder then l.epoch + 1 else l.epoch end "
    "where l.holder = excluded.holder or l.expires < now() returning l.epoch), "
    "changed as (insert into standbychange (grp, epoch, holder, site, previous, changed) "
    "select :g3, up.epoch, :h2, :s2, (select site from prev), now() from up "
    "where (select holder from prev) is distinct from :h3 returning 1) "
    "select up.epoch, (select count(*) from changed) from up";
const char *const kSeen =
    "insert into standbymember (grp, holder, site, seen) values (:g, :h, :s, now()) "
    "on conflict (grp, holder) do update set site = excluded.site, seen = now()";
const char *const kLease = "select site, epoch from standbylease where grp = :g";
// The left join keeps PCs in the list while the group has no lease row; the comparison is then
// null and reads as false. With a lease of 10000 ms, PCs seen in the last 30 s are listed.
const char *const kOthers =
    "select m.site, m.holder = l.holder, m.seen from standbymember m left join standbylease l "
    "on l.grp = m.grp where m.grp = :g and m.holder <> :h and m.seen > now() - :window * "
    "interval '1 millisecond' order by m.site, m.holder";

// The statements of every round, prepared once for the connection's life: a round then costs
// the server one execution each instead of a prepare, an execution and a release.
struct RoundStatements {
    explicit RoundStatements(const QSqlDatabase &db)
        : renew(db, QString::fromLatin1(kRenew)), seen(db, QString::fromLatin1(kSeen)),
          lease(db, QString::fromLatin1(kLease)), others(db, QString::fromLatin1(kOthers))
    {
    }
    PreparedStatement renew, seen, lease, others;
};
} // namespace

QString StandbyLease::roleText(Role role)
{
    switch (role) {
    case Role::Starting:
        return QCoreApplication::translate("services", "备机 (正在连接共享数据库)");
    case Role::Holder:
        return QCoreApplication::translate("services", "主机");
    case Role::HolderStoreLost:
        return QCoreApplication::translate("services",
                                           "主机 (共享数据库断开，按本机载入的作息时间表继续打铃)");
    case Role::Standby:
        return QCoreApplication::translate("services", "备机");
    case Role::StandbyStoreLost:
        return QCoreApplication::translate("services", "备机 (共享数据库断开，不打铃)");
    }
    return QString();
}

QString StandbyLease::statusText(const Snapshot &s)
{
    QString text = roleText(s.role) + QStringLiteral(" [%1]").arg(s.group);
    QStringList others;
    for (const Member &m : s.others)
        others << QStringLiteral("%1 %2 %3")
                      .arg(m.holder ? QCoreApplication::translate("services", "主机")
                                    : QCoreApplication::translate("services", "备机"),
                           m.site,
                           m.lastRenewal.toLocalTime().toString(QStringLiteral("HH:mm:ss")));
    if (!others.isEmpty())
        text += QStringLiteral("  ") + others.join(QStringLiteral(", "));
    return text;
}

// The steady clock does not move when the PC's time is set, so a correction can neither stretch
// nor cut short a lease.
int64_t StandbyLease::steadyNowNs()
{
    return std::chrono::duration_cast<std::chrono::nanoseconds>(
               std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

// Lives on the worker thread: its connection, and what it knows of the lease.
class StandbyLease::Worker
{
public:
    // Runs on the worker thread. A role file that is missing or cannot be read leaves
    // m_lastRunHolder false, so a start without the server then does not ring.
    explicit Worker(StandbyLease &owner) : m_owner(owner)
    {
        m_snapshot.group = owner.m_settings.group;
        m_snapshot.site = owner.m_site;
        QFile file(owner.m_roleFile);
        if (!owner.m_roleFile.isEmpty() && file.open(QIODevice::ReadOnly))
            m_lastRunHolder = file.readLine().trimmed() == kHolderWord;
    }

    // One round; returns the wait before the next.
    int round()
    {
        // Taken before connecting and renewing, so the time both need is used up from the lease: 3
        // s spent of a 10 s lease leave 7 s.
        const int64_t sent = steadyNowNs();
        if (!m_connection && !connect(sent))
            return retryMs();
        try {
            renew(sent);
            observe();
        } catch (const StoreError &e) {
            // The statements are prepared on the connection and have to go first. The next round
            // then connects anew.
            m_statements.reset();
            m_connection.reset();
            failed(sent, e.message());
            return retryMs();
        }
        m_snapshot.error.clear();
        publish();
        return m_owner.m_settings.renewMs;
    }

private:
    int retryMs() const { return std::min(kRetryMs, m_owner.m_settings.renewMs); }
    int64_t leaseNs() const { return int64_t(m_owner.m_settings.leaseMs) * kMs; }

    // Works on locals until everything has succeeded, so after a failure m_connection stays empty
    // and the next round starts over.
    bool connect(int64_t sent)
    {
        auto connection = std::make_unique<WorkerConnection>(m_owner.m_spec);
        std::unique_ptr<RoundStatements> statements;
        QString error = connection->error();
        if (connection->isOpen()) {
            try {
                QSqlDatabase db = connection->database();
                // A statement that waits longer than a renewal is a server that does not answer.
                SqlStatement::exec(
                    db, QStringLiteral("select set_config('statement_timeout', :t, false)"),
                    {{QStringLiteral(":t"), QString::number(m_owner.m_settings.leaseMs / 2)}});
                // Keeps the server from sending a notice for each table that `create table if not
                // exists` finds in place.
                SqlStatement::exec(
                    db,
                    QStringLiteral("select set_config('client_min_messages', 'warning', false)"));
                SqlTransaction transaction(db);
                // The lock lasts until the transaction ends. A second PC waits here and then finds
                // the tables made.
                SqlStatement::exec(db, QStringLiteral("select pg_advisory_xact_lock(:k)"),
                                   {{QStringLiteral(":k"), kTablesLock}});
                for (const char *sql : kTables)
                    SqlStatement::exec(db, QString::fromLatin1(sql));
                transaction.commit();
                SqlStatement::exec(
                    db,
                    QStringLiteral("delete from standbymember where grp = :g and seen < now() - "
                                   "interval '1 day'"),
                    {{QStringLiteral(":g"), m_owner.m_settings.group}});
                statements = std::make_unique<RoundStatements>(db);
            } catch (const StoreError &e) {
                error = e.message();
            }
        }
        if (!error.isEmpty() || !connection->isOpen()) {
            statements.reset();
            failed(sent, error.isEmpty() ? QStringLiteral("no connection") : error);
            return false;
        }
        m_connection = std::move(connection);
        m_statements = std::move(statements);
        // Back after a loss: the holder gets one lease time to renew first.
        if (m_everConnected)
            m_takeNotBeforeNs = steadyNowNs() + leaseNs();
        m_everConnected = true;
        return true;
    }

    // A holder asks in each round, also after a loss; if another PC has taken the lease meanwhile,
    // no row comes back and it steps down. A PC that is not the holder asks only from
    // m_takeNotBeforeNs on and is standby until then.
    void renew(int64_t sent)
    {
        const bool holding = m_role == Role::Holder || m_role == Role::HolderStoreLost;
        std::optional<qint64> epoch;
        if (holding || sent >= m_takeNotBeforeNs) {
            const QString &group = m_owner.m_settings.group;
            const QString &token = m_owner.m_token;
            const QString &site = m_owner.m_site;
            QSqlQuery &q =
                m_statements->renew.run({{QStringLiteral(":g1"), group},
                                         {QStringLiteral(":g2"), group},
                                         {QStringLiteral(":g3"), group},
                                         {QStringLiteral(":h1"), token},
                                         {QStringLiteral(":h2"), token},
                                         {QStringLiteral(":h3"), token},
                                         {QStringLiteral(":s1"), site},
                                         {QStringLiteral(":s2"), site},
                                         {QStringLiteral(":lease"), m_owner.m_settings.leaseMs}});
            if (q.next())
                epoch = q.value(0).toLongLong();
            q.finish();
        }
        // A renewal sent at 100.0 s with a lease of 10 s lets this PC ring until 110.0 s. The
        // server, running it at 100.2 s, say, keeps the lease until 110.2 s, so the local deadline
        // passes first.
        if (epoch) {
            // Counted from when the renewal was sent: the server's expiry is later than this.
            m_owner.m_ringUntilNs.store(sent + leaseNs(), std::memory_order_release);
            m_lastConfirmedNs = sent;
            setRole(Role::Holder);
            setHolder(m_owner.m_site, *epoch);
        } else {
            m_owner.m_ringUntilNs.store(0, std::memory_order_release);
            setRole(Role::Standby);
        }
        m_lastAttemptNs = sent;
    }

    // The lease as the server holds it, and the other PCs of the group.
    void observe()
    {
        const QString &group = m_owner.m_settings.group;
        m_statements->seen
            .run({{QStringLiteral(":g"), group},
                  {QStringLiteral(":h"), m_owner.m_token},
                  {QStringLiteral(":s"), m_owner.m_site}})
            .finish();
        // A holder has its site and epoch from renew(); a standby reads here whose lease it is. No
        // row leaves the last known holder in place.
        if (m_role != Role::Holder) {
            QSqlQuery &lease = m_statements->lease.run({{QStringLiteral(":g"), group}});
            if (lease.next())
                setHolder(lease.value(0).toString(), lease.value(1).toLongLong());
            lease.finish();
        }
        // Filled aside and assigned at the end, so a StoreError on the way leaves the previous
        // list in the snapshot that failed() publishes.
        QList<Member> others;
        QSqlQuery &rows = m_statements->others.run(
            {{QStringLiteral(":g"), group},
             {QStringLiteral(":h"), m_owner.m_token},
             {QStringLiteral(":window"), kMemberLeases * m_owner.m_settings.leaseMs}});
        while (rows.next())
            others.append(
                {rows.value(0).toString(), rows.value(1).toBool(), rows.value(2).toDateTime()});
        rows.finish();
        m_snapshot.others = others;
    }

    // While this PC counts as holder, a failed try extends its deadline to `sent` plus one lease.
    // With a lease of 10 s confirmed at 100 s, a failure at 103 s gives HolderStoreLost until 113
    // s, the next at 104 s until 114 s. If the PC then sleeps and tries at 115 s, 11 s have passed
    // since the last try and it becomes StandbyStoreLost, which only an answer from the server
    // ends.
    void failed(int64_t sent, const QString &error)
    {
        // Still the holder when the lease was good at the last word from the server, or while
        // the store has been away and the tries went on without a gap longer than the lease.
        const bool holder = (m_role == Role::Starting && m_lastRunHolder) ||
                            (m_role == Role::Holder && sent - m_lastConfirmedNs < leaseNs()) ||
                            (m_role == Role::HolderStoreLost && sent - m_lastAttemptNs < leaseNs());
        m_owner.m_ringUntilNs.store(holder ? sent + leaseNs() : 0, std::memory_order_release);
        m_lastAttemptNs = sent;
        setRole(holder ? Role::HolderStoreLost : Role::StandbyStoreLost);
        m_snapshot.error = error;
        publish();
    }

    void setRole(Role role)
    {
        const bool answered = role == Role::Holder || role == Role::Standby;
        // Roles taken without the server are not saved, so the role file keeps the last answered
        // one. m_savedRole changes after a completed write only; after a failed one the next
        // answered round tries again.
        if (answered && role != m_savedRole && !m_owner.m_roleFile.isEmpty()) {
            QSaveFile file(m_owner.m_roleFile);
            if (file.open(QIODevice::WriteOnly)) {
                file.write(role == Role::Holder ? kHolderWord : kStandbyWord);
                file.write("\n");
                if (file.commit())
                    m_savedRole = role;
            }
        }
        m_role = role;
        m_snapshot.role = role;
    }

    void setHolder(const QString &site, qint64 epoch)
    {
        if (epoch == m_snapshot.epoch && site == m_snapshot.holderSite)
            return;
        const QString from = m_snapshot.holderSite;
        // Epochs begin at 1, so 0 means that no holder was known. The first one learnt, say A at
        // 3, is stored without a change; B at 4 then adds a change from A to B.
        const bool seenBefore = m_snapshot.epoch != 0;
        m_snapshot.holderSite = site;
        m_snapshot.epoch = epoch;
        if (seenBefore)
            m_holderChanges.append({from, site, epoch});
    }

    void publish()
    {
        StandbyLease *owner = &m_owner;
        // Copies go with the call, because the worker may be in its next round when it runs. The
        // changes are taken out of the list, so each is reported once, ahead of the snapshot that
        // contains it.
        const Snapshot snapshot = m_snapshot;
        const QList<Change> changes = std::exchange(m_holderChanges, {});
        queueCall(owner, [owner, snapshot, changes] {
            for (const Change &c : changes)
                emit owner->holderChanged(c.from, c.to, c.epoch);
            owner->deliver(snapshot);
        });
    }

    struct Change {
        QString from, to;
        qint64 epoch;
    };

    StandbyLease &m_owner;
    std::unique_ptr<WorkerConnection> m_connection;
    std::unique_ptr<RoundStatements> m_statements; // on m_connection; released before it
    Role m_role = Role::Starting;
    int64_t m_lastConfirmedNs = 0;
    int64_t m_lastAttemptNs = 0;
    int64_t m_takeNotBeforeNs = 0;
    bool m_everConnected = false;
    bool m_lastRunHolder = false;
    // Starting is not a role that gets saved, so the first answer of a run is written even if it
    // matches the role file.
    Role m_savedRole = Role::Starting;
    Snapshot m_snapshot;
    QList<Change> m_holderChanges;
};

StandbyLease::StandbyLease(ConnectionSpec spec, StandbySettings settings, QString site,
                           QObject *parent)
    : QObject(parent), m_spec(std::move(spec)), m_settings(std::move(settings)),
      m_site(std::move(site))
{
    qRegisterMetaType<StandbyLease::Snapshot>();
    // The random part tells apart two PCs with the same site name. It is new on each start, so a
    // holder restarted within its lease cannot renew the old one and waits until it has expired.
    m_token = m_site + QStringLiteral("#") +
              QString::number(QRandomGenerator::system()->generate64(), 36);
    m_snapshot.group = m_settings.group;
    m_snapshot.site = m_site;
    // The server's list of connections tells the lease's own apart, by site where it is plain.
    QString name = QStringLiteral("tolvane-lease-");
    // Keeps ASCII letters and digits: "Hall-2#k3" ends as "Hall_2_k3". A semicolon in a site name
    // would otherwise start another connect option.
    for (const QChar c : m_token)
        name += c.isLetterOrNumber() && c.unicode() < 128 ? c : QLatin1Char('_');
    if (m_spec.driver.startsWith(QLatin1String("QPSQL")))
        m_spec.options += (m_spec.options.isEmpty() ? QString() : QStringLiteral(";")) +
                          QStringLiteral("application_name=") + name;
}

StandbyLease::~StandbyLease()
{
    {
        // Set under the mutex, so the worker cannot test the flag, miss the change and then sleep
        // through the wake-up.
        std::lock_guard<std::mutex> lock(m_mutex);
        m_stop = true;
    }
    m_wake.notify_all();
    // Waits for a round in progress to finish, as the worker uses this object's members until its
    // thread ends.
    if (m_thread.joinable())
        m_thread.join();
}

void StandbyLease::start()
{
    if (m_thread.joinable())
        return;
    m_thread = std::thread([this] {
        // Made inside the thread, since a Qt database connection may be used only by the thread
        // that created it.
        Worker worker(*this);
        std::unique_lock<std::mutex> lock(m_mutex);
        while (!m_stop) {
            lock.unlock();
            const int waitMs = worker.round();
            lock.lock();
            // Timed by the steady clock: a PC frozen past the wait runs its next round at once.
            m_wake.wait_until(lock,
                              std::chrono::steady_clock::now() + std::chrono::milliseconds(waitMs),
                              [this] { return m_stop; });
        }
    });
}

bool StandbyLease::mayRing(int msAhead) const
{
    // Asks whether the lease still holds `msAhead` from now: with 500 ms left, 400 gives true and
    // 600 false. The acquire pairs with the worker's release store.
    return steadyNowNs() + int64_t(msAhead) * kMs < m_ringUntilNs.load(std::memory_order_acquire);
}

void StandbyLease::deliver(const Snapshot &snapshot)
{
    // Stored before the signal, so a slot that reads m_snapshot through this object sees the new
    // state.
    m_snapshot = snapshot;
    emit changed(m_snapshot);
}
