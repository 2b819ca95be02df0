// The calendar window from the main window's toolbar: behind the password, made once, not
// modal; a no-broadcast date set there for today silences today at once.
#include "programrig.h"

#include "gui/main/tfplayer.h"
#include "gui/scheduler/calendarwindow.h"
#include "namedchild.h"
#include "scheduler/scheduler.h"
#include "services/password.h"

#include <QComboBox>
#include <QDateEdit>
#include <QLineEdit>
#include <QPushButton>
#include <QToolButton>
#include <gtest/gtest.h>

using testsupport::child;

namespace
{

TEST(CalendarButton, OpensTheCalendarBehindThePassword)
{
    ProgramRig rig;
    ASSERT_EQ(rig.start(), Program::Running);
    rig.program->settings().writePwd(password::protect("pw"));
    QToolButton *button = child<QToolButton>(rig.program->window(), "ToolButton10");
    EXPECT_EQ(button->toolTip(), QStringLiteral("校历"));

    rig.withPassword("nope", [&] { button->click(); });
    EXPECT_EQ(rig.program->calendarDialog(), nullptr) << "a wrong password opens nothing";

    rig.withPassword("pw", [&] { button->click(); });
    CalendarWindow *calendar = rig.program->calendarDialog();
    ASSERT_NE(calendar, nullptr);
    EXPECT_TRUE(calendar->isVisible());
    EXPECT_FALSE(calendar->isModal()) << "the bells ring on while it is open";
    EXPECT_EQ(calendar->windowTitle(), QStringLiteral("校历"));

    // Today (2026-01-05) made a no-broadcast date: the scheduler is silent from now on.
    EXPECT_FALSE(rig.program->scheduler()->modes().noMusicToday());
    child<QComboBox>(calendar, "KindBox")->setCurrentIndex(0);
    child<QLineEdit>(calendar, "NoteEdit")->setText(QStringLiteral("停电检修"));
    child<QPushButton>(calendar, "AddButton")->click();
    EXPECT_TRUE(rig.program->scheduler()->modes().noMusicToday());

    calendar->hide();
    rig.withPassword("pw", [&] { button->click(); });
    EXPECT_EQ(rig.program->calendarDialog(), calendar) << "made once, shown again";
}

} // namespace
