/*
 * Checks the window that shifts today's bells earlier or later, or puts them back, against a real
 * scheduler and store. An action and a number of minutes are set in its controls and Button1
 * applies them; the effect is read from the scheduler's day plan and from the messages caught by
 * FakeDialogs. The clock stands at 10:00, which decides which bells still count as to come. Shifts
 * add up while the window is open, so the steps inside a test depend on the ones before them.
 */
#include "gui/scheduler/tfchangtime.h"
#include "namedchild.h"

#include "base/settings.h"
#include "core/core.h"
#include "platform/clock.h"
#include "scheduler/scheduler.h"
#include "store/tdm.h"
#include "testing/fakeaudiolibrary.h"
#include "testing/fakedialogs.h"
#include "testing/fakespeechvoice.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSpinBox>
#include <QTemporaryDir>
#include <QTest>
#include <gtest/gtest.h>

namespace
{

using testsupport::child;

// Fake audio and voices for the Core, which takes them over through the returned struct.
CoreParts fakes()
{
    CoreParts parts;
    parts.audio = std::make_unique<FakeAudioLibrary>();
    parts.voice = std::make_unique<FakeSpeechVoice>();
    parts.setupVoice = std::make_unique<FakeSpeechVoice>();
    return parts;
}

// The shift window over the real scheduler and store, with a timetable of three bells.
class TfchangtimeTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(dir.isValid());
        ASSERT_TRUE(tdm.DataModuleCreate());
        tdm.addTimetable(QStringLiteral("作息"));
        // Chosen around the clock's 10:00: the first bell is over, the second has started and runs
        // until 10:40, and the third is still to come.
        for (const auto &[start, end] : {std::pair{"08:00:00", "08:45:00"},
                                         {"09:55:00", "10:40:00"},
                                         {"10:50:00", "11:35:00"}}) {
            EntryRecord e;
            e.scheduling = QStringLiteral("作息");
            e.name = QStringLiteral("上课");
            e.playtime = start;
            e.endtime = end;
            e.filepath = QStringLiteral("/srv/bells/ring.mp3");
            e.playmodel = QStringLiteral("单曲播放");
            ASSERT_TRUE(tdm.appendEntry(e));
        }
        // Comes after the rows are stored, since the day plan is built from them.
        core.scheduler().startup(0, true, true);
    }

    // The day plan as "start-end" strings in row order. Rows run from 1 to entryCount() inclusive,
    // so the loop does not begin at 0.
    QStringList times() const
    {
        QStringList out;
        const DayPlan &p = const_cast<Core &>(core).scheduler().dayPlan();
        for (int r = 1; r <= p.entryCount(); ++r)
            out << p.cell(r, DayPlan::Start) + "-" + p.cell(r, DayPlan::End);
        return out;
    }
    // Action 0 moves the bells earlier, 1 moves them later and 2 restores the timetable.
    void pick(int action) { child<QComboBox>(&dialog, "Comb1")->setCurrentIndex(action); }
    void ok() { QTest::mouseClick(child<QPushButton>(&dialog, "Button1"), Qt::LeftButton); }
    // The messages shown so far, oldest first, each with its kind in front, so one comparison
    // covers kind, text and order.
    QStringList infos() const
    {
        QStringList out;
        for (const FakeDialogs::Shown &s : dialogs.shown())
            out << s.kind + ":" + s.text;
        return out;
    }

    // Built from top to bottom, each from members above it; dialog refers to the scheduler inside
    // core and so must come after it.
    QTemporaryDir dir;
    FakeDialogs dialogs;
    ManualClock clock{QDateTime(QDate(2026, 1, 5), QTime(10, 0, 0))};
    TDM tdm{dir.path()};
    Settings settings{dir.path()};
    Core core{tdm, settings, clock, dialogs, fakes()};
    Tfchangtime dialog{core.scheduler(), clock, dialogs};
};

