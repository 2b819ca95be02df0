// The calendar at the start and at the day rollover: a no-broadcast date is silent, a special
// day runs its own timetable, a make-up workday rings the bells of the weekday it runs as.
#include "schedulerrig.h"

#include "store/calendartables.h"

namespace
{
namespace ct = calendartables;

class CalendarDay : public SchedulerRig
{
protected:
    // 2026-01-10 is a Saturday.
    static QDate saturday() { return monday().addDays(5); }

    void SetUp() override
    {
        SchedulerRig::SetUp();
        tdm.addTimetable(QStringLiteral("作息"));
        tdm.addTimetable(QStringLiteral("考试"));
        add(QStringLiteral("作息"),
            {"08:00:00", "08:00:30", track("daily.mp3"), "单曲播放", "12345"});
        add(QStringLiteral("考试"),
            {"09:00:00", "09:00:30", track("exam.mp3"), "单曲播放", "1234567"});
    }
    void add(const QString &timetable, const PlanRow &row)
    {
        EntryRecord e = row.record();
        e.scheduling = timetable;
        ASSERT_TRUE(tdm.appendEntry(e));
    }
    QStringList planStarts() const
    {
        QStringList out;
        for (int r = 1; r <= scheduler.dayPlan().entryCount(); ++r)
            out << scheduler.dayPlan().cell(r, DayPlan::Start);
        return out;
    }
    // Starts on `day` (days after monday()) at 07:00, or rolls over into it.
    void startOn(int day)
    {
        at(7, 0, 0, day);
        scheduler.startup(0, true, true);
    }
    void rollInto(int day)
    {
        at(7, 0, 0, day - 1);
        scheduler.startup(0, true, true);
        settings.writeOpendate(monday().addDays(day - 1).toString(QStringLiteral("yyyy-MM-dd")));
        at(0, 0, 30, day);
        scheduler.chk_loginTimer();
    }
    // Ticks from 07:59:58 to `until`; returns the path that played.
    QString runUntil(const QTime &from, const QTime &until, int day)
    {
        QString heard;
        for (QTime t = from; t <= until; t = t.addSecs(1)) {
            at(t.hour(), t.minute(), t.second(), day);
            tick();
            if (playing())
                heard = playingPath();
        }
        return heard;
    }
};

TEST_F(CalendarDay, WithoutExceptionsTheActiveTimetableRunsOnItsWeekday)
{
    for (bool rollover : {false, true}) {
        SCOPED_TRACE(rollover ? "rollover" : "start");
        rollover ? rollInto(1) : startOn(1);
        EXPECT_EQ(planStarts(), QStringList({"08:00:00"}));
        EXPECT_FALSE(scheduler.modes().noMusicToday());
        EXPECT_EQ(scheduler.calendarDay().weekday, 2);
        EXPECT_TRUE(runUntil(QTime(7, 59, 58), QTime(8, 0, 2), 1).endsWith("daily.mp3"));
        engine.mp3_stopClick();
    }
}

TEST_F(CalendarDay, ANoBroadcastDateIsSilentFromTheStartAndFromTheRollover)
{
    ct::putNoBroadcast(tdm.Conn1(), {monday().addDays(1), QStringLiteral("校庆")});
    ct::putSpecialDay(tdm.Conn1(), {monday().addDays(1), QStringLiteral("考试"), {}});
    for (bool rollover : {false, true}) {
        SCOPED_TRACE(rollover ? "rollover" : "start");
        rollover ? rollInto(1) : startOn(1);
        EXPECT_TRUE(scheduler.modes().noMusicToday());
        EXPECT_TRUE(runUntil(QTime(7, 59, 58), QTime(9, 0, 2), 1).isEmpty());
    }
    // The next, ordinary date rings again.
    settings.writeOpendate(QStringLiteral("2026-01-06"));
    at(0, 0, 30, 2);
    scheduler.chk_loginTimer();
    EXPECT_FALSE(scheduler.modes().noMusicToday());
    EXPECT_TRUE(runUntil(QTime(7, 59, 58), QTime(8, 0, 2), 2).endsWith("daily.mp3"));
}

TEST_F(CalendarDay, ASpecialDayRunsItsTimetableAndNotTheActiveOne)
{
    ct::putSpecialDay(tdm.Conn1(), {monday().addDays(1), QStringLiteral("考试"), {}});
    for (bool rollover : {false, true}) {
        SCOPED_TRACE(rollover ? "rollover" : "start");
        rollover ? rollInto(1) : startOn(1);
        EXPECT_EQ(planStarts(), QStringList({"09:00:00"}));
        EXPECT_EQ(scheduler.activeTimetableName(), QStringLiteral("作息")); // the choice stays
        EXPECT_TRUE(runUntil(QTime(7, 59, 58), QTime(8, 0, 5), 1).isEmpty());
        EXPECT_TRUE(runUntil(QTime(8, 59, 58), QTime(9, 0, 2), 1).endsWith("exam.mp3"));
        engine.mp3_stopClick();
        // The timetable list closing again (getschlist) keeps the special day's timetable.
        scheduler.getschlist();
        scheduler.getsgrid2data();
        EXPECT_EQ(planStarts(), QStringList({"09:00:00"}));
    }
    // The day after, the active timetable is back.
    settings.writeOpendate(QStringLiteral("2026-01-06"));
    at(0, 0, 30, 2);
    scheduler.chk_loginTimer();
    EXPECT_EQ(planStarts(), QStringList({"08:00:00"}));
}

TEST_F(CalendarDay, ASpecialDayWhoseTimetableIsGoneRunsTheActiveOneWithAStatusLine)
{
    ct::putSpecialDay(tdm.Conn1(), {monday().addDays(1), QStringLiteral("旧考试表"), {}});
    startOn(1);
    EXPECT_EQ(planStarts(), QStringList({"08:00:00"}));
    EXPECT_TRUE(status.panel(StatusBarModel::kPanels - 1).contains(QStringLiteral("旧考试表")));
}

TEST_F(CalendarDay, AMakeUpSaturdayRingsTheBellsOfTheWeekdayItRunsAs)
{
    // On a plain Saturday the Monday-to-Friday bell is silent.
    startOn(5);
    EXPECT_TRUE(runUntil(QTime(7, 59, 58), QTime(8, 0, 3), 5).isEmpty());

    ct::putMakeupDay(tdm.Conn1(), {saturday(), 1, QStringLiteral("调休")});
    for (bool rollover : {false, true}) {
        SCOPED_TRACE(rollover ? "rollover" : "start");
        rollover ? rollInto(5) : startOn(5);
        EXPECT_EQ(scheduler.calendarDay().weekday, 1);
        EXPECT_TRUE(runUntil(QTime(7, 59, 58), QTime(8, 0, 2), 5).endsWith("daily.mp3"));
        engine.mp3_stopClick();
    }
}

TEST_F(CalendarDay, PickingAnotherTimetableOnASpecialDayRunsThePick)
{
    tdm.addTimetable(QStringLiteral("夏季"));
    add(QStringLiteral("夏季"), {"10:00:00", "10:00:30", track("summer.mp3")});
    ct::putSpecialDay(tdm.Conn1(), {monday().addDays(1), QStringLiteral("考试"), {}});
    startOn(1);
    ASSERT_EQ(planStarts(), QStringList({"09:00:00"}));
    // The same timetable again (as the restore of a temporary shift does) keeps the special day.
    scheduler.Comb1().selectedIndex = 0;
    scheduler.Comb1Change();
    EXPECT_EQ(planStarts(), QStringList({"09:00:00"}));
    scheduler.Comb1().select(2);
    scheduler.Comb1Change();
    EXPECT_EQ(planStarts(), QStringList({"10:00:00"}));
}
} // namespace
