#pragma once

#include "audio/pcmfeed.h"
#include "audio/sdlaudio.h"
#include "audio/spscring.h"

#include <atomic>
#include <cstdint>
#include <functional>
#include <mutex>
#include <vector>

// The speech input of the output: samples pushed by the speaking thread, converted there to
// the output format, queued in a lock-free ring and mixed over the music by the audio callback.
//
// Threads: push() and drain() on the speaking thread (one at a time), purge() on any thread,
// mixInto() on SDL's audio thread, setOutputOpen() on the UI thread.
class SpeechFeed : public PcmFeed
{
public:
    // `lastCallbackNs` is the output's heartbeat (steady clock of the last callback); a wait
    // gives up when it stands still, so a lost device never hangs the speaking thread.
    explicit SpeechFeed(const std::atomic<int64_t> &lastCallbackNs);

    bool push(const int16_t *samples, size_t frames, int channels, int sampleRate) override;
    void drain() override;
    void purge() override;

    // UI: whether the device is open. While closed, push() fails and waits end, unless the
    // output only rests (below). A device just opened may take a while for its first
    // callbacks (a sound server resuming its sink): for kOpenGraceNs the waits do not give up.
    void setOutputOpen(bool open);
    // UI: the device is closed only for being idle. A push then asks for it with the wake
    // function (set before any push; called on the speaking thread, it must not block) and
    // queues its speech, which plays once the device is open; a wait gives up only when the
    // device has not come within kWakeGraceNs.
    void setResting(bool resting);
    void setWake(std::function<void()> wake) { m_wake = std::move(wake); }
    // Any thread: speech is being pushed or drained, or queued speech has not been played.
    bool busy() const
    {
        return m_users.load(std::memory_order_acquire) > 0 ||
               m_ring.published() != m_ring.released();
    }
    static constexpr int64_t kOpenGraceNs = 4000LL * 1000 * 1000;
    static constexpr int64_t kWakeGraceNs = 6000LL * 1000 * 1000;
    // Audio: adds the queued speech to `mix`. Returns the frame of `mix` at which the first
    // speech queued after the latest purge begins (a new utterance: whatever came before it
    // was dropped or played out), or -1 when no such speech begins in this buffer.
    int mixInto(int32_t *mix, int frames);
    // Audio: speech is queued that the next mixInto will play.
    bool queued() const
    {
        const uint64_t published = m_ring.published();
        return published > m_ring.released() &&
               published > m_purgeUpTo.load(std::memory_order_acquire);
    }

private:
    static constexpr int kBlockFrames = 512;
    struct Block {
        int frames = 0;
        int16_t samples[kBlockFrames * sdlaudio::kChannels];
    };

    enum class Queued { Done, Purged, OutputGone };

    // Speaking thread, converter locked: appends the converter's output to the staging buffer.
    void takeConverted();
    // Speaking thread: moves the staging buffer into the ring, waiting for room.
    Queued queueStaging(uint64_t purgeGeneration);
    bool outputAlive();
    // Speaking thread: has a resting output opened (once per push).
    void askForRestingOutput();

    const std::atomic<int64_t> &m_lastCallbackNs;
    std::atomic<bool> m_open{false};
    std::atomic<bool> m_resting{false};
    std::atomic<int64_t> m_graceUntilNs{0}; // steady: the waits do not give up before this
    std::atomic<int> m_users{0};            // pushes and drains in progress
    std::atomic<bool> m_wakeAsked{false};   // this push asked for the resting output
    std::function<void()> m_wake;

    std::mutex m_pushMutex;      // one pusher at a time
    std::mutex m_converterMutex; // the converter: pusher and purge, never the callback
    SdlConverter m_converter;
    std::vector<int16_t> m_staging; // converted, not yet queued; pusher only

    SpscRing<Block, 64> m_ring;
    std::atomic<uint64_t> m_purgeUpTo{0};       // the callback drops blocks published before this
    std::atomic<uint64_t> m_purgeGeneration{0}; // a push in progress stops when this changes

    int m_blockOffset = 0; // audio thread
    // Audio thread: the purge mark whose first block has been reported by mixInto.
    uint64_t m_reportedMark = UINT64_MAX;
};
