/*
 * Keeps the lock, weather, bell-system and no-broadcast states and mirrors the first three into
 * hint, picture and enabled values for the toolbar buttons. Setters update a value and its button
 * before emitting the change signal, so a connected slot already reads the new state. Locking only
 * disables the controls and empties the questions; the setters themselves still work.
 */
#include "scheduler/operatingmodes.h"

#include "scheduler/timetablelist.h"

#include <QCoreApplication>

const QString OperatingModes::kHintLocked =
    QStringLiteral(QT_TRANSLATE_NOOP("OperatingModes", "已锁定"));
const QString OperatingModes::kHintUnlocked =
    QStringLiteral(QT_TRANSLATE_NOOP("OperatingModes", "解锁状态"));
const QString OperatingModes::kHintWeather =
    QStringLiteral(QT_TRANSLATE_NOOP("OperatingModes", "天气状况，锁定状态下不能更改"));
const QString OperatingModes::kHintBellSystem =
    QStringLiteral(QT_TRANSLATE_NOOP("OperatingModes", "锁定状况下不能更改"));
const QString OperatingModes::kAskRainMode =
    QStringLiteral(QT_TRANSLATE_NOOP("OperatingModes", "您确定要切换到雨天模式？"));
const QString OperatingModes::kAskSunnyMode =
    QStringLiteral(QT_TRANSLATE_NOOP("OperatingModes", "您确定要切换到晴天模式？"));
const QString OperatingModes::kAskPause = QStringLiteral(
    QT_TRANSLATE_NOOP("OperatingModes", "您确认要暂停打铃系统，确认后将不会自动打铃？"));
const QString OperatingModes::kAskRun =
    QStringLiteral(QT_TRANSLATE_NOOP("OperatingModes", "您确定要运行打铃系统？"));

QString OperatingModes::shown(const QString &question)
{
    // The context must equal the one in the QT_TRANSLATE_NOOP marks, or the lookup finds nothing
    // and returns the source text.
    return QCoreApplication::translate("OperatingModes", question.toUtf8().constData());
}

OperatingModes::OperatingModes(TimetableList &comb1, QObject *parent)
    : QObject(parent), m_comb1(comb1)
{
    // Writes through comb1 by way of applyLock, so the list must already be constructed. These
    // arguments equal the member defaults, so no signal is emitted here.
    start(true, true);
}

void OperatingModes::start(bool sunnyMode, bool bellSystemOn)
{
    ToolButton3.hint = kHintWeather;
    ToolButton5.hint = kHintBellSystem;
    ToolButton2.enabled = true;
    setSunnyMode(sunnyMode);
    setBellSystemOn(bellSystemOn);
    setNoMusicToday(false);
    // The pictures follow the values even when the values did not change.
    ToolButton3.picture = SunnyMode ? kPictureSunny : kPictureRainy;
    ToolButton5.picture = BellSystemOn ? kPictureRunning : kPicturePaused;
    applyLock(true);
}

QString OperatingModes::weatherQuestion() const
{
    if (Locked)
        return QString();
    // Asks about the mode being switched to: while sunny, the rain question.
    return shown(SunnyMode ? kAskRainMode : kAskSunnyMode);
}

QString OperatingModes::bellSystemQuestion() const
{
    if (Locked)
        return QString();
    return shown(BellSystemOn ? kAskPause : kAskRun);
}

void OperatingModes::applyLock(bool locked)
{
    // Compared before the overwrite; the buttons are refreshed regardless, which gives them their
    // first values in start().
    const bool changed = Locked != locked;
    Locked = locked;
    ToolButton2.hint = locked ? kHintLocked : kHintUnlocked;
    ToolButton2.picture = locked ? kPictureLocked : kPictureUnlocked;
    m_comb1.enabled = !locked;
    ToolButton3.enabled = !locked;
    ToolButton5.enabled = !locked;
    if (changed)
        emit lockChanged(locked);
}

void OperatingModes::lock()
{
    applyLock(true);
}

void OperatingModes::unlock()
{
    applyLock(false);
}

void OperatingModes::setSunnyMode(bool sunny)
{
    if (SunnyMode == sunny)
        return;
    SunnyMode = sunny;
    ToolButton3.picture = sunny ? kPictureSunny : kPictureRainy;
    emit weatherChanged(sunny);
}

bool OperatingModes::setBellSystemOn(bool on)
{
    // A repeated request returns false, as pausing does, so only paused to running yields true and
    // makes Scheduler mark passed rows.
    if (BellSystemOn == on)
        return false;
    BellSystemOn = on;
    ToolButton5.picture = on ? kPictureRunning : kPicturePaused;
    emit bellSystemChanged(on);
    return on;
}

void OperatingModes::setNoMusicToday(bool noMusic)
{
    if (NoMusicToday == noMusic)
        return;
    NoMusicToday = noMusic;
    emit noMusicTodayChanged(noMusic);
}
