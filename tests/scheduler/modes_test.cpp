#include "planrows.h"
#include "scheduler/operatingmodes.h"
#include "scheduler/timetablelist.h"
#include "schedulerrig.h"
#include "testing/fakedialogs.h"

#include <gtest/gtest.h>

namespace
{

// The three toolbar buttons over a scripted dialog box and a scripted password prompt.
class Modes : public ::testing::Test
{
protected:
    void unlock()
    {
        password = true;
        modes.ToolButton2Click();
        ASSERT_FALSE(modes.Locked);
        dialogs.clear();
    }
    // Everything a user can see of the modes, to show that a refused action changed nothing.
    QString snapshot() const
    {
        return QStringLiteral("%1 %2 %3 %4 %5|%6 %7 %8|%9 %10 %11|%12 %13 %14")
            .arg(modes.Locked)
            .arg(modes.SunnyMode)
            .arg(modes.BellSystemOn)
            .arg(modes.NoMusicToday)
            .arg(comb1.enabled)
            .arg(modes.ToolButton2.hint)
            .arg(modes.ToolButton2.picture)
            .arg(modes.ToolButton2.enabled)
            .arg(modes.ToolButton3.hint)
            .arg(modes.ToolButton3.picture)
            .arg(modes.ToolButton3.enabled)
            .arg(modes.ToolButton5.hint)
            .arg(modes.ToolButton5.picture)
            .arg(modes.ToolButton5.enabled);
    }

