// The mixer's gains per priority, buffer by buffer, without a device.
#include "audio/ducking.h"

#include <gtest/gtest.h>

#include <cmath>

namespace
{

// One buffer is 1024 frames, about 23 ms at 44100 Hz, so the ramps tested here span several
// begin() calls.
constexpr int kFrames = 1024;
// A first frame of kFrames lies one past the buffer's last, 1023, and so marks a priority not
// heard in this buffer.
constexpr int kNone = kFrames;

std::array<int, kSoundPriorities> heard(int music, int bell, int announcement, int emergency)
{
    return {music, bell, announcement, emergency};
}

float gainAt(const Ducker &d, SoundPriority p, int frame)
{
    // gains() gives null when nothing has to be applied, which reads as full gain.
    const float *g = d.gains(p);
    return g ? g[frame] : 1.0f;
}

DuckingSettings on()
{
    DuckingSettings s;
    s.on = true;
    return s;
}

TEST(Ducker, AHigherSoundLowersFromItsOwnFrameAndOnlyWhatIsBelowIt)
{
    Ducker d;
    d.configure(on());
    d.begin(heard(0, 300, kNone, kNone), kFrames);
    // The music is untouched up to the bell's first frame and goes down from there.
    EXPECT_EQ(gainAt(d, SoundPriority::Music, 299), 1.0f);
    EXPECT_LT(gainAt(d, SoundPriority::Music, 300), 1.0f);
    EXPECT_EQ(d.gains(SoundPriority::Bell), nullptr) << "nothing above the bell";
    // Under a reading the bell and the music both go down; an emergency never does.
    d.begin(heard(0, 0, 0, kNone), kFrames);
    EXPECT_LT(gainAt(d, SoundPriority::Bell, kFrames - 1), 1.0f);
    EXPECT_LT(gainAt(d, SoundPriority::Music, kFrames - 1), gainAt(d, SoundPriority::Music, 0));
    EXPECT_EQ(d.gains(SoundPriority::Emergency), nullptr);
    d.begin(heard(0, 0, 0, 0), kFrames);
    EXPECT_EQ(d.gains(SoundPriority::Emergency), nullptr);
}

TEST(Ducker, TheRampsTakeTheirTimesAndTheHoldCountsFromTheEnd)
{
    Ducker d;
    d.configure(on());
    const float depth = std::pow(10.0f, -12.0f / 20.0f);
    int frames = 0;
    // 200 ms down: at the depth after 8820 frames, not before.
    while (frames < 44100) {
        d.begin(heard(0, 0, kNone, kNone), kFrames);
        frames += kFrames;
        if (d.gain(SoundPriority::Music) <= depth + 1e-6f)
            break;
    }
    // Time is counted in whole buffers: 8820 frames are passed in the ninth, at 9216, hence a
    // tolerance of one buffer.
    EXPECT_NEAR(frames, 8820, kFrames);
    // The bell ends: 500 ms held, then 1.5 s up.
    int held = 0, back = 0;
    // The cap ends the loop if the gain never leaves the depth; the check on `held` then fails
    // instead of the test hanging.
    while (d.gain(SoundPriority::Music) <= depth + 1e-6f && held < 44100) {
        d.begin(heard(0, kNone, kNone, kNone), kFrames);
        held += kFrames;
    }
    while (d.gain(SoundPriority::Music) < 1.0f && back < 5 * 44100) {
        d.begin(heard(0, kNone, kNone, kNone), kFrames);
        back += kFrames;
    }
    EXPECT_NEAR(held, 22050, kFrames);
    EXPECT_NEAR(back, 66150, kFrames);
    d.begin(heard(0, kNone, kNone, kNone), kFrames);
    EXPECT_EQ(d.gains(SoundPriority::Music), nullptr) << "at full again: nothing to apply";
}

TEST(Ducker, SwitchedOffWhileLoweredTheMusicRampsBackInsteadOfJumping)
{
    Ducker d;
    d.configure(on());
    // Twenty buffers are 20480 frames, well past the 8820 of the ramp, so the gain rests at -12
    // dB, about 0.25.
    for (int i = 0; i < 20; ++i)
        d.begin(heard(0, 0, kNone, kNone), kFrames);
    const float lowered = d.gain(SoundPriority::Music);
    ASSERT_LT(lowered, 0.3f);
    d.configure(DuckingSettings{});
    d.begin(heard(0, 0, kNone, kNone), kFrames);
    const float *g = d.gains(SoundPriority::Music);
    ASSERT_NE(g, nullptr);
    // A jump straight to full gain would make this difference about 0.75.
    EXPECT_LT(g[0] - lowered, 0.001f) << "a step";
    EXPECT_GT(g[kFrames - 1], g[0]);
}

TEST(Ducker, APausedSoundIsHeldOnlyOnceItIsSilent)
{
    Ducker d;
    DuckingSettings s = on();
    s.pause = true;
    d.configure(s);
    // One buffer covers 1024 of the ramp's 8820 frames, so the music is still sounding and must
    // not be held yet.
    d.begin(heard(0, 0, kNone, kNone), kFrames);
    EXPECT_FALSE(d.held(SoundPriority::Music)) << "held before the ramp took it down";
    // With these ten the bell has lasted 11264 frames, past the end of the ramp.
    for (int i = 0; i < 10; ++i)
        d.begin(heard(0, 0, kNone, kNone), kFrames);
    EXPECT_TRUE(d.held(SoundPriority::Music));
    EXPECT_FALSE(d.held(SoundPriority::Bell));
}

} // namespace
