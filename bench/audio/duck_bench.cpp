// Music that steps aside for a bell, on SDL's disk driver with the real library.
//
// 1. The ramp's first lowered sample against the bell's first sample: a music of constant
//    samples and a bell of other constant samples, the bell started ahead on a frame inside a
//    buffer, again and again; in the capture, the bell's first frame and the first frame at
//    which the music's part is lower than it was.
// 2. The CPU the process takes while a music plays alone, under a bell with ducking off (both
//    mixed as they are) and under a bell with ducking on (lowered by the mixer).
//
// Usage: duck_bench WORKDIR [BELLS]
// Prints "duck_ramp_lag_frames_max", "duck_ramp_lag_buffers_max", "duck_cpu_percent_music",
// "duck_cpu_percent_bell_unducked", "duck_cpu_percent_bell_ducked" and
// "duck_cpu_points_over_unducked".
#include "audio/sdlaudiolibrary.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QThread>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <sys/resource.h>
#include <vector>

namespace
{

constexpr int kRate = 44100;
constexpr int kMusic = 3000, kBell = -9000;

bool tone(const QString &path, double seconds, int frequency)
{
    return QProcess::execute("sox", {"-n", "-r", "44100", "-c", "2", "-b", "16", path, "synth",
                                     QString::number(seconds), "sine", QString::number(frequency),
                                     "vol", "0.5"}) == 0;
}

// A 44100 Hz stereo WAV whose every sample is `value`.
bool constant(const QString &path, int frames, int16_t value)
{
    QFile f(path);
    if (!f.open(QIODevice::WriteOnly))
        return false;
    const uint32_t data = uint32_t(frames) * 4;
    auto u32 = [&](uint32_t v) { f.write(reinterpret_cast<const char *>(&v), 4); };
    auto u16 = [&](uint16_t v) { f.write(reinterpret_cast<const char *>(&v), 2); };
    f.write("RIFF");
    u32(36 + data);
    f.write("WAVEfmt ");
    u32(16);
    u16(1);
    u16(2);
    u32(kRate);
    u32(kRate * 4);
    u16(4);
    u16(16);
    f.write("data");
    u32(data);
    std::vector<int16_t> samples(size_t(frames) * 2, value);
    return f.write(reinterpret_cast<const char *>(samples.data()), qint64(data)) == qint64(data);
}

double cpuSeconds()
{
    rusage u{};
    getrusage(RUSAGE_SELF, &u);
    return double(u.ru_utime.tv_sec + u.ru_stime.tv_sec) +
           double(u.ru_utime.tv_usec + u.ru_stime.tv_usec) / 1e6;
}

double cpuPercentFor(int ms)
{
    const double cpu0 = cpuSeconds();
    QElapsedTimer wall;
    wall.start();
    while (wall.elapsed() < ms)
        QThread::msleep(20);
    return 100.0 * (cpuSeconds() - cpu0) / (double(wall.elapsed()) / 1000.0);
}

bool waitUntilInactive(SdlAudioLibrary &lib, StreamHandle h, int ms)
{
    QElapsedTimer t;
    t.start();
    while (lib.ChannelIsActive(h) != 0 && t.elapsed() < ms)
        QThread::msleep(2);
    return lib.ChannelIsActive(h) == 0;
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    if (argc < 2) {
        std::fprintf(stderr, "usage: duck_bench WORKDIR [BELLS]\n");
        return 2;
    }
    const QString work = QString::fromLocal8Bit(argv[1]);
    const int bells = argc > 2 ? std::max(1, std::atoi(argv[2])) : 10;
    QDir().mkpath(work);
    qputenv("SDL_AUDIODRIVER", "disk");
    const QString capture = work + "/capture.raw";
    qputenv("SDL_DISKAUDIOFILE", QFile::encodeName(capture));
    const QString flatMusic = work + "/flat-music.wav", flatBell = work + "/flat-bell.wav";
    const QString music = work + "/music.wav", bell = work + "/bell.wav";
    if (!constant(flatMusic, kRate * (bells + 2), kMusic) ||
        !constant(flatBell, kRate / 5, kBell) || !tone(music, 20.0, 440) ||
        !tone(bell, 20.0, 880)) {
        std::fprintf(stderr, "duck_bench: the fixtures could not be made\n");
        return 1;
    }
    DuckingSettings ducking;
    ducking.on = true;
    DuckingSettings off;

    // 1. The ramp against the bell's first sample.
    std::vector<int> lags;
    {
        QFile::remove(capture);
        SdlAudioLibrary lib;
        if (!lib.Init()) {
            std::fprintf(stderr, "duck_bench: no audio output\n");
            return 1;
        }
        lib.setDucking(kDefaultOutput, ducking);
        // Short ramps back: the next bell finds the music at full again.
        DuckingSettings quick = ducking;
        quick.holdMs = 0;
        quick.upMs = 100;
        lib.setDucking(kDefaultOutput, quick);
        const StreamHandle m = lib.StreamCreateFile(flatMusic);
        lib.ChannelPlay(m);
        QThread::msleep(300);
        for (int b = 0; b < bells; ++b) {
            const StreamHandle h = lib.StreamCreateFile(flatBell);
            lib.ChannelSetPriority(h, SoundPriority::Bell);
            // Some way into a buffer, a different way each time.
            lib.ChannelPlayAt(h, lib.steadyNs() + 100000000LL + b * 7300000LL, false);
            if (!waitUntilInactive(lib, h, 5000)) {
                std::fprintf(stderr, "duck_bench: bell %d did not end\n", b);
                return 1;
            }
            lib.StreamFree(h);
            QThread::msleep(500);
        }
        lib.StreamFree(m);
    }
    {
        QFile f(capture);
        if (!f.open(QIODevice::ReadOnly))
            return 1;
        const QByteArray bytes = f.readAll();
        std::vector<int16_t> s(size_t(bytes.size()) / 2);
        std::memcpy(s.data(), bytes.constData(), s.size() * 2);
        const int frames = int(s.size() / 2);
        bool inBell = false;
        for (int i = 1; i < frames; ++i) {
            const int v = s[size_t(i) * 2], before = s[size_t(i - 1) * 2];
            if (!inBell && v < kBell / 2 && before > kBell / 2) {
                inBell = true;
                // The bell's first frame; the music's part is the rest of the sample.
                int j = i;
                while (j < frames && s[size_t(j) * 2] - kBell >= kMusic)
                    ++j;
                lags.push_back(j - i);
            } else if (inBell && v > kBell / 2) {
                inBell = false;
            }
        }
    }
    if (int(lags.size()) != bells) {
        std::fprintf(stderr, "duck_bench: %zu of %d bells found in the capture\n", lags.size(),
                     bells);
        return 1;
    }

    // 2. The CPU: the music alone, under a bell unducked, under a bell ducked.
    double alone = 0, unducked = 0, ducked = 0;
    {
        QFile::remove(capture);
        SdlAudioLibrary lib;
        if (!lib.Init())
            return 1;
        const StreamHandle m = lib.StreamCreateFile(music);
        lib.ChannelPlay(m);
        QThread::msleep(300);
        alone = cpuPercentFor(4000);
        lib.setDucking(kDefaultOutput, off);
        const StreamHandle b = lib.StreamCreateFile(bell);
        lib.ChannelSetPriority(b, SoundPriority::Bell);
        lib.ChannelPlay(b);
        QThread::msleep(300);
        unducked = cpuPercentFor(4000);
        lib.setDucking(kDefaultOutput, ducking);
        QThread::msleep(500); // past the ramp down: held at the depth
        ducked = cpuPercentFor(4000);
    }

    std::printf("duck_ramp_lag_frames_max: %d frames\n",
                *std::max_element(lags.begin(), lags.end()));
    std::printf("duck_ramp_lag_buffers_max: %.3f buffers\n",
                double(*std::max_element(lags.begin(), lags.end())) /
                    SdlAudioLibrary::kBufferFrames);
    std::printf("duck_cpu_percent_music: %.2f %%\n", alone);
    std::printf("duck_cpu_percent_bell_unducked: %.2f %%\n", unducked);
    std::printf("duck_cpu_percent_bell_ducked: %.2f %%\n", ducked);
    std::printf("duck_cpu_points_over_unducked: %.2f points\n", ducked - unducked);
    return 0;
}