    TimetableList comb1;
    FakeDialogs dialogs;
    bool password = false;
    int prompts = 0;
    OperatingModes modes{comb1, dialogs, [this] {
                             ++prompts;
                             return password;
                         }};
};

TEST_F(Modes, StartValuesAreLockedWithStoredWeatherAndRunState)
{
    EXPECT_TRUE(modes.Locked);
    EXPECT_EQ(modes.ToolButton2.hint, "已锁定");
    EXPECT_EQ(modes.ToolButton2.picture, 0);
    EXPECT_EQ(modes.ToolButton3.hint, "天气状况，锁定状态下不能更改");
    EXPECT_EQ(modes.ToolButton5.hint, "锁定状况下不能更改");
    EXPECT_EQ(modes.ToolButton3.picture, 0);
    EXPECT_EQ(modes.ToolButton5.picture, 2);
    EXPECT_FALSE(comb1.enabled);
    EXPECT_FALSE(modes.ToolButton3.enabled);
    EXPECT_FALSE(modes.ToolButton5.enabled);
    EXPECT_TRUE(modes.ToolButton2.enabled);

    modes.start(false, false);
    EXPECT_FALSE(modes.SunnyMode);
    EXPECT_FALSE(modes.BellSystemOn);
    EXPECT_EQ(modes.ToolButton3.picture, 1);
    EXPECT_EQ(modes.ToolButton5.picture, 3);
    EXPECT_TRUE(modes.Locked);
}

TEST_F(Modes, LockedHandlersAndAWrongPasswordChangeNothing)
{
    const QString before = snapshot();
    dialogs.answer(true);
    dialogs.answer(true);
    modes.ToolButton3Click();
    EXPECT_FALSE(modes.ToolButton5Click());
    EXPECT_TRUE(dialogs.shown().isEmpty());
    EXPECT_EQ(snapshot(), before);

    password = false;
    modes.ToolButton2Click();
    EXPECT_EQ(prompts, 1);
    EXPECT_EQ(snapshot(), before);
}

TEST_F(Modes, PasswordUnlocksAndLockingNeedsNone)
{
    unlock();
    EXPECT_EQ(modes.ToolButton2.hint, "解锁状态");
    EXPECT_EQ(modes.ToolButton2.picture, 1);
    EXPECT_TRUE(comb1.enabled);
    EXPECT_TRUE(modes.ToolButton3.enabled);
    EXPECT_TRUE(modes.ToolButton5.enabled);

    password = false;
    modes.ToolButton2Click();
    EXPECT_EQ(prompts, 1) << "locking asks for no password";
    EXPECT_TRUE(modes.Locked);
    EXPECT_EQ(modes.ToolButton2.hint, "已锁定");
    EXPECT_EQ(modes.ToolButton2.picture, 0);
    EXPECT_FALSE(comb1.enabled);
    EXPECT_FALSE(modes.ToolButton3.enabled);
    EXPECT_FALSE(modes.ToolButton5.enabled);
}

TEST_F(Modes, ConfirmationsWithTheirTextsAndNoChangesNothing)
{
    unlock();
    struct Step {
        void (*click)(OperatingModes &);
        bool yes;
        const char *asked;
        bool sunny, running;
        int weatherPicture, bellPicture;
    } steps[] = {
        {[](OperatingModes &m) { m.ToolButton3Click(); }, false, "您确定要切换到雨天模式？", true,
         true, 0, 2},
        {[](OperatingModes &m) { m.ToolButton3Click(); }, true, "您确定要切换到雨天模式？", false,
         true, 1, 2},
        {[](OperatingModes &m) { m.ToolButton3Click(); }, false, "您确定要切换到晴天模式？", false,
         true, 1, 2},
        {[](OperatingModes &m) { m.ToolButton3Click(); }, true, "您确定要切换到晴天模式？", true,
         true, 0, 2},
        {[](OperatingModes &m) { m.ToolButton5Click(); }, false,
         "您确认要暂停打铃系统，确认后将不会自动打铃？", true, true, 0, 2},
        {[](OperatingModes &m) { m.ToolButton5Click(); }, true,
         "您确认要暂停打铃系统，确认后将不会自动打铃？", true, false, 0, 3},
        {[](OperatingModes &m) { m.ToolButton5Click(); }, false, "您确定要运行打铃系统？", true,
         false, 0, 3},
        {[](OperatingModes &m) { m.ToolButton5Click(); }, true, "您确定要运行打铃系统？", true,
         true, 0, 2},
    };
    int i = 0;
    for (const Step &s : steps) {
        dialogs.clear();
        dialogs.answer(s.yes);
        s.click(modes);
        ASSERT_EQ(dialogs.shown().size(), 1) << i;
        EXPECT_EQ(dialogs.shown()[0].kind, "question") << i;
        EXPECT_EQ(dialogs.shown()[0].text, QString::fromUtf8(s.asked)) << i;
        EXPECT_EQ(modes.SunnyMode, s.sunny) << i;
        EXPECT_EQ(modes.BellSystemOn, s.running) << i;
        EXPECT_EQ(modes.ToolButton3.picture, s.weatherPicture) << i;
        EXPECT_EQ(modes.ToolButton5.picture, s.bellPicture) << i;
        ++i;
    }
}

TEST_F(Modes, WithoutAPromptTheWindowStaysLocked)
{
    OperatingModes unwired(comb1, dialogs, {});
    unwired.ToolButton2Click();
    EXPECT_TRUE(unwired.Locked);
}

class ModesInScheduler : public SchedulerRig
{
};

TEST_F(ModesInScheduler, ResumeMarksRowsThatPassedDuringThePause)
{
    scheduler.setPasswordPrompt([] { return true; });
    scheduler.ToolButton2Click();
    plan({{"07:00:00", "07:30:00"},
          {"07:00:00", "07:30:00", "x", "单曲播放", "1234567", "仅雨天"},
          {"07:00:00", "09:30:00"}});
    dialogs.answer(true);
    scheduler.ToolButton5Click(); // pause: marks nothing
    at(8, 0, 0);
    scheduler.chkhaveplayed();
    EXPECT_EQ(marks(scheduler.dayPlan()), QStringList({"", "", ""}));
    dialogs.answer(true);
    scheduler.ToolButton5Click(); // resume
    EXPECT_EQ(marks(scheduler.dayPlan()), QStringList({"√", "×", ""}));

    dialogs.answer(false);
    scheduler.ToolButton5Click(); // No: still running, nothing marked anew
    EXPECT_TRUE(scheduler.modes().BellSystemOn);
}

} // namespace
