/*
 * Checks the settings dialog and the timed shutdown in the running program. The shutdown tests
 * store their settings before start, then move the rig's clock and call Timer1Timer by hand, so
 * the outcome depends on the chosen time and not on real waiting. Requests to the platform are
 * read back as text from platform.log, and the stored settings are read again to see whether a
 * shutdown stays armed.
 */
#include "programrig.h"

#include "base/statusbarmodel.h"
#include "core/core.h"
#include "gui/main/tfplayer.h"
#include "gui/services/tf_shutprompt.h"
#include "gui/services/tfsetting.h"
#include "platform/platformservices.h"
#include "services/autoshutdown.h"

#include <QCheckBox>
#include <QCoreApplication>
#include <QFileInfo>
#include <QTimeEdit>
#include <QToolButton>
#include <gtest/gtest.h>

namespace
{

using testsupport::child;

// Puts the times of a test on one fixed date, so on(21, 50) is ten minutes before on(22, 0).
QDateTime on(int h, int m, int s = 0)
{
    return QDateTime(QDate(2026, 1, 5), QTime(h, m, s));
}

// Writes the shutdown settings into the data directory through a Settings object of its own. The
// tests call it before start, so the program comes up already armed.
void arm(const QString &dataDir, const QString &time, bool warn, bool everyDay)
{
    Settings s(dataDir);
    s.writeAutoshut(true);
    s.writeShuttime(time);
    s.writeBeforetime(warn);
    s.writeAlltimes(everyDay);
}

TEST(ProgramSettings, TheToolbarButtonOpensTheSettingsDialog)
{
    ProgramRig rig;
    ASSERT_EQ(rig.start(), Program::Running);
    Tfsetting *dialog = rig.program->settingsDialog();
    ASSERT_NE(dialog, nullptr);
    bool wasShown = false;
    // Queued first because the click below returns after the modal dialog has been dismissed.
    QTimer::singleShot(0, dialog, [&] {
        wasShown = dialog->isVisible() && dialog->isModal();
        dialog->reject();
    });
    child<QToolButton>(rig.program->window(), "ToolButton7")->click();
    EXPECT_TRUE(wasShown);
    EXPECT_FALSE(rig.program->hasEnded());
}

TEST(ProgramSettings, SavingTheShutdownTabAsksTheProgramsPassword)
{
    ProgramRig rig;
    ASSERT_EQ(rig.start(), Program::Running);
    Tfsetting *dialog = rig.program->settingsDialog();
    child<QCheckBox>(dialog, "CheckBox5")->setChecked(true);
    child<QTimeEdit>(dialog, "TimeEdit1")->setTime(QTime(9, 30));
    auto *save = child<QToolButton>(dialog, "SpeedButton1");
    // A wrong password must leave the running shutdown service off. The second click, with the
    // same entries and an empty password, is accepted and changes both the service and the stored
    // settings.
    rig.withPassword("wrong", [&] { save->click(); });
    EXPECT_FALSE(rig.program->core()->autoShutdown().autoShutOn());
    rig.withPassword("", [&] { save->click(); });
    EXPECT_TRUE(rig.program->core()->autoShutdown().autoShutOn());
    EXPECT_TRUE(rig.program->settings().readAutoshut());
    EXPECT_EQ(rig.program->settings().readShuttime(), "09:30");
    // Looks at the last box alone, since the refused attempt may have shown one too.
    EXPECT_EQ(rig.dialogs.texts().last(), QStringLiteral("保存成功!"));
}

TEST(ProgramSettings, TheAutostartEntryNamesTheRunningExecutableByItsPath)
{
    // The session starts what the entry names: the installed program when it runs from its
    // installation, the build tree's when it runs from there; here, this test executable.
    ProgramRig rig;
    ASSERT_EQ(rig.start(), Program::Running);
    Tfsetting *dialog = rig.program->settingsDialog();
    child<QCheckBox>(dialog, "CheckBox7")->setChecked(true);
    rig.withPassword("", [&] { child<QToolButton>(dialog, "SB_save1")->click(); });
    const QString exe = QCoreApplication::applicationFilePath();
    ASSERT_TRUE(QFileInfo(exe).isAbsolute());
    const QString log = QString::fromUtf8(rig.read("platform.log"));
    // The newline is part of the match, so an entry with anything after the executable's path
    // would fail.
    EXPECT_TRUE(log.contains("autostart enable " + exe + "\n")) << log.toStdString();
}

TEST(ProgramShutdown, WarningOnceThenPowerOffAtTheTimeWithoutSavingTheState)
{
    ProgramRig rig;
    arm(rig.dataDir(), "22:00", true, false);
    ASSERT_EQ(rig.start(on(21, 50)), Program::Running);
    Tfplayer *window = rig.program->window();
    // Ten minutes ahead is too early: no prompt has been created yet. At 21:55, five minutes
    // ahead, it exists and is visible.
    window->Timer1Timer();
    EXPECT_EQ(rig.program->shutPrompt(), nullptr);

    rig.clock->set(on(21, 55));
    window->Timer1Timer();
    ASSERT_NE(rig.program->shutPrompt(), nullptr);
    EXPECT_TRUE(rig.program->shutPrompt()->isVisible());
    rig.program->shutPrompt()->close();
    rig.clock->set(on(21, 58));
    window->Timer1Timer();
    EXPECT_FALSE(rig.program->shutPrompt()->isVisible()); // once per run

    // Taken after the warning and before the shutdown, so the comparison below covers what the
    // shutdown itself writes.
    const QByteArray before = rig.read("setinfo.ini");
    // One second short of 22:00 must not end the program.
    rig.clock->set(on(21, 59, 59));
    window->Timer1Timer();
    EXPECT_FALSE(rig.program->hasEnded());
    EXPECT_FALSE(rig.read("platform.log").contains("powerOff"));
    rig.clock->set(on(22, 0));
    window->Timer1Timer();
    EXPECT_TRUE(rig.program->hasEnded());
    EXPECT_TRUE(rig.read("platform.log").endsWith("powerOff\n"));
    // Only the shutdown's own key changed: this time only, so the next run does not shut down.
    EXPECT_FALSE(rig.program->settings().readAutoshut());
    QByteArray after = rig.read("setinfo.ini");
    // Putting autoshut back to 1 must restore the earlier bytes exactly; program state saved on
    // the way out would show up as a difference.
    EXPECT_EQ(after.replace("autoshut=0", "autoshut=1"), before);
    window->Timer1Timer(); // a tick after the end asks nothing more
    EXPECT_EQ(rig.read("platform.log").count("powerOff"), 1);
}

TEST(ProgramShutdown, AnEveryDayShutdownFiresAtTheFirstTickOfALateRunAndStaysArmed)
{
    ProgramRig rig;
    arm(rig.dataDir(), "22:00", false, true);
    // Started an hour after the set time: the missed 22:00 counts as due, so no wait until the
    // next day.
    ASSERT_EQ(rig.start(on(23, 0)), Program::Running);
    rig.program->window()->Timer1Timer();
    EXPECT_TRUE(rig.program->hasEnded());
    EXPECT_TRUE(rig.read("platform.log").endsWith("powerOff\n"));
    EXPECT_TRUE(rig.program->settings().readAutoshut());
}

TEST(ProgramShutdown, ARefusedPowerOffKeepsTheProgramAndItsBellsRunning)
{
    ProgramRig rig;
    arm(rig.dataDir(), "22:00", false, true);
    ASSERT_EQ(rig.start(on(21, 59)), Program::Running);
    // The cast gives null if the platform holds another kind of power control, and the assertion
    // stops the test before it is used.
    auto *power = dynamic_cast<FakePowerControl *>(&rig.program->platform().powerControl());
    ASSERT_NE(power, nullptr);
    power->setAccepting(false);
    // Ten ticks from 22:00:00 to 22:00:09, all past the set time, must lead to one request: a
    // refusal is not retried at the next tick.
    for (int s = 0; s < 10; ++s) {
        rig.clock->set(on(22, 0, s));
        rig.program->window()->Timer1Timer();
    }
    EXPECT_FALSE(rig.program->hasEnded());
    EXPECT_EQ(rig.read("platform.log").count("powerOff"), 1);
    EXPECT_EQ(rig.program->status().panel(3), autoshutdown::kPowerOffRefusedMessage);
    EXPECT_TRUE(rig.program->settings().readAutoshut()); // every day: still armed for the next run
}

TEST(ProgramShutdown, AStoredTimeThatIsNotATimeGivesOneStatusLineAndNoShutdown)
{
    ProgramRig rig;
    arm(rig.dataDir(), "abc", true, false);
    ASSERT_EQ(rig.start(on(8, 0)), Program::Running);
    // Sixty ticks from 23:00 to 23:59, late enough that an armed evening shutdown would be due.
    for (int m = 0; m < 60; ++m) {
        rig.clock->set(on(23, m));
        rig.program->window()->Timer1Timer();
    }
    EXPECT_FALSE(rig.program->hasEnded());
    EXPECT_FALSE(rig.read("platform.log").contains("powerOff"));
    EXPECT_EQ(rig.program->shutPrompt(), nullptr);
    // The message carries the stored text itself, and the empty dialog list below shows that it
    // went to the status bar without a box.
    EXPECT_EQ(rig.program->status().panel(3), autoshutdown::badTimeMessage("abc"));
    EXPECT_TRUE(rig.dialogs.shown().isEmpty());
}

} // namespace
