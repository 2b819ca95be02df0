#include "scheduler/timetableshift.h"
#include "schedulerrig.h"

#include <optional>

namespace
{

TEST(ShiftTime, WrapsRoundMidnightBothWays)
{
    struct Case {
        const char *time;
        int minutes;
        const char *expected;
    } cases[] = {
        {"08:00:00", 5, "08:05:00"},       {"08:00:00", -5, "07:55:00"},
        {"08:00:00", 0, "08:00:00"},       {"08:30:15", 60, "09:30:15"},
        {"23:58:00", 5, "00:03:00"},  // past midnight: the next day's time of day
        {"00:03:00", -5, "23:58:00"}, // before midnight: the previous day's time of day
        {"00:00:00", -60, "23:00:00"},     {"23:59:59", 1, "00:00:59"},
        {"12:00:00", 24 * 60, "12:00:00"}, {"12:00:00", -3 * 24 * 60 - 1, "11:59:00"},
    };
    for (const Case &c : cases)
        EXPECT_EQ(timeshift::shiftTime(c.time, c.minutes), QString(c.expected))
            << c.time << " " << c.minutes;
}

TEST(ShiftTime, TextsThatAreNoTimeOfDayAreRefused)
{
    for (const char *bad :
         {"", "8:00:00", "08:00", "08:00:00 ", "08:00:00x", "24:00:00", "08:60:00", "08:00:60",
          "-1:00:00", "ab:cd:ef", "08-00-00", "０８:００:００"})
        EXPECT_EQ(timeshift::shiftTime(bad, 5), std::nullopt) << bad;
    EXPECT_EQ(timeshift::readTime("23:59:59"), 86399);
    EXPECT_EQ(timeshift::readTime("00:00:00"), 0);
}

// The shift over the real scheduler: a timetable in the store, today's plan built from it.
class Shift : public SchedulerRig
{
protected:
    void SetUp() override
    {
        SchedulerRig::SetUp();
        tdm.addTimetable(QStringLiteral("作息"));
    }

    void store(const QList<PlanRow> &rows)
    {
        for (const EntryRecord &r : records(rows)) {
            EntryRecord e = r;
            e.id = 0;
            e.scheduling = QStringLiteral("作息");
            ASSERT_TRUE(tdm.appendEntry(e));
        }
        scheduler.startup(0, true, true);
    }

    // "start-end" of every plan row.
    QStringList times() const
    {
        QStringList out;
        const DayPlan &p = scheduler.dayPlan();
        for (int r = 1; r <= p.entryCount(); ++r)
            out << p.cell(r, DayPlan::Start) + "-" + p.cell(r, DayPlan::End);
        return out;
    }
    QStringList storedTimes()
    {
        QStringList out;
        QSqlQuery q(QSqlDatabase::database(tdm.Conn1().connectionName()));
        EXPECT_TRUE(q.exec("select playtime, endtime from sch_det order by playtime"));
        while (q.next())
            out << q.value(0).toString() + "-" + q.value(1).toString();
        return out;
    }

    TimetableShift::Outcome advance(int m, bool onlyLater = false)
    {
        return shift.apply(TimetableShift::Advance, m, onlyLater);
    }
    TimetableShift::Outcome postpone(int m, bool onlyLater = false)
    {
        return shift.apply(TimetableShift::Postpone, m, onlyLater);
    }
    TimetableShift::Outcome restore() { return shift.apply(TimetableShift::Restore, 5, false); }

