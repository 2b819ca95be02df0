#include "speech/espeakspeechvoice.h"

#include "audio/pcmfeed.h"

#include <QByteArray>
#include <QCoreApplication>
#include <QtDebug>
#include <algorithm>
#include <cmath>
#include <espeak-ng/speak_lib.h>

namespace
{

// One synthesis: it is stale once its instance has started another utterance or purged.
struct Utterance {
    const std::atomic<unsigned> *current;
    unsigned generation;
    bool stale() const { return current->load() != generation; }
};

// espeak-ng's state is global: this mutex serialises every call into it, across instances.
std::mutex g_engineMutex;
// Guarded by g_engineMutex.
int g_sampleRate = 0; // 0 not started yet, -1 failed to start
QString g_appliedVoice;
// The utterance being synthesised and where its samples go; set under g_engineMutex around
// espeak_Synth, whose callback runs on the same thread.
Utterance *g_current = nullptr;
PcmFeed *g_currentFeed = nullptr;

int synthCallback(short *wav, int samples, espeak_EVENT *)
{
    auto *utterance = g_current;
    if (utterance == nullptr || utterance->stale())
        return 1; // a non-zero result makes espeak abandon the rest of the text
    if (wav != nullptr && samples > 0 && g_currentFeed != nullptr) {
        if (!g_currentFeed->push(wav, static_cast<size_t>(samples), 1, g_sampleRate))
            return 1; // the output is closed: nothing would be heard
    }
    return utterance->stale() ? 1 : 0;
}

// Starts espeak-ng once per process; the caller holds g_engineMutex.
void ensureEngine()
{
    if (g_sampleRate == 0) {
        const int rate =
            espeak_Initialize(AUDIO_OUTPUT_SYNCHRONOUS, 0, nullptr, espeakINITIALIZE_DONT_EXIT);
        g_sampleRate = rate > 0 ? rate : -1;
        if (g_sampleRate > 0)
            espeak_SetSynthCallback(synthCallback);
    }
    if (g_sampleRate < 0)
        throw SpeechError("语音引擎 espeak-ng 无法启动（请检查是否安装了软件包 espeak-ng-data）");
}

// The installed voices in their stable order, shared by every instance, so that an index
// chosen from one instance's list means the same voice in all of them.
struct VoiceList {
    QList<SpeechVoice::Voice> voices;
    QList<QString> names; // espeak's names of `voices`, for selecting one
};
std::mutex g_listMutex; // guards g_voices and g_listed; never held while waiting for the engine
VoiceList g_voices;
bool g_listed = false;

QString languageOf(const espeak_VOICE *voice)
{
    // `languages` is a list of (priority byte, zero-terminated name); the first one is the
    // voice's own language.
    if (voice->languages == nullptr || voice->languages[0] == 0)
        return QString();
    return QString::fromUtf8(voice->languages + 1);
}

// Lists the voices, sorted by name and then identifier; the caller holds g_engineMutex.
VoiceList listVoices()
{
    VoiceList unsorted;
    const espeak_VOICE **list = espeak_ListVoices(nullptr);
    for (int i = 0; list != nullptr && list[i] != nullptr; ++i) {
        const QString name = QString::fromUtf8(list[i]->name);
        const QString language = languageOf(list[i]);
        SpeechVoice::Voice v;
        v.id = QString::fromUtf8(list[i]->identifier);
        v.description = language.isEmpty() ? name : name + QLatin1Char(' ') + language;
        unsorted.voices.append(v);
        unsorted.names.append(name);
    }
    QList<int> order(unsorted.voices.size());
    for (int i = 0; i < order.size(); ++i)
        order[i] = i;
    std::sort(order.begin(), order.end(), [&](int a, int b) {
        if (unsorted.names[a] != unsorted.names[b])
            return unsorted.names[a] < unsorted.names[b];
        return unsorted.voices[a].id < unsorted.voices[b].id;
    });
    VoiceList sorted;
    for (int i : order) {
        sorted.voices.append(unsorted.voices[i]);
        sorted.names.append(unsorted.names[i]);
    }
    return sorted;
}

// Why voice `index` cannot be used, for the user: none chosen yet, none installed, or past the
// end of the list (counted from 1, as the list shows them).
QString noVoiceMessage(int index, int count)
{
    if (count == 0)
        return QCoreApplication::translate(
            "speech", "语音引擎没有可用的语音（请检查是否安装了软件包 espeak-ng-data）");
    if (index < 0)
        return QCoreApplication::translate(
            "speech", "还没有选择语音：请在“语音朗读初始化”中按“语音初始化”，选好语音引擎");
    return QCoreApplication::translate("speech", "没有第 %1 个语音：语音引擎只有 %2 个语音")
        .arg(index + 1)
        .arg(count);
}

} // namespace

