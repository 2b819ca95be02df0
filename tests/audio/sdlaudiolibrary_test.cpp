// The real audio library on SDL's dummy driver: it plays at real speed into nothing, which is
// enough to check handles, lengths, positions and the data the visualisers read.
#include "audio/pcmfeed.h"
#include "audio/sdlaudiolibrary.h"
#include "audiofixtures.h"
#include "common/testsupport.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <algorithm>
#include <chrono>
#include <cmath>
#include <gtest/gtest.h>
#include <memory>
#include <thread>
#include <unistd.h>
#include <vector>

using namespace audiofixtures;

namespace
{

// However busy the machine, what is waited for comes within this.
constexpr int kGenerousMs = 30000;
// How far a playing position may run ahead of the time measured around it: what the library
// has handed to the device but the device has not yet played.
constexpr double kLead = 0.2;

class Stopwatch
{
public:
    void restart() { m_start = std::chrono::steady_clock::now(); }
    double seconds() const
    {
        return std::chrono::duration<double>(std::chrono::steady_clock::now() - m_start).count();
    }

private:
    std::chrono::steady_clock::time_point m_start = std::chrono::steady_clock::now();
};

class SdlAudioLibraryTest : public ::testing::Test
{
protected:
    static void SetUpTestSuite()
    {
        s_dir = new QTemporaryDir;
        s_tone = makeTone(*s_dir, "tone440.wav", 44100, 2, 2.0, 440.0);
        s_short = makeTone(*s_dir, "short.wav", 44100, 2, 0.4, 440.0);
        s_mp3 = makeTone(*s_dir, "tone.mp3", 44100, 2, 2.0, 440.0);
    }
    static void TearDownTestSuite()
    {
        delete s_dir;
        s_dir = nullptr;
    }
    void SetUp() override
    {
        ASSERT_FALSE(s_tone.isEmpty()) << "sox did not make the test tone";
        ASSERT_FALSE(s_mp3.isEmpty()) << "lame did not make the test MP3";
        ASSERT_TRUE(m_lib.Init());
    }

    StreamHandle open(const QString &path)
    {
        const StreamHandle h = m_lib.StreamCreateFile(path);
        EXPECT_GE(h, 45u) << path.toStdString();
        return h;
    }

    // Plays on from `from` seconds: it reaches `by` seconds further on without ever going back
    // before `from`, and is not further on than the time `watch` measured allows.
    ::testing::AssertionResult playsOnFrom(StreamHandle h, double from, double by,
                                           const Stopwatch &watch)
    {
        double lowest = from;
        const bool reached = waitUntil(
            [&] {
                const double now = positionSeconds(m_lib, h);
                lowest = std::min(lowest, now);
                return now >= from + by;
            },
            kGenerousMs);
        const double now = positionSeconds(m_lib, h);
        const double limit = from + watch.seconds() + kLead;
        if (!reached)
            return ::testing::AssertionFailure() << "stuck at " << now << " s";
        if (lowest < from)
            return ::testing::AssertionFailure() << "went back to " << lowest << " s";
        if (now >= limit)
            return ::testing::AssertionFailure() << "at " << now << " s, past " << limit << " s";
        return ::testing::AssertionSuccess();
    }

