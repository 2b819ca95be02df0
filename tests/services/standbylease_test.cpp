// The lease that decides which bell PC of a group rings, on the tests' private PostgreSQL
// server: one holder at a time, a takeover only once the lease has expired by the server's
// clock, a holder silenced at once when the server hands the lease on, and the rules for a
// store that goes away.
#include "services/standbylease.h"
#include "store/pgstore.h"

#include "common/privatepostgres.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QElapsedTimer>
#include <QFile>
#include <QSignalSpy>
#include <QSqlQuery>
#include <QTemporaryDir>
#include <QThread>
#include <gtest/gtest.h>

#include <functional>
#include <memory>

namespace
{

using Role = StandbyLease::Role;

// Short times, so that a takeover happens within a test's patience.
StandbySettings quick()
{
    StandbySettings s;
    s.group = QStringLiteral("主楼");
    s.renewMs = 100;
    s.leaseMs = 600;
    return s;
}

// Runs the event loop (the snapshots arrive queued) until `done` or `ms` have passed.
bool waitUntil(const std::function<bool()> &done, int ms = 15000)
{
    QElapsedTimer t;
    t.start();
    while (!done()) {
        if (t.elapsed() > ms)
            return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
        QThread::msleep(5);
    }
    return true;
}

class StandbyLeaseTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        TOLVANE_REQUIRE_POSTGRES(server());
        QString error;
        dbname = server().createDatabase(&error);
        ASSERT_FALSE(dbname.isEmpty()) << error.toStdString();
    }
    void TearDown() override
    {
        a.reset();
        b.reset();
        {
            QSqlDatabase db = QSqlDatabase::database(QStringLiteral("lease-test"), false);
            if (db.isValid())
                db.close();
        }
        QSqlDatabase::removeDatabase(QStringLiteral("lease-test"));
        server().dropDatabase(dbname);
    }
    virtual PrivatePostgres &server() { return PrivatePostgres::shared(); }

    std::unique_ptr<StandbyLease> pc(const QString &site, const QString &roleFile = QString())
    {
        auto lease = std::make_unique<StandbyLease>(
            postgresConnectionSpec(server().settingsFor(dbname, site)), quick(), site);
        lease->setRoleFile(roleFile);
        lease->start();
        return lease;
    }

    // A connection of the test's own to the group's database.
    QSqlQuery sql(const QString &statement)
    {
        QSqlDatabase db = QSqlDatabase::database(QStringLiteral("lease-test"), false);
        if (!db.isValid()) {
            db = QSqlDatabase::addDatabase(QStringLiteral("QPSQL"), QStringLiteral("lease-test"));
            db.setHostName(server().socketDirectory());
            db.setUserName(PrivatePostgres::kAdmin);
            db.setDatabaseName(dbname);
        }
        if (!db.isOpen()) {
            EXPECT_TRUE(db.open());
        }
        QSqlQuery q(db);
        EXPECT_TRUE(q.exec(statement)) << statement.toStdString();
        return q;
    }

    // Starts A and waits until it holds the lease, then B until it stands by.
    void holderAndStandby()
    {
        a = pc(QStringLiteral("东楼"));
        ASSERT_TRUE(waitUntil([&] { return a->snapshot().role == Role::Holder; }));
        b = pc(QStringLiteral("西楼"));
        ASSERT_TRUE(waitUntil([&] { return b->snapshot().role == Role::Standby; }));
    }

    QString dbname;
    std::unique_ptr<StandbyLease> a, b;
};

