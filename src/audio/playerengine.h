#pragma once

#include "audio/audiolibrary.h"
#include "audio/preparedlaunch.h"
#include "audio/progressbarmodel.h"
#include "audio/zoneplayer.h"
#include "audio/zonerouter.h"

#include <QDate>
#include <QObject>
#include <QString>
#include <QTimer>

class Clock;
class Dialogs;
class StatusBarModel;
struct PlaybackFlags;

// Enabled state of the Play (mp3_player), Stop (mp3_stop) and Pause (mp3_pause) buttons.
struct PlayerButtons {
    bool play = false;
    bool stop = false;
    bool pause = false;
};

inline bool operator==(const PlayerButtons &a, const PlayerButtons &b)
{
    return a.play == b.play && a.stop == b.stop && a.pause == b.pause;
}
inline bool operator!=(const PlayerButtons &a, const PlayerButtons &b)
{
    return !(a == b);
}

// The single current stream, its controls and its loop. The engine alone changes its state;
// others read it through the accessors and change it through the setters and actions below.
// Every method runs on the UI thread.
//
// Signals: each state group has its own, emitted once per real change of a value of that
// group (never on a set to the value it already has). changed() is the coarse one the window
// refreshes from: it follows every real change and every action that can move the display.
class PlayerEngine : public QObject
{
    Q_OBJECT
public:
    // Our audio layer, named where the version message names the library file.
    static constexpr const char *kAudioLayerName = "tolvane-audio";
    static QString versionErrorText(); // "\"tolvane-audio\"文件版本不合适! "

    PlayerEngine(AudioLibrary &library, const Clock &clock, StatusBarModel &status,
                 PlaybackFlags &flags, QObject *parent = nullptr);
    ~PlayerEngine() override;

    // Engine start-up: version check, then Init on the default device. Reports through the
    // error box of `dialogs`; true only when both succeeded. A failed Init (a sound server that
    // is not up yet) is tried again at every play and every kAudioRetryMs while it fails; the
    // status bar says kNoAudioDevice until it succeeds.
    bool startup(Dialogs &dialogs);
    static constexpr int kAudioRetryMs = 3000;
    static const QString kNoAudioDevice; // "没有音频设备"
    // False from a failed Init until one succeeds.
    bool audioReady() const { return !m_audioFailed; }
    bool audioRetrying() const { return m_audioRetry.isActive(); }
    // One more try at the audio start-up (the retry timer's work); true when the library is
    // usable afterwards.
    bool retryAudio();
    void shutdown();

    // State.
    StreamHandle currentStream() const { return CurrentStream; }
    bool streamPresent() const { return CurrentStream >= 45; }
    int trackLengthSeconds() const { return TrackLengthSeconds; }
    bool manualPlayOn() const { return ManualPlayOn; }
    bool playbackPaused() const { return PlaybackPaused; }
    bool loopSingleOn() const { return LoopSingleOn; }
    const QString &loopFilePath() const { return LoopFilePath; }
    const QString &loopEndTime() const { return LoopEndTime; }
    const QString &listEndTime() const { return ListEndTime; }
    PlayerButtons buttons() const { return m_buttons; }
    int volume() const { return volumePosition; }          // TrackBar4, 0..100
    const QString &label31Text() const { return label31; } // " 07 / 185 "
    bool label31Shown() const { return label31Visible; }

    // Setters of single state groups.
    void setManualPlayOn(bool on);
    void setPlaybackPaused(bool paused);
    void setButtons(PlayerButtons buttons);
    void setListEndTime(const QString &time); // the end of a scheduled list walk
    // The single-file loop: on or off, the file it replays and the time it ends at.
    void setLoop(bool on, const QString &path, const QString &endTime);

