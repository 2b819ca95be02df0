#include "scheduler/operatingmodes.h"

#include "platform/dialogs.h"
#include "scheduler/timetablelist.h"

const QString OperatingModes::kHintLocked = QStringLiteral("已锁定");
const QString OperatingModes::kHintUnlocked = QStringLiteral("解锁状态");
const QString OperatingModes::kHintWeather = QStringLiteral("天气状况，锁定状态下不能更改");
const QString OperatingModes::kHintBellSystem = QStringLiteral("锁定状况下不能更改");
const QString OperatingModes::kAskRainMode = QStringLiteral("您确定要切换到雨天模式？");
const QString OperatingModes::kAskSunnyMode = QStringLiteral("您确定要切换到晴天模式？");
const QString OperatingModes::kAskPause =
    QStringLiteral("您确认要暂停打铃系统，确认后将不会自动打铃？");
const QString OperatingModes::kAskRun = QStringLiteral("您确定要运行打铃系统？");

OperatingModes::OperatingModes(TimetableList &comb1, Dialogs &dialogs,
                               std::function<bool()> askPassword)
    : m_comb1(comb1), m_dialogs(dialogs), m_askPassword(std::move(askPassword))
{
    start(true, true);
}

void OperatingModes::start(bool sunnyMode, bool bellSystemOn)
{
    SunnyMode = sunnyMode;
    BellSystemOn = bellSystemOn;
    NoMusicToday = false;
    ToolButton3.hint = kHintWeather;
    ToolButton3.picture = sunnyMode ? kPictureSunny : kPictureRainy;
    ToolButton5.hint = kHintBellSystem;
    ToolButton5.picture = bellSystemOn ? kPictureRunning : kPicturePaused;
    ToolButton2.enabled = true;
    applyLock(true);
}

void OperatingModes::applyLock(bool locked)
{
    Locked = locked;
    ToolButton2.hint = locked ? kHintLocked : kHintUnlocked;
    ToolButton2.picture = locked ? kPictureLocked : kPictureUnlocked;
    m_comb1.enabled = !locked;
    ToolButton3.enabled = !locked;
    ToolButton5.enabled = !locked;
}

void OperatingModes::ToolButton2Click()
{
    if (!Locked) {
        applyLock(true); // locking needs no password
        return;
    }
    // Without a prompt wired in, nobody can give the password: the window stays locked.
    if (m_askPassword && m_askPassword())
        applyLock(false);
}

void OperatingModes::ToolButton3Click()
{
    if (Locked)
        return;
    if (!m_dialogs.AskYesNo(SunnyMode ? kAskRainMode : kAskSunnyMode))
        return;
    SunnyMode = !SunnyMode;
    ToolButton3.picture = SunnyMode ? kPictureSunny : kPictureRainy;
}

bool OperatingModes::ToolButton5Click()
{
    if (Locked)
        return false;
    if (!m_dialogs.AskYesNo(BellSystemOn ? kAskPause : kAskRun))
        return false;
    BellSystemOn = !BellSystemOn;
    ToolButton5.picture = BellSystemOn ? kPictureRunning : kPicturePaused;
    return BellSystemOn;
}
