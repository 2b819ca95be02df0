#pragma once

#include "speech/speechvoice.h"

#include <QList>
#include <QString>
#include <chrono>
#include <condition_variable>
#include <functional>
#include <mutex>

// A scripted speech engine for tests: a fixed voice list, and a record of every utterance with
// the voice, rate and volume it was spoken with. Speak can take a set time (cut short by
// Purge) and can call a hook first, so that a test can hold a reading in the middle of a
// sentence. Thread-safe: the reading worker speaks while the test thread inspects.
class FakeSpeechVoice : public SpeechVoice
{
public:
    struct Utterance {
        QString text;
        int voiceIndex = -1;
        int rate = 0;
        int volume = 0;
        bool async = false;
    };

    explicit FakeSpeechVoice(QList<Voice> voices = {});

    // Every call but Purge throws SpeechError while the engine is unavailable.
    void setUnavailable(bool unavailable);
    void setVoices(const QList<Voice> &voices);
    // How long each Speak takes, unless Purge ends it sooner.
    void setSpeakDuration(std::chrono::milliseconds duration);
    // Called on the speaking thread at the start of each Speak, with the text, before the
    // utterance is recorded; may block.
    void setSpeakHook(std::function<void(const QString &)> hook);

    QList<Voice> GetVoices() override;
    void SetVoice(int index) override;
    void SetRate(int rate) override;
    void SetVolume(int volume) override;
    void Speak(const QString &text) override;
    void SpeakAsync(const QString &text) override;
    void Purge() override;

    QList<Utterance> utterances() const;
    QStringList spokenTexts() const;
    void clearUtterances();
    int purgeCount() const;
    int setVoiceCalls() const;
    int voiceIndex() const;
    int rate() const;
    int volume() const;
    // Waits until `count` utterances have been recorded; false on timeout.
    bool waitForUtterances(int count, std::chrono::milliseconds timeout) const;

private:
    void throwIfUnavailable() const;

    mutable std::mutex m_mutex;
    mutable std::condition_variable m_changed;
    QList<Voice> m_voices;
    QList<Utterance> m_utterances;
    std::function<void(const QString &)> m_hook;
    std::chrono::milliseconds m_duration{0};
    bool m_unavailable = false;
    int m_voiceIndex = -1;
    int m_rate = 0;
    int m_volume = 100;
    int m_purges = 0;
    int m_setVoiceCalls = 0;
};
