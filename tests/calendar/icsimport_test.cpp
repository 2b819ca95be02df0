// Holiday calendars from ICS files: what becomes a no-broadcast date or a make-up workday,
// what is skipped and counted, what is refused whole, and that an import is all or nothing and
// a second one changes nothing.
#include "calendar/icsimport.h"

#include "store/calendartables.h"
#include "store/sqlstatement.h"
#include "store/tdm.h"

#include <QFile>
#include <QSqlRecord>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace
{
namespace ct = calendartables;

// The events go in as they are, so each must already end with a line break, or END:VCALENDAR would
// run on from its last line.
QByteArray calendarOf(const QByteArray &events)
{
    return "BEGIN:VCALENDAR\r\nVERSION:2.0\r\nPRODID:-//test//holidays//CN\r\n" + events +
           "END:VCALENDAR\r\n";
}

// The UID is a hash of the event's own lines, so different events in one calendar get different
// UIDs without the caller naming them. The lines must end with \r\n here too.
QByteArray event(const QByteArray &lines)
{
    return "BEGIN:VEVENT\r\nUID:" + QByteArray::number(qHash(lines)) + "@test\r\n" + lines +
           "END:VEVENT\r\n";
}

// National Day 2026: 1 to 7 October off (Thursday to Wednesday); Sunday 27 September and
// Saturday 10 October are make-up workdays, one marked in its summary, one by a category.
const QByteArray kNationalDay = calendarOf(
    event("SUMMARY:国庆节\r\nDTSTART;VALUE=DATE:20261001\r\nDTEND;VALUE=DATE:20261008\r\n") +
    event("SUMMARY:国庆节补班\r\nDTSTART;VALUE=DATE:20260927\r\n") +
    event("SUMMARY:调休\r\nCATEGORIES:上班\r\nDTSTART;VALUE=DATE:20261010\r\n"
          "DTEND;VALUE=DATE:20261011\r\n"));

TEST(IcsImport, AllDayEventsBecomeNoBroadcastDatesAndWorkdaysMakeUpDays)
{
    const calendar::IcsPlan plan = calendar::readIcs(kNationalDay);
    ASSERT_TRUE(plan.error.isEmpty()) << plan.error.toStdString();
    // Stops the test on a wrong count, because first() and last() below may not be called on an
    // empty list.
    ASSERT_EQ(plan.noBroadcast.size(), 7);
    EXPECT_EQ(plan.noBroadcast.first().date, QDate(2026, 10, 1));
    EXPECT_EQ(plan.noBroadcast.last().date, QDate(2026, 10, 7)) << "DTEND is exclusive";
    EXPECT_EQ(plan.noBroadcast.first().note, QStringLiteral("国庆节"));
    ASSERT_EQ(plan.makeup.size(), 2);
    // Each runs as the nearest holiday weekday no other make-up day took.
    EXPECT_EQ(plan.makeup[0].date, QDate(2026, 9, 27));
    // Weekdays are numbered as in QDate, Monday 1 to Sunday 7. From 27 September the nearest day
    // off is 1 October, four days on, hence 4.
    EXPECT_EQ(plan.makeup[0].weekday, 4); // Thursday 1 October
    EXPECT_EQ(plan.makeup[1].date, QDate(2026, 10, 10));
    // From 10 October the nearest day off is 7 October, three days back.
    EXPECT_EQ(plan.makeup[1].weekday, 3); // Wednesday 7 October
    const QString shown = calendar::describe(plan);
    EXPECT_TRUE(shown.contains(QStringLiteral("7 个不播音日")));
    EXPECT_TRUE(shown.contains(QStringLiteral("2026-09-27 星期日  调休上课，按星期四的课表打铃")));
}

TEST(IcsImport, AnXPropertyNamingAWorkdayMarksAMakeUpDay)
{
    const calendar::IcsPlan plan = calendar::readIcs(calendarOf(
        event("SUMMARY:劳动节\r\nDTSTART;VALUE=DATE:20260501\r\n") +
        event("SUMMARY:Labour day shift\r\nX-WORKDAY:TRUE\r\nDTSTART;VALUE=DATE:20260509\r\n") +
        event("SUMMARY:not work\r\nX-WORKDAY:FALSE\r\nDTSTART;VALUE=DATE:20260510\r\n")));
    ASSERT_EQ(plan.makeup.size(), 1);
    // Sunday 10 May is also a day off here and only one day away, yet the expected weekday comes
    // from 1 May: a weekend day off is no weekday to stand in for.
    EXPECT_EQ(plan.makeup.first().date, QDate(2026, 5, 9));
    EXPECT_EQ(plan.makeup.first().weekday, 5); // Friday 1 May
    // 1 May and 10 May: with X-WORKDAY:FALSE the event counts as an ordinary day off.
    EXPECT_EQ(plan.noBroadcast.size(), 2);
}

TEST(IcsImport, EventsThatAreNotPlainDatesAreSkippedAndCounted)
{
    const calendar::IcsPlan plan = calendar::readIcs(calendarOf(
        event("SUMMARY:元旦\r\nDTSTART;VALUE=DATE:20260101\r\n") +
        event("SUMMARY:每周例会\r\nDTSTART;VALUE=DATE:20260105\r\nRRULE:FREQ=WEEKLY\r\n") +
        event("SUMMARY:会议\r\nDTSTART;TZID=Asia/Shanghai:20260106T090000\r\n"
              "DTEND;TZID=Asia/Shanghai:20260106T100000\r\n") +
        event("SUMMARY:UTC\r\nDTSTART:20260107T000000Z\r\n") + event("SUMMARY:没有日期\r\n")));
    // Skipped events are no error; the rest of the calendar is still used.
    ASSERT_TRUE(plan.error.isEmpty());
    ASSERT_EQ(plan.noBroadcast.size(), 1);
    EXPECT_EQ(plan.noBroadcast.first().date, QDate(2026, 1, 1));
    EXPECT_EQ(plan.skippedRecurring, 1);
    // One event with a time zone and one in UTC; both carry a time of day.
    EXPECT_EQ(plan.skippedTimed, 2);
    EXPECT_EQ(plan.skippedUndated, 1);
    // The text gives the sum of the three counters, 1 + 2 + 1.
    EXPECT_TRUE(calendar::describe(plan).contains(QStringLiteral("跳过 4 个事件")));
}

TEST(IcsImport, FilesThatAreNoCalendarAreRefusedWhole)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString huge = dir.filePath("huge.ics");
    {
        // The inner block closes the file before readIcsFile() opens it. resize() gives it its 10
        // MB without any data being built in memory.
        QFile f(huge);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        ASSERT_TRUE(f.resize(10 * 1024 * 1024));
    }
    // The reads run while this array is being initialised, so the huge file has to exist by now.
    struct Case {
        const char *name;
        calendar::IcsPlan plan;
        const char *says;
    } cases[] = {
        {"empty", calendar::readIcs(""), "空"},
        {"blank", calendar::readIcs("  \r\n"), "空"},
        {"not ICS", calendar::readIcs("date,holiday\n2026-10-01,国庆节\n"), "不是 ICS"},
        {"a bare event", calendar::readIcs(event("DTSTART;VALUE=DATE:20261001\r\n")), "不是 ICS"},
        {"10 MB", calendar::readIcsFile(huge), "太大"},
        {"missing file", calendar::readIcsFile(dir.filePath("none.ics")), "无法打开"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_TRUE(c.plan.error.contains(QString::fromUtf8(c.says))) << c.plan.error.toStdString();
        // A refused file leaves nothing in the plan that could be applied by mistake.
        EXPECT_TRUE(c.plan.empty());
    }
}

// Gives each test a database of its own in a fresh temporary folder, so rows from one test can't
// reach the next.
class IcsApply : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(dir.isValid());
        // Creates the database the tests reach through Conn1(). A failed ASSERT in SetUp() keeps
        // the test body from running.
        ASSERT_TRUE(tdm.DataModuleCreate()) << tdm.lastError().toStdString();
    }
    // Every calendar row, for comparing the whole state.
    QStringList dump()
    {
        // One line per row, cells joined by '|', tables in a fixed order and rows by date, so two
        // dumps are equal exactly when the selected contents are.
        QStringList out;
        for (const char *sql :
             {"select date, mp3 from holiday order by date",
              "select * from holiday_note order by date", "select * from makeup_day order by date",
              "select * from special_day order by date"})
            for (const QSqlRecord &r : SqlStatement::fetchAll(tdm.Conn1(), sql)) {
                QStringList cells;
                for (int i = 0; i < r.count(); ++i)
                    cells << r.value(i).toString();
                out << cells.join('|');
            }
        return out;
    }
    // Must stay above tdm, which takes its path from it; members are destroyed in reverse, so tdm
    // goes before the folder is removed.
    QTemporaryDir dir;
    TDM tdm{dir.path()};
};

