#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <optional>

// How long a frame takes from the output callback to the sink, when the output goes through a
// sound server (PulseAudio, or PipeWire's pulse server): the server's buffer for this process's
// playback stream plus the sink's own latency, as the server reports them. PipeWire's pulse
// server reports both as 0; there the stream's target fill (pulse.attr.tlength) and the quantum
// the graph runs at (node.latency, frames/rate) are what it holds. Empty when no server answers
// within `timeoutMs` or it has no stream of this process.
std::optional<int64_t> serverStreamLatencyNs(int timeoutMs);

// The latency of the output device's stream, asked of the server on a thread of its own a few
// times after the device opens (the server knows the stream once it plays); 0 until an answer
// comes, and with no server. Safe to read from any thread.
class ServerLatency
{
public:
    // The output device opened: on SDL's pulseaudio driver the server is asked; on the others
    // (disk, dummy, ALSA) the latency stays 0.
    void deviceOpened();
    int64_t ns() const { return m_ns->load(std::memory_order_acquire); }

private:
    std::shared_ptr<std::atomic<int64_t>> m_ns = std::make_shared<std::atomic<int64_t>>(0);
};
