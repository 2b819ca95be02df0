/*
 * Checks what the scheduler does when the date changes while the program runs, and at a start on a
 * date listed in the holiday table. The tests set the stored open date and the manual clock, then
 * call chk_loginTimer by hand; when the two dates differ, it rebuilds the day plan, marks passed
 * rows and looks up the holiday table. That order matters, because passed rows are marked under
 * the old no-music flag. A second fixture pauses the bell system after a launch and drives the
 * player and sequencer timers over midnight.
 */
#include "schedulerrig.h"

namespace
{

// Plan rows count from 1: row 1 is open from 00:00 to 00:30 and has a file, row 2 from 07:00 to
// 07:30 and is given none. The clock time a test picks decides which of them have passed.
class Rollover : public SchedulerRig
{
protected:
    void SetUp() override
    {
        SchedulerRig::SetUp();
        tdm.addTimetable(QStringLiteral("作息"));
        PlanRow early{"00:00:00", "00:30:00", track("early.mp3")};
        PlanRow morning{"07:00:00", "07:30:00"};
        for (const PlanRow &row : {early, morning}) {
            EntryRecord e = row.record();
            e.scheduling = QStringLiteral("作息");
            ASSERT_TRUE(tdm.appendEntry(e));
        }
        // The entries must be in the store before this call, which builds the day plan from the
        // timetable at position 0.
        scheduler.startup(0, true, true);
        ASSERT_EQ(scheduler.dayPlan().entryCount(), 2);
    }
    void holiday(const QDate &date, const QVariant &mp3)
    {
        raw(QStringLiteral("insert into holiday (date, mp3) values (?, ?)"), {date, mp3});
    }
};

TEST_F(Rollover, SameDateDoesNothing)
{
    settings.writeOpendate(QStringLiteral("2026-01-05"));
    scheduler.dayPlan().setMark(1, DayPlan::kDone);
    scheduler.modes().setNoMusicToday(true);
    // Both windows are over by 09:00, so the empty mark on row 2 shows that no passed row was
    // marked.
    at(9, 0, 0);
    scheduler.chk_loginTimer();
    EXPECT_EQ(marks(scheduler.dayPlan()), QStringList({"√", ""}));
    EXPECT_TRUE(scheduler.modes().noMusicToday());
}

TEST_F(Rollover, NewDateRebuildsMarksAndLooksUpTheHolidayTable)
{
    const QDate tuesday = monday().addDays(1);
    struct Case {
        const char *name;
        QList<QPair<QDate, QVariant>> rows;
        bool noMusic;
    } cases[] = {
        {"no records", {}, false},
        {"today, no music", {{tuesday, -1}}, true},
        {"today, music", {{tuesday, 0}}, false},
        {"today, empty text", {{tuesday, QStringLiteral("")}}, false},
        {"another date", {{monday(), -1}, {tuesday.addDays(1), -1}}, false},
    };
    for (const Case &c : cases) {
        raw(QStringLiteral("delete from holiday"));
        for (const auto &r : c.rows)
            holiday(r.first, r.second);
        // The previous case left 2026-01-06 in the settings; without this reset the timer would
        // find the same date and do nothing.
        settings.writeOpendate(QStringLiteral("2026-01-05"));
        // Starting from the opposite of the expected flag forces the lookup to change it. It also
        // decides the marks: in "no records" the flag is still true during the marking, so both
        // rows stay empty; in "today, no music" it is still false, so both get "√".
        scheduler.modes().setNoMusicToday(!c.noMusic);
        scheduler.dayPlan().setMark(2, DayPlan::kSkipped); // yesterday's mark
        at(7, 45, 0, 1);
        scheduler.chk_loginTimer();
        EXPECT_EQ(settings.readOpendate(), "2026-01-06") << c.name;
        EXPECT_EQ(scheduler.modes().noMusicToday(), c.noMusic) << c.name;
        // Rebuilt, then the passed rows marked, with the flag as it stood before the lookup.
        EXPECT_EQ(marks(scheduler.dayPlan()),
                  c.noMusic ? QStringList({"√", "√"}) : QStringList({"", ""}))
            << c.name;
    }
}

TEST_F(Rollover, AStartOnANoBroadcastDateIsSilent)
{
    struct Case {
        QVariant date;
        QVariant mp3;
        bool noMusic;
    } cases[] = {
        {QStringLiteral("2026/1/5"), -1, true},
        {QStringLiteral("2026-01-05 00:00:00"), -1, true},
        {QStringLiteral("2026/1/5"), 0, false},
        {QStringLiteral("2026/1/6"), -1, false},
    };
    for (const Case &c : cases) {
        raw(QStringLiteral("delete from holiday"));
        // Bound as text instead of through holiday(), to cover dates without leading zeros or with
        // a time part.
        raw(QStringLiteral("insert into holiday (date, mp3) values (?, ?)"), {c.date, c.mp3});
        at(7, 0, 0);
        scheduler.startup(0, true, true);
        EXPECT_EQ(scheduler.modes().noMusicToday(), c.noMusic) << c.date.toString().toStdString();
        // Only row 2 is open at 07:10, so its mark tells whether the tick was allowed to launch.
        at(7, 10, 0);
        tick();
        EXPECT_EQ(mark(2), c.noMusic ? "" : "√") << c.date.toString().toStdString();
        scheduler.dayPlan().setMark(2, QString());
    }
}

TEST_F(Rollover, NullMp3CountsAsMusicDay)
{
    // draft.dat keeps mp3 not null; a store made elsewhere may not.
    raw(QStringLiteral("drop table holiday"));
    raw(QStringLiteral("create table holiday (id integer primary key, date date, mp3 integer)"));
    raw(QStringLiteral("insert into holiday (date, mp3) values (?, null)"), {monday().addDays(1)});
    // An optional holding a null QVariant means the row was found. An empty optional would mean no
    // row, and the test would then say nothing about null.
    ASSERT_EQ(tdm.holidayMp3(monday().addDays(1)), std::optional<QVariant>(QVariant()));
    settings.writeOpendate(QStringLiteral("2026-01-05"));
    scheduler.modes().setNoMusicToday(true);
    at(9, 0, 0, 1);
    scheduler.chk_loginTimer();
    EXPECT_FALSE(scheduler.modes().noMusicToday());
}

TEST_F(Rollover, NoMusicDateFollowedByAnOrdinaryDate)
{
    holiday(monday().addDays(1), -1);
    settings.writeOpendate(QStringLiteral("2026-01-05"));
    at(0, 0, 30, 1);
    scheduler.chk_loginTimer();
    EXPECT_TRUE(scheduler.modes().noMusicToday());
    at(0, 10, 0, 1);
    EXPECT_FALSE(tick()) << "nothing is started or stopped on a no-broadcast day";
    EXPECT_TRUE(audio.played().isEmpty());

    // Wednesday has no holiday row, so this rollover must clear the flag that Tuesday's set. Row 1
    // carries no mark and is open at 00:10, so the tick can launch it.
    at(0, 0, 40, 2);
    scheduler.chk_loginTimer();
    EXPECT_FALSE(scheduler.modes().noMusicToday());
    at(0, 10, 0, 2);
    tick();
    EXPECT_EQ(audio.played(), QStringList{dir.filePath("early.mp3")});
}

TEST_F(Rollover, AfterMidnightYesterdaysMarkHoldsARowBackUntilTheRollover)
{
    settings.writeOpendate(QStringLiteral("2026-01-05"));
    scheduler.dayPlan().setMark(1, DayPlan::kDone); // played yesterday
    // Row 1 is open by the clock, but chk_loginTimer has not yet run on the new date, so the old
    // mark still stands.
    at(0, 0, 20, 1);
    tick();
    EXPECT_TRUE(audio.played().isEmpty());
    at(0, 0, 50, 1);
    scheduler.chk_loginTimer();
    EXPECT_EQ(mark(1), "");
    tick();
    EXPECT_EQ(audio.played(), QStringList{dir.filePath("early.mp3")});
    EXPECT_EQ(mark(1), DayPlan::kDone);
}

TEST_F(Rollover, RefusedSettingsWriteIsShownAndGoesNoFurther)
{
    // A directory where setinfo.ini should be: the file cannot be replaced (also as root).
    ASSERT_TRUE(QDir().mkpath(settings.path()));
    scheduler.dayPlan().setMark(1, DayPlan::kDone);
    at(9, 0, 0, 1);
    scheduler.chk_loginTimer();
    ASSERT_EQ(dialogs.shown().size(), 1);
    EXPECT_EQ(dialogs.shown()[0].kind, "error");
    EXPECT_TRUE(dialogs.shown()[0].text.contains(settings.path()))
        << dialogs.texts().join(' ').toStdString();
    // A rebuild at 09:00 would have marked both rows as passed; row 2 staying empty shows the
    // rollover ended at the failed write.
    EXPECT_EQ(marks(scheduler.dayPlan()), QStringList({"√", ""})) << "not rebuilt";
}

// The bell system paused over midnight: an entry that ended the evening before must not come
// back when its end time lies ahead again on the new day.
class PausedOverMidnight : public SchedulerRig
{
protected:
    void startAt2200(const PlanRow &row)
    {
        plan({row});
        // A row is due strictly between its start and end seconds, so 22:00:01 is the first second
        // at which it can launch.
        at(22, 0, 1);
        tick();
        ASSERT_EQ(mark(1), "√");
        scheduler.modes().unlock();
        scheduler.setBellSystemOn(false);
    }
    // One second of the running program: playback, the progress tick, the timers.
    void second()
    {
        // Audio moves first so that the timers find a track that has ended. The scheduler's tick
        // is left out, so a start or stop seen here comes from the player or the sequencer.
        audio.advance(1.0);
        engine.Cycle_timerTimer();
        if (engine.Timer5.isActive())
            engine.Timer5Timer();
        sequencer.Timer2Timer();
    }
    void finishTrack()
    {
        audio.advance(1e6);
        second();
    }
};

TEST_F(PausedOverMidnight, AListWhoseEntryEndedDoesNotStartAgain)
{
    for (const bool timersRanAtTheEnd : {true, false}) {
        SCOPED_TRACE(timersRanAtTheEnd ? "the sequencer saw the end" : "the clock jumped past it");
        const QString a = track("a.mp3", 3500);
        const QString b = track("b.mp3", 3500);
        sequencer.musicList().setRows({{"a", a, 1}, {"b", b, 2}});
        startAt2200(
            {"22:00:00", "23:00:00", QStringLiteral("播放列表框音乐"), QStringLiteral("顺序播放")});
        // At 3500 s, b.mp3 started at 22:58:00 would last until 23:56:20, well past the window's
        // end at 23:00.
        at(22, 58, 0);
        finishTrack(); // the last track starts in the window and plays past its end
        const QStringList before = audio.played();
        ASSERT_EQ(before.size(), 2);
        if (timersRanAtTheEnd) {
            at(23, 0, 0);
            second();
            at(23, 30, 0);
            finishTrack();
        }
        // In the second pass the timers run here for the first time since 22:58, and by time of
        // day the 22:00 window lies ahead again.
        clock.set(QDateTime(monday().addDays(1), QTime(0, 0, 0)));
        finishTrack();
        at(0, 0, 30, 1);
        scheduler.chk_loginTimer();
        at(22, 30, 0, 1); // yesterday's window, open again by the clock
        finishTrack();
        EXPECT_EQ(audio.played(), before);
        EXPECT_FALSE(sequencer.sequentialOn());
        // The fixture is shared by both passes, so playback, log, pause, stored date and clock are
        // put back before the next one.
        engine.mp3_stopClick();
        audio.clearLog();
        scheduler.setBellSystemOn(true);
        settings.writeOpendate(QStringLiteral("2026-01-05"));
        at(7, 0, 0);
    }
}

TEST_F(PausedOverMidnight, ALoopEndingAtTheLastSecondOfTheDayEndsAtMidnight)
{
    const QString bell = track("loop.mp3", 2);
    PlanRow row{"22:00:00", "23:59:59", bell};
    row.loop = true;
    startAt2200(row);
    at(23, 59, 59);
    finishTrack(); // the end second itself still restarts a finished track
    ASSERT_TRUE(playing());
    // Midnight reads as 00:00:00, which is less than the end time 23:59:59, so a check against the
    // end time alone would keep the loop going.
    clock.set(QDateTime(monday().addDays(1), QTime(0, 0, 0)));
    finishTrack();
    EXPECT_FALSE(playing());
    EXPECT_FALSE(engine.Timer5.isActive());
}

} // namespace