TEST_F(TfchangtimeTest, CaptionsControlsAndKindOfWindow)
{
    dialog.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&dialog));
    EXPECT_EQ(dialog.windowTitle(), QStringLiteral("作息时间表临时变更"));
    EXPECT_TRUE(dialog.windowFlags() & Qt::WindowStaysOnTopHint);
    EXPECT_TRUE(dialog.windowFlags() & Qt::WindowCloseButtonHint);
    // Close is offered but minimise is not, and being non-modal the window leaves the rest of the
    // program usable.
    EXPECT_FALSE(dialog.windowFlags() & Qt::WindowMinimizeButtonHint);
    EXPECT_FALSE(dialog.isModal());
    EXPECT_EQ(dialog.minimumSize(), dialog.maximumSize()) << "not resizable";

    EXPECT_EQ(child<QLabel>(&dialog, "Label1")->text(), QStringLiteral("动作"));
    EXPECT_EQ(child<QLabel>(&dialog, "Label2")->text(), QStringLiteral("时间"));
    EXPECT_EQ(child<QLabel>(&dialog, "Label3")->text(), QStringLiteral("分钟"));
    QComboBox *actions = child<QComboBox>(&dialog, "Comb1");
    ASSERT_EQ(actions->count(), 3);
    EXPECT_EQ(actions->itemText(0), QStringLiteral("整体临时提前"));
    EXPECT_EQ(actions->itemText(1), QStringLiteral("整体临时推迟"));
    EXPECT_EQ(actions->itemText(2), QStringLiteral("作息表还原"));
    EXPECT_EQ(actions->currentIndex(), 0);
    EXPECT_FALSE(actions->isEditable());
    QSpinBox *minutes = child<QSpinBox>(&dialog, "SpinEdit1");
    EXPECT_EQ(minutes->minimum(), 0);
    EXPECT_EQ(minutes->maximum(), 60);
    EXPECT_EQ(minutes->value(), 5);
    QCheckBox *onlyLater = child<QCheckBox>(&dialog, "CheckBox1");
    EXPECT_EQ(onlyLater->text(), QStringLiteral("仅调整此后的铃声"));
    EXPECT_FALSE(onlyLater->isChecked());
    EXPECT_EQ(child<QPushButton>(&dialog, "Button1")->text(), QStringLiteral("确定"));

    // Every control is inside the window and none covers another.
    const QList<QWidget *> controls = {
        child<QLabel>(&dialog, "Label1"), actions,   child<QLabel>(&dialog, "Label2"),      minutes,
        child<QLabel>(&dialog, "Label3"), onlyLater, child<QPushButton>(&dialog, "Button1")};
    for (int i = 0; i < controls.size(); ++i) {
        EXPECT_TRUE(dialog.rect().contains(controls[i]->geometry())) << i;
        // Starting at i + 1 compares each pair once and keeps a control from being compared with
        // itself.
        for (int j = i + 1; j < controls.size(); ++j)
            EXPECT_FALSE(controls[i]->geometry().intersects(controls[j]->geometry())) << i << j;
    }

    // A look at it: with TOLVANE_SCREENSHOT_DIR set, the window is saved there.
    const QString shots = qEnvironmentVariable("TOLVANE_SCREENSHOT_DIR");
    if (!shots.isEmpty()) {
        EXPECT_TRUE(dialog.grab().save(QDir(shots).filePath("tfchangtime.png")));
        // Restore switches off the minutes and the check box, so this second picture shows the
        // other state of the window.
        actions->setCurrentIndex(2);
        EXPECT_TRUE(dialog.grab().save(QDir(shots).filePath("tfchangtime-restore.png")));
    }
}

TEST_F(TfchangtimeTest, RestoreNeedsNoMinutes)
{
    QSpinBox *minutes = child<QSpinBox>(&dialog, "SpinEdit1");
    QCheckBox *onlyLater = child<QCheckBox>(&dialog, "CheckBox1");
    pick(2);
    EXPECT_FALSE(minutes->isEnabled());
    EXPECT_FALSE(onlyLater->isEnabled());
    // Going back to a shift must switch both controls on again, or they would stay dead after one
    // look at restore.
    pick(1);
    EXPECT_TRUE(minutes->isEnabled());
    EXPECT_TRUE(onlyLater->isEnabled());
}

TEST_F(TfchangtimeTest, ShiftsTheDayPlanAndRestoresIt)
{
    dialog.show();
    ok(); // advance by the default 5
    // All three bells move, ends as well as starts, so lengths are kept: 08:00:00-08:45:00 becomes
    // 07:55:00-08:40:00.
    EXPECT_EQ(times(),
              QStringList({"07:55:00-08:40:00", "09:50:00-10:35:00", "10:45:00-11:30:00"}));

    // Typed minutes count without Enter; only the bells still to come move.
    pick(1);
    // The keys go to the line edit inside the spin box. Selecting its text first makes "20"
    // replace the 5 instead of joining it.
    QLineEdit *typed = child<QSpinBox>(&dialog, "SpinEdit1")->findChild<QLineEdit *>();
    typed->selectAll();
    QTest::keyClicks(typed, "20");
    QTest::mouseClick(child<QCheckBox>(&dialog, "CheckBox1"), Qt::LeftButton);
    ok();
    // The second bell started at 09:50, before 10:00, and so stays although it is still running.
    // The third goes from 10:45 to 11:05 and its end from 11:30 to 11:50.
    EXPECT_EQ(times(),
              QStringList({"07:55:00-08:40:00", "09:50:00-10:35:00", "11:05:00-11:50:00"}));
    // The total is signed, with later as positive: -5 + 20 = 15. That is also how far the third
    // bell now is from its stored 10:50.
    EXPECT_EQ(dialog.shift().shiftTotalMinutes(), 15);
    // The first row is over and marked; the store was not written.
    EXPECT_EQ(core.scheduler().dayPlan().cell(1, DayPlan::Mark), "√");
    // Store rows count from 0, so this is the third bell, still at its stored time: shifts change
    // the day plan alone.
    EXPECT_EQ(tdm.entryRows().at(2).playtime, "10:50:00");

    pick(2);
    ok();
    // By now the rows are off by different amounts, -5, -5 and +15 minutes, so moving all of them
    // back by one total would not give this result.
    EXPECT_EQ(times(),
              QStringList({"08:00:00-08:45:00", "09:55:00-10:40:00", "10:50:00-11:35:00"}));
    // The second message gives the total of 15 minutes, not the 20 just typed, and adds how many
    // bells were moved.
    EXPECT_EQ(infos(), QStringList({"info:整体提前了：5分钟 !",
                                    "info:整体推迟了：15分钟 !\n（本次只调整了此后的 1 个铃声）",
                                    "info:作息表时间已还原!"}));

    // Shown again, the total starts from 0 and every bell is moved again.
    dialog.hide();
    dialog.show();
    EXPECT_FALSE(child<QCheckBox>(&dialog, "CheckBox1")->isChecked());
    pick(0);
    // A shift by 0 adds nothing, so the message shows the bare total, which must be 0 after the
    // window is shown again.
    child<QSpinBox>(&dialog, "SpinEdit1")->setValue(0);
    ok();
    EXPECT_EQ(infos().last(), "info:整体提前了：0分钟 !");
}

} // namespace
