// Music that steps aside for a higher sound, heard in what the real library hands to the
// device (SDL's disk driver: raw 16-bit stereo at 44100 Hz, written at real-time pace).
#include "audio/ducking.h"
#include "audio/pcmfeed.h"
#include "audio/sdlaudiolibrary.h"
#include "audiofixtures.h"
#include "common/testsupport.h"

#include <QFile>
#include <QTemporaryDir>
#include <algorithm>
#include <cmath>
#include <gtest/gtest.h>
#include <thread>
#include <vector>

using namespace audiofixtures;

namespace
{

constexpr int kRate = 44100;
constexpr int kGenerousMs = 30000;
// Two tones at 0.3 add up to 0.6 at most, so the mix does not clip, and a clipped edge cannot pass
// for a click.
constexpr double kMusic = 440.0, kHigher = 880.0, kLevel = 0.3;

// A raw capture as interleaved left and right samples. The measurements use the left channel and
// count in frames, so frame n is sample 2n.
struct Capture {
    std::vector<int16_t> samples;
    static Capture read(const QString &path)
    {
        const QByteArray bytes = testsupport::readFile(path);
        Capture c;
        // The division drops an incomplete sample at the end of the file, which keeps the copy
        // below within both buffers.
        c.samples.resize(size_t(bytes.size()) / sizeof(int16_t));
        std::memcpy(c.samples.data(), bytes.constData(), c.samples.size() * sizeof(int16_t));
        return c;
    }
    int frames() const { return int(samples.size() / 2); }
    double left(int frame) const { return samples[size_t(frame) * 2] / 32768.0; }
    // Amplitude of one frequency in a Hann window: the other tone leaks nothing measurable.
    double band(double frequency, int from, int count) const
    {
        // Correlating with both cosine and sine makes the result independent of the tone's phase.
        // Twice the magnitude over the sum of the weights gives the amplitude itself: a steady
        // tone of 0.3 reads 0.3. `from` must not be negative, and the window must overlap the
        // capture, or `weights` stays 0 and the result is not a number.
        double re = 0, im = 0, weights = 0;
        for (int i = 0; i < count && from + i < frames(); ++i) {
            const double w = 0.5 - 0.5 * std::cos(2.0 * M_PI * i / (count - 1));
            const double phase = 2.0 * M_PI * frequency * (from + i) / kRate;
            re += w * left(from + i) * std::cos(phase);
            im += w * left(from + i) * std::sin(phase);
            weights += w;
        }
        return 2.0 * std::sqrt(re * re + im * im) / weights;
    }
    // The first and last frame (to a window of 10 ms) at which `frequency` is heard at half
    // of kLevel or more; -1 when never.
    std::pair<int, int> heard(double frequency) const
    {
        // Windows of 441 frames overlap by half. At this length 440 and 880 Hz lie 4.4 bins of 100
        // Hz apart, outside each other's Hann main lobe, which reaches 2 bins. Only the outer ends
        // are kept, so a silent or lowered stretch in the middle does not shorten the span.
        const int step = kRate / 100;
        int first = -1, last = -1;
        for (int at = 0; at + step < frames(); at += step / 2)
            if (band(frequency, at, step) > kLevel / 2) {
                if (first < 0)
                    first = at;
                last = at + step;
            }
        return {first, last};
    }
    // The largest difference between neighbouring samples of the left channel in [from, to).
    double largestStep(int from, int to) const
    {
        // A click is a jump between neighbours, so it shows here whatever tones are sounding. The
        // loop starts at 1 at the earliest because each sample is compared with the one before it.
        double largest = 0;
        for (int i = std::max(from, 1); i < std::min(to, frames()); ++i)
            largest = std::max(largest, std::abs(left(i) - left(i - 1)));
        return largest;
    }
};

double db(double ratio)
{
    // The ratio is one of amplitudes, hence 20 and not 10: a half gives about -6 dB.
    return 20.0 * std::log10(ratio);
}

// The largest step two full tones of kLevel make between samples, with a little for rounding.
double tonesStep()
{
    // A sine of amplitude a moves at most a * 2 * pi * f / rate per sample. For 440 and 880 Hz at
    // 0.3 that makes about 0.019 + 0.038, so a step above roughly 0.0565 cannot come from the two
    // tones alone.
    return kLevel * (2.0 * M_PI * kMusic / kRate + 2.0 * M_PI * kHigher / kRate) + 4.0 / 32768.0;
}

// Mono samples, one per frame, in the form the speech feed is given below.
std::vector<int16_t> sine(int rate, double seconds, double frequency, double amplitude)
{
    std::vector<int16_t> out(size_t(rate * seconds));
    for (size_t i = 0; i < out.size(); ++i)
        out[i] = int16_t(
            std::lround(amplitude * 32767.0 * std::sin(2.0 * M_PI * frequency * double(i) / rate)));
    return out;
}

// Gives each test its own directory with two tones in it: five seconds of music and one second of
// a higher sound. The environment that sends SDL's output to a file there is set by members, so it
// is in place before the test body creates its library.
class DuckingCaptureTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(m_dir.isValid());
        // The length leaves room for the whole course: 0.6 s of lead, 1 s of bell and 2 s of hold
        // and return end near 3.6 s, while the music still plays.
        m_music = makeTone(m_dir, "music.wav", 44100, 2, 5.0, kMusic, kLevel);
        m_bell = makeTone(m_dir, "bell.wav", 44100, 2, 1.0, kHigher, kLevel);
        ASSERT_FALSE(m_music.isEmpty());
        ASSERT_FALSE(m_bell.isEmpty());
    }
    QString capturePath() const { return m_dir.filePath("capture.raw"); }

    // The music's band around a higher sound heard from `onset` to `end` (frames of `c`):
    // before it, under it from 300 ms after its first sound, and 2 s after its end.
    void expectDuckedAround(const Capture &c, int onset, int end, double depthDb)
    {
        // 50 ms, or 2205 frames, holds 22 full cycles of the music's tone.
        const int window = kRate / 20;
        // The reference level is read 250 ms before the onset, so the music must have been playing
        // for longer than that.
        ASSERT_GT(onset, kRate / 3) << "the higher sound came too early to be judged";
        ASSERT_GT(end - onset, kRate / 2);
        const double before = c.band(kMusic, onset - kRate / 4, window);
        EXPECT_NEAR(before, kLevel, 0.02);
        // The ramp down takes 200 ms; starting at 300 ms leaves a margin, and the last window
        // stays clear of the higher sound's end.
        for (int at = onset + int(0.3 * kRate); at + window < end; at += window)
            EXPECT_NEAR(db(c.band(kMusic, at, window) / before), depthDb, 1.0)
                << "at " << double(at - onset) / kRate << " s after the first sound";
        // The 500 ms hold and the 1.5 s ramp back add up to exactly these 2 s.
        const int back = end + 2 * kRate;
        ASSERT_LT(back + window, c.frames()) << "the capture ended too soon";
        EXPECT_NEAR(db(c.band(kMusic, back, window) / before), 0.0, 0.5) << "not back up";
        EXPECT_LE(c.largestStep(onset - kRate / 2, back + window), tonesStep()) << "a click";
    }

    // Declared before m_file, whose initialiser takes its path from this directory; members are
    // initialised in the order of their declaration.
    QTemporaryDir m_dir;
    QString m_music, m_bell;
    ScopedEnv m_driver{"SDL_AUDIODRIVER", "disk"};
    ScopedEnv m_file{"SDL_DISKAUDIOFILE", m_dir.filePath("capture.raw").toUtf8()};
};

