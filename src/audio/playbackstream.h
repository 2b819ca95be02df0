#pragma once

#include "audio/audiodecoder.h"
#include "audio/ducking.h"
#include "audio/samplehistory.h"
#include "audio/sdlaudio.h"
#include "audio/spscring.h"

#include <QString>
#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <memory>
#include <mutex>
#include <thread>

// One open audio file being played: a decoder thread reads and converts it to the output
// format into a lock-free ring; the audio callback takes it from there.
//
// Threads: open(), the destructor and every method marked UI run on the UI thread; the
// methods marked "audio" on SDL's audio thread. The UI methods that change playback state
// (setPlaying, seek) must be called with the output device locked, so that they never land in
// the middle of a callback. Getters read atomics and may be called at any time.
class PlaybackStream
{
public:
    static constexpr int kBlockFrames = 1024;
    static constexpr int kHistoryFrames = 2048;

    // Null when the file cannot be opened or nothing can be decoded from it.
    static std::unique_ptr<PlaybackStream> open(const QString &path);
    // Whether open() would give a stream: the same decoding of the first blocks, but no decoder
    // thread and nothing kept. Touches no shared state, so any thread may call it.
    static bool canOpen(const QString &path);
    ~PlaybackStream();
    PlaybackStream(const PlaybackStream &) = delete;
    PlaybackStream &operator=(const PlaybackStream &) = delete;

    int channels() const { return m_channels; }
    int sampleRate() const { return m_rate; }
    int64_t lengthFrames() const { return m_length; }
    // Frames of the file handed to the device so far (after the last seek).
    int64_t positionFrames() const { return m_position.load(std::memory_order_acquire); }
    bool isPlaying() const { return m_playing.load(std::memory_order_acquire); }
    bool hasEnded() const { return m_ended.load(std::memory_order_acquire); }
    void setVolume(float volume) { m_volume.store(volume, std::memory_order_relaxed); }
    // What the stream is to the others on its output (see Ducker); any thread.
    SoundPriority priority() const { return m_priority.load(std::memory_order_relaxed); }
    void setPriority(SoundPriority p) { m_priority.store(p, std::memory_order_relaxed); }

    // UI, device locked. Start or resume; a stream that has played to its end starts again.
    void play();
    // UI, device locked. play(), but the first frame is to reach the device at the steady clock
    // `startNs`: the callback holds the stream back until the buffer that lies at that time.
    void playAt(int64_t startNs, bool cutOthers);
    // The start playAt() set that the callback has not yet reached; 0 when none.
    int64_t pendingStartNs() const { return m_startNs.load(std::memory_order_acquire); }
    bool cutsOthers() const { return m_cutOthers.load(std::memory_order_acquire); }
    // Audio: the stream has started; its start is no longer pending.
    void startReached() { m_startNs.store(0, std::memory_order_release); }
    // Audio: another stream's start stopped this one; `by` is that stream's handle.
    void cutBy(uint32_t by)
    {
        m_playing.store(false, std::memory_order_release);
        m_cutBy.store(by, std::memory_order_release);
    }
    // The handle of the stream whose start stopped this one; 0 when none, or when it has been
    // played or stopped since.
    uint32_t cutter() const { return m_cutBy.load(std::memory_order_acquire); }
    // UI, device locked. Keeps the position; cancels a pending start.
    void stop();
    // UI, device locked. Playback goes on from `frame`; the position reads `frame` at once.
    void seek(int64_t frame);
    // Any thread, no lock: the last `frames` (<= kHistoryFrames) output frames handed to the
    // device, oldest first.
    void copyHistory(int16_t *out, int frames) const { m_history.copyLatest(out, frames); }

    // Audio: adds this stream's next `frames` output frames, at its volume, to `mix`.
    void mixInto(int32_t *mix, int frames);
    // Audio: true once after mixInto() handed the stream's last frame to the device.
    bool takeEnd()
    {
        const bool ended = m_endPending;
        m_endPending = false;
        return ended;
    }

    // The library's handle for this stream; set on the UI thread before the callback sees it.
    uint32_t handle() const { return m_handle; }
    void setHandle(uint32_t handle) { m_handle = handle; }

private:
    struct Block {
        uint32_t generation = 0; // the seek this block belongs to
        int64_t seekFrame = 0;   // the file frame that seek went to
        int64_t firstOut = 0;    // output frames between that seek and this block
        int frames = 0;
        bool last = false; // nothing follows: the file ends after this block
        int16_t samples[kBlockFrames * sdlaudio::kChannels];
    };

    PlaybackStream() = default;
    // open() without the decoder thread.
    static std::unique_ptr<PlaybackStream> prepare(const QString &path);
    // Decoder thread (and open(), before the thread starts).
    bool produceBlock();
    void decoderLoop();
    void dropStaleBlocks(uint32_t generation);

    AudioDecoder m_decoder;
    SdlConverter m_converter;
    int m_channels = 0;
    int m_rate = 0;
    int64_t m_length = 0;

    SpscRing<Block, 32> m_ring;

    // Decoder-side state, owned by the decoder thread once it runs.
    uint32_t m_decodeGeneration = 0;
    int64_t m_decodeSeekFrame = 0;
    int64_t m_decodeOut = 0;
    bool m_decodeEof = false;
    bool m_lastSent = false;
    std::unique_ptr<float[]> m_readBuffer;

    // Requests from the UI to the decoder thread.
    std::mutex m_requestMutex;
    std::condition_variable m_wake;
    bool m_quit = false;
    int64_t m_seekTarget = 0;

    // Shared with the audio callback.
    std::atomic<uint32_t> m_generation{0};
    std::atomic<int64_t> m_position{0};
    std::atomic<bool> m_playing{false};
    std::atomic<bool> m_ended{false};
    std::atomic<float> m_volume{1.0f};
    std::atomic<SoundPriority> m_priority{SoundPriority::Music};
    std::atomic<int64_t> m_startNs{0};
    std::atomic<bool> m_cutOthers{false};
    std::atomic<uint32_t> m_cutBy{0};

    // Audio-thread state: the offset into the block being played; the end not yet reported.
    int m_blockOffset = 0;
    bool m_endPending = false;
    uint32_t m_handle = 0;
    // What this stream handed to the device lately; written by the audio thread alone.
    SampleHistory<kHistoryFrames> m_history;

    std::thread m_thread;
};
