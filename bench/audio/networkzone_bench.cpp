// A bell through the zone path to a network zone: the real audio library (SDL's dummy driver for
// the default output), a ZoneRouter with one zone whose output is rtp://127.0.0.1:<port>, and a
// receiver socket of the benchmark's own on the loopback interface. Each bell is prepared ahead,
// claimed and launched as the scheduler does; its first packet's arrival is measured against the
// boundary it was prepared for. Then the process's CPU (less the benchmark's own threads) idle
// and while the zone plays a looped file: the difference is what the playing zone costs.
//
// Usage: networkzone_bench TONE.wav [BELLS] [PLAY_SECONDS]
// Prints "network_zone_first_packet_ms_median", "network_zone_first_packet_ms_worst" and
// "network_zone_cpu_points_playing".
#include "../common/rtpreceiver.h"
#include "audio/sdlaudiolibrary.h"
#include "audio/zoneplayer.h"
#include "audio/zonerouter.h"
#include "base/statusbarmodel.h"
#include "platform/clock.h"
#include "store/zonetables.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <pthread.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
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
using rtpbench::Receiver;
using SteadyClock = std::chrono::steady_clock;

int64_t nowNs()
{
    return std::chrono::duration_cast<std::chrono::nanoseconds>(
               SteadyClock::now().time_since_epoch())
        .count();
}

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

// Each thread's name and CPU time (utime + stime) in clock ticks, from /proc.
std::map<std::string, long> threadTicks()
{
    std::map<std::string, long> out;
    const QDir tasks(QStringLiteral("/proc/self/task"));
    for (const QString &tid : tasks.entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
        QFile f(tasks.filePath(tid + QStringLiteral("/stat")));
        if (!f.open(QIODevice::ReadOnly))
            continue;
        const QByteArray stat = f.readAll();
        const int open = stat.indexOf('('), close = stat.lastIndexOf(')');
        const QList<QByteArray> fields = stat.mid(close + 2).split(' ');
        if (open < 0 || fields.size() < 13)
            continue;
        out[(stat.mid(open + 1, close - open - 1) + "/" + tid.toLatin1()).toStdString()] +=
            fields[11].toLong() + fields[12].toLong();
    }
    return out;
}

// Runs the event loop (stream ends, the router's tick) until `untilNs`.
void runUntil(int64_t untilNs)
{
    while (nowNs() < untilNs) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
}

double median(std::vector<double> v)
{
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}
} // namespace

int main(int argc, char **argv)
{
    if (qEnvironmentVariableIsEmpty("SDL_AUDIODRIVER"))
        qputenv("SDL_AUDIODRIVER", "dummy");
    QCoreApplication app(argc, argv);
    if (argc < 2) {
        std::fprintf(stderr, "usage: networkzone_bench TONE.wav [BELLS] [PLAY_SECONDS]\n");
        return 2;
    }
    const QString tone = QString::fromLocal8Bit(argv[1]);
    const int bells = argc > 2 ? std::atoi(argv[2]) : 30;
    const int playSeconds = argc > 3 ? std::atoi(argv[3]) : 20;

    Receiver receiver;
    SdlAudioLibrary lib;
    if (!lib.Init()) {
        std::fprintf(stderr, "networkzone_bench: the audio library did not start\n");
        return 1;
    }
    ManualClock clock;
    StatusBarModel status;
    ZoneRouter router(lib, clock, status);
    ZoneSetup setup;
    setup.zones = {{1, QStringLiteral("操场"),
                    QStringLiteral("rtp://127.0.0.1:%1").arg(receiver.port()), 100}};
    setup.entryTargets[1] = {{ZoneTarget::Kind::Zone, 1}};
    router.setSetup(setup);
    // As the player engine does: a looped file starts again at its end.
    lib.setStreamEndHandler([&router](StreamHandle h) { router.streamEnded(h); });
    if (!router.player(1)->outputPresent()) {
        std::fprintf(stderr, "networkzone_bench: the network zone did not start\n");
        return 1;
    }

    std::vector<double> late;
    for (int i = 0; i < bells; ++i) {
        // Boundaries fall anywhere within the pacer's and a packet's span.
        const int msToStart = 300 + (i * 7) % 20;
        router.prepare(QStringLiteral("1"), tone, msToStart, 100);
        const int64_t boundary = router.player(1)->prepared().startNs();
        if (!boundary) {
            std::fprintf(stderr, "networkzone_bench: bell %d was not prepared\n", i);
            continue;
        }
        receiver.take();
        runUntil(boundary - 20'000'000);
        router.claimPrepared(QStringLiteral("1"));
        if (!router.launchFile(QStringLiteral("1"), tone, false, QString())) {
            std::fprintf(stderr, "networkzone_bench: bell %d did not launch\n", i);
            continue;
        }
        runUntil(boundary + 1'400'000'000);
        const std::vector<rtpbench::Arrival> got = receiver.take();
        if (got.empty()) {
            std::fprintf(stderr, "networkzone_bench: bell %d: nothing arrived\n", i);
            continue;
        }
        late.push_back(double(got.front().atNs - boundary) / 1e6);
        std::fprintf(stderr, "networkzone_bench: bell %d: first packet %+.3f ms, %zu packets\n", i,
                     late.back(), got.size());
    }

    // CPU: the process less the benchmark's own threads (its event loop's polling, the
    // receiver), idle and while the zone plays a looped file; the zone's share is the difference.
    const pthread_t self = pthread_self();
    auto cpuPoints = [&](int seconds) {
        const std::map<std::string, long> ticks0 = threadTicks();
        const int64_t cpu0 = processCpuNs() - threadCpuNs(self) - threadCpuNs(receiver.thread());
        const int64_t wall0 = nowNs();
        runUntil(wall0 + int64_t(seconds) * 1'000'000'000);
        const int64_t cpu1 = processCpuNs() - threadCpuNs(self) - threadCpuNs(receiver.thread());
        for (const auto &t : threadTicks()) {
            const auto before = ticks0.find(t.first);
            const long used = t.second - (before == ticks0.end() ? 0 : before->second);
            if (used > 0)
                std::fprintf(stderr, "networkzone_bench: thread %s: %.2f %%\n", t.first.c_str(),
                             100.0 * double(used) / double(sysconf(_SC_CLK_TCK)) / seconds);
        }
        return 100.0 * double(cpu1 - cpu0) / double(nowNs() - wall0);
    };
    runUntil(nowNs() + 500'000'000);
    const double idle = cpuPoints(playSeconds);
    router.launchFile(QStringLiteral("1"), tone, true, QString());
    runUntil(nowNs() + 500'000'000);
    receiver.take();
    const double playing = cpuPoints(playSeconds);
    const size_t playedPackets = receiver.take().size();
    router.stopAll();
    router.clear();
    lib.Free();

    if (late.empty()) {
        std::fprintf(stderr, "networkzone_bench: no bell arrived\n");
        return 1;
    }
    std::printf("network_zone_first_packet_ms_median: %.3f ms\n", median(late));
    std::printf("network_zone_first_packet_ms_worst: %.3f ms\n",
                *std::max_element(late.begin(), late.end(),
                                  [](double a, double b) { return std::fabs(a) < std::fabs(b); }));
    std::printf("network_zone_cpu_points_playing: %.3f %%\n", playing - idle);
    std::fprintf(stderr,
                 "networkzone_bench: %.3f points idle, %.3f playing; %zu packets while playing "
                 "%d s\n",
                 idle, playing, playedPackets, playSeconds);
    return 0;
}