EspeakSpeechVoice::EspeakSpeechVoice(PcmFeed *feed) : m_feed(feed) {}

EspeakSpeechVoice::~EspeakSpeechVoice()
{
    {
        std::lock_guard<std::mutex> lock(m_asyncMutex);
        m_asyncQuit = true;
    }
    m_asyncWake.notify_all();
    Purge();
    if (m_asyncThread.joinable())
        m_asyncThread.join();
}

int EspeakSpeechVoice::wordsPerMinute(int rate)
{
    const int r = std::clamp(rate, -10, 15);
    const long wpm = std::lround(espeakRATE_NORMAL * std::pow(2.0, r / 10.0));
    return static_cast<int>(std::clamp<long>(wpm, espeakRATE_MINIMUM, espeakRATE_MAXIMUM));
}

int EspeakSpeechVoice::espeakVolume(int volume)
{
    return std::clamp(volume, 0, 100);
}

QList<SpeechVoice::Voice> EspeakSpeechVoice::GetVoices()
{
    // A synthesis holds the engine for as long as its sentence takes to play. Rather than keep
    // the UI thread waiting for it, take the list made last time: voices are not installed in
    // the middle of a sentence. Lock order: engine, then list.
    std::unique_lock<std::mutex> engine(g_engineMutex, std::try_to_lock);
    std::unique_lock<std::mutex> list(g_listMutex);
    if (!engine.owns_lock() && g_listed)
        return g_voices.voices;
    if (!engine.owns_lock()) {
        list.unlock();
        engine.lock();
        list.lock();
    }
    ensureEngine();
    g_voices = listVoices();
    g_listed = true;
    return g_voices.voices;
}

void EspeakSpeechVoice::SetVoice(int index)
{
    bool listed;
    {
        std::lock_guard<std::mutex> lock(g_listMutex);
        listed = g_listed;
    }
    if (!listed)
        GetVoices();
    std::lock_guard<std::mutex> list(g_listMutex);
    const int count = static_cast<int>(g_voices.voices.size());
    if (index < 0 || index >= count)
        throw SpeechError(noVoiceMessage(index, count).toStdString());
    std::lock_guard<std::mutex> lock(m_settingsMutex);
    m_voiceId = g_voices.voices[index].id;
    m_voiceName = g_voices.names[index];
}

void EspeakSpeechVoice::SetRate(int rate)
{
    std::lock_guard<std::mutex> lock(m_settingsMutex);
    m_rate = rate;
}

void EspeakSpeechVoice::SetVolume(int volume)
{
    std::lock_guard<std::mutex> lock(m_settingsMutex);
    m_volume = volume;
}

QString EspeakSpeechVoice::voiceId() const
{
    std::lock_guard<std::mutex> lock(m_settingsMutex);
    return m_voiceId;
}

unsigned EspeakSpeechVoice::beginUtterance()
{
    const unsigned generation = ++m_generation;
    if (m_feed != nullptr)
        m_feed->purge();
    return generation;
}

