// A network loudspeaker zone (G.711 µ-law, 20 ms packets) sending to a receiver socket of its
// own on the loopback interface: when a bell's first packet arrives against the boundary it was
// pushed for, how evenly the packets of a sound leave, and what the zone costs while it plays.
//
// Usage: network_bench [BELLS] [PLAY_SECONDS]
// Prints "network_first_packet_ms_median", "network_first_packet_ms_worst",
// "network_packet_spread_ms_median", "network_packet_spread_ms_worst" and
// "network_cpu_points_per_zone".
#include "../common/rtpreceiver.h"
#include "audio/networkoutput.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <pthread.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace
{
using rtpbench::Arrival;
using rtpbench::Receiver;
using Clock = std::chrono::steady_clock;

// Puts a steady-clock time on the same nanosecond scale as the arrivals' atNs, so the two can be
// subtracted.
int64_t ns(Clock::time_point t)
{
    return std::chrono::duration_cast<std::chrono::nanoseconds>(t.time_since_epoch()).count();
}

// Reads another thread's CPU time through its own clock. The thread must not have been joined yet.
// On failure the result is 0, and the caller then subtracts nothing for that thread.
int64_t threadCpuNs(pthread_t thread)
{
    clockid_t id;
    timespec ts{};
    if (pthread_getcpuclockid(thread, &id) != 0 || clock_gettime(id, &ts) != 0)
        return 0;
    return int64_t(ts.tv_sec) * 1'000'000'000 + ts.tv_nsec;
}

int64_t processCpuNs()
{
    timespec ts{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &ts);
    return int64_t(ts.tv_sec) * 1'000'000'000 + ts.tv_nsec;
}

// Interleaved stereo with the same value left and right, so a frame is two samples and callers
// pass size() / 2 as the frame count.
std::vector<int16_t> tone(double seconds, double frequency)
{
    const int frames = int(seconds * NetworkOutput::kRate);
    std::vector<int16_t> out(size_t(frames) * 2);
    for (int i = 0; i < frames; ++i) {
        const auto v = int16_t(
            std::lround(12000.0 * std::sin(2.0 * M_PI * frequency * i / NetworkOutput::kRate)));
        out[2 * i] = out[2 * i + 1] = v;
    }
    return out;
}

// Each thread's name and CPU time (utime + stime) in clock ticks, from /proc.
std::vector<std::pair<std::string, long>> threadTicks()
{
    std::vector<std::pair<std::string, long>> out;
    const QDir tasks(QStringLiteral("/proc/self/task"));
    for (const QString &tid : tasks.entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
        QFile f(tasks.filePath(tid + QStringLiteral("/stat")));
        // A thread may end between the listing and the open; it is left out.
        if (!f.open(QIODevice::ReadOnly))
            continue;
        const QByteArray stat = f.readAll();
        // The name stands in parentheses and may itself hold spaces or a ')', so the last ')' ends
        // it. The fields after it begin with the state, field 3 of the line, which puts utime (14)
        // and stime (15) at indexes 11 and 12.
        const int open = stat.indexOf('('), close = stat.lastIndexOf(')');
        const QList<QByteArray> fields = stat.mid(close + 2).split(' ');
        if (open < 0 || fields.size() < 13)
            continue;
        out.emplace_back(stat.mid(open + 1, close - open - 1).toStdString(),
                         fields[11].toLong() + fields[12].toLong());
    }
    return out;
}

// Sorts its own copy, so the caller's order stays. With an even count it takes the upper of the
// middle two: 1, 2, 3, 4 gives 3.
double median(std::vector<double> v)
{
    if (v.empty())
        return NAN;
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}
} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    const int bells = argc > 1 ? std::atoi(argv[1]) : 30;
    const int playSeconds = argc > 2 ? std::atoi(argv[2]) : 20;

    Receiver receiver;
    NetworkOutputSettings settings;
    settings.destinations = {{QStringLiteral("127.0.0.1"), receiver.port()}};
    NetworkOutput output(settings);
    if (!output.start()) {
        std::fprintf(stderr, "network_bench: %s\n", qPrintable(output.errorText()));
        return 1;
    }

    // Bells: each a second of tone pushed 150 ms before its boundary, with rest between.
    const std::vector<int16_t> bell = tone(1.0, 1000.0);
    std::vector<double> late;
    std::vector<double> spreads;
    // The offset added to each boundary steps by 7919 µs modulo 20 ms: 0, 7919, 15838, then 23757
    // - 20000 = 3757.
    for (int i = 0; i < bells; ++i) {
        // Boundaries fall anywhere within a packet's span of the pipeline's clock.
        const auto boundary = Clock::now() + std::chrono::milliseconds(150) +
                              std::chrono::microseconds((i * 7919) % 20000);
        // Drops what arrived before this bell, so that the front of the next take is the bell's
        // own first packet.
        receiver.take();
        output.pushFrames(bell.data(), bell.size() / 2, boundary);
        // The second of tone, then 400 ms for its last packets and for quiet before the next bell.
        std::this_thread::sleep_until(boundary + std::chrono::milliseconds(1400));
        const std::vector<Arrival> got = receiver.take();
        // Without the marker the front packet is not known to open the sound, so the bell enters
        // neither list.
        if (got.empty() || !got.front().marker) {
            std::fprintf(stderr, "network_bench: bell %d: %s\n", i,
                         got.empty() ? "nothing arrived" : "first packet without the marker");
            continue;
        }
        const double firstMs = double(got.front().atNs - ns(boundary)) / 1e6;
        late.push_back(firstMs);
        // Each packet's arrival against the boundary plus its RTP time since the first.
        double lo = 1e9, hi = -1e9;
        size_t latest = 0;
        for (size_t k = 0; k < got.size(); ++k) {
            const Arrival &a = got[k];
            // The unsigned difference stays right when the RTP time wraps: from 0xFFFFFFB0 to 0x50
            // is 160 units, at 8 per ms 20 ms.
            const double ideal = double(uint32_t(a.rtpTime - got.front().rtpTime)) / 8.0;
            const double off = double(a.atNs - ns(boundary)) / 1e6 - ideal;
            lo = std::min(lo, off);
            // Must come before hi is raised, or off could never exceed it.
            if (off > hi)
                latest = k;
            hi = std::max(hi, off);
        }
        // A delay common to all packets cancels out: offsets of 3.2, 3.5 and 2.9 ms give a spread
        // of 0.6 ms.
        spreads.push_back(hi - lo);
        std::fprintf(stderr,
                     "network_bench: bell %d: first packet %+.3f ms, %zu packets, spread %.3f ms "
                     "(latest: packet %zu)\n",
                     i, firstMs, got.size(), hi - lo, latest);
    }

    // Playing: a mixer's feed of 1024-frame blocks, each pushed 50 ms ahead of its time, for
    // playSeconds; the process's CPU less that of the feeder and the receiver.
    const std::vector<int16_t> music = tone(1.0, 440.0);
    std::atomic<bool> feeding{true};
    const auto start = Clock::now() + std::chrono::milliseconds(100);
    std::thread feeder([&] {
        int64_t frame = 0;
        const size_t total = music.size() / 2;
        while (feeding) {
            // Reckoned from the total frame count, not by adding up rounded block lengths, so the
            // feed does not drift. Block 1 is due 23,219,954 ns after start.
            const auto when = start + std::chrono::nanoseconds(frame * 1'000'000'000LL / 44100);
            std::this_thread::sleep_until(when - std::chrono::milliseconds(50));
            // Wraps only the read position, keeping at + 1024 inside the tone; frame runs on
            // because the due times depend on it.
            const size_t at = size_t(frame) % (total - 1024);
            output.pushFrames(music.data() + at * 2, 1024, when);
            frame += 1024;
        }
    });
    std::this_thread::sleep_until(start + std::chrono::milliseconds(500));
    // Process time covers all threads, so the feeder's and the receiver's shares come off.
    const int64_t cpu0 =
        processCpuNs() - threadCpuNs(feeder.native_handle()) - threadCpuNs(receiver.thread());
    const auto wall0 = Clock::now();
    // Threads may share a name, so their ticks are summed under it.
    std::map<std::string, long> ticks0;
    for (const auto &t : threadTicks())
        ticks0[t.first] += t.second;
    std::this_thread::sleep_for(std::chrono::seconds(playSeconds));
    std::map<std::string, long> ticks1;
    for (const auto &t : threadTicks())
        ticks1[t.first] += t.second;
    // A name first seen in the second reading counts from 0. At 100 ticks a second, 40 ticks over
    // 20 s are 2 %.
    for (const auto &t : ticks1)
        std::fprintf(stderr, "network_bench: thread %s: %.2f %% while playing\n", t.first.c_str(),
                     100.0 * double(t.second - ticks0[t.first]) / sysconf(_SC_CLK_TCK) /
                         playSeconds);
    // Read before the join below, while the feeder's handle is still valid.
    const int64_t cpu1 =
        processCpuNs() - threadCpuNs(feeder.native_handle()) - threadCpuNs(receiver.thread());
    const double wallNs = double(ns(Clock::now()) - ns(wall0));
    feeding = false;
    // The feeder pushes into output and reads music, so it ends before output is stopped.
    feeder.join();
    // Counts everything since the last bell's take, the half second of lead-in included.
    const size_t playedPackets = receiver.take().size();
    output.stop();

    // Both lists grow together, so this one check also keeps the maximum over spreads from an
    // empty range.
    if (late.empty()) {
        std::fprintf(stderr, "network_bench: no bell arrived\n");
        return 1;
    }
    std::printf("network_first_packet_ms_median: %.3f ms\n", median(late));
    // Worst by distance from the boundary, with its sign kept: -2.5 ms outranks +1.0 ms.
    std::printf("network_first_packet_ms_worst: %.3f ms\n",
                *std::max_element(late.begin(), late.end(),
                                  [](double a, double b) { return std::fabs(a) < std::fabs(b); }));
    std::printf("network_packet_spread_ms_median: %.3f ms\n", median(spreads));
    std::printf("network_packet_spread_ms_worst: %.3f ms\n",
                *std::max_element(spreads.begin(), spreads.end()));
    std::printf("network_cpu_points_per_zone: %.3f %%\n", 100.0 * double(cpu1 - cpu0) / wallNs);
    std::fprintf(stderr, "network_bench: %zu packets while playing %d s, %llu frames dropped\n",
                 playedPackets, playSeconds, (unsigned long long)output.droppedFrames());
    return 0;
}
