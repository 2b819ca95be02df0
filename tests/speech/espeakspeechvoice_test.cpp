// The espeak-ng voice, against the real engine: its samples go to a collecting feed, or
// through the real audio output into SDL's disk capture.
#include "audio/pcmfeed.h"
#include "audio/playerengine.h"
#include "audio/sdlaudiolibrary.h"
#include "base/playbackflags.h"
#include "base/statusbarmodel.h"
#include "common/testsupport.h"
#include "platform/clock.h"
#include "speech/espeakspeechvoice.h"
#include "speech/textreader.h"
#include "testing/fakeaudiolibrary.h"

#include <QRandomGenerator>
#include <QTemporaryDir>
#include <algorithm>
#include <atomic>
#include <cstdlib>
#include <gtest/gtest.h>
#include <mutex>
#include <thread>

namespace
{

// Collects what the voice pushes. With `paced`, each push takes as long as its samples
// would take to play, as at a real device, so that a purge can land in the middle.
class CollectingFeed : public PcmFeed
{
public:
    explicit CollectingFeed(bool paced = false) : m_paced(paced) {}

    bool push(const int16_t *samples, size_t frames, int channels, int sampleRate) override
    {
        // The wait comes before the lock, so another thread can call sampleCount() meanwhile, and
        // a block counts as heard only after its time has passed. 2205 frames at 22050 Hz sleep
        // 100000 microseconds, a tenth of a second.
        if (m_paced)
            std::this_thread::sleep_for(std::chrono::microseconds(frames * 1000000 / sampleRate));
        std::lock_guard<std::mutex> lock(m_mutex);
        // A frame holds one sample per channel, so the block is frames * channels values long.
        m_samples.insert(m_samples.end(), samples, samples + frames * channels);
        m_channels = channels;
        m_rate = sampleRate;
        return true;
    }
    void drain() override { ++m_drains; }
    // Only counts the call. Samples already collected stay, so a test can still measure how much
    // was pushed before the purge.
    void purge() override { ++m_purges; }

    size_t sampleCount() const
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        return m_samples.size();
    }
    int peak() const
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        int peak = 0;
        // Widened to int first, so that -32768 yields 32768, which int16_t cannot hold.
        for (int16_t s : m_samples)
            peak = std::max(peak, std::abs(int(s)));
        return peak;
    }
    double seconds() const
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        // Until the first push both the rate and the channel count are 0, and the guard keeps the
        // division from giving NaN. 44100 mono samples at 22050 Hz make 2.0 seconds.
        return m_rate > 0 ? double(m_samples.size()) / m_channels / m_rate : 0.0;
    }
    void clear()
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        // Rate and channel count are kept; with no samples seconds() is 0 again, so the next Speak
        // is measured alone.
        m_samples.clear();
    }
    // Read without the mutex: the tests ask for channels and rate only once Speak has returned.
    int channels() const { return m_channels; }
    int rate() const { return m_rate; }
    int drains() const { return m_drains; }

private:
    const bool m_paced;
    // Mutable so that the const getters can lock it; they poll while a speaking thread is inside
    // push.
    mutable std::mutex m_mutex;
    std::vector<int16_t> m_samples;
    int m_channels = 0;
    int m_rate = 0;
    std::atomic<int> m_drains{0};
    std::atomic<int> m_purges{0};
};

const QString kMandarin = QStringLiteral("现在是课间休息时间。");

// Gives the position SetVoice expects, or -1 when the id is missing. SetVoice(-1) throws
// SpeechError, so a test that needs an absent voice fails there instead of speaking with another
// one.
int indexOf(const QList<SpeechVoice::Voice> &voices, const QString &id)
{
    for (int i = 0; i < voices.size(); ++i) {
        if (voices[i].id == id)
            return i;
    }
    return -1;
}

TEST(EspeakSpeechVoice, ListsTheSameVoicesEachTime)
{
    EspeakSpeechVoice voice(nullptr);
    const auto first = voice.GetVoices();
    // Asked of a second object, so the order has to be the same across objects, not just within
    // one.
    const auto second = EspeakSpeechVoice(nullptr).GetVoices();
    ASSERT_FALSE(first.isEmpty());
    ASSERT_EQ(first.size(), second.size());
    for (int i = 0; i < first.size(); ++i) {
        EXPECT_EQ(first[i].id, second[i].id);
        EXPECT_EQ(first[i].description, second[i].description);
    }
    const int cmn = indexOf(first, "sit/cmn");
    // Must stop the test on failure, since -1 would index outside the list in the next lines.
    ASSERT_GE(cmn, 0);
    EXPECT_TRUE(first[cmn].description.startsWith("Chinese (Mandarin"));
    EXPECT_TRUE(first[cmn].description.endsWith(" cmn"));
}