void EspeakSpeechVoice::synthesise(const QString &text, unsigned generation)
{
    QString voiceName;
    int rate, volume;
    {
        std::lock_guard<std::mutex> lock(m_settingsMutex);
        voiceName = m_voiceName;
        rate = m_rate;
        volume = m_volume;
    }
    const QByteArray utf8 = text.toUtf8();

    std::lock_guard<std::mutex> lock(g_engineMutex);
    ensureEngine();
    Utterance utterance{&m_generation, generation};
    if (utterance.stale())
        return;
    // An utterance of ours that was purged may have pushed one last block after the purge of
    // beginUtterance; it has stopped now that we hold the engine, so drop that block too.
    if (m_feed != nullptr)
        m_feed->purge();
    // The default voice is espeak's own default, English.
    const QString wanted = voiceName.isEmpty() ? QStringLiteral("en") : voiceName;
    if (wanted != g_appliedVoice) {
        if (espeak_SetVoiceByName(wanted.toUtf8().constData()) != EE_OK)
            throw SpeechError(QCoreApplication::translate("speech", "语音引擎无法加载语音“%1”")
                                  .arg(wanted)
                                  .toStdString());
        g_appliedVoice = wanted;
    }
    espeak_SetParameter(espeakRATE, wordsPerMinute(rate), 0);
    espeak_SetParameter(espeakVOLUME, espeakVolume(volume), 0);

    g_current = &utterance;
    g_currentFeed = m_feed;
    const espeak_ERROR result =
        espeak_Synth(utf8.constData(), static_cast<size_t>(utf8.size()) + 1, 0, POS_CHARACTER, 0,
                     espeakCHARS_UTF8, nullptr, nullptr);
    g_current = nullptr;
    g_currentFeed = nullptr;
    if (result != EE_OK)
        throw SpeechError("语音引擎 espeak-ng 没能合成这一句");
}

void EspeakSpeechVoice::Speak(const QString &text)
{
    const unsigned generation = beginUtterance();
    synthesise(text, generation);
    if (m_feed != nullptr && m_generation.load() == generation)
        m_feed->drain();
}

void EspeakSpeechVoice::SpeakAsync(const QString &text)
{
    const unsigned generation = beginUtterance();
    {
        std::lock_guard<std::mutex> lock(m_asyncMutex);
        m_asyncText = text;
        m_asyncGeneration = generation;
        m_asyncPending = true;
        if (!m_asyncThread.joinable())
            m_asyncThread = std::thread(&EspeakSpeechVoice::asyncLoop, this);
    }
    m_asyncWake.notify_all();
}

void EspeakSpeechVoice::asyncLoop()
{
    std::unique_lock<std::mutex> lock(m_asyncMutex);
    for (;;) {
        m_asyncWake.wait(lock, [this] { return m_asyncPending || m_asyncQuit; });
        if (m_asyncQuit)
            return;
        const QString text = m_asyncText;
        const unsigned generation = m_asyncGeneration;
        m_asyncPending = false;
        lock.unlock();
        try {
            synthesise(text, generation);
            if (m_feed != nullptr && m_generation.load() == generation)
                m_feed->drain();
        } catch (const SpeechError &e) {
            // Nobody waits for an asynchronous utterance; the next synchronous call reports
            // the same engine problem to its caller.
            qWarning("Speech: %s", e.what());
        }
        lock.lock();
    }
}

void EspeakSpeechVoice::Purge()
{
    ++m_generation;
    if (m_feed != nullptr)
        m_feed->purge();
    // In synchronous mode the callback above ends a running synthesis at its next block;
    // espeak_Cancel only resets espeak's queue and parameters. It is called when the engine is
    // free, never waited for, so a purge on the UI thread cannot block behind a sentence.
    std::unique_lock<std::mutex> lock(g_engineMutex, std::try_to_lock);
    if (lock.owns_lock() && g_sampleRate > 0)
        espeak_Cancel();
}

QString EspeakSpeechVoice::descriptionOf(const QString &voiceId)
{
    for (const Voice &v : GetVoices())
        if (v.id == voiceId)
            return v.description;
    return {};
}
