/*
 * Stands in for a speech engine by writing down what it is asked to say, with the voice, rate and
 * volume in force at that moment. One mutex guards all the state. One condition variable is
 * notified both when an utterance is recorded and when a purge happens, so a Speak waiting out its
 * duration and a test waiting for utterances share it, and each rechecks its own condition.
 */
#include "testing/fakespeechvoice.h"

#include <QStringList>

FakeSpeechVoice::FakeSpeechVoice(QList<Voice> voices) : m_voices(std::move(voices)) {}

void FakeSpeechVoice::setUnavailable(bool unavailable)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    m_unavailable = unavailable;
}

void FakeSpeechVoice::setVoices(const QList<Voice> &voices)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    m_voices = voices;
}

void FakeSpeechVoice::setSpeakDuration(std::chrono::milliseconds duration)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    m_duration = duration;
}

void FakeSpeechVoice::setSpeakHook(std::function<void(const QString &)> hook)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    m_hook = std::move(hook);
}

// Reads m_unavailable without locking, so the caller must already hold m_mutex, which is not
// recursive.
void FakeSpeechVoice::throwIfUnavailable() const
{
    if (m_unavailable)
        throw SpeechError("The fake speech engine is unavailable");
}

QList<SpeechVoice::Voice> FakeSpeechVoice::GetVoices()
{
    std::lock_guard<std::mutex> lock(m_mutex);
    throwIfUnavailable();
    return m_voices;
}

void FakeSpeechVoice::SetVoice(int index)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    throwIfUnavailable();
    // Counted before the range check, so a bad index still shows in setVoiceCalls(). With two
    // voices, index 2 throws and m_voiceIndex keeps its old value.
    ++m_setVoiceCalls;
    if (index < 0 || index >= m_voices.size())
        throw SpeechError(QStringLiteral("No voice at index %1: the speech engine lists %2 voices")
                              .arg(index)
                              .arg(m_voices.size())
                              .toStdString());
    m_voiceIndex = index;
}

void FakeSpeechVoice::SetRate(int rate)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    throwIfUnavailable();
    m_rate = rate;
}

void FakeSpeechVoice::SetVolume(int volume)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    throwIfUnavailable();
    m_volume = volume;
}

void FakeSpeechVoice::Speak(const QString &text)
{
    std::function<void(const QString &)> hook;
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        throwIfUnavailable();
        // Copied out so that the hook runs with the mutex released: it may block, and the test
        // thread must still be able to inspect or purge meanwhile.
        hook = m_hook;
    }
    if (hook)
        hook(text);
    std::unique_lock<std::mutex> lock(m_mutex);
    m_utterances.append({text, m_voiceIndex, m_rate, m_volume, false});
    // Only a Purge after this point ends the wait below; one made while the hook ran is already in
    // the count. The wait releases the mutex, which lets Purge in.
    const int purgesBefore = m_purges;
    m_changed.notify_all();
    if (m_duration.count() > 0)
        m_changed.wait_for(lock, m_duration, [&] { return m_purges != purgesBefore; });
}

void FakeSpeechVoice::SpeakAsync(const QString &text)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    throwIfUnavailable();
    // Returns without running the hook or waiting out the set duration.
    m_utterances.append({text, m_voiceIndex, m_rate, m_volume, true});
    m_changed.notify_all();
}

void FakeSpeechVoice::Purge()
{
    std::lock_guard<std::mutex> lock(m_mutex);
    ++m_purges;
    m_changed.notify_all();
}

QList<FakeSpeechVoice::Utterance> FakeSpeechVoice::utterances() const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_utterances;
}

QStringList FakeSpeechVoice::spokenTexts() const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    QStringList texts;
    for (const auto &u : m_utterances)
        texts << u.text;
    return texts;
}

void FakeSpeechVoice::clearUtterances()
{
    std::lock_guard<std::mutex> lock(m_mutex);
    m_utterances.clear();
}

int FakeSpeechVoice::purgeCount() const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_purges;
}

int FakeSpeechVoice::setVoiceCalls() const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_setVoiceCalls;
}

int FakeSpeechVoice::voiceIndex() const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_voiceIndex;
}

int FakeSpeechVoice::rate() const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_rate;
}

int FakeSpeechVoice::volume() const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_volume;
}

bool FakeSpeechVoice::waitForUtterances(int count, std::chrono::milliseconds timeout) const
{
    std::unique_lock<std::mutex> lock(m_mutex);
    // Counts the records held now, so clearUtterances() starts the count again. Speak notifies
    // before its duration runs, so this can return true while that Speak is still going on.
    return m_changed.wait_for(lock, timeout, [&] { return m_utterances.size() >= count; });
}
