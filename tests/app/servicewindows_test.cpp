// The tips, the file check and the address list in the running program: created at start,
// opened where a user finds them.
#include "programrig.h"

#include "base/startupsettings.h"
#include "core/core.h"
#include "gui/audio/tfcheckunplay.h"
#include "gui/editing/tfradio_address.h"
#include "gui/editing/tfschplaymp3.h"
#include "gui/main/tfplayer.h"
#include "gui/services/tfreminder.h"
#include "namedchild.h"
#include "scheduler/scheduler.h"
#include "store/tdm.h"
#include "testsupport.h"

#include <QAction>
#include <QElapsedTimer>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QToolButton>
#include <gtest/gtest.h>

#include <atomic>
#include <future>

namespace
{

using testsupport::child;

// Polls the condition while letting this thread's event loop run, so timers and queued signals
// still arrive during the wait. The condition is tested before the limit: one that already holds
// returns true without handling an event, and one that fails for over 60 seconds gives false
// instead of hanging the test.
bool waitFor(const std::function<bool()> &condition)
{
    QElapsedTimer timer;
    timer.start();
    while (!condition()) {
        if (timer.elapsed() > 60000)
            return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    }
    return true;
}

// Runs the program's loop; `whileRunning` is called once the loop has handled what the
// start posted, and then the program ends.
void runLoop(ProgramRig &rig, const std::function<void()> &whileRunning)
{
    Program *program = rig.program.get();
    // The inner timer is created when the outer one fires, so zero timers that were queued before
    // this call get their turn ahead of whileRunning.
    QTimer::singleShot(0, [program, whileRunning] {
        QTimer::singleShot(0, [program, whileRunning] {
            whileRunning();
            // Without this, exec() would keep looping after the callback and the test would not
            // return.
            program->terminateRequest();
        });
    });
    program->exec();
}

TEST(ProgramTips, ShownAfterTheMainWindowWithTheFirstTipOnTheFirstRun)
{
    ProgramRig rig;
    ASSERT_EQ(rig.start(), Program::Running);
    // This test stores no setinfo.ini before start, whereas the next one stores an Opendate and
    // expects firstRun to be false.
    EXPECT_TRUE(rig.program->startupSettings().firstRun);
    Tfreminder *tips = rig.program->tipsWindow();
    ASSERT_NE(tips, nullptr);
    EXPECT_FALSE(tips->isVisible()); // created hidden
    bool shown = false, mainShown = false;
    QString text;
    // The windows are sampled while the loop runs, since by the time runLoop returns the program
    // has been asked to end.
    runLoop(rig, [&] {
        shown = tips->isVisible();
        mainShown = rig.program->window()->isVisible();
        text = child<QPlainTextEdit>(tips, "Memo1")->toPlainText();
    });
    EXPECT_TRUE(shown);
    EXPECT_TRUE(mainShown);
    // Q_reminder() is moved to its first record before remark() is read, so the expected text
    // comes from the store and not from wording fixed here.
    rig.program->core()->store().Q_reminder().first();
    EXPECT_EQ(text, rig.program->core()->store().Q_reminder().remark());
}

TEST(ProgramTips, NotShownWhenRemindIsOffAndLaterRunsAreNotFirst)
{
    ProgramRig rig;
    // Must be written before start, which is when the startup settings are taken from it.
    ASSERT_TRUE(testsupport::writeFile(rig.path("setinfo.ini"),
                                       "[System]\r\nOpendate=2026-01-04\r\nremind=0\r\n"));
    ASSERT_EQ(rig.start(), Program::Running);
    EXPECT_FALSE(rig.program->startupSettings().firstRun);
    // Both flags start at the opposite of what is expected, so a callback that never ran would
    // fail the test.
    bool shown = true, shownFromTheMenu = false;
    QString text;
    runLoop(rig, [&] {
        shown = rig.program->tipsWindow()->isVisible();
        // The help menu still reaches them, and leaves the start-up choice as it was.
        child<QAction>(rig.program->window(), "NTips")->trigger();
        shownFromTheMenu = rig.program->tipsWindow()->isVisible();
        text = child<QPlainTextEdit>(rig.program->tipsWindow(), "Memo1")->toPlainText();
    });
    EXPECT_FALSE(shown);
    EXPECT_TRUE(shownFromTheMenu);
    EXPECT_FALSE(text.isEmpty());
    EXPECT_FALSE(rig.program->settings().readRemind());
}

TEST(ProgramFileCheck, TheMainWindowsButtonOpensTheCheckModally)
{
    ProgramRig rig;
    ASSERT_EQ(rig.start(), Program::Running);
    TFcheckunplay *check = rig.program->fileCheckWindow();
    ASSERT_NE(check, nullptr);
    QToolButton *button = child<QToolButton>(rig.program->window(), "mp3_check");
    EXPECT_EQ(button->toolTip(), "检查不能播放的音乐文件");
    bool shownModal = false;
    // Queued before the click because the click returns after the modal window has closed. The
    // timer fires inside that window's own loop, and its close() is what lets click() return.
    QTimer::singleShot(0, check, [&] {
        shownModal = check->isVisible() && check->isModal();
        check->close();
    });
    button->click();
    EXPECT_TRUE(shownModal);
    EXPECT_FALSE(check->isVisible());
}

// The bells keep their rhythm during a long check: the scheduler's own tick fires on while the
// check of 5,000 files is held at one of them.
TEST(ProgramFileCheck, TheSchedulerTickRunsOnDuringACheckOfFiveThousandFiles)
{
    ProgramRig rig;
    ASSERT_EQ(rig.start(), Program::Running);
    const QString music = rig.path("music");
    ASSERT_TRUE(QDir().mkpath(music));
    constexpr int kFiles = 5000;
    for (int i = 0; i < kFiles; ++i) {
        // The number is padded to five digits, so i = 2500 gives 02500.mp3, the name the hook
        // below waits for.
        const QString path = QStringLiteral("%1/%2.mp3").arg(music).arg(i, 5, 10, QLatin1Char('0'));
        ASSERT_TRUE(testsupport::writeFile(path, QByteArray("ID3\x03", 4) + QByteArray(60, 'a')));
        rig.audio->addFile(path, 2.0);
    }
    std::promise<void> release;
    std::shared_future<void> released = release.get_future().share();
    std::atomic<bool> held{false};
    // The hook blocks whichever thread tests the file until release is set. Since release is set
    // from the test's own thread, a check running on that thread would deadlock here. held is
    // atomic because it is written by the hook and polled by the test.
    rig.audio->setTestHook([&](const QString &path) {
        if (path.endsWith("/02500.mp3")) {
            held = true;
            released.wait();
        }
    });
    int ticks = 0;
    QObject::connect(rig.program->scheduler(), &Scheduler::ticked, [&] { ++ticks; });

    TFcheckunplay *check = rig.program->fileCheckWindow();
    // Answers the folder choice directly, so no directory dialog waits for a user.
    check->chooseDirectory = [&](QWidget *, const QString &) { return music; };
    bool tickedWhileHeld = false, finished = false;
    QString label;
    // Has to be queued before mp3_check is clicked below, as that click stays in the modal window
    // until check->close().
    QTimer::singleShot(0, check, [&] {
        child<QPushButton>(check, "Button8")->click();
        child<QPushButton>(check, "Button9")->click();
        if (waitFor([&] { return held.load(); })) {
            const int atHold = ticks;
            // Counts from the moment of the hold: with 12 ticks at that point, 15 are needed.
            // Ticks from before the hold prove nothing.
            tickedWhileHeld = waitFor([&] { return ticks >= atHold + 3; });
        }
        // Done even when the hold was never reached, and before the wait for the end; otherwise a
        // held file would keep the check from finishing.
        release.set_value();
        finished = waitFor([&] { return !check->isChecking(); });
        label = child<QLabel>(check, "Label1")->text();
        check->close();
    });
    child<QToolButton>(rig.program->window(), "mp3_check")->click();
    EXPECT_TRUE(held.load());
    EXPECT_TRUE(tickedWhileHeld);
    EXPECT_TRUE(finished);
    EXPECT_EQ(label, TFcheckunplay::kNothingFoundText);
    // The held file was delayed and not dropped: the count matches the 5000 files written.
    EXPECT_EQ(rig.audio->tested().size(), kFiles);
    // The hook refers to held and released by reference. rig is declared before them and so
    // outlives them, which is why the hook is removed here.
    rig.audio->setTestHook({});
}

TEST(ProgramRadioAddress, TheEditorReadsTheDataDirectorysFileAtStart)
{
    ProgramRig rig;
    // The list is written as UTF-8 with CRLF line ends before start; lines() is expected to return
    // the two entries without those line ends.
    ASSERT_TRUE(testsupport::writeFile(
        rig.path("广播地址.txt"), QStringLiteral("台一 mms://one\r\n台二 mms://two\r\n").toUtf8()));
    ASSERT_EQ(rig.start(), Program::Running);
    TFradio_address *editor = rig.program->radioAddressWindow();
    ASSERT_NE(editor, nullptr);
    EXPECT_FALSE(editor->isVisible());
    EXPECT_EQ(editor->lines(), QStringList({"台一 mms://one", "台二 mms://two"}));
    QTimer::singleShot(0, editor, [editor] { editor->close(); });
    EXPECT_EQ(editor->chooseStation(), "mms://one");
}

// The entry editor's "广播地址…" opens the address list and keeps the address under its caret.
TEST(ProgramRadioAddress, TheEntryEditorsButtonOpensTheListAndTakesTheAddress)
{
    ProgramRig rig;
    ASSERT_TRUE(testsupport::writeFile(rig.path("广播地址.txt"),
                                       QStringLiteral("台一 mms://one\r\n").toUtf8()));
    ASSERT_EQ(rig.start(), Program::Running);
    Tfschplaymp3 *editor = rig.program->entryEditor();
    TFradio_address *list = rig.program->radioAddressWindow();
    ASSERT_NE(editor, nullptr);
    ASSERT_NE(list, nullptr);
    EXPECT_TRUE(editor->selectedStationAddress().isEmpty());
    bool shown = false;
    // The button opens the list and waits for it, so the look at it and the closing are queued
    // before the click.
    QTimer::singleShot(0, list, [list, &shown] {
        shown = list->isVisible();
        list->close();
    });
    child<QPushButton>(editor, "btn_radio")->click();
    EXPECT_TRUE(shown);
    EXPECT_EQ(editor->selectedStationAddress(), "mms://one");
}

} // namespace
