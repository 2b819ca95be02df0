/*
 * Tests the daily tip window over a real store and a settings file in a temporary directory, with
 * recorded dialogs. SetUp() builds a chain: the store provides the reminder query, the tips object
 * pages through that query and holds the settings, and the window shows the tip and its position.
 * The query is shared, so moving its cursor in a test also moves what the window pages from. The
 * check box writes straight to the settings, which the tests read back.
 */
#include "gui/services/tfreminder.h"
#include "namedchild.h"

#include "base/settings.h"
#include "services/dailytips.h"
#include "store/tdm.h"
#include "testing/fakedialogs.h"

#include <QCheckBox>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QStatusBar>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <memory>

namespace
{

using testsupport::child;

class TfreminderTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        tdm = std::make_unique<TDM>(dir.path());
        ASSERT_TRUE(tdm->DataModuleCreate());
        ASSERT_GE(tdm->Q_reminder().count(), 2); // the starter tips
        // The function passed last is fixed, giving for example 4 for 5, so that nothing depends
        // on chance from run to run.
        tips = std::make_unique<DailyTips>(tdm->Q_reminder(), settings, true,
                                           [](int n) { return n - 1; });
        window = std::make_unique<Tfreminder>(*tips, dialogs);
    }

    QString position() const
    {
        const QList<QLabel *> labels =
            child<QStatusBar>(window.get(), "StatusBar1")->findChildren<QLabel *>();
        // Without a label the result is empty, so a missing panel fails the comparison instead of
        // crashing.
        return labels.isEmpty() ? QString() : labels.first()->text();
    }
    QString shownText() const
    {
        return child<QPlainTextEdit>(window.get(), "Memo1")->toPlainText();
    }

    // The members are declared in the order they depend on each other, so that the window is
    // destroyed before the tips and the tips before the store.
    QTemporaryDir dir;
    Settings settings{dir.path()};
    FakeDialogs dialogs;
    std::unique_ptr<TDM> tdm;
    std::unique_ptr<DailyTips> tips;
    std::unique_ptr<Tfreminder> window;
};

TEST_F(TfreminderTest, LooksAsSpecified)
{
    EXPECT_EQ(window->windowTitle(), "每日提醒");
    EXPECT_TRUE(window->windowFlags() & Qt::WindowStaysOnTopHint);
    EXPECT_FALSE(window->windowFlags() & Qt::WindowMinimizeButtonHint);
    EXPECT_FALSE(window->isModal());
    EXPECT_EQ(window->minimumSize(), window->maximumSize());
    EXPECT_EQ(child<QPushButton>(window.get(), "BitBtn1")->text(), "上一条");
    EXPECT_EQ(child<QPushButton>(window.get(), "BitBtn2")->text(), "下一条");
    EXPECT_EQ(child<QCheckBox>(window.get(), "CheckBox1")->text(), "启动时提醒");
    EXPECT_TRUE(child<QPlainTextEdit>(window.get(), "Memo1")->isReadOnly());
    // A child of a hidden window is never visible, so the window must be shown before the two
    // checks below mean anything.
    window->show();
    EXPECT_FALSE(child<QPushButton>(window.get(), "Button1")->isVisible());
    EXPECT_FALSE(child<QPushButton>(window.get(), "Button2")->isVisible());
    window->hide();
}

TEST_F(TfreminderTest, ShowsTheFirstTipAndPagesWithThePositionText)
{
    // The count is read from the store, so the test does not depend on how many starter tips there
    // are.
    const int m = tdm->Q_reminder().count();
    window->show();
    tdm->Q_reminder().first();
    const QString firstTip = tdm->Q_reminder().remark();
    EXPECT_EQ(shownText(), firstTip);
    EXPECT_EQ(position(), QStringLiteral("当前记录：1  总条数：%1").arg(m));
    EXPECT_TRUE(child<QCheckBox>(window.get(), "CheckBox1")->isChecked());

    // Paging back from the first tip stays there and does not wrap round to the last.
    child<QPushButton>(window.get(), "BitBtn1")->click(); // already at the first
    EXPECT_EQ(shownText(), firstTip);
    child<QPushButton>(window.get(), "BitBtn2")->click();
    EXPECT_EQ(position(), QStringLiteral("当前记录：2  总条数：%1").arg(m));
    EXPECT_NE(shownText(), firstTip);
    window->hide();
}

TEST_F(TfreminderTest, TheBoxWritesRemindAtOnceAndAReopeningShowsIt)
{
    window->show();
    child<QCheckBox>(window.get(), "CheckBox1")->click();
    // The setting is read while the window is still open, so the write did not wait for a close.
    EXPECT_FALSE(settings.readRemind());
    window->hide();
    window->show();
    EXPECT_FALSE(child<QCheckBox>(window.get(), "CheckBox1")->isChecked());
    window->hide();
}

TEST_F(TfreminderTest, ARefusedWriteIsShownAndTheBoxKeepsTheStoredState)
{
    window->show();
    // A directory where setinfo.ini should be: the write is refused.
    ASSERT_TRUE(QDir(dir.path()).mkdir("setinfo.ini"));
    // The click itself clears the box before the write is tried, so after the refusal the window
    // has to tick it again to match what is stored.
    child<QCheckBox>(window.get(), "CheckBox1")->click();
    ASSERT_EQ(dialogs.shown().size(), 1);
    EXPECT_EQ(dialogs.shown().first().kind, "error");
    // Only the fixed beginning is compared; what follows it may depend on the system.
    EXPECT_TRUE(dialogs.shown().first().text.startsWith(SettingsWriteError::messageFor(QString())));
    EXPECT_TRUE(child<QCheckBox>(window.get(), "CheckBox1")->isChecked());
    window->hide();
}

} // namespace
