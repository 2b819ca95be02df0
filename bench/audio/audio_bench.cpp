// Measures the real audio library against its goals:
//  - start latency: from StreamCreateFile + ChannelPlay to the first non-silent sample that
//    reaches the device (SDL's disk driver, whose output file is watched as it grows);
//    goal: median <= 50 ms;
//  - CPU while an MP3 plays (SDL's dummy driver, so only our decoding, conversion and mixing
//    count); goal: <= 2 % of one core.
// Test audio is made with sox and lame in a temporary directory.
#include "../common/capturewatch.h"
#include "audio/sdlaudiolibrary.h"

#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <sys/resource.h>
#include <thread>
#include <vector>

namespace
{

using Clock = std::chrono::steady_clock;

// True only when the program started, ended within 60 seconds without crashing and returned 0. A
// program that can't be started makes waitForFinished fail too, and one still running at the limit
// is killed when p is destroyed.
bool run(const QString &program, const QStringList &args)
{
    QProcess p;
    p.start(program, args);
    return p.waitForFinished(60000) && p.exitStatus() == QProcess::NormalExit && p.exitCode() == 0;
}

// Returns the MP3's path, or an empty string on failure, which main tests for. lame runs only if
// sox succeeded. The files live only as long as dir.
QString makeMp3(const QTemporaryDir &dir, const QString &name, int rate, double seconds)
{
    const QString wav = dir.filePath(name + ".wav"), mp3 = dir.filePath(name + ".mp3");
    if (!run("sox", {"-n", "-r", QString::number(rate), "-c", "2", "-b", "16", wav, "synth",
                     QString::number(seconds), "sine", "440", "vol", "0.5"}) ||
        !run("lame", {"--quiet", "-b", "192", wav, mp3}))
        return {};
    return mp3;
}

// User plus system time of the whole process, summed over its threads, so work on an audio thread
// counts too. Only the difference between two readings is meaningful.
double cpuSeconds()
{
    rusage u{};
    getrusage(RUSAGE_SELF, &u);
    return double(u.ru_utime.tv_sec + u.ru_stime.tv_sec) +
           double(u.ru_utime.tv_usec + u.ru_stime.tv_usec) / 1e6;
}

bool benchLatency(const QString &mp3, const char *what, const QTemporaryDir &dir)
{
    const QString capturePath = dir.filePath("capture.raw");
    // Both variables must be set before Init, because SDL reads them when it opens the driver and
    // its output file.
    qputenv("SDL_AUDIODRIVER", "disk");
    qputenv("SDL_DISKAUDIOFILE", capturePath.toUtf8());
    SdlAudioLibrary lib;
    if (!lib.Init()) {
        std::printf("latency: the disk driver did not open\n");
        return false;
    }
    QFile capture(capturePath);
    if (!capture.open(QIODevice::ReadOnly)) {
        std::printf("latency: no capture file\n");
        return false;
    }
    std::vector<double> latencies;
    for (int trial = 0; trial < 30; ++trial) {
        // Pauses of 60, 67, 74, 81 and 88 ms in turn shift each start against the device's buffer
        // rhythm. They also let the last trial's remaining sound reach the file before offset is
        // taken, or it would pass for the new one.
        std::this_thread::sleep_for(std::chrono::milliseconds(60 + 7 * (trial % 5)));
        // Rounded down to a whole 4-byte stereo frame, for example 4099 to 4096, so that
        // waitForSound never begins inside a sample.
        const qint64 offset = QFileInfo(capture).size() & ~qint64(3);
        const auto start = Clock::now();
        const StreamHandle h = lib.StreamCreateFile(mp3);
        lib.ChannelPlay(h);
        const double ms =
            capturewatch::waitForSound(capture, offset, start, std::chrono::seconds(2));
        // Freed before the result is checked, so the failing path releases the stream as well.
        lib.StreamFree(h);
        if (ms < 0) {
            std::printf("latency: trial %d produced no sound\n", trial);
            return false;
        }
        latencies.push_back(ms);
    }
    // With 30 latencies the index is 0.5 * 29 + 0.5 = 15, the sixteenth smallest; p90 takes index
    // 26.
    const double median = capturewatch::percentile(latencies, 0.5);
    std::printf("start latency of %s over %zu starts: median %.1f ms, p90 %.1f ms, max %.1f ms "
                "(goal: median <= 50 ms) %s\n",
                what, latencies.size(), median, capturewatch::percentile(latencies, 0.9),
                *std::max_element(latencies.begin(), latencies.end()),
                median <= 50.0 ? "met" : "MISSED");
    return median <= 50.0;
}

// The MP3 must outlast the 200 ms lead-in plus `seconds`: a stream that has ended uses less CPU,
// so an inactive one counts as missed whatever its percentage. As an example, 0.15 s of CPU over
// 10 s gives 1.5 %.
bool benchCpu(const QString &mp3, const char *what, double seconds)
{
    qputenv("SDL_AUDIODRIVER", "dummy");
    SdlAudioLibrary lib;
    if (!lib.Init())
        return false;
    const StreamHandle h = lib.StreamCreateFile(mp3);
    lib.ChannelPlay(h);
    std::this_thread::sleep_for(std::chrono::milliseconds(200)); // past the first fill
    const double cpu0 = cpuSeconds();
    const auto wall0 = Clock::now();
    std::this_thread::sleep_for(std::chrono::duration<double>(seconds));
    const double cpu = cpuSeconds() - cpu0;
    const double wall = std::chrono::duration<double>(Clock::now() - wall0).count();
    const bool active = lib.ChannelIsActive(h) == 1;
    const double percent = 100.0 * cpu / wall;
    std::printf("CPU while playing %s: %.2f %% of one core over %.1f s%s (goal: <= 2 %%) %s\n",
                what, percent, wall, active ? "" : " (stream ended early!)",
                percent <= 2.0 && active ? "met" : "MISSED");
    return percent <= 2.0 && active;
}

} // namespace

int main()
{
    QTemporaryDir dir;
    const QString short44 = makeMp3(dir, "short44", 44100, 1.0);
    const QString long44 = makeMp3(dir, "long44", 44100, 12.0);
    const QString long48 = makeMp3(dir, "long48", 48000, 12.0);
    const QString tenMinutes = makeMp3(dir, "ten", 48000, 600.0);
    if (short44.isEmpty() || long44.isEmpty() || long48.isEmpty() || tenMinutes.isEmpty()) {
        std::printf("sox or lame failed: no test audio\n");
        return 2;
    }
    bool ok = benchLatency(short44, "a 1 s 44100 Hz MP3", dir);
    // The benchmark stands left of `&& ok`, so it runs and prints its figure even after an earlier
    // miss.
    ok = benchLatency(tenMinutes, "a 10 min 48000 Hz MP3", dir) && ok;
    ok = benchCpu(long44, "a 44100 Hz stereo MP3", 10.0) && ok;
    ok = benchCpu(long48, "a 48000 Hz stereo MP3 (resampled)", 10.0) && ok;
    return ok ? 0 : 1;
}
