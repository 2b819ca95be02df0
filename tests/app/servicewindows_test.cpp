// The tips, the file check and the address list in the running program: created at start,
// opened where a user finds them.
#include "programrig.h"

#include "base/startupsettings.h"
#include "core/core.h"
#include "gui/audio/tfcheckunplay.h"
#include "gui/editing/tfradio_address.h"
#include "gui/main/tfplayer.h"
#include "gui/services/tfreminder.h"
#include "namedchild.h"
#include "store/tdm.h"
#include "testsupport.h"

#include <QPlainTextEdit>
#include <QToolButton>
#include <gtest/gtest.h>

namespace
{

using testsupport::child;

// Runs the program's loop; `whileRunning` is called once the loop has handled what the
// start posted, and then the program ends.
void runLoop(ProgramRig &rig, const std::function<void()> &whileRunning)
{
    Program *program = rig.program.get();
    QTimer::singleShot(0, [program, whileRunning] {
        QTimer::singleShot(0, [program, whileRunning] {
            whileRunning();
            program->terminateRequest();
        });
    });
    program->exec();
}

TEST(ProgramTips, ShownAfterTheMainWindowWithTheFirstTipOnTheFirstRun)
{
    ProgramRig rig;
    ASSERT_EQ(rig.start(), Program::Running);
    EXPECT_TRUE(rig.program->startupSettings().firstRun);
    Tfreminder *tips = rig.program->tipsWindow();
    ASSERT_NE(tips, nullptr);
    EXPECT_FALSE(tips->isVisible()); // created hidden
    bool shown = false, mainShown = false;
    QString text;
    runLoop(rig, [&] {
        shown = tips->isVisible();
        mainShown = rig.program->window()->isVisible();
        text = child<QPlainTextEdit>(tips, "Memo1")->toPlainText();
    });
    EXPECT_TRUE(shown);
    EXPECT_TRUE(mainShown);
    rig.program->core()->store().Q_reminder().first();
    EXPECT_EQ(text, rig.program->core()->store().Q_reminder().remark());
}

TEST(ProgramTips, NotShownWhenRemindIsOffAndLaterRunsAreNotFirst)
{
    ProgramRig rig;
    ASSERT_TRUE(testsupport::writeFile(rig.path("setinfo.ini"),
                                       "[System]\r\nOpendate=2026-01-04\r\nremind=0\r\n"));
    ASSERT_EQ(rig.start(), Program::Running);
    EXPECT_FALSE(rig.program->startupSettings().firstRun);
    bool shown = true;
    runLoop(rig, [&] { shown = rig.program->tipsWindow()->isVisible(); });
    EXPECT_FALSE(shown);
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
    QTimer::singleShot(0, check, [&] {
        shownModal = check->isVisible() && check->isModal();
        check->close();
    });
    button->click();
    EXPECT_TRUE(shownModal);
    EXPECT_FALSE(check->isVisible());
}

TEST(ProgramRadioAddress, TheEditorReadsTheDataDirectorysFileAtStart)
{
    ProgramRig rig;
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

} // namespace
