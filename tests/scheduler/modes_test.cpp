/*
 * Checks the lock, weather, bell system and no-music modes on two levels. The first fixture drives
 * an OperatingModes object directly, wired to a bare timetable list, and compares its values,
 * button states, questions and signals. The second goes through the scheduler of the shared rig,
 * to see what a resume does to the day plan and that mode changes come out as its changed()
 * signal. GoogleTest builds a new fixture for each test, so the expected signal counts start from
 * locked, sunny and running.
 */
#include "planrows.h"
#include "scheduler/operatingmodes.h"
#include "scheduler/timetablelist.h"
#include "schedulerrig.h"
#include "testing/fakedialogs.h"

#include <QSignalSpy>
#include <gtest/gtest.h>

namespace
{

class Modes : public ::testing::Test
{
protected:
    // Everything a user can see of the modes, to show that an act changed only what it names.
    QString snapshot() const
    {
        const ToolButtonState &b2 = modes.lockButton();
        const ToolButtonState &b3 = modes.weatherButton();
        const ToolButtonState &b5 = modes.bellSystemButton();
        // Each arg() fills the lowest-numbered place left, so the order of the calls must follow
        // the numbers in the pattern. A value added in the middle shifts all that come after it.
        return QStringLiteral("%1 %2 %3 %4 %5|%6 %7 %8|%9 %10 %11|%12 %13 %14")
            .arg(modes.locked())
            .arg(modes.sunnyMode())
            .arg(modes.bellSystemOn())
            .arg(modes.noMusicToday())
            .arg(comb1.enabled)
            .arg(b2.hint)
            .arg(b2.picture)
            .arg(b2.enabled)
            .arg(b3.hint)
            .arg(b3.picture)
            .arg(b3.enabled)
            .arg(b5.hint)
            .arg(b5.picture)
            .arg(b5.enabled);
    }