DuckingSettings duckingOn()
{
    // Only the switch is set. The default depth stays, and the tests expect it to be -12 dB.
    DuckingSettings s;
    s.on = true;
    return s;
}

TEST_F(DuckingCaptureTest, MusicIsLoweredUnderABellAndComesBackWithoutAClick)
{
    {
        // The library lives in this inner block so that it is gone before the capture is read.
        SdlAudioLibrary lib;
        ASSERT_TRUE(lib.Init());
        ASSERT_TRUE(lib.setDucking(kDefaultOutput, duckingOn()));
        const StreamHandle m = lib.StreamCreateFile(m_music);
        ASSERT_TRUE(lib.ChannelPlay(m));
        // The lead of 0.6 s puts the bell's onset past the third of a second that
        // expectDuckedAround() demands.
        ASSERT_TRUE(waitUntil([&] { return positionSeconds(lib, m) >= 0.6; }, kGenerousMs));
        const StreamHandle b = lib.StreamCreateFile(m_bell);
        ASSERT_TRUE(lib.ChannelSetPriority(b, SoundPriority::Bell));
        ASSERT_TRUE(lib.ChannelPlay(b));
        // The music outlasts the bell, so waiting for its end gets the return to full level into
        // the capture.
        ASSERT_TRUE(waitUntil([&] { return lib.ChannelIsActive(m) == 0; }, kGenerousMs));
    }
    const Capture c = Capture::read(capturePath());
    const auto [onset, end] = c.heard(kHigher);
    ASSERT_GE(onset, 0) << "the bell was not heard";
    expectDuckedAround(c, onset, end, -12.0);
    // Played through, never stopped: the music lasts its five seconds.
    const auto [musicFrom, musicTo] = c.heard(kMusic);
    // Music stopped by the bell would come out shorter, and music paused under it longer.
    EXPECT_NEAR(double(musicTo - musicFrom) / kRate, 5.0, 0.05);
}

