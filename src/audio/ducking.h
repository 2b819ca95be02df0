#pragma once

#include "base/duckingsettings.h"

#include <array>
#include <atomic>
#include <cstddef>
#include <cstdint>

// What a sound is to the others on its output. A higher sound stops the lower ones there, or,
// with ducking on, lowers them while it plays.
enum class SoundPriority : uint8_t {
    Music = 0,        // directory and music-list entries, the manual player and lists
    Bell = 1,         // single-file entries, looped or not
    Announcement = 2, // a text read aloud, a broadcast-station entry
    Emergency = 3,    // never lowered; everything else on its outputs stops
};
constexpr int kSoundPriorities = 4;

// The gains of one output's priorities, worked out per sample by its audio callback. The
// settings are set from any thread through atomics; everything else belongs to the audio
// thread, which neither locks nor allocates here.
class Ducker
{
public:
    static constexpr int kMaxFrames = 4096; // frames per begin(); the mixer's chunks are smaller

    void configure(const DuckingSettings &settings); // any thread
    bool enabled() const { return m_on.load(std::memory_order_relaxed); }

    // Audio: a buffer of `frames` frames begins. `onset[p]` is the frame at which a sound of
    // priority p is first heard in it (0 when it sounds from the start), or `frames` or more
    // when none of that priority sounds in it.
    void begin(const std::array<int, kSoundPriorities> &onset, int frames);
    // Audio: the gain of every frame of this buffer for sounds of `priority`; null when it is 1
    // throughout.
    const float *gains(SoundPriority priority) const;
    // Audio: sounds of `priority` are silent for the whole buffer and held (a pause): they are
    // not to be mixed at all, so that they go on from where they stood.
    bool held(SoundPriority priority) const { return m_held[size_t(priority)]; }
    // Audio: the present gain of `priority` (after the last begin()).
    float gain(SoundPriority priority) const { return m_gain[size_t(priority)]; }

private:
    std::atomic<bool> m_on{false};
    std::atomic<float> m_depth{0.25f};
    std::atomic<int> m_downFrames{8820};
    std::atomic<int> m_holdFrames{22050};
    std::atomic<int> m_upFrames{66150};

    // Audio thread.
    std::array<float, kSoundPriorities> m_gain{1.0f, 1.0f, 1.0f, 1.0f};
    std::array<int, kSoundPriorities> m_hold{};
    std::array<bool, kSoundPriorities> m_unity{true, true, true, true};
    std::array<bool, kSoundPriorities> m_held{};
    std::array<std::array<float, kMaxFrames>, kSoundPriorities - 1> m_buffer{};
};
