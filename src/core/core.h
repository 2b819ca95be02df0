#pragma once

#include "audio/audiolibrary.h"
#include "base/playbackflags.h"
#include "base/startupsettings.h"
#include "services/alerts.h"
#include "services/autoshutdown.h"
#include "services/playlog.h"
#include "speech/speechvoice.h"

#include <QHash>
#include <QObject>
#include <QString>

#include <cstdint>
#include <functional>
#include <memory>
#include <thread>

class AlertQueue;
class Clock;
class Commands;
class Dialogs;
class Emergency;
class MusicListController;
class OutputMixer;
class OutputWatch;
class PlayLog;
class PlayerEngine;
class QTimer;
class Scheduler;
class Sequencer;
class Settings;
class SoundProof;
class StandbyLease;
class StatusBarModel;
class StoreFollower;
class TDM;
class TextReader;

// What the core is built from. Empty members take the real thing; tests put fakes in.
struct CoreParts {
    std::unique_ptr<AudioLibrary> audio;     // default SdlAudioLibrary
    std::unique_ptr<SpeechVoice> voice;      // the reader's voice; default espeak-ng
    std::unique_ptr<SpeechVoice> setupVoice; // the speech setup window's own voice
    std::function<int64_t()> steadyClock;    // what sound events are timed by; default real
    bool playLog = true;                     // false: no play log (the benchmark's baseline)
    alerts::Timing alertTiming;              // the alert queue's spans; tests shorten them
};

// The widget-free program: the status model, the audio engine and its sequencer, the music
// list, the text reader and the scheduler, built and wired in one place for the program,
// the tests and the benchmarks alike. Windows show its state and forward their commands to
// it; it never includes a widget. UI thread only.
//
// Its signals tell what happens, whoever caused it, so that a log, a remote page or a test
// watches one object:
// - entryLaunched(row, kind, target): the scheduler launched day-plan row `row` (1..N). `kind`
//   is one of "file" (a single file played once), "loop" (a single file repeated until the
//   row's end time), "directory" / "randomdirectory" (a directory's files in order / at
//   random), "musiclist" / "randommusiclist" (the music list in order / at random), "text" (a
//   text file read aloud), "station" (a broadcast station, no sound here) and "none" (a play
//   mode the program does not know). `target` is the file, directory, text file or station
//   address; empty for the music list and "none". Emitted before the row's sound starts.
// - playbackStarted(path): a music stream of `path` began to play, by hand or by schedule.
// - playbackEnded(): that stream stopped, was released or replaced, or played to its end;
//   once for each playbackStarted.
// - readingStarted(path): the reading aloud of the text file `path` began.
// - readingEnded(): no reading is left running (read to its end or stopped).
// - soundProblem(message): a launch did not sound (see SoundProof); the text for the operator.
//
// Every launch, play by hand and reading is written to the play log, with its outcome, once
// startup() has found the database open.
class Core : public QObject
{
    Q_OBJECT
public:
    Core(TDM &tdm, Settings &settings, const Clock &clock, Dialogs &dialogs, CoreParts parts,
         QObject *parent = nullptr);
    ~Core() override;
    Core(const Core &) = delete;
    Core &operator=(const Core &) = delete;

    // The non-window part of the main window's creation, in the start-up's order: the start
    // date, the settings, the flags, the timetable list and the day plan, the computer's
    // output volume, the music list and the audio engine. `beforeVolume` runs between the day
    // plan and the volume, where the window binds its day plan.
    void startup(OutputMixer &mixer, const std::function<void()> &beforeVolume = {});
    // Starts the tick, the rollover and the sequencer; they run until exit.
    void startTimers();
    // The audio engine's end; only after a successful start.
    void shutdown();
    // Reads the zones, their groups and the entries' zones from the store again and hands them
    // to the players (startup() does it once); `deviceNames` gives a sink's description where
    // the caller listed the outputs. A store without the zone tables leaves no zones.
    // The names given are kept for later reloads (those of a shared store's change notices).
    void reloadZones(const QHash<QString, QString> &deviceNames = {});
    // How the sound server's outputs are listed, sink name to description; it may block, so a
    // worker runs it. Set before startup(): startup() asks it once and gives the zones their
    // sinks' descriptions when it answers (a zone is found by its sink's description).
    void setOutputLister(std::function<QHash<QString, QString>()> lister)
    {
        m_outputLister = std::move(lister);
    }
    // The zone window's test tone in `zoneId` alone; false when the zone cannot play it (no
    // such zone, or its output is gone: the status bar says which).
    bool playZoneTestTone(int zoneId);
    // Where the test tone is written (this process's own file in the temporary directory).
    static QString zoneTestTonePath();

    const StartupSettings &startupSettings() const { return m_startup; }
    bool engineStarted() const { return m_engineStarted; }