TEST(EspeakSpeechVoice, VoiceOutsideTheListIsAnError)
{
    EspeakSpeechVoice voice(nullptr);
    const int count = voice.GetVoices().size();
    for (int index : {-1, count}) {
        try {
            voice.SetVoice(index);
            ADD_FAILURE() << "voice " << index << " was taken";
        } catch (const SpeechError &e) {
            // Shown to the user as it stands: in Chinese.
            EXPECT_EQ(testsupport::englishWords(QString::fromUtf8(e.what())), QStringList())
                << e.what();
        }
    }
    EXPECT_NO_THROW(voice.SetVoice(count - 1));
}

TEST(EspeakSpeechVoice, MandarinSentenceIsHeardThroughTheFeed)
{
    CollectingFeed feed;
    EspeakSpeechVoice voice(&feed);
    voice.SetVoice(indexOf(voice.GetVoices(), "sit/cmn"));
    EXPECT_EQ(voice.voiceId(), "sit/cmn");
    voice.SetVolume(100);
    voice.Speak(kMandarin);
    EXPECT_EQ(feed.channels(), 1);
    EXPECT_EQ(feed.rate(), 22050);
    EXPECT_GT(feed.seconds(), 1.0); // ten syllables
    EXPECT_GT(feed.peak(), 3000);
    EXPECT_EQ(feed.drains(), 1); // returns only once it has been heard
}

TEST(EspeakSpeechVoice, VolumeZeroIsSilentAndRateChangesTheLength)
{
    CollectingFeed feed;
    EspeakSpeechVoice voice(&feed);
    voice.SetVoice(indexOf(voice.GetVoices(), "sit/cmn"));
    voice.SetVolume(0);
    voice.Speak(kMandarin);
    // Volume 0 still has to produce samples. Without this check an empty feed would pass too, as
    // its peak is also 0.
    EXPECT_GT(feed.sampleCount(), 0u);
    EXPECT_EQ(feed.peak(), 0);

    voice.SetVolume(100);
    double seconds[2];
    const int rates[2] = {-10, 15};
    for (int i = 0; i < 2; ++i) {
        feed.clear();
        voice.SetRate(rates[i]);
        voice.Speak(kMandarin);
        seconds[i] = feed.seconds();
    }
    // The speeds differ by a factor of about 5.1, and only 2.5 is asked for, so the lengths need
    // not shrink in exact proportion.
    EXPECT_GT(seconds[0], 2.5 * seconds[1]); // 88 against 450 words per minute
}

TEST(EspeakSpeechVoice, RateAndVolumeMapping)
{
    // The values follow 175 * 2^(rate / 10), rounded and held between 88 and 450: rate 5 gives
    // 247.5 and so 247, rate -1 gives 163.3 and so 163. Rate 14 would give 462 and is held at 450,
    // and -20 would give 44 and is held at 88.
    const std::pair<int, int> wpm[] = {{-20, 88}, {-10, 88}, {-1, 163}, {0, 175},
                                       {5, 247},  {10, 350}, {14, 450}, {15, 450}};
    for (const auto &[rate, expected] : wpm)
        EXPECT_EQ(EspeakSpeechVoice::wordsPerMinute(rate), expected) << "rate " << rate;
    EXPECT_EQ(EspeakSpeechVoice::espeakVolume(0), 0);
    EXPECT_EQ(EspeakSpeechVoice::espeakVolume(100), 100);
    EXPECT_EQ(EspeakSpeechVoice::espeakVolume(150), 100);
}

TEST(EspeakSpeechVoice, WithoutAFeedSpeakStillReturns)
{
    EspeakSpeechVoice voice(nullptr);
    voice.SetVoice(0);
    EXPECT_NO_THROW(voice.Speak(kMandarin));
}

TEST(EspeakSpeechVoice, PurgeCutsASentenceShort)
{
    // An unpaced run of the same text gives the full length that the cut one is compared with.
    CollectingFeed whole;
    {
        EspeakSpeechVoice voice(&whole);
        voice.SetVoice(indexOf(voice.GetVoices(), "sit/cmn"));
        voice.Speak(kMandarin + kMandarin + kMandarin);
    }
    CollectingFeed feed(true);
    EspeakSpeechVoice voice(&feed);
    voice.SetVoice(indexOf(voice.GetVoices(), "sit/cmn"));
    // Speak blocks until the text is done, so it needs its own thread for Purge to arrive in the
    // middle.
    std::thread speaker([&] { voice.Speak(kMandarin + kMandarin + kMandarin); });
    // Purged once the first sentence is being heard, however long the engine took to start.
    const auto heard = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (feed.sampleCount() == 0 && std::chrono::steady_clock::now() < heard)
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    voice.Purge();
    // Joined before the counts are compared, so no push can still change them.
    speaker.join();
    EXPECT_GT(feed.sampleCount(), 0u);
    EXPECT_LT(feed.sampleCount(), whole.sampleCount() / 2);
    EXPECT_EQ(feed.drains(), 0); // a purged sentence does not wait to be heard
}

