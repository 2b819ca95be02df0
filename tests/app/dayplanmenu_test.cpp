/*
 * Drives commands of the day plan's menu in a running program: playing one row by hand, shifting
 * the times and previewing the days ahead. The fixture fills a store with two bells, starts the
 * program on it and shows the main window. The tests then trigger the menu's actions and read the
 * outcome from the grid, the audio double, the recorded dialogs and the program's window pointers.
 * Some commands stand behind the password and others must not ask for it, so both cases are
 * checked.
 */
#include "programrig.h"

#include "audio/playerengine.h"
#include "gui/main/tfplayer.h"
#include "gui/scheduler/tfchangtime.h"
#include "gui/scheduler/weekpreviewwindow.h"
#include "namedchild.h"
#include "scheduler/scheduler.h"
#include "services/password.h"
#include "store/tdm.h"
#include "testsupport.h"

#include <QAction>
#include <QComboBox>
#include <QPushButton>
#include <QSpinBox>
#include <QTableView>
#include <QToolButton>
#include <gtest/gtest.h>

using testsupport::child;

namespace
{

// The whole program with a timetable of two bells, each its own file.
class DayPlanMenu : public ::testing::Test
{
protected:
    // The entries must be stored before rig.start, so that the program finds them when it loads.
    // The inner block ends the life of the test's own TDM before that.
    void SetUp() override
    {
        {
            TDM tdm(rig.dir.path());
            ASSERT_TRUE(tdm.DataModuleCreate());
            tdm.addTimetable(QStringLiteral("作息"));
            // The first element names std::tuple and so fixes the element type of the list; the
            // second, a bare braced list, is converted to it.
            for (const auto &[start, end, file] : {std::tuple{"09:00:00", "09:45:00", "first.wav"},
                                                   {"10:00:00", "10:45:00", "second.wav"}}) {
                EntryRecord e;
                e.scheduling = QStringLiteral("作息");
                e.name = QStringLiteral("上课");
                e.playtime = start;
                e.endtime = end;
                e.filepath = rig.path(file);
                e.playmodel = QStringLiteral("单曲播放");
                testsupport::writeFile(e.filepath, "RIFF");
                ASSERT_TRUE(tdm.appendEntry(e));
            }
        }
        ASSERT_EQ(rig.start(), Program::Running);
        w = rig.program->window();
        grid = child<QTableView>(w, "SGrid2");
        // The files on disk hold only four bytes, so the audio double is told their length, 60
        // seconds each.
        rig.audio->addFile(rig.path("first.wav"), 60);
        rig.audio->addFile(rig.path("second.wav"), 60);
        w->show();
        // The clicks below aim at cell positions, so the window has to be on screen first.
        ASSERT_TRUE(QTest::qWaitForWindowExposed(w));
    }

    // A right-click on entry row `row` (1..N), as the user opens the menu.
    void rightClickRow(int row)
    {
        // Rows count from 1 here and from 0 in the model, so row 2 is model row 1. visualRect
        // gives viewport coordinates, which is why the click goes to the viewport and not to the
        // table itself.
        const QRect cell = grid->visualRect(grid->model()->index(row - 1, 3));
        QTest::mouseClick(grid->viewport(), Qt::RightButton, {}, cell.center());
    }
    // Triggering an action runs its command without going through the open menu, so a command that
    // needs a row takes it from an earlier rightClickRow.
    QAction *item(const char *name) { return child<QAction>(w, name); }
    // Text as the grid shows it, with row from 1 and column from 0: column 0 is the mark, 1 the
    // start time and 2 the end time.
    QString cell(int row, int column) const
    {
        return grid->model()->index(row - 1, column).data().toString();
    }

    // Runs `command` and reports whether it opened the password prompt (which is left).
    bool askedForPassword(const std::function<void()> &command)
    {
        bool asked = false;
        Tf_password *prompt = rig.program->passwordDialog();
        // Queued before the command runs: if the command blocks in the prompt's own event loop,
        // the timer fires there and rejects the prompt, which lets command() return.
        QTimer::singleShot(0, prompt, [&] {
            if (prompt->isVisible()) {
                asked = true;
                prompt->reject();
            }
        });
        command();
        // Without a prompt the timer is still pending. It has to fire here, while the local
        // variables it captured by reference still exist.
        QCoreApplication::processEvents();
        return asked;
    }

