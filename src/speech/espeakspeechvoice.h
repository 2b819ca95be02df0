#pragma once

#include "speech/speechvoice.h"

#include <QString>
#include <atomic>
#include <condition_variable>
#include <mutex>
#include <thread>

class PcmFeed;

// The speech engine over espeak-ng. espeak-ng synthesises on the calling thread
// (synchronous mode) and hands its 16-bit mono samples to a callback, which pushes them into
// the PcmFeed given here, so that speech is played, mixed and captured by the audio output
// like music. Without a feed the samples are dropped and Speak returns once synthesised.
//
// espeak-ng keeps one global state per process, so every instance shares one engine: all
// engine calls go through one process-wide mutex, and each utterance applies its instance's
// voice, rate and volume first.
//
// Threads: the setters are called on the UI thread, Speak on the reading worker, SpeakAsync
// and Purge on the UI thread; SpeakAsync speaks on one small thread owned by the instance.
// Every method may be called from any thread.
class EspeakSpeechVoice : public SpeechVoice
{
public:
    explicit EspeakSpeechVoice(PcmFeed *feed);
    ~EspeakSpeechVoice() override;

    EspeakSpeechVoice(const EspeakSpeechVoice &) = delete;
    EspeakSpeechVoice &operator=(const EspeakSpeechVoice &) = delete;

    // Lists the installed voices afresh, sorted by name and then identifier, so the order is
    // the same at every call. While a sentence is being synthesised it does not wait for the
    // engine but returns the list made last time. The list is shared by all instances.
    // Throws SpeechError when espeak-ng cannot be started.
    QList<Voice> GetVoices() override;
    // Index into the last list made by GetVoices of any instance (listed first if none was).
    void SetVoice(int index) override;
    void SetRate(int rate) override;
    void SetVolume(int volume) override;
    void Speak(const QString &text) override;
    void SpeakAsync(const QString &text) override;
    void Purge() override;

    // espeak's speed in words per minute for a rate of -10..15: 175 * 2^(rate / 10), so that
    // 0 is espeak's normal 175, -10 half as fast (88) and +10 twice as fast (350); rounded and
    // kept within espeak's 80..450, which makes 14 and 15 both 450. Rates outside -10..15 are
    // first taken to the nearer end.
    static int wordsPerMinute(int rate);
    // espeak's amplitude for a volume of 0..100: the same number. espeak's 100 is its normal
    // level and the loudest at which it does not clip, so 100 is full and 0 silent; values
    // outside 0..100 are taken to the nearer end.
    static int espeakVolume(int volume);

    // The description under which the voice with espeak's identifier `voiceId` (for example
    // "sit/cmn", Mandarin) is listed, and so stored as the chosen voice; empty when there is none.
    QString descriptionOf(const QString &voiceId);

    // The voice an utterance will use (the identifier), empty before SetVoice. For tests.
    QString voiceId() const;

private:
    // Starts a new utterance: any earlier one of this instance stops at its next block.
    unsigned beginUtterance();
    // Synthesises `text` into the feed unless utterance `generation` has been purged.
    void synthesise(const QString &text, unsigned generation);
    void asyncLoop();

    PcmFeed *const m_feed;

    mutable std::mutex m_settingsMutex; // guards the chosen voice, rate and volume
    QString m_voiceName;                // the engine's name of the chosen voice; empty: its default
    QString m_voiceId;
    int m_rate = 0;
    int m_volume = 100;

    // Bumped by every new utterance and by Purge; an utterance whose number is no longer the
    // current one stops synthesising and does not wait for its samples to be played.
    std::atomic<unsigned> m_generation{0};

    // The SpeakAsync thread and its one pending request.
    std::mutex m_asyncMutex;
    std::condition_variable m_asyncWake;
    QString m_asyncText;
    unsigned m_asyncGeneration = 0;
    bool m_asyncPending = false;
    bool m_asyncQuit = false;
    std::thread m_asyncThread;
};
