#pragma once

#include <algorithm>
#include <atomic>
#include <cstddef>
#include <cstdint>

// The last `Capacity` stereo frames one thread wrote, for any other thread to copy without a
// lock. One writer (the audio callback) appends; readers (the UI thread) copy the newest frames
// and try again when the writer overwrote them meanwhile. No allocation, no lock, no waiting
// on the writer's side.
//
// A frame is one atomic 32-bit word (left in the low half), so that a reader racing the writer
// sees whole old or whole new frames. Before it writes, the writer announces how far it is
// about to write (m_claimed); after, how far it has written (m_written). A copy is good when
// nothing claimed after the copy reaches back into the frames it copied. Frames are stored
// with release and loaded with acquire, so a reader that sees a new frame also sees the claim
// made before it (on x86 both are plain moves; ThreadSanitizer follows them, not fences).
template <size_t Capacity> class SampleHistory
{
    static_assert(Capacity > 0 && (Capacity & (Capacity - 1)) == 0, "capacity: a power of two");

public:
    static constexpr size_t kCapacity = Capacity;

    // Writer: appends `frames` interleaved stereo frames.
    void write(const int16_t *samples, int frames)
    {
        if (frames <= 0)
            return;
        if (size_t(frames) > Capacity) {
            samples += (size_t(frames) - Capacity) * 2;
            frames = int(Capacity);
        }
        const uint64_t w = m_written.load(std::memory_order_relaxed);
        m_claimed.store(w + uint64_t(frames), std::memory_order_relaxed);
        for (int i = 0; i < frames; ++i)
            m_frames[(w + uint64_t(i)) & (Capacity - 1)].store(
                pack(samples[2 * i], samples[2 * i + 1]), std::memory_order_release);
        m_written.store(w + uint64_t(frames), std::memory_order_release);
    }

    // Writer: appends `frames` frames of silence.
    void writeSilence(int frames)
    {
        if (frames <= 0)
            return;
        frames = std::min(frames, int(Capacity));
        const uint64_t w = m_written.load(std::memory_order_relaxed);
        m_claimed.store(w + uint64_t(frames), std::memory_order_relaxed);
        for (int i = 0; i < frames; ++i)
            m_frames[(w + uint64_t(i)) & (Capacity - 1)].store(0, std::memory_order_release);
        m_written.store(w + uint64_t(frames), std::memory_order_release);
    }

    // Any thread: the newest `frames` (<= Capacity) frames, oldest first, interleaved into
    // `out`; frames never written read as silence. False when the writer kept overwriting the
    // frames being copied on every try (then `out` holds the last, torn, copy).
    bool copyLatest(int16_t *out, int frames) const
    {
        frames = std::clamp(frames, 0, int(Capacity));
        for (int attempt = 0; attempt < kAttempts; ++attempt) {
            const uint64_t end = m_written.load(std::memory_order_acquire);
            const uint64_t begin = end - uint64_t(frames);
            for (int i = 0; i < frames; ++i) {
                // Before the first Capacity frames, `begin` may wrap below zero; the slots it
                // then reaches have never been written and still hold silence.
                const uint32_t v = m_frames[(begin + uint64_t(i)) & (Capacity - 1)].load(
                    std::memory_order_acquire);
                out[2 * i] = int16_t(uint16_t(v & 0xffffu));
                out[2 * i + 1] = int16_t(uint16_t(v >> 16));
            }
            const uint64_t claimed = m_claimed.load(std::memory_order_relaxed);
            if (claimed <= begin + Capacity)
                return true;
        }
        return false;
    }

    // Any thread: how many frames have been written in all.
    uint64_t written() const { return m_written.load(std::memory_order_acquire); }

private:
    static constexpr int kAttempts = 16;

    static uint32_t pack(int16_t left, int16_t right)
    {
        return uint32_t(uint16_t(left)) | (uint32_t(uint16_t(right)) << 16);
    }

    std::atomic<uint32_t> m_frames[Capacity] = {};
    alignas(64) std::atomic<uint64_t> m_claimed{0};
    alignas(64) std::atomic<uint64_t> m_written{0};
};
