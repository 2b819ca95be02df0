#pragma once

#include <QString>
#include <functional>

class Dialogs;
struct TimetableList;

// A toolbar picture button as values: hint, picture index in the image list, enabled.
struct ToolButtonState {
    QString hint;
    int picture = 0;
    bool enabled = false;
};

// The lock, weather and bell-system switches with their three toolbar buttons, and the
// no-broadcast flag that the day rollover sets. UI thread only.
class OperatingModes
{
public:
    // Picture indices of the image list.
    static constexpr int kPictureLocked = 0;
    static constexpr int kPictureUnlocked = 1;
    static constexpr int kPictureSunny = 0;
    static constexpr int kPictureRainy = 1;
    static constexpr int kPictureRunning = 2;
    static constexpr int kPicturePaused = 3;

    static const QString kHintLocked;
    static const QString kHintUnlocked;
    static const QString kHintWeather;
    static const QString kHintBellSystem;
    static const QString kAskRainMode;
    static const QString kAskSunnyMode;
    static const QString kAskPause;
    static const QString kAskRun;

    // `comb1` is enabled and disabled with the lock; `askPassword` shows the password prompt
    // and returns whether the password was accepted.
    OperatingModes(TimetableList &comb1, Dialogs &dialogs, std::function<bool()> askPassword);

    void setPasswordPrompt(std::function<bool()> askPassword)
    {
        m_askPassword = std::move(askPassword);
    }

    // The start values: locked, no-broadcast flag clear, weather and run state as stored.
    void start(bool sunnyMode, bool bellSystemOn);

    void ToolButton2Click(); // lock / unlock
    void ToolButton3Click(); // weather
    // Bell system run / pause; true when the bell system was resumed, after which the caller
    // marks the rows whose end time passed during the pause.
    bool ToolButton5Click();

    bool Locked = true;
    bool SunnyMode = true;
    bool BellSystemOn = true;
    bool NoMusicToday = false;

    ToolButtonState ToolButton2; // lock
    ToolButtonState ToolButton3; // weather
    ToolButtonState ToolButton5; // bell system

private:
    void applyLock(bool locked);

    TimetableList &m_comb1;
    Dialogs &m_dialogs;
    std::function<bool()> m_askPassword;
};