TEST_F(IcsApply, ASecondImportOfTheSameFileChangesNothing)
{
    const calendar::IcsPlan plan = calendar::readIcs(kNationalDay);
    const calendar::IcsResult first = calendar::apply(tdm.Conn1(), plan);
    // Seven no-broadcast dates and two make-up days.
    EXPECT_EQ(first.added, 9);
    const QStringList after = dump();
    // A no-broadcast date takes two rows, one in holiday and one in holiday_note; a make-up day
    // takes one.
    EXPECT_EQ(after.size(), 7 + 7 + 2);
    const calendar::IcsResult second = calendar::apply(tdm.Conn1(), plan);
    EXPECT_EQ(second.added, 0);
    EXPECT_EQ(second.unchanged, 9);
    EXPECT_EQ(dump(), after);
}

TEST_F(IcsApply, DatesHoldingAnotherKindAreLeftAloneAndCounted)
{
    // Occupies two of the nine dates beforehand: 2 October, which the plan wants silent, as a
    // special day, and 27 September, which it wants as a make-up day, as a no-broadcast date. That
    // leaves 9 - 2 = 7 to add.
    ct::putSpecialDay(tdm.Conn1(), {QDate(2026, 10, 2), QStringLiteral("考试"), {}});
    ct::putNoBroadcast(tdm.Conn1(), {QDate(2026, 9, 27), QStringLiteral("校庆")});
    const calendar::IcsResult result =
        calendar::apply(tdm.Conn1(), calendar::readIcs(kNationalDay));
    EXPECT_EQ(result.conflicts, 2);
    EXPECT_EQ(result.added, 7);
    EXPECT_FALSE(ct::noBroadcast(tdm.Conn1(), QDate(2026, 10, 2)));
    EXPECT_FALSE(ct::makeupDay(tdm.Conn1(), QDate(2026, 9, 27)));
}

