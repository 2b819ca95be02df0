// The run stamp: its file as the play log's writer leaves it, and which passed bells it leaves
// to count as missed.
#include "scheduler/dayplan.h"
#include "services/playlog.h"
#include "services/runstamp.h"
#include "store/schema.h"
#include "store/sqlstatement.h"

#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace
{

const QDate kDay(2026, 1, 5);

QDateTime at(int h, int m, int s, int ms = 0)
{
    return QDateTime(kDay, QTime(h, m, s, ms));
}

// The writer stamps the time asked for last and the newest entry; without an entry table the
// time alone. A damaged file tells nothing it cannot read.
TEST(RunStamp, WrittenByThePlayLogsWriter)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString path = dir.filePath(runstamp::kFileName);
    {
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), "runstamp");
        db.setDatabaseName(dir.filePath("draft.dat"));
        ASSERT_TRUE(db.open());
        Schema::create(db);
        {
            PlayLog log(db);
            log.stampRun(path, at(8, 0, 0));
            for (int i = 0; i < 2; ++i)
                SqlStatement::exec(db, "insert into sch_det (name) values ('铃声')");
            log.stampRun(path, at(8, 1, 0, 250));
        }
        runstamp::Stamp stamp = runstamp::read(path);
        EXPECT_EQ(stamp.ran, at(8, 1, 0, 250));
        EXPECT_EQ(stamp.lastEntryId, 2);

        SqlStatement::exec(db, "drop table sch_det");
        {
            PlayLog log(db);
            log.stampRun(path, at(9, 0, 0));
        }
        stamp = runstamp::read(path);
        EXPECT_EQ(stamp.ran, at(9, 0, 0));
        EXPECT_EQ(stamp.lastEntryId, -1);
        db.close();
    }
    QSqlDatabase::removeDatabase("runstamp");

    const runstamp::Stamp damaged = runstamp::parse("ran=08:00\nlastentry=x\n");
    EXPECT_FALSE(damaged.ran.isValid());
    EXPECT_EQ(damaged.lastEntryId, -1);
    EXPECT_FALSE(runstamp::read(dir.filePath("none.txt")).ran.isValid());
}

// Three passed bells (ids 1..3, the last one made later): which of them fell due while nothing
// ran, by the stamp.
TEST(RunStamp, LeavesMissedOnlyWhatCameDueAfterTheLastRun)
{
    DayPlan plan;
    QList<EntryRecord> entries;
    for (const auto &[id, start] :
         QList<std::pair<int, QString>>{{1, "08:00:00"}, {2, "08:30:00"}, {3, "09:00:00"}}) {
        EntryRecord e;
        e.id = id;
        e.playtime = start;
        e.endtime = start.left(3) + "05:00";
        entries << e;
    }
    plan.getsgrid2data(entries);
    const QList<int> rows{1, 2, 3};
    const QDateTime now = at(10, 0, 0);
    struct Case {
        const char *what;
        runstamp::Stamp stamp;
        QList<int> expected;
    };
    const QList<Case> cases{
        {"no stamp", {}, {1, 2, 3}},
        {"ran until 08:20", {at(8, 20, 0), 3}, {2, 3}},
        {"ran over 08:30:01, the first second of the window", {at(8, 30, 1), 3}, {3}},
        {"stopped just before it", {at(8, 30, 0, 999), 3}, {2, 3}},
        {"the last entry made after the run", {at(8, 20, 0), 2}, {2}},
        {"entries unknown", {at(8, 20, 0), -1}, {2, 3}},
        {"a stamp from yesterday", {at(17, 0, 0).addDays(-1), 3}, {1, 2, 3}},
        {"a stamp later than now: the clock was set back", {at(11, 0, 0), 3}, {1, 2, 3}},
    };
    for (const Case &c : cases)
        EXPECT_EQ(runstamp::dueWhileNotRunning(plan, rows, kDay, now, c.stamp), c.expected)
            << c.what;
}

} // namespace
