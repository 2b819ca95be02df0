#pragma once

#include "audio/audiolibrary.h"
#include "platform/clock.h"
#include "speech/speechvoice.h"

#include <QDateTime>
#include <QString>
#include <QUrl>

#include <functional>
#include <memory>

class Core;
struct StartupSettings;
class Dialogs;
class InstanceLock;
class ModeButtons;
class MusicListController;
class PlatformServices;
class PlayerEngine;
class Scheduler;
class Sequencer;
class SessionEnd;
class Settings;
class StatusBarModel;
class TDM;
class TextReader;
class TFreadtxt;
class Tf_password;
class Tfplayer;
class TrayIcon;

// What the program is started with. Empty members take the real thing; tests put fakes in.
struct ProgramOptions {
    QString dataDirectory;                     // resolved data directory
    QDateTime clockStart;                      // valid: a rehearsal clock starting there
    std::unique_ptr<Clock> clock;              // overrides clockStart (tests: a ManualClock)
    Dialogs *dialogs = nullptr;                // not owned
    std::unique_ptr<AudioLibrary> audio;       // default SdlAudioLibrary
    std::unique_ptr<SpeechVoice> voice;        // the reader's voice; default espeak-ng
    std::unique_ptr<SpeechVoice> setupVoice;   // the speech setup window's own voice
    std::function<bool(const QUrl &)> openUrl; // default QDesktopServices::openUrl
    bool installSessionEnd = true;             // tests that run several programs leave it off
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
    void openHelp();          // N3, N11

    bool hasEnded() const { return m_ended; }
    QString dataDirectory() const { return m_dataDir; }

    // The parts, for the tests that drive the whole program.
    Settings &settings() { return *m_settings; }
    Tfplayer *window() { return m_window.get(); }
    Tf_password *passwordDialog() { return m_password.get(); }
    TrayIcon *trayIcon() { return m_tray.get(); }
    StatusBarModel &status();
    Scheduler *scheduler();
    PlayerEngine *engine();
    Sequencer *sequencer();
    Core *core() { return m_core.get(); }
    const Clock &clock() const { return *m_clock; }
    const StartupSettings &startupSettings() const;

private:
    bool createDataModule();
    bool createMainWindow();
    bool createPasswordDialog();
    bool createSpeechSetup();

    void FormCreate();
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
    std::unique_ptr<ModeButtons> m_modeButtons;
    std::unique_ptr<Tfplayer> m_window;
    std::unique_ptr<TrayIcon> m_tray;
    std::unique_ptr<Tf_password> m_password;
    std::unique_ptr<TFreadtxt> m_readtxt;
    std::unique_ptr<SessionEnd> m_sessionEnd;
    bool m_ended = false;
    bool m_loopRunning = false;
    bool m_starting = false; // the creation steps run; a box they show has a loop of its own
};
