#include "schedulerrig.h"

#include <QSignalSpy>

namespace
{

bool allOff(const PlayerButtons &b)
{
    return !b.play && !b.stop && !b.pause;
}

class Tick : public SchedulerRig
{
};

TEST_F(Tick, WorkedExampleSecondBySecond)
{
    const QString bell = track("bell.mp3", 3600);
    plan({{"08:00:00", "08:45:00", bell, "单曲播放", "1"}});
    QDateTime t(monday(), QTime(7, 59, 58));
    const QDateTime end(monday(), QTime(8, 45, 1));
    int launches = 0;
    for (; t <= end; t = t.addMSecs(100)) {
        clock.set(t);
        const int before = audio.played().size();
        const bool stopped = tick();
        launches += audio.played().size() - before;
        const QTime now = t.time();
        if (now < QTime(8, 0, 1)) {
            ASSERT_TRUE(stopped) << qPrintable(now.toString());
            ASSERT_EQ(launches, 0) << qPrintable(now.toString());
            ASSERT_EQ(mark(1), "");
        } else if (now < QTime(8, 45, 0)) {
            ASSERT_FALSE(stopped) << qPrintable(now.toString());
            ASSERT_EQ(launches, 1) << qPrintable(now.toString());
            ASSERT_TRUE(playing()) << qPrintable(now.toString());
            ASSERT_EQ(mark(1), DayPlan::kDone);
        } else {
            ASSERT_TRUE(stopped) << qPrintable(now.toString());
            ASSERT_FALSE(playing());
        }
        if (now == QTime(8, 0, 1)) {
            ASSERT_EQ(launches, 1) << "the first tick at 08:00:01 launches";
        }
    }
    EXPECT_EQ(audio.played(), QStringList{bell});
}

TEST_F(Tick, OneSecondWindowIsNeverLaunched)
{
    plan({{"08:00:00", "08:00:01", track("a.mp3")}});
    for (QDateTime t(monday(), QTime(7, 59, 59)); t.time() <= QTime(8, 0, 2); t = t.addMSecs(100)) {
        clock.set(t);
        EXPECT_TRUE(tick());
    }
    EXPECT_EQ(mark(1), "");
    EXPECT_TRUE(audio.played().isEmpty());
}

TEST_F(Tick, LateStartInsideTheWindowAfterStartRebuildOrResume)
{
    const QString bell = track("bell.mp3");
    const QList<PlanRow> rows{{"08:00:00", "08:45:00", bell}};

    // Loaded (program start) while the window is open: launched at the next tick.
    at(8, 20, 0);
    plan(rows);
    tick();
    EXPECT_EQ(audio.played().size(), 1);

    // A plain load (a new start) clears the mark, and chkhaveplayed does not hold the open
    // row back.
    plan(rows);
    scheduler.chkhaveplayed();
    EXPECT_EQ(mark(1), "");
    tick();
    EXPECT_EQ(audio.played().size(), 2);

    // Paused over the start, resumed inside the window.
    plan(rows);
    scheduler.setBellSystemOn(false);
    at(8, 30, 0);
    tick();
    EXPECT_EQ(mark(1), "");
    scheduler.setBellSystemOn(true);
    ASSERT_TRUE(scheduler.modes().bellSystemOn());
    tick();
    EXPECT_EQ(audio.played().size(), 3);
    EXPECT_EQ(mark(1), DayPlan::kDone);
}

TEST_F(Tick, WindowThatPassedWhilePausedIsNeverLaunched)
{
    plan({{"08:00:00", "08:45:00", track("a.mp3")}});
    scheduler.setBellSystemOn(false); // pause
    for (at(7, 59, 0); clock.now().time() < QTime(9, 0, 0); clock.advanceMs(30000))
        EXPECT_FALSE(tick());
    scheduler.setBellSystemOn(true); // resume: the passed row is marked
    EXPECT_EQ(mark(1), DayPlan::kDone);
    tick();
    EXPECT_TRUE(audio.played().isEmpty());
}

TEST_F(Tick, AnotherWeekdaysOpenWindowKeepsPlaybackGoing)
{
    const QString music = track("saturday.mp3");
    plan({{"08:00:00", "08:10:00", music, "单曲播放", "6"},
          {"08:00:00", "09:00:00", track("monday.mp3"), "单曲播放", "1"}});
    at(8, 0, 1, 5); // Saturday
    tick();
    EXPECT_EQ(playingPath(), music);
    at(8, 10, 0, 5);
    EXPECT_FALSE(tick());
    at(8, 59, 59, 5);
    EXPECT_FALSE(tick());
    EXPECT_EQ(playingPath(), music);
    EXPECT_EQ(mark(2), "");
    EXPECT_EQ(audio.played(), QStringList{music});
    at(9, 0, 0, 5);
    EXPECT_TRUE(tick());
    EXPECT_FALSE(playing());
}

TEST_F(Tick, WrongWeatherIsSkippedAndNeverReexamined)
{
    plan({{"08:00:00", "08:45:00", track("rain.mp3"), "单曲播放", "1234567", "仅雨天"}});
    at(8, 0, 1);
    tick();
    EXPECT_EQ(mark(1), DayPlan::kSkipped);
    scheduler.setSunnyMode(false); // to rain mode
    at(8, 10, 0);
    tick();
    EXPECT_EQ(mark(1), DayPlan::kSkipped);
    EXPECT_TRUE(audio.played().isEmpty());
}

TEST_F(Tick, ManualPlaySurvivesIdleTicksUntilALaunch)
{
    const QString manual = track("manual.mp3");
    const QString bell = track("bell.mp3");
    plan({{"08:00:00", "08:45:00", bell}});
    at(7, 50, 0);
    playByHand(manual);
    for (int i = 0; i < 50; ++i)
        ASSERT_FALSE(tick());
    EXPECT_EQ(playingPath(), manual);
    EXPECT_TRUE(engine.manualPlayOn());

    at(8, 0, 1);
    tick();
    EXPECT_FALSE(engine.manualPlayOn());
    EXPECT_EQ(playingPath(), bell);
    at(8, 45, 0);
    EXPECT_TRUE(tick());
    EXPECT_FALSE(playing());
}

TEST_F(Tick, PausedNoMusicDayAndEmptyPlanNeitherStartNorStop)
{
    const QString manual = track("manual.mp3");
    const QString bell = track("bell.mp3");
    struct Case {
        const char *name;
        bool paused, noMusic, emptyPlan;
    } cases[] = {{"paused", true, false, false},
                 {"no music today", false, true, false},
                 {"no rows", false, false, true}};
    for (const Case &c : cases) {
        plan(c.emptyPlan ? QList<PlanRow>{} : QList<PlanRow>{{"08:00:00", "08:45:00", bell}});
        scheduler.modes().setBellSystemOn(!c.paused);
        scheduler.modes().setNoMusicToday(c.noMusic);
        audio.clearLog();
        at(7, 0, 0);
        engine.bassplay(manual); // automatic playback: ManualPlayOn stays clear
        for (at(7, 0, 0); clock.now().time() < QTime(9, 0, 0); clock.advanceMs(60000))
            EXPECT_FALSE(tick()) << c.name;
        EXPECT_EQ(playingPath(), manual) << c.name;
        EXPECT_EQ(audio.played(), QStringList{manual}) << c.name;
        EXPECT_EQ(mark(1), "") << c.name;
    }
}

TEST_F(Tick, RowsDueInTheSameTickAreAllLaunchedInGridOrder)
{
    const QString first = track("first.mp3");
    const QString second = track("second.mp3");
    plan({{"08:00:00", "08:30:00", first}, {"08:00:00", "08:40:00", second}});
    at(8, 0, 1);
    tick();
    EXPECT_EQ(audio.played(), QStringList({first, second}));
    EXPECT_EQ(playingPath(), second);
    EXPECT_EQ(mark(1), DayPlan::kDone);
    EXPECT_EQ(mark(2), DayPlan::kDone);
}

TEST_F(Tick, OverlappingRowsEachLaunchOnceAndPlaybackRunsToTheLastEnd)
{
    const QString a = track("a.mp3", 3600);
    const QString b = track("b.mp3", 3600);
    plan({{"08:00:00", "08:30:00", a}, {"08:10:00", "08:40:00", b}});
    for (at(8, 0, 1); clock.now().time() < QTime(8, 40, 0); clock.advanceMs(500))
        ASSERT_FALSE(tick()) << qPrintable(clock.now().toString());
    EXPECT_EQ(audio.played(), QStringList({a, b}));
    EXPECT_EQ(playingPath(), b);
    at(8, 40, 0);
    EXPECT_TRUE(tick());
    EXPECT_FALSE(playing());
}

TEST_F(Tick, MusicDueDuringAnAutomaticReadingIsStartedAndReleased)
{
    voice.setSpeakDuration(std::chrono::seconds(30)); // the reading lasts while the test runs
    const QString text = touch("notice.txt", "今天下午三点开会。请大家准时参加。");
    const QString music = track("music.mp3");
    plan({{"08:00:00", "08:30:00", "文件" + text}, {"08:05:00", "08:10:00", music}});
    at(8, 0, 1);
    tick();
    ASSERT_TRUE(flags.ReadingAloud);
    at(8, 5, 1);
    tick();
    EXPECT_EQ(mark(2), DayPlan::kDone);
    EXPECT_EQ(audio.played(), QStringList{music}); // started ...
    EXPECT_TRUE(engine.buttons().stop);
    tick();
    EXPECT_EQ(audio.openStreams(), 0); // ... and released by the next tick
    EXPECT_TRUE(allOff(engine.buttons()));
    EXPECT_TRUE(flags.ReadingAloud);
    // Every later tick in a window disables the buttons again, the reading goes on.
    engine.setButtons({true, true, true});
    at(8, 20, 0);
    tick();
    EXPECT_TRUE(allOff(engine.buttons()));
    EXPECT_TRUE(flags.ReadingAloud);
    EXPECT_EQ(audio.played(), QStringList{music});
    // Once no window is open the tick stops the reading.
    at(8, 30, 0);
    EXPECT_TRUE(tick());
    EXPECT_FALSE(flags.ReadingAloud);
}

TEST_F(Tick, MusicDueDuringAStationEntryIsReleased)
{
    const QString music = track("music.mp3");
    plan({{"08:00:00", "08:30:00", "电台http://example.invalid/fm"},
          {"08:05:00", "08:10:00", music}});
    at(8, 0, 1);
    tick();
    ASSERT_TRUE(flags.RadioPlaying);
    at(8, 5, 1);
    tick();
    tick();
    EXPECT_EQ(audio.played(), QStringList{music});
    EXPECT_EQ(audio.openStreams(), 0);
    EXPECT_TRUE(flags.RadioPlaying);
    at(8, 30, 0);
    tick();
    EXPECT_FALSE(flags.RadioPlaying);
}

TEST_F(Tick, ScheduledLoopRepeatsAndIsStoppedByTimer5AfterItsEnd)
{
    const QString bell = track("loop.mp3", 20);
    // The second row keeps a window open past the loop's end, so the tick does not stop it.
    plan({{"08:00:00", "08:01:00", bell, "单曲播放", "1234567", "全天侯", true},
          {"08:00:00", "09:00:00", track("other.mp3"), "单曲播放", "7"}});
    at(8, 0, 1);
    tick();
    ASSERT_TRUE(engine.Timer5.isActive());
    EXPECT_TRUE(engine.loopSingleOn());
    EXPECT_EQ(engine.loopFilePath(), bell);
    EXPECT_EQ(engine.loopEndTime(), "08:01:00");

    for (int s = 2; s <= 60; ++s) {
        at(8, 0, 0);
        clock.advanceMs(s * 1000);
        audio.advance(1.0);
        engine.Cycle_timerTimer();
        engine.Timer5Timer();
        tick();
    }
    EXPECT_GE(audio.played().size(), 3) << "the 20 s file repeats within the minute";
    at(8, 1, 0);
    engine.Timer5Timer(); // equal does not stop
    EXPECT_TRUE(playing());
    at(8, 1, 1);
    engine.Timer5Timer();
    EXPECT_FALSE(playing());
    EXPECT_FALSE(engine.Timer5.isActive());
}

TEST_F(Tick, LoopWithoutAnotherWindowIsStoppedByTheTickAtItsEnd)
{
    plan({{"08:00:00", "08:05:00", track("loop.mp3", 600), "单曲播放", "1234567", "全天侯", true}});
    at(8, 0, 1);
    tick();
    ASSERT_TRUE(playing());
    at(8, 5, 0);
    EXPECT_TRUE(tick());
    EXPECT_FALSE(playing());
    EXPECT_FALSE(engine.Timer5.isActive());
    EXPECT_FALSE(engine.loopSingleOn());
}

TEST_F(Tick, BadRowsFilledByHandAreMarkedAndTheTickGoesOn)
{
    const QString good = track("good.mp3");
    plan({{"08:00:00", "08:30:00", "x"},                                       // 1 bad start time
          {"08:00:00", "08:30:00", ""},                                        // 2 empty source
          {"08:00:00", "08:30:00", "网址http://x"},                            // 3 unknown prefix
          {"08:00:00", "08:30:00", good, "循环播放"},                          // 4 unknown mode
          {"08:00:00", "08:30:00", "目录" + dir.filePath("none"), "顺序播放"}, // 5 no dir
          {"08:00:00", "08:30:00", good},                                      // 6 good
          {"08:00:00", "08:30:00", "文件" + dir.filePath("none.txt")}});       // 7 no text file
    DayPlan &p = scheduler.dayPlan();
    p.setCell(1, DayPlan::Start, QStringLiteral("8:00"));
    p.setCell(1, DayPlan::End, QStringLiteral("8:30"));
    at(8, 0, 1);
    tick();
    EXPECT_EQ(marks(p), QStringList({"", "√", "√", "√", "√", "√", "√"}));
    EXPECT_EQ(audio.played(), QStringList{good});
    // The last problem reported, after the good row's start had cleared the earlier ones.
    EXPECT_EQ(status.panel(3), "文件：" + dir.filePath("none.txt") + " 不存在");
    // None is retried.
    tick();
    EXPECT_EQ(audio.played(), QStringList{good});
}

} // namespace