TEST(EspeakSpeechVoice, ListingVoicesDoesNotWaitForASentence)
{
    // The setup window lists voices on the UI thread while a reading may be speaking.
    CollectingFeed feed(true);
    EspeakSpeechVoice voice(&feed);
    const auto voices = voice.GetVoices();
    voice.SetVoice(indexOf(voices, "sit/cmn"));
    std::atomic<bool> spoken{false};
    std::thread speaker([&] {
        voice.Speak(kMandarin + kMandarin + kMandarin);
        spoken = true;
    });
    while (feed.sampleCount() == 0)
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    // EXPECT and not ASSERT: an early return here would destroy a thread that is still joinable,
    // which terminates the process.
    EXPECT_EQ(EspeakSpeechVoice(nullptr).GetVoices().size(), voices.size());
    EXPECT_FALSE(spoken); // the list came while the sentence was still being spoken
    // Ends the paced speech early, so the join does not sit through the remaining sentences.
    voice.Purge();
    speaker.join();
}

TEST(EspeakSpeechVoice, SpeakAsyncReturnsAtOnceAndSpeaksOnItsOwn)
{
    CollectingFeed feed(true);
    EspeakSpeechVoice voice(&feed);
    voice.SetVoice(indexOf(voice.GetVoices(), "sit/cmn"));
    voice.SpeakAsync(kMandarin + kMandarin);
    // Paced, the text takes seconds; SpeakAsync came back long before that.
    EXPECT_LT(feed.seconds(), 1.0);
    const auto heard = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (feed.sampleCount() == 0 && std::chrono::steady_clock::now() < heard)
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    EXPECT_GT(feed.sampleCount(), 0u);
    voice.Purge();
    const size_t afterPurge = feed.sampleCount();
    // Speech that went on at playing pace would add about 6615 samples in this time, well over the
    // 2205 allowed below.
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    // At most the block being pushed when the purge came.
    EXPECT_LE(feed.sampleCount(), afterPurge + 22050 / 10);
}

TEST(EspeakSpeechVoice, ReadsABinaryFileToItsEndWithTheMandarinVoice)
{
    // Whatever GBK makes of random bytes goes to the real engine, window by window.
    QTemporaryDir dir;
    QByteArray bytes(8 * 1024, '\0');
    QRandomGenerator random(11);
    for (char &b : bytes)
        b = static_cast<char>(random.bounded(256));
    const QString path = dir.filePath("binary.dat");
    ASSERT_TRUE(testsupport::writeFile(path, bytes));

    FakeAudioLibrary library;
    ManualClock clock;
    StatusBarModel status;
    PlaybackFlags flags;
    PlayerEngine engine(library, clock, status, flags);
    EspeakSpeechVoice voice(nullptr);
    TextReader reader(engine, voice, status, flags);
    QStringList errors;
    QObject::connect(&reader, &TextReader::error, [&](const QString &m) { errors << m; });
    reader.setSpeechReady(true);
    reader.setSpeechSettings(indexOf(voice.GetVoices(), "sit/cmn"), 15, 100);
    reader.readtext(path, false);
    ASSERT_TRUE(reader.waitUntilIdle(std::chrono::seconds(60)));
    EXPECT_TRUE(errors.isEmpty());
    EXPECT_FALSE(flags.ReadingAloud);
    EXPECT_EQ(reader.Memo1.cursor(), reader.Memo1.text().size()); // read to the end
}

TEST(EspeakSpeechVoice, SpeechReachesTheAudioOutput)
{
    // The real output, with SDL's disk driver writing what it plays to a file.
    QTemporaryDir dir;
    const QString capture = dir.filePath("speech.raw");
    const QByteArray oldDriver = qgetenv("SDL_AUDIODRIVER");
    // Set before Init, because SDL picks its driver from the environment when audio is
    // initialized.
    qputenv("SDL_AUDIODRIVER", "disk");
    qputenv("SDL_DISKAUDIOFILE", capture.toUtf8());
    {
        SdlAudioLibrary library;
        ASSERT_TRUE(library.Init());
        ASSERT_NE(library.speechFeed(), nullptr);
        EspeakSpeechVoice voice(library.speechFeed());
        voice.SetVoice(indexOf(voice.GetVoices(), "sit/cmn"));
        voice.Speak(kMandarin);
        // The output is shut down before the capture is read back below. Speak has already waited
        // for the sentence to be played.
        library.Free();
    }
    qputenv("SDL_AUDIODRIVER", oldDriver);
    qunsetenv("SDL_DISKAUDIOFILE");

    const QByteArray raw = testsupport::readFile(capture);
    const auto *samples = reinterpret_cast<const int16_t *>(raw.constData());
    // Two bytes per 16-bit value. The voice's 22050 Hz mono comes out as 44.1 kHz stereo, so one
    // second takes 88200 values here.
    const int count = raw.size() / 2;
    int loud = 0;
    for (int i = 0; i < count; ++i)
        loud += std::abs(int(samples[i])) > 2000;
    EXPECT_GT(count, 44100 * 2); // more than a second of stereo 44.1 kHz
    // Asks for many loud values, so a single click at the start or end of the output would not
    // pass for speech.
    EXPECT_GT(loud, 1000);
}

} // namespace
