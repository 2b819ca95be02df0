#pragma once

#include <QString>
#include <QTime>

#include <optional>

class PowerControl;
class Settings;
struct StartupSettings;

// The automatic shutdown's decisions, apart from the windows that ask and warn.
namespace autoshutdown
{

// "hh:nn" (also "h:nn", and "hh:nn:ss" as a time parser would take it) as a time of day;
// nothing for text that is not a time.
std::optional<QTime> parseShutTime(const QString &text);

enum class SaveVerdict {
    Disarm,      // the box is clear: disarm silently
    TimePassed,  // "关机时间不能少于现在时间"
    AskEveryDay, // ask confirmationText() first, save on Yes
    Save,        // save at once
};

// What saving the tab leads to, once the password has been accepted. `now` is compared to
// the second: a shutdown time equal to now passes.
SaveVerdict checkSave(bool armed, const QTime &shutTime, bool everyDay, const QTime &now);

// The Yes/No question of an every-day shutdown at `hhnn`.
QString confirmationText(const QString &hhnn);

inline const QString kTimePassedMessage = QStringLiteral("关机时间不能少于现在时间");
inline const QString kSavedMessage = QStringLiteral("保存成功!");
// The status line when the system refused to power off; the program runs on.
inline const QString kPowerOffRefusedMessage =
    QStringLiteral("定时关机失败：系统拒绝关机，本软件继续运行");

// The status line for a stored shutdown time that is not a time.
QString badTimeMessage(const QString &stored);

// What one check of the clock timer asks for.
struct TickAction {
    bool showWarning = false; // show the warning window now
    bool powerOff = false;    // the shutdown time is reached
    bool badTime = false;     // ShutTime is not a time: nothing else happens
};

// The armed shutdown as the main window keeps it, and the check its clock timer runs.
class AutoShutdown
{
public:
    bool autoShutOn() const { return AutoShutOn; }
    const QString &shutTime() const { return ShutTime; }
    bool shutPromptOn() const { return ShutPromptOn; }
    bool shutOnceOnly() const { return ShutOnceOnly; }
    // The warning of this run was shown.
    bool shutPromptShown() const { return ShutPromptShown; }

    // Arms for `hhnn`, with the warning or not, for once or every day, without writing the
    // settings file (save() writes it); disarm() the same way.
    void arm(const QString &hhnn, bool warn, bool onceOnly);
    void disarm() { AutoShutOn = false; }
    void setPromptShown(bool shown) { ShutPromptShown = shown; }

    // The state the start-up read from the settings file.
    void load(const StartupSettings &startup);

    // The check run on every clock tick while AutoShutOn is set; times are compared as
    // times of day without a date. A warning is asked for at most once per run, a bad time
    // reported at most once per run.
    //
    // While `held` (an emergency runs) it asks for nothing. When the shutdown time came during
    // the hold, the computer does not go off the moment the hold ends: the first tick after it
    // asks for the warning, and the power-off follows kAfterHoldMinutes later. A hold that
    // lasts past midnight leaves the next day's time to the ordinary rule.
    TickAction CheckAutoShutdown(const QTime &now, bool held = false);
    static constexpr int kAfterHoldMinutes = 5;

    // Saves the tab after checkSave() allowed it: arms with the given values, or disarms.
    // A refused write throws SettingsWriteError; the state is then left as it was.
    void save(Settings &settings, bool armed, const QString &hhnn, bool warn, bool everyDay);

    // The shutdown itself: a shutdown for this time only is disarmed in the settings file
    // first, then the computer is asked to power off. A refused settings write does not stop
    // the power-off. True when the system accepted it; when it refused, the shutdown is
    // disarmed for the rest of this run, so that the bells go on and the request is not
    // repeated on every tick.
    bool powerOff(Settings &settings, PowerControl &power);

private:
    bool AutoShutOn = false;
    QString ShutTime = QStringLiteral("22:00");
    bool ShutPromptOn = false;
    bool ShutOnceOnly = true;
    bool ShutPromptShown = false;
    bool m_badTimeReported = false;
    bool m_heldPastTime = false; // the shutdown time came while the check was held
    int m_graceFromMs = -1;      // the first tick after such a hold, in ms of its day; -1: none
};

} // namespace autoshutdown