    StatusBarModel &status() { return *m_status; }
    PlaybackFlags &flags() { return m_flags; }
    AudioLibrary &audio() { return *m_audio; }
    SpeechVoice &voice() { return *m_voice; }
    SpeechVoice &setupVoice() { return *m_setupVoice; }
    PlayerEngine &engine() { return *m_engine; }
    Sequencer &sequencer() { return *m_sequencer; }
    MusicListController &musicList() { return *m_musicList; }
    TextReader &reader() { return *m_reader; }
    Scheduler &scheduler() { return *m_scheduler; }
    TDM &store() { return m_tdm; }
    Settings &settings() { return m_settings; }
    const Clock &clock() const { return m_clock; }
    Commands &commands() { return *m_commands; }
    Emergency &emergency() { return *m_emergency; }
    StoreFollower &storeFollower() { return *m_storeFollower; }
    // The armed shutdown, loaded by startup() and checked on the main window's clock tick.
    autoshutdown::AutoShutdown &autoShutdown() { return m_autoShutdown; }
    // The play log and what feeds it; null until startup() and when the table cannot be made.
    PlayLog *playLog() { return m_playLog.get(); }
    SoundProof *soundProof() { return m_soundProof.get(); }
    // On a PC of a group ([Store] group=): the lease that decides whether it rings; null alone.
    StandbyLease *standbyLease() { return m_lease.get(); }
    // What the status line and the web page show of the group: 主机 / 备机 and the other PCs;
    // empty when the PC is in no group.
    QString standbyStatus() const { return m_standbyStatus; }
    // The e-mail and webhook alerts; null until startup().
    AlertQueue *alerts() { return m_alerts.get(); }
    // Sends the daily report when its time has come today and it has not gone yet (a minute
    // timer calls it). True when it was raised.
    bool reportIfDue();
    static inline const QString kAlertFailedPrefix = QStringLiteral("报警发送失败: ");
    // The watch on the sound output; null until startup(), started with the timers.
    OutputWatch *outputWatch() { return m_outputWatch.get(); }
    // The status line's last panel while the output is gone, and once it is back.
    static inline const QString kOutputLostMessage =
        QStringLiteral("声音输出中断: 没有可用的声卡或声音服务器, 铃声不能响");
    static inline const QString kOutputBackMessage = QStringLiteral("声音输出已恢复");
    // Compares the clock with the steady clock since the last call (startTimers() calls it
    // every second): after a step forward of more than 2 s, the entries whose whole window the
    // step jumped over are logged missed. True when a step was seen.
    bool checkClockStep();

    // How often the run stamp is written while the program runs (and once at its end): a later
    // start counts as missed only the bells that came due after it (runstamp).
    static constexpr int kRunStampMs = 60 * 1000;
    // Has the play log's writer write the run stamp "last-run.txt" in the data directory now.
    void stampRun();
    QString runStampPath() const;

    // The status line when the computer's output volume could not be set at start.
    static inline const QString kNoMixerMessage =
        QStringLiteral("没有找到声音服务器或声卡，未能设置电脑的音量");

signals:
    void entryLaunched(int row, const QString &kind, const QString &target);
    void playbackStarted(const QString &path);
    void playbackEnded();
    void readingStarted(const QString &path);
    void readingEnded();
    void soundProblem(const QString &message);
    void standbyStatusChanged(const QString &text);

private:
    void startPlayLog();
    // Joins the group the settings name, when they name one and the store is a server.
    void startStandby();
    // Shows what the log says of each row today in the day plan.
    void showOutcomes();
    void showOutcome(const playlog::Record &record);
    // Tells the day plan today's weekday and weather, for its rows that do not sound today.
    void showToday();
    void logMissed(const QList<int> &rows, const QDateTime &now, const QString &detail);
    // The alert queue and the events it is told of; `today`: the play log's rows of today.
    void startAlerts(const QList<playlog::Record> &today);
    // The output's loss and return: the status line and the alerts.
    void startOutputWatch();
    int64_t steadyNow() const;

    TDM &m_tdm;
    Settings &m_settings;
    const Clock &m_clock;
    Dialogs &m_dialogs;
    PlaybackFlags m_flags;
    std::unique_ptr<StatusBarModel> m_status;
    std::unique_ptr<AudioLibrary> m_audio;
    std::unique_ptr<SpeechVoice> m_voice;
    std::unique_ptr<SpeechVoice> m_setupVoice;
    std::unique_ptr<PlayerEngine> m_engine;
    std::unique_ptr<Sequencer> m_sequencer;
    std::unique_ptr<MusicListController> m_musicList;
    std::unique_ptr<StoreFollower> m_storeFollower;
    std::unique_ptr<TextReader> m_reader;
    std::unique_ptr<Scheduler> m_scheduler;
    std::unique_ptr<Emergency> m_emergency;
    std::unique_ptr<Commands> m_commands;
    std::function<int64_t()> m_steadyClock;
    bool m_playLogWanted = true;
    QTimer *m_stepTimer = nullptr;
    QTimer *m_runStampTimer = nullptr;
    QDateTime m_lastWall;
    int64_t m_lastSteady = 0;
    std::unique_ptr<PlayLog> m_playLog;
    std::unique_ptr<SoundProof> m_soundProof;
    std::unique_ptr<StandbyLease> m_lease;
    QString m_standbyStatus;
    alerts::Timing m_alertTiming;
    std::unique_ptr<AlertQueue> m_alerts;
    std::unique_ptr<OutputWatch> m_outputWatch;
    QList<playlog::Record> m_reportRows; // the schedule's outcomes today, for the daily report
    QDate m_reportDay;                   // the day the rows are of
    QDate m_reportSent;                  // the last day the report went (or was not due)
    bool m_alertsFollowProof = false;
    int m_emergencyState = 0; // as last told to the alerts
    QTimer *m_reportTimer = nullptr;
    StartupSettings m_startup;
    autoshutdown::AutoShutdown m_autoShutdown;
    bool m_engineStarted = false;
    bool m_playbackOn = false;      // between playbackStarted and playbackEnded
    OutputMixer *m_mixer = nullptr; // from startup on; an emergency turns the speakers on
    std::function<QHash<QString, QString>()> m_outputLister;
    QHash<QString, QString> m_outputNames; // sink name to description, as last listed
    std::thread m_outputListing;
};
