// Three zones on SDL's disk driver (an output file each): the real library, player engine and
// zone router. An all-zone bell prepared ahead, again and again: how far after its boundary
// each zone's first sound lands, and the spread between the zones of one bell; then the CPU
// the process takes while a long tone plays in all three zones.
//
// Usage: zone_bench WORKDIR [BELLS]
// Prints "zone_latency_ms_median", "zone_latency_ms_max", "zone_skew_ms_max" and
// "zone_cpu_percent_3zones".
#include "audio/playerengine.h"
#include "audio/sdlaudiolibrary.h"
#include "audio/zoneplayer.h"
#include "audio/zonerouter.h"
#include "base/playbackflags.h"
#include "base/statusbarmodel.h"
#include "platform/clock.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QProcess>
#include <QThread>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <sys/resource.h>
#include <vector>

namespace
{

bool tone(const QString &path, double seconds, int frequency)
{
    return QProcess::execute("sox", {"-n", "-r", "44100", "-c", "2", "-b", "16", path, "synth",
                                     QString::number(seconds), "sine", QString::number(frequency),
                                     "vol", "0.5"}) == 0;
}

double cpuSeconds()
{
    rusage u{};
    getrusage(RUSAGE_SELF, &u);
    return double(u.ru_utime.tv_sec + u.ru_stime.tv_sec) +
           double(u.ru_utime.tv_usec + u.ru_stime.tv_usec) / 1e6;
}

double median(std::vector<double> v)
{
    if (v.empty())
        return -1;
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    if (argc < 2) {
        std::fprintf(stderr, "usage: zone_bench WORKDIR [BELLS]\n");
        return 2;
    }
    const QString work = QString::fromLocal8Bit(argv[1]);
    const int bells = argc > 2 ? std::max(1, std::atoi(argv[2])) : 20;
    QDir().mkpath(work);
    qputenv("SDL_AUDIODRIVER", "disk");
    qputenv("SDL_DISKAUDIOFILE", QFile::encodeName(work + "/capture.raw"));
    const QString bell = work + "/bell.wav", music = work + "/music.wav";
    if (!tone(bell, 0.3, 880) || !tone(music, 8.0, 440)) {
        std::fprintf(stderr, "zone_bench: sox failed\n");
        return 1;
    }

    SdlAudioLibrary lib;
    if (!lib.Init()) {
        std::fprintf(stderr, "zone_bench: no audio output\n");
        return 1;
    }
    ManualClock clock{QDateTime(QDate(2026, 1, 5), QTime(8, 0, 0))};
    StatusBarModel status;
    PlaybackFlags flags;
    PlayerEngine engine{lib, clock, status, flags};
    ZoneSetup setup;
    setup.zones = {{1, "东楼", "east", 100}, {2, "西楼", "west", 100}, {3, "操场", "field", 100}};
    setup.entryTargets[1] = {{ZoneTarget::Kind::All, 0}};
    engine.zones().setSetup(setup);

    std::vector<double> latencies, skews;
    for (int b = 0; b < bells; ++b) {
        const QString entry = "1";
        engine.prepareLaunch(entry, bell, 200);
        std::map<StreamHandle, int64_t> boundary;
        for (ZonePlayer *p : engine.zones().players())
            boundary[p->prepared().handle()] = p->prepared().startNs();
        std::map<StreamHandle, int64_t> onset;
        QElapsedTimer waited;
        waited.start();
        while (onset.size() < boundary.size() && waited.elapsed() < 5000) {
            SoundEvent e;
            while (lib.takeSoundEvent(e))
                if (e.kind == SoundEvent::Kind::FirstSound && boundary.count(e.source))
                    onset.emplace(e.source, e.steadyNs);
            QThread::msleep(1);
        }
        engine.claimPrepared(entry);
        engine.zones().launchFile(entry, bell, false, {});
        if (onset.size() != boundary.size()) {
            std::fprintf(stderr, "zone_bench: bell %d was not heard in every zone\n", b);
            return 1;
        }
        int64_t first = INT64_MAX, last = 0;
        for (const auto &[h, ns] : onset) {
            latencies.push_back(double(ns - boundary[h]) / 1e6);
            first = std::min(first, ns);
            last = std::max(last, ns);
        }
        skews.push_back(double(last - first) / 1e6);
        QThread::msleep(400);
        QCoreApplication::processEvents();
    }

    for (ZonePlayer *p : engine.zones().players())
        p->play({}, music, false, {});
    const double cpu0 = cpuSeconds();
    QElapsedTimer wall;
    wall.start();
    while (wall.elapsed() < 5000) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
        QThread::msleep(20);
    }
    const double cpu = 100.0 * (cpuSeconds() - cpu0) / (wall.elapsed() / 1000.0);
    engine.shutdown();

    std::printf("zone_latency_ms_median: %.3f ms\n", median(latencies));
    std::printf("zone_latency_ms_max: %.3f ms\n",
                *std::max_element(latencies.begin(), latencies.end()));
    std::printf("zone_skew_ms_max: %.3f ms\n", *std::max_element(skews.begin(), skews.end()));
    std::printf("zone_cpu_percent_3zones: %.2f %%\n", cpu);
    return 0;
}
