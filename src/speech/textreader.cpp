/*
 * Starts readings of text files and follows them to their end. readtext uses the chosen settings
 * and reports failures to the user, while readUrgently falls back to a default voice and reports
 * failure by returning false. Both load the file into Memo1, clear the stop flag and call
 * startWorker, which runs a Tts on a new thread. A finished worker posts its end to the UI thread,
 * where m_readingsRunning is counted down, and separately sets its done flag, by which
 * joinFinishedWorkers and waitUntilIdle know which threads to join.
 */
#include "speech/textreader.h"

#include "audio/playerengine.h"
#include "base/playbackflags.h"
#include "base/queuedcall.h"
#include "base/statusbarmodel.h"
#include "base/textencoding.h"
#include "speech/speechvoice.h"
#include "speech/tts.h"

#include <QCoreApplication>
#include <QFile>
#include <QFileInfo>
#include <algorithm>

TextReader::TextReader(PlayerEngine &engine, SpeechVoice &voice, StatusBarModel &status,
                       PlaybackFlags &flags, QObject *parent)
    : QObject(parent), m_engine(engine), m_voice(voice), m_status(status), m_flags(flags)
{
}

TextReader::~TextReader()
{
    // Set before the purge, so a worker whose sentence is cut short can already see the request
    // when it goes on.
    m_flags.SpeechStopRequest = true;
    m_voice.Purge();
    for (auto &worker : m_workers)
        worker.thread.join();
}

void TextReader::setSpeechSettings(int voiceIndex, int rate, int volume)
{
    m_voiceIndex = voiceIndex;
    m_rate = rate;
    m_volume = volume;
}

void TextReader::readtext(const QString &path, bool manual)
{
    // This refusal and the next return before the music gives way, so whatever is playing goes on.
    if (!SpeechReady) {
        m_status.setPanel(3, QCoreApplication::translate("speech", "请先语音初始化"));
        return;
    }
    if (!QFileInfo(path).isFile()) {
        m_status.setPanel(3, QCoreApplication::translate("speech", "文件：") + path +
                                 QCoreApplication::translate("speech", " 不存在"));
        return;
    }
    // Music by hand that steps aside for the reading stays the user's.
    const bool keepsManual =
        m_engine.duckingOn() && m_engine.manualPlayOn() && m_engine.musicSounding();
    m_engine.giveWayTo(SoundPriority::Announcement);
    m_flags.ReadingAloud = true;
    m_engine.setManualPlayOn(manual || keepsManual);
    showReading(path);

    try {
        m_voice.SetVoice(m_voiceIndex);
        m_voice.SetRate(m_rate);
        m_voice.SetVolume(m_volume);
    } catch (const SpeechError &e) {
        emit error(QString::fromUtf8(e.what()));
        return;
    }

    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        emit error(cannotReadMessage(path, file.errorString()));
        return;
    }
    Memo1.setText(textencoding::decode(file.readAll()).text);

    // Cleared before the worker starts, so a stop request left from an earlier reading does not
    // count against this one.
    m_flags.SpeechStopRequest = false;
    m_engine.showOtherSound();
    startWorker();
    emit readingStarted(path);
}

int TextReader::defaultVoiceIndex()
{
    try {
        return mandarinOrFirst(m_voice.GetVoices());
    } catch (const SpeechError &) {
        return -1;
    }
}

int TextReader::mandarinOrFirst(const QList<SpeechVoice::Voice> &voices)
{
    for (int i = 0; i < voices.size(); ++i) {
        const QString &id = voices[i].id;
        // The slash matters: "sit/cmn" matches, an identifier that merely ends in "cmn" does not.
        // For "gmw/en", "sit/cmn" the result is 1.
        if (id == QLatin1String("cmn") || id.endsWith(QLatin1String("/cmn")) ||
            id.startsWith(QLatin1String("zh")))
            return i;
    }
    return voices.isEmpty() ? -1 : 0;
}

QString TextReader::cannotReadMessage(const QString &path, const QString &reason)
{
    return QCoreApplication::translate("speech", "无法读取文件 %1：%2").arg(path, reason);
}

