#pragma once

#include "audio/audiolibrary.h"
#include "audio/progressbarmodel.h"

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

// The single current stream, its controls and its loop. Plain state the widgets show;
// every method runs on the UI thread. Emits changed() after any state change so that the
// window can refresh its controls.
class PlayerEngine : public QObject
{
    Q_OBJECT
public:
    // Our audio layer, named where the version message names the library file.
    static constexpr const char *kAudioLayerName = "tolvane-audio";
    static QString versionErrorText(); // "\"tolvane-audio\"文件版本不合适! "

    PlayerEngine(AudioLibrary &library, const Clock &clock, StatusBarModel &status,
                 PlaybackFlags &flags, QObject *parent = nullptr);

    // Engine start-up: version check, then Init on the default device. Reports through the
    // error box of `dialogs`; true only when both succeeded.
    bool startup(Dialogs &dialogs);
    void shutdown();

    bool streamPresent() const { return CurrentStream >= 45; }

    void bassplay(const QString &path);  // play once; cancels the single-file loop
    void bassplay1(const QString &path); // the same, leaving the loop state alone
    void ReleaseCurrentStream();
    void mp3_stopClick();
    void mp3_playerClick();
    void mp3_pauseClick();
    void setmanualplay();
    // The manual single-file loop started from the lists: loops `path` without end time.
    void startManualLoop(const QString &path);
    void TrackBar4Change(int position);  // playback volume 0..100
    void TrackBar3MouseUp(int position); // seek to whole seconds
    void Cycle_timerTimer();             // progress tick
    void Timer5Timer();                  // end of a scheduled single-file loop

    AudioLibrary &library() { return m_library; }
    ProgressBarModel &progress() { return m_progress; }
    const ProgressBarModel &progress() const { return m_progress; }

    // Shared state, under the names the rest of the program uses.
    StreamHandle CurrentStream = 0;
    int TrackLengthSeconds = 0;
    bool ManualPlayOn = false;
    bool PlaybackPaused = false;
    bool LoopSingleOn = false;
    QString LoopFilePath;
    QString LoopEndTime;
    QString ListEndTime = QStringLiteral("23:59:59");
    PlayerButtons buttons;
    int volumePosition = 90; // TrackBar4
    QString label31;         // " %.2d / %.2d "
    bool label31Visible = false;
    QTimer Cycle_timer; // 1000 ms, off at start
    QTimer Timer5;      // 1000 ms, off at start

signals:
    void changed();
    // A new stream of `path` began to play.
    void streamStarted(const QString &path);
    // The sound of the current stream stopped for good: stopped, released, replaced, or played
    // to its end without a loop to follow. May come again for a stream already ended.
    void streamStopped();

private:
    void openAndPlay(const QString &path, bool cancelLoop);
    int readLengthSeconds();
    int readElapsedSeconds(); // 0 when no stream is present
    void writeLabel(int elapsed);

    AudioLibrary &m_library;
    const Clock &m_clock;
    StatusBarModel &m_status;
    PlaybackFlags &m_flags;
    ProgressBarModel m_progress;
};