TEST_F(IcsApply, HolidayRowsAlreadyThereAreSetNotDuplicated)
{
    // Rows as older copies stored them: a date with a midnight time, one with music on.
    SqlStatement::exec(tdm.Conn1(), "insert into holiday (date, mp3) values (:d, 0)",
                       {{":d", "2026-10-03 00:00:00"}});
    SqlStatement::exec(tdm.Conn1(), "insert into holiday (date, mp3) values (:d, 0)",
                       {{":d", "2026/10/4"}});
    const calendar::IcsResult result =
        calendar::apply(tdm.Conn1(), calendar::readIcs(kNationalDay));
    // Both old rows count as added, not unchanged.
    EXPECT_EQ(result.added, 9);
    // Seven rows, not nine: 3 and 4 October are recognised despite their different spelling, so no
    // second row appears beside the old ones.
    EXPECT_EQ(SqlStatement::fetchAll(tdm.Conn1(), "select * from holiday").size(), 7);
    const auto quiet = ct::noBroadcastDays(tdm.Conn1(), QDate(2026, 10, 1), QDate(2026, 10, 7));
    ASSERT_EQ(quiet.size(), 7);
    // Index 2 is the third day from 1 October, the one stored with a midnight time; it now has the
    // imported note as well.
    EXPECT_EQ(quiet.at(2).date, QDate(2026, 10, 3));
    EXPECT_EQ(quiet.at(2).note, QStringLiteral("国庆节"));
}

TEST_F(IcsApply, ProgressCountsEveryDateAndStoppingPartWayWritesNothing)
{
    const calendar::IcsPlan plan = calendar::readIcs(kNationalDay);
    QList<QPair<int, int>> seen;
    // Returning true lets the import go on; returning false stops it, as the second half of this
    // test does.
    calendar::apply(tdm.Conn1(), plan, [&](int done, int total) {
        seen << qMakePair(done, total);
        return true;
    });
    ASSERT_EQ(seen.size(), 9);
    EXPECT_EQ(seen.first(), qMakePair(1, 9));
    EXPECT_EQ(seen.last(), qMakePair(9, 9));

    // Empties the three tables the first import filled, so that any row found at the end must come
    // from the stopped one.
    SqlStatement::exec(tdm.Conn1(), "delete from holiday");
    SqlStatement::exec(tdm.Conn1(), "delete from holiday_note");
    SqlStatement::exec(tdm.Conn1(), "delete from makeup_day");
    // Says stop at the eighth of nine dates. apply() then throws instead of returning a partial
    // result, and the dates handled before must be gone again.
    EXPECT_ANY_THROW(calendar::apply(tdm.Conn1(), plan, [](int done, int) { return done < 8; }));
    EXPECT_TRUE(dump().isEmpty()) << dump().join(", ").toStdString();
}

TEST_F(IcsApply, AFailureWritesNothing)
{
    // A note table that refuses one of the notes stops the import part-way; nothing stays.
    SqlStatement::exec(tdm.Conn1(), "drop table holiday_note");
    SqlStatement::exec(tdm.Conn1(), "create table holiday_note (date varchar(10) primary key, "
                                    "note text check (note <> '国庆节'))");
    calendar::IcsPlan plan = calendar::readIcs(kNationalDay);
    // Puts a date whose note the table accepts ahead of the refused ones, so that the import has
    // something to undo when it fails.
    plan.noBroadcast.prepend({QDate(2026, 9, 30), QStringLiteral("前一天")});
    EXPECT_ANY_THROW(calendar::apply(tdm.Conn1(), plan));
    EXPECT_TRUE(dump().isEmpty()) << dump().join(", ").toStdString();
}
} // namespace
