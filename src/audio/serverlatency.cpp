#include "audio/serverlatency.h"

#include <pulse/context.h>
#include <pulse/introspect.h>
#include <pulse/mainloop.h>
#include <pulse/proplist.h>
#include <pulse/sample.h>

#include <SDL.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <string>
#include <thread>
#include <unistd.h>
#include <vector>

namespace
{

using Clock = std::chrono::steady_clock;

// A reported latency beyond this is a stream in a passing state, not its buffer.
constexpr int64_t kMostNs = 250'000'000;

struct Query {
    std::string pid = std::to_string(getpid());
    bool done = false;
    std::optional<int64_t> latencyNs;
};

// "1024/48000" as nanoseconds; empty when it is not that form.
std::optional<int64_t> quantumNs(const char *text)
{
    unsigned long frames = 0;
    unsigned long rate = 0;
    if (!text || std::sscanf(text, "%lu/%lu", &frames, &rate) != 2 || rate == 0)
        return {};
    return int64_t(frames) * 1000000000 / int64_t(rate);
}

void onSinkInput(pa_context *, const pa_sink_input_info *info, int eol, void *data)
{
    auto *q = static_cast<Query *>(data);
    if (eol) {
        q->done = true;
        return;
    }
    const char *pid = pa_proplist_gets(info->proplist, PA_PROP_APPLICATION_PROCESS_ID);
    if (!pid || q->pid != pid)
        return;
    int64_t ns = int64_t(info->buffer_usec + info->sink_usec) * 1000;
    if (ns == 0) {
        // PipeWire's pulse server: the stream's target fill, which its writes keep the buffer
        // at; failing that, the quantum it runs at.
        unsigned long bytes = 0;
        const char *target = pa_proplist_gets(info->proplist, "pulse.attr.tlength");
        const int64_t quantum =
            quantumNs(pa_proplist_gets(info->proplist, "node.latency")).value_or(0);
        // The graph's cycle comes on top of the fill: the sink takes a quantum at a time.
        if (target && std::sscanf(target, "%lu", &bytes) == 1 && bytes > 0)
            ns = int64_t(pa_bytes_to_usec(bytes, &info->sample_spec)) * 1000 + quantum;
        else
            ns = quantum;
    }
    if (!q->latencyNs || ns > *q->latencyNs)
        q->latencyNs = ns;
}

} // namespace

std::optional<int64_t> serverStreamLatencyNs(int timeoutMs)
{
    pa_mainloop *loop = pa_mainloop_new();
    if (!loop)
        return {};
    pa_context *context = pa_context_new(pa_mainloop_get_api(loop), "tolvane latency");
    Query query;
    const Clock::time_point deadline = Clock::now() + std::chrono::milliseconds(timeoutMs);
    // One turn of the loop, waiting no longer than the deadline; false once it has passed.
    auto turn = [&] {
        const auto left =
            std::chrono::duration_cast<std::chrono::microseconds>(deadline - Clock::now());
        if (left.count() <= 0)
            return false;
        if (pa_mainloop_prepare(loop, int(left.count())) < 0 || pa_mainloop_poll(loop) < 0 ||
            pa_mainloop_dispatch(loop) < 0)
            return false;
        return true;
    };
    bool asked = false;
    if (context && pa_context_connect(context, nullptr, PA_CONTEXT_NOAUTOSPAWN, nullptr) >= 0) {
        while (!query.done && turn()) {
            const pa_context_state_t state = pa_context_get_state(context);
            if (!PA_CONTEXT_IS_GOOD(state))
                break;
            if (state == PA_CONTEXT_READY && !asked) {
                if (pa_operation *op =
                        pa_context_get_sink_input_info_list(context, onSinkInput, &query))
                    pa_operation_unref(op);
                asked = true;
            }
        }
    }
    if (context) {
        pa_context_disconnect(context);
        pa_context_unref(context);
    }
    pa_mainloop_free(loop);
    return query.done ? query.latencyNs : std::nullopt;
}

void ServerLatency::deviceOpened()
{
    const char *driver = SDL_GetCurrentAudioDriver();
    if (!driver || std::strcmp(driver, "pulseaudio") != 0)
        return;
    // The stream is known to the server once it plays; its buffer settles in the first seconds.
    // Each reading is the median of a few answers: a stream that is just starting or draining
    // can report a buffer of a second and more for a moment, and a start that far ahead would
    // be worse than none.
    std::thread([latency = m_ns] {
        for (const int afterMs : {500, 3000, 10000}) {
            std::this_thread::sleep_for(std::chrono::milliseconds(afterMs));
            std::vector<int64_t> answers;
            // The fill goes up and down as the output writes its buffers: answers spread
            // over a few of them.
            for (int i = 0; i < 9; ++i) {
                if (const std::optional<int64_t> ns = serverStreamLatencyNs(1000))
                    answers.push_back(*ns);
                std::this_thread::sleep_for(std::chrono::milliseconds(37));
            }
            if (answers.size() < 5)
                continue;
            std::sort(answers.begin(), answers.end());
            const int64_t ns = answers[answers.size() / 2];
            if (ns >= 0 && ns <= kMostNs)
                latency->store(ns, std::memory_order_release);
        }
    }).detach();
}