    TimetableShift shift{scheduler, clock};
};

void expectInfo(const TimetableShift::Outcome &o, const QString &message)
{
    EXPECT_EQ(o.kind, TimetableShift::Outcome::Info);
    EXPECT_EQ(o.message, message);
}

TEST_F(Shift, MovesEveryRowInMemoryAndReportsTheTotalOfThisShowing)
{
    store({{"08:00:00", "08:45:00"}, {"09:00:00", "09:45:00"}});
    at(7, 0, 0);
    shift.FormShow();
    expectInfo(advance(5), "整体提前了：5分钟 !");
    EXPECT_EQ(times(), QStringList({"07:55:00-08:40:00", "08:55:00-09:40:00"}));
    expectInfo(postpone(5), "整体提前了：0分钟 !"); // back where it was: an advance of 0
    EXPECT_EQ(times(), QStringList({"08:00:00-08:45:00", "09:00:00-09:45:00"}));
    expectInfo(postpone(10), "整体推迟了：10分钟 !");
    expectInfo(postpone(0), "整体推迟了：10分钟 !");
    EXPECT_EQ(times(), QStringList({"08:10:00-08:55:00", "09:10:00-09:55:00"}));
    EXPECT_EQ(shift.shiftTotalMinutes(), 10);
    // The stored timetable is never written.
    EXPECT_EQ(storedTimes(), QStringList({"08:00:00-08:45:00", "09:00:00-09:45:00"}));

    // A restore brings the stored times back and keeps the total; showing again resets it.
    expectInfo(restore(), "作息表时间已还原!");
    EXPECT_EQ(times(), QStringList({"08:00:00-08:45:00", "09:00:00-09:45:00"}));
    EXPECT_EQ(shift.shiftTotalMinutes(), 10);
    shift.FormShow();
    expectInfo(advance(0), "整体提前了：0分钟 !");
    EXPECT_TRUE(dialogs.shown().isEmpty());
}

TEST_F(Shift, WithoutEntryRowsStillReports)
{
    store({});
    shift.FormShow();
    expectInfo(postpone(5), "整体推迟了：5分钟 !");
    expectInfo(restore(), "作息表时间已还原!");
    EXPECT_EQ(scheduler.dayPlan().entryCount(), 0);
}

TEST_F(Shift, PostponedPastMidnightTheRowIsNeverDue)
{
    store({{"23:50:00", "23:58:00"}});
    at(23, 0, 0);
    postpone(5);
    EXPECT_EQ(times(), QStringList{"23:55:00-00:03:00"});
    EXPECT_EQ(mark(1), "√") << "its end text now lies before the present";
    // Even unmarked it never opens: no time of day lies after its start and before its end.
    scheduler.dayPlan().setMark(1, QString());
    for (const auto &[h, m] : {std::pair{23, 56}, {23, 59}, {0, 1}}) {
        at(h, m, 0, h == 0 ? 1 : 0);
        tick();
        EXPECT_EQ(mark(1), "") << h << ":" << m;
    }
    EXPECT_FALSE(playing());
}

TEST_F(Shift, MarksFollowTheNewTimes)
{
    // At 10:00 rows 1 and 2 are over after an advance by 10 (ends 09:58 and 09:55); row 2 is
    // for rainy days only and is skipped in sunny mode; row 3 has rung already; row 4 is to
    // come.
    store({{"09:00:00", "10:08:00"},
           {"09:30:00", "10:05:00", "/srv/bells/ring.mp3", "单曲播放", "1234567", "仅雨天"},
           {"09:50:00", "10:20:00"},
           {"10:30:00", "11:00:00"}});
    at(10, 0, 0);
    scheduler.dayPlan().setMark(3, DayPlan::kDone);

    advance(10);
    EXPECT_EQ(marks(scheduler.dayPlan()), QStringList({"√", "×", "√", ""}))
        << "rows whose end moved into the past are marked without playing";
    EXPECT_FALSE(playing());

    // Postponed back over the present, the marked rows stay marked and do not play again.
    postpone(30);
    EXPECT_EQ(times()[2], "10:10:00-10:40:00");
    for (int m : {0, 15}) {
        at(10, m, 0);
        tick();
    }
    EXPECT_EQ(marks(scheduler.dayPlan()), QStringList({"√", "×", "√", ""}));
    EXPECT_FALSE(playing());
}

TEST_F(Shift, PostponementOverThePresentMakesAnUnmarkedRowDue)
{
    const QString bell = track("ring.mp3");
    store({{"09:40:00", "09:58:00", bell}}); // the start-up marks nothing yet
    at(10, 0, 0);
    postpone(5);
    EXPECT_EQ(mark(1), "") << "not over any more: nothing to mark";
    tick();
    EXPECT_EQ(mark(1), "√");
    EXPECT_EQ(playingPath(), bell);
}

TEST_F(Shift, OnlyTheBellsStillToCome)
{
    // Now 10:00:00. Only rows whose start is after now move; a row starting this very second
    // has begun.
    store({{"08:00:00", "08:45:00"},
           {"09:50:00", "10:10:00"},
           {"10:00:00", "10:30:00"},
           {"10:00:01", "10:40:00"},
           {"11:00:00", "11:45:00"},
           {"23:58:00", "23:59:00"}});
    at(10, 0, 0);
    struct Case {
        TimetableShift::Action action;
        int minutes;
        QString message;
        QStringList expected;
    } cases[] = {
        {TimetableShift::Postpone,
         5,
         "整体推迟了：5分钟 !\n（本次只调整了此后的 3 个铃声）",
         {"08:00:00-08:45:00", "09:50:00-10:10:00", "10:00:00-10:30:00", "10:05:01-10:45:00",
          "11:05:00-11:50:00", "00:03:00-00:04:00"}},
        // Advanced, a bell still to come may move into the past: it is then due (its window
        // is open) or marked (its end has passed).
        {TimetableShift::Advance,
         10,
         "整体提前了：10分钟 !\n（本次只调整了此后的 3 个铃声）",
         {"08:00:00-08:45:00", "09:50:00-10:10:00", "10:00:00-10:30:00", "09:50:01-10:30:00",
          "10:50:00-11:35:00", "23:48:00-23:49:00"}},
    };
    for (const Case &c : cases) {
        scheduler.Comb1Change();
        shift.FormShow();
        expectInfo(shift.apply(c.action, c.minutes, true), c.message);
        EXPECT_EQ(times(), c.expected) << c.minutes;
    }
    // After the advance: row 1 is over and marked; row 4, moved into the past but still open,
    // is due at the next tick like row 2; row 3 began this very second and is not open yet.
    EXPECT_EQ(marks(scheduler.dayPlan()), QStringList({"√", "", "", "", "", ""}));
    tick();
    EXPECT_EQ(marks(scheduler.dayPlan()), QStringList({"√", "√", "", "√", "", ""}));
}

TEST_F(Shift, ACellThatIsNoTimeChangesNothing)
{
    store({{"08:00:00", "08:45:00"}, {"09:00:00", "09:45:00"}, {"10:00:00", "10:45:00"}});
    at(12, 0, 0);
    scheduler.dayPlan().setCell(2, DayPlan::End, "9:45");
    shift.FormShow();
    const TimetableShift::Outcome o = postpone(5);
    EXPECT_EQ(o.kind, TimetableShift::Outcome::Warning);
    EXPECT_TRUE(o.message.contains("第 2 行")) << o.message.toStdString();
    EXPECT_TRUE(o.message.contains("9:45")) << o.message.toStdString();
    EXPECT_EQ(times(), QStringList({"08:00:00-08:45:00", "09:00:00-9:45", "10:00:00-10:45:00"}));
    EXPECT_EQ(marks(scheduler.dayPlan()), QStringList({"", "", ""}))
        << "nothing marked: the shift did not happen";
    EXPECT_EQ(shift.shiftTotalMinutes(), 0);
}

TEST_F(Shift, RestoreFromAnUnreadableStoreSaysNoRestore)
{
    store({{"08:00:00", "08:45:00"}});
    at(7, 0, 0);
    postpone(5);
    raw(QStringLiteral("drop table sch_det"));
    const TimetableShift::Outcome o = restore();
    EXPECT_EQ(o.kind, TimetableShift::Outcome::None);
    ASSERT_EQ(dialogs.shown().size(), 1);
    EXPECT_EQ(dialogs.shown()[0].kind, "error");
    EXPECT_EQ(times(), QStringList{"08:05:00-08:50:00"}) << "the plan stays as it was";
}

} // namespace
