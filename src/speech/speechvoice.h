#pragma once

#include <QList>
#include <QString>
#include <stdexcept>

// Raised for a voice index outside the list or an engine that cannot be used.
class SpeechError : public std::runtime_error
{
public:
    using std::runtime_error::runtime_error;
};

// The speech engine: installed voices in a stable order, voice by index, rate -10..15,
// volume 0..100, synchronous and asynchronous speech, purge.
// Configured on the UI thread; Speak is called from the reading worker thread.
class SpeechVoice
{
public:
    struct Voice {
        QString id;          // the engine's own name of the voice
        QString description; // what the setup window lists and the settings store
    };

    virtual ~SpeechVoice() = default;
    virtual QList<Voice> GetVoices() = 0;
    virtual void SetVoice(int index) = 0;   // throws SpeechError outside the list
    virtual void SetRate(int rate) = 0;     // -10..15, 0 the engine's normal speed
    virtual void SetVolume(int volume) = 0; // 0 silent .. 100 full
    // Purges whatever is queued, speaks `text` and returns when it has been heard.
    virtual void Speak(const QString &text) = 0;
    // Purges whatever is queued and starts speaking `text` without waiting.
    virtual void SpeakAsync(const QString &text) = 0;
    virtual void Purge() = 0;
};
