#pragma once

#include "speech/speechvoice.h"
#include "speech/textbuffer.h"

#include <QObject>
#include <QString>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

class PlayerEngine;
class StatusBarModel;
struct PlaybackFlags;

// Reads a text file aloud sentence by sentence on a worker thread (readtext and Tts).
// Threads: every method runs on the UI thread; the workers share Memo1, the voice and the
// flags with it. A worker never outlives its TextReader: the destructor asks it to stop,
// purges the sentence being spoken and waits for it.
class TextReader : public QObject
{
    Q_OBJECT
public:
    TextReader(PlayerEngine &engine, SpeechVoice &voice, StatusBarModel &status,
               PlaybackFlags &flags, QObject *parent = nullptr);
    ~TextReader() override;

    // Speech settings applied at each start; set by the speech setup window.
    void setSpeechSettings(int voiceIndex, int rate, int volume);
    int voiceIndex() const { return m_voiceIndex; }
    int rate() const { return m_rate; }
    int volume() const { return m_volume; }

    void readtext(const QString &path, bool manual);
    // The reading an emergency asks for: as readtext, at full volume, and also when speech was
    // never set up or the chosen voice cannot be loaded, with defaultVoiceIndex() then. No
    // error box: false when nothing could be started (no file, no voice, the engine refused).
    // The status line names the reading as `shownAs` (the file when empty).
    bool readUrgently(const QString &path, const QString &shownAs = QString());
    // The voice a reading takes when none was chosen: the engine's first Mandarin voice (an
    // identifier that is "cmn" or ends in "/cmn", or starts with "zh"), else its first voice;
    // -1 when the engine lists none or cannot be started.
    int defaultVoiceIndex();
    // The same choice among `voices`: the first Mandarin one, else 0; -1 for an empty list.
    static int mandarinOrFirst(const QList<SpeechVoice::Voice> &voices);
    // What the user is told when the text file `path` cannot be opened, with the system's
    // `reason`.
    static QString cannotReadMessage(const QString &path, const QString &reason);

    // Waits until no worker is left (each has read to its end or stopped); false on timeout.
    bool waitUntilIdle(std::chrono::milliseconds timeout);

    // Whether a voice is set up: a reading is refused until it is (the speech setup window
    // says so when its test passed; the start-up reads it from the settings).
    bool speechReady() const { return SpeechReady; }
    void setSpeechReady(bool ready) { SpeechReady = ready; }
    // The text being read, its cursor and the sentence being spoken (the hidden box).
    TextBuffer Memo1;

signals:
    // Errors the reader does not handle itself (an engine error, a file that cannot be
    // read); the window shows them. Emitted on the UI thread, or on the worker thread when the
    // engine fails in the middle of a reading (connect with the default, queued across threads).
    void error(const QString &message);
    // A reading of `path` began (its worker started), on the UI thread.
    void readingStarted(const QString &path);
    // The last reading running has ended: read to its end or stopped. On the UI thread, queued
    // after the worker's end; one for each run of readings without a gap.
    void readingEnded();

private:
    bool SpeechReady = false;
    struct Worker {
        std::thread thread;
        std::shared_ptr<std::atomic<bool>> done;
    };
    void startWorker();
    void joinFinishedWorkers();
    // Status panel 2 names the reading; it is emptied again when the last reading has ended.
    void showReading(const QString &what);

    PlayerEngine &m_engine;
    SpeechVoice &m_voice;
    StatusBarModel &m_status;
    PlaybackFlags &m_flags;
    int m_voiceIndex = -1;
    int m_rate = 0;
    int m_volume = 95;

    std::vector<Worker> m_workers; // UI thread only
    int m_readingsRunning = 0;     // UI thread only; counts the workers not yet reported ended
    QString m_readingText;         // what status panel 2 was given for the last reading
    std::mutex m_doneMutex;
    std::condition_variable m_doneChanged;
};