TEST_F(StandbyLeaseTest, OneRingsTheOtherTakesOverOnlyOnceTheLeaseHasExpiredAndTheChangeIsKept)
{
    holderAndStandby();
    EXPECT_TRUE(a->mayRing());
    EXPECT_FALSE(b->mayRing());
    EXPECT_EQ(b->snapshot().holderSite, QStringLiteral("东楼"));
    // Each sees the other with its last renewal.
    ASSERT_TRUE(waitUntil([&] { return b->snapshot().others.size() == 1; }));
    EXPECT_EQ(b->snapshot().others.first().site, QStringLiteral("东楼"));
    EXPECT_TRUE(b->snapshot().others.first().holder);
    EXPECT_TRUE(b->snapshot().others.first().lastRenewal.isValid());
    ASSERT_TRUE(waitUntil([&] { return a->snapshot().others.size() == 1; }));
    EXPECT_FALSE(a->snapshot().others.first().holder);

    // Never both: over many renewals the standby stays silent while the holder rings.
    QElapsedTimer t;
    t.start();
    while (t.elapsed() < 1500) {
        ASSERT_FALSE(b->mayRing());
        ASSERT_TRUE(a->mayRing());
        QCoreApplication::processEvents();
        QThread::msleep(3);
    }

    QSignalSpy changes(b.get(), &StandbyLease::holderChanged);
    a.reset(); // its lease runs out on the server
    QSqlQuery lease = sql(QStringLiteral("select expires from standbylease"));
    ASSERT_TRUE(lease.next());
    const QDateTime expired = lease.value(0).toDateTime();
    ASSERT_TRUE(waitUntil([&] { return b->mayRing(); }));
    ASSERT_TRUE(waitUntil([&] { return b->snapshot().role == Role::Holder; }));
    EXPECT_EQ(b->snapshot().epoch, 2);
    ASSERT_TRUE(waitUntil([&] { return changes.size() == 1; }));
    EXPECT_EQ(changes.first().at(0).toString(), QStringLiteral("东楼"));
    EXPECT_EQ(changes.first().at(1).toString(), QStringLiteral("西楼"));

    QSqlQuery kept = sql(
        QStringLiteral("select epoch, site, previous, changed from standbychange order by epoch"));
    ASSERT_TRUE(kept.next());
    EXPECT_EQ(kept.value(0).toLongLong(), 1);
    EXPECT_EQ(kept.value(1).toString(), QStringLiteral("东楼"));
    EXPECT_TRUE(kept.value(2).isNull());
    ASSERT_TRUE(kept.next());
    EXPECT_EQ(kept.value(0).toLongLong(), 2);
    EXPECT_EQ(kept.value(1).toString(), QStringLiteral("西楼"));
    EXPECT_EQ(kept.value(2).toString(), QStringLiteral("东楼"));
    EXPECT_GE(kept.value(3).toDateTime(), expired) << "taken before the lease had expired";
    EXPECT_FALSE(kept.next());
}

TEST_F(StandbyLeaseTest, TheServerHandingTheLeaseOnSilencesTheHolderAtOnce)
{
    holderAndStandby();
    sql(QStringLiteral("update standbylease set holder = 'elsewhere#1', site = '南楼', "
                       "epoch = epoch + 1, expires = now() + interval '1 hour'"));
    ASSERT_TRUE(waitUntil([&] { return !a->mayRing(); }, 2000));
    ASSERT_TRUE(waitUntil([&] { return a->snapshot().role == Role::Standby; }));
    EXPECT_EQ(a->snapshot().holderSite, QStringLiteral("南楼"));
    EXPECT_EQ(a->snapshot().epoch, 2);
    EXPECT_FALSE(b->mayRing());
}

TEST_F(StandbyLeaseTest, AHolderWhoseConnectionIsCutRingsOnAndRenewsOnANewOne)
{
    holderAndStandby();
    QSqlQuery cut = sql(QStringLiteral("select count(pg_terminate_backend(pid)) from "
                                       "pg_stat_activity where application_name like "
                                       "'tolvane-lease-%' and datname = current_database()"));
    ASSERT_TRUE(cut.next());
    EXPECT_EQ(cut.value(0).toInt(), 2);
    QElapsedTimer t;
    t.start();
    while (t.elapsed() < 2500) {
        ASSERT_TRUE(a->mayRing()) << "after " << t.elapsed() << " ms";
        ASSERT_FALSE(b->mayRing());
        QCoreApplication::processEvents();
        QThread::msleep(3);
    }
    EXPECT_EQ(a->snapshot().role, Role::Holder);
    EXPECT_EQ(a->snapshot().epoch, 1);
    EXPECT_EQ(b->snapshot().role, Role::Standby);
}