TEST_F(DuckingCaptureTest, MusicIsLoweredUnderAReading)
{
    // What espeak-ng gives: 22050 Hz mono, here a tone that stands for the voice.
    const std::vector<int16_t> speech = sine(22050, 1.0, kHigher, kLevel);
    {
        SdlAudioLibrary lib;
        ASSERT_TRUE(lib.Init());
        DuckingSettings s = duckingOn();
        // A depth other than the default shows that the setting is what takes effect: -18 dB
        // leaves about an eighth of the amplitude.
        s.depthDb = -18;
        ASSERT_TRUE(lib.setDucking(kDefaultOutput, s));
        const StreamHandle m = lib.StreamCreateFile(m_music);
        ASSERT_TRUE(lib.ChannelPlay(m));
        ASSERT_TRUE(waitUntil([&] { return positionSeconds(lib, m) >= 0.6; }, kGenerousMs));
        PcmFeed *feed = lib.speechFeed();
        // The reading is fed from a thread of its own in pieces of 1000 samples: 22 full ones and
        // a last one of 50. `speech` and `feed` are used by reference, so the thread is joined
        // before the block ends.
        std::thread speaker([&] {
            for (size_t i = 0; i < speech.size(); i += 1000)
                feed->push(speech.data() + i, std::min<size_t>(1000, speech.size() - i), 1, 22050);
            feed->drain();
        });
        speaker.join();
        ASSERT_TRUE(waitUntil([&] { return lib.ChannelIsActive(m) == 0; }, kGenerousMs));
    }
    const Capture c = Capture::read(capturePath());
    const auto [onset, end] = c.heard(kHigher);
    ASSERT_GE(onset, 0) << "the reading was not heard";
    expectDuckedAround(c, onset, end, -18.0);
}

