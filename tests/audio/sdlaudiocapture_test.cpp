// What the real audio library hands to the device, captured by SDL's disk driver: raw signed
// 16-bit stereo at 44100 Hz. The driver writes at real-time pace, so the clips are short.
#include "audio/outputwatch.h"
#include "audio/pcmfeed.h"
#include "audio/playerengine.h"
#include "audio/sdlaudiolibrary.h"
#include "audio/sequencer.h"
#include "audiofixtures.h"
#include "base/playbackflags.h"
#include "base/statusbarmodel.h"
#include "common/testsupport.h"
#include "platform/clock.h"

#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <gtest/gtest.h>
#include <thread>
#include <vector>

using namespace audiofixtures;

namespace
{

constexpr int kRate = 44100;
// However busy the machine, what is waited for comes within this.
constexpr int kGenerousMs = 30000;

// Waits until the capture holds `seconds` more output than it does now: the driver may fall
// behind real time, so a sleep does not say how much it wrote.
bool waitForCaptureToGrow(const QString &path, double seconds)
{
    const qint64 target = QFileInfo(path).size() + qint64(seconds * kRate) * 2 * sizeof(int16_t);
    return waitUntil([&] { return QFileInfo(path).size() >= target; }, kGenerousMs);
}

double secondsSince(std::chrono::steady_clock::time_point start)
{
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

// The captured output: interleaved stereo frames.
struct Capture {
    std::vector<int16_t> samples;

    static Capture read(const QString &path)
    {
        const QByteArray bytes = testsupport::readFile(path);
        Capture c;
        c.samples.resize(size_t(bytes.size()) / sizeof(int16_t));
        std::memcpy(c.samples.data(), bytes.constData(), c.samples.size() * sizeof(int16_t));
        return c;
    }
    int frames() const { return int(samples.size() / 2); }
    int16_t left(int frame) const { return samples[size_t(frame) * 2]; }
    // First and last frame louder than a whisper; -1 when all is silent.
    int firstSound() const
    {
        for (int i = 0; i < frames(); ++i)
            if (std::abs(left(i)) > 64)
                return i;
        return -1;
    }
    // The longest run of silence between the first and the last sound, in frames.
    int longestGap() const
    {
        const int from = firstSound(), to = lastSound();
        int longest = 0, run = 0;
        for (int i = from; i <= to && from >= 0; ++i) {
            run = std::abs(left(i)) > 64 ? 0 : run + 1;
            longest = std::max(longest, run);
        }
        return longest;
    }
    int lastSound() const
    {
        for (int i = frames() - 1; i >= 0; --i)
            if (std::abs(left(i)) > 64)
                return i;
        return -1;
    }
    double rms(int from, int count) const
    {
        double sum = 0;
        for (int i = from; i < from + count; ++i)
            sum += double(left(i)) * left(i);
        return std::sqrt(sum / count);
    }
    // Frequency from the periods between upward zero crossings; a gap (a late buffer on a
    // busy machine) shows as one long period and is left out.
    double frequency(int from, int count) const
    {
        std::vector<int> periods;
        int last = -1;
        for (int i = from + 1; i < from + count; ++i) {
            if (left(i - 1) < 0 && left(i) >= 0) {
                if (last >= 0)
                    periods.push_back(i - last);
                last = i;
            }
        }
        if (periods.empty())
            return 0.0;
        std::vector<int> sorted = periods;
        std::nth_element(sorted.begin(), sorted.begin() + sorted.size() / 2, sorted.end());
        const double median = sorted[sorted.size() / 2];
        double sum = 0;
        int n = 0;
        for (int p : periods) {
            if (p > 0.8 * median && p < 1.2 * median) {
                sum += p;
                ++n;
            }
        }
        return n > 0 ? kRate * n / sum : 0.0;
    }
    // Amplitude (0..1) of one frequency in a window, by the Goertzel recurrence.
    double amplitudeAt(double frequency, int from, int count) const
    {
        const double w = 2.0 * M_PI * frequency / kRate;
        double s1 = 0, s2 = 0;
        for (int i = from; i < from + count; ++i) {
            const double s0 = left(i) / 32768.0 + 2.0 * std::cos(w) * s1 - s2;
            s2 = s1;
            s1 = s0;
        }
        const double power = s1 * s1 + s2 * s2 - 2.0 * std::cos(w) * s1 * s2;
        return 2.0 * std::sqrt(power) / count;
    }
};

std::vector<int16_t> sine(int rate, double seconds, double frequency, double amplitude)
{
    std::vector<int16_t> out(size_t(rate * seconds));
    for (size_t i = 0; i < out.size(); ++i)
        out[i] = int16_t(
            std::lround(amplitude * 32767.0 * std::sin(2.0 * M_PI * frequency * double(i) / rate)));
    return out;
}

class SdlAudioCaptureTest : public ::testing::Test
{
protected:
    void SetUp() override { ASSERT_TRUE(m_dir.isValid()); }

    QString capturePath() const { return m_dir.filePath("capture.raw"); }

    QTemporaryDir m_dir;
    ScopedEnv m_driver{"SDL_AUDIODRIVER", "disk"};
    ScopedEnv m_file{"SDL_DISKAUDIOFILE", m_dir.filePath("capture.raw").toUtf8()};
};

TEST_F(SdlAudioCaptureTest, ToneComesOutAtItsPitchAndAtTheSetVolume)
{
    // 48000 Hz on a 44100 Hz device: the pitch shows that the rate conversion is right.
    const QString tone = makeTone(m_dir, "tone.wav", 48000, 2, 1.2, 440.0, 0.5);
    ASSERT_FALSE(tone.isEmpty());
    double softFrom = 0.0; // where the stream stood once the volume had been lowered
    {
        SdlAudioLibrary lib;
        ASSERT_TRUE(lib.Init());
        const StreamHandle h = lib.StreamCreateFile(tone);
        ASSERT_GE(h, 45u);
        ASSERT_TRUE(lib.ChannelSetVolume(h, 1.0f));
        ASSERT_TRUE(lib.ChannelPlay(h));
        ASSERT_TRUE(waitUntil([&] { return positionSeconds(lib, h) >= 0.5; }, kGenerousMs));
        ASSERT_TRUE(lib.ChannelSetVolume(h, 0.25f));
        softFrom = positionSeconds(lib, h);
        ASSERT_TRUE(waitUntil([&] { return lib.ChannelIsActive(h) == 0; }, kGenerousMs));
    }
    const Capture c = Capture::read(capturePath());
    const int start = c.firstSound(), end = c.lastSound();
    ASSERT_GE(start, 0) << "nothing was played";
    EXPECT_NEAR(double(end - start) / kRate, 1.2, 0.05);

    const int window = int(0.3 * kRate);
    const int loud = start + int(0.05 * kRate);
    // The last 0.3 s before the end, or what is left after the volume was lowered.
    const int soft = std::max(end - int(0.05 * kRate) - window, start + int(softFrom * kRate));
    ASSERT_GE(end - soft, int(0.15 * kRate)) << "the volume was lowered too late to be judged";
    EXPECT_NEAR(c.frequency(loud, window), 440.0, 3.0);
    EXPECT_NEAR(c.frequency(soft, std::min(window, end - soft)), 440.0, 3.0);
    EXPECT_NEAR(c.rms(loud, window), 0.5 * 32767 / std::sqrt(2.0), 400.0);
    EXPECT_NEAR(c.rms(soft, std::min(window, end - soft)) / c.rms(loud, window), 0.25, 0.02);
}

TEST_F(SdlAudioCaptureTest, StoppedStreamIsSilent)
{
    const QString tone = makeTone(m_dir, "tone.mp3", 44100, 2, 1.5, 440.0, 0.5);
    ASSERT_FALSE(tone.isEmpty());
    double stoppedAt = 0.0;
    {
        SdlAudioLibrary lib;
        ASSERT_TRUE(lib.Init());
        const StreamHandle h = lib.StreamCreateFile(tone);
        ASSERT_TRUE(lib.ChannelPlay(h));
        ASSERT_TRUE(waitUntil([&] { return positionSeconds(lib, h) >= 0.3; }, kGenerousMs));
        ASSERT_TRUE(lib.ChannelStop(h));
        stoppedAt = positionSeconds(lib, h);
        ASSERT_TRUE(waitForCaptureToGrow(capturePath(), 0.5));
    }
    const Capture c = Capture::read(capturePath());
    const int start = c.firstSound(), end = c.lastSound();
    ASSERT_GE(start, 0);
    EXPECT_LT(double(end - start) / kRate, stoppedAt + 0.15);
    EXPECT_GT(double(c.frames() - end) / kRate, 0.35) << "the output went on after Stop";
}

// MP3s whose headers promise less than they hold: a VBR file without a Xing frame (its length
// guessed from the first frame's bit rate) and a chime joined before an announcement with cat
// (the first file's Info frame speaks for the first part only). Both are heard to their ends,
// and the length the progress bar gets is the real one.
TEST_F(SdlAudioCaptureTest, MisleadingMp3sPlayToTheirRealEnds)
{
    const QString quiet = m_dir.filePath("quiet.wav");
    const QString loud = m_dir.filePath("loud.wav");
    const QString announcement = m_dir.filePath("announcement.wav");
    // A quiet start makes the first frames cheap, so a guess from them falls far short.
    ASSERT_TRUE(testsupport::run("sox", {"-n", "-r", "44100", "-c", "2", "-b", "16", quiet, "synth",
                                         "1", "sine", "440", "vol", "0.02"}));
    ASSERT_TRUE(testsupport::run("sox", {"-n", "-r", "44100", "-c", "2", "-b", "16", loud, "synth",
                                         "2", "sine", "880", "vol", "0.5"}));
    const QString vbrWav = m_dir.filePath("vbr.wav");
    ASSERT_TRUE(testsupport::run("sox", {quiet, loud, vbrWav}));
    const QString vbr = m_dir.filePath("vbr.mp3");
    ASSERT_TRUE(testsupport::run("lame", {"--quiet", "-V", "0", "-t", vbrWav, vbr}));
    ASSERT_TRUE(testsupport::run("sox", {"-n", "-r", "44100", "-c", "2", "-b", "16", announcement,
                                         "synth", "2", "sine", "880", "vol", "0.5"}));
    const QString chime = makeTone(m_dir, "chime.mp3", 44100, 2, 1.0, 440.0, 0.5);
    ASSERT_FALSE(chime.isEmpty());
    const QString spoken = m_dir.filePath("announcement.mp3");
    ASSERT_TRUE(testsupport::run("lame", {"--quiet", "-b", "128", announcement, spoken}));
    const QString joined = m_dir.filePath("joined.mp3");
    {
        QProcess cat;
        cat.setStandardOutputFile(joined);
        cat.start("cat", {chime, spoken});
        ASSERT_TRUE(cat.waitForFinished(kGenerousMs));
        ASSERT_EQ(cat.exitCode(), 0);
    }

    struct Case {
        QString path;
        double seconds;
    } cases[] = {{vbr, 3.0}, {joined, 3.0}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.path.toStdString());
        QFile::remove(capturePath());
        {
            SdlAudioLibrary lib;
            ASSERT_TRUE(lib.Init());
            const StreamHandle h = lib.StreamCreateFile(c.path);
            ASSERT_GE(h, 45u);
            // Within an MP3's encoder delay and padding of the true length.
            EXPECT_NEAR(lib.ChannelBytes2Seconds(h, lib.ChannelGetLength(h)), c.seconds, 0.1);
            ASSERT_TRUE(lib.ChannelPlay(h));
            ASSERT_TRUE(waitUntil([&] { return lib.ChannelIsActive(h) == 0; }, kGenerousMs));
            ASSERT_TRUE(waitForCaptureToGrow(capturePath(), 0.3));
        }
        const Capture capture = Capture::read(capturePath());
        const int start = capture.firstSound(), end = capture.lastSound();
        ASSERT_GE(start, 0);
        EXPECT_NEAR(double(end - start) / kRate, c.seconds, 0.1);
        // The last part is the announcement (or the loud end), not a repeat of the start.
        EXPECT_NEAR(capture.frequency(end - kRate / 2, kRate / 4), 880.0, 20.0);
    }
}

// The next track of a list and the next repeat of a loop begin as the last one ends: the
// engine hears of the end from the library, not from its once-a-second ticks.
TEST_F(SdlAudioCaptureTest, ListTracksAndLoopRepeatsFollowWithoutAGap)
{
    QDir().mkpath(m_dir.filePath("list"));
    QTemporaryDir list(m_dir.filePath("list/XXXXXX"));
    const QString a = makeTone(list, "a.wav", 44100, 2, 1.2, 440.0, 0.5);
    const QString b = makeTone(list, "b.wav", 22050, 1, 1.2, 660.0, 0.5); // converted as well
    ASSERT_FALSE(a.isEmpty());
    ASSERT_FALSE(b.isEmpty());
    enum class Walk { List, Loop };
    for (const Walk walk : {Walk::List, Walk::Loop}) {
        SCOPED_TRACE(walk == Walk::List ? "list" : "loop");
        QFile::remove(capturePath());
        {
            SdlAudioLibrary lib;
            ASSERT_TRUE(lib.Init());
            ManualClock clock;
            StatusBarModel status;
            PlaybackFlags flags;
            PlayerEngine engine(lib, clock, status, flags);
            Sequencer sequencer(engine, clock, status);
            sequencer.startTimer(); // its once-a-second tick runs, as in the program
            int starts = 0;
            QObject::connect(&engine, &PlayerEngine::streamStarted, [&] { ++starts; });
            if (walk == Walk::List) {
                sequencer.defaultList().setDirectory(list.path());
                sequencer.defaultList().selectedIndex = 0;
                sequencer.MenuItem1Click();
            } else {
                engine.startManualLoop(a);
            }
            // Three ends followed: a, b, a, b or four times a.
            ASSERT_TRUE(QTest::qWaitFor([&] { return starts >= 4; }, kGenerousMs));
            engine.mp3_stopClick();
            ASSERT_TRUE(waitForCaptureToGrow(capturePath(), 0.2));
        }
        const Capture c = Capture::read(capturePath());
        ASSERT_GE(c.firstSound(), 0);
        EXPECT_GE(double(c.lastSound() - c.firstSound()) / kRate, 3.5)
            << "three whole tracks at least";
        // Far below the near-second wait of a once-a-second poll, yet loose enough for a busy
        // machine, whose user-interface thread may answer late; the gap itself is measured by
        // bench/audio/gap_bench.
        EXPECT_LE(double(c.longestGap()) / kRate, 0.300);
    }
}

TEST_F(SdlAudioCaptureTest, SpeechIsMixedOverMusicAndDrainWaitsForIt)
{
    const QString music = makeTone(m_dir, "music.wav", 44100, 2, 1.5, 440.0, 0.3);
    ASSERT_FALSE(music.isEmpty());
    // What espeak-ng gives: 22050 Hz mono.
    const std::vector<int16_t> speech = sine(22050, 0.6, 1000.0, 0.3);
    double drainedAt = 0.0;
    {
        SdlAudioLibrary lib;
        ASSERT_TRUE(lib.Init());
        const StreamHandle h = lib.StreamCreateFile(music);
        ASSERT_TRUE(lib.ChannelPlay(h));
        PcmFeed *feed = lib.speechFeed();
        ASSERT_NE(feed, nullptr);
        bool pushed = true;
        std::thread speaker([&] {
            for (size_t i = 0; i < speech.size(); i += 1000)
                pushed = feed->push(speech.data() + i, std::min<size_t>(1000, speech.size() - i), 1,
                                    22050) &&
                         pushed;
            feed->drain();
        });
        speaker.join();
        drainedAt = positionSeconds(lib, h);
        EXPECT_TRUE(pushed);
        ASSERT_TRUE(waitUntil([&] { return lib.ChannelIsActive(h) == 0; }, kGenerousMs));
    }
    EXPECT_GT(drainedAt, 0.55) << "drain returned before the speech was played out";

    const Capture c = Capture::read(capturePath());
    const int start = c.firstSound();
    ASSERT_GE(start, 0);
    const int both = start + int(0.1 * kRate), window = int(0.3 * kRate);
    EXPECT_NEAR(c.amplitudeAt(440.0, both, window), 0.3, 0.05);
    EXPECT_NEAR(c.amplitudeAt(1000.0, both, window), 0.3, 0.05);
    // After the speech only the music is left.
    const int musicOnly = start + int(1.0 * kRate);
    EXPECT_NEAR(c.amplitudeAt(440.0, musicOnly, window), 0.3, 0.05);
    EXPECT_LT(c.amplitudeAt(1000.0, musicOnly, window), 0.02);
}

TEST_F(SdlAudioCaptureTest, PurgeDropsQueuedSpeechAndEndsABlockedPush)
{
    const std::vector<int16_t> speech = sine(22050, 3.0, 1000.0, 0.3);
    std::atomic<bool> returned{false};
    double purgedAfter = 0.0; // seconds from the first push to the purge, at most
    {
        SdlAudioLibrary lib;
        ASSERT_TRUE(lib.Init());
        PcmFeed *feed = lib.speechFeed();
        const auto pushed = std::chrono::steady_clock::now();
        std::thread speaker([&] {
            feed->push(speech.data(), speech.size(), 1, 22050); // blocks: 3 s do not fit the queue
            returned = true;
        });
        std::this_thread::sleep_for(std::chrono::milliseconds(300));
        EXPECT_FALSE(returned);
        purgedAfter = secondsSince(pushed);
        feed->purge();
        speaker.join();
        feed->drain(); // nothing left to wait for
        ASSERT_TRUE(waitForCaptureToGrow(capturePath(), 0.3));
    }
    const Capture c = Capture::read(capturePath());
    const int start = c.firstSound(), end = c.lastSound();
    ASSERT_GE(start, 0) << "the speech before the purge was not played";
    EXPECT_LT(double(end - start) / kRate, purgedAfter + 0.3);
    EXPECT_GT(double(c.frames() - end) / kRate, 0.2);
}

TEST_F(SdlAudioCaptureTest, LostDeviceIsReopenedByTheNextStreamOperation)
{
    const QString tone = makeTone(m_dir, "tone.wav", 44100, 2, 0.5, 440.0, 0.5);
    ASSERT_FALSE(tone.isEmpty());
    SdlAudioLibrary lib;
    {
        // Every write to /dev/full fails, and SDL gives the device up as lost.
        ScopedEnv full("SDL_DISKAUDIOFILE", "/dev/full");
        ASSERT_TRUE(lib.Init());
        ASSERT_TRUE(waitUntil([&] { return !lib.deviceOpen(); }, kGenerousMs));
    }
    const StreamHandle h = lib.StreamCreateFile(tone);
    ASSERT_GE(h, 45u);
    EXPECT_TRUE(lib.deviceOpen());
    ASSERT_TRUE(lib.ChannelPlay(h));
    ASSERT_TRUE(waitUntil([&] { return lib.ChannelIsActive(h) == 0; }, kGenerousMs));
    lib.Free();

    const Capture c = Capture::read(capturePath());
    const int start = c.firstSound();
    ASSERT_GE(start, 0) << "nothing reached the reopened device";
    EXPECT_NEAR(c.frequency(start, int(0.4 * kRate)), 440.0, 3.0);
}

// The watch on the output: a device lost while it runs (every write to /dev/full fails) is told
// once, however often it is opened again and lost again; its return is told once the device
// opened again has stayed.
TEST_F(SdlAudioCaptureTest, ALostOutputIsToldOnceAndItsReturnOnceTheNewOneStays)
{
    SdlAudioLibrary lib;
    OutputWatch watch(lib);
    QSignalSpy lost(&watch, &OutputWatch::lost);
    QSignalSpy back(&watch, &OutputWatch::back);
    {
        ScopedEnv full("SDL_DISKAUDIOFILE", "/dev/full");
        ASSERT_TRUE(lib.Init());
        for (int look = 0; look < 3; ++look) {
            ASSERT_TRUE(waitUntil([&] { return !lib.outputAvailable(); }, kGenerousMs));
            watch.check();
        }
    }
    EXPECT_EQ(lost.count(), 1);
    EXPECT_EQ(back.count(), 0);
    EXPECT_FALSE(watch.available());

    // The capture file again: opened at the next look, told back at the one after it.
    ASSERT_TRUE(waitUntil([&] { return !lib.outputAvailable(); }, kGenerousMs));
    watch.check();
    EXPECT_EQ(back.count(), 0) << "back before the new output was seen to stay";
    ASSERT_TRUE(waitForCaptureToGrow(capturePath(), 0.1));
    watch.check();
    watch.check();
    EXPECT_EQ(back.count(), 1);
    EXPECT_EQ(lost.count(), 1);
    EXPECT_TRUE(watch.available());
}

// An output resting for being idle is not opened by the watch; one whose wake fails (no device
// to open) is lost, and is back once a look has opened it and the next finds it there.
TEST_F(SdlAudioCaptureTest, ARestingOutputThatCannotBeWokenIsLost)
{
    SdlAudioLibrary lib;
    OutputWatch watch(lib);
    QSignalSpy lost(&watch, &OutputWatch::lost);
    QSignalSpy back(&watch, &OutputWatch::back);
    ASSERT_TRUE(lib.Init());
    lib.setIdleRest(true);
    ASSERT_TRUE(QTest::qWaitFor([&] { return lib.outputResting(); }, kGenerousMs));
    watch.check();
    EXPECT_TRUE(lib.outputResting()) << "the watch woke a resting output";
    EXPECT_EQ(lost.count(), 0);
    {
        ScopedEnv nowhere("SDL_DISKAUDIOFILE", m_dir.filePath("no-such-dir/out.raw").toUtf8());
        lib.wakeOutput();
        EXPECT_FALSE(lib.outputAvailable());
        watch.check();
        watch.check();
    }
    EXPECT_EQ(lost.count(), 1);
    watch.check();
    EXPECT_FALSE(lib.outputResting());
    EXPECT_EQ(back.count(), 0);
    watch.check();
    EXPECT_EQ(back.count(), 1);
    EXPECT_EQ(lost.count(), 1);
}

int64_t firstSoundNs(SdlAudioLibrary &lib, uint32_t source)
{
    return audiofixtures::firstSoundNs(lib, source, kGenerousMs);
}

int64_t steadyNowNs()
{
    return std::chrono::duration_cast<std::chrono::nanoseconds>(
               std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

// The idle rest with the capture driver (where it is off unless asked for): the output closes
// while nothing plays, and a play, an announced launch and a reading each open it again and
// sound within the bound a launch has on an open device. A capture starts afresh at each open.
TEST_F(SdlAudioCaptureTest, ARestingOutputSoundsAPlayALaunchAndAReadingPromptly)
{
    const QString tone = makeTone(m_dir, "tone.wav", 44100, 2, 0.3, 440.0, 0.5);
    ASSERT_FALSE(tone.isEmpty());
    constexpr int64_t kPromptNs = 300LL * 1000 * 1000;
    SdlAudioLibrary lib;
    ASSERT_TRUE(lib.Init());
    EXPECT_FALSE(lib.outputResting()) << "a capture runs on unless the rest is asked for";
    lib.setIdleRest(true);
    auto rests = [&] { return QTest::qWaitFor([&] { return lib.outputResting(); }, kGenerousMs); };

    // A play by hand.
    ASSERT_TRUE(rests());
    EXPECT_TRUE(lib.deviceOpen()) << "a resting output is still there to play on";
    EXPECT_TRUE(lib.outputAvailable());
    const StreamHandle h = lib.StreamCreateFile(tone);
    ASSERT_GE(h, 45u);
    EXPECT_FALSE(lib.outputResting());
    int64_t played = steadyNowNs();
    ASSERT_TRUE(lib.ChannelPlay(h));
    int64_t heard = firstSoundNs(lib, h);
    ASSERT_GE(heard, 0) << "the play after a rest made no sound";
    EXPECT_LT(heard - played, kPromptNs);
    ASSERT_TRUE(QTest::qWaitFor([&] { return lib.ChannelIsActive(h) == 0; }, kGenerousMs));

    // A launch told ahead: the output opens before it and stays open for it.
    ASSERT_TRUE(rests());
    lib.wakeOutputFor(OutputIdler::kWakeLeadMs + 500);
    EXPECT_TRUE(lib.outputResting()) << "opened earlier than the lead asks";
    ASSERT_TRUE(QTest::qWaitFor([&] { return !lib.outputResting(); }, kGenerousMs));
    const StreamHandle bell = lib.StreamCreateFile(tone); // a first sound is told once a stream
    ASSERT_GE(bell, 45u);
    played = steadyNowNs();
    ASSERT_TRUE(lib.ChannelPlay(bell));
    heard = firstSoundNs(lib, bell);
    ASSERT_GE(heard, 0);
    EXPECT_LT(heard - played, kPromptNs);
    ASSERT_TRUE(QTest::qWaitFor([&] { return lib.ChannelIsActive(bell) == 0; }, kGenerousMs));

    // A reading: its speech wakes the output from the speaking thread and is not refused.
    ASSERT_TRUE(rests());
    const std::vector<int16_t> speech = sine(22050, 0.5, 1000.0, 0.3);
    std::atomic<bool> pushed{false}, done{false};
    played = steadyNowNs();
    std::thread speaker([&] {
        pushed = lib.speechFeed()->push(speech.data(), speech.size(), 1, 22050);
        lib.speechFeed()->drain();
        done = true;
    });
    heard = firstSoundNs(lib, SoundEventRing::kSpeechSource);
    ASSERT_TRUE(QTest::qWaitFor([&] { return done.load(); }, kGenerousMs));
    speaker.join();
    EXPECT_TRUE(pushed) << "speech pushed into a resting output was refused";
    ASSERT_GE(heard, 0) << "the reading after a rest made no sound";
    EXPECT_LT(heard - played, kPromptNs);
    ASSERT_TRUE(rests()) << "the output did not rest again after the reading";
    lib.Free();

    // The last open's capture: the reading at its pitch.
    const Capture c = Capture::read(capturePath());
    const int start = c.firstSound();
    ASSERT_GE(start, 0);
    EXPECT_NEAR(c.frequency(start, int(0.4 * kRate)), 1000.0, 5.0);
}

} // namespace

// A start set ahead for a given moment: the stream begins on the frame of that moment and the
// stream it replaces is heard up to that frame and not after it; when the new stream is freed
// before anyone took over, the replaced one goes on.
TEST_F(SdlAudioCaptureTest, AStartAheadBeginsOnItsFrameAndCutsTheOthersThere)
{
    constexpr int kMusic = 3000, kBell = -9000;
    const QString music = m_dir.filePath("music.wav"), bell = m_dir.filePath("bell.wav");
    ASSERT_TRUE(testsupport::writeStereoWav(music, 3 * kRate, [](int) { return int16_t(3000); }));
    ASSERT_TRUE(testsupport::writeStereoWav(bell, kRate / 5, [](int) { return int16_t(-9000); }));
    SoundEvent onset;
    int64_t startNs = 0;
    {
        SdlAudioLibrary lib;
        ASSERT_TRUE(lib.Init());
        const StreamHandle m = lib.StreamCreateFile(music);
        ASSERT_TRUE(lib.ChannelPlay(m));
        ASSERT_TRUE(waitUntil([&] { return positionSeconds(lib, m) >= 0.2; }, kGenerousMs));
        const StreamHandle b = lib.StreamCreateFile(bell);
        ASSERT_GE(b, 45u);
        startNs = std::chrono::duration_cast<std::chrono::nanoseconds>(
                      std::chrono::steady_clock::now().time_since_epoch())
                      .count() +
                  150000000LL;
        ASSERT_TRUE(lib.ChannelPlayAt(b, startNs, true));
        EXPECT_EQ(lib.ChannelIsActive(b), 1);
        EXPECT_FALSE(lib.ChannelPlayAt(0, startNs, true));
        ASSERT_TRUE(waitUntil(
            [&] {
                SoundEvent e;
                while (lib.takeSoundEvent(e))
                    if (e.kind == SoundEvent::Kind::FirstSound && e.source == b) {
                        onset = e;
                        return true;
                    }
                return false;
            },
            kGenerousMs));
        ASSERT_TRUE(waitUntil([&] { return lib.ChannelIsActive(b) == 0; }, kGenerousMs));
        EXPECT_EQ(lib.ChannelIsActive(m), 0) << "the music went on under the bell";
        ASSERT_TRUE(lib.StreamFree(b));
        EXPECT_EQ(lib.ChannelIsActive(m), 1) << "the music did not resume";
        ASSERT_TRUE(waitForCaptureToGrow(capturePath(), 0.2));
    }
    // Exactly on its frame: the first frame at or after the start, by the callback's clock;
    // only a callback that came after the start itself begins at its buffer's first frame.
    EXPECT_GE(onset.steadyNs, startNs);
    const bool onItsFrame = onset.steadyNs - startNs < SoundWatch::framesToNs(1) + 1;
    EXPECT_TRUE(onItsFrame || onset.deviceFrame % SdlAudioLibrary::kBufferFrames == 0)
        << (onset.steadyNs - startNs) << " ns late";

    const Capture c = Capture::read(capturePath());
    const auto near = [&](int frame, int value) { return std::abs(c.left(frame) - value) <= 4; };
    int first = -1;
    for (int i = 0; i < c.frames() && first < 0; ++i)
        if (near(i, kBell))
            first = i;
    // The device is opened paused and then started: the driver may write a few buffers of
    // silence before the first callback, which the callback's frame count does not hold.
    const int64_t before = first - onset.deviceFrame;
    ASSERT_GE(before, 0);
    ASSERT_EQ(before % SdlAudioLibrary::kBufferFrames, 0) << before << " frames";
    ASSERT_LE(before, 4 * SdlAudioLibrary::kBufferFrames);
    EXPECT_TRUE(near(first - 1, kMusic)) << c.left(first - 1);
    int bellFrames = 0, overlap = 0, musicAfter = 0;
    for (int i = first; i < c.frames(); ++i) {
        bellFrames += near(i, kBell);
        overlap += near(i, kMusic + kBell);
        musicAfter += near(i, kMusic);
    }
    EXPECT_EQ(bellFrames, kRate / 5);
    EXPECT_EQ(overlap, 0);
    EXPECT_GT(musicAfter, kRate / 10) << "the music did not come back after the free";
    for (int i = first; i < first + kRate / 5; ++i)
        ASSERT_TRUE(near(i, kBell)) << "at frame " << i;
}
