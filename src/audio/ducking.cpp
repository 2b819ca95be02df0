/*
 * Works out, block by block, a gain for each sample that lowers sounds while one of higher
 * priority plays. The settings pass through atomics from configure to begin, which carries each
 * priority's gain and remaining hold from one block to the next. gains then hands out the ramps of
 * the latest begin, so begin must run first for each block.
 */
#include "audio/ducking.h"

#include <algorithm>
#include <cmath>

namespace
{
constexpr int kRate = 44100;

constexpr int framesOf(int ms)
{
    // The 64-bit product keeps times above 48695 ms from overflowing an int; 10 ms gives 441
    // frames.
    return int(int64_t(ms) * kRate / 1000);
}
} // namespace

void Ducker::configure(const DuckingSettings &settings)
{
    const DuckingSettings s = settings.clamped();
    m_depth.store(s.depthGain(), std::memory_order_relaxed);
    m_downFrames.store(framesOf(s.downMs), std::memory_order_relaxed);
    m_holdFrames.store(framesOf(s.holdMs), std::memory_order_relaxed);
    m_upFrames.store(framesOf(s.upMs), std::memory_order_relaxed);
    // Stored last with release: a begin that reads this flag with acquire also sees the values
    // stored above.
    m_on.store(s.on, std::memory_order_release);
}

void Ducker::begin(const std::array<int, kSoundPriorities> &onset, int frames)
{
    frames = std::clamp(frames, 0, kMaxFrames);
    const bool on = m_on.load(std::memory_order_acquire);
    const float depth = m_depth.load(std::memory_order_relaxed);
    const int holdFrames = m_holdFrames.load(std::memory_order_relaxed);
    // Steps per sample: the whole way between full and the depth in the ramp's time.
    const float span = std::max(1.0f - depth, 1e-6f);
    // The floor on the span keeps the steps above zero at a depth of 1, so a gain lowered earlier
    // can still climb back.
    const float down = span / float(std::max(m_downFrames.load(std::memory_order_relaxed), 1));
    const float up = span / float(std::max(m_upFrames.load(std::memory_order_relaxed), 1));
    // The top priority is never lowered.
    m_unity[kSoundPriorities - 1] = true;
    m_held[kSoundPriorities - 1] = false;
    // The first frame at which anything above the priority in hand sounds.
    int higher = frames;
    for (int p = kSoundPriorities - 2; p >= 0; --p) {
        higher = std::min(higher, std::max(onset[size_t(p) + 1], 0));
        float g = m_gain[size_t(p)];
        int hold = m_hold[size_t(p)];
        // Switching off drops the hold, but a lowered gain still ramps up instead of jumping.
        if (!on)
            hold = 0;
        // Nothing to ramp: the gain stands at 1 and nothing above sounds or is held.
        if (g == 1.0f && hold == 0 && (!on || higher >= frames)) {
            m_unity[size_t(p)] = true;
            m_held[size_t(p)] = false;
            continue;
        }
        float *out = m_buffer[size_t(p)].data();
        bool unity = true, silent = g == 0.0f;
        for (int i = 0; i < frames; ++i) {
            float target = 1.0f;
            if (on && i >= higher) {
                // Refilled on every frame up to the block's end, so the hold counts down only from
                // a later block.
                hold = holdFrames;
                target = depth;
            } else if (hold > 0) {
                --hold;
                target = depth;
            }
            // Clamping lands the gain exactly on its target, which the exact comparisons with 1
            // and 0 rely on.
            if (g > target)
                g = std::max(target, g - down);
            else if (g < target)
                g = std::min(target, g + up);
            out[i] = g;
            unity = unity && g == 1.0f;
            silent = silent && g == 0.0f;
        }
        m_gain[size_t(p)] = g;
        m_hold[size_t(p)] = hold;
        m_unity[size_t(p)] = unity;
        m_held[size_t(p)] = silent && frames > 0;
    }
}

const float *Ducker::gains(SoundPriority priority) const
{
    const size_t p = size_t(priority);
    // Null stands for a gain of 1 throughout the block.
    if (p >= size_t(kSoundPriorities - 1) || m_unity[p])
        return nullptr;
    return m_buffer[p].data();
}
