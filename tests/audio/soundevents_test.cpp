// The evidence of sound from the output callback: the per-source watch on its own, then the
// real library on SDL's dummy driver with a tone, an all-zero file and the speech feed.
#include "audio/pcmfeed.h"
#include "audio/sdlaudiolibrary.h"
#include "audio/soundevents.h"
#include "audiofixtures.h"

#include <QTemporaryDir>
#include <chrono>
#include <cmath>
#include <gtest/gtest.h>
#include <vector>

using namespace audiofixtures;

namespace
{

constexpr int kGenerousMs = 30000;

std::vector<SoundEvent> drain(SoundEventRing &ring)
{
    std::vector<SoundEvent> out;
    SoundEvent e;
    while (ring.take(e))
        out.push_back(e);
    return out;
}

// Stereo frames of one level, or of silence.
std::vector<int32_t> frames(int count, int level)
{
    return std::vector<int32_t>(size_t(count) * 2, level);
}

int64_t steadyNow()
{
    return std::chrono::duration_cast<std::chrono::nanoseconds>(
               std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

// The first frame above the silence level is reported once, placed at its own frame and time;
// a peak comes for each full second and for the part second at the flush.
TEST(SoundWatch, FirstSoundIsPlacedAtItsFrameAndPeaksComeEverySecond)
{
    SoundEventRing ring;
    SoundWatch watch;
    watch.reset(50, false);
    const int64_t t0 = 5'000'000'000;
    std::vector<int32_t> buffer = frames(1024, 0);
    buffer[2 * 300 + 1] = -9000;                     // the right channel of frame 300, negative
    buffer[2 * 301] = SoundEventRing::kSilenceLevel; // at the limit: not yet sound
    watch.feed(buffer.data(), 1024, 1000, t0, ring);
    std::vector<int32_t> loud = frames(44100, 4000);
    watch.feed(loud.data(), 44100, 2024, t0 + SoundWatch::framesToNs(1024), ring);
    watch.flush(46124, 0, ring);

    const std::vector<SoundEvent> events = drain(ring);
    ASSERT_EQ(events.size(), 3u);
    EXPECT_EQ(events[0].kind, SoundEvent::Kind::FirstSound);
    EXPECT_EQ(events[0].source, 50u);
    EXPECT_EQ(events[0].deviceFrame, 1300);
    EXPECT_EQ(events[0].steadyNs, t0 + SoundWatch::framesToNs(300));
    EXPECT_EQ(events[0].level, 9000);
    EXPECT_EQ(events[1].kind, SoundEvent::Kind::Peak);
    EXPECT_EQ(events[1].deviceFrame, 1000 + 44100);
    EXPECT_EQ(events[1].level, 9000); // the second that held the first sound
    EXPECT_EQ(events[2].kind, SoundEvent::Kind::Peak);
    EXPECT_EQ(events[2].level, 4000); // the part second left
}

// Only zeros: peaks of 0 and never a first sound. The speech watch reports each burst after
// half a second of quiet, not the pauses inside one, and no peak for its silent seconds.
TEST(SoundWatch, SilenceAndSpeechBursts)
{
    SoundEventRing ring;
    SoundWatch stream;
    stream.reset(60, false);
    std::vector<int32_t> zeros = frames(44100, 0);
    stream.feed(zeros.data(), 44100, 0, 0, ring);
    stream.feed(zeros.data(), 44100, 44100, 0, ring);
    std::vector<SoundEvent> events = drain(ring);
    ASSERT_EQ(events.size(), 2u);
    for (const SoundEvent &e : events) {
        EXPECT_EQ(e.kind, SoundEvent::Kind::Peak);
        EXPECT_EQ(e.level, 0);
    }

    SoundWatch speech;
    speech.reset(SoundEventRing::kSpeechSource, true);
    std::vector<int32_t> word = frames(4410, 3000);
    std::vector<int32_t> pause = frames(13230, 0); // 0.3 s
    std::vector<int32_t> gap = frames(26460, 0);   // 0.6 s
    int64_t frame = 0;
    for (const std::vector<int32_t> *part : {&zeros, &word, &pause, &word, &gap, &word, &zeros}) {
        const int n = int(part->size() / 2);
        speech.feed(part->data(), n, frame, 0, ring);
        frame += n;
    }
    events = drain(ring);
    std::vector<int64_t> firsts;
    for (const SoundEvent &e : events) {
        if (e.kind == SoundEvent::Kind::FirstSound)
            firsts.push_back(e.deviceFrame);
        else
            EXPECT_GT(e.level, 0) << "a silent second of speech was reported";
    }
    EXPECT_EQ(firsts, (std::vector<int64_t>{44100, 44100 + 4410 + 13230 + 4410 + 26460}));
}

// A full ring drops and counts; it never blocks the producer.
TEST(SoundEventRing, FullRingDropsAndCounts)
{
    SoundEventRing ring;
    int accepted = 0;
    for (int i = 0; i < 600; ++i)
        accepted += ring.push({SoundEvent::Kind::Peak, 1, i, 0, 0}) ? 1 : 0;
    EXPECT_EQ(accepted, 512);
    EXPECT_EQ(ring.dropped(), 88u);
    SoundEvent e;
    ASSERT_TRUE(ring.take(e));
    EXPECT_EQ(e.deviceFrame, 0);
}

class SoundEventsDummyTest : public ::testing::Test
{
protected:
    void SetUp() override { ASSERT_TRUE(m_lib.Init()); }

    // Waits for the stream to play out, collecting its events.
    std::vector<SoundEvent> playOut(StreamHandle h)
    {
        std::vector<SoundEvent> out;
        EXPECT_TRUE(waitUntil(
            [&] {
                SoundEvent e;
                while (m_lib.takeSoundEvent(e))
                    out.push_back(e);
                return m_lib.ChannelIsActive(h) == 0 && !out.empty() &&
                       out.back().kind == SoundEvent::Kind::Peak;
            },
            kGenerousMs));
        return out;
    }

    QTemporaryDir m_dir;
    ScopedEnv m_driver{"SDL_AUDIODRIVER", "dummy"};
    SdlAudioLibrary m_lib;
};

// A tone reports its first sound within 50 ms of its play, then its peak; an all-zero file
// reports only silent peaks.
TEST_F(SoundEventsDummyTest, ToneSoundsAtOnceAndAZeroFileNever)
{
    const QString tone = makeTone(m_dir, "tone.wav", 44100, 2, 0.5, 440.0, 0.5);
    const QString zero = makeSilence(m_dir, "zero.wav", 0.5);
    ASSERT_FALSE(tone.isEmpty());
    ASSERT_FALSE(zero.isEmpty());

    const StreamHandle h = m_lib.StreamCreateFile(tone);
    ASSERT_GE(h, 45u);
    const int64_t played = steadyNow();
    ASSERT_TRUE(m_lib.ChannelPlay(h));
    std::vector<SoundEvent> events = playOut(h);
    ASSERT_FALSE(events.empty());
    EXPECT_EQ(events.front().kind, SoundEvent::Kind::FirstSound);
    EXPECT_EQ(events.front().source, h);
    EXPECT_LT(events.front().steadyNs - played, 50LL * 1000 * 1000);
    EXPECT_GE(events.front().steadyNs - played, -25LL * 1000 * 1000)
        << "stamped before the play (a callback already running may place it by up to a buffer)";
    int peak = 0;
    for (const SoundEvent &e : events)
        if (e.kind == SoundEvent::Kind::Peak && e.source == h)
            peak = std::max(peak, e.level);
    EXPECT_NEAR(peak, 16384, 600); // a sine at half scale

    const StreamHandle z = m_lib.StreamCreateFile(zero);
    ASSERT_GE(z, 45u);
    ASSERT_TRUE(m_lib.ChannelPlay(z));
    events = playOut(z);
    bool sawPeak = false;
    for (const SoundEvent &e : events) {
        if (e.source != z)
            continue;
        EXPECT_NE(e.kind, SoundEvent::Kind::FirstSound) << "a file of zeros sounded";
        sawPeak = sawPeak || e.kind == SoundEvent::Kind::Peak;
        EXPECT_EQ(e.level, 0);
    }
    EXPECT_TRUE(sawPeak);
}

// A stream played at volume 0 never sounds either: what counts is what the device gets.
TEST_F(SoundEventsDummyTest, MutedStreamIsSilent)
{
    const QString tone = makeTone(m_dir, "tone.wav", 44100, 2, 0.3, 440.0, 0.5);
    ASSERT_FALSE(tone.isEmpty());
    const StreamHandle h = m_lib.StreamCreateFile(tone);
    ASSERT_GE(h, 45u);
    ASSERT_TRUE(m_lib.ChannelSetVolume(h, 0.0f));
    ASSERT_TRUE(m_lib.ChannelPlay(h));
    for (const SoundEvent &e : playOut(h))
        EXPECT_NE(e.kind, SoundEvent::Kind::FirstSound);
}

// Speech pushed into the feed reports a first sound of the speech source.
TEST_F(SoundEventsDummyTest, SpeechFeedReportsItsFirstSound)
{
    std::vector<int16_t> samples(22050);
    for (size_t i = 0; i < samples.size(); ++i)
        samples[i] = int16_t(8000 * std::sin(2 * M_PI * 300.0 * double(i) / 22050.0));
    const int64_t pushed = steadyNow();
    ASSERT_TRUE(m_lib.speechFeed()->push(samples.data(), samples.size(), 1, 22050));
    std::vector<SoundEvent> speech;
    ASSERT_TRUE(waitUntil(
        [&] {
            SoundEvent e;
            while (m_lib.takeSoundEvent(e))
                if (e.source == SoundEventRing::kSpeechSource)
                    speech.push_back(e);
            return !speech.empty() && speech.back().kind == SoundEvent::Kind::Peak;
        },
        kGenerousMs));
    ASSERT_EQ(speech.front().kind, SoundEvent::Kind::FirstSound);
    EXPECT_GE(speech.front().steadyNs, pushed - 25LL * 1000 * 1000);
    EXPECT_NEAR(speech.back().level, 8000, 400);
}

// Speech queued after a purge is a new utterance: it reports a first sound of its own, stamped
// at its own start, though it follows the cut speech with next to no quiet between them.
TEST_F(SoundEventsDummyTest, SpeechAfterAPurgeReportsItsOwnFirstSound)
{
    std::vector<int16_t> samples(22050);
    for (size_t i = 0; i < samples.size(); ++i)
        samples[i] = int16_t(8000 * std::sin(2 * M_PI * 300.0 * double(i) / 22050.0));
    PcmFeed &feed = *m_lib.speechFeed();
    std::vector<SoundEvent> firsts;
    auto collect = [&] {
        SoundEvent e;
        while (m_lib.takeSoundEvent(e))
            if (e.source == SoundEventRing::kSpeechSource && e.kind == SoundEvent::Kind::FirstSound)
                firsts.push_back(e);
    };
    ASSERT_TRUE(feed.push(samples.data(), samples.size(), 1, 22050));
    ASSERT_TRUE(waitUntil(
        [&] {
            collect();
            return !firsts.empty();
        },
        kGenerousMs));
    feed.purge(); // cut in the middle of its half second
    const int64_t second = steadyNow();
    ASSERT_TRUE(feed.push(samples.data(), samples.size(), 1, 22050));
    EXPECT_TRUE(waitUntil(
        [&] {
            collect();
            return firsts.size() >= 2;
        },
        kGenerousMs))
        << "the second utterance reported no first sound";
    ASSERT_EQ(firsts.size(), 2u);
    EXPECT_GE(firsts[1].steadyNs, second - 25LL * 1000 * 1000);
}

} // namespace