    ScopedEnv m_driver{"SDL_AUDIODRIVER", "dummy"};
    SdlAudioLibrary m_lib;
    static QTemporaryDir *s_dir;
    static QString s_tone, s_short, s_mp3;
};

QTemporaryDir *SdlAudioLibraryTest::s_dir = nullptr;
QString SdlAudioLibraryTest::s_tone, SdlAudioLibraryTest::s_short, SdlAudioLibraryTest::s_mp3;

TEST(SdlAudioLibraryVersion, ReportsInterfaceVersionTwoFour)
{
    SdlAudioLibrary lib;
    EXPECT_EQ(lib.GetVersion() >> 16, AudioLibrary::kExpectedVersionHigh);
}

TEST(SdlAudioLibraryNoDevice, InitFailsAndNothingOpensOrHangs)
{
    ScopedEnv driver("SDL_AUDIODRIVER", "no-such-driver");
    QTemporaryDir dir;
    const QString tone = makeTone(dir, "t.wav", 44100, 2, 0.2, 440.0);
    ASSERT_FALSE(tone.isEmpty());
    SdlAudioLibrary lib;
    EXPECT_FALSE(lib.Init());
    EXPECT_FALSE(lib.deviceOpen());
    EXPECT_EQ(lib.StreamCreateFile(tone), 0u);
    const int16_t samples[4] = {1000, 1000, 1000, 1000};
    EXPECT_FALSE(lib.speechFeed()->push(samples, 4, 1, 22050));
    lib.speechFeed()->drain(); // returns: nothing can be played out
    lib.speechFeed()->purge();
}

struct LengthCase {
    const char *name;
    int rate;
    int channels;
    double tolerance; // seconds; MP3 frames are not sample-exact
};

class SdlAudioLibraryLengthTest : public SdlAudioLibraryTest,
                                  public ::testing::WithParamInterface<LengthCase>
{
};

TEST_P(SdlAudioLibraryLengthTest, LengthAndConversionsAreBytesOfTheFileFormat)
{
    const LengthCase c = GetParam();
    const QString path = makeTone(*s_dir, c.name, c.rate, c.channels, 1.5, 440.0);
    ASSERT_FALSE(path.isEmpty());
    const StreamHandle h = open(path);
    const int64_t frameBytes = 2 * c.channels;
    const int64_t length = m_lib.ChannelGetLength(h);
    EXPECT_EQ(length % frameBytes, 0);
    EXPECT_NEAR(double(length) / double(frameBytes * c.rate), 1.5, c.tolerance);
    EXPECT_NEAR(m_lib.ChannelBytes2Seconds(h, length), 1.5, c.tolerance);
    EXPECT_EQ(m_lib.ChannelSeconds2Bytes(h, 0.5), int64_t(std::llround(0.5 * c.rate)) * frameBytes);
    EXPECT_DOUBLE_EQ(m_lib.ChannelBytes2Seconds(h, frameBytes * c.rate), 1.0);
    EXPECT_EQ(m_lib.ChannelGetPosition(h), 0);
}

INSTANTIATE_TEST_SUITE_P(Formats, SdlAudioLibraryLengthTest,
                         ::testing::Values(LengthCase{"w22m.wav", 22050, 1, 0.0},
                                           LengthCase{"w44s.wav", 44100, 2, 0.0},
                                           LengthCase{"w48s.wav", 48000, 2, 0.0},
                                           LengthCase{"m22m.mp3", 22050, 1, 0.06},
                                           LengthCase{"m44s.mp3", 44100, 2, 0.06},
                                           LengthCase{"m48m.mp3", 48000, 1, 0.06},
                                           LengthCase{"f48m.flac", 48000, 1, 0.0},
                                           LengthCase{"o44s.ogg", 44100, 2, 0.01}),
                         [](const auto &info) {
                             QString n = info.param.name;
                             return n.replace('.', '_').toStdString();
                         });

TEST_F(SdlAudioLibraryTest, PositionAdvancesAtRealSpeedAndHoldsWhileStopped)
{
    const StreamHandle h = open(s_mp3);
    EXPECT_EQ(m_lib.ChannelIsActive(h), 0);
    Stopwatch watch;
    ASSERT_TRUE(m_lib.ChannelPlay(h));
    EXPECT_EQ(m_lib.ChannelIsActive(h), 1);
    ASSERT_TRUE(waitUntil([&] { return positionSeconds(m_lib, h) >= 0.5; }, kGenerousMs));
    // Never ahead of the time it played for by more than the device's lead.
    EXPECT_LT(positionSeconds(m_lib, h), watch.seconds() + kLead);

    ASSERT_TRUE(m_lib.ChannelStop(h));
    EXPECT_EQ(m_lib.ChannelIsActive(h), 0);
    const int64_t paused = m_lib.ChannelGetPosition(h);
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    EXPECT_EQ(m_lib.ChannelGetPosition(h), paused);

    const double from = m_lib.ChannelBytes2Seconds(h, paused);
    watch.restart();
    ASSERT_TRUE(m_lib.ChannelPlay(h)); // resumes, does not restart
    EXPECT_GE(m_lib.ChannelGetPosition(h), paused);
    double lowest = from;
    ASSERT_TRUE(waitUntil(
        [&] {
            const double now = positionSeconds(m_lib, h);
            lowest = std::min(lowest, now);
            return now >= from + 0.3;
        },
        kGenerousMs));
    EXPECT_GE(lowest, from) << "the position went back after Play";
    EXPECT_LT(positionSeconds(m_lib, h), from + watch.seconds() + kLead);
}

TEST_F(SdlAudioLibraryTest, SeekMovesThePositionAtOnceAndPlaysOnFromThere)
{
    for (const QString &path : {s_tone, s_mp3}) {
        SCOPED_TRACE(path.toStdString());
        const StreamHandle h = open(path);
        ASSERT_TRUE(m_lib.ChannelPlay(h));
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
        const int64_t target = m_lib.ChannelSeconds2Bytes(h, 1.2);
        Stopwatch watch;
        ASSERT_TRUE(m_lib.ChannelSetPosition(h, target));
        EXPECT_EQ(m_lib.ChannelGetPosition(h), target);
        EXPECT_TRUE(playsOnFrom(h, 1.2, 0.1, watch));

        // Backwards while stopped: the position moves, nothing plays until Play.
        ASSERT_TRUE(m_lib.ChannelStop(h));
        ASSERT_TRUE(m_lib.ChannelSetPosition(h, m_lib.ChannelSeconds2Bytes(h, 0.25)));
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
        EXPECT_DOUBLE_EQ(positionSeconds(m_lib, h), 0.25);

        // A burst of seeks while playing: only the last one counts.
        ASSERT_TRUE(m_lib.ChannelPlay(h));
        for (int i = 0; i < 20; ++i)
            ASSERT_TRUE(m_lib.ChannelSetPosition(h, m_lib.ChannelSeconds2Bytes(h, 0.05 * (i % 7))));
        watch.restart();
        ASSERT_TRUE(m_lib.ChannelSetPosition(h, m_lib.ChannelSeconds2Bytes(h, 1.0)));
        EXPECT_TRUE(playsOnFrom(h, 1.0, 0.1, watch));
        ASSERT_TRUE(m_lib.ChannelStop(h));
        ASSERT_TRUE(m_lib.ChannelSetPosition(h, m_lib.ChannelSeconds2Bytes(h, 0.25)));

        const int64_t length = m_lib.ChannelGetLength(h);
        EXPECT_FALSE(m_lib.ChannelSetPosition(h, length + 4));
        EXPECT_FALSE(m_lib.ChannelSetPosition(h, -4));
        EXPECT_DOUBLE_EQ(positionSeconds(m_lib, h), 0.25);
        m_lib.StreamFree(h);
    }
}

TEST_F(SdlAudioLibraryTest, EndOfFileStopsAtTheLengthAndPlayRestarts)
{
    // The half MP3 claims the whole length in its header but decodes only part of it: its end
    // must still put the position at the length, or the player's end-of-track never comes.
    QFile full(s_mp3);
    ASSERT_TRUE(full.open(QIODevice::ReadOnly));
    const QString half = s_dir->filePath("half.mp3");
    ASSERT_TRUE(testsupport::writeFile(half, full.read(full.size() / 4)));

    for (const QString &path : {s_short, half}) {
        SCOPED_TRACE(path.toStdString());
        const StreamHandle h = open(path);
        ASSERT_TRUE(m_lib.ChannelPlay(h));
        ASSERT_TRUE(waitUntil([&] { return m_lib.ChannelIsActive(h) == 0; }, kGenerousMs));
        EXPECT_EQ(m_lib.ChannelGetPosition(h), m_lib.ChannelGetLength(h));

        ASSERT_TRUE(m_lib.ChannelPlay(h));
        EXPECT_EQ(m_lib.ChannelIsActive(h), 1);
        EXPECT_LT(m_lib.ChannelGetPosition(h), m_lib.ChannelGetLength(h) / 2);
        ASSERT_TRUE(waitUntil([&] { return m_lib.ChannelGetPosition(h) > 0; }, kGenerousMs));
        m_lib.StreamFree(h);
    }
}

TEST_F(SdlAudioLibraryTest, HandlesStartAt45AndAreNeverReused)
{
    const StreamHandle a = open(s_tone);
    const StreamHandle b = open(s_tone);
    EXPECT_GT(b, a);
    ASSERT_TRUE(m_lib.StreamFree(a));
    const StreamHandle c = open(s_tone);
    EXPECT_GT(c, b);
    // A new library (after Free and Init) does not hand out old numbers either.
    m_lib.Free();
    ASSERT_TRUE(m_lib.Init());
    EXPECT_GT(open(s_tone), c);
}

TEST_F(SdlAudioLibraryTest, CallsOnUnknownOrFreedHandlesFailAndLeaveOthersAlone)
{
    const StreamHandle other = open(s_tone);
    ASSERT_TRUE(m_lib.ChannelPlay(other));
    const StreamHandle freed = open(s_tone);
    ASSERT_TRUE(m_lib.StreamFree(freed));

    for (const StreamHandle h : {StreamHandle(0), StreamHandle(44), freed, StreamHandle(999999)}) {
        SCOPED_TRACE(h);
        int16_t samples[1024];
        float fft[512];
        EXPECT_EQ(m_lib.ChannelGetLength(h), -1);
        EXPECT_LT(m_lib.ChannelBytes2Seconds(h, 1000), 0.0);
        EXPECT_EQ(m_lib.ChannelSeconds2Bytes(h, 1.0), -1);
        EXPECT_EQ(m_lib.ChannelGetPosition(h), -1);
        EXPECT_FALSE(m_lib.ChannelSetPosition(h, 0));
        EXPECT_FALSE(m_lib.ChannelSetVolume(h, 0.5f));
        EXPECT_FALSE(m_lib.ChannelPlay(h));
        EXPECT_FALSE(m_lib.ChannelStop(h));
        EXPECT_EQ(m_lib.ChannelIsActive(h), 0);
        EXPECT_FALSE(m_lib.ChannelGetSampleData(h, samples));
        EXPECT_FALSE(m_lib.ChannelGetFftData(h, fft));
        EXPECT_FALSE(m_lib.StreamFree(h));
    }
    EXPECT_EQ(m_lib.ChannelIsActive(other), 1);

    // After Free every handle is gone and the calls fail the same way.
    m_lib.Free();
    EXPECT_EQ(m_lib.ChannelGetLength(other), -1);
    EXPECT_FALSE(m_lib.ChannelPlay(other));
    EXPECT_EQ(m_lib.ChannelIsActive(other), 0);
    EXPECT_EQ(m_lib.StreamCreateFile(s_tone), 0u);
}

TEST_F(SdlAudioLibraryTest, FilesThatCannotBePlayedGiveZero)
{
    QFile mp3(s_mp3);
    ASSERT_TRUE(mp3.open(QIODevice::ReadOnly));
    const QByteArray head = mp3.read(300);
    ASSERT_TRUE(testsupport::writeFile(s_dir->filePath("x.mp3"), "this is not audio\n"));
    ASSERT_TRUE(testsupport::writeFile(s_dir->filePath("empty.mp3"), {}));
    ASSERT_TRUE(testsupport::writeFile(s_dir->filePath("cut.mp3"), head));
    ASSERT_TRUE(testsupport::writeFile(s_dir->filePath("header.wav"),
                                       QByteArray("RIFF\x24\0\0\0WAVE", 12)));
    ASSERT_TRUE(QDir(s_dir->path()).mkpath("song.mp3"));

    for (const char *name :
         {"x.mp3", "empty.mp3", "cut.mp3", "header.wav", "song.mp3", "missing.mp3"}) {
        SCOPED_TRACE(name);
        EXPECT_EQ(m_lib.StreamCreateFile(s_dir->filePath(name)), 0u);
    }
    EXPECT_EQ(m_lib.StreamCreateFile(QString()), 0u);
}

TEST_F(SdlAudioLibraryTest, FileWithoutReadPermissionGivesZero)
{
    if (geteuid() == 0)
        GTEST_SKIP() << "root reads every file";
    const QString locked = s_dir->filePath("locked.wav");
    ASSERT_TRUE(QFile::copy(s_tone, locked));
    ASSERT_TRUE(QFile::setPermissions(locked, QFileDevice::WriteOwner));
    EXPECT_EQ(m_lib.StreamCreateFile(locked), 0u);
}

TEST_F(SdlAudioLibraryTest, FileDeletedOrOverwrittenWhilePlayingDoesNotBreakTheLibrary)
{
    const QString doomed = s_dir->filePath("doomed.mp3");
    const QString deleted = s_dir->filePath("deleted.mp3");
    ASSERT_TRUE(QFile::copy(s_mp3, doomed));
    ASSERT_TRUE(QFile::copy(s_mp3, deleted));
    const StreamHandle a = open(doomed);
    const StreamHandle b = open(deleted);
    ASSERT_TRUE(m_lib.ChannelPlay(a));
    ASSERT_TRUE(m_lib.ChannelPlay(b));
    std::this_thread::sleep_for(std::chrono::milliseconds(100));

    // Overwritten in place with text, and unlinked: neither may crash or hang the library.
    QFile f(doomed);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    f.write(QByteArray(5000, 'x'));
    f.close();
    ASSERT_TRUE(QFile::remove(deleted));

    EXPECT_TRUE(m_lib.ChannelSetPosition(a, m_lib.ChannelSeconds2Bytes(a, 1.0)));
    EXPECT_TRUE(waitUntil([&] { return m_lib.ChannelIsActive(a) == 0; }, kGenerousMs));
    // The unlinked file stays readable through the open descriptor and plays to its end.
    EXPECT_TRUE(waitUntil([&] { return m_lib.ChannelIsActive(b) == 0; }, kGenerousMs));
    EXPECT_EQ(m_lib.ChannelGetPosition(b), m_lib.ChannelGetLength(b));
    EXPECT_TRUE(m_lib.StreamFree(a));
    EXPECT_TRUE(m_lib.StreamFree(b));
}

TEST_F(SdlAudioLibraryTest, SampleAndSpectrumDataShowWhatPlays)
{
    const StreamHandle h = open(s_tone); // 440 Hz at half scale
    int16_t samples[1024];
    float fft[512];
    ASSERT_TRUE(m_lib.ChannelGetSampleData(h, samples));
    for (int16_t s : samples)
        ASSERT_EQ(s, 0) << "nothing plays yet";

    ASSERT_TRUE(m_lib.ChannelPlay(h));
    ASSERT_TRUE(waitUntil([&] { return positionSeconds(m_lib, h) >= 0.2; }, kGenerousMs));
    ASSERT_TRUE(m_lib.ChannelGetSampleData(h, samples));
    int crossings = 0, peak = 0;
    for (int i = 1; i < 512; ++i) {
        crossings += (samples[2 * (i - 1)] < 0) != (samples[2 * i] < 0);
        peak = std::max(peak, std::abs(int(samples[2 * i])));
    }
    // 512 frames of 440 Hz at 44100 Hz: 5.1 periods, about 10 sign changes.
    EXPECT_GE(crossings, 9);
    EXPECT_LE(crossings, 12);
    EXPECT_NEAR(peak, 16384, 800);

    ASSERT_TRUE(m_lib.ChannelGetFftData(h, fft));
    const int top = int(std::max_element(fft, fft + 512) - fft);
    EXPECT_NEAR(top, 10, 1); // 440 / (44100 / 1024) = 10.2
    EXPECT_GT(fft[top], 0.3f);
    EXPECT_LT(fft[100], 0.01f);
}

// The UI thread reads the history while the callback fills it: every one of many reads during
// playback is a clean piece of the tone, whether from the stream or from the mixed output.
TEST_F(SdlAudioLibraryTest, HistoryReadsDuringPlaybackAreWholePiecesOfTheTone)
{
    const StreamHandle h = open(s_tone); // 440 Hz at half scale, 2 s
    ASSERT_TRUE(m_lib.ChannelPlay(h));
    std::this_thread::sleep_for(std::chrono::milliseconds(100));

    // A 440 Hz sine at half scale moves at most 16384 * 2 pi * 440 / 44100 = 1027 per frame; a
    // read stitched from two moments of the tone jumps further where the pieces meet.
    auto check = [](const int16_t *samples, const char *what) {
        int crossings = 0, maxStep = 0;
        for (int i = 1; i < 512; ++i) {
            crossings += (samples[2 * (i - 1)] < 0) != (samples[2 * i] < 0);
            maxStep = std::max(maxStep, std::abs(samples[2 * i] - samples[2 * (i - 1)]));
        }
        EXPECT_GE(crossings, 9) << what;
        EXPECT_LE(crossings, 12) << what;
        EXPECT_LE(maxStep, 1100) << what;
        return crossings >= 9 && crossings <= 12 && maxStep <= 1100;
    };
    int16_t samples[1024];
    int16_t first[1024];
    ASSERT_TRUE(m_lib.ChannelGetSampleData(h, first));
    int reads = 0;
    const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(600);
    while (std::chrono::steady_clock::now() < until) {
        ASSERT_TRUE(m_lib.ChannelGetSampleData(h, samples));
        if (!check(samples, "stream history"))
            break;
        ASSERT_TRUE(m_lib.copyOutputHistory(samples, 512));
        if (!check(samples, "output history"))
            break;
        ++reads;
    }
    EXPECT_GT(reads, 100);
    // The callback went on writing meanwhile: the last read is not the first one again.
    EXPECT_NE(std::vector<int16_t>(first, first + 1024),
              std::vector<int16_t>(samples, samples + 1024));
}

TEST_F(SdlAudioLibraryTest, TwoStreamsPlayTogether)
{
    const StreamHandle a = open(s_tone);
    const StreamHandle b = open(s_mp3);
    ASSERT_TRUE(m_lib.ChannelPlay(a));
    ASSERT_TRUE(m_lib.ChannelPlay(b));
    ASSERT_TRUE(waitUntil(
        [&] { return positionSeconds(m_lib, a) > 0.3 && positionSeconds(m_lib, b) > 0.3; },
        kGenerousMs));
    // Together, not one after the other.
    EXPECT_NEAR(positionSeconds(m_lib, a), positionSeconds(m_lib, b), 0.5);
    ASSERT_TRUE(m_lib.StreamFree(a));
    const double before = positionSeconds(m_lib, b);
    EXPECT_TRUE(waitUntil([&] { return positionSeconds(m_lib, b) > before + 0.1; }, kGenerousMs));
}

} // namespace
