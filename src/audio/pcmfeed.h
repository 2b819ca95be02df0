#pragma once

#include <cstddef>
#include <cstdint>

// A second input of the audio output, mixed over the music stream. The speech engine writes
// its samples here so that speech comes out of the same device as music.
// Called from the speaking thread; never from the audio callback.
class PcmFeed
{
public:
    virtual ~PcmFeed() = default;
    // Queues interleaved signed 16-bit samples at the given rate and channel count; blocks while
    // the queue is full. False when the output is not open.
    virtual bool push(const int16_t *samples, size_t frames, int channels, int sampleRate) = 0;
    // Blocks until everything queued so far has been played out (or purged).
    virtual void drain() = 0;
    // Drops whatever is queued and not yet played.
    virtual void purge() = 0;
};