namespace
{

// The tick runs just after each tenth of a second of the clock, whatever the phase of the
// moment it was armed.
TEST(TickRhythm, NextTickIsJustAfterTheNextTenth)
{
    const struct {
        QTime now;
        int wait;
    } cases[] = {
        {QTime(8, 0, 0, 0), 102}, {QTime(8, 0, 0, 2), 100},  {QTime(8, 0, 0, 57), 45},
        {QTime(8, 0, 0, 99), 3},  {QTime(8, 0, 0, 950), 52}, {QTime(23, 59, 59, 999), 3},
    };
    for (const auto &c : cases) {
        const int wait = Scheduler::msToNextTick(c.now);
        EXPECT_EQ(wait, c.wait) << c.now.toString("hh:mm:ss.zzz").toStdString();
        const int landsAt = (c.now.msec() + wait) % Scheduler::kTickMs;
        EXPECT_EQ(landsAt, Scheduler::kTickLeadMs);
    }
}

// The tick tells of a launch a few seconds ahead, so that a resting output is opened in time:
// once a clock second, with the wait until the window opens, only for rows it would launch.
TEST_F(Tick, ALaunchIsToldAFewSecondsAheadOnceASecond)
{
    plan({{"08:00:00", "08:45:00", track("bell.mp3")},
          {"08:00:02", "08:45:00", track("rain.mp3"), "单曲播放", "1234567", "仅雨天"},
          {"09:00:00", "09:45:00", track("late.mp3")}});
    scheduler.setSunnyMode(true); // the rainy-day row is never launched
    QSignalSpy told(&scheduler, &Scheduler::launchDueSoon);
    struct Case {
        QTime now;
        int toldMs; // -1: nothing told
    } cases[] = {
        {QTime(7, 59, 50), -1},        // further off than the look-ahead
        {QTime(7, 59, 57, 200), 3800}, // the window opens at 08:00:01
        {QTime(7, 59, 57, 500), -2},   // the same second: told once only
        {QTime(7, 59, 59, 0), 2000},   //
        {QTime(8, 0, 1, 0), -1},       // launched by this very tick; the rainy row never is
        {QTime(8, 59, 56, 100), -1},   // 08:59:56 + 4 s is not past 09:00:00
        {QTime(8, 59, 57, 100), 3900},
    };
    for (const Case &c : cases) {
        told.clear();
        clock.set(QDateTime(monday(), c.now));
        tick();
        const std::string at = c.now.toString("hh:mm:ss.zzz").toStdString();
        if (c.toldMs < 0) {
            EXPECT_EQ(told.size(), 0) << at;
            continue;
        }
        ASSERT_EQ(told.size(), 1) << at;
        EXPECT_EQ(told.at(0).at(0).toInt(), c.toldMs) << at;
    }
    // Paused, nothing is launched and nothing is told.
    scheduler.setBellSystemOn(false);
    told.clear();
    at(8, 59, 58);
    tick();
    EXPECT_EQ(told.size(), 0);
}

} // namespace