    ProgramRig rig;
    // Both pointers are borrowed from the running program and stay null until SetUp has started
    // it.
    Tfplayer *w = nullptr;
    QTableView *grid = nullptr;
};

TEST_F(DayPlanMenu, AuditionPlaysTheRightClickedRowWithoutAPassword)
{
    // 08:00 lies before the first window, which opens at 09:00, so no entry is due and whatever
    // sounds comes from the menu.
    rig.clock->set(QDateTime(QDate(2026, 1, 5), QTime(8, 0)));
    EXPECT_FALSE(askedForPassword([&] { item("N21")->trigger(); })) << "no row: nothing";
    EXPECT_FALSE(rig.program->engine()->manualPlayOn());

    rightClickRow(2);
    EXPECT_FALSE(askedForPassword([&] { item("N21")->trigger(); }));
    const PlayerEngine &engine = *rig.program->engine();
    ASSERT_TRUE(rig.audio->isPlaying(engine.currentStream()));
    EXPECT_EQ(rig.audio->pathOf(engine.currentStream()), rig.path("second.wav"));
    EXPECT_TRUE(engine.manualPlayOn());
    EXPECT_TRUE(child<QToolButton>(w, "mp3_stop")->isEnabled());
    EXPECT_EQ(cell(2, 0), "") << "the row is not marked";
    // Outside every window the tick leaves it playing.
    rig.program->scheduler()->playmp3Timer();
    EXPECT_TRUE(rig.audio->isPlaying(engine.currentStream()));
}

TEST_F(DayPlanMenu, ShiftWindowBehindThePasswordMadeOnceAndShownAgain)
{
    rig.program->settings().writePwd(password::protect("pw"));
    rig.withPassword("nope", [&] { item("N24")->trigger(); });
    EXPECT_EQ(rig.program->shiftDialog(), nullptr) << "a wrong password opens nothing";

    rig.clock->set(QDateTime(QDate(2026, 1, 5), QTime(8, 0)));
    rig.withPassword("pw", [&] { item("N24")->trigger(); });
    Tfchangtime *shift = rig.program->shiftDialog();
    ASSERT_NE(shift, nullptr);
    EXPECT_TRUE(shift->isVisible());
    EXPECT_FALSE(shift->isModal());

    child<QComboBox>(shift, "Comb1")->setCurrentIndex(1); // postpone
    child<QSpinBox>(shift, "SpinEdit1")->setValue(10);
    child<QPushButton>(shift, "Button1")->click();
    // Ten minutes later for the whole plan: row 1 starts at 09:10:00 instead of 09:00:00, and row
    // 2 ends at 10:55:00 instead of 10:45:00.
    EXPECT_EQ(cell(1, 1), "09:10:00") << "the window's grid shows the new times";
    EXPECT_EQ(cell(2, 2), "10:55:00");
    EXPECT_EQ(rig.dialogs.texts().last(), QStringLiteral("整体推迟了：10分钟 !"));
    EXPECT_TRUE(shift->isVisible()) << "the window stays open for the next change";
    // A look at the day plan after the shift: with TOLVANE_SCREENSHOT_DIR set, it is saved.
    const QString shots = qEnvironmentVariable("TOLVANE_SCREENSHOT_DIR");
    if (!shots.isEmpty()) {
        EXPECT_TRUE(w->grab().save(QDir(shots).filePath("dayplan-shifted.png")));
    }

    shift->close();
    EXPECT_FALSE(shift->isVisible());
    rig.withPassword("pw", [&] { item("N24")->trigger(); });
    EXPECT_EQ(rig.program->shiftDialog(), shift) << "the same window";
    EXPECT_TRUE(shift->isVisible());
    // The total reads 0 on reopening although ten minutes were applied before, while the input
    // fields keep their values.
    EXPECT_EQ(shift->shift().shiftTotalMinutes(), 0);
    EXPECT_EQ(child<QSpinBox>(shift, "SpinEdit1")->value(), 10) << "the choices are kept";
}

// "预览" shows the days ahead without a password; a second use shows the same window again.
TEST_F(DayPlanMenu, PreviewOfTheDaysAheadOpensWithoutAPassword)
{
    // With a password stored, the absence of a prompt shows that the command itself does not ask.
    rig.program->settings().writePwd(password::protect("pw"));
    EXPECT_EQ(rig.program->previewWindow(), nullptr);
    EXPECT_FALSE(askedForPassword([&] { item("N25")->trigger(); }));
    WeekPreviewWindow *preview = rig.program->previewWindow();
    ASSERT_NE(preview, nullptr);
    EXPECT_TRUE(preview->isVisible());
    EXPECT_TRUE(preview->isWindow());
    preview->close();
    item("N25")->trigger();
    // Closing may only hide the window: the pointer taken before the close is compared and used
    // again here.
    EXPECT_EQ(rig.program->previewWindow(), preview) << "the same window";
    EXPECT_TRUE(preview->isVisible());
    preview->close();
}

} // namespace
