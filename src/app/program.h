#pragma once

#include "audio/audiolibrary.h"
#include "platform/clock.h"
#include "speech/speechvoice.h"

#include <QDateTime>
#include <QString>

#include <functional>
#include <memory>

class Core;
class DailyTips;
class EmergencyControl;
class ControlSocket;
class RadioAddressFile;
class EntryEditor;
class TFschedul_add;
class TFscheduling;
class Tfschplaymp3;
class TimetableManager;
struct StartupSettings;
class Dialogs;
class InstanceLock;
class ModeButtons;
class MusicListController;
class PlatformServices;
class PlayerEngine;
class RemoteServer;
class Scheduler;
class Sequencer;
class SessionEnd;
class Settings;
class StatusBarModel;
class TDM;
class TextReader;
class TFcheckunplay;
class TFradio_address;
class TFreadtxt;
class Tfchangtime;
class Tfreminder;
class HelpWindow;
class CalendarWindow;
class WeekPreviewWindow;
class Tf_password;
class Tf_shutprompt;
class Tfsetting;
class Tfplayer;
class TrayIcon;
class PlayLogWindow;
class ChangeRecordWindow;

// What the program is started with. Empty members take the real thing; tests put fakes in.
struct ProgramOptions {
    QString dataDirectory;                   // resolved data directory
    QDateTime clockStart;                    // valid: a rehearsal clock starting there
    std::unique_ptr<Clock> clock;            // overrides clockStart (tests: a ManualClock)
    Dialogs *dialogs = nullptr;              // not owned
    std::unique_ptr<AudioLibrary> audio;     // default SdlAudioLibrary
    std::unique_ptr<SpeechVoice> voice;      // the reader's voice; default espeak-ng
    std::unique_ptr<SpeechVoice> setupVoice; // the speech setup window's own voice
    bool installSessionEnd = true;           // tests that run several programs leave it off
    bool remoteControl = false; // the control socket for --emergency / --all-clear (main: on)
};

// The composition root: takes the single-instance lock, then creates the data module, the
// main window with the subsystems it shows, and the dialogs, in the one order kept in
// program.cpp, and owns them until the end.
class Program
{
public:
    enum StartResult { Running, AlreadyRunning, Failed };

    explicit Program(ProgramOptions options);
    ~Program();
    Program(const Program &) = delete;
    Program &operator=(const Program &) = delete;

    StartResult start();
    // Shows the main window, runs the loop until an end and releases the lock.
    int exec();

    // The commands that end the program.
    void N7Click();           // exit: password, save the state, end
    void sessionEndRequest(); // the desktop session ends: end and power off
    void terminateRequest();  // SIGTERM: end without saving, no power-off
    // N3, N11: the manual built into the program, in its window, made at first use.
    void openHelp();
    // NTips "每日提示": the tips window, whether or not it opens at start.
    void showTips();
    // The play log window; opening it acknowledges a bell that did not sound.
    void openPlayLog();
    void openChangeRecord();
    ChangeRecordWindow *changeRecordWindow() { return m_changeRecordWindow.get(); }
    PlayLogWindow *playLogWindow() { return m_playLogWindow.get(); } // null until first opened
    // The day plan's temporary shift: password, then the shift window, made at first use.
    void N24Click();
    void showSettings(); // ToolButton7
    // The calendar "校历": password, then the window, made at first use.
    void showCalendar(); // ToolButton10
    // N25 of the day plan: the days ahead as they will run; it shows and changes nothing, so
    // it asks no password.
    void showPreview();
    // The shutdown check of the clock timer, while the shutdown is armed.
    void CheckAutoShutdown();
    void ToolButton9Click(); // edit timetables: password, the manager, the list refilled
    void N22Click();         // add a bell: password, the entry editor, the day plan rebuilt

    bool hasEnded() const { return m_ended; }
    QString dataDirectory() const { return m_dataDir; }

