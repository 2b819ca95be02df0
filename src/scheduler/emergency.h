#pragma once

#include "store/emergencystore.h"

#include <QByteArray>
#include <QDateTime>
#include <QList>
#include <QObject>
#include <QString>
#include <QTemporaryDir>
#include <QTimer>

class Clock;
class PlayerEngine;
class Scheduler;
class Sequencer;
class SpeechVoice;
class StatusBarModel;
class TDM;
class TextReader;
struct PlaybackFlags;

// An emergency announcement (a lockdown, a fire or an earthquake alarm, or their drill): while
// it runs the scheduler launches nothing, what was playing or being read is stopped, and the
// preset's sound repeats as set until the all-clear. The all-clear sound follows, and only
// then the bell system takes over again: rows whose end passed are marked, a row whose window
// is still open rings at the next tick. Every start, repetition and all-clear is written to
// the record. The sound is never silent: a file that does not play falls back to the text, a
// text that cannot be read (no text, a speech engine with no voice) to an alarm tone
// synthesised here. A text is read even when speech was never set up, with the engine's own
// voice.
// The state is private; only the acts below change it. UI thread only.
class Emergency : public QObject
{
    Q_OBJECT
public:
    enum class State { Idle, Running, Clearing };
    static constexpr int kPollMs = 200;
    static constexpr int kToneSeconds = 4;
    static inline const QString kResumedOrigin = QStringLiteral("重新启动");

    Emergency(TDM &tdm, const Clock &clock, PlayerEngine &engine, Sequencer &sequencer,
              TextReader &reader, SpeechVoice &voice, PlaybackFlags &flags, Scheduler &scheduler,
              StatusBarModel &status, QObject *parent = nullptr);
    ~Emergency() override;

    struct Result {
        bool ok = false;
        QString message; // why it was refused; empty when ok
    };
    // Starts the preset `name`. Refused, with a message naming it, while an emergency runs or
    // is being cleared; refused for a name without a preset. `origin` says who asked.
    Result start(const QString &name, bool drill, const QString &origin);
    // Ends the running emergency: its sound stops, the all-clear sounds, then the bells resume.
    Result allClear(const QString &origin);
    // At start-up: an emergency the record shows as still running goes on (true then).
    bool resumeFromRecord();

    // Moves the sound on: the next part, the next repetition, the end of the all-clear. Run by
    // the poll timer while an emergency is on; tests call it with their own clock.
    void poll();

    State state() const { return m_state; }
    bool active() const { return m_state != State::Idle; }
    const QString &name() const { return m_preset.name; }
    bool drill() const { return m_drill; }
    const QDateTime &startedAt() const { return m_startedAt; }
    const QString &origin() const { return m_origin; }
    // How many times the sound has begun in this emergency (the first time counts).
    int soundings() const { return m_soundings; }

    // What the status line and the play log call the emergency's sound: "紧急广播“<name>”".
    QString shownAs() const;
    // Whether `path` is the part of the sound this emergency has started last (its tone, its
    // file, the file its text was written to), and then what the play log shows as its source:
    // kToneSource, the file, or the text read.
    bool sounds(const QString &path, QString *source) const;
    static inline const QString kToneSource = QStringLiteral("报警音");

    // The alarm tone as a WAV file image: 16-bit mono at 44.1 kHz, a two-pitch siren.
    static QByteArray alarmToneWav(int seconds = kToneSeconds);
    // Where the tone is written for the player.
    QString tonePath() const;

    static QString busyMessage(const QString &running);
    static QString unknownMessage(const QString &name);
    static inline const QString kNothingToClear = QStringLiteral("当前没有紧急广播");
    // The status line when the player's own controls are tried while an emergency holds them.
    static inline const QString kPlayerHeld =
        QStringLiteral("紧急广播进行中：播放器已锁定，解除警报后恢复");

    // The poll of a running emergency's steps, to be looked at; only the emergency arms it.
    const QTimer &stepTimer() const { return pollTimer; }

signals:
    // The state, the name or the drill mark changed.
    void changed();

private:
    QTimer pollTimer;
    enum class Part { Tone, File, Text };
    struct Step {
        Part part;
        QString value; // the file, or the text
    };
    enum class Outcome { Sounding, Waiting, Replaced, Failed };
    QList<Step> soundSteps(const QString &file, const QString &text, bool toneFirst) const;
    void beginSound(const QList<Step> &steps, const QString &fallbackText);
    // Starts the parts from m_step on until one sounds; a part that cannot sound is replaced
    // by its fallback. m_step is -1 afterwards when none is left.
    void startStep();
    Outcome tryStart(Step &step);
    // The part that stands in for one that cannot sound, or false when there is none left.
    bool fallback(Step &step) const;
    // The part about to start plays or reads `path`; the log shows it as `source`.
    void startingPart(const QString &path, const QString &source);
    bool stepDone() const;
    bool readerIdle() const;
    void stopEverything();
    void finish();
    void record(const QString &event, const QString &origin);
    void enter(State state);

    TDM &m_tdm;
    const Clock &m_clock;
    PlayerEngine &m_engine;
    Sequencer &m_sequencer;
    TextReader &m_reader;
    SpeechVoice &m_voice;
    PlaybackFlags &m_flags;
    Scheduler &m_scheduler;
    StatusBarModel &m_status;
    QTemporaryDir m_work;

    State m_state = State::Idle;
    EmergencyPreset m_preset;
    bool m_drill = false;
    QDateTime m_startedAt;
    QString m_origin;
    int m_soundings = 0;
    int m_savedVolume = -1;

    QList<Step> m_steps;
    int m_step = -1;        // the part sounding; -1: none (waiting for the next repetition)
    bool m_waiting = false; // m_steps[m_step] waits for an earlier reading to end
    QString m_fallbackText;
    bool m_sounded = false; // some part of the current sound has sounded
    QDateTime m_soundStarted;
    int m_textFiles = 0;
    QString m_partPath;   // what the part started last plays or reads
    QString m_partSource; // and what the log shows for it
};
