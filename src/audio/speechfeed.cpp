/*
 * Carries speech from the speaking thread to the audio callback. A push is converted piece by
 * piece under the converter lock into a staging buffer, which is then copied into ring blocks; the
 * callback adds those blocks to its mix. A purge leaves staging and the ring's read index alone:
 * it raises a generation number that the pusher checks and a mark that the callback skips to.
 * Waits poll and give up when outputAlive() says so. The push lock is taken before the converter
 * lock, and the callback takes neither.
 */
#include "audio/speechfeed.h"

#include <algorithm>
#include <chrono>
#include <cstring>
#include <thread>

namespace
{
// Input frames converted at a time, so that a purge can stop a long push between pieces.
constexpr size_t kChunkFrames = 2048;
// A callback that has not run for this long means the output has stopped.
constexpr int64_t kStalledNs = 1000 * 1000 * 1000;
constexpr auto kPollInterval = std::chrono::milliseconds(3);

int64_t nowNs()
{
    return std::chrono::duration_cast<std::chrono::nanoseconds>(
               std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

// Counts a push or a drain for busy() while it runs.
class UserCount
{
public:
    explicit UserCount(std::atomic<int> &count) : m_count(count) { m_count.fetch_add(1); }
    ~UserCount() { m_count.fetch_sub(1); }
    UserCount(const UserCount &) = delete;
    UserCount &operator=(const UserCount &) = delete;

private:
    std::atomic<int> &m_count;
};

// Moves the time only forward: a failed exchange reloads the current value, so the loop ends when
// this store wins or another thread has set a later time. With 5 s of wake grace left, an open
// asking for 4 s changes nothing.
void extendTo(std::atomic<int64_t> &until, int64_t value)
{
    int64_t old = until.load(std::memory_order_acquire);
    while (old < value && !until.compare_exchange_weak(old, value, std::memory_order_acq_rel)) {
    }
}
} // namespace

SpeechFeed::SpeechFeed(const std::atomic<int64_t> &lastCallbackNs)
    : m_lastCallbackNs(lastCallbackNs)
{
}

void SpeechFeed::setOutputOpen(bool open)
{
    // The grace comes before the open flag: a newly opened device may have had no callback yet,
    // and an old heartbeat alone would count as a stall.
    if (open) {
        extendTo(m_graceUntilNs, nowNs() + kOpenGraceNs);
        m_wakeAsked.store(false, std::memory_order_release);
    }
    m_open.store(open, std::memory_order_release);
}

void SpeechFeed::setResting(bool resting)
{
    m_resting.store(resting, std::memory_order_release);
}

void SpeechFeed::askForRestingOutput()
{
    if (m_open.load(std::memory_order_acquire) || !m_resting.load(std::memory_order_acquire) ||
        !m_wake)
        return;
    // Asked once per push; the speech waits in the queue until the device comes.
    if (m_wakeAsked.exchange(true, std::memory_order_acq_rel))
        return;
    extendTo(m_graceUntilNs, nowNs() + kWakeGraceNs);
    m_wake();
}

bool SpeechFeed::outputAlive()
{
    askForRestingOutput(); // the output may have gone to rest during a long push

    const int64_t now = nowNs();
    // Within the grace the heartbeat is not looked at. After it, resting no longer counts, and an
    // open output needs a callback less than a second old: one at 10.0 s still serves at 10.9 s,
    // not at 11.0 s.
    if (now < m_graceUntilNs.load(std::memory_order_acquire))
        return m_open.load(std::memory_order_acquire) || m_resting.load(std::memory_order_acquire);
    return m_open.load(std::memory_order_acquire) &&
           now - m_lastCallbackNs.load(std::memory_order_acquire) < kStalledNs;
}

bool SpeechFeed::push(const int16_t *samples, size_t frames, int channels, int sampleRate)
{
    const UserCount user(m_users);
    m_wakeAsked.store(false, std::memory_order_release); // each push asks again
    askForRestingOutput();
    const bool usable =
        m_open.load(std::memory_order_acquire) || m_resting.load(std::memory_order_acquire);
    if (!usable || channels < 1 || channels > 8 || sampleRate <= 0 || (frames > 0 && !samples))
        return false;
    std::lock_guard<std::mutex> pushLock(m_pushMutex);
    // Read once, under the push lock: a purge from here on stops this push, while one that came as
    // it waited for its turn does not.
    const uint64_t generation = m_purgeGeneration.load(std::memory_order_acquire);
    for (size_t done = 0; done < frames;) {
        const size_t n = std::min(frames - done, kChunkFrames);
        {
            std::lock_guard<std::mutex> lock(m_converterMutex);
            if (!m_converter.matches(SdlConverter::Input::Int16, channels, sampleRate)) {
                m_converter.flush(); // what is left of the previous format plays first
                takeConverted();
                if (!m_converter.setup(SdlConverter::Input::Int16, channels, sampleRate))
                    return false;
            }
            if (!m_converter.put(samples + done * size_t(channels), n))
                return false;
            takeConverted();
        }
        // The wait for room runs without the converter lock, which purge() needs; holding it would
        // make a purge wait on a full ring.
        switch (queueStaging(generation)) {
        case Queued::Done:
            break;
        case Queued::Purged:
            return true; // the rest of this push was queued before the purge: dropped too
        case Queued::OutputGone:
            return false;
        }
        done += n;
    }
    return true;
}

void SpeechFeed::drain()
{
    const UserCount user(m_users);
    std::lock_guard<std::mutex> pushLock(m_pushMutex);
    const uint64_t generation = m_purgeGeneration.load(std::memory_order_acquire);
    {
        std::lock_guard<std::mutex> lock(m_converterMutex);
        m_converter.flush();
        takeConverted();
        m_converter.clear();
    }
    if (queueStaging(generation) != Queued::Done)
        return;
    const uint64_t target = m_ring.published();
    // The push lock is still held, so no push adds blocks behind the target. The mark is checked
    // as well because a purge ends the wait even before the callback has skipped anything.
    while (m_ring.released() < target && m_purgeUpTo.load(std::memory_order_acquire) < target) {
        if (!outputAlive())
            return;
        std::this_thread::sleep_for(kPollInterval);
    }
}

void SpeechFeed::purge()
{
    // Generation first, mark second: the other way round, a push could go on publishing between
    // the two, past the mark, and its old speech would be played.
    m_purgeGeneration.fetch_add(1, std::memory_order_acq_rel);
    m_purgeUpTo.store(m_ring.published(), std::memory_order_release);
    std::lock_guard<std::mutex> lock(m_converterMutex);
    m_converter.clear();
}

void SpeechFeed::takeConverted()
{
    const int available = m_converter.available();
    if (available <= 0)
        return;
    const size_t old = m_staging.size();
    m_staging.resize(old + size_t(available) * sdlaudio::kChannels);
    const int got = m_converter.get(m_staging.data() + old, available);
    m_staging.resize(old + size_t(got) * sdlaudio::kChannels);
}

SpeechFeed::Queued SpeechFeed::queueStaging(uint64_t purgeGeneration)
{
    const size_t total = m_staging.size() / sdlaudio::kChannels;
    Queued result = Queued::Done;
    for (size_t done = 0; done < total;) {
        Block *block = m_ring.writeSlot();
        while (!block) {
            if (m_purgeGeneration.load(std::memory_order_acquire) != purgeGeneration) {
                result = Queued::Purged;
                break;
            }
            if (!outputAlive()) {
                result = Queued::OutputGone;
                break;
            }
            std::this_thread::sleep_for(kPollInterval);
            block = m_ring.writeSlot();
        }
        if (result != Queued::Done)
            break;
        // Checked again with a slot in hand, since a push that finds room never enters the loop
        // above. The slot stays free until publish(), so it can simply be left.
        if (m_purgeGeneration.load(std::memory_order_acquire) != purgeGeneration) {
            result = Queued::Purged;
            break;
        }
        const int n = int(std::min(total - done, size_t(kBlockFrames)));
        std::memcpy(block->samples, m_staging.data() + done * sdlaudio::kChannels,
                    size_t(n) * sdlaudio::kChannels * sizeof(int16_t));
        block->frames = n;
        m_ring.publish();
        done += size_t(n);
    }
    m_staging.clear();
    return result;
}

int SpeechFeed::mixInto(int32_t *mix, int frames)
{
    const uint64_t purgeUpTo = m_purgeUpTo.load(std::memory_order_acquire);
    if (m_ring.released() < purgeUpTo) {
        m_ring.skipTo(purgeUpTo);
        m_blockOffset = 0;
    }
    int fresh = -1;
    for (int done = 0; done < frames;) {
        Block *block = m_ring.readSlot();
        if (!block)
            break;
        // Every block from the mark on was queued after the purge: the first is a new start.
        if (m_blockOffset == 0 && purgeUpTo != m_reportedMark) {
            // The reported mark starts at UINT64_MAX, so the very first speech counts as new even
            // with no purge so far.
            m_reportedMark = purgeUpTo;
            if (fresh < 0)
                fresh = done;
        }
        // A block may outlast the buffer: with 300 of 512 frames played and 480 wanted, this pass
        // takes 212 and the next 268 from the following block. The ring gets a block back only
        // after its last frame.
        const int n = std::min(frames - done, block->frames - m_blockOffset);
        const int16_t *src = block->samples + m_blockOffset * sdlaudio::kChannels;
        int32_t *dst = mix + done * sdlaudio::kChannels;
        for (int i = 0; i < n * sdlaudio::kChannels; ++i)
            dst[i] += src[i];
        m_blockOffset += n;
        done += n;
        if (m_blockOffset >= block->frames) {
            m_ring.release();
            m_blockOffset = 0;
        }
    }
    return fresh;
}