    // The parts, for the tests that drive the whole program.
    Settings &settings() { return *m_settings; }
    Tfplayer *window() { return m_window.get(); }
    Tf_password *passwordDialog() { return m_password.get(); }
    Tfchangtime *shiftDialog() { return m_changtime.get(); } // null until first used
    Tfsetting *settingsDialog() { return m_setting.get(); }
    CalendarWindow *calendarDialog() { return m_calendar.get(); }  // null until first used
    WeekPreviewWindow *previewWindow() { return m_preview.get(); } // null until first used
    Tf_shutprompt *shutPrompt() { return m_shutprompt.get(); }     // null until first shown
    PlatformServices &platform() { return *m_platform; }
    Tfreminder *tipsWindow() { return m_reminder.get(); }
    HelpWindow *helpWindow() { return m_help.get(); } // null until first opened
    TFcheckunplay *fileCheckWindow() { return m_checkunplay.get(); }
    TFradio_address *radioAddressWindow() { return m_radioAddress.get(); }
    TFscheduling *timetableManager() { return m_scheduling.get(); }
    Tfschplaymp3 *entryEditor() { return m_schplaymp3.get(); }
    TFschedul_add *newTimetableDialog() { return m_schedulAdd.get(); }
    TrayIcon *trayIcon() { return m_tray.get(); }
    ControlSocket *controlSocket() { return m_localControl.get(); } // null unless asked for
    EmergencyControl *emergencyControl() { return m_emergencyControl.get(); }
    StatusBarModel &status();
    Scheduler *scheduler();
    PlayerEngine *engine();
    Sequencer *sequencer();
    Core *core() { return m_core.get(); }
    RemoteServer *remote() { return m_remote.get(); }
    const Clock &clock() const { return *m_clock; }
    const StartupSettings &startupSettings() const;

private:
    bool createDataModule();
    bool createMainWindow();
    bool createPasswordDialog();
    bool createSpeechSetup();
    bool createSettingsDialog();
    bool createTipsWindow();
    bool createFileCheck();
    bool createRadioAddress();
    // After the main window is first shown: the tips, when "remind" asks for them.
    void showTipsAtStart();
    bool createTimetableManager();
    bool createEntryEditor();
    bool createNewTimetableDialog();

    void FormCreate();
    void startRemote();
    void startLocalControl();
    void end();

    QString m_dataDir;
    ProgramOptions m_options;
    std::unique_ptr<Clock> m_clock;
    std::unique_ptr<Settings> m_settings;
    std::unique_ptr<Dialogs> m_ownDialogs;
    Dialogs *m_dialogs = nullptr;
    std::unique_ptr<PlatformServices> m_platform;
    std::unique_ptr<InstanceLock> m_lock;
    std::unique_ptr<TDM> m_tdm;
    std::unique_ptr<Core> m_core;
    std::unique_ptr<RemoteServer> m_remote; // the web page, when switched on
    std::unique_ptr<ModeButtons> m_modeButtons;
    std::unique_ptr<Tfplayer> m_window;
    std::unique_ptr<TrayIcon> m_tray;
    std::unique_ptr<EmergencyControl> m_emergencyControl;
    std::unique_ptr<ControlSocket> m_localControl; // --emergency / --all-clear
    std::unique_ptr<Tf_password> m_password;
    std::unique_ptr<TFreadtxt> m_readtxt;
    std::unique_ptr<Dialogs> m_changtimeBoxes; // the shift window's own boxes, above it
    std::unique_ptr<Tfchangtime> m_changtime;
    std::unique_ptr<Tfsetting> m_setting;
    std::unique_ptr<Dialogs> m_calendarBoxes; // the calendar window's own boxes, above it
    std::unique_ptr<CalendarWindow> m_calendar;
    std::unique_ptr<WeekPreviewWindow> m_preview;
    std::unique_ptr<Tf_shutprompt> m_shutprompt;
    std::unique_ptr<DailyTips> m_tips;
    std::unique_ptr<Tfreminder> m_reminder;
    std::unique_ptr<HelpWindow> m_help;
    std::unique_ptr<TFcheckunplay> m_checkunplay;
    std::unique_ptr<RadioAddressFile> m_radioFile;
    std::unique_ptr<TFradio_address> m_radioAddress;
    std::unique_ptr<TimetableManager> m_managerActs;
    std::unique_ptr<TFscheduling> m_scheduling;
    std::unique_ptr<EntryEditor> m_editorActs;
    std::unique_ptr<Tfschplaymp3> m_schplaymp3;
    std::unique_ptr<TFschedul_add> m_schedulAdd;
    std::unique_ptr<SessionEnd> m_sessionEnd;
    std::unique_ptr<PlayLogWindow> m_playLogWindow;
    std::unique_ptr<ChangeRecordWindow> m_changeRecordWindow;
    bool m_ended = false;
    bool m_loopRunning = false;
    bool m_starting = false; // the creation steps run; a box they show has a loop of its own
};
