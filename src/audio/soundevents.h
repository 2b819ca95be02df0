#pragma once

#include "audio/spscring.h"

#include <atomic>
#include <cstdint>

// Evidence of what reached the output device, from the audio callback to the UI thread.
//
// A source is one open stream (its handle) or the speech feed (kSpeechSource). FirstSound
// comes with the first frame of a stream whose level is above kSilenceLevel, and for the speech
// feed with the first such frame of each new utterance (what was queued after a purge: a new
// sentence or reading, however short the quiet before it) and after at least half a second of
// silence. Peak comes for every second of output frames a source was mixed, and for the part
// second left when it stops being mixed: the highest level in it.
struct SoundEvent {
    enum class Kind : uint8_t { FirstSound, Peak };
    Kind kind = Kind::FirstSound;
    uint32_t source = 0;
    // Output frames handed to the device since it was opened, before this event's frame.
    int64_t deviceFrame = 0;
    // The steady clock (nanoseconds) the event's frame was handed to the device at: the time
    // of its callback plus its offset in the buffer.
    int64_t steadyNs = 0;
    int level = 0; // 0..32768: the frame's level for FirstSound, the second's peak for Peak
};

// The single producer is the audio callback; the single consumer the UI thread.
// The callback side takes no lock, allocates nothing and does no I/O.
class SoundEventRing
{
public:
    static constexpr uint32_t kSpeechSource = 0;
    // A level this low (-72 dBFS) is taken as silence: decoders and dither leave such noise.
    static constexpr int kSilenceLevel = 8;

    // Audio thread. False when the ring was full; the event is then counted in dropped().
    bool push(const SoundEvent &event)
    {
        SoundEvent *slot = m_ring.writeSlot();
        if (!slot) {
            m_dropped.fetch_add(1, std::memory_order_relaxed);
            return false;
        }
        *slot = event;
        m_ring.publish();
        return true;
    }
    // UI thread. False while empty.
    bool take(SoundEvent &out)
    {
        const SoundEvent *slot = m_ring.readSlot();
        if (!slot)
            return false;
        out = *slot;
        m_ring.release();
        return true;
    }
    uint64_t dropped() const { return m_dropped.load(std::memory_order_relaxed); }

private:
    SpscRing<SoundEvent, 512> m_ring;
    std::atomic<uint64_t> m_dropped{0};
};

// The callback's per-source watch: fed each buffer a source contributed, it pushes that
// source's events. Audio thread only; plain state, no allocation.
class SoundWatch
{
public:
    static constexpr int kSecondFrames = 44100;
    static constexpr int kSpeechGapFrames = kSecondFrames / 2;

    void reset(uint32_t source, bool burstMode)
    {
        m_source = source;
        m_burst = burstMode;
        m_sounded = false;
        m_quietFrames = kSpeechGapFrames;
        m_windowFrames = 0;
        m_windowPeak = 0;
    }
    uint32_t source() const { return m_source; }
    // A new utterance begins at the next frame fed: its first loud frame is a first sound,
    // whatever sounded just before it.
    void restart()
    {
        m_sounded = false;
        m_quietFrames = kSpeechGapFrames;
    }

    // `samples`: this source's `frames` interleaved stereo frames, as mixed (after its volume).
    // `deviceFrame` and `steadyNs` place the buffer's first frame; `nsPerFrame` spaces them.
    template <typename Sample>
    void feed(const Sample *samples, int frames, int64_t deviceFrame, int64_t steadyNs,
              SoundEventRing &ring)
    {
        for (int f = 0; f < frames; ++f) {
            const int level = frameLevel(samples[2 * f], samples[2 * f + 1]);
            if (level > m_windowPeak)
                m_windowPeak = level;
            const bool loud = level > SoundEventRing::kSilenceLevel;
            const bool wanted = m_burst ? m_quietFrames >= kSpeechGapFrames : !m_sounded;
            if (loud && wanted) {
                m_sounded = true;
                ring.push({SoundEvent::Kind::FirstSound, m_source, deviceFrame + f,
                           steadyNs + framesToNs(f), level});
            }
            m_quietFrames = loud ? 0 : m_quietFrames + 1;
            if (++m_windowFrames >= kSecondFrames)
                flush(deviceFrame + f + 1, steadyNs + framesToNs(f + 1), ring);
        }
    }
    // The source is no longer mixed: the part second gathered so far goes out.
    void flush(int64_t deviceFrame, int64_t steadyNs, SoundEventRing &ring)
    {
        // The speech feed is mixed all the time: only its seconds with sound are reported.
        const bool report = m_burst ? m_windowPeak > SoundEventRing::kSilenceLevel : true;
        if (m_windowFrames > 0 && report)
            ring.push({SoundEvent::Kind::Peak, m_source, deviceFrame, steadyNs, m_windowPeak});
        m_windowFrames = 0;
        m_windowPeak = 0;
    }
    bool gathering() const { return m_windowFrames > 0; }

    static int64_t framesToNs(int64_t frames) { return frames * 1000000000LL / kSecondFrames; }

private:
    template <typename Sample> static int frameLevel(Sample left, Sample right)
    {
        const int l = left < 0 ? -int(left) : int(left);
        const int r = right < 0 ? -int(right) : int(right);
        const int level = l > r ? l : r;
        return level > 32768 ? 32768 : level;
    }

    uint32_t m_source = 0;
    bool m_burst = false;
    bool m_sounded = false;
    int m_quietFrames = kSpeechGapFrames;
    int m_windowFrames = 0;
    int m_windowPeak = 0;
};
