// The play log's table, its queued writes, its reads and its pruning, on a private SQLite file.
#include "services/playlog.h"
#include "store/schema.h"
#include "store/sqlstatement.h"

#include <QSignalSpy>
#include <QSqlQuery>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace
{

class PlayLogTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(dir.isValid());
        db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("playlogtest"));
        db.setDatabaseName(dir.filePath("draft.dat"));
        ASSERT_TRUE(db.open());
    }
    void TearDown() override
    {
        db.close();
        db = QSqlDatabase();
        QSqlDatabase::removeDatabase(QStringLiteral("playlogtest"));
    }
    int count()
    {
        return SqlStatement::fetchAll(db, QStringLiteral("select count(*) from playlog"))
            .first()
            .value(0)
            .toInt();
    }
    static playlog::Record record(const QDateTime &at, const QString &subject)
    {
        playlog::Record r;
        r.key = subject + at.toString(Qt::ISODate);
        r.launched = at;
        r.timetable = QStringLiteral("夏季");
        r.entryId = 3;
        r.subject = subject;
        r.source = QStringLiteral("/srv/bells/ring.mp3");
        return r;
    }

    QTemporaryDir dir;
    QSqlDatabase db;
};

// A database made before the log has its other tables and data kept; the log's table is added
// once, and a second start finds it there.
TEST_F(PlayLogTest, OlderDatabaseGetsTheTableAndKeepsItsData)
{
    Schema::create(db);
    SqlStatement::exec(db, QStringLiteral("drop table playlog"));
    SqlStatement::exec(db, QStringLiteral("insert into history (opendate) values ('2026-01-05')"));
    ASSERT_FALSE(db.tables().contains(QStringLiteral("playlog")));
    {
        PlayLog log(db);
        EXPECT_TRUE(db.tables().contains(QStringLiteral("playlog")));
    }
    PlayLog again(db);
    EXPECT_EQ(count(), 0);
    EXPECT_EQ(SqlStatement::fetchAll(db, QStringLiteral("select * from history")).size(), 1);
}

// Writes wait in the queue and go in one batch at most a second later; every field comes back
// as written, a subject with quotes and a newline included.
TEST_F(PlayLogTest, QueuedWritesGoInOneBatchAndReadBack)
{
    Schema::create(db);
    PlayLog log(db);
    QSignalSpy written(&log, &PlayLog::written);
    const QDateTime at(QDate(2026, 3, 2), QTime(8, 0, 1, 250));
    playlog::Record a = record(at, QStringLiteral("第一节, \"上课\"\n铃"));
    a.outcome = playlog::Outcome::Sounded;
    a.delayMs = 31;
    a.peak = 16000;
    playlog::Record b = record(at.addSecs(60), QStringLiteral("下课"));
    b.outcome = playlog::Outcome::Silent;
    b.trigger = playlog::Trigger::Manual;
    b.detail = QStringLiteral("没有声音");
    log.add(a);
    log.add(b);
    log.finish(a.key, at.addSecs(5), 17000);
    EXPECT_EQ(count(), 0) << "written on the caller's path";
    ASSERT_TRUE(written.wait(5000));
    EXPECT_EQ(written.count(), 1);
    EXPECT_EQ(log.queued(), 0);

    const QList<playlog::Record> rows = log.rows(at.date(), at.date());
    ASSERT_EQ(rows.size(), 2);
    EXPECT_EQ(rows[0].subject, a.subject);
    EXPECT_EQ(rows[0].launched, at);
    EXPECT_EQ(rows[0].ended, at.addSecs(5));
    EXPECT_EQ(rows[0].peak, 17000);
    EXPECT_EQ(rows[0].delayMs, 31);
    EXPECT_EQ(rows[0].timetable, QStringLiteral("夏季"));
    EXPECT_EQ(rows[0].entryId, 3);
    EXPECT_EQ(rows[0].trigger, playlog::Trigger::Auto);
    EXPECT_EQ(rows[1].outcome, playlog::Outcome::Silent);
    EXPECT_EQ(rows[1].trigger, playlog::Trigger::Manual);
    EXPECT_EQ(rows[1].detail, b.detail);
    EXPECT_FALSE(rows[1].ended.isValid());
    EXPECT_TRUE(log.rows(at.date().addDays(1), at.date().addDays(9)).isEmpty());
}

// A refused batch is kept whole and goes once the table takes it again.
TEST_F(PlayLogTest, RefusedBatchIsKeptForTheNextTry)
{
    Schema::create(db);
    PlayLog log(db);
    log.add(record(QDateTime(QDate(2026, 3, 2), QTime(8, 0)), QStringLiteral("a")));
    log.add(record(QDateTime(QDate(2026, 3, 2), QTime(9, 0)), QStringLiteral("b")));
    SqlStatement::exec(db, QStringLiteral("alter table playlog rename to playlog_away"));
    EXPECT_FALSE(log.flush());
    EXPECT_EQ(log.queued(), 2);
    EXPECT_FALSE(log.lastError().isEmpty());
    SqlStatement::exec(db, QStringLiteral("alter table playlog_away rename to playlog"));
    EXPECT_TRUE(log.flush());
    EXPECT_EQ(count(), 2);
}

// What is still queued is read with the written rows (a finish applied to a written row
// included), and the log's end writes it before it goes.
TEST_F(PlayLogTest, QueuedRowsAreReadAndWrittenAtTheEnd)
{
    Schema::create(db);
    const QDateTime at(QDate(2026, 3, 2), QTime(8, 0));
    {
        PlayLog log(db);
        QSignalSpy written(&log, &PlayLog::written);
        const playlog::Record first = record(at, QStringLiteral("a"));
        log.add(first);
        ASSERT_TRUE(written.wait(5000));
        log.add(record(at.addSecs(-60), QStringLiteral("b")));
        log.add(record(at.addDays(1), QStringLiteral("tomorrow")));
        log.finish(first.key, at.addSecs(9), 900);
        EXPECT_EQ(count(), 1);
        const QList<playlog::Record> rows = log.rows(at.date(), at.date());
        ASSERT_EQ(rows.size(), 2);
        EXPECT_EQ(rows[0].subject, QStringLiteral("b")) << "oldest first";
        EXPECT_EQ(rows[1].subject, QStringLiteral("a"));
        EXPECT_EQ(rows[1].ended, at.addSecs(9));
        EXPECT_EQ(rows[1].peak, 900);
        EXPECT_GE(log.queued(), 1);
    }
    EXPECT_EQ(count(), 3);
    EXPECT_EQ(SqlStatement::fetchAll(db, QStringLiteral("select peak from playlog where subject "
                                                        "= 'a'"))
                  .first()
                  .value(0)
                  .toInt(),
              900);
}

// Rows older than the kept days go; the boundary day stays.
TEST_F(PlayLogTest, PruneKeepsTheConfiguredDays)
{
    Schema::create(db);
    PlayLog log(db);
    const QDate today(2026, 3, 2);
    for (int age : {0, 1, 399, 400, 401, 800})
        log.add(record(QDateTime(today.addDays(-age), QTime(8, 0)), QString::number(age)));
    EXPECT_EQ(log.prune(today, 400), 2);
    QStringList left;
    for (const playlog::Record &r : log.rows(today.addDays(-1000), today))
        left << r.subject;
    EXPECT_EQ(left, QStringList({"400", "399", "1", "0"}));
    EXPECT_EQ(log.prune(today, 1), 2);
    EXPECT_EQ(count(), 2);
}

} // namespace
