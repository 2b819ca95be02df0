#pragma once

#include "audio/pcmfeed.h"
#include "audio/sdlaudio.h"
#include "audio/spscring.h"

#include <atomic>
#include <cstdint>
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

    // UI: whether the device is open. While closed, push() fails and waits end.
    void setOutputOpen(bool open);
    // Audio: adds the queued speech to `mix`.
    void mixInto(int32_t *mix, int frames);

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
    bool outputAlive() const;

    const std::atomic<int64_t> &m_lastCallbackNs;
    std::atomic<bool> m_open{false};

    std::mutex m_pushMutex;      // one pusher at a time
    std::mutex m_converterMutex; // the converter: pusher and purge, never the callback
    SdlConverter m_converter;
    std::vector<int16_t> m_staging; // converted, not yet queued; pusher only

    SpscRing<Block, 64> m_ring;
    std::atomic<uint64_t> m_purgeUpTo{0};       // the callback drops blocks published before this
    std::atomic<uint64_t> m_purgeGeneration{0}; // a push in progress stops when this changes

    int m_blockOffset = 0; // audio thread
};