    void bassplay(const QString &path);  // play once; cancels the single-file loop
    void bassplay1(const QString &path); // the same, leaving the loop state alone
    void ReleaseCurrentStream();
    void mp3_stopClick();
    void mp3_playerClick();
    void mp3_pauseClick();
    void setmanualplay();
    // The manual single-file loop started from the lists: loops `path` without end time.
    void startManualLoop(const QString &path);
    // A scheduled single file: its controls, the loop until `endTime` or no loop, then play.
    void startScheduledFile(const QString &path, bool loop, const QString &endTime);
    // The controls of a scheduled list walk: Stop and Pause on, the label shown, the bar from
    // 0, no single-file loop, the progress tick running.
    void showScheduledWalk();
    // Another sound (a reading, a station) has the output: Play off, Stop on, Pause as it is.
    void showOtherSound();
    // Music gives way to another sound: every button off, the stream released.
    void silence();
    // The state of a player that has played nothing yet: label empty and hidden, no loop,
    // the list end time at the end of the day.
    void resetToIdle();
    void TrackBar4Change(int position);  // playback volume 0..100
    void TrackBar3MouseUp(int position); // seek to whole seconds
    void Cycle_timerTimer();             // progress tick
    void Timer5Timer();                  // end of a scheduled single-file loop
    // The library saw `stream` play to its end: the bar and the label show the end at once,
    // a loop restarts, and trackEnded() lets the sequencer follow, without waiting for the
    // once-a-second ticks. When nothing follows, Play is on (it starts the track again) and
    // Stop and Pause are off.
    void streamEnded(StreamHandle stream);

    // While an emergency holds the output, the player's own controls (play, stop, pause, seek,
    // the lists' play and step commands, the audition, the speech test) sound nothing and stop
    // nothing: refuseByHand() says so in the status line. `reason` is that text; empty ends the
    // hold. The scheduler's and the emergency's own calls are not held here.
    void setHandsOff(const QString &reason);
    bool handsOff() const { return !m_handsOff.isEmpty(); }
    // True, with the reason in the status line, while the controls are held.
    bool refuseByHand();

    // A launch known ahead (see PreparedLaunch): the file is opened now and set to start on the
    // boundary's sample, cutting the current stream there; an entry the zones route is
    // prepared in its zones instead.
    void prepareLaunch(const QString &entryId, const QString &path, int msToStart);
    // The same for a launch this PC may not ring (it stands by for another of its group): the
    // file is opened and decoded, silent, and set to start by nothing. Should the PC take over
    // before the launch, prepareLaunch() sets this stream to its boundary, or the launch plays
    // it at once, without opening the file then. A held stream prepared for a launch is
    // dropped and opened again held: it no longer starts by itself.
    void prepareHeld(const QString &entryId, const QString &path, int msToStart);
    // Whether the prepared stream is set to start on its boundary (not held). An entry the zones
    // route is held or armed in its zones' players (ZonePlayer::prepared()).
    bool preparedArmed() const { return m_prepared.armed(); }
    // The launch of `entryId` is under way: its prepared stream may be taken by the next open.
    void claimPrepared(const QString &entryId);
    // Frees a prepared stream that no launch took, silently; nothing else changes.
    void dropPrepared();
    StreamHandle preparedStream() const { return m_prepared.handle(); }
    // The steady clock (std::chrono::steady_clock, ns) the prepared stream starts at; 0 if none.
    int64_t preparedStartNs() const { return m_prepared.startNs(); }

    // The zones: one player each, beside this engine's own stream, which is the default
    // output's. An entry the zones route (ZoneRouter::routes) is prepared, claimed and dropped
    // there instead; every other entry, and every entry while there are no zones, is this
    // engine's as it always was.
    ZoneRouter &zones() { return m_zones; }
    const ZoneRouter &zones() const { return m_zones; }

    // The end-of-track condition: the bar at its end, and the sound over (the bar counts whole
    // seconds, so it reaches its end up to a second before the last of the track is heard).
    bool atTrackEnd();