// A server of the test's own, stopped and started again.
class StandbyLeaseOwnServer : public StandbyLeaseTest
{
protected:
    PrivatePostgres &server() override { return own().get(); }
    static void TearDownTestSuite() { own().stop(); }
    static SuitePostgres &own()
    {
        static SuitePostgres server;
        return server;
    }
};

TEST_F(StandbyLeaseOwnServer,
       WithTheServerAwayTheHolderRingsOnTheStandbyStaysSilentAndNoneTakesOver)
{
    holderAndStandby();
    ASSERT_TRUE(server().stopOwn());
    ASSERT_TRUE(waitUntil([&] {
        return a->snapshot().role == Role::HolderStoreLost &&
               b->snapshot().role == Role::StandbyStoreLost;
    }));
    EXPECT_FALSE(a->snapshot().error.isEmpty());
    // Longer than the lease: the holder rings on from what it has, the standby does not.
    QElapsedTimer t;
    t.start();
    while (t.elapsed() < 3 * quick().leaseMs) {
        ASSERT_TRUE(a->mayRing());
        ASSERT_FALSE(b->mayRing());
        QCoreApplication::processEvents();
        QThread::msleep(5);
    }
    ASSERT_TRUE(server().startOwnAgain());
    // The lease expired by the server's clock meanwhile; the holder renews it first.
    ASSERT_TRUE(waitUntil(
        [&] { return a->snapshot().role == Role::Holder && b->snapshot().role == Role::Standby; }));
    t.restart();
    while (t.elapsed() < 2 * quick().leaseMs) {
        ASSERT_TRUE(a->mayRing());
        ASSERT_FALSE(b->mayRing());
        QCoreApplication::processEvents();
        QThread::msleep(5);
    }
    EXPECT_EQ(a->snapshot().epoch, 1);
}

// A PC started while the server cannot be reached rings only if it held the lease last time.
class StartedWithoutServer : public ::testing::TestWithParam<std::pair<const char *, bool>>
{
};

TEST_P(StartedWithoutServer, RingsOnlyIfItHeldTheLeaseLastTime)
{
    QTemporaryDir dir;
    const QString roleFile = dir.filePath("standby.txt");
    if (*GetParam().first) {
        QFile f(roleFile);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(GetParam().first);
    }
    StoreSettings nowhere;
    nowhere.engine = StoreSettings::kPostgresql;
    nowhere.host = dir.filePath("no-server");
    nowhere.dbname = QStringLiteral("tolvane");
    nowhere.user = QStringLiteral("tolvane");
    StandbyLease lease(postgresConnectionSpec(nowhere), quick(), QStringLiteral("东楼"));
    lease.setRoleFile(roleFile);
    lease.start();
    ASSERT_TRUE(waitUntil([&] { return lease.snapshot().role != Role::Starting; }));
    const bool rings = GetParam().second;
    EXPECT_EQ(lease.snapshot().role, rings ? Role::HolderStoreLost : Role::StandbyStoreLost);
    QElapsedTimer t;
    t.start();
    while (t.elapsed() < 2 * quick().leaseMs) {
        ASSERT_EQ(lease.mayRing(), rings);
        QCoreApplication::processEvents();
        QThread::msleep(10);
    }
}

INSTANTIATE_TEST_SUITE_P(RoleFile, StartedWithoutServer,
                         ::testing::Values(std::make_pair("holder\n", true),
                                           std::make_pair("standby\n", false),
                                           std::make_pair("", false)));

} // namespace
