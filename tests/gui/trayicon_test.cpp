// The tray icon tells a paused bell system and a bell that did not sound; the warning outranks
// the paused badge, and once it is seen to the icon tells the bell system's state again.
#include "gui/main/trayicon.h"

#include <QWidget>
#include <gtest/gtest.h>

namespace
{

TEST(TrayIcon, AWarningOutranksThePauseAndLeavesItBehind)
{
    QWidget window;
    TrayIcon tray(window);
    EXPECT_EQ(tray.toolTip(), TrayIcon::kTip);

    tray.setBellSystemOn(false);
    EXPECT_EQ(tray.toolTip(), TrayIcon::kPausedTip);

    tray.setSoundWarning(true, QStringLiteral("第一节上课 无声"));
    EXPECT_EQ(tray.toolTip(), QStringLiteral("Tolvane - 第一节上课 无声"));
    EXPECT_EQ(tray.messagesShown(), 1);
    tray.setBellSystemOn(true); // resumed while the warning stands: the warning stays
    EXPECT_EQ(tray.toolTip(), QStringLiteral("Tolvane - 第一节上课 无声"));
    tray.setBellSystemOn(false);
    tray.setSoundWarning(true, QStringLiteral("第一节上课 无声"));
    EXPECT_EQ(tray.messagesShown(), 1) << "one message while the warning stands";

    tray.setSoundWarning(false);
    EXPECT_EQ(tray.toolTip(), TrayIcon::kPausedTip) << "still paused after the warning";
    tray.setBellSystemOn(true);
    EXPECT_EQ(tray.toolTip(), TrayIcon::kTip);
}

} // namespace