TEST_F(DuckingCaptureTest, APausedMusicGoesOnWhereItStood)
{
    // Declared outside the block, because the positions are compared after the library is gone.
    double underBell = 0, afterBell = 0, whenBellStarted = 0;
    {
        SdlAudioLibrary lib;
        ASSERT_TRUE(lib.Init());
        DuckingSettings s = duckingOn();
        s.pause = true;
        ASSERT_TRUE(lib.setDucking(kDefaultOutput, s));
        const StreamHandle m = lib.StreamCreateFile(m_music);
        ASSERT_TRUE(lib.ChannelPlay(m));
        ASSERT_TRUE(waitUntil([&] { return positionSeconds(lib, m) >= 0.6; }, kGenerousMs));
        const StreamHandle b = lib.StreamCreateFile(m_bell);
        ASSERT_TRUE(lib.ChannelSetPriority(b, SoundPriority::Bell));
        // Taken just before the bell starts, as the point from which the music's advance during
        // the ramp is measured.
        whenBellStarted = positionSeconds(lib, m);
        ASSERT_TRUE(lib.ChannelPlay(b));
        // At 0.8 s the bell is past the 200 ms ramp and still has 0.2 s to go.
        ASSERT_TRUE(waitUntil([&] { return positionSeconds(lib, b) >= 0.8; }, kGenerousMs));
        underBell = positionSeconds(lib, m);
        EXPECT_EQ(lib.ChannelIsActive(m), 1) << "a paused music is not a stopped one";
        ASSERT_TRUE(waitUntil([&] { return lib.ChannelIsActive(b) == 0; }, kGenerousMs));
        afterBell = positionSeconds(lib, m);
        ASSERT_TRUE(waitUntil([&] { return lib.ChannelIsActive(m) == 0; }, kGenerousMs));
    }
    // It played on through the 200 ms ramp, then stood still until the bell was over.
    EXPECT_NEAR(underBell - whenBellStarted, 0.2, 0.06);
    // The 500 ms hold after the bell leaves time to read this position before the music moves
    // again.
    EXPECT_NEAR(afterBell, underBell, 0.03);
    const Capture c = Capture::read(capturePath());
    const auto [onset, end] = c.heard(kHigher);
    ASSERT_GE(onset, 0);
    // Half a second in, the ramp is long over. Music that was merely lowered by 12 dB would still
    // read about 0.075 here.
    EXPECT_LT(c.band(kMusic, onset + kRate / 2, kRate / 20), 0.001) << "not silent under the bell";
    EXPECT_LE(c.largestStep(0, c.frames()), tonesStep()) << "a click";
    // Heard in full all the same: its five seconds, and the bell's time on top.
    const auto [musicFrom, musicTo] = c.heard(kMusic);
    // The music stands still for about 1.3 s: the bell's second less the 0.2 s ramp, plus the 0.5
    // s hold. The bound of 0.7 s leaves slack.
    EXPECT_GT(double(musicTo - musicFrom) / kRate, 5.0 + 0.7);
}

TEST_F(DuckingCaptureTest, TwoZonesDuckOnlyWhereDuckingIsOn)
{
    // Each zone writes to a file of its own, found by the zone's name, so the two can be measured
    // apart.
    const QString fileA = SdlAudioLibrary::diskFileFor("zone-a");
    const QString fileB = SdlAudioLibrary::diskFileFor("zone-b");
    {
        SdlAudioLibrary lib;
        ASSERT_TRUE(lib.Init());
        const OutputId a = lib.addOutput("zone-a", QString());
        const OutputId b = lib.addOutput("zone-b", QString());
        // Only zone A is given ducking. Both zones then play the same music and the same bell, so
        // zone B shows what the mix is like without it.
        ASSERT_TRUE(lib.setDucking(a, duckingOn()));
        std::vector<StreamHandle> music, bells;
        for (OutputId o : {a, b}) {
            music.push_back(lib.StreamCreateFileOn(m_music, o));
            ASSERT_GE(music.back(), 45u);
            ASSERT_TRUE(lib.ChannelPlay(music.back()));
        }
        ASSERT_TRUE(waitUntil([&] { return positionSeconds(lib, music[0]) >= 0.6; }, kGenerousMs));
        for (OutputId o : {a, b}) {
            bells.push_back(lib.StreamCreateFileOn(m_bell, o));
            ASSERT_TRUE(lib.ChannelSetPriority(bells.back(), SoundPriority::Bell));
            ASSERT_TRUE(lib.ChannelPlay(bells.back()));
        }
        // Zone A's music is waited for because its return to full level is checked; zone B is
        // measured only half a second into its bell.
        ASSERT_TRUE(waitUntil([&] { return lib.ChannelIsActive(music[0]) == 0; }, kGenerousMs));
    }
    const Capture ca = Capture::read(fileA), cb = Capture::read(fileB);
    const auto [onsetA, endA] = ca.heard(kHigher);
    const auto [onsetB, endB] = cb.heard(kHigher);
    ASSERT_GE(onsetA, 0);
    ASSERT_GE(onsetB, 0);
    expectDuckedAround(ca, onsetA, endA, -12.0);
    // Zone B mixes the two as they are.
    EXPECT_NEAR(cb.band(kMusic, onsetB + kRate / 2, kRate / 20), kLevel, 0.02);
}

} // namespace
