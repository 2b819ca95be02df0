#pragma once

#include <QObject>
#include <QString>

struct TimetableList;

// A toolbar picture button as values: hint, picture index in the image list, enabled.
struct ToolButtonState {
    QString hint;
    int picture = 0;
    bool enabled = false;
};

// The lock, weather and bell-system switches with their three toolbar buttons, and the
// no-broadcast flag that the day rollover sets. The acts change the state at once; whoever
// asks the user (the window, with its question box and password prompt) asks first, with
// the questions below. Each change signal is emitted only when the value really changed.
// UI thread only.
class OperatingModes : public QObject
{
    Q_OBJECT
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

    // `comb1` is enabled and disabled with the lock.
    explicit OperatingModes(TimetableList &comb1, QObject *parent = nullptr);

    // The start values: locked, no-broadcast flag clear, weather and run state as stored.
    void start(bool sunnyMode, bool bellSystemOn);

    // The questions of the weather and bell-system buttons for the current state; empty while
    // locked, when the buttons do nothing. The lock button asks for the password only to
    // unlock.
    // One of the questions above in the interface's language.
    static QString shown(const QString &question);
    QString weatherQuestion() const;
    QString bellSystemQuestion() const;
    bool unlockNeedsPassword() const { return Locked; }

    // The acts. They do not look at the lock: it guards the window's buttons, and the caller
    // has asked what there was to ask. unlock() trusts that the password was checked.
    void lock();
    void unlock();
    void setSunnyMode(bool sunny);
    // True when the bell system was resumed (it was paused and now runs), after which the
    // owner marks the rows whose end time passed during the pause.
    bool setBellSystemOn(bool on);
    void setNoMusicToday(bool noMusic);

    bool locked() const { return Locked; }
    bool sunnyMode() const { return SunnyMode; }
    bool bellSystemOn() const { return BellSystemOn; }
    bool noMusicToday() const { return NoMusicToday; }

    const ToolButtonState &lockButton() const { return ToolButton2; }
    const ToolButtonState &weatherButton() const { return ToolButton3; }
    const ToolButtonState &bellSystemButton() const { return ToolButton5; }

signals:
    void lockChanged(bool locked);
    void weatherChanged(bool sunny);
    void bellSystemChanged(bool on);
    void noMusicTodayChanged(bool noMusic);

private:
    void applyLock(bool locked);

    TimetableList &m_comb1;
    bool Locked = true;
    bool SunnyMode = true;
    bool BellSystemOn = true;
    bool NoMusicToday = false;

    ToolButtonState ToolButton2; // lock
    ToolButtonState ToolButton3; // weather
    ToolButtonState ToolButton5; // bell system
};
