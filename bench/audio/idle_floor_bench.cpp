// What staying idle costs before any of the program's own work: SDL's disk driver with the
// program's output format and buffer and a callback that only writes silence, and a Qt widget
// program that wakes every 100 ms on the tick's rhythm and redraws a clock label once a second.
// The program's idle figures stand against the sum of the two.
//
// Usage: idle_floor_bench [SECONDS]   (a display for the widget part: run under xvfb-run)
// Prints "idle_floor_disk_driver_cpu_percent" and "idle_floor_tick_cpu_percent".
#include "audio/sdlaudio.h"
#include "audio/sdlaudiolibrary.h"

#include <QApplication>
#include <QDir>
#include <QLabel>
#include <QTemporaryDir>
#include <QTime>
#include <QTimer>

#include <SDL.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>

namespace
{

double processCpuSeconds()
{
    timespec ts{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &ts);
    return double(ts.tv_sec) + double(ts.tv_nsec) / 1e9;
}

double monotonicSeconds()
{
    timespec ts{};
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return double(ts.tv_sec) + double(ts.tv_nsec) / 1e9;
}

void silence(void *, Uint8 *stream, int len)
{
    std::memset(stream, 0, size_t(len));
}

// CPU of this process over `seconds` of the event loop, after a second to settle.
double measure(QApplication &app, double seconds)
{
    double cpu0 = 0, wall0 = 0, percent = -1;
    QTimer::singleShot(1000, &app, [&] {
        cpu0 = processCpuSeconds();
        wall0 = monotonicSeconds();
    });
    QTimer::singleShot(int(1000 + seconds * 1000), &app, [&] {
        percent = 100.0 * (processCpuSeconds() - cpu0) / (monotonicSeconds() - wall0);
        app.quit();
    });
    app.exec();
    return percent;
}

} // namespace

int main(int argc, char **argv)
{
    const double seconds = argc > 1 ? std::atof(argv[1]) : 20.0;
    QApplication app(argc, argv);

    // The disk driver alone; the event loop sleeps meanwhile.
    QTemporaryDir dir;
    qputenv("SDL_AUDIODRIVER", "disk");
    qputenv("SDL_DISKAUDIOFILE", QDir(dir.path()).filePath("capture.raw").toUtf8());
    if (!dir.isValid() || SDL_InitSubSystem(SDL_INIT_AUDIO) != 0) {
        std::fprintf(stderr, "idle_floor_bench: no SDL audio: %s\n", SDL_GetError());
        return 1;
    }
    SDL_AudioSpec want{};
    want.freq = sdlaudio::kRate;
    want.format = AUDIO_S16SYS;
    want.channels = sdlaudio::kChannels;
    want.samples = Uint16(SdlAudioLibrary::kBufferFrames);
    want.callback = &silence;
    SDL_AudioSpec have{};
    const SDL_AudioDeviceID id = SDL_OpenAudioDevice(nullptr, 0, &want, &have, 0);
    if (id == 0) {
        std::fprintf(stderr, "idle_floor_bench: cannot open the disk driver: %s\n", SDL_GetError());
        return 1;
    }
    SDL_PauseAudioDevice(id, 0);
    const double disk = measure(app, seconds);
    SDL_CloseAudioDevice(id);
    SDL_QuitSubSystem(SDL_INIT_AUDIO);
    std::fprintf(stderr, "idle_floor_bench: disk driver, %d-frame buffers: %.3f %% of a core\n",
                 have.samples, disk);

    // A window on the tick's rhythm.
    QLabel label;
    label.resize(300, 80);
    label.show();
    QTimer tick;
    tick.setTimerType(Qt::PreciseTimer);
    tick.setInterval(100);
    int ticks = 0;
    QObject::connect(&tick, &QTimer::timeout, &label, [&] {
        if (++ticks % 10 == 0)
            label.setText(QTime::currentTime().toString(QStringLiteral("hh:mm:ss")));
    });
    tick.start();
    const double widgets = measure(app, seconds);
    std::fprintf(stderr, "idle_floor_bench: a window woken every 100 ms: %.3f %% of a core\n",
                 widgets);

    std::printf("idle_floor_disk_driver_cpu_percent: %.2f %%\n", disk);
    std::printf("idle_floor_tick_cpu_percent: %.2f %%\n", widgets);
    return 0;
}