    // Priorities and ducking in the default output and every zone. Off (the default), a higher
    // sound stops what plays, as it always did. On, the music (this engine's stream) plays on
    // under a bell, a reading or a station, lowered by the mixer, and comes back after; single
    // files then sound in a bell layer of their own beside it (bellLayer()).
    void setDucking(const DuckingSettings &settings);
    const DuckingSettings &ducking() const { return m_ducking; }
    bool duckingOn() const { return m_ducking.on; }
    // A single file of the day plan over what plays, with ducking on: in the bell layer, the
    // newer bell replacing an older one, the music left playing. False when it cannot play.
    bool playBell(const QString &entryId, const QString &path, bool loop, const QString &endTime);
    ZonePlayer &bellLayer() { return m_bells; }
    // Music plays (or stands paused under a higher sound) in this engine's stream.
    bool musicSounding() const;
    // A sound of `priority` takes the default output: with ducking off what plays is released
    // (ReleaseCurrentStream and the bell layer), with it on it is left to step aside.
    void giveWayTo(SoundPriority priority);
    // A broadcast station is on or off: with ducking on, the music steps aside while it is on.
    void setStationOn(bool on);
    // An emergency holds the output: its streams and its reading are of the top priority.
    void setUrgent(bool urgent);

    AudioLibrary &library() { return m_library; }
    ProgressBarModel &progress() { return m_progress; }
    const ProgressBarModel &progress() const { return m_progress; }

    QTimer Cycle_timer; // 1000 ms, off at start
    QTimer Timer5;      // 1000 ms, off at start

signals:
    void changed();
    // A new stream of `path` began to play.
    void streamStarted(const QString &path);
    // The sound of the current stream stopped for good: stopped, released, replaced, or played
    // to its end without a loop to follow. May come again for a stream already ended.
    void streamStopped();
    // What sounds (a stream or a reading) is about to be cut: the Stop command (by hand, by
    // the tick at an entry's end, by an emergency) or a new file opened while the current
    // one still plays (`byStop` false). Comes before its streamStopped().
    void stopCommanded(bool byStop);
    // The current stream has just played to its end and the engine has done its part (a loop
    // restarted, or the bar standing at its end for whoever follows).
    void trackEnded();
    void streamChanged(StreamHandle stream, int lengthSeconds); // CurrentStream, its length
    void manualPlayChanged(bool on);
    void pausedChanged(bool paused);
    void loopChanged(); // LoopSingleOn, LoopFilePath, LoopEndTime
    void listEndTimeChanged(const QString &time);
    void buttonsChanged(PlayerButtons buttons);
    void volumeChanged(int position);
    void labelChanged(const QString &text, bool visible);
    void audioReadyChanged(bool ready);

private:
    void prepare(const QString &entryId, const QString &path, int msToStart, bool armed);

    void openAndPlay(const QString &path, bool cancelLoop);
    void setStream(StreamHandle stream, int lengthSeconds);
    // The track played to its end and nothing followed it.
    void showEnded();
    void setLoopSingleOn(bool on) { setLoop(on, LoopFilePath, LoopEndTime); }
    void setLabel(const QString &text, bool visible);
    int readLengthSeconds(StreamHandle stream);
    int readElapsedSeconds(); // 0 when no stream is present
    void writeLabel(int elapsed);

    AudioLibrary &m_library;
    const Clock &m_clock;
    StatusBarModel &m_status;
    PlaybackFlags &m_flags;
    ProgressBarModel m_progress;

    StreamHandle CurrentStream = 0;
    int TrackLengthSeconds = 0;
    bool ManualPlayOn = false;
    bool PlaybackPaused = false;
    bool LoopSingleOn = false;
    QString LoopFilePath;
    QString LoopEndTime;
    QString ListEndTime = QStringLiteral("23:59:59");
    QDate m_loopDate;           // the day a scheduled single-file loop began
    bool m_audioFailed = false; // the last Init failed
    QString m_handsOff;         // why the player's own controls are held; empty: they are not
    QTimer m_audioRetry;
    PlayerButtons m_buttons;
    // The buttons show an ended track (showEnded); a track started without setting them again
    // gets back those it played with.
    bool m_endShown = false;
    PlayerButtons m_buttonsBeforeEnd;
    int volumePosition = 90; // TrackBar4
    QString label31;         // " %.2d / %.2d "
    bool label31Visible = false;
    PreparedLaunch m_prepared;
    ZoneRouter m_zones;
    DuckingSettings m_ducking;
    bool m_urgent = false;
    ZonePlayer m_bells; // the default output's bell layer (ducking on)
    QTimer m_bellTick;  // its loop's end, once a second while it plays
};