// Every step that can return false comes before ReleaseCurrentStream, so a failed call leaves the
// music, the flags and Memo1 alone; only the voice's settings may have changed.
bool TextReader::readUrgently(const QString &path, const QString &shownAs)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return false;
    const QString text = textencoding::decode(file.readAll()).text;
    bool voiceSet = false;
    if (SpeechReady) {
        try {
            m_voice.SetVoice(m_voiceIndex);
            m_voice.SetRate(m_rate);
            voiceSet = true;
        } catch (const SpeechError &) {
        }
    }
    // Also reached when speech is ready but the index is unusable, such as the initial -1 that
    // makes SetVoice throw.
    if (!voiceSet) {
        const int index = defaultVoiceIndex();
        if (index < 0)
            return false;
        try {
            m_voice.SetVoice(index);
            m_voice.SetRate(0);
        } catch (const SpeechError &) {
            return false;
        }
    }
    try {
        // m_volume keeps its value, so the next readtext applies the user's volume again.
        m_voice.SetVolume(100);
    } catch (const SpeechError &) {
        return false;
    }
    m_engine.ReleaseCurrentStream();
    m_flags.ReadingAloud = true;
    m_engine.setManualPlayOn(false);
    showReading(shownAs.isEmpty() ? path : shownAs);
    Memo1.setText(text);
    m_flags.SpeechStopRequest = false;
    m_engine.showOtherSound();
    startWorker();
    emit readingStarted(path);
    return true;
}

void TextReader::showReading(const QString &what)
{
    m_readingText = QCoreApplication::translate("speech", "正在朗读：") + what;
    m_status.setPanel(2, m_readingText);
}

void TextReader::startWorker()
{
    joinFinishedWorkers();
    // Shared with the thread, so the flag stays in place when the vector moves its Worker entries.
    auto done = std::make_shared<std::atomic<bool>>(false);
    auto tts = std::make_shared<Tts>(Memo1, m_voice, m_flags);
    tts->onError = [this](const QString &message) { emit error(message); };
    ++m_readingsRunning;
    std::thread thread([this, tts, done] {
        tts->run();
        // Posted to this reader: dropped if the reader is gone before the loop delivers it.
        queueCall(this, [this] {
            // With two readings overlapping the count is 2: the first end makes it 1 and stops
            // here, the second makes it 0 and goes on.
            if (--m_readingsRunning != 0)
                return;
            // Nothing is read any more: the status line stops naming the reading, unless
            // something else has taken the line since.
            if (m_status.panel(2) == m_readingText)
                m_status.setPanel(2, QString());
            emit readingEnded();
        });
        {
            // Without the lock, done could change between waitUntilIdle's test and its sleep, and
            // the wake-up would be lost.
            std::lock_guard<std::mutex> lock(m_doneMutex);
            *done = true;
        }
        m_doneChanged.notify_all();
    });
    m_workers.push_back({std::move(thread), done});
}

void TextReader::joinFinishedWorkers()
{
    auto finished = [](Worker &w) { return w.done->load(); };
    for (auto &worker : m_workers) {
        if (finished(worker))
            worker.thread.join();
    }
    // Tests joinable, not done: a worker finishing after the loop above is still unjoined, and
    // destroying its thread object would terminate the program.
    m_workers.erase(std::remove_if(m_workers.begin(), m_workers.end(),
                                   [](const Worker &w) { return !w.thread.joinable(); }),
                    m_workers.end());
}

bool TextReader::waitUntilIdle(std::chrono::milliseconds timeout)
{
    {
        std::unique_lock<std::mutex> lock(m_doneMutex);
        // True at once when there are no workers. readingEnded may still be queued when this
        // returns, as the wait does not run the event loop.
        const bool idle = m_doneChanged.wait_for(lock, timeout, [this] {
            return std::all_of(m_workers.begin(), m_workers.end(),
                               [](const Worker &w) { return w.done->load(); });
        });
        if (!idle)
            return false;
    }
    joinFinishedWorkers();
    return true;
}
