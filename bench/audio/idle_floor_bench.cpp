// What staying idle costs before any of the program's own work: SDL's disk driver with the
// program's output format and buffer and a callback that only writes silence, and a Qt widget
// program that wakes every 100 ms on the tick's rhythm and redraws a clock label once a second.
// The program's idle figures stand against the sum of the two.
//
// Usage: idle_floor_bench [SECONDS]   (a display for the widget part: run under xvfb-run)
// Prints "idle_floor_disk_driver_cpu_percent", "idle_floor_tick_cpu_percent" and
// "idle_floor_window_rss_mb".
#include "audio/sdlaudio.h"
#include "audio/sdlaudiolibrary.h"

#include <QApplication>
#include <QDir>
#include <QFile>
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

    // What a window costs in memory before the program's own: one the main window's size with a
    // screenful of Chinese text (the CJK font's glyphs drawn), with SDL's disk output open. The
    // program's idle resident memory stands against it.
    const QString chars = QStringLiteral(
        "作息时间表铃声音乐播放停止暂停设置密码语音朗读文本目录列表随机顺序单曲循环晴天雨天全天候"
        "今天明天星期一二三四五六日上午下午课间操眼保健午休放学升旗仪式广播电台地址提示关机同步"
        "时钟服务器数据库连接失败文件不存在不能播放请先初始化音量静音紧急警报解除演练记录成功错过");
    QString text;
    for (int line = 0; line < 30; ++line)
        text += chars.mid((line * 7) % chars.size()) + chars.left((line * 7) % chars.size()) +
                QLatin1Char('\n');
    QLabel page(text);
    page.resize(1024, 768);
    page.show();
    SDL_InitSubSystem(SDL_INIT_AUDIO);
    const SDL_AudioDeviceID again = SDL_OpenAudioDevice(nullptr, 0, &want, &have, 0);
    SDL_PauseAudioDevice(again, 0);
    measure(app, 2.0);
    double rssMb = -1;
    QFile status(QStringLiteral("/proc/self/status"));
    if (status.open(QIODevice::ReadOnly))
        for (const QByteArray &line : status.readAll().split('\n'))
            if (line.startsWith("VmRSS:"))
                rssMb = line.mid(6).trimmed().split(' ').first().toDouble() / 1024.0;
    SDL_CloseAudioDevice(again);
    SDL_QuitSubSystem(SDL_INIT_AUDIO);

    std::printf("idle_floor_disk_driver_cpu_percent: %.2f %%\n", disk);
    std::printf("idle_floor_tick_cpu_percent: %.2f %%\n", widgets);
    std::printf("idle_floor_window_rss_mb: %.1f MB\n", rssMb);
    return 0;
}