    // Must stay declared before modes, which takes it by reference: members are built in
    // declaration order and destroyed in reverse, so the list exists for as long as modes does.
    TimetableList comb1;
    OperatingModes modes{comb1};
};

TEST_F(Modes, StartValuesAreLockedWithStoredWeatherAndRunState)
{
    EXPECT_TRUE(modes.locked());
    EXPECT_EQ(modes.lockButton().hint, "已锁定");
    EXPECT_EQ(modes.lockButton().picture, 0);
    EXPECT_EQ(modes.weatherButton().hint, "天气状况，锁定状态下不能更改");
    EXPECT_EQ(modes.bellSystemButton().hint, "锁定状况下不能更改");
    EXPECT_EQ(modes.weatherButton().picture, 0);
    EXPECT_EQ(modes.bellSystemButton().picture, 2);
    EXPECT_FALSE(comb1.enabled);
    EXPECT_FALSE(modes.weatherButton().enabled);
    EXPECT_FALSE(modes.bellSystemButton().enabled);
    EXPECT_TRUE(modes.lockButton().enabled);

    // Leaves the start state first, so that the checks below prove start() itself locks again and
    // clears the no-music flag, while it takes weather and run state from its arguments.
    modes.unlock();
    modes.setNoMusicToday(true);
    modes.start(false, false);
    EXPECT_FALSE(modes.sunnyMode());
    EXPECT_FALSE(modes.bellSystemOn());
    EXPECT_FALSE(modes.noMusicToday());
    EXPECT_EQ(modes.weatherButton().picture, 1);
    EXPECT_EQ(modes.bellSystemButton().picture, 3);
    EXPECT_TRUE(modes.locked());
    EXPECT_FALSE(comb1.enabled);
}

// Which question each button asks in each state; none while locked, when the button does
// nothing, and the lock button wants the password only to unlock.
TEST_F(Modes, QuestionsFollowTheState)
{
    struct Case {
        bool locked, sunny, running;
        const char *weather, *bell;
    } cases[] = {
        {true, true, true, "", ""},
        {true, false, false, "", ""},
        {false, true, true, "您确定要切换到雨天模式？",
         "您确认要暂停打铃系统，确认后将不会自动打铃？"},
        {false, false, true, "您确定要切换到晴天模式？",
         "您确认要暂停打铃系统，确认后将不会自动打铃？"},
        {false, true, false, "您确定要切换到雨天模式？", "您确定要运行打铃系统？"},
        {false, false, false, "您确定要切换到晴天模式？", "您确定要运行打铃系统？"},
    };
    for (const Case &c : cases) {
        // start() also locks, which undoes an unlock from the case before; without that the locked
        // cases would depend on their place in the table.
        modes.start(c.sunny, c.running);
        if (!c.locked)
            modes.unlock();
        const std::string name = QStringLiteral("locked %1 sunny %2 running %3")
                                     .arg(c.locked)
                                     .arg(c.sunny)
                                     .arg(c.running)
                                     .toStdString();
        // An empty expected text matches both a null and an empty QString, since Qt compares the
        // two as equal.
        EXPECT_EQ(modes.weatherQuestion(), QString::fromUtf8(c.weather)) << name;
        EXPECT_EQ(modes.bellSystemQuestion(), QString::fromUtf8(c.bell)) << name;
        EXPECT_EQ(modes.unlockNeedsPassword(), c.locked) << name;
    }
}

TEST_F(Modes, UnlockAndLockSwitchTheControlsTogether)
{
    QSignalSpy lockSpy(&modes, &OperatingModes::lockChanged);
    modes.unlock();
    EXPECT_EQ(modes.lockButton().hint, "解锁状态");
    EXPECT_EQ(modes.lockButton().picture, 1);
    EXPECT_TRUE(comb1.enabled);
    EXPECT_TRUE(modes.weatherButton().enabled);
    EXPECT_TRUE(modes.bellSystemButton().enabled);
    const QString unlocked = snapshot();
    // Repeats the unlock when already unlocked: the snapshot must stay the same, and the signal
    // count below shows that nothing was emitted either.
    modes.unlock();
    EXPECT_EQ(snapshot(), unlocked);

    modes.lock();
    EXPECT_TRUE(modes.locked());
    EXPECT_EQ(modes.lockButton().hint, "已锁定");
    EXPECT_EQ(modes.lockButton().picture, 0);
    EXPECT_FALSE(comb1.enabled);
    EXPECT_FALSE(modes.weatherButton().enabled);
    EXPECT_FALSE(modes.bellSystemButton().enabled);
    modes.lock();

    // Four calls, two real changes. This is an ASSERT because the next lines index the spy and
    // would run past its end if a signal were lacking.
    ASSERT_EQ(lockSpy.size(), 2) << "a second unlock or lock is no change";
    EXPECT_EQ(lockSpy[0][0].toBool(), false);
    EXPECT_EQ(lockSpy[1][0].toBool(), true);
}

// Each act changes its value and its picture, says so once, and leaves the rest alone: the
// lock guards the window's buttons, not the acts.
TEST_F(Modes, ActsChangeTheirValueAndSignalOnlyRealChanges)
{
    QSignalSpy lockSpy(&modes, &OperatingModes::lockChanged);
    QSignalSpy weatherSpy(&modes, &OperatingModes::weatherChanged);
    QSignalSpy bellSpy(&modes, &OperatingModes::bellSystemChanged);
    QSignalSpy noMusicSpy(&modes, &OperatingModes::noMusicTodayChanged);

    // These three calls set the values the modes already have at the start, so no spy may record
    // anything.
    modes.setSunnyMode(true);
    EXPECT_FALSE(modes.setBellSystemOn(true)) << "already running: no resume";
    modes.setNoMusicToday(false);
    EXPECT_TRUE(weatherSpy.isEmpty());
    EXPECT_TRUE(bellSpy.isEmpty());
    EXPECT_TRUE(noMusicSpy.isEmpty());

    modes.setSunnyMode(false);
    EXPECT_FALSE(modes.sunnyMode());
    EXPECT_EQ(modes.weatherButton().picture, 1);
    // The return value is true only for the step from paused to running, as the call further down
    // shows; a pause changes the state but returns false.
    EXPECT_FALSE(modes.setBellSystemOn(false)) << "a pause is no resume";
    EXPECT_EQ(modes.bellSystemButton().picture, 3);
    modes.setNoMusicToday(true);
    EXPECT_TRUE(modes.noMusicToday());
    // The fixture was never unlocked, so the changes above happened under the lock and left the
    // buttons disabled.
    EXPECT_TRUE(modes.locked());
    EXPECT_FALSE(modes.weatherButton().enabled);

    EXPECT_TRUE(modes.setBellSystemOn(true));
    EXPECT_EQ(modes.bellSystemButton().picture, 2);
    modes.setSunnyMode(true);
    EXPECT_EQ(modes.weatherButton().picture, 0);

    EXPECT_TRUE(lockSpy.isEmpty());
    ASSERT_EQ(weatherSpy.size(), 2);
    EXPECT_FALSE(weatherSpy[0][0].toBool());
    EXPECT_TRUE(weatherSpy[1][0].toBool());
    ASSERT_EQ(bellSpy.size(), 2);
    EXPECT_FALSE(bellSpy[0][0].toBool());
    EXPECT_TRUE(bellSpy[1][0].toBool());
    ASSERT_EQ(noMusicSpy.size(), 1);
    EXPECT_TRUE(noMusicSpy[0][0].toBool());
}

class ModesInScheduler : public SchedulerRig
{
};

TEST_F(ModesInScheduler, ResumeMarksRowsThatPassedDuringThePause)
{
    // At 08:00 the first two rows are over and the third runs until 09:30. On resume the first
    // gets "√", the rainy-only second gets "×", and the third stays blank because its end is still
    // ahead.
    plan({{"07:00:00", "07:30:00"},
          {"07:00:00", "07:30:00", "x", "单曲播放", "1234567", "仅雨天"},
          {"07:00:00", "09:30:00"}});
    scheduler.setBellSystemOn(false); // pause: marks nothing
    at(8, 0, 0);
    // Called by hand during the pause, to show that it marks nothing then, although two rows have
    // already ended.
    scheduler.chkhaveplayed();
    EXPECT_EQ(marks(scheduler.dayPlan()), QStringList({"", "", ""}));
    scheduler.setBellSystemOn(true); // resume
    EXPECT_EQ(marks(scheduler.dayPlan()), QStringList({"√", "×", ""}));

    // Already running: no resume, nothing marked anew.
    plan({{"07:00:00", "07:30:00"}});
    scheduler.setBellSystemOn(true);
    EXPECT_EQ(marks(scheduler.dayPlan()), QStringList({""}));
    EXPECT_TRUE(dialogs.shown().isEmpty());
}

// The window refreshes its toolbar on the scheduler's changed(): every real change of a
// mode that a button shows leads to one.
TEST_F(ModesInScheduler, ModeChangesReachTheToolbar)
{
    QSignalSpy changed(&scheduler, &Scheduler::changed);
    scheduler.unlock();
    scheduler.setSunnyMode(false);
    scheduler.setBellSystemOn(false);
    // One signal each for unlock, weather and pause. Repeating the rainy mode adds none, and the
    // final lock makes it four.
    EXPECT_EQ(changed.size(), 3);
    scheduler.setSunnyMode(false);
    EXPECT_EQ(changed.size(), 3);
    scheduler.lock();
    EXPECT_EQ(changed.size(), 4);
}

} // namespace
