#include "audio/playbackstream.h"

#include <algorithm>
#include <chrono>
#include <cstring>

namespace
{
// File frames read per decoder step: small enough that a step is quick, large enough that
// libsndfile is not called for every few samples.
constexpr size_t kReadFrames = 1024;
// Blocks decoded before open() returns: 93 ms of sound, well under a millisecond of work.
constexpr int kPrefillBlocks = 4;
} // namespace

std::unique_ptr<PlaybackStream> PlaybackStream::open(const QString &path)
{
    std::unique_ptr<PlaybackStream> stream = prepare(path);
    if (stream)
        stream->m_thread = std::thread(&PlaybackStream::decoderLoop, stream.get());
    return stream;
}

bool PlaybackStream::canOpen(const QString &path)
{
    return prepare(path) != nullptr;
}

std::unique_ptr<PlaybackStream> PlaybackStream::prepare(const QString &path)
{
    std::unique_ptr<PlaybackStream> stream(new PlaybackStream);
    if (!stream->m_decoder.open(path))
        return nullptr;
    stream->m_channels = stream->m_decoder.channels();
    stream->m_rate = stream->m_decoder.sampleRate();
    stream->m_length = stream->m_decoder.frames();
    if (!stream->m_converter.setup(SdlConverter::Input::Float32, stream->m_channels,
                                   stream->m_rate))
        return nullptr;
    stream->m_readBuffer.reset(new float[kReadFrames * size_t(stream->m_channels)]);
    // The first blocks are decoded here: a file that yields no sound at all is refused, and a
    // Play that follows finds sound waiting even if the decoder thread is slow to start.
    for (int i = 0; i < kPrefillBlocks && stream->produceBlock(); ++i) {
    }
    if (stream->m_decodeOut == 0)
        return nullptr;
    return stream;
}

PlaybackStream::~PlaybackStream()
{
    if (m_thread.joinable()) {
        {
            std::lock_guard<std::mutex> lock(m_requestMutex);
            m_quit = true;
        }
        m_wake.notify_all();
        m_thread.join();
    }
}

void PlaybackStream::play()
{
    if (m_ended.load(std::memory_order_relaxed))
        seek(0);
    m_cutBy.store(0, std::memory_order_release);
    m_playing.store(true, std::memory_order_release);
}

void PlaybackStream::playAt(int64_t startNs, bool cutOthers)
{
    m_cutOthers.store(cutOthers, std::memory_order_release);
    m_startNs.store(std::max<int64_t>(startNs, 1), std::memory_order_release);
    play();
}

void PlaybackStream::stop()
{
    m_startNs.store(0, std::memory_order_release);
    m_cutBy.store(0, std::memory_order_release);
    m_playing.store(false, std::memory_order_release);
}

void PlaybackStream::seek(int64_t frame)
{
    {
        std::lock_guard<std::mutex> lock(m_requestMutex);
        m_seekTarget = frame;
        // The callback drops every block of older generations from here on.
        m_generation.fetch_add(1, std::memory_order_acq_rel);
    }
    m_position.store(frame, std::memory_order_release);
    m_ended.store(false, std::memory_order_release);
    m_wake.notify_all();
}

bool PlaybackStream::produceBlock()
{
    if (m_lastSent)
        return false;
    Block *block = m_ring.writeSlot();
    if (!block)
        return false;
    while (!m_decodeEof && m_converter.available() < kBlockFrames) {
        const size_t got = m_decoder.read(m_readBuffer.get(), kReadFrames);
        // A read error (file truncated or replaced under us) ends the stream like its end.
        if (got == 0 || !m_converter.put(m_readBuffer.get(), got)) {
            m_converter.flush();
            m_decodeEof = true;
        }
    }
    const int got = m_converter.get(block->samples, kBlockFrames);
    block->generation = m_decodeGeneration;
    block->seekFrame = m_decodeSeekFrame;
    block->firstOut = m_decodeOut;
    block->frames = got;
    block->last = m_decodeEof && m_converter.available() == 0;
    m_decodeOut += got;
    m_lastSent = block->last;
    m_ring.publish();
    return true;
}

void PlaybackStream::decoderLoop()
{
    using namespace std::chrono_literals;
    std::unique_lock<std::mutex> lock(m_requestMutex);
    while (!m_quit) {
        if (m_generation.load(std::memory_order_acquire) != m_decodeGeneration) {
            m_decodeGeneration = m_generation.load(std::memory_order_acquire);
            const int64_t target = m_seekTarget;
            lock.unlock();
            m_converter.clear();
            m_decodeSeekFrame = target;
            m_decodeOut = 0;
            m_lastSent = false;
            m_decodeEof = !m_decoder.seek(target);
            lock.lock();
            continue;
        }
        lock.unlock();
        bool worked = false;
        while (m_generation.load(std::memory_order_acquire) == m_decodeGeneration && produceBlock())
            worked = true;
        lock.lock();
        if (worked)
            continue;
        // Nothing to do: the ring is full (the callback frees a slot every 23 ms while playing)
        // or the file is done. A seek or the end of the stream wakes us at once.
        m_wake.wait_for(lock, m_lastSent ? 200ms : 20ms, [this] {
            return m_quit || m_generation.load(std::memory_order_acquire) != m_decodeGeneration;
        });
    }
}

void PlaybackStream::dropStaleBlocks(uint32_t generation)
{
    while (Block *block = m_ring.readSlot()) {
        if (block->generation == generation)
            return;
        m_ring.release();
        m_blockOffset = 0;
    }
}

void PlaybackStream::mixInto(int32_t *mix, int frames)
{
    const uint32_t generation = m_generation.load(std::memory_order_acquire);
    // Stale blocks go even while stopped, so a seek made during a pause refills at once.
    dropStaleBlocks(generation);
    if (!m_playing.load(std::memory_order_acquire))
        return;
    const int32_t gain = int32_t(m_volume.load(std::memory_order_relaxed) * 32768.0f + 0.5f);
    int done = 0;
    while (done < frames) {
        Block *block = m_ring.readSlot();
        if (!block)
            break;
        if (block->generation != generation) { // decoded before the decoder saw the seek
            m_ring.release();
            m_blockOffset = 0;
            continue;
        }
        const int n = std::min(frames - done, block->frames - m_blockOffset);
        const int16_t *src = block->samples + m_blockOffset * sdlaudio::kChannels;
        int32_t *dst = mix + done * sdlaudio::kChannels;
        for (int i = 0; i < n * sdlaudio::kChannels; ++i)
            dst[i] += (int32_t(src[i]) * gain) >> 15;
        m_history.write(src, n);
        m_blockOffset += n;
        done += n;
        const int64_t position =
            block->seekFrame + (block->firstOut + m_blockOffset) * m_rate / sdlaudio::kRate;
        m_position.store(std::min(position, m_length), std::memory_order_release);
        if (m_blockOffset >= block->frames) {
            const bool last = block->last;
            m_ring.release();
            m_blockOffset = 0;
            if (last) {
                // The end: the position sits at the length, whatever the decoder managed.
                m_position.store(m_length, std::memory_order_release);
                m_ended.store(true, std::memory_order_release);
                m_playing.store(false, std::memory_order_release);
                m_endPending = true;
                return;
            }
        }
    }
    if (done < frames)
        m_history.writeSilence(frames - done); // the decoder fell behind: silence is what plays
}
